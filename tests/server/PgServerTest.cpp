// Server processes on one PostgreSQL started for the test: two processes sharing one game,
// moves raced from both at once, and the faults (the database stopped and started again, a
// server process killed and started again, a row held by another session, the primary
// killed and its synchronous standby promoted). Each fault test counts the requests sent,
// acknowledged and found afterwards: nothing acknowledged may be lost, nothing stored twice,
// and every request must end in an answer (a failure answer is fine) unless its process
// was killed.

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <latch>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

#include "Server/store/PgConnection.h"
#include "Server/store/PgStore.h"
#include "server/ServerProcess.h"
#include "support/PgCluster.h"

using namespace qvtest;
using protocol::EndpointId;

namespace {

#define ASSERT_CLUSTER(db) ASSERT_TRUE((db).started()) << (db).log()

// With the push sandbox: the tests read the push queue through it.
const std::vector<std::string> kArgs = {"--bots", "0", "--sandbox"};

const rapidjson::Value* gameWith(const rapidjson::Document& d, const std::string& opponent) {
    if (!d.IsObject() || !d.HasMember("games") || !d["games"].IsArray()) return nullptr;
    for (const auto& g : d["games"].GetArray())
        if (g.HasMember("userId") && g["userId"].IsString() && opponent == g["userId"].GetString()) return &g;
    return nullptr;
}

std::string str(const rapidjson::Value* v, const char* name) {
    if (!v || !v->IsObject() || !v->HasMember(name)) return "<missing>";
    const auto& m = (*v)[name];
    if (m.IsNull()) return "<null>";
    return m.IsString() ? m.GetString() : "<not text>";
}

Reply newGame(const ServerProcess& s, const Account& from, const Account& to, const std::string& marker = "Q",
              int score = 700) {
    return s.call(EndpointId::SubmitchallengeNew, {from.key, "", to.userId, to.userId, "1", "4",
                                                   sampleGameConfig(6, marker), "", std::to_string(score), "", "1"});
}

// Scores of a stream's games carry the request's number modulo this (the highest score of
// six questions, plus one): a replaced game keeps no questions, so its score is its marker.
constexpr int kScoreMarks = 1501;

Reply answer(const ServerProcess& s, const Account& who, const std::string& game, const Account& other, int score) {
    return s.call(EndpointId::SubmitchallengeAnswer,
                  {who.key, game, other.userId, who.userId, "1", "4", std::to_string(score), "", "1", sampleGameConfig(), ""});
}

// The value of an unlabelled series on a /metrics page; -1 when it is not there.
long long metricValue(const std::string& page, const std::string& name) {
    std::size_t at = 0;
    while ((at = page.find(name + " ", at)) != std::string::npos) {
        if (at == 0 || page[at - 1] == '\n') return std::atoll(page.c_str() + at + name.size() + 1);
        at += name.size();
    }
    return -1;
}

// A failure answer: a 503 whose body the game cannot read as an answer ("storage
// unavailable"), so the request's flow ends as its failure.
bool isFailureAnswer(const Reply& r) { return r.unavailable() == "storage unavailable"; }

//------------------------------------------------------------------------------------------
// A stream of new games from one player to another, one after the other, counting what
// happened to each; stops after `limit` requests or when told. It holds still once the
// pause condition is met (so a test can change the world without it spinning through its
// requests meanwhile) until resume().

struct Counts {
    int sent = 0, acked = 0, failed = 0, unanswered = 0, odd = 0;
};

class Stream {
public:
    using Target = std::function<const ServerProcess*()>;
    using Condition = std::function<bool(const Counts&)>;
    Stream(Target target, Account from, Account to, int limit)
        : target_(std::move(target)), from_(std::move(from)), to_(std::move(to)), limit_(limit) {
        thread_ = std::thread([this] { run(); });
    }
    ~Stream() { finish(); }

