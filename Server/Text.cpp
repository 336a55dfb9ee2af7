/*
 * Checks and cleans text from outside by walking it one UTF-8 sequence at a time, and parses
 * numbers strictly. The sequence helper returns zero for bytes that are not well formed: the check
 * then fails, while the name cleaner skips one byte and goes on.
 */
#include "Server/Text.h"

#include <charconv>

#include "Protocol/Query.h"

namespace qvs {

bool isCleanUtf8(std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
        const std::size_t len = protocol::utf8Sequence(s, i);
        if (!len) return false;
        auto c = static_cast<unsigned char>(s[i]);
        if (len == 1 && ((c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c == 0x7f)) return false;
        // C1 controls, U+0080..U+009F: 0xC2 then 0x80..0x9F.
        if (len == 2 && c == 0xc2 && static_cast<unsigned char>(s[i + 1]) <= 0x9f) return false;
        i += len;
    }
    return true;
}

std::optional<std::int64_t> parseInt(std::string_view t) {
    // The shape first (from_chars alone would take "-0" and up to 19 digits).
    std::string_view digits = !t.empty() && t[0] == '-' ? t.substr(1) : t;
    // 18 digits always fit a signed 64-bit integer, whose largest value has 19.
    if (digits.empty() || digits.size() > 18) return std::nullopt;
    for (char c : digits)
        if (c < '0' || c > '9') return std::nullopt;
    std::int64_t v = 0;
    auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
    if (ec != std::errc() || end != t.data() + t.size()) return std::nullopt;
    return v;
}

std::optional<std::int64_t> parseId(std::string_view t) {
    if (t.empty() || t.size() > 18 || t[0] == '0') return std::nullopt;
    auto v = parseInt(t);
    // A minus sign passes the first test, so "-5" parses and is dropped here.
    if (!v || *v <= 0) return std::nullopt;
    return v;
}

std::string toDecimal(std::int64_t v) { return std::to_string(v); }

std::string displayName(std::string_view text) {
    std::string out;
    bool blank = false;
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t len = protocol::utf8Sequence(text, i);
        if (!len) {  // not UTF-8: a byte left out, never copied
            ++i;
            continue;
        }
        unsigned char c = static_cast<unsigned char>(text[i]);
        // The lead byte gives its low bits and each later byte six more: E2 80 8B becomes 2, then
        // 0x80, then 0x200B, a zero-width space.
        std::uint32_t cp = len == 1 ? c : len == 2 ? c & 0x1F : len == 3 ? c & 0x0F : c & 0x07;
        for (std::size_t k = 1; k < len; ++k) cp = cp << 6 | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        const bool invisible = cp == 0x00AD || cp == 0x061C || cp == 0x180E || (cp >= 0x200B && cp <= 0x200F) ||
                               (cp >= 0x202A && cp <= 0x202E) || (cp >= 0x2060 && cp <= 0x2069) || cp == 0xFEFF;
        const bool space = cp == ' ' || cp == '\t' || cp == '\n' || cp == '\r' || cp == 0x00A0 || cp == 0x3000;
        if (space) {
            // A blank is only remembered here and written before the next visible character. So
            // leading and trailing blanks vanish and runs shrink to one: " a \t b " gives "a b".
            // An invisible character between two blanks does not split the run.
            blank = !out.empty();
        } else if (!invisible) {
            if (blank) out += ' ';
            blank = false;
            out.append(text.substr(i, len));
        }
        i += len;
    }
    return out;
}

}  // namespace qvs
