#pragma once
// The desktop sandbox's Facebook access token, as the desktop host issues it and the local
// reference server checks it. The host signs the profile it reports (id and name) and an
// expiry with a secret the machine's players and its local server share; the signature is
// HMAC-SHA256, computed by each side with its own crypto library. This header holds only
// the format, so the two sides cannot drift.
//
//   token  = "sbx1." expiry "." 64 lower-case hex digits
//   signed = "quorvix-sandbox-facebook/1\n" len(id) ":" id "\n" len(name) ":" name "\n" expiry
//
// (len: the byte count in decimal)
//
// expiry is the Unix time (seconds) after which the token is refused.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace protocol::sandboxtoken {

inline constexpr std::string_view kPrefix = "sbx1.";
// What the host gives a token; the server refuses one that claims to live longer.
inline constexpr std::int64_t kLifetimeSeconds = 3600;
inline constexpr std::int64_t kMaxLifetimeSeconds = 86400;
// The shared secret: this many random bytes, written as hex in a file of its own.
inline constexpr std::size_t kSecretBytes = 32;
// The secret's file name, next to the sandbox's friend graph.
inline constexpr std::string_view kSecretFileName = "facebook-secret";

// The text the signature covers.
std::string signedText(std::string_view facebookId, std::string_view name, std::int64_t expiry);

// The token for a signature given as 32 raw bytes.
std::string format(std::int64_t expiry, std::string_view mac);

struct Parsed {
    std::int64_t expiry = 0;
    std::string mac;  // 32 raw bytes
};
// The parts of a token; nullopt when it is not of this form.
std::optional<Parsed> parse(std::string_view token);

}  // namespace protocol::sandboxtoken