    void finish() {
        {
            std::lock_guard<std::mutex> lock(m_);
            stop_ = true;
            pause_ = nullptr;
        }
        cv_.notify_all();
        if (thread_.joinable()) thread_.join();
    }
    // Holds still from when `when` holds (checked after each request) until resume().
    void pauseWhen(Condition when) {
        std::lock_guard<std::mutex> lock(m_);
        pause_ = std::move(when);
    }
    void resume() {
        {
            std::lock_guard<std::mutex> lock(m_);
            pause_ = nullptr;
            paused_ = false;
        }
        cv_.notify_all();
    }
    // Waits until the condition holds, the stream holds still, or it has ended.
    bool waitFor(const Condition& c) {
        std::unique_lock<std::mutex> lock(m_);
        cv_.wait(lock, [&] { return c(counts_) || ended_ || paused_; });
        return c(counts_);
    }
    Counts counts() const {
        std::lock_guard<std::mutex> lock(m_);
        return counts_;
    }
    std::vector<std::string> acked() const {
        std::lock_guard<std::mutex> lock(m_);
        return acked_;
    }
    std::string lastOdd() const {
        std::lock_guard<std::mutex> lock(m_);
        return lastOdd_;
    }
    const Account& from() const { return from_; }

private:
    void run() {
        for (int n = 0; n < limit_; ++n) {
            {
                std::unique_lock<std::mutex> lock(m_);
                cv_.wait(lock, [&] { return stop_ || !paused_; });
                if (stop_) break;
            }
            const ServerProcess* s = target_();
            std::string marker = "M" + std::to_string(n) + ":";
            Reply r = s ? newGame(*s, from_, to_, marker, n % kScoreMarks) : Reply{};
            std::lock_guard<std::mutex> lock(m_);
            ++counts_.sent;
            if (r.ok && r.status == 200) {
                ++counts_.acked;
                acked_.push_back(marker);
            } else if (isFailureAnswer(r)) {
                ++counts_.failed;
            } else if (!r.ok) {
                ++counts_.unanswered;
            } else {
                ++counts_.odd;
                lastOdd_ = std::to_string(r.status) + " " + r.body;
            }
            if (pause_ && pause_(counts_)) paused_ = true;
            cv_.notify_all();
        }
        std::lock_guard<std::mutex> lock(m_);
        ended_ = true;
        cv_.notify_all();
    }

    Target target_;
    Account from_, to_;
    int limit_;
    mutable std::mutex m_;
    std::condition_variable cv_;
    std::vector<std::string> acked_;
    Counts counts_;
    std::string lastOdd_;
    Condition pause_;
    bool stop_ = false, ended_ = false, paused_ = false;
    std::thread thread_;
};

std::string describe(const Stream& s) {
    Counts c = s.counts();
    return "sent " + std::to_string(c.sent) + ", acked " + std::to_string(c.acked) + ", failed " +
           std::to_string(c.failed) + ", unanswered " + std::to_string(c.unanswered) + ", odd " +
           std::to_string(c.odd) + " (" + s.lastOdd() + ")";
}

// Every acknowledged marker is stored exactly once, and nothing is stored twice; prints the
// counts.
void expectNothingLost(const PgCluster& db, const Stream& s, const char* what) {
    auto acked = s.acked();
    // The stream's games in the order stored: requests are sent one after the other, so
    // their numbers only grow, and each score (the number modulo kScoreMarks) is unwrapped
    // from the one before. The same score twice in a row is a request stored twice.
    std::string rows = db.query("SELECT challenger_score FROM challenges WHERE challenger_id = " + s.from().userId +
                                " ORDER BY id");
    std::multiset<std::string> found;
    int twice = 0;
    long long base = 0, previous = -1;
    std::size_t start = 0;
    while (start < rows.size()) {
        auto end = rows.find('\n', start);
        if (end == std::string::npos) end = rows.size();
        long long score = std::atoll(rows.substr(start, end - start).c_str());
        long long n = base + score;
        if (previous >= 0 && n % kScoreMarks == previous % kScoreMarks) ++twice;
        while (n <= previous) {
            base += kScoreMarks;
            n += kScoreMarks;
        }
        previous = n;
        found.insert("M" + std::to_string(n) + ":");
        start = end + 1;
    }
    int lost = 0;
    for (const auto& m : acked)
        if (found.count(m) == 0) ++lost;
    Counts c = s.counts();
    std::printf("[ counts   ] %s: sent %d, acknowledged %zu, failure answers %d, no answer %d, found %zu\n", what,
                c.sent, acked.size(), c.failed, c.unanswered, found.size());
    EXPECT_EQ(lost, 0) << "acknowledged but not stored";
    EXPECT_EQ(twice, 0) << "stored twice";
    EXPECT_LE(found.size(), static_cast<std::size_t>(c.sent));
    EXPECT_GE(found.size(), acked.size());
    EXPECT_EQ(c.odd, 0) << s.lastOdd();
}

}  // namespace

