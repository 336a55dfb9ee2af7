/*
 * Signs and checks tokens that bind a Facebook id, a name and an expiry with HMAC-SHA256 under one
 * shared secret. Both directions build the signed text with the same helper, so a change to its
 * layout invalidates tokens already issued.
 */
#include "Server/auth/SandboxVerifier.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include "Protocol/SandboxToken.h"

namespace qvs {

namespace {

namespace token = protocol::sandboxtoken;

std::string hmacSha256(const std::string& key, const std::string& text) {
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    if (!HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()),
              reinterpret_cast<const unsigned char*>(text.data()), text.size(), md, &len))
        return "";
    return std::string(reinterpret_cast<const char*>(md), len);
}

}  // namespace

std::string SandboxVerifier::sign(const std::string& secret, std::string_view facebookId, std::string_view name,
                                  std::int64_t expiry) {
    return token::format(expiry, hmacSha256(secret, token::signedText(facebookId, name, expiry)));
}

FacebookVerdict SandboxVerifier::verify(const FacebookClaim& claim, std::int64_t now) {
    auto parsed = token::parse(claim.token);
    // Without a secret every claim is refused.
    if (!parsed || secret_.empty()) return FacebookVerdict::Refused;
    // A token past its expiry, or one claiming to live longer than the host ever issues,
    // proves nothing.
    if (parsed->expiry < now || parsed->expiry > now + token::kMaxLifetimeSeconds) return FacebookVerdict::Refused;
    // The text is rebuilt from the claim, so a token signed for another id or name gives a
    // different MAC.
    std::string expected = hmacSha256(secret_, token::signedText(claim.facebookId, claim.name, parsed->expiry));
    // The sizes must match first because CRYPTO_memcmp reads the same count from both buffers, in
    // constant time.
    if (expected.size() != parsed->mac.size() ||
        CRYPTO_memcmp(expected.data(), parsed->mac.data(), expected.size()) != 0)
        return FacebookVerdict::Refused;
    return FacebookVerdict::Verified;
}

}  // namespace qvs
