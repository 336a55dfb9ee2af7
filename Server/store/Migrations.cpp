#include "Server/store/Migrations.h"

#include <iterator>
#include <string_view>

namespace qvs::schema {

namespace {

const char* const kMigrations[] = {
    // 1: accounts, sessions, games and their series, pokes and pushes, rankings.
    R"sql(
CREATE TABLE users (
    id          {key},
    name        TEXT NOT NULL,
    facebook_id TEXT UNIQUE,                 -- NULL for guests and bots
    thumbnail   TEXT NOT NULL DEFAULT '',
    gender      TEXT NOT NULL DEFAULT '',
    push_id     TEXT NOT NULL DEFAULT '',
    bot         INTEGER NOT NULL DEFAULT 0,
    created_at  {int64} NOT NULL,
    last_active {int64} NOT NULL,
    total_wins  {int64} NOT NULL DEFAULT 0
);
CREATE INDEX users_recent ON users (bot, last_active);
CREATE INDEX users_wins ON users (total_wins DESC, id) WHERE total_wins > 0;

-- Only the SHA-256 of a key is kept.
CREATE TABLE sessions (
    key_hash   TEXT PRIMARY KEY,
    user_id    {int64} NOT NULL REFERENCES users (id),
    created_at {int64} NOT NULL,
    last_used  {int64} NOT NULL
){norowid};
CREATE INDEX sessions_user ON sessions (user_id);

CREATE TABLE challenges (
    id                {key},
    previous_id       {int64},
    challenger_id     {int64} NOT NULL REFERENCES users (id),
    opponent_id       {int64} NOT NULL REFERENCES users (id),
    turn_id           {int64} NOT NULL,
    category_id       TEXT NOT NULL,
    difficulty_id     TEXT NOT NULL,
    game_config       TEXT NOT NULL,
    question_count    INTEGER NOT NULL,
    challenger_score  INTEGER NOT NULL,
    opponent_score    INTEGER,
    won_by            {int64},               -- NULL until answered; 0 a draw
    status            TEXT NOT NULL,         -- '1' sent or complete, '3' opened, '0' declined
    challenger_status TEXT NOT NULL DEFAULT '1',
    opponent_status   TEXT NOT NULL DEFAULT '1',
    created_at        {int64} NOT NULL,
    modified_at       {int64} NOT NULL,
    completed_at      {int64}
);
CREATE INDEX challenges_open_turn ON challenges (turn_id, modified_at) WHERE won_by IS NULL;

-- Two rows per pair of players, one from each side: the pair's latest game and the wins.
CREATE TABLE series (
    user_id     {int64} NOT NULL,
    opponent_id {int64} NOT NULL,
    latest_id   {int64} NOT NULL,
    wins        {int64} NOT NULL DEFAULT 0,
    PRIMARY KEY (user_id, opponent_id)
){norowid};

CREATE TABLE wins_daily (
    user_id {int64} NOT NULL,
    day     {int64} NOT NULL,                -- whole days since 1970, UTC
    wins    {int64} NOT NULL,
    PRIMARY KEY (user_id, day)
){norowid};
CREATE INDEX wins_daily_day ON wins_daily (day);

CREATE TABLE single_scores (
    user_id    {int64} PRIMARY KEY,
    best       {int64} NOT NULL,
    updated_at {int64} NOT NULL
);
CREATE INDEX single_scores_best ON single_scores (best DESC, updated_at, user_id);

CREATE TABLE pokes (
    from_id {int64} NOT NULL,
    to_id   {int64} NOT NULL,
    at      {int64} NOT NULL,
    PRIMARY KEY (from_id, to_id)
){norowid};

CREATE TABLE push_messages (
    id           {key},
    user_id      {int64} NOT NULL,
    kind         TEXT NOT NULL,
    text         TEXT NOT NULL,
    from_id      {int64} NOT NULL DEFAULT 0,
    challenge_id {int64} NOT NULL DEFAULT 0,
    created_at   {int64} NOT NULL
);
CREATE INDEX push_messages_user ON push_messages (user_id, id);
)sql",
    // 2: a version of each player's games list, raised by every change to it.
    R"sql(
ALTER TABLE users ADD COLUMN games_version {int64} NOT NULL DEFAULT 0;
)sql",
    // 3: the answer given to each finished turn that carried a turn id, so a resend of the
    // turn is answered the same way.
    R"sql(
CREATE TABLE submissions (
    user_id    {int64} NOT NULL,
    turn_uid   TEXT NOT NULL,
    answer     TEXT NOT NULL,
    created_at {int64} NOT NULL,
    PRIMARY KEY (user_id, turn_uid)
){norowid};
)sql",
    // 4: each player's wins since each of the last 30 days, kept up to date by every win, so
    // a period's ranking and a player's rank in it are read from one index.
    R"sql(
