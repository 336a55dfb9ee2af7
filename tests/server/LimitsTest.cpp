// Limits a client cannot talk its way around, in process on the manual clock.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <functional>

#include "server/InProcess.h"
#include "server/ServerProcess.h"
#include "support/TempDir.h"

using namespace qvtest;
using protocol::EndpointId;

namespace {

TEST(ServerLimits, APokesLimitLengthensTheWindowButNeverShortensIt) {
    InProcessServer s({"--bots", "0"});  // the server's window: 60 s
    ASSERT_TRUE(s.started()) << s.log();
    Account a = signInGuest(s, "Guest_000001"), b = signInGuest(s, "Guest_000002");
    auto poke = [&](const char* limit) {
        return limit ? s.call(EndpointId::PokeLimit, {a.key, b.userId, "hi", limit}).status
                     : s.call(EndpointId::Poke, {a.key, b.userId, "hi"}).status;
    };
    EXPECT_EQ(poke(nullptr), 200);
    EXPECT_EQ(poke("0"), 429) << "limit 0 turned the window off";
    EXPECT_EQ(poke("1"), 429);
    s.clock().advance(59);
    EXPECT_EQ(poke("10"), 429) << "59 s into the server's 60";
    s.clock().advance(1);
    EXPECT_EQ(poke("0"), 200) << "60 s";
    // A longer limit is the window for that poke.
    s.clock().advance(60);
    EXPECT_EQ(poke("120"), 429) << "60 s into a 120 s window";
    s.clock().advance(59);
    EXPECT_EQ(poke("120"), 429) << "119 s";
    s.clock().advance(1);
    EXPECT_EQ(poke("120"), 200) << "120 s";
}

}  // namespace

namespace {

// The operator's endpoints: the push sandbox only when asked for, the metrics only with the
// operator's token (or, without one, from this machine).
TEST(ServerOperatorEndpoints, ThePushSandboxOnlyWithItsOption) {
    InProcessServer plain({"--bots", "0"});
    ASSERT_TRUE(plain.started()) << plain.log();
    Account a = signInGuest(plain, "Guest_000001");
    // In process the test control is on, which implies the sandbox; a server process is not.
    EXPECT_EQ(plain.get("/sandbox/push?APIKey=" + a.key).status, 200);
    ServerProcess off({"--bots", "0"});
    ASSERT_TRUE(off.started()) << off.log();
    Account b = signInGuest(off, "Guest_000002");
    EXPECT_EQ(off.get("/sandbox/push?APIKey=" + b.key).status, 404);
    ServerProcess on({"--bots", "0", "--sandbox"});
    ASSERT_TRUE(on.started()) << on.log();
    Account c = signInGuest(on, "Guest_000003");
    EXPECT_EQ(on.get("/sandbox/push?APIKey=" + c.key).member("msg"), "Success");
}

TEST(ServerOperatorEndpoints, MetricsNeedTheTokenOrThisMachine) {
    TempDir tmp;
    std::ofstream(tmp.file("metrics-token")) << "scrape-me-0123456789abcdef\n";
    ASSERT_EQ(chmod(tmp.file("metrics-token").c_str(), 0600), 0);
    InProcessServer guarded({"--bots", "0", "--metrics-token-file", tmp.file("metrics-token")});
    ASSERT_TRUE(guarded.started()) << guarded.log();
    struct Case {
        const char* what;
        std::string remote, authorization;
        int status;
    } cases[] = {
        {"no token", "127.0.0.1", "", 403},
        {"the wrong token", "203.0.113.9", "Bearer scrape-me-0123456789abcdeX", 403},
        {"the token without its scheme", "203.0.113.9", "scrape-me-0123456789abcdef", 403},
        {"the token", "203.0.113.9", "Bearer scrape-me-0123456789abcdef", 200},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Reply r = guarded.request("GET", "/metrics", "", c.remote, c.authorization);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.body.find("quorvix_requests_total") != std::string::npos, c.status == 200);
    }
    InProcessServer open({"--bots", "0"});
    ASSERT_TRUE(open.started()) << open.log();
    EXPECT_EQ(open.request("GET", "/metrics", "", "127.0.0.1").status, 200);
    EXPECT_EQ(open.request("GET", "/metrics", "", "203.0.113.9").status, 403);
}

}  // namespace

