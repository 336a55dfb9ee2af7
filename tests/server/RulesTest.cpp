// The rules the server applies over time and between players: declines and discards, the
// ten-day staleness the game applies to "modifiedDate", session idle time, poke windows.
// In process, on the manual clock: time moves only through /sandbox/clock, so every edge
// is asserted to the second.

#include <gtest/gtest.h>

#include "server/Db.h"
#include "server/InProcess.h"

using namespace qvtest;
using protocol::EndpointId;

namespace {

// Two signed-in players and the server they play on. It is filled with a braced list, which is
// evaluated from left to right, so a signs in before b. The server is only referred to and must
// outlive the pair.
struct Pair {
    InProcessServer& s;
    Account a, b;
    // A always challenges b here, so b is the one to move. A second call while the first game is
    // unfinished replaces that game.
    std::string newGame() {
        return s.call(EndpointId::SubmitchallengeNew, {a.key, "", b.userId, b.userId, "1", "4", sampleGameConfig(), "", "600", "", "1"})
            .member("challengeId");
    }
    // Finds the game against one opponent in a getgames reply. The pointer leads into d, so the
    // caller must keep the document in a variable for as long as it uses the row. Null means that
    // there is no such game, and callers check for it before following the pointer.
    const rapidjson::Value* row(rapidjson::Document& d, const std::string& opponent) {
        // A player without games gets a reply with no "games" member, and RapidJSON asserts when a
        // missing member is indexed.
        if (!d.HasMember("games")) return nullptr;
        for (const auto& g : d["games"].GetArray())
            if (opponent == g["userId"].GetString()) return &g;
        return nullptr;
    }
};

// Gives "?" both for a missing member and for one that is not a string, such as null, so a test
// can compare the result without a check of its own.
std::string str(const rapidjson::Value& v, const char* n) { return v.HasMember(n) && v[n].IsString() ? v[n].GetString() : "?"; }

// Returns nothing because ASSERT_EQ needs a void function. On failure it leaves only this helper,
// and the test goes on.
void advance(const InProcessServer& s, long long seconds) {
    ASSERT_EQ(s.request("POST", "/sandbox/clock?advance=" + std::to_string(seconds)).status, 200);
}

}  // namespace

// A game leaves the lists only when both sides have put it away: after the first decline both
// still see it, after the second neither does.
TEST(ServerRules, DeclineThenDiscardRemovesTheGameForBoth) {
    InProcessServer s({"--bots", "0"});
    ASSERT_TRUE(s.started());
    Pair p{s, signInGuest(s, "Guest_000001"), signInGuest(s, "Guest_000002")};
    std::string g = p.newGame();

    // Bob declines the new challenge.
    Reply d = s.call(EndpointId::DiscardchallengeList, {p.b.key, g, p.a.userId});
    ASSERT_EQ(d.status, 200);
    EXPECT_EQ(d.json()["errorCode"].GetInt(), 0);
    auto bd = s.call(EndpointId::Getgames, {p.b.key, ""}).json();
    ASSERT_NE(p.row(bd, p.a.userId), nullptr);
    // Statuses are given from the viewer's side. Bob's decline is "userStatus" 0 in his own row
    // and "opponentStatus" 0 in Alice's, while her own status stays 1.
    EXPECT_EQ(str(*p.row(bd, p.a.userId), "userStatus"), "0");
    auto ad = s.call(EndpointId::Getgames, {p.a.key, ""}).json();
    ASSERT_NE(p.row(ad, p.b.userId), nullptr);
    EXPECT_EQ(str(*p.row(ad, p.b.userId), "opponentStatus"), "0");
    EXPECT_EQ(str(*p.row(ad, p.b.userId), "userStatus"), "1");
    // Bob can no longer answer it.
    EXPECT_EQ(s.call(EndpointId::SubmitchallengeAnswer, {p.b.key, g, p.a.userId, p.b.userId, "1", "4", "100", "", "1", "", ""}).status, 409);

    // Alice presses decline on "Opponent declined": the game is gone from both lists.
    EXPECT_EQ(s.call(EndpointId::DiscardchallengeList, {p.a.key, g, p.b.userId}).status, 200);
    EXPECT_EQ(s.call(EndpointId::Getgames, {p.a.key, ""}).member("users"), "No Challenge Users");
    EXPECT_EQ(s.call(EndpointId::Getgames, {p.b.key, ""}).member("users"), "No Challenge Users");
    // The row itself is still in the table. The three columns are joined into one text, so "000"
    // means that the game and both its sides are closed.
    EXPECT_EQ(dbText(s.dbPath(), "SELECT status || challenger_status || opponent_status FROM challenges WHERE id = " + g), "000");
}

