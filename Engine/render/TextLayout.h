#pragma once
// Line breaking for labels, independent of the font library: widths come from a callback.

#include <functional>
#include <string>
#include <vector>

namespace kite {

using MeasureText = std::function<float(const std::string&)>;

// Splits text at newlines and, when maxWidth > 0, wraps each paragraph at spaces so no line
// is wider than maxWidth; a word wider than maxWidth on its own is broken between characters.
// U+00A0 (no-break space) keeps its neighbours on one line unless together they are wider
// than maxWidth; the lines returned carry it as a plain space.
std::vector<std::string> wrapText(const std::string& text, float maxWidth, const MeasureText& measure);

// Byte length of the UTF-8 sequence starting with byte c (1 for stray continuation bytes).
int utf8SequenceLength(unsigned char c);
// Decodes the code point at text[i] and advances i; malformed bytes decode as U+FFFD.
char32_t utf8Next(const std::string& text, std::size_t& i);

}  // namespace kite
