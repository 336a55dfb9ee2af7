// The storage contract: every repository operation of Server/store/Store.h keeps and finds
// what the rules gave it, transactions commit whole or not at all, and the list and ranking
// queries answer in their documented order. One table of cases, run against every backend
// of StoreBackends (suite ServerStoreContract/<backend>, one test per case).

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <map>
#include <tuple>

#include "Server/Clock.h"
#include "Server/game/Model.h"
#include "Server/store/Store.h"
#include "server/StoreBackends.h"
#include "support/TempDir.h"

using namespace qvs;

namespace {

constexpr Time kT = 1'700'000'000;  // a Tuesday, 22:13:20 UTC

//------------------------------------------------------------------------------------------
// Helpers: each write in its own transaction, asserting it committed.

Id addUser(Store& s, const std::string& name, const std::string& facebookId = "", bool bot = false, Time at = kT,
           const std::string& gender = "", const std::string& pushId = "") {
    // The id leaves the transaction through this variable, since transact only answers with a
    // bool. An id of 0 makes the function return false, which rolls the insert back.
    Id id = 0;
    NewAccount a{name, facebookId, "http://pic/" + name, gender, pushId, bot};
    EXPECT_TRUE(s.transact([&](Tx& tx) { return (id = tx.insertUser(a, at)) != 0; }));
    return id;
}

// A challenge as it stands right after being sent: the challenger's score is in and the move is
// the opponent's. The opponent's score, the winner and the completion time keep their defaults,
// which challengesRoundTrip expects to read back as unset, unset and 0.
Challenge game(Id challenger, Id opponent, Time at, int score = 600) {
    Challenge c;
    c.challengerId = challenger;
    c.opponentId = opponent;
    c.turnId = opponent;
    c.categoryId = "4";
    c.difficultyId = "2";
    c.gameConfig = R"({"Questions":[]})";
    c.questionCount = 6;
    c.challengerScore = score;
    c.createdAt = c.modifiedAt = at;
    return c;
}

// Stores a game and makes it the pair's latest.
Id addGame(Store& s, Challenge c) {
    Id id = 0;
    // Insert and latest-game mark share one transaction, so a game is never stored without being
    // its pair's latest. A later addGame for the same two players takes that mark away from this
    // one, which several cases use to make a "replaced" game.
    EXPECT_TRUE(s.transact([&](Tx& tx) {
        id = tx.insertChallenge(c);
        return id && tx.setLatestGame(c.challengerId, c.opponentId, id);
    }));
    return id;
}

// Takes a whole record, so callers load the stored challenge, change their copy and pass it here.
void update(Store& s, const Challenge& c) {
    EXPECT_TRUE(s.transact([&](Tx& tx) { return tx.updateChallenge(c); }));
}

// Works on a copy and leaves the status alone, so a finished game still reads as sent unless the
// caller changes it. The turn stays with the opponent, who moved last. A winner of 0 means a draw,
// not a missing winner.
Challenge finished(Challenge c, int score, Id winner, Time at) {
    c.opponentScore = score;
    c.wonBy = winner;
    c.turnId = c.opponentId;
    c.modifiedAt = c.completedAt = at;
    return c;
}

// The version is read from a session row, so the player watched must have a session under this
// hash; gamesList makes one called "me" for that.
std::int64_t gamesVersion(Store& s, const std::string& keyHash) {
    Session row;
    EXPECT_EQ(s.session(keyHash, row), Store::Found::Yes);
    return row.gamesVersion;
}

// Keeps the order of the input, so comparing the result checks the query's order as well as its
// contents.
std::vector<Id> ids(const std::vector<Challenge>& cs) {
    std::vector<Id> out;
    for (const auto& c : cs) out.push_back(c.id);
    return out;
}

// Pairs each id with its rank and drops the totals, for cases where the order is the point;
// rankValues below is the form that keeps the totals.
std::vector<std::pair<Id, int>> ranks(const std::vector<RankRow>& rows) {
    std::vector<std::pair<Id, int>> out;
    for (const auto& r : rows) out.push_back({r.userId, r.rank});
    return out;
}

//------------------------------------------------------------------------------------------
// The cases

void accountsRoundTrip(Store& s) {
    // Every optional column gets a value of its own here, so that two swapped columns would show
    // up in the reads below.
    Id guest = addUser(s, "Guest_000001", "", false, kT, "male", "push-1");
    Id fb = addUser(s, "Fay", "10001");
    ASSERT_NE(guest, fb);
    auto g = s.user(guest);
    ASSERT_TRUE(g);
    EXPECT_EQ(g->name, "Guest_000001");
    EXPECT_EQ(g->facebookId, "");
    EXPECT_EQ(g->thumbnail, "http://pic/Guest_000001");
    EXPECT_EQ(g->gender, "male");
    EXPECT_EQ(g->pushId, "push-1");
    EXPECT_FALSE(g->bot);
    EXPECT_EQ(g->lastActive, kT);
    EXPECT_EQ(s.userByFacebookId("10001")->id, fb);
    EXPECT_FALSE(s.userByFacebookId(""));
    // The sum plus 100 lies above both ids handed out so far, so it names no account.
    EXPECT_FALSE(s.user(fb + guest + 100));

    // Updated inside a transaction that also reads it back.
    User changed = *s.user(fb);
    changed.name = "Fay Two";
    changed.thumbnail = "https://other";
    changed.gender = "female";
    changed.pushId = "p2";
    changed.lastActive = kT + 5;
    std::optional<User> seen;
    ASSERT_TRUE(s.transact([&](Tx& tx) {
        if (!tx.updateUser(changed)) return false;
        seen = tx.userByFacebookId("10001");
        return true;
    }));
    ASSERT_TRUE(seen);
    EXPECT_EQ(seen->name, "Fay Two");
    // Read again outside the transaction: the value seen inside shows that a transaction reads its
    // own write, this one that the write was committed.
    auto f = s.user(fb);
    EXPECT_EQ(f->name, "Fay Two");
    EXPECT_EQ(f->thumbnail, "https://other");
    EXPECT_EQ(f->gender, "female");
    EXPECT_EQ(f->pushId, "p2");
    EXPECT_EQ(f->lastActive, kT + 5);
    // The update touched the other fields only; the Facebook id must come through it unchanged.
    EXPECT_EQ(f->facebookId, "10001");
}

void accountQueries(Store& s) {
    Id a = addUser(s, "A", "1", false, kT - 100);
    Id b = addUser(s, "B", "2", false, kT - 10);
    // Both bots are active at kT, later than the three people, so a recentPlayers that let bots in
    // would put them at the head of the list.
    Id bot1 = addUser(s, "Bot1", "", true, kT);
    Id c = addUser(s, "C", "", false, kT - 1000);
    Id bot2 = addUser(s, "Bot2", "", true, kT);
    // In the order asked, each once, unknown ids left out.
    auto found = s.usersByFacebookIds({"2", "9", "1", "2", ""});
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].id, b);
    EXPECT_EQ(found[1].id, a);
    // People only, active at or after the time, most recent first.
    auto recent = s.recentPlayers(kT - 100, 10);
    // A was active exactly at kT - 100 and counts, so the bound is inclusive; C at kT - 1000 falls
    // out.
    ASSERT_EQ(recent.size(), 2u);
    EXPECT_EQ(recent[0].id, b);
    EXPECT_EQ(recent[1].id, a);
    // From kT - 1000 on three people qualify (B, A and C), so two rows can only come from the
    // limit.
    EXPECT_EQ(s.recentPlayers(kT - 1000, 2).size(), 2u) << "the limit";
    EXPECT_EQ(s.recentPlayers(kT - 1000, 10).back().id, c);
    auto bots = s.bots();
    ASSERT_EQ(bots.size(), 2u);
    EXPECT_EQ(bots[0].id, bot1);
    EXPECT_EQ(bots[1].id, bot2);
    EXPECT_TRUE(bots[0].bot);
    // Starts at a value no count can have, so a transaction that never filled it in cannot pass
    // for a right answer. Other cases start their out-values at -1 for the same reason.
    int counted = -1;
    ASSERT_TRUE(s.transact([&](Tx& tx) {
        counted = tx.botCount();
        return true;
    }));
    EXPECT_EQ(counted, static_cast<int>(bots.size()));
}

