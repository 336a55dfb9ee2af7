// HTTPS against a loopback TLS server with certificates made here: verification of the
// certificate and of the host name stays on.

#include <gtest/gtest.h>

#include "services/HttpClient.h"
#include "support/LoopbackServer.h"
#include "support/TempDir.h"
#include "support/TestCertificate.h"

using kite::HttpClient;
using kite::HttpRequest;
using kite::HttpResponse;
using qvtest::makeCertificate;

namespace {

// Runs HTTPS transfers against a loopback server and checks that one succeeds when the certificate
// is trusted and made out for the host in the URL, and fails when either condition is broken. Each
// test writes its certificates and keys into the fixture's temporary directory, starts a server
// with them, sets the client's CA file and then calls fetch(), which copies the response into a
// Result. The CA file is a setting of the shared client, so it is set before fetch() and reset
// after each test.
struct Result {
    bool done = false, ok = false;
    long code = 0;
    std::string body, error;
};

// Returns once the callback has run or the pumping gives up; in the second case done stays false,
// so callers assert it before reading the rest.
Result fetch(const std::string& url) {
    Result res;
    HttpRequest* r = HttpRequest::create();
    r->setUrl(url);
    r->setResponseCallback([&](HttpResponse* resp) {
        res.done = true;
        res.ok = resp->isSucceed();
        res.code = resp->getResponseCode();
        res.body = resp->getResponseDataString();
        res.error = resp->getErrorBuffer();
    });
    HttpClient::get()->send(r);
    qvtest::pumpHttpUntil([&] { return res.done; });
    return res;
}

class HttpTls : public ::testing::Test {
protected:
    void TearDown() override {
        HttpClient::get()->setCaFile("");
        HttpClient::get()->shutdown();
        kite::drainAutoreleasePool();
    }
    qvtest::TempDir tmp;
};

TEST_F(HttpTls, TrustedCertificateForTheRightHostWorks) {
    ASSERT_TRUE(makeCertificate("IP:127.0.0.1", tmp.file("cert.pem"), tmp.file("key.pem")));
    qvtest::LoopbackServer server(tmp.file("cert.pem"), tmp.file("key.pem"));
    ASSERT_TRUE(server.running());
    server.on("/secure", {200, "secret stuff"});
    // The certificate is self-signed, so it acts as its own CA.
    HttpClient::get()->setCaFile(tmp.file("cert.pem"));
    Result r = fetch(server.url("/secure?APIKey=k"));
    ASSERT_TRUE(r.done);
    EXPECT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.code, 200);
    EXPECT_EQ(r.body, "secret stuff");
    ASSERT_EQ(server.requestCount(), 1u);
    EXPECT_EQ(server.requests()[0].query, "APIKey=k");
}

TEST_F(HttpTls, UntrustedCertificateOrWrongHostNameFails) {
    ASSERT_TRUE(makeCertificate("IP:127.0.0.1", tmp.file("ip.pem"), tmp.file("ip.key")));
    ASSERT_TRUE(makeCertificate("DNS:other.example", tmp.file("dns.pem"), tmp.file("dns.key")));
    // Each case breaks one condition: the first certificate names the right address but is not
    // trusted, the second is trusted but names other.example.
    struct Case { const char* what; std::string cert, key, trust; } cases[] = {
        {"self-signed, not trusted", tmp.file("ip.pem"), tmp.file("ip.key"), ""},
        {"trusted, but for another host", tmp.file("dns.pem"), tmp.file("dns.key"), tmp.file("dns.pem")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        qvtest::LoopbackServer server(c.cert, c.key);
        ASSERT_TRUE(server.running());
        server.on("/secure", {200, "must not arrive"});
        HttpClient::get()->setCaFile(c.trust);
        Result r = fetch(server.url("/secure"));
        ASSERT_TRUE(r.done);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.code, -1);
        EXPECT_EQ(r.body, "");
        EXPECT_FALSE(r.error.empty());
        // The handshake fails before any HTTP is sent, so the server must not have seen the
        // request either.
        EXPECT_EQ(server.requestCount(), 0u);
    }
}

}  // namespace
