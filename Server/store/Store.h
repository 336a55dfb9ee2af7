#pragma once
// The one storage interface of the server. Every operation is one transaction in the
// backend: a caller never holds a transaction open, never sees SQL, and every operation that
// must read and then write (answering a turn, a poke window, a discard) checks and changes
// inside the same transaction. An operation that returns Ok has been made durable.
//
// Backends: SQLite (SqliteStore, the embedded default). The interface uses plain integers
// for ids and times and strings for text, so a client-server database fits behind it too.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qvs {

using Id = std::int64_t;
using Time = std::int64_t;  // seconds since 1970

enum class StoreStatus {
    Ok,
    NotFound,  // no such row, or not one the caller may touch
    Conflict,  // the row is not in a state that allows the change
    Limited,   // a rate limit refused it (pokes)
    Failed,    // the database could not do it (I/O, busy beyond its time-out)
};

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

enum class AuthState { Valid, Expired, Unknown, Failed };

struct Auth {
    AuthState state = AuthState::Unknown;
    Id userId = 0;
    // Changes whenever anything shown in the player's games list changes (a game of theirs
    // created, opened, answered or discarded; an opponent's name or picture), so a copy of
    // the list made at one version is valid for as long as the version is the same.
    std::int64_t gamesVersion = 0;
};

// Challenge statuses as stored and sent.
inline constexpr const char* kStatusDeclined = "0";
inline constexpr const char* kStatusSent = "1";  // also: complete
inline constexpr const char* kStatusOpened = "3";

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
    std::string status = kStatusSent;
    std::string challengerStatus = "1";  // "0": declined or discarded by that player
    std::string opponentStatus = "1";
    Time createdAt = 0;
    Time modifiedAt = 0;
    Time completedAt = 0;

    bool complete() const { return wonBy.has_value(); }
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

enum class DiscardResult { Done, OpponentStarted, NotFound, Failed };

struct PushMessage {
    Id id = 0;
    Id userId = 0;  // the target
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

class Store {
public:
    virtual ~Store() = default;

    // Health: a trivial read; false when the database cannot answer.
    virtual bool healthy() = 0;

    //-- accounts and sessions ------------------------------------------------------------
    // A new account (guest or bot) and, unless keyHash is empty, a session for it.
    virtual StoreStatus createAccount(const NewAccount& a, const std::string& keyHash, Time now, User& out) = 0;
    // The account of a Facebook id, created when new; its name, picture, gender and push id
    // are updated; then a new session.
    virtual StoreStatus signinFacebook(const NewAccount& a, const std::string& keyHash, Time now, User& out) = 0;
    // The session of a key hash: valid (and marked used, at most once per touchEvery
    // seconds), expired when unused for more than idleLimit seconds, or unknown.
    virtual Auth authenticate(const std::string& keyHash, Time now, Time idleLimit, Time touchEvery) = 0;
    // Ends a session; NotFound when there is none.
    virtual StoreStatus signout(const std::string& keyHash) = 0;
    virtual std::optional<User> user(Id id) = 0;
    virtual std::optional<User> userByFacebookId(const std::string& facebookId) = 0;
    // The accounts among these Facebook ids, in the order given, each at most once.
    virtual std::vector<User> usersByFacebookIds(const std::vector<std::string>& facebookIds) = 0;
    // People (not bots) active since the time, most recent first, without `exclude`.
    virtual std::vector<User> recentPlayers(Id exclude, Time since, int limit) = 0;
    virtual std::vector<User> bots() = 0;

    //-- games ----------------------------------------------------------------------------
    // The latest game with each opponent, most recently changed first, leaving out games
    // that both players declined.
    virtual std::vector<GameRow> games(Id userId, int limit) = 0;
    virtual std::optional<Challenge> challenge(Id id) = 0;
    // Stores a new game (id, previousId, times and statuses are set here) and queues the
    // push message, when given, for the opponent. With ifLatest, Conflict unless that game
    // is still the pair's latest (so two bot passes cannot both start the next game).
    virtual StoreStatus createChallenge(Challenge& c, const PushMessage* push, Time now, Id ifLatest = 0) = 0;
    // The answer of the player to move: Conflict when it is not that player's move or the
    // game is complete or declined; the winner is decided from the two stored scores.
    virtual StoreStatus answerChallenge(Id id, Id answerer, int score, Time now, Challenge& out) = 0;
    // The player to move opened the game (status "3"); anything else changes nothing.
    virtual StoreStatus openChallenge(Id id, Id userId, Time now) = 0;
    virtual DiscardResult discardChallenge(Id id, Id userId, Time now) = 0;
    // Games a bot must act on, last changed at or before the cutoff: its move in an open
    // game, or the latest game of a series that it completed (it starts the next one).
    virtual std::vector<Challenge> botWork(Id botId, Time cutoff, int limit) = 0;

    //-- pushes and pokes -----------------------------------------------------------------
    // Queues a poke unless this sender poked this target less than `window` seconds ago.
    virtual StoreStatus poke(const PushMessage& m, Time window, Time now) = 0;
    // The target's pending messages, oldest first, removed from the queue.
    virtual std::vector<PushMessage> takePush(Id userId, int limit) = 0;

    //-- rankings -------------------------------------------------------------------------
    // Keeps the higher of the stored and the new total.
    virtual StoreStatus saveSingleScore(Id userId, std::int64_t score, Time now) = 0;
    // Best totals raised since `since` (0: all time), best first; `among` restricts to
    // those players (empty: everyone). The caller's own row follows when it is not in the
    // first `limit`.
    virtual std::vector<RankRow> singleRanking(Time since, const std::vector<Id>& among, int limit, Id self) = 0;
    // Games won since `since`, most first; same rules.
    virtual std::vector<RankRow> multiRanking(Time since, const std::vector<Id>& among, int limit, Id self) = 0;
};

struct StoreOptions {
    std::string path;
    bool fullSync = true;  // sync the log on every commit (else only at checkpoints)
    int busyTimeoutMs = 5000;
};

// The SQLite backend; null and a reason when the file cannot be opened or migrated.
std::unique_ptr<Store> openSqliteStore(const StoreOptions& options, std::string& error);

}  // namespace qvs
