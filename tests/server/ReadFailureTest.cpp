// A read the database fails is a 503, never "nothing there": a store whose reads fail on
// demand (the real SQLite store behind a decorator that fails them as a backend does: the
// read answers "none" and marks the thread; in a transaction it fails the transaction).

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <map>
#include <set>

#include "Server/bots/Bots.h"
#include "Server/game/QuestionBank.h"
#include "Server/store/Store.h"
#include "server/Db.h"
#include "server/InProcess.h"

using namespace qvtest;
using protocol::EndpointId;
using namespace qvs;

namespace {

// The test flips these flags while the server keeps running, and the two decorators below hold the
// struct by reference, so a flip counts from the very next read. They are atomic because the reads
// may run on another thread than the test. The two flags are separate because a failure shows
// differently in each place: outside a transaction the thread is marked, inside one the whole
// transaction is made to fail.
struct Switch {
    std::atomic<bool> reads{false};    // reads outside a transaction
    std::atomic<bool> txReads{false};  // reads inside one
};

// Wraps the real transaction for the length of one callback. With the switch on, a failing read
// gives the same empty value as a row that does not exist, so the callback can't tell the two
// apart; only failed_ records the difference, and transact() acts on it afterwards. Writes still
// go through to the real transaction, which shows that they are undone with it and not just never
// tried.
class FailingTx final : public Tx {
public:
    FailingTx(Tx& t, const Switch& s, bool& failed) : t_(t), s_(s), failed_(failed) {}
    // The condition is evaluated first, so with the switch on the real store is not asked and the
    // failure is noted even where a row exists.
    std::optional<User> user(Id id) override { return fails() ? std::nullopt : t_.user(id); }
    std::optional<User> userByFacebookId(std::string_view f) override { return fails() ? std::nullopt : t_.userByFacebookId(f); }
    Id insertUser(const NewAccount& a, Time now) override { return t_.insertUser(a, now); }
    bool updateUser(const User& u) override { return t_.updateUser(u); }
    // Zero is also the honest count of a database without bots. A caller that acted on it alone
    // would create them all again; the failed transaction is what prevents that.
    int botCount() override { return fails() ? 0 : t_.botCount(); }
    bool insertSession(std::string_view k, Id u, Time now) override { return t_.insertSession(k, u, now); }
    bool deleteSession(std::string_view k, bool& existed) override { return t_.deleteSession(k, existed); }
    bool bumpGames(Id a, Id b) override { return t_.bumpGames(a, b); }
    bool bumpGamesOfOpponents(Id u) override { return t_.bumpGamesOfOpponents(u); }
    std::optional<Challenge> challenge(Id id) override { return fails() ? std::nullopt : t_.challenge(id); }
    // Zero stands for "no game between these two", so a failed read here looks like a pair that
    // has never played.
    Id latestGame(Id a, Id b) override { return fails() ? 0 : t_.latestGame(a, b); }
    Id insertChallenge(const Challenge& c) override { return t_.insertChallenge(c); }
    bool updateChallenge(const Challenge& c) override { return t_.updateChallenge(c); }
    bool setLatestGame(Id a, Id b, Id c) override { return t_.setLatestGame(a, b, c); }
    bool addWin(Id w, Id l, Time at) override { return t_.addWin(w, l, at); }
    std::optional<std::string> submission(Id u, std::string_view t) override { return fails() ? std::nullopt : t_.submission(u, t); }
    bool saveSubmission(Id u, std::string_view t, std::string_view a, Time now) override { return t_.saveSubmission(u, t, a, now); }
    bool queuePush(const PushMessage& m) override { return t_.queuePush(m); }
    std::vector<PushMessage> pendingPush(Id u, int limit) override { return fails() ? std::vector<PushMessage>() : t_.pendingPush(u, limit); }
    bool deletePush(Id u, Id upTo) override { return t_.deletePush(u, upTo); }
    std::optional<Time> lastPoke(Id f, Id t) override { return fails() ? std::nullopt : t_.lastPoke(f, t); }
    bool savePoke(Id f, Id t, Time at) override { return t_.savePoke(f, t, at); }
    std::optional<RateBucket> rateBucket(std::string_view k) override { return t_.rateBucket(k); }  // limits stay readable
    bool saveRateBucket(std::string_view k, const RateBucket& b) override { return t_.saveRateBucket(k, b); }
    std::optional<SingleScore> singleScore(Id u) override { return fails() ? std::nullopt : t_.singleScore(u); }
    bool saveSingleScore(Id u, const SingleScore& s) override { return t_.saveSingleScore(u, s); }
    bool trimSessions(Id u, int keep) override { return t_.trimSessions(u, keep); }
    bool trimPush(Id u, int keep) override { return t_.trimPush(u, keep); }
    bool pruneSessions(Time used, int limit, int& n) override { return t_.pruneSessions(used, limit, n); }
    bool pruneSubmissions(Time before, int limit, int& n) override { return t_.pruneSubmissions(before, limit, n); }
    bool pruneRateBuckets(Time before, int limit, int& n) override { return t_.pruneRateBuckets(before, limit, n); }
    bool prunePokes(Time before, int limit, int& n) override { return t_.prunePokes(before, limit, n); }
    // The cursor and the count are passed on by reference, so the caller sees the values the real
    // transaction leaves in them.
    bool pruneReplacedGames(Time before, SweepCursor& from, int limit, int& n) override {
        return t_.pruneReplacedGames(before, from, limit, n);
    }
    bool pruneGuests(Time before, SweepCursor& from, int limit, int& n) override {
        return t_.pruneGuests(before, from, limit, n);
    }

private:
    // Asking has a side effect: it sets failed_, which nothing in this class clears. One failed
    // read is therefore enough to fail the transaction, even when later reads work and the
    // callback returns true. Call it only from a read that then gives its empty answer.
    bool fails() {
        if (s_.txReads) failed_ = true;
        return s_.txReads;
    }
    Tx& t_;
    const Switch& s_;
    // Refers to a local of FailingStore::transact(), which outlives this object, so the result can
    // still be read after the callback has ended.
    bool& failed_;
};

// Sessions stay readable, so every request gets past its key to the reads it does itself.
class FailingStore final : public Store {
public:
    // Takes over the real store but only refers to the switch, which must live longer than the
    // store. The tests declare the Switch before the server for that reason: locals are destroyed
    // in reverse order.
    FailingStore(std::unique_ptr<Store> s, const Switch& sw) : s_(std::move(s)), sw_(sw) {}
    // Runs the callback in a real transaction but hands it a FailingTx in place of the real one.
    // The flag is declared out here, since it is needed both inside the callback, to refuse the
    // commit, and after it, to correct the result.
    bool transact(const std::function<bool(Tx&)>& fn) override {
        bool failed = false;
        bool ok = s_->transact([&](Tx& t) {
            // Cleared at the start of a run, so that if the inner store runs the callback more
            // than once, a failure in an earlier run does not spoil a later one that read
            // everything.
            failed = false;
            FailingTx f(t, sw_, failed);
            bool keep = fn(f);
            return keep && !failed;
        });
        // The flag is checked again because the callback's false only tells the inner store not to
        // keep the work. Whatever that store then returns, the caller is told that the transaction
        // failed.
        return ok && !failed;
    }
    bool healthy() override { return s_->healthy(); }
    Found session(std::string_view k, Session& out) override { return s_->session(k, out); }
    void touchSession(std::string_view k, Id u, Time at, std::function<void(bool)> done) override {
        s_->touchSession(k, u, at, std::move(done));
    }
    std::optional<User> user(Id id) override { return fails() ? std::nullopt : s_->user(id); }
    std::optional<User> userByFacebookId(std::string_view f) override { return fails() ? std::nullopt : s_->userByFacebookId(f); }
    std::vector<User> usersByFacebookIds(const std::vector<std::string>& f) override { return fails() ? std::vector<User>() : s_->usersByFacebookIds(f); }
    std::vector<User> recentPlayers(Time since, int limit) override { return fails() ? std::vector<User>() : s_->recentPlayers(since, limit); }
    std::vector<User> bots() override { return fails() ? std::vector<User>() : s_->bots(); }
    std::optional<Challenge> challenge(Id id) override { return fails() ? std::nullopt : s_->challenge(id); }
    std::vector<GameRow> games(Id u, std::string_view hidden, int limit) override { return fails() ? std::vector<GameRow>() : s_->games(u, hidden, limit); }
    std::vector<Challenge> awaitingMove(Id u, Time by, std::string_view out, int limit) override { return fails() ? std::vector<Challenge>() : s_->awaitingMove(u, by, out, limit); }
    std::vector<Challenge> finishedByLast(Id u, Time by, std::string_view out, int limit) override { return fails() ? std::vector<Challenge>() : s_->finishedByLast(u, by, out, limit); }
    std::vector<Id> unfinishedOpponents(Id u, std::string_view out) override { return fails() ? std::vector<Id>() : s_->unfinishedOpponents(u, out); }
    std::vector<RankRow> singleRanking(Time since, const std::vector<Id>& among, int limit, Id self) override { return fails() ? std::vector<RankRow>() : s_->singleRanking(since, among, limit, self); }
    std::vector<RankRow> multiRanking(Time since, const std::vector<Id>& among, int limit, Id self) override { return fails() ? std::vector<RankRow>() : s_->multiRanking(since, among, limit, self); }

private:
    // Without a transaction there is no result to turn false, so the mark on the thread is all
    // that tells an empty answer from a failed one. The mark is set only when the switch is on,
    // just before the read returns on the same thread.
    bool fails() {
        if (!sw_.reads) return false;
        markReadFailed();
        return true;
    }
    std::unique_ptr<Store> s_;
    const Switch& sw_;
};

// One request that can be sent again and again: before the failure, during it and after it. The
// label is also the key into readsOnly and before, so a renamed case must be renamed there too.
struct ReadCase {
    const char* label;
    std::function<Reply(InProcessServer&)> send;
};

}  // namespace

