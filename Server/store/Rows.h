#pragma once
// The column lists and row readers both backends share: a query selects one of these lists
// and reads it back with the reader of the same name, over any row type with
// integer(col), text(col) and isNull(col) (SQLite's statement; a row of a PostgreSQL
// result, PgStore.cpp).

#include <algorithm>
#include <optional>
#include <vector>

#include "Server/game/Model.h"

// Read by readUser.
#define QV_USER_COLS "u.id, u.name, COALESCE(u.facebook_id, ''), u.thumbnail, u.gender, u.push_id, u.bot, u.last_active"

// Read by readChallenge.
#define QV_CHALLENGE_COLS                                                                                \
    "c.id, COALESCE(c.previous_id, 0), c.challenger_id, c.opponent_id, c.turn_id, c.category_id, "       \
    "c.difficulty_id, c.game_config, c.question_count, c.challenger_score, c.opponent_score, c.won_by, " \
    "c.status, c.challenger_status, c.opponent_status, c.created_at, c.modified_at, COALESCE(c.completed_at, 0)"

// A games-list row of player s.user_id: only what the list shows (the polled query carries
// no game configurations). Read by readGameRow; the query adds its WHERE.
#define QV_GAME_ROWS_FROM                                                                                    \
    "SELECT s.wins, COALESCE(t.wins, 0), c.id, COALESCE(c.previous_id, 0), c.challenger_id, c.opponent_id, " \
    "c.turn_id, c.won_by, c.status, c.challenger_status, c.opponent_status, c.modified_at, "                 \
    "u.id, u.name, COALESCE(u.facebook_id, ''), u.thumbnail, u.bot"                                          \
    " FROM series s"                                                                                         \
    " JOIN challenges c ON c.id = s.latest_id"                                                               \
    " JOIN users u ON u.id = s.opponent_id"                                                                  \
    " LEFT JOIN series t ON t.user_id = s.opponent_id AND t.opponent_id = s.user_id"

// The fields of a game that a change saves, in the order putGameFields gives them; a new
// game adds challenger_id, opponent_id and created_at after them.
#define QV_GAME_FIELDS                                                                                  \
    "previous_id, turn_id, category_id, difficulty_id, game_config, question_count, challenger_score, " \
    "opponent_score, won_by, status, challenger_status, opponent_status, modified_at, completed_at"

namespace qvs::rowio {

// Hands put() the values of QV_GAME_FIELDS in order (0 ids and times as NULL).
template <class Put>
void putGameFields(const Challenge& n, Put&& put) {
    put(n.previousId ? std::optional<Id>(n.previousId) : std::nullopt);
    put(n.turnId);
    put(n.categoryId);
    put(n.difficultyId);
    put(n.gameConfig);
    put(n.questionCount);
    put(n.challengerScore);
    put(n.opponentScore);
    put(n.wonBy);
    put(n.status);
    put(n.challengerStatus);
    put(n.opponentStatus);
    put(n.modifiedAt);
    put(n.completedAt ? std::optional<Time>(n.completedAt) : std::nullopt);
}

template <class Row>
User readUser(const Row& r, int at) {
    User u;
    u.id = r.integer(at);
    u.name = r.text(at + 1);
    u.facebookId = r.text(at + 2);
    u.thumbnail = r.text(at + 3);
    u.gender = r.text(at + 4);
    u.pushId = r.text(at + 5);
    u.bot = r.integer(at + 6) != 0;
    u.lastActive = r.integer(at + 7);
    return u;
}

template <class Row>
Challenge readChallenge(const Row& r, int at) {
    Challenge c;
    c.id = r.integer(at);
    c.previousId = r.integer(at + 1);
    c.challengerId = r.integer(at + 2);
    c.opponentId = r.integer(at + 3);
    c.turnId = r.integer(at + 4);
    c.categoryId = r.text(at + 5);
    c.difficultyId = r.text(at + 6);
    c.gameConfig = r.text(at + 7);
    c.questionCount = static_cast<int>(r.integer(at + 8));
    c.challengerScore = static_cast<int>(r.integer(at + 9));
    if (!r.isNull(at + 10)) c.opponentScore = static_cast<int>(r.integer(at + 10));
    if (!r.isNull(at + 11)) c.wonBy = r.integer(at + 11);
    c.status = r.text(at + 12);
    c.challengerStatus = r.text(at + 13);
    c.opponentStatus = r.text(at + 14);
    c.createdAt = r.integer(at + 15);
    c.modifiedAt = r.integer(at + 16);
    c.completedAt = r.integer(at + 17);
    return c;
}

template <class Row>
GameRow readGameRow(const Row& r) {
    GameRow g;
    g.myWins = static_cast<int>(r.integer(0));
    g.theirWins = static_cast<int>(r.integer(1));
    Challenge& c = g.challenge;
    c.id = r.integer(2);
    c.previousId = r.integer(3);
    c.challengerId = r.integer(4);
    c.opponentId = r.integer(5);
    c.turnId = r.integer(6);
    if (!r.isNull(7)) c.wonBy = r.integer(7);
    c.status = r.text(8);
    c.challengerStatus = r.text(9);
    c.opponentStatus = r.text(10);
    c.modifiedAt = r.integer(11);
    g.opponent.id = r.integer(12);
    g.opponent.name = r.text(13);
    g.opponent.facebookId = r.text(14);
    g.opponent.thumbnail = r.text(15);
    g.opponent.bot = r.integer(16) != 0;
    return g;
}

// A ranking among a few players, ranked here: by value, then as given (earlier first); the
// first `limit` rows and the row of `self` wherever it falls.
inline std::vector<RankRow> rankAmong(std::vector<RankRow> rows, int limit, Id self) {
    std::stable_sort(rows.begin(), rows.end(), [](const RankRow& a, const RankRow& b) { return a.value > b.value; });
    std::vector<RankRow> out;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        rows[i].rank = static_cast<int>(i + 1);
        if (static_cast<int>(i) < limit || rows[i].userId == self) out.push_back(rows[i]);
    }
    return out;
}

}  // namespace qvs::rowio
