// Games a player can trust: a declined game is never a dead row, nobody dodges a game the
// other has started, matchmaking never offers someone you already play, and a turn sent
// again after its answer was lost counts once. In process, on the manual clock.

#include <gtest/gtest.h>

#include <set>

#include "server/Db.h"
#include "server/InProcess.h"

using namespace qvtest;
using protocol::EndpointId;

namespace {

// Push registration ids, one per phone.
const std::string kPhone1 = "APA91b-phone-one-registration-token-000000000001";
const std::string kPhone2 = "APA91b-phone-two-registration-token-000000000002";
const std::string kPhone3 = "APA91b-phone-three-registration-token-00000000003";

std::string str(const rapidjson::Value& v, const char* n) { return v.HasMember(n) && v[n].IsString() ? v[n].GetString() : "?"; }

Reply newGame(const InProcessServer& s, const Account& from, const Account& to, const std::string& turnUid = "") {
    if (turnUid.empty())
        return s.call(EndpointId::SubmitchallengeNew,
                      {from.key, "", to.userId, to.userId, "1", "4", sampleGameConfig(), "", "600", "", "1"});
    return s.call(EndpointId::SubmitchallengeNew,
                  {from.key, "", to.userId, to.userId, "1", "4", sampleGameConfig(), "", "600", "", "1", turnUid});
}

Reply answer(const InProcessServer& s, const Account& who, const Account& other, const std::string& game,
             const char* score, const std::string& turnUid = "") {
    if (turnUid.empty())
        return s.call(EndpointId::SubmitchallengeAnswer, {who.key, game, other.userId, who.userId, "1", "4", score, "", "1", "", ""});
    return s.call(EndpointId::SubmitchallengeAnswer,
                  {who.key, game, other.userId, who.userId, "1", "4", score, "", "1", "", "", turnUid});
}

// The row with this opponent in a player's games list, as "challengeId/userStatus/opponentStatus",
// or "none".
std::string row(const InProcessServer& s, const Account& who, const Account& other) {
    auto d = s.call(EndpointId::Getgames, {who.key, ""}).json();
    if (!d.HasMember("games")) return "none";
    for (const auto& g : d["games"].GetArray())
        if (other.userId == g["userId"].GetString())
            return str(g, "challengeId") + "/" + str(g, "userStatus") + "/" + str(g, "opponentStatus");
    return "none";
}

int discard(const InProcessServer& s, const Account& who, const Account& other, const std::string& game) {
    auto d = s.call(EndpointId::DiscardchallengeList, {who.key, game, other.userId}).json();
    return d.IsObject() && d.HasMember("errorCode") ? d["errorCode"].GetInt() : -1;
}

}  // namespace

// Opened, then declined by the opponent: the challenger's discard is not refused as if the
// game were being played, the game leaves both lists, and the two can play again.
TEST(ServerFairPlay, ADeclinedGameCanAlwaysBeDiscardedAndNeverBlocksANewOne) {
    InProcessServer s({"--bots", "0"});
    ASSERT_TRUE(s.started());
    Account a = signInGuest(s, "Guest_000001"), b = signInGuest(s, "Guest_000002");
    std::string g1 = newGame(s, a, b).member("challengeId");
    ASSERT_EQ(s.call(EndpointId::Playchallenge, {b.key, g1, a.userId}).status, 200);
    ASSERT_EQ(discard(s, b, a, g1), 0) << "the opponent declines the game it opened";
    EXPECT_EQ(row(s, a, b), g1 + "/1/0") << "the challenger sees \"Opponent declined\"";
    EXPECT_EQ(discard(s, a, b, g1), 0) << "and may discard it";
    EXPECT_EQ(row(s, a, b), "none");
    EXPECT_EQ(row(s, b, a), "none");

    Reply again = newGame(s, a, b);
    ASSERT_EQ(again.status, 200) << again.body;
    std::string g2 = again.member("challengeId");
    EXPECT_EQ(row(s, b, a), g2 + "/1/1");

    // The decliner may discard a game it declined too: it is then closed for both.
    ASSERT_EQ(discard(s, b, a, g2), 0);
    EXPECT_EQ(row(s, b, a), g2 + "/0/1");
    EXPECT_EQ(discard(s, b, a, g2), 0);
    EXPECT_EQ(row(s, b, a), "none");
    EXPECT_EQ(row(s, a, b), "none");
    EXPECT_EQ(dbText(s.dbPath(), "SELECT status FROM challenges WHERE id = " + g2), "0");
    EXPECT_EQ(newGame(s, b, a).status, 200) << "and never blocks a new challenge";
}

// A new game would close the unfinished one between the pair: refused while the opponent
// has opened it, as a discard is, unless it was declined.
TEST(ServerFairPlay, ANewGameIsRefusedWhileTheOpponentPlaysTheLatestOne) {
    InProcessServer s({"--bots", "0"});
    ASSERT_TRUE(s.started());
    Account a = signInGuest(s, "Guest_000001"), b = signInGuest(s, "Guest_000002");
    std::string g1 = newGame(s, a, b).member("challengeId");
    ASSERT_EQ(s.call(EndpointId::Playchallenge, {b.key, g1, a.userId}).status, 200);
    std::string before = dbSnapshot(s.dbPath());
    Reply dodge = newGame(s, a, b);
    EXPECT_EQ(dodge.status, 409) << dodge.body;
    EXPECT_FALSE(dodge.isJson()) << "a failure the game shows: " << dodge.body;
    EXPECT_EQ(dbSnapshot(s.dbPath()), before) << "nothing changed";
    EXPECT_EQ(newGame(s, b, a).status, 409) << "from either side";
    ASSERT_EQ(answer(s, b, a, g1, "900").status, 200) << "the game stays playable";
    // Finished: the next game is welcome.
    std::string g2 = newGame(s, a, b).member("challengeId");
    ASSERT_NE(g2, "<missing>");
    ASSERT_EQ(s.call(EndpointId::Playchallenge, {b.key, g2, a.userId}).status, 200);
    ASSERT_EQ(discard(s, b, a, g2), 0);
    EXPECT_EQ(newGame(s, a, b).status, 200) << "opened, then declined: no longer protected";
}