TEST(ServerRules, AChallengeTheOpponentHasStartedCannotBeWithdrawn) {
    InProcessServer s({"--bots", "0"});
    ASSERT_TRUE(s.started());
    Pair p{s, signInGuest(s, "Guest_000001"), signInGuest(s, "Guest_000002")};
    std::string g = p.newGame();
    ASSERT_EQ(s.call(EndpointId::Playchallenge, {p.b.key, g, p.a.userId}).status, 200);
    // Taken after Bob has opened the game, so his own change is already in it and any difference
    // later must come from the refused discard.
    std::string before = dbSnapshot(s.dbPath());
    Reply d = s.call(EndpointId::Discardchallenge, {p.a.key, g, p.b.userId});
    // The refusal is read from the errorCode in the body, where 0 is success.
    EXPECT_EQ(d.json()["errorCode"].GetInt(), 1);
    EXPECT_EQ(d.member("msg"), "Cannot discard because user started the challenge!!!");
    EXPECT_EQ(dbSnapshot(s.dbPath()), before) << "nothing changed";
    // The player who opened it may still decline it.
    EXPECT_EQ(s.call(EndpointId::Discardchallenge, {p.b.key, g, p.a.userId}).json()["errorCode"].GetInt(), 0);
}

TEST(ServerRules, ModifiedDateAgesWithTheServerClockForTheTenDayRule) {
    InProcessServer s({"--bots", "0", "--test-control"});
    ASSERT_TRUE(s.started());
    Pair p{s, signInGuest(s, "Guest_000001"), signInGuest(s, "Guest_000002")};
    std::string g = p.newGame();
    auto first = s.call(EndpointId::Getgames, {p.b.key, ""}).json();
    // The dates are sent as text, so they are turned into numbers before they are subtracted.
    long long modified = std::stoll(str(*p.row(first, p.a.userId), "modifiedDate"));
    long long now = std::stoll(first["currentDate"].GetString());
    EXPECT_EQ(now, modified) << "the clock stands still";

    // 864000 seconds are 10 * 86400, ten days exactly.
    advance(s, 864000);
    auto later = s.call(EndpointId::Getgames, {p.b.key, ""}).json();
    ASSERT_NE(p.row(later, p.a.userId), nullptr);
    // The date of the game stays as it was and only "currentDate" moves on, so the age is the
    // difference of the two. The server still lists the game at that age; it is the discard below
    // that takes it away.
    EXPECT_EQ(str(*p.row(later, p.a.userId), "modifiedDate"), std::to_string(modified));
    EXPECT_EQ(std::stoll(later["currentDate"].GetString()) - modified, 864000) << "ten days: stale for the game";
    // The game's discard of the stale game it is to move in: gone for Bob, declined for Alice.
    EXPECT_EQ(s.call(EndpointId::Discardchallenge, {p.b.key, g, p.a.userId}).status, 200);
    auto ad = s.call(EndpointId::Getgames, {p.a.key, ""}).json();
    EXPECT_EQ(str(*p.row(ad, p.b.userId), "opponentStatus"), "0");
}

// The clock runs on through the steps: a use at 0, one at 599, one at 1199 and the last try at
// 1800. The use at 1199 comes 600 seconds after the one before it and still passes, though the
// sign-in is far longer ago; the try at 1800 comes 601 seconds after and is refused.
TEST(ServerRules, AKeyUnusedForTheIdleTimeIsOutAndAnUnknownOneInvalid) {
    InProcessServer s({"--bots", "0", "--test-control", "--session-idle", "600"});
    ASSERT_TRUE(s.started());
    Account a = signInGuest(s, "Guest_000001");
    EXPECT_EQ(s.call(EndpointId::Getgames, {a.key, ""}).status, 200);
    advance(s, 599);
    EXPECT_EQ(s.call(EndpointId::Getgames, {a.key, ""}).member("msg"), "No Challenge Users") << "a second short of the limit";
    advance(s, 600);
    EXPECT_EQ(s.call(EndpointId::Getgames, {a.key, ""}).member("msg"), "No Challenge Users")
        << "idle exactly the limit; the last use counts, not the sign-in";
    advance(s, 601);
    for (auto id : {EndpointId::Getgames, EndpointId::Getrandomuser}) {
        Reply r = id == EndpointId::Getgames ? s.call(id, {a.key, ""}) : s.call(id, {a.key, "any"});
        EXPECT_EQ(r.member("msg"), "APIKey session out!!!");
    }
    EXPECT_EQ(s.call(EndpointId::Savesingleplayerdetails, {a.key, "10"}).member("msg"), "APIKey session out!!!");
    // Signing out ends even a key that is out; afterwards it is unknown.
    EXPECT_EQ(s.call(EndpointId::Signout, {a.key}).member("msg"), "Logout successful");
    // The same key gave "session out" a moment ago. Now its session is deleted, so the server
    // can't tell it from a key that never existed.
    EXPECT_EQ(s.call(EndpointId::Getgames, {a.key, ""}).member("msg"), "Invalid APIKey");
    // The key is kept only as its hash.
    EXPECT_EQ(dbScalar(s.dbPath(), "SELECT COUNT(*) FROM sessions WHERE key_hash = '" + a.key + "'"), 0);
    Account b = signInGuest(s, "Guest_000002");
    // A's session went with the sign-out, so the one row counted is b's. The next check also rules
    // out that the key is stored as a part of that longer text.
    EXPECT_EQ(dbScalar(s.dbPath(), "SELECT COUNT(*) FROM sessions WHERE length(key_hash) = 64"), 1);
    EXPECT_EQ(dbScalar(s.dbPath(), "SELECT COUNT(*) FROM sessions WHERE instr(key_hash, '" + b.key + "') > 0"), 0);
    EXPECT_NE(s.log().find("\"event\":\"signin\""), std::string::npos) << "the log is read";
    EXPECT_EQ(s.log().find(b.key), std::string::npos) << "no key in the log";
}

