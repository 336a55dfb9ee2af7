// The PostgreSQL backend of Store: SQL and the mapping of rows to the model only; the rules
// run inside transact(), as they do on SQLite.
//
// Any number of server processes share one database, so nothing here may rely on being the
// only writer. Every transaction that decides something from what it read holds what it
// read until it commits:
//   - a game, its series and the pokes between two players are guarded by one advisory
//     lock per pair of players, taken before any row of theirs is locked, so every writer
//     of a pair takes its locks in the same order (no deadlock between an answer and the
//     next game of the same pair);
//   - the game row itself is read FOR UPDATE, and the pair's two series rows are read FOR
//     UPDATE in id order;
//   - a push queue, a single-player score and a finished turn's answer are read FOR
//     UPDATE, and where no row exists yet the unique key makes the losing insert fail: the
//     pool then runs the whole transaction again (bounded), and the second run finds the
//     winner's row and decides from it.
// Time comes from the caller's clock (the host's): the rules' windows are seconds to days
// wide, and hosts kept by NTP agree to milliseconds (docs/server.md).
//
// An acknowledged write is committed with synchronous_commit on: on the primary's disk and,
// when the cluster has synchronous standbys, on theirs. Only the marks of a session's last
// use are committed without waiting for the disk; losing one makes a session expire a
// little early, never late.

#include <algorithm>
#include <array>
#include <mutex>
#include <unordered_map>
#include <unordered_set>

#include "Server/Log.h"
#include "Server/store/PgConnection.h"
#include "Server/store/PgPool.h"
#include "Server/store/PgSchema.h"
#include "Server/store/PgStore.h"
#include "Server/store/Rows.h"
#include "Server/store/Store.h"
#include "Server/store/WinCounts.h"

namespace qvs {

namespace {

using pg::Params;

// The key of the advisory lock that one process holds while it runs the bots.
constexpr std::int64_t kBotLease = 0x5156424f54;  // "QVBOT"

// One advisory-lock key per unordered pair of players. A collision only makes two pairs
// wait for each other.
std::int64_t pairKey(Id a, Id b) {
    auto lo = static_cast<std::uint64_t>(std::min(a, b));
    auto hi = static_cast<std::uint64_t>(std::max(a, b));
    return static_cast<std::int64_t>((lo << 32) ^ hi ^ 0x5100000000000000ULL);
}

// One row of a result, as the shared readers read rows (Rows.h).
struct Row {
    const pg::Result& r;
    int row;
    std::int64_t integer(int col) const { return r.integer(row, col); }
    std::string text(int col) const { return r.text(row, col); }
    bool isNull(int col) const { return r.isNull(row, col); }
};

User readUser(const pg::Result& r, int row, int at) { return rowio::readUser(Row{r, row}, at); }
Challenge readChallenge(const pg::Result& r, int row, int at) { return rowio::readChallenge(Row{r, row}, at); }
using rowio::rankAmong;

// An id list as PostgreSQL array text (integers only, so no quoting).
std::string idArray(const std::vector<Id>& ids) {
    std::string a = "{";
    for (std::size_t i = 0; i < ids.size(); ++i) {
        if (i) a += ',';
        a += std::to_string(ids[i]);
    }
    return a + "}";
}

//------------------------------------------------------------------------------------------
// One transaction on one pooled connection. Any failed statement marks it failed; the pool
// then rolls it back (and runs it again when the failure was a lost race).

class PgTx final : public Tx {
public:
    explicit PgTx(pg::Connection& c) : c_(c) {}
    bool failed() const { return failed_; }

    std::optional<User> user(Id id) override {
        auto r = q("SELECT " QV_USER_COLS " FROM users u WHERE u.id = $1", Params().add(id));
        if (r.rows() == 0) return std::nullopt;
        return readUser(r, 0, 0);
    }

    std::optional<User> userByFacebookId(std::string_view facebookId) override {
        auto r = q("SELECT " QV_USER_COLS " FROM users u WHERE u.facebook_id = $1", Params().add(facebookId));
        if (r.rows() == 0) return std::nullopt;
        return readUser(r, 0, 0);
    }

    int botCount() override {
        auto r = q("SELECT count(*) FROM users WHERE bot = 1", Params());
        return r.rows() ? static_cast<int>(r.integer(0, 0)) : 0;
    }

    Id insertUser(const NewAccount& a, Time now) override {
        Params p;
        p.add(a.name);
        if (a.facebookId.empty())
            p.addNull();
        else
            p.add(a.facebookId);
        p.add(a.thumbnail).add(a.gender).add(a.pushId).add(a.bot ? 1 : 0).add(now);
        auto r = q("INSERT INTO users (name, facebook_id, thumbnail, gender, push_id, bot, created_at, last_active) "
                   "VALUES ($1, $2, $3, $4, $5, $6, $7, $7) RETURNING id",
                   p);
        return r.rows() == 1 ? r.integer(0, 0) : 0;
    }

    bool updateUser(const User& u) override {
        return q("UPDATE users SET name = $1, thumbnail = $2, gender = $3, push_id = $4, last_active = $5 WHERE id = $6",
                 Params().add(u.name).add(u.thumbnail).add(u.gender).add(u.pushId).add(u.lastActive).add(u.id))
            .ok();
    }