//------------------------------------------------------------------------------------------

TEST(ServerPostgres, TwoProcessesPlayAWholeGameEachSeeingTheOthersMoves) {
    PgCluster db;
    ASSERT_CLUSTER(db);
    ServerProcess a(kArgs, db.url()), b(kArgs, db.url());
    ASSERT_TRUE(a.started()) << a.log();
    ASSERT_TRUE(b.started()) << b.log();
    Account alice = signInGuest(a, "Guest_000101");
    Account bob = signInGuest(b, "Guest_000202");
    ASSERT_FALSE(alice.key.empty());
    ASSERT_FALSE(bob.key.empty());

    // Alice's list on her process, cached there at its version, before anything happens.
    EXPECT_EQ(gameWith(a.call(EndpointId::Getgames, {alice.key, ""}).json(), bob.userId), nullptr);

    Reply sent = newGame(a, alice, bob);
    ASSERT_EQ(sent.status, 200) << sent.body;
    std::string g1 = sent.member("challengeId");
    // Bob's poll on the other process sees the new game, and his push queue has it.
    auto bd = b.call(EndpointId::Getgames, {bob.key, ""}).json();
    const auto* bg = gameWith(bd, alice.userId);
    ASSERT_NE(bg, nullptr);
    EXPECT_EQ(str(bg, "challengeId"), g1);
    EXPECT_EQ(str(bg, "turnId"), bob.userId);
    auto pushes = b.get("/sandbox/push?APIKey=" + bob.key).json();
    ASSERT_TRUE(pushes.IsObject() && pushes["messages"].IsArray());
    ASSERT_EQ(pushes["messages"].Size(), 1u);
    EXPECT_EQ(str(&pushes["messages"][0], "challengeId"), g1);
    EXPECT_EQ(a.get("/sandbox/push?APIKey=" + bob.key).json()["messages"].Size(), 0u) << "taken once, on any process";

    // Bob opens and answers on his process; Alice's poll on hers sees it at once (the
    // cached list's version is read from the database).
    EXPECT_EQ(b.call(EndpointId::Playchallenge, {bob.key, g1, alice.userId}).status, 200);
    auto ad = a.call(EndpointId::Getgames, {alice.key, ""}).json();
    EXPECT_EQ(str(gameWith(ad, bob.userId), "challengeStatus"), "3");
    Reply ans = answer(b, bob, g1, alice, 900);
    ASSERT_EQ(ans.status, 200) << ans.body;
    EXPECT_EQ(ans.member("wonBy"), bob.userId);
    ad = a.call(EndpointId::Getgames, {alice.key, ""}).json();
    const auto* ag = gameWith(ad, bob.userId);
    ASSERT_NE(ag, nullptr);
    EXPECT_EQ(str(ag, "challengeStatus"), "1");
    EXPECT_EQ(str(ag, "win"), "1");  // under the opponent's name: Bob's wins
    EXPECT_EQ(str(ag, "previousChallengeId"), g1);
    // The same answer again, now through Alice's process: refused there too.
    EXPECT_EQ(answer(a, bob, g1, alice, 1500).status, 409);

    // Bob's key works on Alice's process: he starts the next game there; Alice plays it on
    // Bob's process; both lists agree on both processes.
    Reply next = newGame(a, bob, alice);
    ASSERT_EQ(next.status, 200) << next.body;
    std::string g2 = next.member("challengeId");
    ASSERT_EQ(answer(b, alice, g2, bob, 1400).status, 200);
    for (const ServerProcess* s : {&a, &b}) {
        auto d = s->call(EndpointId::Getgames, {alice.key, ""}).json();
        const auto* g = gameWith(d, bob.userId);
        ASSERT_NE(g, nullptr);
        EXPECT_EQ(str(g, "challengeId"), g2);
        EXPECT_EQ(str(g, "previousChallengeId"), g2);
        EXPECT_EQ(str(g, "win"), "1");
        EXPECT_EQ(str(g, "loss"), "1");
    }
    auto ranking = b.call(EndpointId::Getmultiplayerranking, {alice.key, "", "", "daily", "10"}).json();
    ASSERT_TRUE(ranking.IsObject() && ranking.HasMember("users") && ranking["users"].IsArray());
    EXPECT_EQ(ranking["users"].Size(), 2u);
    EXPECT_EQ(a.stop(), 0) << a.log();
    EXPECT_EQ(b.stop(), 0) << b.log();
}