// Goes through four stages on one server: take the good answers, send every case with reads
// failing outside and then inside transactions, send the reading cases again, and last check that
// the failed writes left nothing behind. The stages depend on each other, so their order matters.
TEST(ServerReadFailures, EveryFailedReadIsA503AndEverySucceedingOneAnswersAsBefore) {
    Switch sw;
    // The server hands over the store it has opened and uses what it gets back, so its requests
    // run through the decorator while the data is still in a real SQLite file.
    InProcessServer s({}, [&](std::unique_ptr<Store> real) { return std::make_unique<FailingStore>(std::move(real), sw); });
    ASSERT_TRUE(s.started());
    Account alice = signInGuest(s, "Guest_000001");
    Account bob = signInGuest(s, "Guest_000002");
    Account carol = signInFacebook(s, "100200300", "Carol Lane");
    ASSERT_FALSE(carol.key.empty());
    std::string game = s.call(EndpointId::SubmitchallengeNew,
                              {alice.key, "", bob.userId, bob.userId, "2", "4", sampleGameConfig(), "", "900", "", "1"})
                           .member("challengeId");
    ASSERT_NE(game, "<missing>");
    // Gives the single-player ranking a score to show, so that a failed read there has something
    // to hide.
    ASSERT_EQ(s.call(EndpointId::Savesingleplayerdetails, {alice.key, "4200"}).status, 200);

    // Each would answer "nothing there" (or a 404) from a read that failed.
    const std::vector<ReadCase> cases = {
        // A list not cached yet (a cached one is served without a read).
        {"getgames", [&](InProcessServer& s) { return s.call(EndpointId::Getgames, {alice.key, ""}); }},
        {"getrandomuser", [&](InProcessServer& s) { return s.call(EndpointId::Getrandomuser, {alice.key, "any"}); }},
        {"getfacebookusers", [&](InProcessServer& s) { return s.call(EndpointId::Getfacebookusers, {alice.key, "100200300,777,"}); }},
        {"getfacebookuserdetails", [&](InProcessServer& s) { return s.call(EndpointId::Getfacebookuserdetails, {"100200300", alice.key}); }},
        {"getchallenge", [&](InProcessServer& s) { return s.call(EndpointId::Getchallenge, {bob.key, game}); }},
        {"playchallenge", [&](InProcessServer& s) { return s.call(EndpointId::Playchallenge, {bob.key, game, alice.userId}); }},
        {"discardchallenge", [&](InProcessServer& s) { return s.call(EndpointId::Discardchallenge, {alice.key, game, bob.userId}); }},
        {"submitchallenge new", [&](InProcessServer& s) {
             // Carol has no game of her own yet. If this request stored one in spite of the
             // failure, it would show up in her list at the end of the test.
             return s.call(EndpointId::SubmitchallengeNew, {carol.key, "", bob.userId, bob.userId, "1", "5", sampleGameConfig(), "", "100", "", "1"});
         }},
        {"submitchallenge answer", [&](InProcessServer& s) {
             // Bob's answer to Alice's game. If it were kept, the game would carry his score,
             // which the check after the loops looks for.
             return s.call(EndpointId::SubmitchallengeAnswer, {bob.key, game, alice.userId, bob.userId, "2", "4", "100", "", "1", sampleGameConfig(), ""});
         }},
        {"poke", [&](InProcessServer& s) { return s.call(EndpointId::Poke, {carol.key, bob.userId, "hi"}); }},
        {"single ranking", [&](InProcessServer& s) { return s.call(EndpointId::Getsingleplayerranking1, {alice.key, "", "", ""}); }},
        {"single ranking of friends", [&](InProcessServer& s) { return s.call(EndpointId::Getsingleplayerranking1, {carol.key, "100200300", "", ""}); }},
        {"multiplayer ranking", [&](InProcessServer& s) { return s.call(EndpointId::Getmultiplayerranking, {alice.key, "", "", "", "10"}); }},
    };

    // Reads only: what they answer now is what they answer again after the failure.
    const std::set<std::string> readsOnly = {"getgames", "getrandomuser", "getfacebookusers", "getfacebookuserdetails",
                                             "getchallenge", "single ranking", "single ranking of friends", "multiplayer ranking"};
    std::map<std::string, Reply> before;
    // The list of games is left out because asking for it now would cache it; the failing pass
    // would then be served from the cache and never reach the read it is meant to test.
    for (const auto& c : cases)
        if (readsOnly.count(c.label) && std::string(c.label) != "getgames") before[c.label] = c.send(s);

    // Exactly one switch is on in each pass. The cases that write are expected to answer 503 in
    // both, so a failure is noticed whether it hits a read before the transaction or one within
    // it.
    for (bool inTransaction : {false, true}) {
        sw.reads = !inTransaction;
        sw.txReads = inTransaction;
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.label) + (inTransaction ? " (in a transaction)" : ""));
            Reply r = c.send(s);
            // The request has been sent all the same, but its reply is not checked: these cases
            // read outside transactions, where reads work again in the second pass.
            if (inTransaction && readsOnly.count(c.label)) continue;  // no transaction to fail
            EXPECT_EQ(r.unavailable(), "storage unavailable") << r.status << " " << r.body;
        }
    }
    // Both switches go off before anything is compared, since the remaining checks need a store
    // that answers.
    sw.reads = false;
    sw.txReads = false;

    // Only the reading cases are repeated. Sending the others now would succeed and change the
    // very game that the last checks expect to find untouched.
    for (const auto& c : cases) {
        if (!readsOnly.count(c.label)) continue;
        SCOPED_TRACE(c.label);
        Reply r = c.send(s);
        // There is no earlier reply to compare with, so the list must simply hold at least one
        // game. An empty list cached during the failing pass would be caught here.
        if (std::string(c.label) == "getgames") {
            EXPECT_EQ(r.status, 200);
            EXPECT_NE(r.body.find("\"games\":[{"), std::string::npos) << "a failed read was kept: " << r.body;
            continue;
        }
        // Each label that gets this far was stored in the first stage, so the lookup finds a real
        // reply and does not insert an empty one.
        EXPECT_EQ(r.status, before[c.label].status);
        // The clock has not moved; the random opponent is drawn anew each time.
        if (std::string(c.label) != "getrandomuser") {
            EXPECT_EQ(r.body, before[c.label].body) << "a failed read was kept";
        }
    }
    // Nothing the failed requests did stayed: the game is alice's, unanswered and unopened.
    Reply g = s.call(EndpointId::Getchallenge, {bob.key, game});
    // Bob looks at the game, so "userScore" would be his own score, and status "3" is what the
    // player to move sees before opening it. Together they show that neither his failed answer nor
    // his failed opening was stored.
    EXPECT_EQ(g.status, 200);
    EXPECT_EQ(g.body.find("\"userScore\""), std::string::npos) << g.body;
    EXPECT_NE(g.body.find("\"challengeStatus\":\"3\""), std::string::npos) << g.body;
    // Carol's list has not been asked for before in this test, so it can't come from an answer
    // cached earlier.
    Reply games = s.call(EndpointId::Getgames, {carol.key, ""});
    EXPECT_NE(games.body.find("No Challenge Users"), std::string::npos) << "carol's failed game was stored";

    std::string metrics = s.get("/metrics").body;
    // Of all the getgames requests sent, only the one in the first pass met a failing read. The
    // newline after the 1 makes the match exact: a count of 10 or 12 would not pass.
    EXPECT_NE(metrics.find("quorvix_read_failures_total{endpoint=\"getgames\"} 1\n"), std::string::npos) << metrics;
    EXPECT_NE(metrics.find("quorvix_read_failures_total{endpoint=\"getmultiplayerranking\"} 1\n"), std::string::npos);
    EXPECT_NE(s.log().find("\"event\":\"read_failed\""), std::string::npos);
}