    bool insertSession(std::string_view keyHash, Id userId, Time now) override {
        return q("INSERT INTO sessions (key_hash, user_id, created_at, last_used) VALUES ($1, $2, $3, $3)",
                 Params().add(keyHash).add(userId).add(now))
            .ok();
    }

    bool trimSessions(Id userId, int keep) override {
        return q("DELETE FROM sessions WHERE key_hash IN (SELECT key_hash FROM sessions WHERE user_id = $1 "
                 "ORDER BY created_at DESC, key_hash DESC OFFSET $2)",
                 Params().add(userId).add(keep))
            .ok();
    }

    bool deleteSession(std::string_view keyHash, bool& existed) override {
        auto r = q("DELETE FROM sessions WHERE key_hash = $1", Params().add(keyHash));
        existed = r.ok() && r.affected() > 0;
        return r.ok();
    }

    bool bumpGames(Id a, Id b) override {
        return q("UPDATE users SET games_version = games_version + 1 WHERE id IN ($1, $2)", Params().add(a).add(b)).ok();
    }

    bool bumpGamesOfOpponents(Id userId) override {
        return q("UPDATE users SET games_version = games_version + 1 WHERE id IN "
                 "(SELECT opponent_id FROM series WHERE user_id = $1)",
                 Params().add(userId))
            .ok();
    }

    std::optional<Challenge> challenge(Id id) override {
        // The players of a game never change: read them, take their pair's lock, then lock
        // and read the row as it is now.
        auto players = q("SELECT challenger_id, opponent_id FROM challenges WHERE id = $1", Params().add(id));
        if (players.rows() == 0) return std::nullopt;
        if (!lockPair(players.integer(0, 0), players.integer(0, 1))) return std::nullopt;
        auto r = q("SELECT " QV_CHALLENGE_COLS " FROM challenges c WHERE c.id = $1 FOR UPDATE", Params().add(id));
        if (r.rows() == 0) return std::nullopt;
        return readChallenge(r, 0, 0);
    }

    Id latestGame(Id a, Id b) override {
        if (!lockPair(a, b)) return 0;
        // Both rows of the series, in id order; the pair lock already keeps out a second
        // first game of a pair that has no series rows yet.
        auto r = q("SELECT user_id, latest_id FROM series WHERE (user_id = $1 AND opponent_id = $2) OR "
                   "(user_id = $2 AND opponent_id = $1) ORDER BY user_id FOR UPDATE",
                   Params().add(a).add(b));
        for (int i = 0; i < r.rows(); ++i)
            if (r.integer(i, 0) == a) return r.integer(i, 1);
        return 0;
    }

    Id insertChallenge(const Challenge& n) override {
        Params p;
        rowio::putGameFields(n, [&](const auto& v) { p.add(v); });
        p.add(n.challengerId).add(n.opponentId).add(n.createdAt);
        auto r = q("INSERT INTO challenges (" QV_GAME_FIELDS
                   ", challenger_id, opponent_id, created_at) "
                   "VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11, $12, $13, $14, $15, $16, $17) RETURNING id",
                   p);
        return r.rows() == 1 ? r.integer(0, 0) : 0;
    }

    bool updateChallenge(const Challenge& n) override {
        Params p;
        rowio::putGameFields(n, [&](const auto& v) { p.add(v); });
        p.add(n.id);
        return q("UPDATE challenges SET (" QV_GAME_FIELDS
                 ") = "
                 "($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11, $12, $13, $14) WHERE id = $15",
                 p)
            .ok();
    }

    bool setLatestGame(Id a, Id b, Id challengeId) override {
        // Both sides in one statement, lower id first.
        return q("INSERT INTO series (user_id, opponent_id, latest_id) VALUES (LEAST($1::bigint, $2::bigint), "
                 "GREATEST($1::bigint, $2::bigint), $3), (GREATEST($1::bigint, $2::bigint), LEAST($1::bigint, "
                 "$2::bigint), $3) ON CONFLICT (user_id, opponent_id) DO UPDATE SET latest_id = excluded.latest_id",
                 Params().add(a).add(b).add(challengeId))
            .ok();
    }