TEST(ServerPostgres, MovesRacedFromTwoProcessesHaveExactlyOneWinner) {
    PgCluster db;
    ASSERT_CLUSTER(db);
    ServerProcess a(kArgs, db.url()), b(kArgs, db.url());
    ASSERT_TRUE(a.started() && b.started()) << a.log() << b.log();
    constexpr int kRounds = 8;
    for (int round = 0; round < kRounds; ++round) {
        Account alice = signInGuest(a, "Guest_1" + std::to_string(round));
        Account bob = signInGuest(b, "Guest_2" + std::to_string(round));
        Reply g = newGame(a, alice, bob);
        ASSERT_EQ(g.status, 200) << g.body;
        std::string game = g.member("challengeId");

        // At once: Bob answers through both processes and declines through one, Alice pokes
        // him through both, and starts a new game replacing this one through both.
        Reply answers[2], decline, pokes[2], replaced[2];
        std::latch go(8);
        std::vector<std::thread> t;
        for (int i = 0; i < 2; ++i) {
            const ServerProcess& s = i ? b : a;
            t.emplace_back([&, i] {
                go.arrive_and_wait();
                answers[i] = answer(s, bob, game, alice, 500 + i);
            });
            t.emplace_back([&, i] {
                go.arrive_and_wait();
                pokes[i] = s.call(EndpointId::PokeLimit, {alice.key, bob.userId, "poke", "60"});
            });
            t.emplace_back([&, i] {
                go.arrive_and_wait();
                replaced[i] = newGame(s, alice, bob, "R" + std::to_string(i) + ":");
            });
        }
        t.emplace_back([&] {
            go.arrive_and_wait();
            decline = b.call(EndpointId::DiscardchallengeList, {bob.key, game, alice.userId});
        });
        t.emplace_back([&] { go.arrive_and_wait(); });
        for (auto& th : t) th.join();

        int answered = (answers[0].status == 200) + (answers[1].status == 200);
        EXPECT_LE(answered, 1) << "round " << round;
        for (const auto& r : answers) EXPECT_TRUE(r.status == 200 || r.status == 409) << r.status << " " << r.body;
        EXPECT_EQ((pokes[0].status == 200) + (pokes[1].status == 200), 1) << pokes[0].body << pokes[1].body;
        EXPECT_EQ((pokes[0].status == 429) + (pokes[1].status == 429), 1);
        EXPECT_EQ(replaced[0].status, 200) << replaced[0].body;
        EXPECT_EQ(replaced[1].status, 200) << replaced[1].body;
        EXPECT_TRUE(decline.ok && decline.status < 500 && decline.isJson()) << decline.status << decline.body;

        std::string pair = "((challenger_id = " + alice.userId + " AND opponent_id = " + bob.userId +
                           ") OR (challenger_id = " + bob.userId + " AND opponent_id = " + alice.userId + "))";
        // The stored game agrees with the answers given: answered exactly when an answer
        // was acknowledged, with that answer's score.
        std::string score = db.query("SELECT COALESCE(opponent_score::text, '-') FROM challenges WHERE id = " + game);
        if (answered == 1)
            EXPECT_EQ(score, answers[0].status == 200 ? "500" : "501");
        else
            EXPECT_EQ(score, "-");
        // One poke queued, however many were sent.
        EXPECT_EQ(db.query("SELECT count(*) FROM push_messages WHERE kind = 'poke' AND from_id = " + alice.userId), "1");
        // Of the pair's games exactly one is unfinished and open, and it is the series'
        // latest on both sides: every other unfinished one was closed when replaced.
        std::string open = db.query("SELECT string_agg(id::text, ',') FROM challenges WHERE " + pair +
                                    " AND won_by IS NULL AND status <> '0' AND challenger_status <> '0' AND opponent_status <> '0'");
        EXPECT_EQ(open.find(','), std::string::npos) << open;
        EXPECT_FALSE(open.empty());
        EXPECT_EQ(db.query("SELECT string_agg(DISTINCT latest_id::text, ',') FROM series WHERE user_id IN (" +
                           alice.userId + "," + bob.userId + ")"),
                  open);
    }
}

