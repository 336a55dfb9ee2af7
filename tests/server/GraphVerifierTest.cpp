// The provider's token check, asked of a loopback TLS stand-in of the provider that answers
// as the provider does: a token proves the id only when the provider says it is valid, for
// this app, for that user, and not expired; a provider that cannot be asked (down, an
// untrusted certificate) is "unavailable", never "verified".

#include <gtest/gtest.h>

#include <pthread.h>

#include <functional>
#include <map>
#include <string>

#include "Protocol/Query.h"
#include "Server/auth/GraphVerifier.h"
#include "support/LoopbackServer.h"
#include "support/TempDir.h"
#include "support/TestCertificate.h"

using qvs::FacebookVerdict;
using qvs::GraphVerifier;

namespace {

// Every verify call gets this fixed time, so expiry never depends on the real clock. Against it,
// an expires_at of 1800003600 is an hour ahead, and 1800000000 is this very second, which must
// already count as expired.
constexpr std::int64_t kNow = 1'800'000'000;
constexpr const char* kApp = "424242";
constexpr const char* kAppSecret = "s3cr3t&|=";  // characters that must be encoded

// Splits on & first, then on the first = of each piece, and decodes only afterwards, so an encoded
// separator stays inside its value: a=1%262&b= gives a as 1&2 and b as empty. A piece without = is
// dropped, and a repeated name keeps its last value.
std::map<std::string, std::string> pairs(const std::string& query) {
    std::map<std::string, std::string> out;
    std::size_t at = 0;
    // After a trailing &, or for an empty query, at equals the size. substr is still valid there
    // and gives an empty piece, which is skipped before the break ends the loop.
    while (at <= query.size()) {
        std::size_t amp = query.find('&', at);
        std::string pair = query.substr(at, amp == std::string::npos ? std::string::npos : amp - at);
        std::size_t eq = pair.find('=');
        if (eq != std::string::npos) out[pair.substr(0, eq)] = protocol::urlDecode(pair.substr(eq + 1));
        if (amp == std::string::npos) break;
        at = amp + 1;
    }
    return out;
}

// Each test gets its own certificate, server and answer table. A test fills answers_ before it
// calls verify, because the handler looks the token up when the request arrives.
class Graph : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(qvtest::makeCertificate("IP:127.0.0.1", tmp_.file("cert.pem"), tmp_.file("key.pem")));
        provider_ = std::make_unique<qvtest::LoopbackServer>(tmp_.file("cert.pem"), tmp_.file("key.pem"));
        ASSERT_TRUE(provider_->running());
        // The stand-in knows one token per answer it should give.
        provider_->onRequest("/debug_token", [this](const qvtest::RecordedRequest& r) {
            auto q = pairs(r.query);
            // This also proves the secret was encoded. Sent raw, it would be cut at its &, leaving
            // 424242|s3cr3t, which does not match.
            if (q["access_token"] != std::string(kApp) + "|" + kAppSecret)
                return qvtest::ScriptedResponse(400, R"({"error":{"message":"Invalid OAuth access token"}})");
            auto it = answers_.find(q["input_token"]);
            if (it == answers_.end())
                return qvtest::ScriptedResponse(200, R"({"data":{"is_valid":false,"error":{"code":190}}})");
            return it->second;
        });
    }

    // Reads the address from provider_, so it must not be called once a test has reset the server.
    GraphVerifier verifier(bool trusted = true) {
        return GraphVerifier(provider_->base(), kApp, kAppSecret, trusted ? tmp_.file("cert.pem") : "");
    }
    // The text in more is spliced in straight after the closing quote of user_id, so it must be
    // empty or begin with a comma.
    static qvtest::ScriptedResponse data(const std::string& app, const std::string& user, const std::string& more) {
        return {200, R"({"data":{"app_id":")" + app + R"(","type":"USER","application":"Quorvix","user_id":")" +
                         user + "\"" + more + "}}"};
    }

    // Declared before provider_ and so destroyed after it: the certificate files outlast the
    // server.
    qvtest::TempDir tmp_;
    std::unique_ptr<qvtest::LoopbackServer> provider_;
    std::map<std::string, qvtest::ScriptedResponse> answers_;
};