    bool addWin(Id winner, Id loser, Time at) override {
        // The series score, the total, the day's wins and the wins since each of the 30 days
        // up to this one in one statement; periods starting earlier are no longer asked for.
        // The winner leaves its old totals and joins the new ones in wins_counts
        // (WinCounts.h), whose rows are written in key order so that concurrent wins lock
        // them in one order.
        return q("WITH s AS (UPDATE series SET wins = wins + 1 WHERE user_id = $1 AND opponent_id = $2), "
                 "u AS (UPDATE users SET total_wins = total_wins + 1 WHERE id = $1 "
                 "RETURNING 0::bigint AS since_day, total_wins AS wins), "
                 "p AS (INSERT INTO wins_since (user_id, since_day, wins) "
                 "SELECT $1, $3::bigint - n, 1 FROM generate_series(0, 29) n "
                 "ON CONFLICT (user_id, since_day) DO UPDATE SET wins = wins_since.wins + 1 "
                 "RETURNING since_day, wins), "
                 "o AS (DELETE FROM wins_since WHERE user_id = $1 AND since_day < $3::bigint - 29), "
                 "d AS (INSERT INTO wins_daily (user_id, day, wins) VALUES ($1, $3, 1) "
                 "ON CONFLICT (user_id, day) DO UPDATE SET wins = wins_daily.wins + 1), "
                 "c AS (INSERT INTO wins_counts (since_day, level, wins, part, players) "
                 "SELECT t.since_day, l.level, t.wins - b.back, CASE l.level WHEN 0 THEN $4::bigint ELSE $5::bigint "
                 "END, "
                 "1 - 2 * b.back FROM (SELECT * FROM p UNION ALL SELECT * FROM u) t, (VALUES (0), (1)) l(level), "
                 "(VALUES (0), (1)) b(back) WHERE t.wins - b.back > 0 ORDER BY 1, 2, 3, 4 "
                 "ON CONFLICT (since_day, level, wins, part) DO UPDATE SET players = wins_counts.players + "
                 "excluded.players) "
                 "DELETE FROM wins_counts WHERE since_day > 0 AND since_day < $3::bigint - 29",
                 Params().add(winner).add(loser).add(at / 86400).add(wins::share(winner)).add(wins::block(winner)))
            .ok();
    }

    std::optional<std::string> submission(Id userId, std::string_view turnUid) override {
        auto r = q("SELECT answer FROM submissions WHERE user_id = $1 AND turn_uid = $2 FOR UPDATE",
                   Params().add(userId).add(turnUid));
        if (r.rows() == 0) return std::nullopt;
        return r.text(0, 0);
    }

    bool saveSubmission(Id userId, std::string_view turnUid, std::string_view answer, Time now) override {
        return q("INSERT INTO submissions (user_id, turn_uid, answer, created_at) VALUES ($1, $2, $3, $4)",
                 Params().add(userId).add(turnUid).add(answer).add(now))
            .ok();
    }

    bool queuePush(const PushMessage& m) override {
        return q("INSERT INTO push_messages (user_id, kind, text, from_id, challenge_id, created_at) "
                 "VALUES ($1, $2, $3, $4, $5, $6)",
                 Params().add(m.userId).add(m.kind).add(m.text).add(m.fromId).add(m.challengeId).add(m.createdAt))
            .ok();
    }

    bool trimPush(Id userId, int keep) override {
        return q("DELETE FROM push_messages WHERE user_id = $1 AND id <= (SELECT id FROM push_messages "
                 "WHERE user_id = $1 ORDER BY id DESC LIMIT 1 OFFSET $2)",
                 Params().add(userId).add(keep))
            .ok();
    }

    std::vector<PushMessage> pendingPush(Id userId, int limit) override {
        std::vector<PushMessage> out;
        // Locked: a second process taking the same queue waits, then skips what this one
        // removed, so no message is handed out twice.
        auto r = q("SELECT id, user_id, kind, text, from_id, challenge_id, created_at FROM push_messages "
                   "WHERE user_id = $1 ORDER BY id LIMIT $2 FOR UPDATE",
                   Params().add(userId).add(limit));
        for (int i = 0; i < r.rows(); ++i) {
            PushMessage m;
            m.id = r.integer(i, 0);
            m.userId = r.integer(i, 1);
            m.kind = r.text(i, 2);
            m.text = r.text(i, 3);
            m.fromId = r.integer(i, 4);
            m.challengeId = r.integer(i, 5);
            m.createdAt = r.integer(i, 6);
            out.push_back(std::move(m));
        }
        return out;
    }

    bool deletePush(Id userId, Id upToId) override {
        return q("DELETE FROM push_messages WHERE user_id = $1 AND id <= $2", Params().add(userId).add(upToId)).ok();
    }

    std::optional<Time> lastPoke(Id fromId, Id toId) override {
        if (!lockPair(fromId, toId)) return std::nullopt;
        auto r = q("SELECT at FROM pokes WHERE from_id = $1 AND to_id = $2 FOR UPDATE", Params().add(fromId).add(toId));
        if (r.rows() == 0) return std::nullopt;
        return r.integer(0, 0);
    }

    bool savePoke(Id fromId, Id toId, Time at) override {
        return q("INSERT INTO pokes (from_id, to_id, at) VALUES ($1, $2, $3) "
                 "ON CONFLICT (from_id, to_id) DO UPDATE SET at = excluded.at",
                 Params().add(fromId).add(toId).add(at))
            .ok();
    }

    std::optional<RateBucket> rateBucket(std::string_view key) override {
        auto r = q("SELECT milli_tokens, updated_at FROM rate_buckets WHERE key = $1 FOR UPDATE", Params().add(key));
        if (r.rows() == 0) return std::nullopt;
        return RateBucket{r.integer(0, 0), r.integer(0, 1)};
    }

    bool saveRateBucket(std::string_view key, const RateBucket& b) override {
        return q("INSERT INTO rate_buckets (key, milli_tokens, updated_at) VALUES ($1, $2, $3) "
                 "ON CONFLICT (key) DO UPDATE SET milli_tokens = excluded.milli_tokens, updated_at = excluded.updated_at",
                 Params().add(key).add(b.milliTokens).add(b.updatedAt))
            .ok();
    }

