#pragma once
// Open TrueType fonts by (file, pixel size), and the mapping of system font names
// ("Helvetica", "Arial-BoldMT") to font files.

#include <cstddef>
#include <map>
#include <set>
#include <string>
#include <utility>

typedef struct _TTF_Font TTF_Font;

namespace kite {

class FontCache {
public:
    static FontCache* get();
    ~FontCache();

    // Full path of the font file a label asks for: a file name (.ttf, .otf) through the
    // search paths, or a system name through the map and then the desktop's fonts.
    // Empty (and one log line) when nothing is found.
    std::string resolve(const std::string& font);
    // The font at a pixel size; nullptr (and one log line) when it cannot be opened.
    TTF_Font* open(const std::string& fullPath, int pixelSize);
    void mapSystemFont(const std::string& name, const std::string& file);
    // Forgets the system-font map and which unmapped names were reported (tests, each of
    // which starts with no map and reports its own names).
    void forgetSystemFonts() {
        systemNames_.clear();
        reportedFallbacks_.clear();
    }
    // Closes every open font and forgets the font file bytes (memory pressure, tests).
    // Safe while labels are alive: a label holds no font between renders and opens it
    // again through the cache the next time it renders. The system-font map stays.
    void clear();
    // The memory-pressure entry (Director::purgeCachedData): the same as clear().
    void purge() { clear(); }
    // Fonts open now, and font files whose bytes are kept (for tests and diagnostics).
    std::size_t openFontCount() const { return fonts_.size(); }
    std::size_t fontFileCount() const { return files_.size(); }

    static bool isFontFile(const std::string& name);

private:
    FontCache() = default;
    std::string desktopFallback(const std::string& name);
    std::map<std::pair<std::string, int>, TTF_Font*> fonts_;
    std::map<std::string, std::string> files_;  // font file bytes by full path
    std::map<std::string, std::string> systemNames_;
    std::set<std::string> reportedFallbacks_;
    bool ttfReady_ = false;
};

}  // namespace kite