CREATE TABLE wins_since (
    user_id   {int64} NOT NULL,
    since_day {int64} NOT NULL,              -- the period's first UTC day
    wins      {int64} NOT NULL,
    PRIMARY KEY (user_id, since_day)
){norowid};
CREATE INDEX wins_since_rank ON wins_since (since_day, wins DESC, user_id);
INSERT INTO wins_since (user_id, since_day, wins)
    SELECT w.user_id, w.day - o.n, SUM(w.wins)
    FROM wins_daily w,{days}
    WHERE w.day - o.n >= (SELECT MAX(day) FROM wins_daily) - 29
    GROUP BY w.user_id, w.day - o.n;
)sql",
    // 5: the token buckets of the rate limits, shared by every process on the database.
    R"sql(
CREATE TABLE rate_buckets (
    key          TEXT PRIMARY KEY,
    milli_tokens {int64} NOT NULL,
    updated_at   {int64} NOT NULL
){norowid};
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
    checks {int64} NOT NULL                  -- health checks that wrote
);
)sql",
    // 7: how many players have each total above 0 of each period (since_day 0: all time),
    // in two levels of parts (Server/store/WinCounts.h: by id modulo 8, by blocks of 1024
    // ids), so that a player's rank is a sum over a bounded number of rows; PostgreSQL keeps
    // the count in the key's index, so those sums never visit the table.
    R"sql(
CREATE TABLE wins_counts (
    since_day {int64} NOT NULL,
    level     INTEGER NOT NULL,
    wins      {int64} NOT NULL,
    part      {int64} NOT NULL,
    players   {int64} NOT NULL,
    PRIMARY KEY (since_day, level, wins, part){cover players}
){norowid};
INSERT INTO wins_counts (since_day, level, wins, part, players)
    SELECT since_day, 0, wins, user_id % 8, COUNT(*) FROM wins_since WHERE wins > 0 GROUP BY 1, 3, 4
    UNION ALL SELECT since_day, 1, wins, user_id >> 10, COUNT(*) FROM wins_since WHERE wins > 0 GROUP BY 1, 3, 4
    UNION ALL SELECT 0, 0, total_wins, id % 8, COUNT(*) FROM users WHERE total_wins > 0 GROUP BY 3, 4
    UNION ALL SELECT 0, 1, total_wins, id >> 10, COUNT(*) FROM users WHERE total_wins > 0 GROUP BY 3, 4;
)sql",
};

// Each word and what it becomes in SQLite and in PostgreSQL.
struct Word {
    std::string_view word, sqlite, postgres;
};
constexpr Word kWords[] = {
    {"{key}", "INTEGER PRIMARY KEY", "BIGINT GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY"},
    {"{int64}", "INTEGER", "BIGINT"},
    {"{norowid}", " WITHOUT ROWID", ""},
    {"{days}",
     "\n         (WITH RECURSIVE o(n) AS (SELECT 0 UNION ALL SELECT n + 1 FROM o WHERE n < 29) SELECT n FROM o) o",
     " generate_series(0, 29) o(n)"},
    {"{cover players}", "", " INCLUDE (players)"},
};

}  // namespace

int version() { return static_cast<int>(std::size(kMigrations)); }

std::string migration(int index, Dialect dialect) {
    std::string sql = kMigrations[index];
    for (const Word& w : kWords) {
        std::string_view to = dialect == Dialect::Sqlite ? w.sqlite : w.postgres;
        for (auto at = sql.find(w.word); at != std::string::npos; at = sql.find(w.word, at + to.size()))
            sql.replace(at, w.word.size(), to);
    }
    return sql;
}

}  // namespace qvs::schema
