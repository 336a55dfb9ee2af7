/*
 * Turns the configured mode into the one verifier that sign-in will use, and holds the two
 * verifiers that ask nobody: one accepts every claim, the other refuses every claim. Secrets are
 * loaded and options checked while the verifier is being built, so a bad setting yields null and a
 * reason at that point instead of failing at a player's sign-in. An empty mode means refusal, so
 * accepting unproven claims has to be asked for by name.
 */
#include "Server/auth/FacebookVerifier.h"

#include "Protocol/SandboxToken.h"
#include "Server/auth/GraphVerifier.h"
#include "Server/auth/SandboxVerifier.h"
#include "Server/auth/SecretFile.h"

namespace qvs {

namespace {

// --facebook-verify none: for tests that sign players in by Facebook id alone.
class TrustingVerifier final : public FacebookVerifier {
public:
    FacebookVerdict verify(const FacebookClaim&, std::int64_t) override { return FacebookVerdict::Verified; }
    bool provesName() const override { return true; }
};

// No verification configured: nothing proves a Facebook identity, so none is accepted.
class RefusingVerifier final : public FacebookVerifier {
public:
    FacebookVerdict verify(const FacebookClaim&, std::int64_t) override { return FacebookVerdict::Refused; }
    bool provesName() const override { return false; }
};

}  // namespace

std::unique_ptr<FacebookVerifier> makeFacebookVerifier(const FacebookVerifyOptions& o, std::string& error) {
    if (o.mode.empty() || o.mode == "off") return std::make_unique<RefusingVerifier>();
    if (o.mode == "none") return std::make_unique<TrustingVerifier>();
    if (o.mode == "sandbox") {
        // No error text is set here when loading fails; the reason is whatever loadSecret puts in
        // error.
        auto secret = loadSecret(o.secretFile, protocol::sandboxtoken::kSecretBytes, error);
        if (!secret) return nullptr;
        return std::make_unique<SandboxVerifier>(std::move(*secret));
    }
    if (o.mode == "graph") {
        if (o.appId.empty()) {
            error = "--facebook-verify graph needs --facebook-app-id";
            return nullptr;
        }
        auto secret = loadSecret(o.appSecretFile, 0, error);
        if (!secret) return nullptr;
        // rfind with position 0 only matches at the very start, so this is a prefix test. The
        // verifier sends the app secret in the request address, which is why a plain http base is
        // turned down.
        if (o.graphBase.rfind("https://", 0) != 0) {
            error = "--facebook-graph must be an https address";
            return nullptr;
        }
        return std::make_unique<GraphVerifier>(o.graphBase, o.appId, std::move(*secret), o.caFile);
    }
    error = "--facebook-verify wants sandbox, graph, none or off";
    return nullptr;
}

}  // namespace qvs
