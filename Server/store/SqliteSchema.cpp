#include "Server/store/SqliteSchema.h"

#include <iterator>

#include "Server/store/SqliteDb.h"

namespace qvs::sql {

namespace {

// Each entry moves the schema from version i to i + 1. Never edit a released entry; add one.
const char* const kMigrations[] = {
    // 1: accounts, sessions, games and their series, pokes and pushes, rankings.
    R"sql(
CREATE TABLE users (
    id          INTEGER PRIMARY KEY,
    name        TEXT NOT NULL,
    facebook_id TEXT UNIQUE,                 -- NULL for guests and bots
    thumbnail   TEXT NOT NULL DEFAULT '',
    gender      TEXT NOT NULL DEFAULT '',
    push_id     TEXT NOT NULL DEFAULT '',
    bot         INTEGER NOT NULL DEFAULT 0,
    created_at  INTEGER NOT NULL,
    last_active INTEGER NOT NULL,
    total_wins  INTEGER NOT NULL DEFAULT 0
);
CREATE INDEX users_recent ON users (bot, last_active);
CREATE INDEX users_wins ON users (total_wins DESC, id) WHERE total_wins > 0;

-- Only the SHA-256 of a key is kept.
CREATE TABLE sessions (
    key_hash   TEXT PRIMARY KEY,
    user_id    INTEGER NOT NULL REFERENCES users (id),
    created_at INTEGER NOT NULL,
    last_used  INTEGER NOT NULL
) WITHOUT ROWID;
CREATE INDEX sessions_user ON sessions (user_id);

CREATE TABLE challenges (
    id                INTEGER PRIMARY KEY,
    previous_id       INTEGER,
    challenger_id     INTEGER NOT NULL REFERENCES users (id),
    opponent_id       INTEGER NOT NULL REFERENCES users (id),
    turn_id           INTEGER NOT NULL,
    category_id       TEXT NOT NULL,
    difficulty_id     TEXT NOT NULL,
    game_config       TEXT NOT NULL,
    question_count    INTEGER NOT NULL,
    challenger_score  INTEGER NOT NULL,
    opponent_score    INTEGER,
    won_by            INTEGER,               -- NULL until answered; 0 a draw
    status            TEXT NOT NULL,         -- '1' sent or complete, '3' opened, '0' declined
    challenger_status TEXT NOT NULL DEFAULT '1',
    opponent_status   TEXT NOT NULL DEFAULT '1',
    created_at        INTEGER NOT NULL,
    modified_at       INTEGER NOT NULL,
    completed_at      INTEGER
);
CREATE INDEX challenges_open_turn ON challenges (turn_id, modified_at) WHERE won_by IS NULL;

-- Two rows per pair of players, one from each side: the pair's latest game and the wins.
CREATE TABLE series (
    user_id     INTEGER NOT NULL,
    opponent_id INTEGER NOT NULL,
    latest_id   INTEGER NOT NULL,
    wins        INTEGER NOT NULL DEFAULT 0,
    PRIMARY KEY (user_id, opponent_id)
) WITHOUT ROWID;

CREATE TABLE wins_daily (
    user_id INTEGER NOT NULL,
    day     INTEGER NOT NULL,                -- whole days since 1970, UTC
    wins    INTEGER NOT NULL,
    PRIMARY KEY (user_id, day)
) WITHOUT ROWID;
CREATE INDEX wins_daily_day ON wins_daily (day);

CREATE TABLE single_scores (
    user_id    INTEGER PRIMARY KEY,
    best       INTEGER NOT NULL,
    updated_at INTEGER NOT NULL
);
CREATE INDEX single_scores_best ON single_scores (best DESC, updated_at, user_id);

CREATE TABLE pokes (
    from_id INTEGER NOT NULL,
    to_id   INTEGER NOT NULL,
    at      INTEGER NOT NULL,
    PRIMARY KEY (from_id, to_id)
) WITHOUT ROWID;

CREATE TABLE push_messages (
    id           INTEGER PRIMARY KEY,
    user_id      INTEGER NOT NULL,
    kind         TEXT NOT NULL,
    text         TEXT NOT NULL,
    from_id      INTEGER NOT NULL DEFAULT 0,
    challenge_id INTEGER NOT NULL DEFAULT 0,
    created_at   INTEGER NOT NULL
);
CREATE INDEX push_messages_user ON push_messages (user_id, id);
)sql",
    // 2: a version of each player's games list, raised by every change to it.
    R"sql(
ALTER TABLE users ADD COLUMN games_version INTEGER NOT NULL DEFAULT 0;
)sql",
    // 3: the answer given to each finished turn that carried a turn id, so a resend of the
    // turn is answered the same way.
    R"sql(
CREATE TABLE submissions (
    user_id    INTEGER NOT NULL,
    turn_uid   TEXT NOT NULL,
    answer     TEXT NOT NULL,
    created_at INTEGER NOT NULL,
    PRIMARY KEY (user_id, turn_uid)
) WITHOUT ROWID;
)sql",
    // 4: each player's wins since each of the last 30 days, kept up to date by every win, so
    // a period's ranking and a player's rank in it are read from one index.
    R"sql(