void sessions(Store& s) {
    Id u = addUser(s, "A");
    ASSERT_TRUE(s.transact([&](Tx& tx) { return tx.insertSession("hash-a", u, kT); }));
    Session row;
    EXPECT_EQ(s.session("hash-b", row), Store::Found::No);
    ASSERT_EQ(s.session("hash-a", row), Store::Found::Yes);
    EXPECT_EQ(row.userId, u);
    EXPECT_EQ(row.lastUsed, kT);

    // A touch moves the last use and the account's activity forward, never back.
    std::atomic<int> told{0};
    std::atomic<bool> written{false};
    // Captures locals by reference, so both callbacks must have run before this function returns.
    // The empty transaction below makes sure of it, because it completes behind the queued
    // touches.
    auto done = [&](bool ok) {
        written = ok;
        ++told;
    };
    s.touchSession("hash-a", u, kT + 50, done);
    // An older time arriving after a newer one: kT + 20 must not undo kT + 50, yet its callback
    // still has to report, which is why two calls are expected below.
    s.touchSession("hash-a", u, kT + 20, done);
    // A transaction after the touches sees them: the touches are queued before it.
    ASSERT_TRUE(s.transact([](Tx&) { return true; }));
    EXPECT_EQ(told, 2);
    EXPECT_TRUE(written);
    ASSERT_EQ(s.session("hash-a", row), Store::Found::Yes);
    EXPECT_EQ(row.lastUsed, kT + 50);
    EXPECT_EQ(s.user(u)->lastActive, kT + 50);

    bool existed = false;
    // Two separate answers: the return value tells whether the statement worked, `existed` whether
    // there was a row to delete. Deleting the same key again therefore still succeeds, with
    // `existed` set to false.
    ASSERT_TRUE(s.transact([&](Tx& tx) { return tx.deleteSession("hash-a", existed); }));
    EXPECT_TRUE(existed);
    ASSERT_TRUE(s.transact([&](Tx& tx) { return tx.deleteSession("hash-a", existed); }));
    EXPECT_FALSE(existed);
    EXPECT_EQ(s.session("hash-a", row), Store::Found::No);
}

void transactionsCommitWholeOrNotAtAll(Store& s) {
    Id u = addUser(s, "A");
    // Rolled back by the function: nothing of it stays, and transact still succeeds.
    Id inserted = 0;
    EXPECT_TRUE(s.transact([&](Tx& tx) {
        // Kept outside the function so that the id survives the rollback and can be looked up
        // afterwards.
        inserted = tx.insertUser(NewAccount{"Ghost", "", "", "", "", false}, kT);
        tx.insertSession("ghost", inserted, kT);
        return false;
    }));
    // Proves that the insert really ran; without it the absence of the ghost account below would
    // show nothing about the rollback.
    EXPECT_NE(inserted, 0);
    EXPECT_FALSE(s.user(inserted));
    Session row;
    EXPECT_EQ(s.session("ghost", row), Store::Found::No);

    // A failed statement (a second session with the same key) fails the whole transaction,
    // whatever the function answers, and keeps none of it.
    ASSERT_TRUE(s.transact([&](Tx& tx) { return tx.insertSession("key", u, kT); }));
    // "other" goes in without trouble before "key" clashes with the committed row. Finding "other"
    // gone afterwards shows that the failure also undoes the statements that had worked before it.
    EXPECT_FALSE(s.transact([&](Tx& tx) {
        tx.insertSession("other", u, kT);
        tx.insertSession("key", u, kT);
        return true;
    }));
    EXPECT_EQ(s.session("other", row), Store::Found::No);

    // Reads inside a transaction see its own writes; a later one sees the commit.
    ASSERT_TRUE(s.transact([&](Tx& tx) {
        Id v = tx.insertUser(NewAccount{"Seen", "77", "", "", "", false}, kT);
        auto back = tx.user(v);
        EXPECT_TRUE(back && back->name == "Seen");
        return true;
    }));
    EXPECT_TRUE(s.transact([&](Tx& tx) { return tx.userByFacebookId("77").has_value(); }));
    // Neither the rollback nor the failed statement above may leave the store reporting itself as
    // broken.
    EXPECT_TRUE(s.healthy());
}

void challengesRoundTrip(Store& s) {
    Id a = addUser(s, "A"), b = addUser(s, "B");
    Challenge c = game(a, b, kT);
    Id id = addGame(s, c);
    ASSERT_NE(id, 0);
    auto back = s.challenge(id);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->id, id);
    EXPECT_EQ(back->previousId, 0);
    EXPECT_EQ(back->challengerId, a);
    EXPECT_EQ(back->opponentId, b);
    EXPECT_EQ(back->turnId, b);
    EXPECT_EQ(back->categoryId, "4");
    EXPECT_EQ(back->difficultyId, "2");
    EXPECT_EQ(back->gameConfig, c.gameConfig);
    EXPECT_EQ(back->questionCount, 6);
    EXPECT_EQ(back->challengerScore, 600);
    // Unset must stay distinct from 0: an opponent who has not played is not one who scored 0.
    EXPECT_FALSE(back->opponentScore);
    EXPECT_FALSE(back->wonBy);
    EXPECT_EQ(back->status, kStatusSent);
    EXPECT_EQ(back->challengerStatus, kPlayerIn);
    EXPECT_EQ(back->opponentStatus, kPlayerIn);
    EXPECT_EQ(back->createdAt, kT);
    EXPECT_EQ(back->modifiedAt, kT);
    EXPECT_EQ(back->completedAt, 0);
    EXPECT_FALSE(s.challenge(id + 1000));

    // Every field the rules change is saved; a draw (0) is kept apart from no winner.
    Challenge done = finished(*back, 600, 0, kT + 9);
    done.status = kStatusOpened;
    done.opponentStatus = kPlayerOut;
    done.previousId = 5;
    update(s, done);
    auto after = s.challenge(id);
    EXPECT_EQ(after->opponentScore, 600);
    // The winner was saved as 0, so it has to be present and hold 0. A store that wrote 0 as "no
    // value" would turn this 600 to 600 draw into a game without a result, and fail here.
    ASSERT_TRUE(after->wonBy);
    EXPECT_EQ(*after->wonBy, 0);
    EXPECT_EQ(after->status, kStatusOpened);
    EXPECT_EQ(after->opponentStatus, kPlayerOut);
    EXPECT_EQ(after->challengerStatus, kPlayerIn);
    EXPECT_EQ(after->previousId, 5);
    EXPECT_EQ(after->modifiedAt, kT + 9);
    EXPECT_EQ(after->completedAt, kT + 9);
    EXPECT_EQ(after->createdAt, kT);
}

void seriesLatestGame(Store& s) {
    Id a = addUser(s, "A"), b = addUser(s, "B"), c = addUser(s, "C");
    EXPECT_TRUE(s.transact([&](Tx& tx) { return tx.latestGame(a, b) == 0; }));
    Id first = addGame(s, game(a, b, kT));
    // The same two players with the roles swapped. A series belongs to the pair, not to a
    // direction, so this game replaces `first` as the latest whichever player is named first in
    // the lookup.
    Id second = addGame(s, game(b, a, kT + 1));
    Id other = addGame(s, game(a, c, kT + 2));
    Id ab = 0, ba = 0, ac = 0;
    ASSERT_TRUE(s.transact([&](Tx& tx) {
        ab = tx.latestGame(a, b);
        ba = tx.latestGame(b, a);
        // Stored as a against c but asked for as c against a, the mirrored lookup for a pair that
        // has only one game.
        ac = tx.latestGame(c, a);
        return true;
    }));
    EXPECT_NE(first, second);
    EXPECT_EQ(ab, second);
    EXPECT_EQ(ba, second);
    EXPECT_EQ(ac, other);
}