TEST(ServerPostgres, ThePostgresStoppedMidStreamLosesNothingAcknowledged) {
    PgCluster db;
    ASSERT_CLUSTER(db);
    ServerProcess s(kArgs, db.url());
    ASSERT_TRUE(s.started()) << s.log();
    Account alice = signInGuest(s, "Guest_000101"), bob = signInGuest(s, "Guest_000202");
    // Bounded: after the restart, requests fail at once until the back-off (at most two
    // seconds) lets the pool reconnect.
    Stream stream([&] { return &s; }, alice, bob, 8000);
    stream.pauseWhen([](const Counts& c) { return c.failed >= 10; });
    ASSERT_TRUE(stream.waitFor([](const Counts& c) { return c.acked >= 40; })) << describe(stream);
    ASSERT_TRUE(db.stop("fast"));
    // Requests meanwhile get failure answers, and the process keeps running.
    ASSERT_TRUE(stream.waitFor([](const Counts& c) { return c.failed >= 10; })) << describe(stream);
    EXPECT_EQ(s.get("/healthz").status, 503);
    ASSERT_TRUE(db.start()) << db.log();
    int ackedBefore = stream.counts().acked;
    stream.resume();
    ASSERT_TRUE(stream.waitFor([&](const Counts& c) { return c.acked >= ackedBefore + 40; })) << describe(stream) << s.log();
    stream.finish();
    EXPECT_EQ(s.get("/healthz").status, 200);
    EXPECT_EQ(stream.counts().unanswered, 0);
    expectNothingLost(db, stream, "postgres stopped and started");
    // What an operator sees of it: connections found dead, connects that failed, and
    // connections made again; none held once the stream has ended.
    std::string page = s.get("/metrics").body;
    EXPECT_GE(metricValue(page, "quorvix_db_connections_dropped_total"), 1) << page;
    EXPECT_GE(metricValue(page, "quorvix_db_connect_failures_total"), 1);
    EXPECT_GE(metricValue(page, "quorvix_db_reconnects_total"), 1);
    EXPECT_EQ(metricValue(page, "quorvix_db_connection_wait_timeouts_total"), 0);
    EXPECT_EQ(metricValue(page, "quorvix_db_connections_in_use"), 0);
    EXPECT_GE(metricValue(page, "quorvix_db_connections_open"), 1);
    EXPECT_LE(metricValue(page, "quorvix_db_connections_open"), metricValue(page, "quorvix_db_pool_size"));
    EXPECT_EQ(s.stop(), 0) << s.log();
}

TEST(ServerPostgres, AServerProcessKilledMidStreamLosesNothingAcknowledged) {
    PgCluster db;
    ASSERT_CLUSTER(db);
    auto first = std::make_unique<ServerProcess>(kArgs, db.url());
    ASSERT_TRUE(first->started()) << first->log();
    Account alice = signInGuest(*first, "Guest_000101"), bob = signInGuest(*first, "Guest_000202");
    std::mutex m;
    std::unique_ptr<ServerProcess> second;
    const ServerProcess* current = first.get();
    Stream stream(
        [&] {
            std::lock_guard<std::mutex> lock(m);
            return current;
        },
        alice, bob, 400);
    stream.pauseWhen([](const Counts& c) { return c.unanswered >= 1; });
    ASSERT_TRUE(stream.waitFor([](const Counts& c) { return c.acked >= 40; })) << describe(stream);
    first->kill9();
    ASSERT_TRUE(stream.waitFor([](const Counts& c) { return c.unanswered >= 1; })) << describe(stream);
    // A process started on the same database takes over; the same keys work there.
    {
        auto s = std::make_unique<ServerProcess>(kArgs, db.url());
        ASSERT_TRUE(s->started()) << s->log();
        std::lock_guard<std::mutex> lock(m);
        second = std::move(s);
        current = second.get();
    }
    int ackedBefore = stream.counts().acked;
    stream.resume();
    ASSERT_TRUE(stream.waitFor([&](const Counts& c) { return c.acked >= ackedBefore + 40; })) << describe(stream);
    stream.finish();
    // Only the request in flight when the process was killed went unanswered.
    EXPECT_EQ(stream.counts().unanswered, 1);
    EXPECT_EQ(stream.counts().failed, 0);
    expectNothingLost(db, stream, "server process killed and replaced");
    EXPECT_EQ(second->stop(), 0) << second->log();
}