CREATE TABLE wins_since (
    user_id   INTEGER NOT NULL,
    since_day INTEGER NOT NULL,              -- the period's first UTC day
    wins      INTEGER NOT NULL,
    PRIMARY KEY (user_id, since_day)
) WITHOUT ROWID;
CREATE INDEX wins_since_rank ON wins_since (since_day, wins DESC, user_id);
INSERT INTO wins_since (user_id, since_day, wins)
    SELECT w.user_id, w.day - o.n, SUM(w.wins)
    FROM wins_daily w,
         (WITH RECURSIVE o(n) AS (SELECT 0 UNION ALL SELECT n + 1 FROM o WHERE n < 29) SELECT n FROM o) o
    WHERE w.day - o.n >= (SELECT MAX(day) FROM wins_daily) - 29
    GROUP BY w.user_id, w.day - o.n;
)sql",
    // 5: the token buckets of the rate limits, shared by every process on the database.
    R"sql(
CREATE TABLE rate_buckets (
    key          TEXT PRIMARY KEY,
    milli_tokens INTEGER NOT NULL,
    updated_at   INTEGER NOT NULL
) WITHOUT ROWID;
)sql",
    // 6: what the clean-up looks rows up by (the quotas), and the row the health check writes.
    R"sql(
CREATE INDEX sessions_used ON sessions (last_used);
CREATE INDEX challenges_replaced ON challenges (modified_at, id) WHERE won_by IS NULL AND status = '0';
CREATE INDEX submissions_age ON submissions (created_at);
CREATE INDEX rate_buckets_age ON rate_buckets (updated_at);
CREATE INDEX pokes_age ON pokes (at);
CREATE TABLE health_checks (
    id     INTEGER PRIMARY KEY,
    checks INTEGER NOT NULL                  -- health checks that wrote
);
)sql",
    // 7: how many players have each total above 0 of each period (since_day 0: all time),
    // in two levels of parts (Server/store/WinCounts.h: by id modulo 8, by blocks of 1024
    // ids), so that a player's rank is a sum over a bounded number of rows.
    R"sql(
CREATE TABLE wins_counts (
    since_day INTEGER NOT NULL,
    level     INTEGER NOT NULL,
    wins      INTEGER NOT NULL,
    part      INTEGER NOT NULL,
    players   INTEGER NOT NULL,
    PRIMARY KEY (since_day, level, wins, part)
) WITHOUT ROWID;
INSERT INTO wins_counts (since_day, level, wins, part, players)
    SELECT since_day, 0, wins, user_id % 8, COUNT(*) FROM wins_since WHERE wins > 0 GROUP BY 1, 3, 4
    UNION ALL SELECT since_day, 1, wins, user_id >> 10, COUNT(*) FROM wins_since WHERE wins > 0 GROUP BY 1, 3, 4
    UNION ALL SELECT 0, 0, total_wins, id % 8, COUNT(*) FROM users WHERE total_wins > 0 GROUP BY 3, 4
    UNION ALL SELECT 0, 1, total_wins, id >> 10, COUNT(*) FROM users WHERE total_wins > 0 GROUP BY 3, 4;
)sql",
};

}  // namespace

int schemaVersion() { return static_cast<int>(std::size(kMigrations)); }

bool migrate(Connection& c, std::string& error) {
    if (!c.run("CREATE TABLE IF NOT EXISTS schema_version (version INTEGER NOT NULL)")) {
        error = c.lastError();
        return false;
    }
    if (!c.run("BEGIN IMMEDIATE")) {
        error = c.lastError();
        return false;
    }
    int version = 0;
    bool hasRow = false;
    {
        auto st = c.prepare("SELECT version FROM schema_version");
        if (st.step()) {
            version = static_cast<int>(st.integer(0));
            hasRow = true;
        }
        if (st.failed()) {
            error = c.lastError();
            c.run("ROLLBACK");
            return false;
        }
    }
    if (version > schemaVersion()) {
        error = "the database was written by a newer server (schema " + std::to_string(version) + ")";
        c.run("ROLLBACK");
        return false;
    }
    for (int v = version; v < schemaVersion(); ++v) {
        if (!c.run(kMigrations[v])) {
            error = "migration " + std::to_string(v + 1) + ": " + c.lastError();
            c.run("ROLLBACK");
            return false;
        }
    }
    bool ok = hasRow ? c.prepare("UPDATE schema_version SET version = ?").bind(1, schemaVersion()).exec()
                     : c.prepare("INSERT INTO schema_version (version) VALUES (?)").bind(1, schemaVersion()).exec();
    if (!ok || !c.run("COMMIT")) {
        error = c.lastError();
        c.run("ROLLBACK");
        return false;
    }
    return true;
}

}  // namespace qvs::sql
