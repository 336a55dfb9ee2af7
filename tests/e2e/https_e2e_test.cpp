// The game's https addresses against the reference server serving TLS with a certificate
// the test makes: the real screens over the real libcurl transport sign in when the
// certificate is trusted and names the host, and show the network failure otherwise
// (a self-signed certificate nobody trusts, a trusted one for another host), with no
// account made.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/e2e_fixture.h"
#include "support/TestCertificate.h"

using namespace kite;
using namespace qve2e;

namespace {

// What the hub shows when its guest sign-in gets no answer from the server.
const std::string kSigninFailed = "Server error / Unable login to Quorvix server";

class Https : public EndToEnd {
protected:
    void TearDown() override {
        closeApp();
        HttpClient::get()->setCaFile("");
        EndToEnd::TearDown();
    }
    // The server over TLS with this certificate; the game's addresses are https ones.
    void startTlsServer(const std::string& san) {
        ASSERT_TRUE(qvtest::makeCertificate(san, tmp_.file("cert.pem"), tmp_.file("key.pem")));
        startServer({"--bots", "0", "--tls-cert", tmp_.file("cert.pem"), "--tls-key", tmp_.file("key.pem")});
        base_ = "https://127.0.0.1:" + std::to_string(server_->port());
    }
    // The random opponent from a fresh device: the guest sign-in and what it led to.
    std::vector<std::string> tryRandomOpponent(Device& d) {
        become(d);
        QVMultiPlayerScene* hub = openHub();
        if (!hub) return {"no hub"};
        askForRandomOpponent(hub);
        pump([&] { return !dialogs().empty() && HttpClient::get()->pendingCount() == 0; });
        rememberIdentity();
        return dialogs();
    }
    qvtest::TempDir tmp_;
};

TEST_F(Https, ATrustedCertificateForTheHostSignsIn) {
    startTlsServer("IP:127.0.0.1");
    HttpClient::get()->setCaFile(tmp_.file("cert.pem"));
    Device d;
    EXPECT_EQ(tryRandomOpponent(d), std::vector<std::string>{"Quorvix / No user exists"});
    EXPECT_NE(d.userId, "0");
    EXPECT_EQ(d.key.size(), 32u);
}

TEST_F(Https, ASelfSignedCertificateIsRefusedWithTheNetworkDialog) {
    startTlsServer("IP:127.0.0.1");
    Device d;
    auto shown = tryRandomOpponent(d);
    ASSERT_EQ(shown.size(), 1u) << ::testing::PrintToString(shown);
    EXPECT_EQ(shown[0], kSigninFailed) << ::testing::PrintToString(shown);
    EXPECT_EQ(d.userId, "0");
    EXPECT_EQ(server_->log().find("\"event\":\"signin\""), std::string::npos) << "an account was made";
}

TEST_F(Https, ATrustedCertificateForAnotherHostIsRefusedWithTheNetworkDialog) {
    startTlsServer("DNS:quorvix.example");
    HttpClient::get()->setCaFile(tmp_.file("cert.pem"));
    Device d;
    auto shown = tryRandomOpponent(d);
    ASSERT_EQ(shown.size(), 1u) << ::testing::PrintToString(shown);
    EXPECT_EQ(shown[0], kSigninFailed) << ::testing::PrintToString(shown);
    EXPECT_EQ(d.userId, "0");
    EXPECT_EQ(server_->log().find("\"event\":\"signin\""), std::string::npos) << "an account was made";
}

}  // namespace
