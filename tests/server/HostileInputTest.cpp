// Hostile input in every parameter of every request form, and broken HTTP: the server
// answers every one (a refusal changes nothing, text that is accepted is stored as text),
// never fails, and exits cleanly under the sanitizers afterwards.

#include <gtest/gtest.h>

#include "Protocol/Query.h"
#include "server/Db.h"
#include "server/ServerProcess.h"

using namespace qvtest;
using protocol::EndpointId;

namespace {

// The turn id the game adds to both forms of its own turns.
const std::string kTurnUid = "0123456789abcdef0123456789abcdef";

struct World {
    ServerProcess& s;
    Account alice, bob;
    std::string game;
    std::string config = sampleGameConfig();

    // Values that make a well-formed request of each form.
    std::vector<std::string> valid(EndpointId id) const {
        switch (id) {
            case EndpointId::SigninGuestAndroid:
            case EndpointId::SigninGuestIos: return {"", "", "", "Guest_777777", "", "12345"};
            case EndpointId::SigninFacebook:
                return {"", "9001", "Fern Wood", "female", "https://p.example/9001.png", "1", s.facebookToken("9001", "Fern Wood")};
            case EndpointId::Signout: return {alice.key};
            case EndpointId::Getgames: return {alice.key, ""};
            case EndpointId::Discardchallenge:
            case EndpointId::DiscardchallengeList: return {alice.key, game, bob.userId};
            case EndpointId::Getrandomuser: return {alice.key, "any"};
            case EndpointId::Getquestions: return {alice.key, "4", "1", "6"};
            case EndpointId::SubmitchallengeNew:
                return {alice.key, "", bob.userId, bob.userId, "1", "4", config, "", "300", "", "1", kTurnUid};
            case EndpointId::SubmitchallengeNewFriend:
                return {alice.key, "", bob.userId, bob.userId, "1", "4", config, "", "300", "", "1"};
            case EndpointId::SubmitchallengeAnswer:
                return {bob.key, game, alice.userId, bob.userId, "1", "4", "300", "", "1", config, "", kTurnUid};
            case EndpointId::Poke: return {alice.key, bob.userId, "hello"};
            case EndpointId::PokeLimit: return {alice.key, bob.userId, "hello", "60"};
            case EndpointId::Getchallenge: return {alice.key, game};
            case EndpointId::Playchallenge: return {bob.key, game, alice.userId};
            case EndpointId::Getfacebookusers: return {alice.key, "9001,"};
            case EndpointId::Getfacebookuserdetails: return {"9001", alice.key};
            case EndpointId::Getsingleplayerranking1: return {alice.key, "", "", "monthly"};
            case EndpointId::Getsingleplayerranking1Limit:
            case EndpointId::Getmultiplayerranking: return {alice.key, "", "", "monthly", "10"};
            case EndpointId::Savesingleplayerdetails: return {alice.key, "100"};
        }
        return {};
    }

    // The request of a form with parameter `bad` replaced by `raw`, inserted into the
    // query or body exactly as given (no encoding), every other value as the game sends it.
    Reply send(const protocol::Endpoint& e, std::size_t bad, const std::string& raw) const {
        auto values = valid(e.id);
        values.resize(e.params.size());  // optional trailing parameters sent empty
        std::string query, address;
        for (std::size_t i = 0; i < e.params.size(); ++i) {
            const auto& p = e.params[i];
            std::string v = i == bad ? raw : p.encoded ? protocol::urlencode(values[i]) : values[i];
            std::string pair = std::string(p.name) + "=" + v;
            if (e.key == protocol::KeyPlace::Address && p.name == "APIKey") {
                address = "?" + pair;
                continue;
            }
            query += (query.empty() && e.key != protocol::KeyPlace::Address ? "" : "&") + pair;
        }
        std::string target = std::string(protocol::kApiPath) + std::string(e.name);
        if (e.method == protocol::Method::Post) return s.request("POST", target + address, query);
        return s.request("GET", target + "?" + query);
    }
};

bool isRefusal(const Reply& r) { return r.status >= 400; }

// Ten questions of the longest texts the server takes, every byte one the game encodes.
std::string longestGameConfig() {
    std::string q;
    for (int i = 0; i < 200; ++i) q += "\xc3\xa9";  // 400 bytes of "é"
    std::string json = "{\"Questions\":[";
    for (int i = 0; i < 10; ++i) {
        std::string a(63, '&');
        json += std::string(i ? "," : "") + "{\"question\":\"" + q + "\",\"Answer_A\":\"" + a + "A\",\"Answer_B\":\"" + a +
                "B\",\"Answer_C\":\"" + a + "C\",\"Answer_D\":\"" + a + "D\",\"CorrectAnswer\":\"" + a +
                "A\",\"ImagePath\":\"" + std::string(124, '_') + ".png\"}";
    }
    return json + "]}";
}

}  // namespace

