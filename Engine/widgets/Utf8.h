#pragma once
// UTF-8 helpers for text editing: counting and removing whole characters.

#include <cstddef>
#include <string>

namespace kite::utf8 {

// Number of characters (code points); each malformed byte counts as one.
std::size_t length(const std::string& s);
// Byte offset where the last character starts (s.size() when s is empty). A malformed
// tail is one character per byte, so deleting never leaves a broken sequence behind.
std::size_t lastCharStart(const std::string& s);
// s without its last character.
void popBack(std::string& s);
// s with malformed sequences replaced by U+FFFD, so typed text is always valid UTF-8.
std::string sanitize(const std::string& s);

}  // namespace kite::utf8