// Follows one pair of players through both kinds of window, with other pairs in between to show
// that they don't share one.
TEST(ServerRules, PokeWindowsArePerSenderAndTarget) {
    InProcessServer s({"--bots", "0", "--test-control", "--poke-limit", "10"});
    ASSERT_TRUE(s.started());
    Account a = signInGuest(s, "Guest_000001"), b = signInGuest(s, "Guest_000002"), c = signInGuest(s, "Guest_000003");
    EXPECT_EQ(s.call(EndpointId::Poke, {a.key, b.userId, "one"}).status, 200);
    EXPECT_EQ(s.call(EndpointId::Poke, {a.key, b.userId, "two"}).status, 429) << "the server's window";
    EXPECT_EQ(s.call(EndpointId::Poke, {a.key, c.userId, "three"}).status, 200) << "another target";
    EXPECT_EQ(s.call(EndpointId::Poke, {c.key, b.userId, "four"}).status, 200) << "another sender";
    advance(s, 9);
    EXPECT_EQ(s.call(EndpointId::Poke, {a.key, b.userId, "nine"}).status, 429) << "9 s into a 10 s window";
    advance(s, 1);
    // The refused poke at 9 seconds did not start the window again; it still counts from the
    // accepted one at 0.
    EXPECT_EQ(s.call(EndpointId::Poke, {a.key, b.userId, "five"}).status, 200) << "10 s: the window is over";
    // Here the request brings its own window of 60 seconds, longer than the server's 10. It counts
    // from "five", the last poke that was accepted, so 59 seconds later is still too early and 60
    // is enough.
    EXPECT_EQ(s.call(EndpointId::PokeLimit, {a.key, b.userId, "six", "60"}).status, 429);
    advance(s, 59);
    EXPECT_EQ(s.call(EndpointId::PokeLimit, {a.key, b.userId, "seven", "60"}).status, 429) << "59 s";
    advance(s, 1);
    EXPECT_EQ(s.call(EndpointId::PokeLimit, {a.key, b.userId, "eight", "60"}).status, 200) << "60 s";
    auto push = s.get("/sandbox/push?APIKey=" + b.key).json();
    std::vector<std::string> texts;
    for (const auto& m : push["messages"].GetArray()) texts.push_back(m["text"].GetString());
    // Refused pokes leave no message, and "three" went to c, so b is left with the four accepted
    // ones in the order they were sent.
    EXPECT_EQ(texts, (std::vector<std::string>{"one", "four", "five", "eight"}));
}

TEST(ServerRules, ANewGameReplacesAnUnfinishedOneBetweenThePair) {
    InProcessServer s({"--bots", "0"});
    ASSERT_TRUE(s.started());
    Pair p{s, signInGuest(s, "Guest_000001"), signInGuest(s, "Guest_000002")};
    std::string g1 = p.newGame();
    std::string g2 = p.newGame();
    auto bd = s.call(EndpointId::Getgames, {p.b.key, ""}).json();
    // One row and not two: the list shows a pair's latest game, and the first is closed for
    // answers as well.
    ASSERT_EQ(bd["games"].Size(), 1u);
    EXPECT_EQ(str(bd["games"][0], "challengeId"), g2);
    EXPECT_EQ(str(bd["games"][0], "previousChallengeId"), "?") << "no finished game before it";
    EXPECT_EQ(s.call(EndpointId::SubmitchallengeAnswer, {p.b.key, g1, p.a.userId, p.b.userId, "1", "4", "100", "", "1", "", ""}).status, 409);
}