// Builds three series for one player: against b a finished game followed by a new one, against c
// an open game, against d a declined one. The list must show each series by its latest game, with
// the tally seen from the side of whoever asks.
void gamesList(Store& s) {
    Id me = addUser(s, "Me"), b = addUser(s, "Bea", "555"), c = addUser(s, "Cy"), d = addUser(s, "Di", "", true);
    ASSERT_TRUE(s.transact([&](Tx& tx) { return tx.insertSession("me", me, kT); }));
    Id old = addGame(s, game(me, b, kT));
    Challenge won = finished(*s.challenge(old), 900, b, kT + 1);
    update(s, won);
    ASSERT_TRUE(s.transact([&](Tx& tx) { return tx.addWin(b, me, kT + 1); }));
    // The rematch becomes the latest game against b, so `old` is represented in the list only by
    // this game's previousId and by the tally.
    Challenge next = game(b, me, kT + 2);
    next.previousId = old;
    Id withB = addGame(s, next);
    Id withC = addGame(s, game(c, me, kT + 5));
    // Changed at kT + 9, later than the others, so a list that failed to filter the status would
    // show this game first.
    Challenge hidden = game(me, d, kT + 9);
    hidden.status = kStatusDeclined;
    addGame(s, hidden);

    auto rows = s.games(me, kStatusDeclined, 10);
    ASSERT_EQ(rows.size(), 2u) << "one row per opponent, the hidden status left out";
    EXPECT_EQ(rows[0].challenge.id, withC) << "most recently changed first";
    EXPECT_EQ(rows[1].challenge.id, withB);
    const GameRow& r = rows[1];
    EXPECT_EQ(r.challenge.previousId, old);
    EXPECT_EQ(r.challenge.challengerId, b);
    EXPECT_EQ(r.challenge.opponentId, me);
    EXPECT_EQ(r.challenge.turnId, me);
    EXPECT_FALSE(r.challenge.wonBy);
    EXPECT_EQ(r.challenge.status, kStatusSent);
    EXPECT_EQ(r.challenge.modifiedAt, kT + 2);
    EXPECT_EQ(r.opponent.id, b);
    EXPECT_EQ(r.opponent.name, "Bea");
    EXPECT_EQ(r.opponent.facebookId, "555");
    EXPECT_EQ(r.opponent.thumbnail, "http://pic/Bea");
    // The tally belongs to the viewer: b's one win counts as theirs in this player's list and as
    // b's own in the list asked for by b just below.
    EXPECT_EQ(r.myWins, 0);
    EXPECT_EQ(r.theirWins, 1);
    EXPECT_EQ(s.games(b, kStatusDeclined, 10)[0].myWins, 1);
    EXPECT_EQ(s.games(me, kStatusDeclined, 1).size(), 1u) << "the limit";
    // No game has this status, so nothing is left out and the declined game against d turns up as
    // the third row. Later cases use the same trick to see closed games.
    EXPECT_EQ(s.games(me, "no such status", 10).size(), 3u);
    // Same change time: the higher id first.
    update(s, [&] { auto x = *s.challenge(withB); x.modifiedAt = kT + 5; return x; }());
    EXPECT_EQ(s.games(me, kStatusDeclined, 10)[0].challenge.id, std::max(withB, withC));
    // The only game d has is the declined one, so the filter leaves d nothing.
    EXPECT_TRUE(s.games(d, kStatusDeclined, 10).empty());

    // List versions: both players of a change, or everyone who plays a player.
    auto v0 = gamesVersion(s, "me");
    ASSERT_TRUE(s.transact([&](Tx& tx) { return tx.bumpGames(me, b); }));
    auto v1 = gamesVersion(s, "me");
    // Only a difference is asked for: the contract does not say how far a bump moves the version.
    EXPECT_NE(v0, v1);
    // Names c, not the player watched. The open game between the two is what makes c's change
    // reach this player's list.
    ASSERT_TRUE(s.transact([&](Tx& tx) { return tx.bumpGamesOfOpponents(c); }));
    EXPECT_NE(gamesVersion(s, "me"), v1);
    auto v2 = gamesVersion(s, "me");
    // Both players named here are opponents of the one watched, but a bump of a pair must stay
    // with that pair.
    ASSERT_TRUE(s.transact([&](Tx& tx) { return tx.bumpGames(b, c); }));
    EXPECT_EQ(gamesVersion(s, "me"), v2) << "someone else's change";
}

void gamesToActOn(Store& s) {
    // The bot gets three games with the move on its side: one ripe, one too fresh and one
    // abandoned, so each condition of awaitingMove has a game that only it keeps out.
    Id bot = addUser(s, "Bot", "", true), a = addUser(s, "A"), b = addUser(s, "B"), c = addUser(s, "C");
    Id waiting = addGame(s, game(a, bot, kT));             // the bot's move
    Id recent = addGame(s, game(b, bot, kT + 100));        // too recent for the cutoff
    Challenge left = game(c, bot, kT);
    left.challengerStatus = kPlayerOut;                     // someone left it
    Id leftId = addGame(s, left);
    EXPECT_EQ(ids(s.awaitingMove(bot, kT + 50, kPlayerOut, 10)), std::vector<Id>{waiting});
    // The later game was changed at exactly kT + 100 and is now included, so the cutoff is
    // inclusive; the older game comes first, which the limit of 1 below relies on.
    EXPECT_EQ(ids(s.awaitingMove(bot, kT + 100, kPlayerOut, 10)), (std::vector<Id>{waiting, recent}));
    EXPECT_EQ(ids(s.awaitingMove(bot, kT + 100, kPlayerOut, 1)), std::vector<Id>{waiting});
    EXPECT_TRUE(s.awaitingMove(a, kT + 100, kPlayerOut, 10).empty()) << "not a's move";
    auto playing = s.unfinishedOpponents(bot, kPlayerOut);
    // Opponents come back in ascending id order. C is absent because that game was left, though it
    // has no result either.
    EXPECT_EQ(playing, (std::vector<Id>{std::min(a, b), std::max(a, b)}));
    // The same game seen from the other side: being unfinished does not depend on whose move it
    // is.
    EXPECT_EQ(s.unfinishedOpponents(a, kPlayerOut), std::vector<Id>{bot});

    // The bot answers a's game: it finished the pair's latest game.
    update(s, [&] { auto x = finished(*s.challenge(waiting), 100, a, kT + 10); x.turnId = bot; return x; }());
    EXPECT_EQ(ids(s.finishedByLast(bot, kT + 10, kPlayerOut, 10)), std::vector<Id>{waiting});
    EXPECT_TRUE(s.finishedByLast(a, kT + 10, kPlayerOut, 10).empty()) << "a did not make the last move";
    // The game was finished at kT + 10, so a cutoff one second earlier misses it while kT + 10
    // itself finds it.
    EXPECT_TRUE(s.finishedByLast(bot, kT + 9, kPlayerOut, 10).empty());
    // The finished game no longer waits for a move. Of the other two, one was changed after this
    // cutoff and the other was left, so nothing remains.
    EXPECT_TRUE(s.awaitingMove(bot, kT + 50, kPlayerOut, 10).empty());
    EXPECT_EQ(s.unfinishedOpponents(a, kPlayerOut), std::vector<Id>{});
    // Once a new game replaces it, it is no longer the latest.
    addGame(s, game(a, bot, kT + 20));
    // The cutoff of kT + 30 lies well past the finish at kT + 10, so only the new game can be the
    // reason for the empty answer.
    EXPECT_TRUE(s.finishedByLast(bot, kT + 30, kPlayerOut, 10).empty());
    (void)leftId;
}

void pushQueue(Store& s) {
    Id a = addUser(s, "A"), b = addUser(s, "B");
    ASSERT_TRUE(s.transact([&](Tx& tx) {
        // Queues m0 as a "challenge" and m1 and m2 as "poke", one second apart. The message id
        // passed in is 0; the ids read back below are the store's own and rise in queue order.
        for (int i = 0; i < 3; ++i)
            if (!tx.queuePush(PushMessage{0, b, i ? "poke" : "challenge", "m" + std::to_string(i), a, 7, kT + i}))
                return false;
        return tx.queuePush(PushMessage{0, a, "poke", "to a", b, 0, kT});
    }));
    std::vector<PushMessage> two;
    ASSERT_TRUE(s.transact([&](Tx& tx) {
        two = tx.pendingPush(b, 2);
        // Deletes up to and including this id, not just the one message: with m0 and m1 read,
        // passing m1's id clears both and leaves m2. A reader can so acknowledge a batch by its
        // last message.
        return tx.deletePush(b, two.back().id);
    }));
    ASSERT_EQ(two.size(), 2u);
    EXPECT_EQ(two[0].text, "m0") << "oldest first";
    EXPECT_EQ(two[0].kind, "challenge");
    EXPECT_EQ(two[0].userId, b);
    EXPECT_EQ(two[0].fromId, a);
    EXPECT_EQ(two[0].challengeId, 7);
    EXPECT_EQ(two[0].createdAt, kT);
    EXPECT_EQ(two[1].text, "m1");
    EXPECT_LT(two[0].id, two[1].id);
    std::vector<PushMessage> rest, ofA;
    ASSERT_TRUE(s.transact([&](Tx& tx) {
        rest = tx.pendingPush(b, 10);
        ofA = tx.pendingPush(a, 10);
        return true;
    }));
    ASSERT_EQ(rest.size(), 1u);
    EXPECT_EQ(rest[0].text, "m2");
    ASSERT_EQ(ofA.size(), 1u) << "another target's messages stay";
}

