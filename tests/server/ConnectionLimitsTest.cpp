// What one host can take of the server: connections per peer address and in all (kept
// below the descriptor limit), each refusal answered 503; idle connections closed sooner
// while half the connections are in use; request bodies held to a minimum rate; transfer
// codings the server does not implement answered 501. Every wait here is bounded by a
// receive time-out on the test's own socket, so a server that does not act fails the test
// instead of holding it.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "server/Peer.h"
#include "server/ServerProcess.h"

using namespace qvtest;

namespace {

std::string metricsLine(const ServerProcess& s, const std::string& start) {
    Peer other(s.port(), "127.0.0.2");  // not the address that is being limited
    std::string body = other.ask("/metrics").body;
    auto at = body.find(start);
    return at == std::string::npos ? "" : body.substr(at, body.find('\n', at) - at);
}

TEST(ServerConnectionLimits, OneAddressGetsItsShareAnd503Beyond) {
    ServerProcess s({"--bots", "0", "--max-connections-per-address", "3"});
    ASSERT_TRUE(s.started()) << s.log();
    // An address of the test's own: the start's health checks came from 127.0.0.1, and the
    // server may see their connections close after the test has gone on.
    const char* host = "127.0.0.6";
    std::vector<Peer> idle;
    for (int i = 0; i < 3; ++i) idle.emplace_back(s.port(), host);
    // Served first, so the three are in before the next arrives.
    for (auto& p : idle) ASSERT_TRUE(p.open());
    Reply busy = Peer(s.port(), host).ask("/healthz");
    EXPECT_EQ(busy.unavailable(), "too many connections from one address") << busy.status << " " << busy.body;
    EXPECT_EQ(busy.headers["retry-after"], "1");
    // Another address is served meanwhile.
    Reply other = Peer(s.port(), "127.0.0.2").ask("/healthz");
    EXPECT_EQ(other.status, 200);
    EXPECT_EQ(metricsLine(s, "quorvix_http_rejected_total{code=\"503\",reason=\"too many connections from one address\"}"),
              "quorvix_http_rejected_total{code=\"503\",reason=\"too many connections from one address\"} 1");
    // Once the address gives one back, it is served again (the close reaches the server
    // in its own time: a bounded number of tries).
    idle.pop_back();
    int status = 0;
    for (int attempt = 0; attempt < 200 && status != 200; ++attempt)
        status = Peer(s.port(), host).ask("/healthz").status;
    EXPECT_EQ(status, 200);
}

TEST(ServerConnectionLimits, AllConnectionsTakenIsA503ForTheNext) {
    ServerProcess s({"--bots", "0", "--max-connections", "4", "--pressure-idle-timeout", "600000"});
    ASSERT_TRUE(s.started()) << s.log();
    std::vector<Peer> idle;
    for (int i = 0; i < 4; ++i) idle.emplace_back(s.port(), i % 2 ? "127.0.0.3" : "127.0.0.4");
    for (auto& p : idle) ASSERT_TRUE(p.open());
    Reply busy = Peer(s.port(), "127.0.0.5").ask("/healthz");
    EXPECT_EQ(busy.unavailable(), "too many connections") << busy.status << " " << busy.body;
}

TEST(ServerConnectionLimits, ConnectionsStayBelowTheDescriptorLimit) {
    rlimit r{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &r), 0);
    ASSERT_NE(r.rlim_max, RLIM_INFINITY);
    ServerProcess s({"--bots", "0", "--max-connections", "1000000"});
    ASSERT_TRUE(s.started()) << s.log();
    // The server raises its limit to the hard one and keeps a reserve for its database and
    // log (64, and 4 for each request thread: the tests' 4 writers, 4 readers, 2 costly).
    const auto expected = std::min<unsigned long>(1000000, static_cast<unsigned long>(r.rlim_max) - 64 - 4 * 10);
    EXPECT_NE(s.log().find("\"max_connections\":" + std::to_string(expected) + ","), std::string::npos) << s.log();
}

