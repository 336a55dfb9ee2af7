// What the database keeps of one player, however long the player goes on: a bounded push
// queue per target and bounded keys per account, keys that end, and the clean-up that
// removes what nobody can use any more (replaced games, guests nobody can sign in as, kept
// answers, full rate buckets, old pokes). In process, on the manual clock; the clean-up runs
// a step on /sandbox/tick as the leading process runs it on its timer.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Server/game/Rules.h"
#include "server/Db.h"
#include "server/InProcess.h"

using namespace qvtest;
using protocol::EndpointId;

namespace {

void advance(const InProcessServer& s, long long seconds) {
    ASSERT_EQ(s.request("POST", "/sandbox/clock?advance=" + std::to_string(seconds)).status, 200);
}

void tick(const InProcessServer& s) { ASSERT_EQ(s.request("POST", "/sandbox/tick").status, 200); }

std::string newGame(const InProcessServer& s, const Account& from, const Account& to, const std::string& turnUid = "") {
    const std::string config = sampleGameConfig();
    Reply r = turnUid.empty() ? s.call(EndpointId::SubmitchallengeNew,
                                       {from.key, "", to.userId, to.userId, "1", "4", config, "", "600", "", "1"})
                              : s.call(EndpointId::SubmitchallengeNew, {from.key, "", to.userId, to.userId, "1", "4",
                                                                        config, "", "600", "", "1", turnUid});
    return r.member("challengeId");
}

std::string msgOf(const InProcessServer& s, const Account& a) {
    return s.call(EndpointId::Getgames, {a.key, ""}).member("msg");
}

long long count(const InProcessServer& s, const std::string& table, const std::string& where = "1") {
    return dbScalar(s.dbPath(), "SELECT COUNT(*) FROM " + table + " WHERE " + where);
}

}  // namespace

TEST(ServerQuotas, APushQueueKeepsItsNewestMessages) {
    InProcessServer s({"--bots", "0"});
    ASSERT_TRUE(s.started());
    Account a = signInGuest(s, "Guest_000001"), b = signInGuest(s, "Guest_000002");
    // A target that never fetches: every new game queues a push for it.
    const int sent = qvs::rules::kMaxPendingPush + 10;
    std::vector<std::string> games;
    for (int i = 0; i < sent; ++i) games.push_back(newGame(s, a, b));
    ASSERT_EQ(games.back().find_first_not_of("0123456789"), std::string::npos) << games.back();
    EXPECT_EQ(count(s, "push_messages"), qvs::rules::kMaxPendingPush);
    auto d = s.request("GET", "/sandbox/push?APIKey=" + b.key).json();
    ASSERT_TRUE(d.IsObject() && d.HasMember("messages"));
    const auto& m = d["messages"];
    ASSERT_EQ(static_cast<int>(m.Size()), qvs::rules::kMaxPendingPush);
    // The oldest went: what is left is the newest, oldest first.
    for (rapidjson::SizeType i = 0; i < m.Size(); ++i)
        EXPECT_EQ(m[i]["challengeId"].IsString() ? m[i]["challengeId"].GetString() : "<not text>",
                  games[sent - qvs::rules::kMaxPendingPush + i])
            << i;
}

TEST(ServerQuotas, ReplacedGamesKeepNoQuestionsAndGoAfterADay) {
    InProcessServer s({"--bots", "0"});
    ASSERT_TRUE(s.started());
    Account a = signInGuest(s, "Guest_000001"), b = signInGuest(s, "Guest_000002");
    std::string last;
    for (int i = 0; i < 5; ++i) last = newGame(s, a, b);
    EXPECT_EQ(count(s, "challenges"), 5);
    EXPECT_EQ(count(s, "challenges", "game_config <> ''"), 1)
        << "only the game that can still be played keeps its questions";
    EXPECT_EQ(count(s, "challenges", "id = " + last + " AND length(game_config) > 100"), 1);

    advance(s, qvs::rules::kReplacedGameKeep);
    tick(s);
    EXPECT_EQ(count(s, "challenges"), 5) << "a day to the second: kept";
    advance(s, 1);
    tick(s);
    EXPECT_EQ(count(s, "challenges"), 1);
    // The game left is the one being played.
    EXPECT_EQ(s.call(EndpointId::Getchallenge, {b.key, last}).member("msg"), "Success");
    Reply answered = s.call(EndpointId::SubmitchallengeAnswer,
                            {b.key, last, a.userId, b.userId, "1", "4", "100", "", "1", "", ""});
    EXPECT_EQ(answered.status, 200) << answered.body;
    tick(s);
    EXPECT_EQ(count(s, "challenges"), 1) << "a finished game stays";
}

TEST(ServerQuotas, AnAccountHoldsItsNewestKeysOnly) {
    InProcessServer s({"--bots", "0"});
    ASSERT_TRUE(s.started());
    const int signins = qvs::rules::kMaxSessionsPerAccount + 2;
    std::vector<Account> keys;
    for (int i = 0; i < signins; ++i) {
        keys.push_back(signInFacebook(s, "100012345678901", "Fay Lane"));
        ASSERT_EQ(keys.back().key.size(), 32u);
        advance(s, 1);
    }
    for (int i = 0; i < signins; ++i)
        EXPECT_EQ(msgOf(s, keys[i]), i < 2 ? "Invalid APIKey" : "No Challenge Users") << "sign-in " << i;
    EXPECT_EQ(count(s, "sessions"), qvs::rules::kMaxSessionsPerAccount);
    // Guests are accounts of their own: one key each, none dropped.
    Account g1 = signInGuest(s, "Guest_000001"), g2 = signInGuest(s, "Guest_000002");
    EXPECT_EQ(msgOf(s, g1), "No Challenge Users");
    EXPECT_EQ(msgOf(s, g2), "No Challenge Users");
}

