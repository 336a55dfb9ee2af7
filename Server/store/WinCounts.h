#pragma once
// The parts of wins_counts, the table that tells how many players have each total of each
// multiplayer period (schema 7 of both backends). A win moves its player from one total to
// the next in both levels; a rank is then the players of the level-0 rows above the
// caller's total, those of the level-1 rows at its total in the blocks before its own, and
// the ties in its own block read from the period's index: a bounded number of rows, however
// many players there are. The migration that filled the table used these same numbers, so
// they never change.

#include <string>

#include "Server/game/Model.h"

namespace qvs::wins {

// Level 0: players by id modulo this, so concurrent wins seldom write the same row.
constexpr Id kShares = 8;
// Level 1: players by blocks of 2^this consecutive ids.
constexpr int kBlockBits = 10;

inline Id share(Id user) { return user % kShares; }
inline Id block(Id user) { return user >> kBlockBits; }
inline Id blockStart(Id user) { return block(user) << kBlockBits; }

// The one statement of a multiplayer ranking, in the dialect whose parameters are written
// `mark` and a number ('?' SQLite, '$' PostgreSQL): the top rows (parameter 1: how many;
// their rank column 0, so their position), then the row of player 3 with its rank when it
// has wins in the period (2: its first day, 0 all time) and is not among them. Parameter 4
// is the caller's block, 5 the block's first id. A fixedLimit (1 or more) is written into
// the statement instead of parameter 1, and the others move down by one.
inline std::string rankingSql(char mark, bool allTime, int fixedLimit = 0) {
    auto p = [mark, fixedLimit](int n) { return std::string(1, mark) + std::to_string(fixedLimit > 0 ? n - 1 : n); };
    const char* from = allTime ? "users u" : "wins_since w JOIN users u ON u.id = w.user_id";
    const char* id = allTime ? "u.id" : "w.user_id";
    std::string rows = std::string(id) + " AS id, u.name, " + (allTime ? "u.total_wins" : "w.wins") + " AS wins FROM " +
                       from + " WHERE " + (allTime ? "u.total_wins > 0" : "w.since_day = " + p(2) + " AND w.wins > 0");
    std::string tied = allTime ? "users a WHERE a.total_wins = m.wins AND a.total_wins > 0 AND a.id"
                               : "wins_since a WHERE a.since_day = " + p(2) + " AND a.wins = m.wins AND a.user_id";
    return "WITH top AS (SELECT " + rows + " ORDER BY 3 DESC, 1 LIMIT " +
           (fixedLimit > 0 ? std::to_string(fixedLimit) : p(1)) + "), m AS (SELECT " + rows + " AND " + id + " = " +
           p(3) + " AND NOT EXISTS (SELECT 1 FROM top WHERE top.id = " + p(3) + ")) " +
           "SELECT id, name, wins, CAST(0 AS BIGINT) FROM top UNION ALL SELECT id, name, wins, CAST(1 + " +
           // more wins
           "(SELECT COALESCE(SUM(players), 0) FROM wins_counts WHERE since_day = " + p(2) +
           " AND level = 0 AND wins > m.wins) + " +
           // as many, in the blocks before the caller's
           "(SELECT COALESCE(SUM(players), 0) FROM wins_counts WHERE since_day = " + p(2) +
           " AND level = 1 AND wins = m.wins AND part < " + p(4) + ") + " +
           // as many and a lower id, in the caller's block
           "(SELECT COUNT(*) FROM " + tied + " >= " + p(5) + " AND " + (allTime ? "a.id" : "a.user_id") + " < " + p(3) +
           ") AS BIGINT) FROM m ORDER BY 4, 3 DESC, 1";
}

}  // namespace qvs::wins