namespace {

// One row of getgames as the games list reads it.
struct Seen {
    std::string challengeId, previous, turn, status;
    // Compares all four fields, so a single EXPECT_EQ checks the whole row.
    bool operator==(const Seen&) const = default;
    // GoogleTest finds this by argument-dependent lookup and prints a failed comparison as text
    // and not as raw bytes.
    friend void PrintTo(const Seen& v, std::ostream* os) {
        *os << v.challengeId << " after " << v.previous << ", turn " << v.turn << ", status " << v.status;
    }
};

}  // namespace

// Through a series, what each side's row says of the pair's game: whose move, and the game
// the result screen shows. An unfinished game names the last finished one before it (none
// for the first game); a finished game names itself, from both sides and in getchallenge.
TEST(ServerRules, EachGameOfASeriesNamesTheGameWhoseOutcomeIsShown) {
    InProcessServer s({"--bots", "0"});
    ASSERT_TRUE(s.started());
    Pair p{s, signInGuest(s, "Guest_000001"), signInGuest(s, "Guest_000002")};
    // Copies the fields out of the reply, because the document ends with the lambda. The text "<no
    // row>" can't equal a challenge id, so a missing row fails the comparison instead of crashing
    // the test.
    auto seen = [&](const Account& who, const Account& other) {
        auto d = s.call(EndpointId::Getgames, {who.key, ""}).json();
        const rapidjson::Value* g = p.row(d, other.userId);
        if (!g) return Seen{"<no row>", "", "", ""};
        return Seen{str(*g, "challengeId"), str(*g, "previousChallengeId"), str(*g, "turnId"), str(*g, "challengeStatus")};
    };
    // Who answers and other is the player who started the game, in the order the request wants
    // them: the starter's id first, then the answering player's.
    auto answer = [&](const Account& who, const Account& other, const std::string& g, const char* score) {
        return s.call(EndpointId::SubmitchallengeAnswer, {who.key, g, other.userId, who.userId, "1", "4", score, "", "1", "", ""}).status;
    };
    const Account &a = p.a, &b = p.b;

    std::string g1 = p.newGame();
    EXPECT_EQ(seen(a, b), (Seen{g1, "?", b.userId, "1"}));  // null: no finished game yet
    // Status "3" appears only on the side that is to move; the waiting side sees "1" for the same
    // game.
    EXPECT_EQ(seen(b, a), (Seen{g1, "?", b.userId, "3"}));
    ASSERT_EQ(answer(b, a, g1, "300"), 200);
    // Once answered, the game names itself as the one to show. The turn stays with Bob, who moved
    // last, and both sides see status "1".
    EXPECT_EQ(seen(a, b), (Seen{g1, g1, b.userId, "1"}));
    EXPECT_EQ(seen(b, a), (Seen{g1, g1, b.userId, "1"}));

    // The roles change: Bob starts this game, so Alice is to move and the expected rows are
    // mirrored.
    std::string g2 = s.call(EndpointId::SubmitchallengeNew,
                            {b.key, "", a.userId, a.userId, "1", "4", sampleGameConfig(), "", "500", "", "1"})
                         .member("challengeId");
    EXPECT_EQ(seen(a, b), (Seen{g2, g1, a.userId, "3"}));
    EXPECT_EQ(seen(b, a), (Seen{g2, g1, a.userId, "1"}));
    ASSERT_EQ(answer(a, b, g2, "100"), 200);
    EXPECT_EQ(seen(a, b), (Seen{g2, g2, a.userId, "1"})) << "the game just played, not the one before";
    EXPECT_EQ(seen(b, a), (Seen{g2, g2, a.userId, "1"}));
    auto c = s.call(EndpointId::Getchallenge, {b.key, g2}).json();
    EXPECT_EQ(str(c["challenges"], "previousChallengeId"), g2);

    // A game declined before it was answered is not finished: it keeps the game before it.
    std::string g3 = s.call(EndpointId::SubmitchallengeNew,
                            {a.key, "", b.userId, b.userId, "1", "4", sampleGameConfig(), "", "500", "", "1"})
                         .member("challengeId");
    ASSERT_EQ(s.call(EndpointId::DiscardchallengeList, {b.key, g3, a.userId}).status, 200);
    // Only Bob has declined, so both players still have a row for g3, and it points back to g2 as
    // the last game that was played to its end.
    EXPECT_EQ(seen(b, a).previous, g2);
    EXPECT_EQ(seen(a, b).previous, g2);
}