TEST(ServerHostileInput, SqlInjectionInEveryParameterIsOnlyEverText) {
    ServerProcess s({"--bots", "0"});
    ASSERT_TRUE(s.started());
    World w{s, signInGuest(s, "Guest_000001"), signInGuest(s, "Guest_000002"), ""};
    w.game = s.call(EndpointId::SubmitchallengeNew, {w.alice.key, "", w.bob.userId, w.bob.userId, "1", "4", w.config, "", "300", "", "1"})
                 .member("challengeId");
    ASSERT_NE(w.game, "<missing>");
    const std::int64_t tables = dbScalar(s.dbPath(), "SELECT COUNT(*) FROM sqlite_master WHERE type = 'table'");
    ASSERT_GT(tables, 0);
    const std::vector<std::string> attacks = {
        "' OR '1'='1", "1; DROP TABLE users; --", "1) OR (1=1", "\" OR \"\"=\"", "0 UNION SELECT key_hash FROM sessions",
        "'); DELETE FROM challenges; --"};
    int accepted = 0;
    for (const auto& e : protocol::endpoints()) {
        if (e.id == EndpointId::Signout) continue;  // below, so alice keeps her session
        for (std::size_t i = 0; i < e.params.size(); ++i) {
            for (const auto& attack : attacks) {
                SCOPED_TRACE(std::string(e.name) + " " + std::string(e.variant) + " " + std::string(e.params[i].name) + " = " + attack);
                std::string before = dbSnapshot(s.dbPath());
                Reply r = w.send(e, i, protocol::urlencode(attack));
                ASSERT_TRUE(r.ok) << "no answer";
                EXPECT_LT(r.status, 500) << r.body;
                if (isRefusal(r)) {
                    if (r.status != 401 && r.status != 429) {
                        EXPECT_FALSE(r.isJson()) << r.body;
                    }
                    EXPECT_EQ(dbSnapshot(s.dbPath()), before) << r.body;
                } else {
                    ++accepted;
                }
            }
        }
    }
    EXPECT_GT(accepted, 0) << "free text (names, messages) is accepted";
    // Accepted text is stored as it came, and the tables are all still there.
    w.send(protocol::endpoint(EndpointId::SigninGuestIos), 3, protocol::urlencode("Robert'); DROP TABLE users;--"));
    EXPECT_EQ(dbScalar(s.dbPath(), "SELECT COUNT(*) FROM users WHERE name = 'Robert''); DROP TABLE users;--'"), 1);
    EXPECT_EQ(dbScalar(s.dbPath(), "SELECT COUNT(*) FROM sqlite_master WHERE type = 'table'"), tables);
    Reply r = w.send(protocol::endpoint(EndpointId::Signout), 0, protocol::urlencode("' OR '1'='1"));
    EXPECT_EQ(r.member("msg"), "Invalid APIKey");
    EXPECT_EQ(s.call(EndpointId::Getgames, {w.alice.key, ""}).status, 200) << "sessions untouched";
    EXPECT_EQ(s.stop(), 0) << s.log();
}