void pokes(Store& s) {
    Id a = addUser(s, "A"), b = addUser(s, "B");
    std::optional<Time> before, after, reverse;
    ASSERT_TRUE(s.transact([&](Tx& tx) {
        before = tx.lastPoke(a, b);
        // The second save for the same pair must replace the first instead of clashing with it;
        // the later time, kT + 30, is what the next transaction expects. A poke has a direction,
        // so nothing may appear for b poking a.
        return tx.savePoke(a, b, kT) && tx.savePoke(a, b, kT + 30);
    }));
    ASSERT_TRUE(s.transact([&](Tx& tx) {
        after = tx.lastPoke(a, b);
        reverse = tx.lastPoke(b, a);
        return true;
    }));
    EXPECT_FALSE(before);
    EXPECT_EQ(after, kT + 30);
    EXPECT_FALSE(reverse);
}

void rateBuckets(Store& s) {
    std::optional<RateBucket> before, after, other;
    ASSERT_TRUE(s.transact([&](Tx& tx) {
        before = tx.rateBucket("signin:10.0.0.1");
        // Saved twice under one key, so the second state, 4000 at kT + 1, must overwrite the first
        // instead of failing as a duplicate.
        return tx.saveRateBucket("signin:10.0.0.1", RateBucket{5000, kT}) &&
               tx.saveRateBucket("signin:10.0.0.1", RateBucket{4000, kT + 1});
    }));
    ASSERT_TRUE(s.transact([&](Tx& tx) {
        after = tx.rateBucket("signin:10.0.0.1");
        other = tx.rateBucket("signin:10.0.0.2");
        return true;
    }));
    EXPECT_FALSE(before);
    ASSERT_TRUE(after);
    EXPECT_EQ(after->milliTokens, 4000);
    EXPECT_EQ(after->updatedAt, kT + 1);
    EXPECT_FALSE(other) << "another key's bucket";
}

void submissions(Store& s) {
    Id a = addUser(s, "A"), b = addUser(s, "B");
    const std::string uid = "0123456789abcdef0123456789abcdef";
    std::optional<std::string> none, mine, theirs;
    ASSERT_TRUE(s.transact([&](Tx& tx) {
        // Looked up before anything is saved: a turn not seen yet answers with no value, which is
        // not an error and lets the transaction go on to save it.
        none = tx.submission(a, uid);
        return tx.saveSubmission(a, uid, R"({"msg":"Challenge submitted","challengeId":"9"})", kT);
    }));
    ASSERT_TRUE(s.transact([&](Tx& tx) {
        mine = tx.submission(a, uid);
        theirs = tx.submission(b, uid);
        return true;
    }));
    EXPECT_FALSE(none);
    EXPECT_EQ(mine, R"({"msg":"Challenge submitted","challengeId":"9"})");
    EXPECT_FALSE(theirs) << "a turn id is the player's own";
    // Unlike pokes and rate buckets, a second save under the same player and turn id is a failed
    // statement, so an answer once kept cannot be replaced by a later one.
    EXPECT_FALSE(s.transact([&](Tx& tx) { return tx.saveSubmission(a, uid, "again", kT); })) << "stored once";
}

// The ranking calls take a start time (0 for all time), the players to rank among ({} for
// everyone), a limit, and the caller whose own row is to be added (0 for none).
void singleScores(Store& s) {
    Id a = addUser(s, "A"), b = addUser(s, "B"), c = addUser(s, "C"), d = addUser(s, "D");
    std::optional<SingleScore> none;
    ASSERT_TRUE(s.transact([&](Tx& tx) {
        none = tx.singleScore(a);
        // a and c tie at 500, with a three days earlier. That one gap serves two checks: it puts a
        // above c in the full ranking and drops a from the ranking of the last 86400 seconds.
        return tx.saveSingleScore(a, {500, kT - 86400 * 3}) && tx.saveSingleScore(b, {900, kT}) &&
               tx.saveSingleScore(c, {500, kT - 10}) && tx.saveSingleScore(d, {100, kT});
    }));
    EXPECT_FALSE(none);
    std::optional<SingleScore> back;
    ASSERT_TRUE(s.transact([&](Tx& tx) {
        back = tx.singleScore(a);
        return true;
    }));
    EXPECT_EQ(back->best, 500);
    EXPECT_EQ(back->updatedAt, kT - 86400 * 3);
    // Best first; a tie goes to who reached it earlier.
    auto all = s.singleRanking(0, {}, 10, 0);
    EXPECT_EQ(ranks(all), (std::vector<std::pair<Id, int>>{{b, 1}, {a, 2}, {c, 3}, {d, 4}}));
    EXPECT_EQ(all[0].name, "B");
    EXPECT_EQ(all[0].value, 900);
    // Since a time; the caller's own row after the first rows with its real rank.
    EXPECT_EQ(ranks(s.singleRanking(kT - 86400, {}, 1, d)), (std::vector<std::pair<Id, int>>{{b, 1}, {d, 3}}));
    EXPECT_EQ(ranks(s.singleRanking(kT - 86400, {}, 1, a)), (std::vector<std::pair<Id, int>>{{b, 1}})) << "a is outside";
    // Among some players only.
    EXPECT_EQ(ranks(s.singleRanking(0, {d, c}, 10, 0)), (std::vector<std::pair<Id, int>>{{c, 1}, {d, 2}}));
    // With no time bound a counts again, which moves d from rank 3 to rank 4.
    EXPECT_EQ(ranks(s.singleRanking(0, {a, b, c, d}, 1, d)), (std::vector<std::pair<Id, int>>{{b, 1}, {d, 4}}));
}

void winsAndMultiRanking(Store& s) {
    Id a = addUser(s, "A"), b = addUser(s, "B"), c = addUser(s, "C");
    addGame(s, game(a, b, kT));
    addGame(s, game(c, b, kT));
    ASSERT_TRUE(s.transact([&](Tx& tx) {
        // One win of b's is two days old and the rest are from kT, so b leads over all time with 2
        // but is level with a and c, at 1 each, for today alone.
        return tx.addWin(b, a, kT - 86400 * 2) && tx.addWin(b, a, kT) && tx.addWin(a, b, kT) && tx.addWin(c, b, kT);
    }));
    auto rows = s.games(b, kStatusDeclined, 10);
    for (const auto& r : rows) {
        // Both games changed at the same time, so rows are told apart by opponent here instead of
        // by position.
        if (r.opponent.id == a) {
            EXPECT_EQ(r.myWins, 2);
            EXPECT_EQ(r.theirWins, 1);
        } else {
            EXPECT_EQ(r.myWins, 0);
            EXPECT_EQ(r.theirWins, 1);
        }
    }
    auto all = s.multiRanking(0, {}, 10, 0);
    EXPECT_EQ(ranks(all), (std::vector<std::pair<Id, int>>{{b, 1}, {std::min(a, c), 2}, {std::max(a, c), 3}}));
    EXPECT_EQ(all[0].value, 2);
    // From today's UTC day: b won once today, as did a and c; ties by id.
    auto today = s.multiRanking(kT - kT % 86400, {}, 10, 0);
    // kT is 80,000 seconds into its UTC day, so today starts at 1,699,920,000 and the win from two
    // days before is out.
    ASSERT_EQ(today.size(), 3u);
    EXPECT_EQ(today[0].value, 1);
    EXPECT_EQ(today[0].userId, std::min({a, b, c}));
    EXPECT_EQ(ranks(s.multiRanking(0, {}, 1, c)), (std::vector<std::pair<Id, int>>{{b, 1}, {c, 3}}));
    // Ranks are counted afresh within the chosen players: a is 2 among everyone but 1 here. The
    // order in which the players are named plays no part.
    EXPECT_EQ(ranks(s.multiRanking(0, {c, a}, 10, 0)), (std::vector<std::pair<Id, int>>{{a, 1}, {c, 2}}));
}