TEST(ServerPostgres, ARowHeldByAnotherSessionFailsThatRequestOnlyAndBriefly) {
    PgCluster db;
    ASSERT_CLUSTER(db);
    ServerProcess s(kArgs, db.url());
    ASSERT_TRUE(s.started()) << s.log();
    Account alice = signInGuest(s, "Guest_000101"), bob = signInGuest(s, "Guest_000202");
    Account carol = signInGuest(s, "Guest_000303");
    Reply g = newGame(s, alice, bob);
    ASSERT_EQ(g.status, 200);
    std::string game = g.member("challengeId");

    // Another session holds the game's row (a slow report, a stuck administrator).
    qvs::pg::Connection holder;
    qvs::pg::ConnectOptions o;
    o.conninfo = db.url();
    std::string error;
    ASSERT_TRUE(holder.connect(o, error)) << error;
    ASSERT_TRUE(holder.run("BEGIN"));
    ASSERT_TRUE(holder.exec("SELECT id FROM challenges WHERE id = $1::bigint FOR UPDATE", qvs::pg::Params().add(game)).ok());

    // The answer waits up to the lock time-out and then fails; meanwhile other players'
    // requests are answered normally.
    Reply blocked;
    std::thread t([&] { blocked = answer(s, bob, game, alice, 800); });
    Reply other = newGame(s, carol, alice);
    EXPECT_EQ(other.status, 200) << other.body;
    t.join();
    EXPECT_TRUE(isFailureAnswer(blocked)) << blocked.status << " " << blocked.body;
    EXPECT_EQ(db.query("SELECT COALESCE(opponent_score::text, '-') FROM challenges WHERE id = " + game), "-");

    ASSERT_TRUE(holder.run("ROLLBACK"));
    Reply again = answer(s, bob, game, alice, 800);
    EXPECT_EQ(again.status, 200) << again.body;
    EXPECT_EQ(s.stop(), 0) << s.log();
}

TEST(ServerPostgres, AReadThatFailsMidRequestFailsTheRequestInsteadOfFindingNothing) {
    PgCluster db;
    ASSERT_CLUSTER(db);
    ServerProcess s(kArgs, db.url());
    ASSERT_TRUE(s.started()) << s.log();
    Account alice = signInGuest(s, "Guest_000101"), bob = signInGuest(s, "Guest_000202");
    Reply g = newGame(s, alice, bob);
    ASSERT_EQ(g.status, 200);
    std::string game = g.member("challengeId");
    // The key is checked (sessions and users are free), then the game cannot be read: the
    // answer is a failure, not "no such game".
    qvs::pg::Connection holder;
    qvs::pg::ConnectOptions o;
    o.conninfo = db.url();
    std::string error;
    ASSERT_TRUE(holder.connect(o, error)) << error;
    ASSERT_TRUE(holder.run("BEGIN"));
    ASSERT_TRUE(holder.run("LOCK TABLE challenges IN ACCESS EXCLUSIVE MODE"));
    Reply blocked = s.call(EndpointId::Getchallenge, {bob.key, game});
    EXPECT_TRUE(isFailureAnswer(blocked)) << blocked.status << " " << blocked.body;
    ASSERT_TRUE(holder.run("ROLLBACK"));
    EXPECT_EQ(s.call(EndpointId::Getchallenge, {bob.key, game}).status, 200);
    EXPECT_EQ(s.stop(), 0) << s.log();
}

