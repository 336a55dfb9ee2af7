#pragma once
// A secret kept in a file of its own, as hex text, readable by its owner alone. A file that
// others may read, or that belongs to someone else, is refused rather than trusted: a
// secret everyone can read signs nothing.

#include <cstddef>
#include <optional>
#include <string>

namespace qvs {

// The secret in path: its text without a final line break (a secret this code makes is 64
// hex digits; the text itself is the key). When the file does not exist and createBytes is not 0, a
// fresh random secret of that many bytes is written first (mode 0600, its directories
// 0700, made whole before it appears under its name, so two processes starting together
// read the same secret). nullopt with a reason otherwise.
std::optional<std::string> loadSecret(const std::string& path, std::size_t createBytes, std::string& error);

}  // namespace qvs