// Matchmaking: never the caller, a current opponent or another account of the caller's
// device; people active recently first; a bot when no such person is left.
TEST(ServerFairPlay, RandomOpponentsAreFreePeopleElseBots) {
    InProcessServer s({"--bots", "2", "--recent", "3600"});
    ASSERT_TRUE(s.started());
    Account a = signInGuest(s, "Guest_000001", kPhone1);
    Account twin = signInGuest(s, "Guest_000009", kPhone1);  // a second guest of a's phone
    Account b = signInGuest(s, "Guest_000002", kPhone2);
    auto offered = [&](const Account& who) {
        std::set<std::string> ids;
        for (int i = 0; i < 40; ++i) {
            auto d = s.call(EndpointId::Getrandomuser, {who.key, "any"}).json();
            ids.insert(d.HasMember("user") ? str(d["user"], "userId") : str(d, "msg"));
        }
        return ids;
    };
    EXPECT_EQ(offered(a), std::set<std::string>{b.userId}) << "not the caller, not the same device";

    // Once a plays b, nobody free is about: a bot.
    ASSERT_EQ(newGame(s, a, b).status, 200);
    auto bot = offered(a);
    ASSERT_EQ(bot.size(), 2u) << "either bot";
    for (const auto& id : bot) EXPECT_EQ(dbScalar(s.dbPath(), "SELECT bot FROM users WHERE id = " + id), 1) << id;

    // A person who was active too long ago is not about; one active now is preferred.
    Account c = signInGuest(s, "Guest_000003", kPhone3);
    EXPECT_EQ(offered(a), std::set<std::string>{c.userId});
    s.request("POST", "/sandbox/clock?advance=3601");
    EXPECT_EQ(offered(b).size(), 2u) << "a and c are no longer recent: bots for b";
    // Bots a player already plays are not offered either; with none left, nobody is.
    for (const auto& id : offered(b)) {
        Account botAccount{id, "", ""};
        ASSERT_EQ(newGame(s, b, botAccount).status, 200);
    }
    EXPECT_EQ(offered(b), std::set<std::string>{"No user exists"});
}

// A turn sent again because its answer was lost: the same answer, nothing stored twice.
TEST(ServerFairPlay, ATurnSentAgainWithItsIdCountsOnce) {
    InProcessServer s({"--bots", "0"});
    ASSERT_TRUE(s.started());
    Account a = signInGuest(s, "Guest_000001"), b = signInGuest(s, "Guest_000002");
    const std::string t1 = "0123456789abcdef0123456789abcdef", t2 = "fedcba9876543210fedcba9876543210";

    Reply first = newGame(s, a, b, t1);
    ASSERT_EQ(first.status, 200) << first.body;
    std::string snapshot = dbSnapshot(s.dbPath());
    s.request("POST", "/sandbox/clock?advance=5");
    Reply resent = newGame(s, a, b, t1);
    EXPECT_EQ(resent.status, 200);
    EXPECT_EQ(resent.body, first.body) << "answered as the first send was";
    EXPECT_EQ(dbSnapshot(s.dbPath()), snapshot) << "no second game, no second push";
    EXPECT_EQ(dbScalar(s.dbPath(), "SELECT COUNT(*) FROM challenges"), 1);
    EXPECT_EQ(dbScalar(s.dbPath(), "SELECT COUNT(*) FROM push_messages"), 1);

    std::string g = first.member("challengeId");
    Reply answered = answer(s, b, a, g, "900", t2);
    ASSERT_EQ(answered.status, 200) << answered.body;
    EXPECT_EQ(answered.member("msg"), "Challenge answered");
    snapshot = dbSnapshot(s.dbPath());
    Reply again = answer(s, b, a, g, "900", t2);
    EXPECT_EQ(again.status, 200) << "an answer already stored is not refused: " << again.body;
    EXPECT_EQ(again.body, answered.body);
    EXPECT_EQ(dbSnapshot(s.dbPath()), snapshot) << "no second win";

    // Without an id the server behaves as before: a second answer is refused.
    EXPECT_EQ(answer(s, b, a, g, "900").status, 409);
    // A turn id is the player's own: the same id from another player is a new turn.
    Account c = signInGuest(s, "Guest_000003");
    Reply other = newGame(s, c, b, t1);
    EXPECT_EQ(other.status, 200);
    EXPECT_NE(other.member("challengeId"), first.member("challengeId"));
    // A malformed id is refused and stores nothing.
    snapshot = dbSnapshot(s.dbPath());
    EXPECT_EQ(newGame(s, a, c, "0123456789ABCDEF0123456789ABCDEF").status, 400);
    EXPECT_EQ(newGame(s, a, c, "0123").status, 400);
    EXPECT_EQ(dbSnapshot(s.dbPath()), snapshot);
}