TEST(ServerQuotas, AKeyEndsItsLifetimeAfterItsSignInHoweverMuchItIsUsed) {
    // The idle time at its longest, so only the lifetime can end the key.
    InProcessServer s({"--bots", "0", "--session-idle", "315360000"});
    ASSERT_TRUE(s.started());
    Account guest = signInGuest(s, "Guest_000001");
    Account fb = signInFacebook(s, "100012345678901", "Fay Lane");
    const long long step = 30LL * 86400;
    long long used = 0;
    for (; used + step <= qvs::rules::kSessionLifetime; used += step) {
        advance(s, step);
        ASSERT_EQ(msgOf(s, guest), "No Challenge Users") << used + step;
        ASSERT_EQ(msgOf(s, fb), "No Challenge Users") << used + step;
    }
    advance(s, qvs::rules::kSessionLifetime - used);
    EXPECT_EQ(msgOf(s, guest), "No Challenge Users") << "the lifetime to the second";
    advance(s, 1);
    EXPECT_EQ(msgOf(s, guest), "APIKey session out!!!");
    EXPECT_EQ(msgOf(s, fb), "APIKey session out!!!");
    // A new sign-in is a new key with a lifetime of its own.
    Account again = signInFacebook(s, "100012345678901", "Fay Lane");
    EXPECT_EQ(msgOf(s, again), "No Challenge Users");
}

TEST(ServerQuotas, GuestsNobodyCanSignInAsAndNobodyPlaysAreRemoved) {
    InProcessServer s({"--bots", "0", "--session-idle", "600"});
    ASSERT_TRUE(s.started());
    Account idle = signInGuest(s, "Guest_000001");
    Account player = signInGuest(s, "Guest_000002"), opponent = signInGuest(s, "Guest_000003");
    Account scorer = signInGuest(s, "Guest_000004");
    Account fb = signInFacebook(s, "100012345678901", "Fay Lane");
    Account active = signInGuest(s, "Guest_000005");
    ASSERT_FALSE(newGame(s, player, opponent).empty());
    ASSERT_EQ(s.call(EndpointId::Savesingleplayerdetails, {scorer.key, "120"}).status, 200);
    ASSERT_EQ(s.call(EndpointId::Poke, {opponent.key, idle.userId, "wake up"}).status, 200);
    EXPECT_EQ(count(s, "push_messages", "user_id = " + idle.userId), 1);

    // Every key is out after the idle time; the guests stay a day more.
    advance(s, 600 + 86400);
    EXPECT_EQ(msgOf(s, active), "APIKey session out!!!");
    tick(s);
    EXPECT_EQ(count(s, "users", "id = " + idle.userId), 1) << "the day to the second";
    advance(s, 1);
    Account late = signInGuest(s, "Guest_000006");  // signed in now: not touched
    tick(s);
    struct Kept {
        const char* who;
        const Account& a;
        bool stays;
    } accounts[] = {
        {"never played", idle, false}, {"played a game", player, true}, {"its opponent", opponent, true},
        {"has a score", scorer, true}, {"Facebook", fb, true},          {"out, no game", active, false},
        {"signed in now", late, true},
    };
    for (const Kept& k : accounts) {
        SCOPED_TRACE(k.who);
        EXPECT_EQ(count(s, "users", "id = " + k.a.userId), k.stays ? 1 : 0);
        if (!k.stays) {
            EXPECT_EQ(msgOf(s, k.a), "Invalid APIKey");
        }
    }
    EXPECT_EQ(count(s, "push_messages", "user_id = " + idle.userId), 0) << "its pending messages go with it";
    EXPECT_EQ(count(s, "sessions", "user_id = " + late.userId), 1);
    EXPECT_EQ(msgOf(s, late), "No Challenge Users");
    EXPECT_EQ(count(s, "sessions", "user_id <> " + late.userId), 0) << "every key out for good is removed";
}

TEST(ServerQuotas, KeptAnswersBucketsAndPokesGoOnceTheyRefuseNothing) {
    InProcessServer s({"--bots", "0", "--session-idle", "600", "--submit-rate", "60", "--poke-rate", "30"});
    ASSERT_TRUE(s.started());
    Account a = signInGuest(s, "Guest_000001"), b = signInGuest(s, "Guest_000002");
    const std::string uid = "0123456789abcdef0123456789abcdef";
    std::string game = newGame(s, a, b, uid);
    ASSERT_FALSE(game.empty());
    ASSERT_EQ(s.call(EndpointId::Poke, {b.key, a.userId, "your move"}).status, 200);
    EXPECT_EQ(count(s, "submissions"), 1);
    EXPECT_EQ(count(s, "rate_buckets"), 2);
    EXPECT_EQ(count(s, "pokes"), 1);

    struct Stage {
        long long after;  // seconds since the requests
        long long submissions, buckets, pokes;
    } stages[] = {
        {qvs::rules::kRateBucketKeep, 1, 2, 1},         // to the second: everything kept
        {qvs::rules::kRateBucketKeep + 1, 1, 0, 1},     // the buckets are full again
        {qvs::rules::kLongestPokeWindow + 1, 1, 0, 0},  // past the longest poke window
        {600 + 86400 + 1, 0, 0, 0},                     // every key the turn could come with is out
    };
    long long at = 0;
    for (const Stage& st : stages) {
        SCOPED_TRACE(st.after);
        advance(s, st.after - at);
        at = st.after;
        tick(s);
        EXPECT_EQ(count(s, "submissions"), st.submissions);
        EXPECT_EQ(count(s, "rate_buckets"), st.buckets);
        EXPECT_EQ(count(s, "pokes"), st.pokes);
    }
}
