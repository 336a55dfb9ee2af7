/*
 * Writes and reads the text form of the sandbox token and builds the text its signature covers. No
 * signature is computed or compared here: parse proves only the form, so its caller still has to
 * check the signature over signedText and hold the expiry against a clock.
 */
#include "Protocol/SandboxToken.h"

#include <charconv>

namespace protocol::sandboxtoken {

namespace {

constexpr char kHex[] = "0123456789abcdef";
constexpr std::string_view kDomain = "quorvix-sandbox-facebook/1\n";
constexpr std::size_t kMacBytes = 32;

// Upper-case digits give -1, so each signature has one accepted spelling.
int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

}  // namespace

std::string signedText(std::string_view facebookId, std::string_view name, std::int64_t expiry) {
    std::string s;
    s.reserve(kDomain.size() + facebookId.size() + name.size() + 24);
    // Each field carries its length, so no two (id, name) pairs sign the same text.
    s.append(kDomain);
    s.append(std::to_string(facebookId.size())).append(1, ':').append(facebookId).append(1, '\n');
    s.append(std::to_string(name.size())).append(1, ':').append(name).append(1, '\n');
    s += std::to_string(expiry);
    return s;
}

std::string format(std::int64_t expiry, std::string_view mac) {
    std::string t(kPrefix);
    t += std::to_string(expiry);
    t += '.';
    // As a signed char, a byte above 127 would give a negative index into kHex.
    for (unsigned char c : mac) {
        t += kHex[c >> 4];
        t += kHex[c & 15];
    }
    return t;
}

std::optional<Parsed> parse(std::string_view token) {
    if (token.substr(0, kPrefix.size()) != kPrefix) return std::nullopt;
    token.remove_prefix(kPrefix.size());
    auto dot = token.find('.');
    // The largest 64-bit value, 9223372036854775807, has 19 digits.
    if (dot == std::string_view::npos || dot == 0 || dot > 19) return std::nullopt;
    Parsed p;
    auto [end, ec] = std::from_chars(token.data(), token.data() + dot, p.expiry);
    if (ec != std::errc() || end != token.data() + dot || p.expiry <= 0) return std::nullopt;
    std::string_view hex = token.substr(dot + 1);
    if (hex.size() != 2 * kMacBytes) return std::nullopt;
    p.mac.resize(kMacBytes);
    for (std::size_t i = 0; i < kMacBytes; ++i) {
        int hi = hexValue(hex[2 * i]), lo = hexValue(hex[2 * i + 1]);
        if (hi < 0 || lo < 0) return std::nullopt;
        // "a3" gives 10 and 3, and 10 << 4 | 3 is 163, the byte 0xa3.
        p.mac[i] = static_cast<char>(hi << 4 | lo);
    }
    return p;
}

}  // namespace protocol::sandboxtoken