TEST(ServerConnectionLimits, UnderPressureIdleConnectionsAreClosedSooner) {
    ServerProcess s({"--bots", "0", "--max-connections", "4", "--idle-timeout", "600000",
                     "--pressure-idle-timeout", "300"});
    ASSERT_TRUE(s.started()) << s.log();
    // Three of four connections idle: the server closes idle ones until fewer than half are
    // in use, whichever went idle first; the one left is still served.
    std::vector<Peer> idle;
    for (int i = 0; i < 3; ++i) idle.emplace_back(s.port());
    std::vector<bool> closed(idle.size(), false);
    std::size_t closedCount = 0;
    for (int round = 0; round < kBoundSeconds * 10 && closedCount < 2; ++round) {
        // Only the ones still open are watched: a closed one would wake every poll at once.
        std::vector<pollfd> fds;
        std::vector<std::size_t> which;
        for (std::size_t i = 0; i < idle.size(); ++i)
            if (!closed[i]) {
                fds.push_back({idle[i].fd(), POLLIN, 0});
                which.push_back(i);
            }
        if (poll(fds.data(), fds.size(), 100) <= 0) continue;
        for (std::size_t k = 0; k < fds.size(); ++k) {
            char c;
            if ((fds[k].revents & (POLLIN | POLLHUP | POLLERR)) && recv(fds[k].fd, &c, 1, 0) <= 0) {
                closed[which[k]] = true;
                ++closedCount;
            }
        }
    }
    EXPECT_EQ(closedCount, 2u) << "idle connections stayed open with three of four in use";
    for (std::size_t i = 0; i < idle.size(); ++i) {
        if (!closed[i]) {
            EXPECT_EQ(idle[i].ask("/healthz").status, 200) << "the connection left is served";
        }
    }
}

TEST(ServerConnectionLimits, ATricklingBodyIsDroppedAndOneThatKeepsUpIsServed) {
    ServerProcess s({"--bots", "0", "--min-body-rate", "1000", "--read-timeout", "60000"});
    ASSERT_TRUE(s.started()) << s.log();
    const std::string head = "POST /quorvix/mathapi/api/getgames HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                             "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: ";
    Peer slow(s.port());
    ASSERT_TRUE(slow.send(head + "10000\r\n\r\nAPIKey=0&" + std::string(91, 'x')));
    bool closed = false;
    EXPECT_EQ(slow.readToEnd(closed), "");
    EXPECT_TRUE(closed) << "a body 100 bytes into 10,000 was kept waiting";
    // The stream closes the socket before its handler counts the refusal: a bounded number
    // of looks at the metrics.
    std::string line;
    for (int attempt = 0; attempt < 200 && line.empty(); ++attempt)
        line = metricsLine(s, "quorvix_http_rejected_total{code=\"408\"");
    EXPECT_EQ(line, "quorvix_http_rejected_total{code=\"408\",reason=\"body too slow\"} 1");

    const std::string body = "APIKey=0&filler=" + std::string(2984, 'y');
    Peer steady(s.port());
    ASSERT_TRUE(steady.send(head + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body));
    Reply r = parseReply(steady.readToEnd(closed));
    EXPECT_TRUE(r.ok);
    EXPECT_NE(r.status, 408);
}

TEST(ServerHttpFraming, AnUnknownTransferCodingIs501) {
    ServerProcess s({"--bots", "0"});
    ASSERT_TRUE(s.started()) << s.log();
    const std::string head = "POST /quorvix/mathapi/api/submitchallenge HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n"
                             "Content-Type: application/x-www-form-urlencoded\r\n";
    struct Case {
        const char* coding;
        std::string body;
        int status;
    } cases[] = {
        {"gzip", "APIKey=0", 501},
        {"gzip, chunked", "8\r\nAPIKey=0\r\n0\r\n\r\n", 501},
        {"identity", "APIKey=0", 501},
        {"chunked", "8\r\nAPIKey=0\r\n0\r\n\r\n", 401},  // understood: the endpoint's own answer, "Invalid APIKey"
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.coding);
        Reply r = parseReply(s.raw(head + "Transfer-Encoding: " + c.coding + "\r\n\r\n" + c.body, false));
        EXPECT_EQ(r.status, c.status) << r.body;
    }
}

}  // namespace
