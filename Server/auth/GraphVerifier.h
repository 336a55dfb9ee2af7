#pragma once
// The production proof of a Facebook identity: the provider's own token check
// ("debug_token" on its Graph API, over HTTPS with the certificate and host name
// verified), asked with the app's credentials. A token proves the id when the provider
// says it is valid, was issued for the configured app, to a user, for that id, and has not
// expired. The name is the player's to choose, as in the app's own profile.

#include <cstdint>
#include <string>
#include <string_view>

#include "Server/auth/FacebookVerifier.h"

namespace qvs {

class GraphVerifier final : public FacebookVerifier {
public:
    // base: "https://graph.facebook.com" (a stand-in's address in tests); caFile: a PEM file
    // to trust instead of the system store ("" for the system store).
    GraphVerifier(std::string base, std::string appId, std::string appSecret, std::string caFile);
    FacebookVerdict verify(const FacebookClaim& claim, std::int64_t now) override;
    bool provesName() const override { return false; }
    // The verdict of the provider's 200 answer to a token check for this app and user.
    static FacebookVerdict readAnswer(std::string_view body, std::string_view appId, std::string_view facebookId,
                                      std::int64_t now);

    static constexpr long kTimeoutMs = 5000;

private:
    std::string base_, appId_, appSecret_, caFile_;
};

}  // namespace qvs
