#pragma once
// Shapes of the values the endpoints accept.

#include <algorithm>
#include <string_view>
#include <vector>

namespace qvs {

// 128 bits as 32 lower-case hex digits: an API key, the client's id of a finished turn.
inline bool isHex32(std::string_view t) {
    return t.size() == 32 &&
           std::all_of(t.begin(), t.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// An id that is also safe as one file name: 1 to 64 letters, digits, "_", "-", ".", and no
// "..", so it can name neither a parent directory nor anything outside its folder.
inline bool isSafeName(std::string_view id) {
    if (id.empty() || id.size() > 64 || id == "." || id.find("..") != std::string_view::npos) return false;
    return std::all_of(id.begin(), id.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '-' ||
               c == '.';
    });
}

// Facebook ids, and the ids of the picture service (Facebook ids and our avatar ids).
inline bool isFacebookId(std::string_view id) { return isSafeName(id); }

// "a,b,,c," → a, b, c
inline std::vector<std::string_view> splitList(std::string_view text) {
    std::vector<std::string_view> out;
    while (!text.empty()) {
        auto comma = text.find(',');
        std::string_view one = text.substr(0, comma);
        if (!one.empty()) out.push_back(one);
        if (comma == std::string_view::npos) break;
        text.remove_prefix(comma + 1);
    }
    return out;
}

inline bool isPictureAddress(std::string_view a) {
    return a.empty() || a.rfind("http://", 0) == 0 || a.rfind("https://", 0) == 0;
}

}  // namespace qvs