// The periods: a win counts from its own UTC day on, in every period that starts on or
// before that day and at most 29 days before today.
void multiRankingPeriods(Store& s) {
    Id a = addUser(s, "A"), b = addUser(s, "B"), c = addUser(s, "C"), d = addUser(s, "D");
    const Time today = kT - kT % 86400;
    const Time day = 86400;
    addGame(s, game(a, b, kT));
    addGame(s, game(c, d, kT));
    ASSERT_TRUE(s.transact([&](Tx& tx) {
        // The wins sit on the edges of the periods. For a: one day too old for the month, the
        // month's first second, the last second of the week's first day, and now. Both of b's fall
        // on the day before the week starts; c has one on the month's first day and one at today's
        // first second.
        return tx.addWin(a, b, today - 30 * day + 5) && tx.addWin(a, b, today - 29 * day) &&
               tx.addWin(a, b, today - 6 * day + 86399) && tx.addWin(a, b, kT) && tx.addWin(b, a, today - 7 * day) &&
               tx.addWin(b, a, today - 7 * day + 1) && tx.addWin(c, d, today - 29 * day + 3) && tx.addWin(c, d, today);
    }));
    // Today is itself one of the days, so 30 days start 29 days back and 7 days start 6 days back.
    const Time month = today - 29 * day, week = today - 6 * day;
    // The month: a 3 (not the win 30 days ago), b 2, c 2 (ties by id).
    auto m = s.multiRanking(month, {}, 10, 0);
    EXPECT_EQ(ranks(m), (std::vector<std::pair<Id, int>>{{a, 1}, {b, 2}, {c, 3}}));
    ASSERT_EQ(m.size(), 3u);
    EXPECT_EQ(m[0].value, 3);
    EXPECT_EQ(m[1].value, 2);
    EXPECT_EQ(m[2].value, 2);
    // The week: a 2, c 1; b's wins were the day before it.
    auto w = s.multiRanking(week, {}, 10, 0);
    EXPECT_EQ(ranks(w), (std::vector<std::pair<Id, int>>{{a, 1}, {c, 2}}));
    EXPECT_EQ(w[0].value, 2);
    // Today: a and c once each.
    EXPECT_EQ(ranks(s.multiRanking(today, {}, 10, 0)), (std::vector<std::pair<Id, int>>{{a, 1}, {c, 2}}));
    // The caller's own row at its rank, from the month's totals; a caller with no win in
    // the period has none.
    EXPECT_EQ(ranks(s.multiRanking(month, {}, 1, c)), (std::vector<std::pair<Id, int>>{{a, 1}, {c, 3}}));
    // b has month wins but none in the week, so no row is added for b, not even one with a total
    // of 0.
    EXPECT_EQ(ranks(s.multiRanking(week, {}, 1, b)), (std::vector<std::pair<Id, int>>{{a, 1}}));
    EXPECT_EQ(ranks(s.multiRanking(month, {}, 1, d)), (std::vector<std::pair<Id, int>>{{a, 1}}));
    // Among some players only.
    EXPECT_EQ(ranks(s.multiRanking(month, {c, b, d}, 10, 0)), (std::vector<std::pair<Id, int>>{{b, 1}, {c, 2}}));
    EXPECT_EQ(s.multiRanking(month, {c, b}, 10, 0)[1].value, 2);
    // A later win moves the totals of every period it falls in, and no other.
    ASSERT_TRUE(s.transact([&](Tx& tx) { return tx.addWin(b, a, kT); }));
    // The new win gives b 1 for the week, level with c; the lower id goes first, so c slips from 2
    // to 3.
    EXPECT_EQ(ranks(s.multiRanking(week, {}, 10, 0)), (std::vector<std::pair<Id, int>>{{a, 1}, {b, 2}, {c, 3}}));
    // For the month b rises from 2 to 3 and draws level with a, yet stays second because ties go
    // by id.
    EXPECT_EQ(s.multiRanking(month, {}, 10, 0)[1].value, 3);
    EXPECT_EQ(s.multiRanking(month, {}, 10, 0)[1].userId, b);
}

//-- quotas and clean-up ---------------------------------------------------------------------

bool sessionExists(Store& s, const std::string& keyHash) {
    // Only a definite Yes counts as existing; whatever else the lookup answers reads as absent.
    Session row;
    return s.session(keyHash, row) == Store::Found::Yes;
}

std::vector<std::string> texts(const std::vector<PushMessage>& ms) {
    std::vector<std::string> out;
    for (const auto& m : ms) out.push_back(m.text);
    return out;
}

void sessionsTrimmedPerAccount(Store& s) {
    Id u = addUser(s, "A"), v = addUser(s, "B");
    // Made in this order, one second apart; another account's key among them.
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(s.transact([&](Tx& tx) { return tx.insertSession("u" + std::to_string(i), u, kT + i); }));
    // Older than each of u's keys, so a trim that forgot to look at the account would remove this
    // one first.
    ASSERT_TRUE(s.transact([&](Tx& tx) { return tx.insertSession("v0", v, kT - 100); }));
    Session row;
    ASSERT_EQ(s.session("u3", row), Store::Found::Yes);
    EXPECT_EQ(row.createdAt, kT + 3);
    ASSERT_TRUE(s.transact([&](Tx& tx) { return tx.trimSessions(u, 2); }));
    // The keys were made at kT to kT + 4, so keeping two leaves u3 and u4, the newest.
    for (int i = 0; i < 5; ++i) EXPECT_EQ(sessionExists(s, "u" + std::to_string(i)), i >= 3) << "u" << i;
    EXPECT_TRUE(sessionExists(s, "v0")) << "another account's oldest key";
    // Trimming an account that is already at its limit must succeed and remove nothing, so it can
    // be repeated freely.
    ASSERT_TRUE(s.transact([&](Tx& tx) { return tx.trimSessions(u, 2); }));
    EXPECT_TRUE(sessionExists(s, "u3") && sessionExists(s, "u4")) << "nothing beyond the keep";
}

void sessionsPrunedWhenOut(Store& s) {
    Id u = addUser(s, "A");
    struct Key {
        const char* hash;
        Time made, used;
        // What is expected once the prunings below have finished, not after the first one, which
        // is held back by its limit.
        bool stays;
    } keys[] = {
        {"unused", kT - 500, kT - 500, false},                                      // unused since before the cut
        {"older", kT - 900, kT - 900, false},  {"used", kT - 5000, kT - 10, true},  // made long ago, used since
        {"edge", kT - 100, kT - 100, true},  // used exactly at the cut: not before it
        {"fresh", kT - 1, kT - 1, true},
    };
    for (const Key& k : keys) {
        ASSERT_TRUE(s.transact([&](Tx& tx) { return tx.insertSession(k.hash, u, k.made); }));
        // Keys are inserted with the time they were made as their last use, so a touch is what
        // separates the two. It matters for "used": made at kT - 5000, it would be pruned if its
        // age counted instead of its use at kT - 10.
        s.touchSession(k.hash, u, k.used, [](bool) {});
    }
    ASSERT_TRUE(s.transact([](Tx&) { return true; }));  // after the touches
    int removed = -1;
    ASSERT_TRUE(s.transact([&](Tx& tx) { return tx.pruneSessions(kT - 100, 1, removed); }));
    EXPECT_EQ(removed, 1) << "the limit";
    // Two keys lie before the cut, last used at kT - 900 and kT - 500. A limit of 1 must take the
    // first of them, although "unused" was inserted earlier.
    EXPECT_FALSE(sessionExists(s, "older")) << "the least recently used first";
    EXPECT_TRUE(sessionExists(s, "unused"));
    ASSERT_TRUE(s.transact([&](Tx& tx) { return tx.pruneSessions(kT - 100, 10, removed); }));
    EXPECT_EQ(removed, 1);
    for (const Key& k : keys) EXPECT_EQ(sessionExists(s, k.hash), k.stays) << k.hash;
    ASSERT_TRUE(s.transact([&](Tx& tx) { return tx.pruneSessions(kT - 100, 10, removed); }));
    // The count still held 1 from the pruning before, so this also shows that it is set when
    // nothing was removed.
    EXPECT_EQ(removed, 0);
}

void pushQueueTrimmedPerTarget(Store& s) {
    Id a = addUser(s, "A"), b = addUser(s, "B");
    ASSERT_TRUE(s.transact([&](Tx& tx) {
        for (int i = 0; i < 5; ++i)
            if (!tx.queuePush(PushMessage{0, b, "poke", "m" + std::to_string(i), a, 0, kT + i})) return false;
        // Queues and trims in one transaction, so the trim has to see rows not committed yet. The
        // message to a is older than those to b and would be the first to go if the trim ignored
        // the target.
        return tx.queuePush(PushMessage{0, a, "poke", "to a", b, 0, kT - 10}) && tx.trimPush(b, 3);
    }));
    std::vector<PushMessage> ofB, ofA;
    ASSERT_TRUE(s.transact([&](Tx& tx) {
        ofB = tx.pendingPush(b, 10);
        ofA = tx.pendingPush(a, 10);
        // Runs after both queues were read, so its effect on a's single message shows only in the
        // next transaction.
        return tx.trimPush(a, 3);
    }));
    EXPECT_EQ(texts(ofB), (std::vector<std::string>{"m2", "m3", "m4"})) << "the newest kept, oldest first";
    EXPECT_EQ(texts(ofA), std::vector<std::string>{"to a"}) << "another target's queue";
    ASSERT_TRUE(s.transact([&](Tx& tx) {
        ofA = tx.pendingPush(a, 10);
        return true;
    }));
    EXPECT_EQ(ofA.size(), 1u) << "a queue within the keep loses nothing";
}