// The real SQLite store over a damaged page: the games' table unreadable, the accounts and
// sessions intact, so requests get past their key to the read that fails.
TEST(ServerReadFailures, ADamagedPageOfTheGamesIsA503NotNoGames) {
    InProcessServer s;
    ASSERT_TRUE(s.started());
    Account alice = signInGuest(s, "Guest_000001");
    Account bob = signInGuest(s, "Guest_000002");
    std::string game = s.call(EndpointId::SubmitchallengeNew,
                              {alice.key, "", bob.userId, bob.userId, "2", "4", sampleGameConfig(), "", "900", "", "1"})
                           .member("challengeId");
    ASSERT_NE(game, "<missing>");
    // Everything into the main file, so the page to damage is there.
    ASSERT_EQ(dbScalar(s.dbPath(), "PRAGMA wal_checkpoint(TRUNCATE)"), 0);
    // The root page is where each lookup in the table starts, so damaging this one page is enough
    // to break them all, whichever row is wanted.
    const std::int64_t page = dbScalar(s.dbPath(), "SELECT rootpage FROM sqlite_schema WHERE name = 'challenges'");
    const std::int64_t pageSize = dbScalar(s.dbPath(), "PRAGMA page_size");
    // Page 1 holds the file header and the schema. Overwriting it would make the whole database
    // unreadable, and requests would no longer get past their key.
    ASSERT_GT(page, 1);
    {
        // Opened for reading as well as writing, because a stream opened for output alone would
        // truncate the file. The block closes the stream, and so flushes it, before the next
        // request.
        std::fstream f(s.dbPath(), std::ios::in | std::ios::out | std::ios::binary);
        // SQLite counts pages from 1, so page 5 of a file with 4096-byte pages starts at 4 * 4096
        // = 16384.
        f.seekp((page - 1) * pageSize);
        // The first byte of a b-tree page gives its type, and 0xA5 is none of the valid ones, so
        // SQLite reports corruption and not an empty table.
        f << std::string(static_cast<std::size_t>(pageSize), '\xA5');
    }
    // Bob's list has not been asked for yet, so it must be read from the damaged table.
    Reply games = s.call(EndpointId::Getgames, {bob.key, ""});
    EXPECT_EQ(games.unavailable(), "storage unavailable") << games.status << " " << games.body;
    Reply one = s.call(EndpointId::Getchallenge, {bob.key, game});
    EXPECT_EQ(one.unavailable(), "storage unavailable") << one.status << " " << one.body;
    EXPECT_NE(s.log().find("\"event\":\"read_failed\""), std::string::npos);
    EXPECT_NE(s.get("/metrics").body.find("quorvix_read_failures_total{endpoint=\"getchallenge\"} 1\n"), std::string::npos);
}

