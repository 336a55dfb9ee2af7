#pragma once
// Proof of a Facebook identity. The Facebook form of signin carries the provider's access
// token after its profile pairs; a verifier says whether that token proves the Facebook id
// (and, where the provider signs it, the name) the request claims. Nothing else on the
// wire proves who the caller is, so a sign-in for a Facebook id is refused unless its
// verifier says Verified.
//
// Verifiers are shared by every worker thread; verify may block (a provider's token check
// over HTTPS), so it runs only where a slow call is allowed (the worker pool).

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace qvs {

enum class FacebookVerdict {
    Verified,     // the token proves the claim
    Refused,      // missing, malformed, expired, forged or for someone else
    Unavailable,  // the provider could not be asked: try again later (503)
};

struct FacebookClaim {
    std::string_view facebookId;
    std::string_view name;
    std::string_view token;
};

class FacebookVerifier {
public:
    virtual ~FacebookVerifier() = default;
    // now: the request's time (Unix seconds).
    virtual FacebookVerdict verify(const FacebookClaim& claim, std::int64_t now) = 0;
    // Whether a Verified answer also vouches for the name.
    virtual bool provesName() const = 0;
};

struct FacebookVerifyOptions {
    std::string mode;  // "sandbox", "graph", "none" or "" (every Facebook sign-in refused)
    // sandbox: the file with the secret the desktop host signs with (created when missing).
    std::string secretFile;
    // graph: the app id the tokens must be issued for, a file holding the app secret, the
    // provider's base address and a PEM file to trust instead of the system store.
    std::string appId;
    std::string appSecretFile;
    std::string graphBase = "https://graph.facebook.com";
    std::string caFile;
};

// The verifier the options ask for, or null with a reason.
std::unique_ptr<FacebookVerifier> makeFacebookVerifier(const FacebookVerifyOptions& options, std::string& error);

}  // namespace qvs