// Kept answers, rate buckets and pokes go by age, oldest first, a bounded number at a time.
void agedRowsPruned(Store& s) {
    Id a = addUser(s, "A"), b = addUser(s, "B"), c = addUser(s, "C");
    ASSERT_TRUE(s.transact([&](Tx& tx) {
        // Each kind gets rows aged 300, 400 and 100 seconds against a cut at 200. The 300 is
        // written before the 400, so removing in order of insertion instead of age would be
        // noticed.
        return tx.saveSubmission(a, "t-old", "x", kT - 300) && tx.saveSubmission(a, "t-older", "x", kT - 400) &&
               tx.saveSubmission(b, "t-new", "x", kT - 100) &&
               tx.saveRateBucket("signin:old", RateBucket{1000, kT - 300}) &&
               tx.saveRateBucket("signin:older", RateBucket{1000, kT - 400}) &&
               tx.saveRateBucket("signin:new", RateBucket{1000, kT - 100}) && tx.savePoke(a, b, kT - 300) &&
               tx.savePoke(a, c, kT - 400) && tx.savePoke(b, a, kT - 100);
    }));
    // Couples each pruning with a way to see which of its three rows remain, so that one loop can
    // put the three kinds through the same steps.
    struct Kind {
        const char* what;
        std::function<bool(Tx&, int, int&)> prune;
        std::function<std::vector<bool>(Tx&)> present;  // old, older, new
    } kinds[] = {
        {"submissions", [](Tx& tx, int limit, int& n) { return tx.pruneSubmissions(kT - 200, limit, n); },
         [&](Tx& tx) {
             return std::vector<bool>{tx.submission(a, "t-old").has_value(), tx.submission(a, "t-older").has_value(),
                                      tx.submission(b, "t-new").has_value()};
         }},
        {"rate buckets", [](Tx& tx, int limit, int& n) { return tx.pruneRateBuckets(kT - 200, limit, n); },
         [](Tx& tx) {
             return std::vector<bool>{tx.rateBucket("signin:old").has_value(),
                                      tx.rateBucket("signin:older").has_value(),
                                      tx.rateBucket("signin:new").has_value()};
         }},
        {"pokes", [](Tx& tx, int limit, int& n) { return tx.prunePokes(kT - 200, limit, n); },
         [&](Tx& tx) {
             return std::vector<bool>{tx.lastPoke(a, b).has_value(), tx.lastPoke(a, c).has_value(),
                                      tx.lastPoke(b, a).has_value()};
         }},
    };
    for (const Kind& k : kinds) {
        SCOPED_TRACE(k.what);
        std::vector<bool> after1, after2;
        int first = -1, second = -1;
        ASSERT_TRUE(s.transact([&](Tx& tx) { return k.prune(tx, 1, first); }));
        ASSERT_TRUE(s.transact([&](Tx& tx) {
            // Read before the second pruning in the same transaction, so it shows the state the
            // first one left behind.
            after1 = k.present(tx);
            return k.prune(tx, 10, second);
        }));
        ASSERT_TRUE(s.transact([&](Tx& tx) {
            after2 = k.present(tx);
            return true;
        }));
        EXPECT_EQ(first, 1);
        // With room for one removal, the row aged 400 goes and the one aged 300 waits for the next
        // round.
        EXPECT_EQ(after1, (std::vector<bool>{true, false, true})) << "the oldest first";
        EXPECT_EQ(second, 1);
        EXPECT_EQ(after2, (std::vector<bool>{false, false, true}));
    }
}

// Runs a pruning that looks at `limit` rows a step until its cursor is back at the start.
int pruneAll(Store& s, const std::function<bool(Tx&, SweepCursor&, int&)>& prune, int& steps) {
    SweepCursor from;
    int total = 0;
    // Counts the transactions that left the cursor short of the start; the last one is not
    // counted, so a sweep done in one go gives 0. It also ends the loop after 100 transactions if
    // the cursor never comes back.
    steps = 0;
    do {
        int n = 0;
        SweepCursor next = from;
        EXPECT_TRUE(s.transact([&](Tx& tx) {
            // Reset inside the function: should transact run it more than once, each run starts
            // from the same cursor and not from where an undone run had moved it.
            next = from;
            return prune(tx, next, n);
        }));
        // The cursor moves on only after the transaction. Back at zero time and id it means the
        // sweep is complete, which is also how it starts, hence a loop that tests at its end.
        from = next;
        total += n;
    } while ((from.at != 0 || from.id != 0) && ++steps < 100);
    return total;
}

void replacedGamesPruned(Store& s) {
    Id a = addUser(s, "A"), b = addUser(s, "B"), c = addUser(s, "C");
    // Makes a game both players have left, finished first when `answered` is set, with the
    // challenger as the winner. The change time is set last so that both forms carry `at`, the age
    // the pruning goes by.
    auto closed = [](Challenge g, bool answered, Time at) {
        g.status = kStatusDeclined;
        g.challengerStatus = g.opponentStatus = kPlayerOut;
        if (answered) g = finished(g, 100, g.challengerId, at);
        g.modifiedAt = at;
        return g;
    };
    // a-b: two games replaced long ago, one replaced just now, then the latest.
    Id replaced1 = addGame(s, game(a, b, kT - 900));
    update(s, closed(*s.challenge(replaced1), false, kT - 800));
    Id replaced2 = addGame(s, game(a, b, kT - 800));
    update(s, closed(*s.challenge(replaced2), false, kT - 700));
    Id recent = addGame(s, game(b, a, kT - 700));
    // Replaced like the two before it, but changed 10 seconds before kT and so after the cut at kT
    // - 100; age alone protects it.
    update(s, closed(*s.challenge(recent), false, kT - 10));
    Id latest = addGame(s, game(a, b, kT - 10));
    // a-c: the latest game closed unfinished (both left it): the series still needs it. An
    // earlier one finished and discarded by both.
    Id discardedFinished = addGame(s, game(a, c, kT - 900));
    update(s, closed(*s.challenge(discardedFinished), true, kT - 850));
    Id closedLatest = addGame(s, game(c, a, kT - 850));
    update(s, closed(*s.challenge(closedLatest), false, kT - 800));

    int steps = 0;
    int removed = pruneAll(
        s, [&](Tx& tx, SweepCursor& from, int& n) { return tx.pruneReplacedGames(kT - 100, from, 1, n); }, steps);
    // Only replaced1 and replaced2 meet all the conditions: left by both, without a result, older
    // than the cut and no longer their pair's latest.
    EXPECT_EQ(removed, 2);
    // Three games are closed, unfinished and older than the cut: the two removed and closedLatest.
    // The last is looked at and kept, so the cursor has to move past rows it does not delete or
    // the sweep would never end.
    EXPECT_GE(steps, 3) << "one closed unfinished game looked at per step";
    EXPECT_FALSE(s.challenge(replaced1));
    EXPECT_FALSE(s.challenge(replaced2));
    for (Id kept : {recent, latest, discardedFinished, closedLatest}) EXPECT_TRUE(s.challenge(kept)) << kept;
    EXPECT_EQ(s.games(a, "no such status", 10).size(), 2u) << "both series still have their latest game";
    // A second sweep finds nothing more to remove, this time with room for 10 rows a step.
    EXPECT_EQ(pruneAll(
                  s, [&](Tx& tx, SweepCursor& from, int& n) { return tx.pruneReplacedGames(kT - 100, from, 10, n); },
                  steps),
              0);
}

