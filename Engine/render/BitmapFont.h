#pragma once
// BMFont text files (.fnt): info, common, page, chars, char and kerning lines.

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace kite {

struct BitmapFont {
    struct Glyph {
        int x = 0, y = 0, width = 0, height = 0;  // in the page picture, pixels
        int xoffset = 0, yoffset = 0, xadvance = 0;
        int page = 0;
    };
    std::string face;
    int size = 0;
    int lineHeight = 0, base = 0;
    int scaleW = 0, scaleH = 0;
    std::vector<std::string> pages;  // file names by page id, relative to the .fnt
    std::map<char32_t, Glyph> glyphs;
    std::map<std::uint64_t, int> kerning;  // (first << 32 | second) -> amount

    const Glyph* glyph(char32_t c) const;
    int kerningAmount(char32_t first, char32_t second) const;

    // Parses the text format. On failure returns nullptr and sets error to what was wrong.
    static std::shared_ptr<BitmapFont> parse(const std::string& text, std::string& error);
    // Loads and parses a file found through the search paths, cached by full path; nullptr
    // and one log line when it is missing or broken. fullPath receives the resolved path.
    static std::shared_ptr<const BitmapFont> load(const std::string& file, std::string& fullPath);
    static void clearCache();
    // Drops the cached fonts no label holds any more (memory pressure). A label keeps its
    // font alive through its own reference, so the fonts in use stay cached.
    static void purgeUnused();
    // Fonts in the cache (for tests and diagnostics).
    static std::size_t cachedCount();
};

}  // namespace kite