// The bots are counted and created in one transaction: a read that fails, outside it or in
// it, never reads as "no bots yet" and a second set of them.
TEST(ServerReadFailures, AFailedReadNeverSeedsASecondSetOfBots) {
    Switch sw;
    InProcessServer s({},
                      [&](std::unique_ptr<Store> real) { return std::make_unique<FailingStore>(std::move(real), sw); });
    ASSERT_TRUE(s.started());
    // Counts in the database file directly and not through the decorated store, so the number is
    // true whatever the switches say.
    const auto botsInFile = [&] { return dbScalar(s.dbPath(), "SELECT count(*) FROM users WHERE bot = 1"); };
    const int count = s.config().bots;
    // With no bots configured, a misread count of zero would be correct and the test would prove
    // nothing.
    ASSERT_GT(count, 0);
    ASSERT_EQ(botsInFile(), count);

    QuestionBank unused;
    // One call of seed(): the switches it runs under, the number of bots wanted, the result it
    // must return and the bots that must be in the file afterwards.
    struct SeedCase {
        const char* label;
        bool reads, txReads;
        int wanted;
        bool seeds;
        int after;
    };
    // The cases share one database and run in order. With 10 bots in the file and 12 wanted, a
    // failed count read as 0 would add 12 and leave 22; the third case demands that the 10 stay as
    // they are. The fourth then adds the missing 2, and the fifth finds 12 and adds none.
    const std::vector<SeedCase> cases = {
        {"reads outside a transaction fail", true, false, count, true, count},
        {"reads in a transaction fail", false, true, count, false, count},
        {"reads in a transaction fail, more bots wanted", false, true, count + 2, false, count},
        {"nothing fails, more bots wanted", false, false, count + 2, true, count + 2},
        {"nothing fails, as many as there are", false, false, count + 2, true, count + 2},
    };
    for (const SeedCase& c : cases) {
        SCOPED_TRACE(c.label);
        sw.reads = c.reads;
        sw.txReads = c.txReads;
        // A fresh object for each case, so nothing remembered from an earlier seeding can stand in
        // for the count in the database.
        Bots bots(s.store(), s.clock(), unused, c.wanted, 60);
        EXPECT_EQ(bots.seed(), c.seeds);
        sw.reads = false;
        sw.txReads = false;
        EXPECT_EQ(botsInFile(), c.after);
    }
}
