// HTTPS against a loopback TLS server with certificates made here: verification of the
// certificate and of the host name stays on.

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>

#include <cstdio>

#include "services/HttpClient.h"
#include "support/LoopbackServer.h"
#include "support/TempDir.h"

using kite::HttpClient;
using kite::HttpRequest;
using kite::HttpResponse;

namespace {

// Writes a self-signed certificate for subjectAltName (e.g. "IP:127.0.0.1") and its key.
bool makeCertificate(const std::string& san, const std::string& certPath, const std::string& keyPath) {
    // Made afresh for each call, so two certificates never share a key.
    EVP_PKEY* key = EVP_EC_gen("P-256");
    X509* x = X509_new();
    bool ok = key && x;
    if (ok) {
        // The stored value 2 means X.509 version 3, the version that allows the extensions added
        // below.
        X509_set_version(x, 2);
        ASN1_INTEGER_set(X509_get_serialNumber(x), 1);
        // Valid from an hour ago until a day from now, so a small clock difference does not
        // matter.
        X509_gmtime_adj(X509_getm_notBefore(x), -3600);
        X509_gmtime_adj(X509_getm_notAfter(x), 86400);
        X509_set_pubkey(x, key);
        X509_NAME* name = X509_get_subject_name(x);
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("kite test"), -1,
                                   -1, 0);
        // Issuer and subject are the same name, which makes the certificate self-signed. It can
        // therefore serve as its own CA file.
        X509_set_issuer_name(x, name);
        X509V3_CTX ctx;
        X509V3_set_ctx_nodb(&ctx);
        X509V3_set_ctx(&ctx, x, x, nullptr, nullptr, 0);
        // The alternative name is what the host check compares with the address. The CA flag lets
        // the certificate act as a trust anchor.
        for (auto [nid, value] : {std::pair{NID_subject_alt_name, san.c_str()},
                                  std::pair{NID_basic_constraints, "critical,CA:TRUE"}}) {
            X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
            ok = ok && ext && X509_add_ext(x, ext, -1);
            // X509_add_ext() stores a copy, so this one is freed on each turn, also after a
            // failure.
            X509_EXTENSION_free(ext);
        }
        // Signing comes last because the signature covers all the fields set above.
        ok = ok && X509_sign(x, key, EVP_sha256()) > 0;
    }
    if (ok) {
        FILE* c = std::fopen(certPath.c_str(), "w");
        FILE* k = std::fopen(keyPath.c_str(), "w");
        // Written without a passphrase, so the server can load the key unattended.
        ok = c && k && PEM_write_X509(c, x) && PEM_write_PrivateKey(k, key, nullptr, nullptr, 0, nullptr, nullptr);
        if (c) std::fclose(c);
        if (k) std::fclose(k);
    }
    X509_free(x);
    EVP_PKEY_free(key);
    return ok;
}

// done tells an answer that failed from no answer at all: both have ok false.
struct Result {
    bool done = false, ok = false;
    long code = 0;
    std::string body, error;
};

Result fetch(const std::string& url) {
    Result res;
    HttpRequest* r = HttpRequest::create();
    r->setUrl(url);
    // Runs inside the pump below and fills res, which also ends the wait.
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
        // The client is shared between tests, so the CA file a test has set must not carry over to
        // the next.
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
    // Without this the certificate, signed by itself, would have no trusted issuer.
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
    // Each case breaks one check only. The first certificate names the right address but is not
    // trusted; the second is trusted but names other.example.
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
        // Verification fails during the handshake, before any HTTP is sent, so the server never
        // sees the request or its address.
        EXPECT_EQ(server.requestCount(), 0u);
    }
}

}  // namespace