    std::optional<SingleScore> singleScore(Id userId) override {
        auto r = q("SELECT best, updated_at FROM single_scores WHERE user_id = $1 FOR UPDATE", Params().add(userId));
        if (r.rows() == 0) return std::nullopt;
        return SingleScore{r.integer(0, 0), r.integer(0, 1)};
    }

    bool saveSingleScore(Id userId, const SingleScore& s) override {
        // A plain insert when there was no row: two first scores at once make one of them
        // fail on the key, and its transaction runs again against the other's row.
        return q("INSERT INTO single_scores (user_id, best, updated_at) VALUES ($1, $2, $3) "
                 "ON CONFLICT (user_id) DO UPDATE SET best = excluded.best, updated_at = excluded.updated_at",
                 Params().add(userId).add(s.best).add(s.updatedAt))
            .ok();
    }

    bool pruneSessions(Time usedBefore, int limit, int& removed) override {
        return removing(q("DELETE FROM sessions WHERE key_hash IN (SELECT key_hash FROM sessions WHERE last_used < $1 "
                          "ORDER BY last_used LIMIT $2 FOR UPDATE SKIP LOCKED)",
                          Params().add(usedBefore).add(limit)),
                        removed);
    }

    bool pruneSubmissions(Time before, int limit, int& removed) override {
        return removing(q("DELETE FROM submissions WHERE (user_id, turn_uid) IN (SELECT user_id, turn_uid FROM "
                          "submissions WHERE created_at < $1 ORDER BY created_at LIMIT $2)",
                          Params().add(before).add(limit)),
                        removed);
    }

    bool pruneRateBuckets(Time before, int limit, int& removed) override {
        // A bucket another request holds is left for the next step.
        return removing(q("DELETE FROM rate_buckets WHERE key IN (SELECT key FROM rate_buckets WHERE updated_at < $1 "
                          "ORDER BY updated_at LIMIT $2 FOR UPDATE SKIP LOCKED)",
                          Params().add(before).add(limit)),
                        removed);
    }

    bool prunePokes(Time before, int limit, int& removed) override {
        return removing(q("DELETE FROM pokes WHERE (from_id, to_id) IN (SELECT from_id, to_id FROM pokes WHERE at < $1 "
                          "ORDER BY at LIMIT $2 FOR UPDATE SKIP LOCKED)",
                          Params().add(before).add(limit)),
                        removed);
    }

    bool pruneReplacedGames(Time before, SweepCursor& from, int limit, int& removed) override {
        removed = 0;
        // The closed unfinished games from the cursor on, through the index of exactly those.
        auto r =
            q("SELECT c.id, c.modified_at, NOT EXISTS (SELECT 1 FROM series s WHERE s.user_id = c.challenger_id "
              "AND s.opponent_id = c.opponent_id AND s.latest_id = c.id) FROM challenges c "
              "WHERE c.won_by IS NULL AND c.status = '0' AND c.modified_at < $1 "
              "AND (c.modified_at, c.id) > ($2::bigint, $3::bigint) ORDER BY c.modified_at, c.id LIMIT $4",
              Params().add(before).add(from.at).add(from.id).add(limit));
        if (!r.ok()) return false;
        std::vector<Id> gone;
        for (int i = 0; i < r.rows(); ++i) {
            from = SweepCursor{r.integer(i, 1), r.integer(i, 0)};
            if (r.text(i, 2) == "t") gone.push_back(r.integer(i, 0));
        }
        if (r.rows() < limit) from = SweepCursor{};
        if (gone.empty()) return true;
        // Still replaced when deleted: a game never becomes its pair's latest again.
        auto d = q("DELETE FROM challenges WHERE id = ANY($1::bigint[]) AND won_by IS NULL",
                   Params().add(idArray(gone)));
        removed = d.ok() ? static_cast<int>(d.affected()) : 0;
        return d.ok();
    }

