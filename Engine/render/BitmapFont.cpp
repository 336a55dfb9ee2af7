/*
 * Reads text descriptions of bitmap fonts into glyph, kerning and page tables, and shares the
 * parsed fonts through a cache keyed by full path. load() resolves the name, looks in the cache
 * and only then reads and parses; a font that fails is logged and not cached. parse() works line
 * by line and checks references between lines at the end. Cached fonts are const and handed out as
 * shared pointers, so clearing the cache leaves fonts in use intact.
 */
#include "render/BitmapFont.h"

#include <cstdlib>
#include <sstream>

#include "base/Log.h"
#include "services/FileUtils.h"

namespace kite {

namespace {

using Fields = std::map<std::string, std::string>;

// Splits `tag key=value key="quoted value" ...` into the tag and its fields.
std::string parseLine(const std::string& line, Fields& fields) {
    // For page id=0 file="a b.png" the tag is page and the fields are id with 0 and file with a
    // b.png. A key given twice keeps its last value.
    std::size_t i = 0, n = line.size();
    auto skipSpace = [&] { while (i < n && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) ++i; };
    skipSpace();
    std::size_t start = i;
    while (i < n && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') ++i;
    std::string tag = line.substr(start, i - start);
    while (i < n) {
        skipSpace();
        start = i;
        while (i < n && line[i] != '=' && line[i] != ' ' && line[i] != '\t') ++i;
        std::string key = line.substr(start, i - start);
        if (i >= n || line[i] != '=') {
            // A bare word without = is kept with an empty value, which toInt treats the same as a
            // missing field.
            if (!key.empty()) fields[key] = "";
            continue;
        }
        ++i;
        std::string value;
        if (i < n && line[i] == '"') {
            std::size_t close = line.find('"', i + 1);
            // With no closing quote, the value runs to the end of the line.
            if (close == std::string::npos) close = n;
            value = line.substr(i + 1, close - i - 1);
            i = close < n ? close + 1 : n;
        } else {
            start = i;
            while (i < n && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') ++i;
            value = line.substr(start, i - start);
        }
        fields[key] = value;
    }
    return tag;
}

// Writes out only on success, so a caller that ignores the result keeps the default already there.
bool toInt(const Fields& f, const char* key, int& out) {
    auto it = f.find(key);
    if (it == f.end() || it->second.empty()) return false;
    char* end = nullptr;
    long v = std::strtol(it->second.c_str(), &end, 10);
    // Trailing characters, as in 12px, make the field invalid. The limits also reject values that
    // strtol clamped on overflow and keep the cast to int in range.
    if (*end != '\0' || v < -1000000 || v > 1000000) return false;
    out = static_cast<int>(v);
    return true;
}

std::map<std::string, std::shared_ptr<const BitmapFont>>& cache() {
    // Built on first use and shared by load, clearCache, purgeUnused and cachedCount.
    static std::map<std::string, std::shared_ptr<const BitmapFont>> c;
    return c;
}

}  // namespace

const BitmapFont::Glyph* BitmapFont::glyph(char32_t c) const {
    auto it = glyphs.find(c);
    return it == glyphs.end() ? nullptr : &it->second;
}

int BitmapFont::kerningAmount(char32_t first, char32_t second) const {
    // Packs the pair into one key, first character in the high half: 65 and 86 give 65 × 2^32 +
    // 86. The widening must come before the shift, since a 32-bit value cannot be shifted by 32. A
    // pair without an entry needs no adjustment, hence 0.
    auto it = kerning.find((static_cast<std::uint64_t>(first) << 32) | second);
    return it == kerning.end() ? 0 : it->second;
}

// Returns null and fills error at the first malformed line, or when a closing check fails.
std::shared_ptr<BitmapFont> BitmapFont::parse(const std::string& text, std::string& error) {
    auto font = std::make_shared<BitmapFont>();
    bool haveCommon = false;
    std::istringstream in(text);
    std::string line;
    int lineNo = 0;
    while (std::getline(in, line)) {
        ++lineNo;
        Fields f;
        std::string tag = parseLine(line, f);
        // Returns nullptr so that a branch can record the message with its line number and leave
        // parse in one statement.
        auto bad = [&](const char* what) {
            error = "line " + std::to_string(lineNo) + ": " + what;
            return nullptr;
        };
        if (tag == "info") {
            font->face = f["face"];
            toInt(f, "size", font->size);
        } else if (tag == "common") {
            if (!toInt(f, "lineHeight", font->lineHeight) || font->lineHeight <= 0) return bad("bad lineHeight");
            toInt(f, "base", font->base);
            toInt(f, "scaleW", font->scaleW);
            toInt(f, "scaleH", font->scaleH);
            haveCommon = true;
        } else if (tag == "page") {
            int id = -1;
            if (!toInt(f, "id", id) || id < 0 || id > 255 || f["file"].empty()) return bad("bad page");
            // Pages may arrive in any order: id 2 arriving first makes three entries, with 0 and 1
            // left empty until their own lines come.
            if (font->pages.size() <= static_cast<std::size_t>(id)) font->pages.resize(static_cast<std::size_t>(id) + 1);
            font->pages[static_cast<std::size_t>(id)] = f["file"];
        } else if (tag == "char") {
            int id = -1;
            Glyph g;
            if (!toInt(f, "id", id) || id < 0 || !toInt(f, "x", g.x) || !toInt(f, "y", g.y) ||
                !toInt(f, "width", g.width) || !toInt(f, "height", g.height) || g.width < 0 || g.height < 0)
                return bad("bad char");
            // Unlike the position and size above, these fields are optional and keep the defaults
            // of Glyph when absent or invalid.
            toInt(f, "xoffset", g.xoffset);
            toInt(f, "yoffset", g.yoffset);
            toInt(f, "xadvance", g.xadvance);
            toInt(f, "page", g.page);
            font->glyphs[static_cast<char32_t>(id)] = g;
        } else if (tag == "kerning") {
            int a = 0, b = 0, amount = 0;
            // Negative codes are refused because the unsigned casts below would turn them into
            // large, unrelated characters.
            if (!toInt(f, "first", a) || !toInt(f, "second", b) || !toInt(f, "amount", amount) || a < 0 || b < 0)
                return bad("bad kerning");
            font->kerning[(static_cast<std::uint64_t>(a) << 32) | static_cast<std::uint32_t>(b)] = amount;
        }
        // "chars", "kernings" (counts) and unknown tags carry nothing we need.
    }
    if (!haveCommon) {
        error = "no common line";
        return nullptr;
    }
    if (font->pages.empty()) {
        error = "no page";
        return nullptr;
    }
    // Done after the last line, since a char line may come before the page it names. An empty page
    // name is a gap left by resize; it matters only when a glyph uses it.
    for (auto& [id, g] : font->glyphs)
        if (g.page < 0 || static_cast<std::size_t>(g.page) >= font->pages.size() || font->pages[static_cast<std::size_t>(g.page)].empty()) {
            error = "char " + std::to_string(static_cast<unsigned>(id)) + " names a missing page";
            return nullptr;
        }
    return font;
}

// fullPath is set even when reading or parsing fails, and is empty when the file is not found.
std::shared_ptr<const BitmapFont> BitmapFont::load(const std::string& file, std::string& fullPath) {
    fullPath = FileUtils::get()->fullPathForFilename(file);
    if (fullPath.empty()) {
        log("kite: bitmap font not found: %s", file.c_str());
        return nullptr;
    }
    auto it = cache().find(fullPath);
    // A hit shares the font parsed earlier, without reading the file again.
    if (it != cache().end()) return it->second;
    std::string text;
    if (!FileUtils::get()->readFile(fullPath, text)) {
        log("kite: cannot read bitmap font %s", fullPath.c_str());
        return nullptr;
    }
    std::string error;
    std::shared_ptr<const BitmapFont> font = parse(text, error);
    if (!font) {
        log("kite: broken bitmap font %s: %s", fullPath.c_str(), error.c_str());
        return nullptr;
    }
    cache()[fullPath] = font;
    return font;
}

// Fonts still held elsewhere live on, but a later load of the same file parses a separate copy.
void BitmapFont::clearCache() { cache().clear(); }

void BitmapFont::purgeUnused() {
    auto& c = cache();
    // The iterator advances only when nothing is erased, because erase already returns the next
    // entry.
    for (auto it = c.begin(); it != c.end();) {
        // The cache's own reference is the only one left.
        if (it->second.use_count() == 1)
            it = c.erase(it);
        else
            ++it;
    }
}

std::size_t BitmapFont::cachedCount() { return cache().size(); }

}  // namespace kite
