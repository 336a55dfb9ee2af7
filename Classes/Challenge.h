#pragma once
// One multiplayer game against one opponent: who, whose turn, each side's status, the
// winner, both scores, topic, difficulty and the questions both players answer. The
// manager keeps one per game from the last poll and one active game (the one being set
// up, played or viewed); none of them is saved.

#include <array>
#include <cstddef>
#include <optional>
#include <string>

#include <rapidjson/fwd.h>

#include "Classes/Questions.h"
#include "base/Object.h"

class Challenge : public kite::Object {
public:
    // Room for the questions a game can carry; a game plays the first six.
    static constexpr int kQuestionCount = 10;
    static constexpr int kQuestionsPerGame = 6;

    // An empty record, autoreleased.
    static Challenge* create();
    // A record for the opponent userId, autoreleased.
    static Challenge* create(const std::string& userId, const std::string& name, const std::string& thumbnail);
    // Note the order: the opponent's id, picture, then name.
    bool init(const std::string& userId, const std::string& thumbnail, const std::string& name);

    // ---- Decoding the server's answers (one decoder per answer) ----------------------
    // One entry of a getgames answer's "games": a record with the opponent, the ids, the
    // counts and the three statuses, autoreleased, and the entry's "modifiedDate" in
    // seconds. Null, with one log line, when a member is missing or of the wrong type
    // ("previousChallengeId" may be null or absent: a first game has none).
    static Challenge* fromGamesRow(const rapidjson::Value& row, long long& modifiedDate);
    // The current game of a getchallenge answer (its "challenges" object) copied into this
    // record: ids, status, topic, difficulty, the opponent's score (truncated toward zero)
    // and the questions of the opponent's configuration, at most kQuestionCount. false,
    // with nothing changed, when one of those members is missing.
    bool fromChallengeAnswer(const rapidjson::Value& answer);

    // Fields in declaration order. Texts start empty.
    // Server category id of the topic: "" for the first mixed bag, "111" for the second,
    // otherwise a number such as "4".
    std::string categoryId;
    std::string thumbnail;            // opponent's picture address
    std::string name;                 // opponent's display name
    std::string difficultyId;         // "1" easy, "2" medium, "3" hard
    std::string difficultyName;       // the server's text, shown while an accepted game loads
    std::string challengeId;          // empty until the server gives one
    std::string previousChallengeId;  // previous game of the same two players; empty for a first
    std::string turnId;               // user id of the player to play next
    std::string win;                  // count shown under the opponent's name
    std::string loss;                 // count shown under the player's own name
    // "", "0" or "1": the player sends a new challenge; anything else: the player answers.
    std::string challengeStatus;
    std::string userStatus;           // "0": the player declined
    std::string opponentStatus;       // "0": the opponent declined
    std::string wonBy;                // winner's user id; "0" for a draw
    int score = 0;                    // the player's score in the round just played
    int opponentScore = 0;
    std::array<Questions, kQuestionCount> questions;

    // The game configuration sent with a turn: {"Questions":[...]} holding the first `count`
    // questions as compact JSON, in the members the other player's client reads back.
    std::string gameConfigJson(std::size_t count) const;
    std::string userId;               // the opponent's user id: games are found by it
};

// A finished turn kept until the server has acknowledged it: what the game-sent screen
// sends, so that it can be sent again, the same turn under the same id, after a failure or
// a restart. The manager keeps these in memory and in the key-value store.
struct KeptTurn {
    std::string turnUid;         // 32 lowercase hexadecimal characters, made when the turn finished
    std::string playerId;        // the player who played it: only their session sends it
    bool answer = false;         // the answer to the game challengeId; false: a new challenge
    std::string challengeId;     // the game answered; empty for a new challenge
    std::string opponentUserId;
    std::string difficultyId;
    std::string categoryId;
    std::string gameConfig;      // the six questions as compact JSON
    std::string wonBy;           // answers only: the winner decided from both scores
    int score = 0;
    int opponentScore = 0;

    // A fresh turn id from the system's random source.
    static std::string makeTurnUid();
    // As a JSON object's text, and back; nullopt for a value that is not a kept turn.
    std::string toJson() const;
    static std::optional<KeptTurn> fromJson(const rapidjson::Value& value);
};