TEST(ServerPostgres, ThePrimaryKilledAndItsStandbyPromotedLosesNothingAcknowledged) {
    PgCluster primary;
    ASSERT_CLUSTER(primary);
    auto standby = primary.makeSynchronousStandby();
    ASSERT_TRUE(standby) << primary.log();
    // Both addresses; only the writable one is taken.
    std::string url = "postgresql://postgres@127.0.0.1:" + std::to_string(primary.port()) + ",127.0.0.1:" +
                      std::to_string(standby->port()) + "/postgres?target_session_attrs=read-write";
    ServerProcess s(kArgs, url);
    ASSERT_TRUE(s.started()) << s.log();
    Account alice = signInGuest(s, "Guest_000101"), bob = signInGuest(s, "Guest_000202");
    Stream stream([&] { return &s; }, alice, bob, 8000);
    stream.pauseWhen([](const Counts& c) { return c.failed >= 5; });
    ASSERT_TRUE(stream.waitFor([](const Counts& c) { return c.acked >= 40; })) << describe(stream);
    ASSERT_TRUE(primary.kill9());
    ASSERT_TRUE(stream.waitFor([](const Counts& c) { return c.failed >= 5; })) << describe(stream);
    ASSERT_TRUE(standby->promote()) << standby->log();
    int ackedBefore = stream.counts().acked;
    stream.resume();
    ASSERT_TRUE(stream.waitFor([&](const Counts& c) { return c.acked >= ackedBefore + 40; })) << describe(stream) << s.log();
    stream.finish();
    EXPECT_EQ(stream.counts().unanswered, 0);
    expectNothingLost(*standby, stream, "primary killed, standby promoted");
    EXPECT_EQ(s.stop(), 0) << s.log();
}

TEST(ServerPostgres, TheHealthCheckWritesAndFailsWhenWritesFail) {
    PgCluster db;
    ASSERT_CLUSTER(db);
    ServerProcess s(kArgs, db.url());
    ASSERT_TRUE(s.started()) << s.log();
    ASSERT_EQ(s.get("/healthz").status, 200);
    const std::string before = db.query("SELECT checks FROM health_checks");
    EXPECT_EQ(s.get("/healthz").status, 200);
    EXPECT_EQ(std::atoll(db.query("SELECT checks FROM health_checks").c_str()), std::atoll(before.c_str()) + 1)
        << "the check wrote";
    // Every write of the check refused from now on; reads go on.
    bool ok = false;
    db.query(
        "CREATE FUNCTION refuse_writes() RETURNS trigger LANGUAGE plpgsql AS "
        "$$ BEGIN RAISE EXCEPTION 'writes refused'; END $$; "
        "CREATE TRIGGER refuse_writes BEFORE UPDATE ON health_checks FOR EACH ROW EXECUTE FUNCTION refuse_writes()",
        &ok);
    ASSERT_TRUE(ok) << db.log();
    Reply refused = s.get("/healthz");
    EXPECT_EQ(refused.status, 503) << refused.body;
    Account a = signInGuest(s, "Guest_000001");
    EXPECT_EQ(s.call(EndpointId::Getgames, {a.key, ""}).member("msg"), "No Challenge Users") << "the rest answers";
    db.query("DROP TRIGGER refuse_writes ON health_checks", &ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(s.get("/healthz").status, 200);
    EXPECT_EQ(s.stop(), 0) << s.log();
}

TEST(ServerPostgres, APasswordInTheDatabaseAddressNeverReachesTheLog) {
    const struct {
        const char* uri;
        const char* logged;
    } cases[] = {
        {"postgresql://u:secret@h/db", "postgresql://u@h/db"},
        {"postgresql://u:secret@h1:5432,h2:5433/db?password=other&sslmode=require", "postgresql://u@h1:5432,h2:5433/db"},
        {"postgres://h/db", "postgres://h/db"},
        {"postgresql://u@h/db?password=other", "postgresql://u@h/db"},
    };
    for (const auto& c : cases) EXPECT_EQ(qvs::redactedUri(c.uri), c.logged) << c.uri;

    PgCluster db;
    ASSERT_CLUSTER(db);
    // Trust authentication takes any password: the server runs, and says where, without it.
    std::string url = "postgresql://postgres:hunter2secret@127.0.0.1:" + std::to_string(db.port()) + "/postgres";
    ServerProcess s(kArgs, url);
    ASSERT_TRUE(s.started()) << s.log();
    EXPECT_EQ(s.stop(), 0);
    EXPECT_NE(s.log().find("postgresql://postgres@127.0.0.1:"), std::string::npos) << s.log();
    EXPECT_EQ(s.log().find("hunter2secret"), std::string::npos) << s.log();
}
