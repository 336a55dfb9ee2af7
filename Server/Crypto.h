#pragma once
// API keys: 128 bits from the kernel's generator, written as 32 lower-case hex digits. The
// server keeps only their SHA-256, so a copy of the database does not let anyone sign in.

#include <cstdint>
#include <string>
#include <string_view>

namespace qvs {

// Fills out with len random bytes from getrandom(2); false if the kernel would not.
bool randomBytes(void* out, std::size_t len);
// A fresh API key, or "" when the system generator failed.
std::string newApiKey();
// SHA-256 of the text as 64 lower-case hex digits.
std::string sha256Hex(std::string_view text);
// Equal texts, compared in a time that does not depend on where they differ.
bool constantTimeEqual(std::string_view a, std::string_view b);
// A random 64-bit value for seeding (bots, question draws); falls back to the clock.
std::uint64_t randomSeed();

}  // namespace qvs