namespace {

// Token buckets in the database: a burst, then the rate; per address for sign-ins, per
// account for submissions and pokes; refused with a plain-text 429 the game takes as the
// request's failure.
TEST(ServerRateLimits, SignInsPerAddressSubmissionsAndPokesPerAccount) {
    InProcessServer s({"--bots", "0", "--signin-rate", "3", "--submit-rate", "2", "--poke-rate", "2"});
    ASSERT_TRUE(s.started()) << s.log();
    auto guestFrom = [&](const std::string& address) {
        return s.request("GET", std::string(protocol::kApiPath) + "signin?userId=&facebookId=&gender=&name=Guest_000001"
                                "&facebookThumbnail=&iosPushId=1", "", address);
    };
    for (int i = 0; i < 3; ++i) EXPECT_EQ(guestFrom("10.0.0.1").status, 200) << i;
    Reply over = guestFrom("10.0.0.1");
    EXPECT_EQ(over.status, 429);
    EXPECT_FALSE(over.isJson()) << over.body;
    EXPECT_EQ(over.headers["retry-after"], "60");
    EXPECT_EQ(guestFrom("10.0.0.2").status, 200) << "another address";
    s.clock().advance(19);
    EXPECT_EQ(guestFrom("10.0.0.1").status, 429) << "19 s: not yet a whole token back (3 a minute)";
    s.clock().advance(1);
    EXPECT_EQ(guestFrom("10.0.0.1").status, 200) << "20 s: one token back";
    EXPECT_EQ(guestFrom("10.0.0.1").status, 429);

    Account a = accountOf(guestFrom("10.0.0.3")), b = accountOf(guestFrom("10.0.0.4"));
    Account c = accountOf(guestFrom("10.0.0.5"));
    ASSERT_EQ(a.key.size(), 32u);
    const std::string config = sampleGameConfig();
    auto submit = [&](const Account& from, const Account& to) {
        return s.call(EndpointId::SubmitchallengeNew, {from.key, "", to.userId, to.userId, "2", "4", config, "", "300", "", "1"});
    };
    EXPECT_EQ(submit(a, b).status, 200);
    EXPECT_EQ(submit(a, c).status, 200);
    EXPECT_EQ(submit(a, b).status, 429) << "a third submission at once";
    EXPECT_EQ(submit(b, c).status, 200) << "another account";

    EXPECT_EQ(s.call(EndpointId::Poke, {c.key, a.userId, "hi"}).status, 200);
    EXPECT_EQ(s.call(EndpointId::Poke, {c.key, b.userId, "hi"}).status, 200);
    Reply poke = s.call(EndpointId::Poke, {c.key, "1", "hi"});
    EXPECT_EQ(poke.status, 429) << "a third target at once: " << poke.body;
    EXPECT_FALSE(poke.isJson());
}

}  // namespace

namespace {

// The two costly reads a player asks for only on opening a leaderboard or the friend list,
// per account (both rankings share one bucket): a burst, then the rate; refused with the
// plain-text 429 the leaderboard shows as its failure and the friend lookup drops silently.
TEST(ServerRateLimits, FriendLookupsAndRankingsPerAccount) {
    InProcessServer s({"--bots", "0", "--friends-rate", "2", "--ranking-rate", "3"});
    ASSERT_TRUE(s.started()) << s.log();
    const Account a = signInGuest(s, "Guest_000001"), b = signInGuest(s, "Guest_000002");
    ASSERT_EQ(a.key.size(), 32u);
    ASSERT_EQ(b.key.size(), 32u);
    struct Case {
        const char* name;
        int perMinute;
        std::function<Reply(const Account&, int)> send;  // the i-th request of a burst
    };
    const Case cases[] = {
        {"friend lookup", 2,
         [&](const Account& who, int) {
             return s.call(EndpointId::Getfacebookusers, {who.key, "100200300,777,"});
         }},
        {"rankings, both kinds together", 3,
         [&](const Account& who, int i) {
             return i % 2 ? s.call(EndpointId::Getmultiplayerranking, {who.key, "", "", "weekly", "10"})
                          : s.call(EndpointId::Getsingleplayerranking1Limit, {who.key, "", "", "monthly", "10"});
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (int i = 0; i < c.perMinute; ++i) EXPECT_EQ(c.send(a, i).status, 200) << i;
        Reply over = c.send(a, c.perMinute);
        EXPECT_EQ(over.status, 429);
        EXPECT_FALSE(over.isJson()) << over.body;
        EXPECT_EQ(over.headers["retry-after"], "60");
        EXPECT_EQ(c.send(a, c.perMinute + 1).status, 429) << "still none left";
        EXPECT_EQ(c.send(b, 0).status, 200) << "another account";
        s.clock().advance(60 / c.perMinute);
        EXPECT_EQ(c.send(a, 0).status, 200) << "one token back";
        EXPECT_EQ(c.send(a, 1).status, 429);
    }
}

}  // namespace