void guestsPruned(Store& s) {
    const Time old = kT - 1000, cut = kT - 500;
    // Two guests to be removed, followed by accounts that each have one reason to stay: a game, a
    // score, a Facebook id, being a bot, or activity at or after the cut.
    Id idle = addUser(s, "Guest_idle", "", false, old);
    Id idle2 = addUser(s, "Guest_idle2", "", false, old + 1);
    Id played = addUser(s, "Guest_played", "", false, old);
    Id scored = addUser(s, "Guest_scored", "", false, old);
    Id facebook = addUser(s, "Fay", "4242", false, old);
    Id bot = addUser(s, "Bot", "", true, old);
    // Last active exactly at the cut, which does not count as before it.
    Id recent = addUser(s, "Guest_recent", "", false, cut);
    Id other = addUser(s, "Other", "", false, kT);
    addGame(s, game(played, other, old));
    // A session, a queued message and a kept answer do not save the idle guest, unlike a score or
    // a game; they must disappear along with the account. The message this guest sent sits in
    // another player's queue and has to stay.
    ASSERT_TRUE(s.transact([&](Tx& tx) {
        return tx.saveSingleScore(scored, {100, old}) && tx.insertSession("idle-key", idle, old) &&
               tx.queuePush(PushMessage{0, idle, "poke", "hi", other, 0, old}) &&
               tx.queuePush(PushMessage{0, other, "poke", "from idle", idle, 0, old}) &&
               tx.saveSubmission(idle, "turn", "x", old) && tx.insertSession("other-key", other, kT);
    }));

    int steps = 0;
    // Two accounts a step while more than two are old enough, so the sweep has to carry its cursor
    // across accounts it keeps.
    int removed = pruneAll(
        s, [&](Tx& tx, SweepCursor& from, int& n) { return tx.pruneGuests(cut, from, 2, n); }, steps);
    EXPECT_EQ(removed, 2);
    EXPECT_FALSE(s.user(idle));
    EXPECT_FALSE(s.user(idle2));
    for (Id kept : {played, scored, facebook, bot, recent, other}) EXPECT_TRUE(s.user(kept)) << kept;
    EXPECT_FALSE(sessionExists(s, "idle-key"));
    EXPECT_TRUE(sessionExists(s, "other-key"));
    std::vector<PushMessage> toIdle, toOther;
    std::optional<std::string> kept;
    ASSERT_TRUE(s.transact([&](Tx& tx) {
        // Asks by the id of the account that is gone, to find rows left behind without an owner.
        toIdle = tx.pendingPush(idle, 10);
        toOther = tx.pendingPush(other, 10);
        kept = tx.submission(idle, "turn");
        return true;
    }));
    EXPECT_TRUE(toIdle.empty());
    EXPECT_EQ(texts(toOther), std::vector<std::string>{"from idle"}) << "another player's queue";
    EXPECT_FALSE(kept);
    EXPECT_EQ(s.games(other, "no such status", 10).size(), 1u);
}

// The multiplayer rankings against a full sort of the same wins, before and after the
// clock passes midnight three times: enough players for three blocks of ids, few distinct
// totals (so ties cross the blocks), wins on the 35 days up to today at every time of day.
struct Win {
    Id winner;
    Time at;
};

// Where each period starts at `now`, as the rankings ask: today, the last 7 and 30 UTC
// days, all time.
std::vector<Time> periodsAt(Time now) {
    // For kT this gives 1,699,920,000, the midnight 80,000 seconds before it.
    Time today = now - now % 86400;
    return {today, today - 6 * 86400, today - 29 * 86400, 0};
}

// Every player with wins since `since`, most first, ties by id; with their totals.
std::vector<RankRow> sortedByHand(const std::vector<Win>& wins, Time since, Time now, const std::vector<Id>& among) {
    std::map<Id, std::int64_t> totals;
    // Whole days on both sides: the start is rounded down to its midnight and the end is the
    // midnight after `now`. At kT the end is 1,700,006,400, so the rest of today counts and
    // tomorrow does not.
    Time firstDay = since - since % 86400, end = now - now % 86400 + 86400;
    for (const auto& w : wins)
        if (w.at >= firstDay && w.at < end &&
            (among.empty() || std::find(among.begin(), among.end(), w.winner) != among.end()))
            ++totals[w.winner];
    // The map hands the players over in ascending id order and the stable sort keeps that order
    // among equal totals, which is what settles ties by id.
    std::vector<RankRow> rows;
    for (auto [id, n] : totals) rows.push_back(RankRow{id, "", n, 0});
    std::stable_sort(rows.begin(), rows.end(), [](const RankRow& a, const RankRow& b) { return a.value > b.value; });
    // Ranks are plain positions, so tied players get different numbers: totals of 2, 1 and 1 rank
    // 1, 2 and 3.
    for (std::size_t i = 0; i < rows.size(); ++i) rows[i].rank = static_cast<int>(i + 1);
    return rows;
}

// Leaves the name out, because the rows worked out by hand carry none.
std::vector<std::tuple<Id, int, std::int64_t>> rankValues(const std::vector<RankRow>& rows) {
    std::vector<std::tuple<Id, int, std::int64_t>> out;
    for (const auto& r : rows) out.emplace_back(r.userId, r.rank, r.value);
    return out;
}

void checkRankings(Store& s, const std::vector<Win>& wins, const std::vector<Id>& players, Time now) {
    for (Time since : periodsAt(now)) {
        SCOPED_TRACE("period from " + std::to_string(since) + " at " + std::to_string(now));
        auto all = sortedByHand(wins, since, now, {});
        std::vector<RankRow> top(all.begin(), all.begin() + std::min<std::size_t>(10, all.size()));
        EXPECT_EQ(rankValues(s.multiRanking(since, {}, 10, 0)), rankValues(top));
        // Players without a win in the period are missing here, which below means that no row of
        // their own is expected.
        std::map<Id, RankRow> byId;
        for (const auto& r : all) byId[r.userId] = r;
        // Callers through the table and on both sides of each block boundary.
        std::vector<Id> callers;
        for (std::size_t i = 0; i < players.size(); i += 13) callers.push_back(players[i]);
        for (Id edge : {Id(1023), Id(1024), Id(1025), Id(2047), Id(2048), Id(2049)})
            if (std::find(players.begin(), players.end(), edge) != players.end()) callers.push_back(edge);
        for (Id self : callers) {
            auto want = top;
            auto mine = byId.find(self);
            // A caller within the first ten is already in the list, so the own row is added only
            // from rank 11 on; adding it regardless would expect it twice.
            if (mine != byId.end() && mine->second.rank > 10) want.push_back(mine->second);
            ASSERT_EQ(rankValues(s.multiRanking(since, {}, 10, self)), rankValues(want)) << "caller " << self;
        }
        // Other lengths of the list, the largest the game asks for and past it.
        Id middle = players[players.size() / 2];
        for (int limit : {1, 37, 100, 101, 250}) {
            std::vector<RankRow> want(all.begin(), all.begin() + std::min<std::size_t>(limit, all.size()));
            auto mine = byId.find(middle);
            if (mine != byId.end() && mine->second.rank > limit) want.push_back(mine->second);
            EXPECT_EQ(rankValues(s.multiRanking(since, {}, limit, middle)), rankValues(want)) << "limit " << limit;
        }
        // Among some of them, the caller one of them.
        std::vector<Id> among;
        // Takes every 17th player from index 5, 153 of the 2,600, spread over the whole range of
        // ids.
        for (std::size_t i = 5; i < players.size(); i += 17) among.push_back(players[i]);
        auto friends = sortedByHand(wins, since, now, among);
        auto want = std::vector<RankRow>(friends.begin(), friends.begin() + std::min<std::size_t>(5, friends.size()));
        Id self = among[among.size() / 2];
        // The rank here is the one among the chosen players, so the caller's place in the full
        // ranking does not matter.
        for (const auto& r : friends)
            if (r.userId == self && r.rank > 5) want.push_back(r);
        EXPECT_EQ(rankValues(s.multiRanking(since, among, 5, self)), rankValues(want));
    }
}

