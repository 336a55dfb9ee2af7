#include "render/TextLayout.h"

namespace kite {

int utf8SequenceLength(unsigned char c) {
    if (c < 0x80) return 1;
    if ((c & 0xE0) == 0xC0) return 2;
    if ((c & 0xF0) == 0xE0) return 3;
    if ((c & 0xF8) == 0xF0) return 4;
    return 1;
}

char32_t utf8Next(const std::string& text, std::size_t& i) {
    auto c = static_cast<unsigned char>(text[i]);
    int n = utf8SequenceLength(c);
    if (n == 1) {
        ++i;
        return c < 0x80 ? c : 0xFFFD;
    }
    if (i + static_cast<std::size_t>(n) > text.size()) {
        i = text.size();
        return 0xFFFD;
    }
    char32_t cp = c & (0x7F >> n);
    for (int k = 1; k < n; ++k) {
        auto cc = static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]);
        if ((cc & 0xC0) != 0x80) {
            i += static_cast<std::size_t>(k);
            return 0xFFFD;
        }
        cp = (cp << 6) | (cc & 0x3F);
    }
    i += static_cast<std::size_t>(n);
    return cp;
}

namespace {

std::vector<std::string> splitAt(const std::string& s, const std::string& sep) {
    std::vector<std::string> out;
    std::size_t start = 0;
    for (;;) {
        std::size_t p = s.find(sep, start);
        if (p == std::string::npos) {
            out.push_back(s.substr(start));
            return out;
        }
        out.push_back(s.substr(start, p - start));
        start = p + sep.size();
    }
}

// Breaks a word that does not fit into pieces that do (at least one character each); the
// last piece is returned so the next word may still join it.
std::string breakWord(const std::string& word, float maxWidth, const MeasureText& measure,
                      std::vector<std::string>& lines) {
    std::string piece;
    std::size_t i = 0;
    while (i < word.size()) {
        std::size_t start = i;
        utf8Next(word, i);
        std::string ch = word.substr(start, i - start);
        if (!piece.empty() && measure(piece + ch) > maxWidth) {
            lines.push_back(piece);
            piece.clear();
        }
        piece += ch;
    }
    return piece;
}

constexpr const char* kNoBreakSpace = "\xC2\xA0";

// A no-break space joins its neighbours for line breaking but is drawn as a plain space, so
// a font without the glyph still shows the gap and widths match what is drawn.
std::string spacesForDrawing(const std::string& s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s.compare(i, 2, kNoBreakSpace) == 0) {
            out.push_back(' ');
            ++i;
        } else {
            out.push_back(s[i]);
        }
    }
    return out;
}

void wrapParagraph(const std::string& para, float maxWidth, const MeasureText& measure,
                   std::vector<std::string>& lines) {
    // Units that must stay on one line: the words between ordinary spaces, with the words
    // a no-break space glues together. A group too wide for any line falls back to breaking
    // at its no-break spaces, the only breaks left that keep its words whole.
    std::vector<std::string> units;
    for (const std::string& group : splitAt(para, " ")) {
        std::string drawn = spacesForDrawing(group);
        if (drawn.size() == group.size() || measure(drawn) <= maxWidth) {
            units.push_back(std::move(drawn));
            continue;
        }
        for (const std::string& word : splitAt(group, kNoBreakSpace)) units.push_back(word);
    }
    std::string line;
    bool started = false;  // line holds at least one unit (which may be empty: double spaces)
    for (const std::string& unit : units) {
        if (started) {
            std::string candidate = line + " " + unit;
            if (measure(candidate) <= maxWidth) {
                line = std::move(candidate);
                continue;
            }
            lines.push_back(line);
            line.clear();
        }
        line = measure(unit) <= maxWidth ? unit : breakWord(unit, maxWidth, measure, lines);
        started = true;
    }
    lines.push_back(line);
}

}  // namespace

std::vector<std::string> wrapText(const std::string& text, float maxWidth, const MeasureText& measure) {
    std::vector<std::string> lines;
    for (const std::string& para : splitAt(text, "\n")) {
        if (maxWidth > 0) wrapParagraph(para, maxWidth, measure, lines);
        else lines.push_back(spacesForDrawing(para));
    }
    return lines;
}

}  // namespace kite
