#include "Server/Text.h"

#include <charconv>

namespace qvs {

bool isCleanUtf8(std::string_view s) {
    std::size_t i = 0, n = s.size();
    while (i < n) {
        auto c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') return false;
            if (c == 0x7f) return false;
            ++i;
            continue;
        }
        std::size_t len;
        std::uint32_t cp;
        if (c >= 0xc2 && c <= 0xdf) {
            len = 2;
            cp = c & 0x1f;
        } else if (c >= 0xe0 && c <= 0xef) {
            len = 3;
            cp = c & 0x0f;
        } else if (c >= 0xf0 && c <= 0xf4) {
            len = 4;
            cp = c & 0x07;
        } else {
            return false;
        }
        if (i + len > n) return false;
        for (std::size_t k = 1; k < len; ++k) {
            auto cc = static_cast<unsigned char>(s[i + k]);
            if ((cc & 0xc0) != 0x80) return false;
            cp = (cp << 6) | (cc & 0x3f);
        }
        if ((len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10ffff))) return false;
        if (cp >= 0xd800 && cp <= 0xdfff) return false;
        if (cp >= 0x80 && cp <= 0x9f) return false;  // C1 controls
        i += len;
    }
    return true;
}

std::optional<std::int64_t> parseInt(std::string_view t) {
    // The shape first (from_chars alone would take "-0" and up to 19 digits).
    std::string_view digits = !t.empty() && t[0] == '-' ? t.substr(1) : t;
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
    if (!v || *v <= 0) return std::nullopt;
    return v;
}

std::string toDecimal(std::int64_t v) { return std::to_string(v); }

}  // namespace qvs
