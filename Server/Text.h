#pragma once
// Checks on outside text before it is used or stored.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qvs {

// Well-formed UTF-8 (no overlong forms, no surrogates, nothing above U+10FFFF) and no
// control characters other than tab, line feed and carriage return.
bool isCleanUtf8(std::string_view text);
// A decimal integer of at most 18 digits with an optional leading "-"; nothing else.
std::optional<std::int64_t> parseInt(std::string_view text);
// A positive id as the protocol writes them: 1 to 18 decimal digits, no sign, no leading 0.
std::optional<std::int64_t> parseId(std::string_view text);
std::string toDecimal(std::int64_t v);
// A player's name as others are shown it, from clean UTF-8: without the characters that
// change the direction of text or take no width (bidi controls, zero-width spaces and
// joiners, soft hyphens, byte order marks), line breaks and tabs as blanks, runs of blanks
// as one, none at either end. Bytes that are not well-formed UTF-8 are left out.
std::string displayName(std::string_view text);

}  // namespace qvs
