#pragma once
// The desktop sandbox's proof of a Facebook identity: a token the desktop host signs
// (Protocol/SandboxToken.h) with the secret it shares with the local server. It proves the
// id and the name the host reported, until its expiry.

#include <string>

#include "Server/auth/FacebookVerifier.h"

namespace qvs {

class SandboxVerifier final : public FacebookVerifier {
public:
    explicit SandboxVerifier(std::string secret) : secret_(std::move(secret)) {}
    FacebookVerdict verify(const FacebookClaim& claim, std::int64_t now) override;
    bool provesName() const override { return true; }

    // The token the host issues for this id and name (tests, and the shape the desktop
    // host follows).
    static std::string sign(const std::string& secret, std::string_view facebookId, std::string_view name,
                            std::int64_t expiry);

private:
    std::string secret_;
};

}  // namespace qvs
