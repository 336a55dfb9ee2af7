#pragma once
// The one storage interface of the server: a repository the game rules run inside. It
// keeps and finds the model's values; it decides no rule (who may answer, when a game is
// over, what a discard may do are game/Rules.h; the operations that combine them are
// ops/Operations.h).
//
// Writes happen only inside transact(fn): fn loads what it needs (locked for update where
// the backend locks), applies the rules and saves; returning true commits, false rolls
// back. transact returns only once the outcome is durable. A database error anywhere inside
// makes the whole transaction fail (transact returns false) whatever fn returned, and what
// fn computed from the failed loads is then void. A backend may run fn more than once (a
// retried serialisation failure), so fn keeps its results in variables it resets first.
//
// Ids and times are plain integers, text is UTF-8, statuses are the model's strings; nothing
// here assumes one backend (no rowids, no SQL): SQLite groups commits on one writer thread,
// a client-server database maps transact onto BEGIN / SELECT ... FOR UPDATE / COMMIT.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Server/game/Model.h"

namespace qvs {

// Where a clean-up that looks at a bounded number of rows per step goes on from.
struct SweepCursor {
    Time at = 0;
    Id id = 0;
};

// One transaction's view of the database. Valid only inside the transact call that gave it.
class Tx {
public:
    virtual ~Tx() = default;

    //-- accounts and sessions ------------------------------------------------------------
    virtual std::optional<User> user(Id id) = 0;
    virtual std::optional<User> userByFacebookId(std::string_view facebookId) = 0;
    // A new account; its id, 0 on failure. Its last activity is `now`.
    virtual Id insertUser(const NewAccount& a, Time now) = 0;
    // Saves name, thumbnail, gender, push id and last activity of an existing account.
    virtual bool updateUser(const User& u) = 0;
    // How many bot accounts there are.
    virtual int botCount() = 0;
    virtual bool insertSession(std::string_view keyHash, Id userId, Time now) = 0;
    // Keeps the account's `keep` newest sessions (by creation) and removes the others.
    virtual bool trimSessions(Id userId, int keep) = 0;
    // Removes a session; `existed` tells whether there was one.
    virtual bool deleteSession(std::string_view keyHash, bool& existed) = 0;
    // Raises the games-list version of these players / of every player with a game
    // against `userId`.
    virtual bool bumpGames(Id a, Id b) = 0;
    virtual bool bumpGamesOfOpponents(Id userId) = 0;

    //-- games ----------------------------------------------------------------------------
    virtual std::optional<Challenge> challenge(Id id) = 0;
    // The latest game between two players (the pair in either order), 0 when none.
    virtual Id latestGame(Id a, Id b) = 0;
    // Stores a new game as given (its id field is ignored); its id, 0 on failure.
    virtual Id insertChallenge(const Challenge& c) = 0;
    // Saves every field of an existing game but its players and creation time.
    virtual bool updateChallenge(const Challenge& c) = 0;
    // Makes a game the pair's latest (both sides of the series).
    virtual bool setLatestGame(Id a, Id b, Id challengeId) = 0;
    // One more game won by `winner` over `loser`, on the UTC day of `at` (series score,
    // total and daily wins).
    virtual bool addWin(Id winner, Id loser, Time at) = 0;
    // The answer stored with a finished turn of this player, carried by its turn id.
    virtual std::optional<std::string> submission(Id userId, std::string_view turnUid) = 0;
    virtual bool saveSubmission(Id userId, std::string_view turnUid, std::string_view answer, Time now) = 0;

    //-- pushes and pokes -----------------------------------------------------------------
    virtual bool queuePush(const PushMessage& m) = 0;  // m.createdAt is its time
    // Keeps the target's `keep` newest pending messages and removes the older ones.
    virtual bool trimPush(Id userId, int keep) = 0;
    // The target's pending messages, oldest first, and removing them up to an id.
    virtual std::vector<PushMessage> pendingPush(Id userId, int limit) = 0;
    virtual bool deletePush(Id userId, Id upToId) = 0;
    virtual std::optional<Time> lastPoke(Id fromId, Id toId) = 0;
    virtual bool savePoke(Id fromId, Id toId, Time at) = 0;

    //-- rankings -------------------------------------------------------------------------
    // Rate limits: one bucket per key (kind of request and account or address).
    virtual std::optional<RateBucket> rateBucket(std::string_view key) = 0;
    virtual bool saveRateBucket(std::string_view key, const RateBucket& b) = 0;

    virtual std::optional<SingleScore> singleScore(Id userId) = 0;
    virtual bool saveSingleScore(Id userId, const SingleScore& s) = 0;