    bool pruneGuests(Time before, SweepCursor& from, int limit, int& removed) override {
        removed = 0;
        auto r = q(
            "SELECT u.id, u.last_active, u.facebook_id IS NULL AND NOT EXISTS (SELECT 1 FROM series s "
            "WHERE s.user_id = u.id) AND NOT EXISTS (SELECT 1 FROM single_scores t WHERE t.user_id = u.id) "
            "FROM users u WHERE u.bot = 0 AND u.last_active < $1 AND (u.last_active, u.id) > ($2::bigint, $3::bigint) "
            "ORDER BY u.last_active, u.id LIMIT $4",
            Params().add(before).add(from.at).add(from.id).add(limit));
        if (!r.ok()) return false;
        std::vector<Id> gone;
        for (int i = 0; i < r.rows(); ++i) {
            from = SweepCursor{r.integer(i, 1), r.integer(i, 0)};
            if (r.text(i, 2) == "t") gone.push_back(r.integer(i, 0));
        }
        if (r.rows() < limit) from = SweepCursor{};
        if (gone.empty()) return true;
        const std::string ids = idArray(gone);
        // Locked, and checked again: a guest that signed in or got a game since it was
        // looked at stays.
        auto still =
            q("SELECT id FROM users u WHERE id = ANY($1::bigint[]) AND last_active < $2 AND NOT EXISTS "
              "(SELECT 1 FROM series s WHERE s.user_id = u.id) AND NOT EXISTS (SELECT 1 FROM single_scores t "
              "WHERE t.user_id = u.id) FOR UPDATE SKIP LOCKED",
              Params().add(ids).add(before));
        if (!still.ok()) return false;
        gone.clear();
        for (int i = 0; i < still.rows(); ++i) gone.push_back(still.integer(i, 0));
        if (gone.empty()) return true;
        const std::string locked = idArray(gone);
        for (const char* sql : {"DELETE FROM sessions WHERE user_id = ANY($1::bigint[])",
                                "DELETE FROM push_messages WHERE user_id = ANY($1::bigint[])",
                                "DELETE FROM submissions WHERE user_id = ANY($1::bigint[])",
                                "DELETE FROM users WHERE id = ANY($1::bigint[])"})
            if (!q(sql, Params().add(locked)).ok()) return false;
        removed = static_cast<int>(gone.size());
        return true;
    }

private:
    bool removing(const pg::Result& r, int& removed) {
        removed = r.ok() ? static_cast<int>(r.affected()) : 0;
        return r.ok();
    }

    pg::Result q(const char* sql, const Params& p = Params()) {
        if (failed_) return pg::Result();  // the transaction is lost already
        auto r = c_.exec(sql, p);
        if (!r.ok()) failed_ = true;
        return r;
    }

    bool lockPair(Id a, Id b) {
        Id lo = std::min(a, b), hi = std::max(a, b);
        auto key = pairKey(lo, hi);
        for (auto held : locked_)
            if (held == key) return true;
        if (!q("SELECT pg_advisory_xact_lock($1::bigint)", Params().add(key)).ok()) return false;
        locked_.push_back(key);
        return true;
    }

    pg::Connection& c_;
    bool failed_ = false;
    std::vector<std::int64_t> locked_;
};

}  // namespace

//------------------------------------------------------------------------------------------

class PgStore final : public Store {
public:
    explicit PgStore(const PgStoreOptions& o);
    ~PgStore() override;

    bool open(std::string& error);
    const pg::Pool& pool() const { return pool_; }

    bool transact(const std::function<bool(Tx&)>& fn) override;
    bool healthy() override;
    Found session(std::string_view keyHash, Session& out) override;
    void touchSession(std::string_view keyHash, Id userId, Time at, std::function<void(bool)> done) override;
    std::optional<User> user(Id id) override;
    std::optional<User> userByFacebookId(std::string_view facebookId) override;
    std::vector<User> usersByFacebookIds(const std::vector<std::string>& facebookIds) override;
    std::vector<User> recentPlayers(Time since, int limit) override;
    std::vector<User> bots() override;
    std::optional<Challenge> challenge(Id id) override;
    std::vector<GameRow> games(Id userId, std::string_view hidden, int limit) override;
    std::vector<Challenge> awaitingMove(Id userId, Time changedBy, std::string_view out, int limit) override;
    std::vector<Challenge> finishedByLast(Id userId, Time changedBy, std::string_view out, int limit) override;
    std::vector<Id> unfinishedOpponents(Id userId, std::string_view out) override;
    std::vector<RankRow> singleRanking(Time since, const std::vector<Id>& among, int limit, Id self) override;
    std::vector<RankRow> multiRanking(Time since, const std::vector<Id>& among, int limit, Id self) override;
    bool leadsBots() override;

private:
    // A read outside a transaction; a failed one (no connection, a failed statement, the
    // primary lost in a failover) marks the reading thread (markReadFailed).
    bool read(const std::function<bool(pg::Connection&)>& work) {
        bool ok = pool_.read(work);
        if (!ok) markReadFailed();
        return ok;
    }

    PgStoreOptions opt_;
    pg::Pool pool_;