void multiRankingsMatchAFullSort(Store& s) {
    // This clock is not handed to the store. It only dates the wins and sets the period starts
    // passed to the queries, so moving it is enough to play a change of day.
    ManualClock clock(kT);
    std::vector<Id> players;
    ASSERT_TRUE(s.transact([&](Tx& tx) {
        // Emptied at the start so that ids from a run that was rolled back do not linger if
        // transact runs the function again.
        players.clear();
        for (int i = 0; i < 2600; ++i) {
            Id id = tx.insertUser(NewAccount{"P" + std::to_string(i), "", "", "", "", false}, kT);
            if (!id) return false;
            players.push_back(id);
        }
        return true;
    }));
    std::vector<Win> wins;
    // Gives each player a fixed, repeatable number of wins, so a failure can be reproduced; `salt`
    // shifts the pattern between rounds. The same wins go to the store and into the list that the
    // sort by hand uses.
    auto play = [&](int salt) {
        Time today = clock.now() - clock.now() % 86400;
        std::vector<Win> more;
        for (std::size_t i = 0; i < players.size(); ++i) {
            // From 0 to 4 wins, so ties are plentiful and a fifth of the players have none. Player
            // 10 with salt 3 gets 73 % 5 = 3.
            int n = static_cast<int>((i * 7 + salt) % 5);
            for (int j = 0; j < n; ++j) {
                // Spreads the wins over today and the 34 days before. For player 10 with salt 3
                // the first win lands 313 % 35 = 33 days back, inside the all-time ranking but
                // outside the month.
                Time day = today - static_cast<Time>((i * 31 + j * 11 + salt) % 35) * 86400;
                // Held to the current time, since a time of day picked for today may not have come
                // yet.
                Time at = std::min(clock.now(), day + static_cast<Time>((i * 977 + j * 4099) % 86400));
                if (i % 19 == 0) at = day + (j % 2 ? 86399 : 0);  // the first and last second of a day
                // The limit is applied again because the edge-of-day rule above can pick today's
                // last second, which is still ahead.
                more.push_back(Win{players[i], std::min(at, clock.now())});
            }
        }
        // A transaction per few wins, as players win: one long one would make PostgreSQL
        // keep every version of the busiest count rows.
        for (std::size_t from = 0; from < more.size(); from += 50)
            ASSERT_TRUE(s.transact([&](Tx& tx) {
                for (std::size_t i = from; i < std::min(more.size(), from + 50); ++i)
                    if (!tx.addWin(more[i].winner, more[i].winner == players[0] ? players[1] : players[0], more[i].at))
                        return false;
                return true;
            }));
        wins.insert(wins.end(), more.begin(), more.end());
    };
    play(3);
    checkRankings(s, wins, players, clock.now());
    // Past midnight: the periods start a day later, before and after the next wins.
    clock.advance(86400 - clock.now() % 86400);
    // The clock moved 6,400 seconds and stands exactly at midnight. With no win written in
    // between, today's ranking must be empty and the longer periods must have let their oldest day
    // go.
    checkRankings(s, wins, players, clock.now());
    // Two more midnights and an hour, so the next wins are played at 01:00 and those drawn for
    // later today are moved back to that time.
    clock.advance(2 * 86400 + 3600);
    play(1);
    checkRankings(s, wins, players, clock.now());
}

// A win counts in a period from its own UTC day on: its last second and the next day's
// first second fall in different days, and the month lets a day go at midnight.
void multiRankingRollsOverAtMidnight(Store& s) {
    Id a = addUser(s, "A"), b = addUser(s, "B"), c = addUser(s, "C");
    const Time day0 = kT - kT % 86400;
    // The last second of day 0; the single second added below is all that parts the wins of a and
    // c from those of b.
    ManualClock clock(day0 + 86399);
    ASSERT_TRUE(s.transact([&](Tx& tx) { return tx.addWin(a, b, clock.now()) && tx.addWin(c, b, clock.now()); }));
    clock.advance(1);
    ASSERT_TRUE(s.transact([&](Tx& tx) { return tx.addWin(b, a, clock.now()) && tx.addWin(b, a, clock.now()); }));
    using Rows = std::vector<std::tuple<Id, int, std::int64_t>>;
    // `filter` is an index into periodsAt, and the limit is 1, so a second row in the answer can
    // only be the caller's own.
    auto at = [&](int filter, Id self) {
        return rankValues(s.multiRanking(periodsAt(clock.now())[filter], {}, 1, self));
    };
    const int daily = 0, monthly = 2;
    // a won one second before midnight, so today's ranking holds b alone and adds no row for a.
    EXPECT_EQ(at(daily, a), (Rows{{b, 1, 2}}));
    // a and c have one win each behind b's two; a has the lower id, which leaves c at rank 3.
    EXPECT_EQ(at(monthly, c), (Rows{{b, 1, 2}, {c, 3, 1}}));
    // The last second of the month that still holds day 0, then the first that does not.
    clock.advance(29 * 86400 - 1);
    // Today is now day 29, whose month starts 29 days earlier, on day 0 itself, so nothing has
    // changed yet.
    EXPECT_EQ(at(monthly, c), (Rows{{b, 1, 2}, {c, 3, 1}}));
    clock.advance(1);
    // One second later the month starts on day 1. The wins of a and c drop out with no write to
    // the store, while b's, made at the first second of day 1, remain.
    EXPECT_EQ(at(monthly, c), (Rows{{b, 1, 2}}));
    EXPECT_EQ(rankValues(s.multiRanking(periodsAt(clock.now())[monthly], {a, b, c}, 10, a)), (Rows{{b, 1, 2}}));
    // A win on the new day brings a back, after b.
    ASSERT_TRUE(s.transact([&](Tx& tx) { return tx.addWin(a, c, clock.now()); }));
    // Only the new win counts for a, whose win on day 0 is no longer in the month.
    EXPECT_EQ(at(monthly, a), (Rows{{b, 1, 2}, {a, 2, 1}}));
    EXPECT_EQ(at(daily, a), (Rows{{a, 1, 1}}));
    // All time keeps every win: a and b 2 each (ties by id), c 1.
    EXPECT_EQ(rankValues(s.multiRanking(0, {}, 10, 0)),
              (Rows{{std::min(a, b), 1, 2}, {std::max(a, b), 2, 2}, {c, 3, 1}}));
    clock.advance(30 * 86400);
    // The newest win is now 30 days old, one more than the month reaches back.
    EXPECT_TRUE(s.multiRanking(periodsAt(clock.now())[monthly], {}, 10, c).empty());
}

//------------------------------------------------------------------------------------------
// The table, and one test per backend and case.

struct ContractCase {
    const char* name;
    // Returns void because the fatal ASSERT macros leave the function with a plain return.
    void (*run)(Store&);
};

// A case runs only if it is listed here, and its name becomes the test's name under each backend.
const ContractCase kCases[] = {
    {"AccountsRoundTrip", accountsRoundTrip},
    {"AccountQueries", accountQueries},
    {"Sessions", sessions},
    {"TransactionsCommitWholeOrNotAtAll", transactionsCommitWholeOrNotAtAll},
    {"ChallengesRoundTrip", challengesRoundTrip},
    {"SeriesLatestGame", seriesLatestGame},
    {"GamesList", gamesList},
    {"GamesToActOn", gamesToActOn},
    {"PushQueue", pushQueue},
    {"Pokes", pokes},
    {"RateBuckets", rateBuckets},
    {"Submissions", submissions},
    {"SingleScores", singleScores},
    {"WinsAndMultiRanking", winsAndMultiRanking},
    {"MultiRankingPeriods", multiRankingPeriods},
    {"SessionsTrimmedPerAccount", sessionsTrimmedPerAccount},
    {"SessionsPrunedWhenOut", sessionsPrunedWhenOut},
    {"PushQueueTrimmedPerTarget", pushQueueTrimmedPerTarget},
    {"AgedRowsPruned", agedRowsPruned},
    {"ReplacedGamesPruned", replacedGamesPruned},
    {"GuestsPruned", guestsPruned},
    {"MultiRankingsMatchAFullSort", multiRankingsMatchAFullSort},
    {"MultiRankingRollsOverAtMidnight", multiRankingRollsOverAtMidnight},
};

template <class Backend>
class ContractTest : public ::testing::Test {
public:
    // Keeps a reference, not a copy, so the case has to outlive the test; entries of kCases do, as
    // they last for the whole program.
    explicit ContractTest(const ContractCase& c) : case_(c) {}
    void TestBody() override {
        // Declared before the store, so it is destroyed after it: the store closes its files
        // before their directory is removed.
        qvtest::TempDir dir;
        std::string error;
        auto store = Backend::open(dir.path(), error);
        // Stops the case here when there is no store, before the pointer is used, and shows the
        // backend's own reason.
        ASSERT_TRUE(store) << Backend::kName << ": " << error;
        case_.run(*store);
    }

private:
    const ContractCase& case_;
};

template <class Backend>
void registerBackend() {
    std::string suite = std::string("ServerStoreContract/") + Backend::kName;
    // The factory below runs long after this loop has ended. Its captured reference stays good
    // because it refers to the element of kCases, not to a copy local to the loop.
    for (const ContractCase& c : kCases)
        ::testing::RegisterTest(suite.c_str(), c.name, nullptr, nullptr, __FILE__, __LINE__,
                                [&c]() -> ::testing::Test* { return new ContractTest<Backend>(c); });
}

// Initialised before main, because GoogleTest needs its tests registered before it starts running
// them. The value itself carries nothing; the initialiser is there for its effect.
const bool kRegistered = [] {
    // The tuple's values serve only to name their types: the fold registers the whole table once
    // for each backend, so a type added to StoreBackends needs no change here.
    std::apply([](auto... backends) { (registerBackend<decltype(backends)>(), ...); }, qvtest::StoreBackends{});
    return true;
}();

}  // namespace