    //-- clean-up: each removes at most `limit` rows and tells how many ----------------------
    // Sessions last used before `usedBefore`.
    virtual bool pruneSessions(Time usedBefore, int limit, int& removed) = 0;
    // Answers of resent turns stored before `before`.
    virtual bool pruneSubmissions(Time before, int limit, int& removed) = 0;
    // Rate buckets last changed before `before`.
    virtual bool pruneRateBuckets(Time before, int limit, int& removed) = 0;
    // Pokes made before `before`.
    virtual bool prunePokes(Time before, int limit, int& removed) = 0;
    // Replaced games: unfinished, closed (status kStatusDeclined), not their pair's latest
    // game, last changed before `before`. Looks at no more than `limit` closed unfinished
    // games from `from` on (by change time, then id) and moves `from` past them; back to
    // the start once there are no more.
    virtual bool pruneReplacedGames(Time before, SweepCursor& from, int limit, int& removed) = 0;
    // Guests (no Facebook id, not bots) last active before `before` that have no game and no
    // single-player score, with their sessions, pending messages and kept answers. Looks at
    // no more than `limit` guests from `from` on (by last activity, then id), as above.
    virtual bool pruneGuests(Time before, SweepCursor& from, int limit, int& removed) = 0;
};

// A read outside a transaction answers "none" both when nothing is there and when the
// database failed (an I/O error, a damaged page, a connection lost in a failover). A failure
// also marks the thread that read, so the request checks the mark before it answers and a
// failure is never taken for "nothing there". A transaction needs no mark: a failed read in
// it fails the whole transaction.
namespace detail {
inline thread_local bool readFailed = false;
}
inline void markReadFailed() { detail::readFailed = true; }
// Whether a read on this thread failed since the mark was last taken.
inline bool readFailed() { return detail::readFailed; }
// The same, and clears the mark.
inline bool takeReadFailure() { return std::exchange(detail::readFailed, false); }

class Store {
public:
    virtual ~Store() = default;

    // Runs fn in one transaction (see the top of this file); false when the database failed.
    virtual bool transact(const std::function<bool(Tx&)>& fn) = 0;

    // Health: false when the database cannot answer.
    virtual bool healthy() = 0;

    //-- reads outside a transaction: the last committed state; a failed one marks the
    //   thread (markReadFailed) ---------------------------------------------------------
    enum class Found { Yes, No, Failed };
    virtual Found session(std::string_view keyHash, Session& out) = 0;
    // Records a use of a session (its last use and the account's last activity, each only
    // ever moved forward) without waiting for the disk: a lost touch only makes a session
    // expire a little early. Touches are written in the order given, before any transaction
    // begun after touchSession returned. done(written) runs once the outcome is known, on
    // any thread.
    virtual void touchSession(std::string_view keyHash, Id userId, Time at, std::function<void(bool)> done) = 0;

    virtual std::optional<User> user(Id id) = 0;
    virtual std::optional<User> userByFacebookId(std::string_view facebookId) = 0;
    // The accounts among these Facebook ids, in the order given, each at most once.
    virtual std::vector<User> usersByFacebookIds(const std::vector<std::string>& facebookIds) = 0;
    // People (not bots) active at or after `since`, most recent first.
    virtual std::vector<User> recentPlayers(Time since, int limit) = 0;
    virtual std::vector<User> bots() = 0;

    virtual std::optional<Challenge> challenge(Id id) = 0;
    // The latest game with each opponent, most recently changed first (then highest id),
    // leaving out the games whose status is `hidden`.
    virtual std::vector<GameRow> games(Id userId, std::string_view hidden, int limit) = 0;
    // Unfinished games where it is `userId`'s move, last changed at or before `changedBy`,
    // none of whose three statuses is `out`; least recently changed first.
    virtual std::vector<Challenge> awaitingMove(Id userId, Time changedBy, std::string_view out, int limit) = 0;
    // Finished games that are the latest of one of `userId`'s series and that `userId`
    // finished (it made the last move), last changed at or before `changedBy`, none of
    // whose statuses is `out`.
    virtual std::vector<Challenge> finishedByLast(Id userId, Time changedBy, std::string_view out, int limit) = 0;
    // The other players of the games that are the latest of `userId`'s series and still
    // unfinished, none of whose statuses is `out`.
    virtual std::vector<Id> unfinishedOpponents(Id userId, std::string_view out) = 0;

    // Best single-player totals raised at or after `since` (0: all time), best first (ties:
    // raised earlier first, then lower id); `among` restricts to those players (empty:
    // everyone). The caller's own row follows when it is not in the first `limit`.
    virtual std::vector<RankRow> singleRanking(Time since, const std::vector<Id>& among, int limit, Id self) = 0;
    // Games won on the UTC days from the one of `since` (0: all time) to today, most first
    // (ties: lower id first); same rules. A period other than all time starts at most 29
    // days before today (the rankings' month): each player's total for each such start day
    // is kept up to date by addWin, so a period costs what a day costs.
    virtual std::vector<RankRow> multiRanking(Time since, const std::vector<Id>& among, int limit, Id self) = 0;

    // Whether this process is the one that runs the bots now. Several processes on one
    // client-server database hold a lease on it in turn; an embedded file has one.
    virtual bool leadsBots() { return true; }
};

struct StoreOptions {
    std::string path;
    bool fullSync = true;  // sync the log on every commit (else only at checkpoints)
    int busyTimeoutMs = 5000;
    // A missing or empty file becomes a new database; the server asks for it only with --init.
    bool create = true;
};

// The SQLite backend; null and a reason when the file cannot be opened or migrated.
std::unique_ptr<Store> openSqliteStore(const StoreOptions& options, std::string& error);

}  // namespace qvs
