// The server over TLS (--tls-cert, --tls-key) with a certificate the test makes: requests
// and keep-alive over TLS, nothing served in the clear, a handshake held to the read
// time-out, and a certificate that cannot be used refused at start.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <fstream>
#include <string>

#include "server/ServerProcess.h"
#include "support/TempDir.h"
#include "support/TestCertificate.h"

using namespace qvtest;

namespace {

int connectTo(int port) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// One TLS client connection that verifies the server against a given CA file and host.
class TlsConnection {
public:
    TlsConnection(int port, const std::string& caFile, const std::string& host = "127.0.0.1") {
        ctx_ = SSL_CTX_new(TLS_client_method());
        fd_ = connectTo(port);
        if (!ctx_ || fd_ < 0 || SSL_CTX_load_verify_locations(ctx_, caFile.c_str(), nullptr) != 1) return;
        SSL_CTX_set_verify(ctx_, SSL_VERIFY_PEER, nullptr);
        ssl_ = SSL_new(ctx_);
        SSL_set1_host(ssl_, host.c_str());
        SSL_set_fd(ssl_, fd_);
        ok_ = SSL_connect(ssl_) == 1;
    }
    ~TlsConnection() {
        if (ssl_) SSL_free(ssl_);
        if (ctx_) SSL_CTX_free(ctx_);
        if (fd_ >= 0) close(fd_);
    }
    bool ok() const { return ok_; }
    // One SSL_write: one TLS record (or more, for a large message).
    bool send(const std::string& bytes) {
        return ok_ && SSL_write(ssl_, bytes.data(), static_cast<int>(bytes.size())) == static_cast<int>(bytes.size());
    }
    Reply readReply() {
        return readReplyFrom(pending_, [this](char* buf, std::size_t size) {
            return ok_ ? long(SSL_read(ssl_, buf, static_cast<int>(size))) : 0L;
        });
    }

private:
    SSL_CTX* ctx_ = nullptr;
    SSL* ssl_ = nullptr;
    int fd_ = -1;
    bool ok_ = false;
    std::string pending_;
};

std::string get(const std::string& target, bool close = false) {
    return "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + (close ? "Connection: close\r\n" : "") + "\r\n";
}

class ServerTls : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(makeCertificate("IP:127.0.0.1", tmp_.file("cert.pem"), tmp_.file("key.pem")));
    }
    std::vector<std::string> tlsArgs() const {
        return {"--tls-cert", tmp_.file("cert.pem"), "--tls-key", tmp_.file("key.pem"), "--bots", "0"};
    }
    TempDir tmp_;
};

TEST_F(ServerTls, AnswersOverTlsAndKeepsTheConnection) {
    auto args = tlsArgs();
    // A second request left unseen would wait for the idle time-out and find the
    // connection closed.
    args.insert(args.end(), {"--idle-timeout", "5000"});
    ServerProcess s(args);
    ASSERT_TRUE(s.started()) << s.log();
    EXPECT_NE(s.log().find("\"tls\":true"), std::string::npos);

    TlsConnection c(s.port(), tmp_.file("cert.pem"));
    ASSERT_TRUE(c.ok());
    // Two requests in two records sent at once, then a third after the answers: all on
    // one connection, the second never left waiting inside the TLS stream.
    ASSERT_TRUE(c.send(get("/healthz")));
    ASSERT_TRUE(c.send(get("/games/init?game_id=quorvix_quest")));
    Reply first = c.readReply(), second = c.readReply();
    EXPECT_EQ(first.status, 200);
    EXPECT_EQ(first.body, R"({"status":"ok"})");
    EXPECT_EQ(second.status, 200);
    EXPECT_NE(second.body.find("interstitial_freq"), std::string::npos);
    ASSERT_TRUE(c.send(get(std::string(protocol::kApiPath) + "getgames?APIKey=0", true)));
    Reply third = c.readReply();
    EXPECT_EQ(third.status, 401);
    EXPECT_EQ(third.member("msg"), "Invalid APIKey");
    EXPECT_EQ(s.stop(), 0) << s.log();
}

TEST_F(ServerTls, NothingIsServedInTheClearAndAStalledHandshakeIsDropped) {
    auto args = tlsArgs();
    args.insert(args.end(), {"--read-timeout", "300"});
    ServerProcess s(args);
    ASSERT_TRUE(s.started()) << s.log();
    // A plain request is not a TLS hello: no HTTP answer comes back.
    std::string out = s.raw(get("/healthz", true));
    EXPECT_EQ(out.find("HTTP/1.1"), std::string::npos) << out;
    EXPECT_EQ(out.find("status"), std::string::npos);
    // A client that connects and never says hello is closed after the read time-out.
    RawConnection silent(s.port());
    ASSERT_TRUE(silent.open());
    EXPECT_TRUE(silent.closedByServer());
    // The server still serves TLS.
    TlsConnection c(s.port(), tmp_.file("cert.pem"));
    ASSERT_TRUE(c.ok());
    ASSERT_TRUE(c.send(get("/healthz", true)));
    EXPECT_EQ(c.readReply().status, 200);
    EXPECT_EQ(s.stop(), 0) << s.log();
}

TEST_F(ServerTls, AClientThatChecksTheNameRefusesAnotherHostsCertificate) {
    ServerProcess s(tlsArgs());
    ASSERT_TRUE(s.started()) << s.log();
    TlsConnection wrongName(s.port(), tmp_.file("cert.pem"), "quorvix.example");
    EXPECT_FALSE(wrongName.ok());
    ERR_clear_error();
}

TEST_F(ServerTls, ACertificateOrKeyThatCannotBeUsedStopsTheStart) {
    std::ofstream(tmp_.file("junk.pem")) << "-----BEGIN CERTIFICATE-----\nnot base64\n-----END CERTIFICATE-----\n";
    ASSERT_TRUE(makeCertificate("IP:127.0.0.1", tmp_.file("other.pem"), tmp_.file("other.key")));
    struct Case {
        const char* what;
        std::vector<std::string> args;
        const char* says;
    } cases[] = {
        {"a broken certificate", {"--tls-cert", tmp_.file("junk.pem"), "--tls-key", tmp_.file("key.pem")}, "certificate"},
        {"no such key", {"--tls-cert", tmp_.file("cert.pem"), "--tls-key", tmp_.file("absent.pem")}, "key"},
        {"the key of another certificate",
         {"--tls-cert", tmp_.file("cert.pem"), "--tls-key", tmp_.file("other.key")}, "key"},
        {"a certificate without its key", {"--tls-cert", tmp_.file("cert.pem")}, "--tls-key"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ServerProcess s(c.args);
        EXPECT_FALSE(s.started());
        EXPECT_NE(s.stop(), 0);
        EXPECT_NE(s.log().find(c.says), std::string::npos) << s.log();
    }
}

}  // namespace