    // The bots' lease: a session-level advisory lock on a connection of its own, held for
    // as long as that connection lives.
    std::mutex leaseMutex_;
    std::unique_ptr<pg::Connection> lease_;
    bool leading_ = false;
};

PgStore::PgStore(const PgStoreOptions& o) : opt_(o), pool_(o.pool) {}

PgStore::~PgStore() = default;

bool PgStore::open(std::string& error) {
    auto c = pool_.acquire(&error);
    if (!c) return false;
    return pg::migrate(*c, error);
}

bool PgStore::transact(const std::function<bool(Tx&)>& fn) {
    auto outcome = pool_.transact([&](pg::Connection& c) {
        PgTx tx(c);
        bool keep = fn(tx);
        return keep && !tx.failed();
    });
    return outcome != pg::Outcome::Failed;
}

bool PgStore::healthy() {
    std::int64_t one = 0;
    bool ok = read([&](pg::Connection& c) {
        // A real table: a server whose schema is gone is not healthy.
        auto r = c.exec("SELECT version FROM schema_version");
        one = r.rows() == 1 && r.integer(0, 0) > 0 ? 1 : 0;
        return r.ok();
    });
    if (!ok || one != 1) return false;
    // And a durable write: a primary that still answers reads but no longer writes (a full
    // disk, a standby left read-only, a lost synchronous standby) is not healthy either.
    auto outcome = pool_.transact([](pg::Connection& c) {
        return c
            .exec(
                "INSERT INTO health_checks (id, checks) VALUES (1, 1) "
                "ON CONFLICT (id) DO UPDATE SET checks = health_checks.checks + 1")
            .ok();
    });
    return outcome == pg::Outcome::Committed;
}

Store::Found PgStore::session(std::string_view keyHash, Session& out) {
    Found found = Found::No;
    bool ok = read([&](pg::Connection& c) {
        auto r = c.exec(
            "SELECT s.user_id, s.last_used, u.games_version, s.created_at FROM sessions s JOIN users u ON u.id = "
            "s.user_id "
            "WHERE s.key_hash = $1",
            Params().add(keyHash));
        if (r.rows() == 1) {
            out.userId = r.integer(0, 0);
            out.lastUsed = r.integer(0, 1);
            out.gamesVersion = r.integer(0, 2);
            out.createdAt = r.integer(0, 3);
            found = Found::Yes;
        }
        return r.ok();
    });
    return ok ? found : Found::Failed;
}

void PgStore::touchSession(std::string_view keyHash, Id userId, Time at, std::function<void(bool)> done) {
    // Rare (once a minute per session at most) and not waited for on the disk: the commit
    // returns without flushing the log.
    auto outcome = pool_.transact([&](pg::Connection& c) {
        return c.run("SET LOCAL synchronous_commit = off") &&
               c.exec("WITH s AS (UPDATE sessions SET last_used = $1 WHERE key_hash = $2 AND last_used < $1) "
                      "UPDATE users SET last_active = $1 WHERE id = $3 AND last_active < $1",
                      Params().add(at).add(keyHash).add(userId))
                   .ok();
    });
    if (done) done(outcome == pg::Outcome::Committed);
}

std::optional<User> PgStore::user(Id id) {
    std::optional<User> out;
    read([&](pg::Connection& c) {
        auto r = c.exec("SELECT " QV_USER_COLS " FROM users u WHERE u.id = $1", Params().add(id));
        if (r.rows() == 1) out = readUser(r, 0, 0);
        return r.ok();
    });
    return out;
}

std::optional<User> PgStore::userByFacebookId(std::string_view facebookId) {
    std::optional<User> out;
    read([&](pg::Connection& c) {
        auto r = c.exec("SELECT " QV_USER_COLS " FROM users u WHERE u.facebook_id = $1", Params().add(facebookId));
        if (r.rows() == 1) out = readUser(r, 0, 0);
        return r.ok();
    });
    return out;
}

std::vector<User> PgStore::usersByFacebookIds(const std::vector<std::string>& ids) {
    std::vector<User> out;
    std::vector<std::string> wanted;
    std::unordered_set<std::string> seen;
    for (const auto& id : ids)
        if (!id.empty() && seen.insert(id).second) wanted.push_back(id);
    if (wanted.empty()) return out;
    // One round trip for the whole list: the ids go as one array parameter, built as
    // PostgreSQL's array text with every element quoted and escaped.
    std::string array = "{";
    for (std::size_t i = 0; i < wanted.size(); ++i) {
        if (i) array += ',';
        array += '"';
        for (char ch : wanted[i]) {
            if (ch == '"' || ch == '\\') array += '\\';
            array += ch;
        }
        array += '"';
    }
    array += '}';
    std::unordered_map<std::string, User> byId;
    read([&](pg::Connection& c) {
        auto r = c.exec("SELECT " QV_USER_COLS " FROM users u WHERE u.facebook_id = ANY($1::text[])",
                        Params().add(array));
        for (int i = 0; i < r.rows(); ++i) {
            User u = readUser(r, i, 0);
            byId.emplace(u.facebookId, std::move(u));
        }
        return r.ok();
    });
    for (const auto& id : wanted)
        if (auto it = byId.find(id); it != byId.end()) out.push_back(it->second);
    return out;
}

std::vector<User> PgStore::recentPlayers(Time since, int limit) {
    std::vector<User> out;
    read([&](pg::Connection& c) {
        auto r = c.exec("SELECT " QV_USER_COLS
                        " FROM users u WHERE u.bot = 0 AND u.last_active >= $1 "
                        "ORDER BY u.last_active DESC, u.id LIMIT $2",
                        Params().add(since).add(limit));
        for (int i = 0; i < r.rows(); ++i) out.push_back(readUser(r, i, 0));
        return r.ok();
    });
    return out;
}

std::vector<User> PgStore::bots() {
    std::vector<User> out;
    read([&](pg::Connection& c) {
        auto r = c.exec("SELECT " QV_USER_COLS " FROM users u WHERE u.bot = 1 ORDER BY u.id");
        for (int i = 0; i < r.rows(); ++i) out.push_back(readUser(r, i, 0));
        return r.ok();
    });
    return out;
}

std::optional<Challenge> PgStore::challenge(Id id) {
    std::optional<Challenge> out;
    read([&](pg::Connection& c) {
        auto r = c.exec("SELECT " QV_CHALLENGE_COLS " FROM challenges c WHERE c.id = $1", Params().add(id));
        if (r.rows() == 1) out = readChallenge(r, 0, 0);
        return r.ok();
    });
    return out;
}

std::vector<GameRow> PgStore::games(Id userId, std::string_view hidden, int limit) {
    std::vector<GameRow> out;
    read([&](pg::Connection& c) {
        auto r = c.exec(QV_GAME_ROWS_FROM
                        " WHERE s.user_id = $1 AND c.status <> $2"
                        " ORDER BY c.modified_at DESC, c.id DESC LIMIT $3",
                        Params().add(userId).add(hidden).add(limit));
        for (int i = 0; i < r.rows(); ++i) out.push_back(rowio::readGameRow(Row{r, i}));
        return r.ok();
    });
    return out;
}

std::vector<Challenge> PgStore::awaitingMove(Id userId, Time changedBy, std::string_view out, int limit) {
    std::vector<Challenge> found;
    read([&](pg::Connection& c) {
        auto r = c.exec("SELECT " QV_CHALLENGE_COLS
                        " FROM challenges c WHERE c.turn_id = $1 AND c.won_by IS NULL AND c.status <> $2"
                        " AND c.challenger_status <> $2 AND c.opponent_status <> $2 AND c.modified_at <= $3"
                        " ORDER BY c.modified_at, c.id LIMIT $4",
                        Params().add(userId).add(out).add(changedBy).add(limit));
        for (int i = 0; i < r.rows(); ++i) found.push_back(readChallenge(r, i, 0));
        return r.ok();
    });
    return found;
}

std::vector<Challenge> PgStore::finishedByLast(Id userId, Time changedBy, std::string_view out, int limit) {
    std::vector<Challenge> found;
    read([&](pg::Connection& c) {
        auto r = c.exec("SELECT " QV_CHALLENGE_COLS
                        " FROM series s JOIN challenges c ON c.id = s.latest_id"
                        " WHERE s.user_id = $1 AND c.turn_id = s.user_id AND c.won_by IS NOT NULL"
                        " AND c.status <> $2 AND c.challenger_status <> $2 AND c.opponent_status <> $2"
                        " AND c.modified_at <= $3 ORDER BY c.modified_at, c.id LIMIT $4",
                        Params().add(userId).add(out).add(changedBy).add(limit));
        for (int i = 0; i < r.rows(); ++i) found.push_back(readChallenge(r, i, 0));
        return r.ok();
    });
    return found;
}

std::vector<Id> PgStore::unfinishedOpponents(Id userId, std::string_view out) {
    std::vector<Id> found;
    read([&](pg::Connection& c) {
        auto r = c.exec(
            "SELECT s.opponent_id FROM series s JOIN challenges c ON c.id = s.latest_id"
            " WHERE s.user_id = $1 AND c.won_by IS NULL AND c.status <> $2 AND c.challenger_status <> $2"
            " AND c.opponent_status <> $2 ORDER BY s.opponent_id",
            Params().add(userId).add(out));
        for (int i = 0; i < r.rows(); ++i) found.push_back(r.integer(i, 0));
        return r.ok();
    });
    return found;
}

//------------------------------------------------------------------------------------------
// Rankings

namespace {

// One statement per limit, the limit written into it: with `LIMIT $1` PostgreSQL's generic
// plan cannot know how few rows the top takes (it plans a parallel scan of the period), so
// every execution was planned anew, which cost three times the execution. With the limit
// fixed the generic plan is the good one and is kept after the first few executions.
constexpr int kFixedLimits = 100;

const char* rankingStatement(bool allTime, int limit) {
    static const std::array<std::array<std::string, kFixedLimits + 1>, 2> sql = [] {
        std::array<std::array<std::string, kFixedLimits + 1>, 2> s;
        for (int a = 0; a < 2; ++a)
            for (int n = 0; n <= kFixedLimits; ++n) s[a][n] = wins::rankingSql('$', a == 1, n);
        return s;
    }();
    return sql[allTime ? 1 : 0][limit >= 1 && limit <= kFixedLimits ? limit : 0].c_str();
}

}  // namespace

std::vector<RankRow> PgStore::singleRanking(Time since, const std::vector<Id>& among, int limit, Id self) {
    std::vector<RankRow> out;
    read([&](pg::Connection& c) {
        if (!among.empty()) {
            auto r = c.exec(
                "SELECT s.user_id, u.name, s.best FROM single_scores s JOIN users u ON u.id = s.user_id "
                "WHERE s.user_id = ANY($1::bigint[]) AND s.updated_at >= $2 ORDER BY s.updated_at, s.user_id",
                Params().add(idArray(among)).add(since));
            std::vector<RankRow> rows;
            for (int i = 0; i < r.rows(); ++i) rows.push_back(RankRow{r.integer(i, 0), r.text(i, 1), r.integer(i, 2), 0});
            out = rankAmong(std::move(rows), limit, self);
            return r.ok();
        }
        bool selfListed = false;
        auto r = c.exec(
            "SELECT s.user_id, u.name, s.best FROM single_scores s JOIN users u ON u.id = s.user_id "
            "WHERE s.updated_at >= $1 ORDER BY s.best DESC, s.updated_at, s.user_id LIMIT $2",
            Params().add(since).add(limit));
        for (int i = 0; i < r.rows(); ++i) {
            RankRow row{r.integer(i, 0), r.text(i, 1), r.integer(i, 2), static_cast<int>(out.size() + 1)};
            selfListed = selfListed || row.userId == self;
            out.push_back(std::move(row));
        }
        if (!r.ok() || selfListed || self == 0) return r.ok();
        auto mine = c.exec(
            "SELECT s.best, u.name, (SELECT COUNT(*) FROM single_scores a WHERE a.updated_at >= $2 AND "
            "(a.best > s.best OR (a.best = s.best AND (a.updated_at < s.updated_at OR "
            "(a.updated_at = s.updated_at AND a.user_id < s.user_id))))) "
            "FROM single_scores s JOIN users u ON u.id = s.user_id WHERE s.user_id = $1 AND s.updated_at >= $2",
            Params().add(self).add(since));
        if (mine.rows() == 1)
            out.push_back(RankRow{self, mine.text(0, 1), mine.integer(0, 0), static_cast<int>(mine.integer(0, 2) + 1)});
        return mine.ok();
    });
    return out;
}

std::vector<RankRow> PgStore::multiRanking(Time since, const std::vector<Id>& among, int limit, Id self) {
    std::vector<RankRow> out;
    std::int64_t day = since / 86400;
    read([&](pg::Connection& c) {
        // All time from the totals, a period from the totals since its first day: either
        // way one index, in the order of the ranking.
        if (!among.empty()) {
            auto r = since == 0 ? c.exec("SELECT u.id, u.name, u.total_wins FROM users u WHERE u.id = ANY($1::bigint[]) "
                                         "AND u.total_wins > 0 ORDER BY u.id",
                                         Params().add(idArray(among)))
                                : c.exec("SELECT w.user_id, u.name, w.wins FROM wins_since w "
                                         "JOIN users u ON u.id = w.user_id WHERE w.user_id = ANY($1::bigint[]) "
                                         "AND w.since_day = $2 AND w.wins > 0 ORDER BY w.user_id",
                                         Params().add(idArray(among)).add(day));
            std::vector<RankRow> rows;
            for (int i = 0; i < r.rows(); ++i) rows.push_back(RankRow{r.integer(i, 0), r.text(i, 1), r.integer(i, 2), 0});
            out = rankAmong(std::move(rows), limit, self);
            return r.ok();
        }
        // The top rows and the caller's own row when it is not among them, in one round trip.
        out.clear();
        Params params;
        if (limit < 1 || limit > kFixedLimits) params.add(limit);
        params.add(day).add(self).add(wins::block(self)).add(wins::blockStart(self));
        auto r = c.exec(rankingStatement(since == 0, limit), params);
        for (int i = 0; i < r.rows(); ++i) {
            auto rank = r.integer(i, 3);
            out.push_back(RankRow{r.integer(i, 0), r.text(i, 1), r.integer(i, 2),
                                  static_cast<int>(rank ? rank : static_cast<std::int64_t>(out.size() + 1))});
        }
        return r.ok();
    });
    return out;
}

//------------------------------------------------------------------------------------------
// The bots' lease

bool PgStore::leadsBots() {
    std::lock_guard<std::mutex> lock(leaseMutex_);
    if (lease_ && !lease_->usable()) {
        lease_.reset();  // the lock went with the session
        leading_ = false;
    }
    if (!lease_) {
        auto c = std::make_unique<pg::Connection>();
        std::string error;
        if (!c->connect(opt_.pool.connect, error)) return false;
        lease_ = std::move(c);
    }
    if (leading_) {
        // Still the same session, so still the holder; a dead one shows up here.
        auto r = lease_->exec("SELECT 1");
        if (!r.ok()) {
            lease_.reset();
            leading_ = false;
        }
        return leading_;
    }
    auto r = lease_->exec("SELECT pg_try_advisory_lock($1::bigint)", Params().add(kBotLease));
    if (!r.ok()) {
        lease_.reset();
        return false;
    }
    leading_ = r.text(0, 0) == "t";
    if (leading_) log::info("bots_lease_taken");
    return leading_;
}

//------------------------------------------------------------------------------------------

std::string redactedUri(std::string_view uri) {
    std::string out(uri.substr(0, uri.find('?')));  // parameters may hold password=...
    auto scheme = out.find("://");
    if (scheme == std::string::npos) return "postgresql";
    auto at = out.find('@', scheme + 3);
    auto slash = out.find('/', scheme + 3);
    if (at != std::string::npos && (slash == std::string::npos || at < slash)) {
        auto colon = out.find(':', scheme + 3);
        if (colon != std::string::npos && colon < at) out.erase(colon, at - colon);
    }
    return out;
}

std::unique_ptr<Store> openPgStore(const PgStoreOptions& options, std::string& error) {
    auto s = std::make_unique<PgStore>(options);
    if (!s->open(error)) return nullptr;
    return s;
}

const pg::Pool* pgPoolOf(const Store& store) {
    const auto* pg = dynamic_cast<const PgStore*>(&store);
    return pg ? &pg->pool() : nullptr;
}

}  // namespace qvs