TEST(ServerHostileInput, BrokenEncodingAndNonUtf8InEveryParameterAreRefused) {
    ServerProcess s({"--bots", "0"});
    ASSERT_TRUE(s.started());
    World w{s, signInGuest(s, "Guest_000001"), signInGuest(s, "Guest_000002"), ""};
    w.game = s.call(EndpointId::SubmitchallengeNew, {w.alice.key, "", w.bob.userId, w.bob.userId, "1", "4", w.config, "", "300", "", "1"})
                 .member("challengeId");
    const std::vector<std::string> broken = {
        "%zz", "abc%4", "%",                     // escapes without two hex digits
        "%ff%fe", "Guest%c3", "%ed%a0%80",       // not UTF-8: stray bytes, a cut sequence, a surrogate
        "%c0%af", "%f4%90%80%80",                // an overlong form, above U+10FFFF
        "ok%00ok", "%1b%5b2J",                   // control characters
    };
    for (const auto& e : protocol::endpoints()) {
        for (std::size_t i = 0; i < e.params.size(); ++i) {
            for (const auto& raw : broken) {
                SCOPED_TRACE(std::string(e.name) + " " + std::string(e.params[i].name) + " = " + raw);
                std::string before = dbSnapshot(s.dbPath());
                Reply r = w.send(e, i, raw);
                ASSERT_TRUE(r.ok);
                EXPECT_EQ(r.status, 400) << r.body;
                EXPECT_FALSE(r.isJson()) << r.body;
                EXPECT_EQ(dbSnapshot(s.dbPath()), before);
            }
        }
    }
    // Raw bytes above 127 in the request line itself.
    EXPECT_EQ(parseReply(s.raw("GET /quorvix/mathapi/api/getgames?APIKey=\xff\xfe&challengeId= HTTP/1.1\r\nHost: x\r\n\r\n")).status, 400);
    EXPECT_EQ(s.stop(), 0) << s.log();
}