TEST_F(Graph, TheProviderDecides) {
    const std::string id = "100012345678901";
    answers_["good"] = data(kApp, id, R"(,"is_valid":true,"expires_at":1800003600,"scopes":["public_profile"])");
    // Zero is far below kNow yet must verify, so it cannot be compared as an ordinary past time.
    answers_["forever"] = data(kApp, id, R"(,"is_valid":true,"expires_at":0)");
    answers_["other-app"] = data("999", id, R"(,"is_valid":true,"expires_at":1800003600)");
    answers_["other-user"] = data(kApp, "100012345678902", R"(,"is_valid":true,"expires_at":1800003600)");
    answers_["expired"] = data(kApp, id, R"(,"is_valid":true,"expires_at":1800000000)");
    answers_["invalid"] = data(kApp, id, R"(,"is_valid":false,"expires_at":1800003600)");
    answers_["page"] = {200, R"({"data":{"app_id":"424242","type":"PAGE","is_valid":true,"user_id":"100012345678901"}})"};
    answers_["garbled"] = {200, "<html>not json</html>"};
    answers_["token with spaces"] = data(kApp, id, R"(,"is_valid":true)");
    // A 503 means no verdict was given, unlike the unreadable 200 above, which is a refusal.
    answers_["down"] = {503, R"({"error":{"message":"try later"}})"};
    // Unless the verifier encodes the token, its & ends the value early, the lookup misses and the
    // verdict becomes Refused.
    answers_["odd+chars/&="] = data(kApp, id, R"(,"is_valid":true,"expires_at":0)");
    struct Case {
        const char* token;
        FacebookVerdict want;
    } cases[] = {
        {"good", FacebookVerdict::Verified},
        {"forever", FacebookVerdict::Verified},
        {"odd+chars/&=", FacebookVerdict::Verified},
        {"other-app", FacebookVerdict::Refused},
        {"other-user", FacebookVerdict::Refused},
        {"expired", FacebookVerdict::Refused},
        {"invalid", FacebookVerdict::Refused},
        {"page", FacebookVerdict::Refused},
        {"garbled", FacebookVerdict::Refused},
        {"unknown-to-the-provider", FacebookVerdict::Refused},
        {"token with spaces", FacebookVerdict::Refused},  // not even asked
        {"", FacebookVerdict::Refused},
        {"down", FacebookVerdict::Unavailable},
    };
    GraphVerifier v = verifier();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.token);
        EXPECT_EQ(v.verify({id, "Ada", c.token}, kNow), c.want);
    }
    // Neither the blank token nor the empty one reached the provider.
    EXPECT_EQ(provider_->requestCount(), std::size(cases) - 2);
    for (const auto& r : provider_->requests()) EXPECT_EQ(r.method, "GET");
}

// Runs fn on a thread whose stack is far smaller than the deepest answer would need if it
// were read recursively, and waits for it.
void onSmallStack(const std::function<void()>& fn) {
    pthread_attr_t attr;
    ASSERT_EQ(pthread_attr_init(&attr), 0);
    // At 1 MiB, 65,536 nested levels would have only 16 bytes of stack each.
    ASSERT_EQ(pthread_attr_setstacksize(&attr, 1024 * 1024), 0);
    pthread_t t;
    auto run = [](void* f) -> void* {
        (*static_cast<const std::function<void()>*>(f))();
        return nullptr;
    };
    // Only the address of fn is passed, which is valid because the join below keeps the caller's
    // object alive until the thread ends.
    ASSERT_EQ(pthread_create(&t, &attr, run, const_cast<std::function<void()>*>(&fn)), 0);
    pthread_join(t, nullptr);
    pthread_attr_destroy(&attr);
}

TEST_F(Graph, AnAnswerNestedAsDeepAsItMayBeLongIsARefusal) {
    answers_["nested"] = {200, std::string(64 * 1024, '[')};
    // Eight bytes a level times 8,192 levels is 65,536 bytes, the same length as the bracket
    // answer.
    answers_["nested object"] = {200, [] {
                                     std::string s;
                                     for (int i = 0; i < 8 * 1024; ++i) s += "{\"data\":";
                                     return s;
                                 }()};
    GraphVerifier v = verifier();
    for (const char* token : {"nested", "nested object"}) {
        SCOPED_TRACE(token);
        // Starts as the wrong verdict, so if the thread never runs the expectation below fails.
        FacebookVerdict got = FacebookVerdict::Verified;
        onSmallStack([&] { got = v.verify({"100012345678901", "Ada", token}, kNow); });
        EXPECT_EQ(got, FacebookVerdict::Refused);
    }
}

TEST_F(Graph, WrongAppCredentialsAreARefusal) {
    answers_["good"] = data(kApp, "100012345678901", R"(,"is_valid":true,"expires_at":0)");
    // The token itself would verify, so the refusal can only come from the 400 given to the wrong
    // secret.
    GraphVerifier v(provider_->base(), kApp, "not the secret", tmp_.file("cert.pem"));
    EXPECT_EQ(v.verify({"100012345678901", "Ada", "good"}, kNow), FacebookVerdict::Refused);
}

TEST_F(Graph, AProviderThatCannotBeTrustedOrReachedIsUnavailable) {
    answers_["good"] = data(kApp, "100012345678901", R"(,"is_valid":true,"expires_at":0)");
    EXPECT_EQ(verifier(false).verify({"100012345678901", "Ada", "good"}, kNow), FacebookVerdict::Unavailable);
    // The request carries the app secret, so the connection must be rejected before anything is
    // sent.
    EXPECT_EQ(provider_->requestCount(), 0u) << "the request went out over an unverified connection";

    // The same certificate trusted, but the provider reached under a name it does not carry.
    GraphVerifier wrongHost("https://localhost:" + std::to_string(provider_->port()), kApp, kAppSecret,
                            tmp_.file("cert.pem"));
    EXPECT_EQ(wrongHost.verify({"100012345678901", "Ada", "good"}, kNow), FacebookVerdict::Unavailable);

    // Saved first, since provider_ is null after the reset.
    int port = provider_->port();
    provider_.reset();
    GraphVerifier gone("https://127.0.0.1:" + std::to_string(port), kApp, kAppSecret, tmp_.file("cert.pem"));
    EXPECT_EQ(gone.verify({"100012345678901", "Ada", "good"}, kNow), FacebookVerdict::Unavailable);
}

}  // namespace
