/*
 * Turns the font name a label asks for into a file path with resolve(), and that path plus a pixel
 * size into an SDL_ttf font with open(). Opened fonts stay in fonts_ and are shared by later calls
 * with the same pair. They read from the file bytes held in files_, so those bytes may be released
 * only after the fonts are closed. The library itself is started by the first open() that needs
 * it.
 */
#include "render/FontCache.h"

#include <SDL_ttf.h>

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "base/Log.h"
#include "services/FileUtils.h"

namespace kite {

FontCache* FontCache::get() {
    static FontCache cache;
    return &cache;
}

FontCache::~FontCache() {
    // Fonts must be closed while the library is still running, so this comes before TTF_Quit().
    clear();
    if (ttfReady_) TTF_Quit();
}

// Closes the fonts before dropping the bytes they read from. Pointers returned earlier by open()
// are dangling afterwards.
void FontCache::clear() {
    for (auto& [key, font] : fonts_) TTF_CloseFont(font);
    fonts_.clear();
    files_.clear();
}

// Looks at the last four characters without regard to case, so "Title.TTF" counts as a file and
// "Helvetica" as a system name.
bool FontCache::isFontFile(const std::string& name) {
    if (name.size() < 4) return false;
    std::string ext = name.substr(name.size() - 4);
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    return ext == ".ttf" || ext == ".otf" || ext == ".ttc";
}

// A later call for the same name replaces the earlier file. The file is looked up in resolve(), so
// it need not exist yet.
void FontCache::mapSystemFont(const std::string& name, const std::string& file) { systemNames_[name] = file; }

std::string FontCache::desktopFallback(const std::string& name) {
#if defined(__ANDROID__)
    (void)name;
    return {};
#else
    std::string lower = name;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    bool bold = lower.find("bold") != std::string::npos;
    // In order of preference: "Arial-BoldMT" tries the two bold files first and then settles for a
    // regular face.
    const char* wanted[] = {bold ? "DejaVuSans-Bold.ttf" : "DejaVuSans.ttf",
                            bold ? "LiberationSans-Bold.ttf" : "LiberationSans-Regular.ttf",
                            "DejaVuSans.ttf", "LiberationSans-Regular.ttf"};
    std::error_code ec;
    std::filesystem::path root("/usr/share/fonts");
    if (!std::filesystem::is_directory(root, ec)) return {};
    for (const char* file : wanted) {
        // Walks the tree again for each candidate, so the order of preference wins over the order
        // of directories. Errors go to ec instead of being thrown, and end the walk.
        std::filesystem::recursive_directory_iterator it(root, std::filesystem::directory_options::skip_permission_denied, ec), end;
        for (; !ec && it != end; it.increment(ec))
            if (it->path().filename() == file) return it->path().string();
    }
    return {};
#endif
}

std::string FontCache::resolve(const std::string& font) {
    if (font.empty()) {
        log("kite: label without a font name");
        return {};
    }
    if (isFontFile(font)) {
        std::string full = FileUtils::get()->fullPathForFilename(font);
        if (full.empty()) log("kite: font not found: %s", font.c_str());
        return full;
    }
    auto it = systemNames_.find(font);
    if (it != systemNames_.end()) {
        // A mapped file that cannot be found is not final: the search goes on to the desktop
        // fonts.
        std::string full = FileUtils::get()->fullPathForFilename(it->second);
        if (!full.empty()) return full;
    }
    std::string fallback = desktopFallback(font);
    // The insertion succeeds once per name, which keeps labels that are drawn repeatedly from
    // filling the log.
    if (reportedFallbacks_.insert(font).second) {
        if (fallback.empty()) log("kite: no font file for system font %s", font.c_str());
        else log("kite: system font %s is not mapped; using %s", font.c_str(), fallback.c_str());
    }
    return fallback;
}

TTF_Font* FontCache::open(const std::string& fullPath, int pixelSize) {
    // Two sizes of one file are two fonts, but they share a single copy of the bytes.
    auto key = std::make_pair(fullPath, pixelSize);
    auto it = fonts_.find(key);
    if (it != fonts_.end()) return it->second;
    if (!ttfReady_) {
        if (TTF_Init() != 0) {
            log("kite: cannot start the font library: %s", TTF_GetError());
            return nullptr;
        }
        ttfReady_ = true;
    }
    // The bytes come through the file layer (packaged builds) and must outlive the font.
    auto bytes = files_.find(fullPath);
    if (bytes == files_.end()) {
        std::string data;
        if (!FileUtils::get()->readFile(fullPath, data) || data.empty()) {
            log("kite: cannot read font %s", fullPath.c_str());
            return nullptr;
        }
        // Map entries stay in place when others are added, so the address given to SDL below holds
        // until clear().
        bytes = files_.emplace(fullPath, std::move(data)).first;
    }
    SDL_RWops* rw = SDL_RWFromConstMem(bytes->second.data(), static_cast<int>(bytes->second.size()));
    // The 1 hands rw over to the library, which closes it even when opening fails. The failure is
    // not remembered, so a later call tries again with the bytes already read.
    TTF_Font* f = rw ? TTF_OpenFontRW(rw, 1, pixelSize) : nullptr;
    if (!f) {
        log("kite: cannot open font %s: %s", fullPath.c_str(), TTF_GetError());
        return nullptr;
    }
    fonts_[key] = f;
    return f;
}

}  // namespace kite
