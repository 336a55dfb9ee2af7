#pragma once
// The server's domain: accounts, games and their series, push messages, ranking rows. Plain
// values with integer ids and times, shared by the rules (game/), the endpoints (api/) and
// every storage backend (store/), which keeps them and decides nothing about them.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qvs {

using Id = std::int64_t;
using Time = std::int64_t;  // seconds since 1970

struct User {
    Id id = 0;
    std::string name;
    std::string facebookId;  // "" for guests and bots
    std::string thumbnail;   // picture address given at sign-in; "" when none
    std::string gender;
    std::string pushId;
    bool bot = false;
    Time lastActive = 0;
};

// What a sign-in or a seeded bot brings.
struct NewAccount {
    std::string name;
    std::string facebookId;  // "" for a guest or a bot
    std::string thumbnail;
    std::string gender;
    std::string pushId;
    bool bot = false;
};

// A session as stored: only the SHA-256 of its key is kept.
struct Session {
    Id userId = 0;
    Time createdAt = 0;  // the sign-in that made it
    Time lastUsed = 0;
    // Changes whenever anything shown in the player's games list changes (a game of theirs
    // created, opened, answered or discarded; an opponent's name or picture), so a copy of
    // the list made at one version is valid for as long as the version is the same.
    std::int64_t gamesVersion = 0;
};

// Challenge statuses as stored and sent.
inline constexpr std::string_view kStatusDeclined = "0";
inline constexpr std::string_view kStatusSent = "1";  // also: complete
inline constexpr std::string_view kStatusOpened = "3";
// A player's own status on a game: still in it, or declined / discarded it.
inline constexpr std::string_view kPlayerIn = "1";
inline constexpr std::string_view kPlayerOut = "0";

struct Challenge {
    Id id = 0;
    Id previousId = 0;  // 0: the first game of the pair
    Id challengerId = 0;
    Id opponentId = 0;
    Id turnId = 0;  // whose move it is; after the answer, the one who answered
    std::string categoryId;
    std::string difficultyId;
    std::string gameConfig;  // the questions, as canonical compact JSON
    int questionCount = 0;
    int challengerScore = 0;
    std::optional<int> opponentScore;  // set by the answer
    std::optional<Id> wonBy;           // set by the answer; 0 is a draw
    std::string status{kStatusSent};
    std::string challengerStatus{kPlayerIn};
    std::string opponentStatus{kPlayerIn};
    Time createdAt = 0;
    Time modifiedAt = 0;
    Time completedAt = 0;  // 0 until answered

    bool complete() const { return wonBy.has_value(); }
    bool hasPlayer(Id user) const { return user == challengerId || user == opponentId; }
    Id otherThan(Id user) const { return user == challengerId ? opponentId : challengerId; }
};

// One row of a player's games list: the latest game with one opponent and the series score.
// Only what a list shows is filled in: of the game its ids, turn, winner, statuses and
// modification time; of the opponent the id, name, Facebook id, picture and bot flag.
struct GameRow {
    Challenge challenge;
    User opponent;
    int myWins = 0;
    int theirWins = 0;
};

struct PushMessage {
    Id id = 0;
    Id userId = 0;     // the target
    std::string kind;  // "poke", "challenge"
    std::string text;
    Id fromId = 0;
    Id challengeId = 0;
    Time createdAt = 0;
};

struct RankRow {
    Id userId = 0;
    std::string name;
    std::int64_t value = 0;
    int rank = 0;  // 1-based position
};

struct SingleScore {
    std::int64_t best = 0;
    Time updatedAt = 0;
};

// A token bucket of a rate limit (one per account or address and kind of request), in
// thousandths of a token so that slow rates refill in whole numbers.
struct RateBucket {
    std::int64_t milliTokens = 0;
    Time updatedAt = 0;
};

// At most `burst` at once, refilled at `perMinute`; perMinute 0: no limit.
struct RateLimit {
    int burst = 0;
    int perMinute = 0;
};

}  // namespace qvs
