#include "widgets/Utf8.h"

namespace kite::utf8 {

namespace {

// Length of the well-formed sequence starting at i, or 0 when the bytes there are not one.
std::size_t sequenceAt(const std::string& s, std::size_t i) {
    auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    unsigned char c = byte(i);
    std::size_t n;
    unsigned long cp;
    if (c < 0x80) return 1;
    if (c >= 0xC2 && c <= 0xDF) { n = 2; cp = c & 0x1F; }
    else if (c >= 0xE0 && c <= 0xEF) { n = 3; cp = c & 0x0F; }
    else if (c >= 0xF0 && c <= 0xF4) { n = 4; cp = c & 0x07; }
    else return 0;
    if (i + n > s.size()) return 0;
    for (std::size_t k = 1; k < n; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (byte(i + k) & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are not characters.
    if ((n == 3 && cp < 0x800) || (n == 4 && (cp < 0x10000 || cp > 0x10FFFF)) || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    return n;
}

}  // namespace

std::size_t length(const std::string& s) {
    std::size_t count = 0;
    for (std::size_t i = 0; i < s.size(); ++count) {
        std::size_t n = sequenceAt(s, i);
        i += n ? n : 1;
    }
    return count;
}

std::size_t lastCharStart(const std::string& s) {
    if (s.empty()) return 0;
    // A character is at most four bytes: try the longest candidate first.
    for (std::size_t n = 4; n >= 2; --n) {
        if (s.size() >= n && sequenceAt(s, s.size() - n) == n) return s.size() - n;
    }
    return s.size() - 1;
}

void popBack(std::string& s) { s.erase(lastCharStart(s)); }

std::string sanitize(const std::string& s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        std::size_t n = sequenceAt(s, i);
        if (n) {
            out.append(s, i, n);
            i += n;
        } else {
            out += "\xEF\xBF\xBD";
            ++i;
        }
    }
    return out;
}

}  // namespace kite::utf8