TEST(ServerHostileInput, OversizedTruncatedAndMalformedRequests) {
    ServerProcess s({"--bots", "0"});
    ASSERT_TRUE(s.started());
    Account a = signInGuest(s, "Guest_000001"), b = signInGuest(s, "Guest_000002");
    ASSERT_EQ(signInFacebook(s, "100000000000004321", "Friend").key.size(), 32u);  // a friend who plays
    std::string before = dbSnapshot(s.dbPath());
    const std::string submit = std::string(protocol::kApiPath) + "submitchallenge";

    // A submission of ten questions of the longest texts fits; a megabyte does not.
    std::string big = longestGameConfig();
    auto ten = protocol::buildRequest(EndpointId::SubmitchallengeNew,
                                      {a.key, "", b.userId, b.userId, "1", "4", big, "", "100", "", "1"});
    ASSERT_TRUE(ten);
    EXPECT_GT(ten->body.size(), 25000u);
    Reply fits = s.request("POST", submit, ten->body);
    EXPECT_EQ(fits.status, 200) << fits.body;
    std::string after = dbSnapshot(s.dbPath());
    Reply huge = s.request("POST", submit, "APIKey=" + a.key + "&gameConfig=" + std::string(1 << 20, 'x'));
    EXPECT_EQ(huge.status, 413);
    // The same announced but never sent: refused from the header alone.
    std::string head = "POST " + submit + " HTTP/1.1\r\nHost: x\r\nContent-Length: 5000000\r\n\r\n";
    EXPECT_EQ(parseReply(s.raw(head)).status, 413);
    // A body cut short: the client stops sending before Content-Length bytes.
    std::string cut = ten->body.substr(0, ten->body.size() / 2);
    std::string truncated = "POST " + submit + " HTTP/1.1\r\nHost: x\r\nContent-Length: " +
                            std::to_string(ten->body.size()) + "\r\n\r\n" + cut;
    EXPECT_EQ(parseReply(s.raw(truncated)).status, 400);
    // A target beyond the line limit, headers beyond theirs, and no HTTP at all.
    EXPECT_EQ(s.get(std::string(protocol::kApiPath) + "getgames?APIKey=" + std::string(5000, 'a')).status, 414);
    // A friends ranking names every friend: 5,000 and the player fit on the ranking
    // endpoints (about 95 kB encoded), their other headers still within their own limit,
    // and a target beyond 128 kB is refused.
    std::string ids;
    for (int i = 0; i < 5001; ++i) ids += (i ? "," : "") + std::to_string(100000000000000000LL + i);
    for (EndpointId ranking : {EndpointId::Getmultiplayerranking, EndpointId::Getsingleplayerranking1Limit}) {
        Reply friends = s.call(ranking, {a.key, ids, "", "", "100"});
        EXPECT_EQ(friends.status, 200) << friends.body;
    }
    auto wide = protocol::buildRequest(EndpointId::Getmultiplayerranking, {a.key, ids, "", "", "100"});
    ASSERT_TRUE(wide);
    const std::string wideTarget = std::string(protocol::kApiPath) + wide->address;
    EXPECT_GT(wideTarget.size(), 90000u);
    EXPECT_EQ(s.request("GET", wideTarget, "", {"X-Filler: " + std::string(20000, 'z')}).status, 431);
    EXPECT_EQ(s.get(wideTarget + std::string(131072 - wideTarget.size() + 1, '1')).status, 414);
    EXPECT_EQ(s.request("GET", "/healthz", "", {"X-Filler: " + std::string(20000, 'z')}).status, 431);
    // The friend lookup's body names every friend: 5,000 fit (about 90 kB, beyond the 64 kB
    // of every other body) and the one among them with an account is found; beyond 128 kB,
    // or the same size on another endpoint, the body is refused.
    std::string friendIds;
    for (int i = 0; i < 5000; ++i) friendIds += std::to_string(100000000000000000LL + i) + ",";
    auto lookup = protocol::buildRequest(EndpointId::Getfacebookusers, {a.key, friendIds});
    ASSERT_TRUE(lookup);
    EXPECT_GT(lookup->body.size(), 85000u);
    const std::string lookupPath = std::string(protocol::kApiPath) + "getfacebookusers";
    Reply found = s.call(EndpointId::Getfacebookusers, {a.key, friendIds});
    EXPECT_EQ(found.status, 200) << found.body;
    EXPECT_EQ(found.body, "{\"msg\":\"Success\",\"facebookIds\":[\"100000000000004321\"]}");
    EXPECT_EQ(s.request("POST", lookupPath + "?APIKey=" + a.key, std::string(131073, '1')).status, 413);
    EXPECT_EQ(
        s.request("POST", submit, "APIKey=" + a.key + "&gameConfig=" + std::string(lookup->body.size(), 'x')).status,
        413);
    EXPECT_EQ(parseReply(s.raw("HELLO THERE\r\n\r\n")).status, 400);
    EXPECT_EQ(parseReply(s.raw("GET /healthz HTTP/1.1\r\nHost: x\r\nContent-Length: -4\r\n\r\n")).status, 400);
    // Wrong method, unknown endpoint, unknown or repeated parameters.
    EXPECT_EQ(s.get(submit + "?APIKey=" + a.key).status, 405);
    EXPECT_EQ(s.get(std::string(protocol::kApiPath) + "dropeverything?APIKey=" + a.key).status, 404);
    EXPECT_EQ(s.get(std::string(protocol::kApiPath) + "getgames?APIKey=" + a.key + "&challengeId=&isAdmin=1").status, 400);
    EXPECT_EQ(s.get(std::string(protocol::kApiPath) + "getgames?APIKey=" + a.key + "&APIKey=" + b.key).status, 400);
    // JSON nested twenty thousand deep in a game configuration.
    std::string deep(20000, '[');
    EXPECT_EQ(s.call(EndpointId::SubmitchallengeNew, {a.key, "", b.userId, b.userId, "1", "4", deep, "", "100", "", "1"}).status, 400);
    EXPECT_EQ(dbSnapshot(s.dbPath()), after) << "only the submission that fitted changed anything";
    EXPECT_NE(after, before);
    EXPECT_EQ(s.get("/healthz").status, 200);
    EXPECT_EQ(s.stop(), 0) << s.log();
}
