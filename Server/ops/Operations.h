#pragma once
// The server's writes: each one transaction of the store that loads what it needs, applies
// the rules of game/Rules.h to it with the request's one time, and saves the result. Shared
// by the endpoints and the bots, so both follow the same rules.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "Server/game/Model.h"
#include "Server/game/Rules.h"
#include "Server/store/Store.h"

namespace qvs::ops {

enum class Result {
    Ok,
    NotFound,  // no such row, or not one the caller may touch
    Conflict,  // the row is not in a state that allows the change
    Limited,   // a rate limit refused it (pokes)
    Failed,    // the database could not do it
    Replayed,  // a turn sent again: nothing changed, the first answer is given again
};

// A finished turn carrying the client's id for it: the answer to its first send is stored
// with the change, in the same transaction, and a turn sent again with the same id (its
// first answer lost on the way) changes nothing and gets that answer again.
struct TurnOnce {
    std::string turnUid;                                   // "": no id, no memory
    std::function<std::string(const Challenge&)> answerOf;  // the answer of a first send
    std::string replay;                                    // Replayed: the stored answer
};

//-- accounts and sessions ------------------------------------------------------------------

// A new account (guest or bot) and, unless keyHash is empty, a session for it.
Result createAccount(Store& s, const NewAccount& a, const std::string& keyHash, Time now, User& out);
// The account of a Facebook id, created when new; its name, picture, gender and push id
// (when one is given) are updated, and whoever plays it sees a changed name or picture;
// then a new session.
Result signinFacebook(Store& s, const NewAccount& a, const std::string& keyHash, Time now, User& out);
// Ends a session; NotFound when there is none.
Result signout(Store& s, const std::string& keyHash);

enum class AuthState { Valid, Expired, Unknown, Failed };
struct Auth {
    AuthState state = AuthState::Unknown;
    Id userId = 0;
    std::int64_t gamesVersion = 0;
};

// Sessions by key hash. Marking a session used is not waited for (a network thread may be
// asking); until it is written this process remembers it, so its own next request sees it.
class Sessions {
public:
    explicit Sessions(Store& s) : store_(s) {}
    // Valid (and marked used, at most once per rules::touchEvery), expired when unused
    // for more than idle seconds, or unknown.
    Auth authenticate(const std::string& keyHash, Time now, Time idle);

private:
    struct Pending {
        std::mutex m;
        std::unordered_map<std::string, Time> last;  // key hash -> last use not yet written
    };
    Store& store_;
    // Shared with the touches in flight, which may end after this object.
    std::shared_ptr<Pending> pending_ = std::make_shared<Pending>();
};

//-- games ----------------------------------------------------------------------------------

// Stores a new game of `from` against next.opponentId (set up by rules::start) and queues
// the new-challenge push; Conflict while the opponent plays the pair's latest game. With
// ifLatest, Conflict unless that game is still the pair's latest (so two bot passes cannot
// both start the next game).
Result createGame(Store& s, const User& from, Challenge& next, Time now, Id ifLatest = 0, TurnOnce* once = nullptr);
// The answer of the player to move; Conflict when it is not that player's move.
Result answer(Store& s, Id id, Id answerer, int score, Time now, Challenge& out, TurnOnce* once = nullptr);
// The player to move opened the game; anything else changes nothing (and is Ok).
Result open(Store& s, Id id, Id userId, Time now);
enum class DiscardResult { Done, OpponentStarted, NotFound, Failed };
DiscardResult discard(Store& s, Id id, Id userId, Time now);

//-- rate limits ----------------------------------------------------------------------------

// One request against the limit of key ("signin:<address>", "poke:<account>"...): Ok when
// the bucket held a token (taken), Limited when it was empty. The bucket is in the database,
// so every process on it shares the limit.
Result takeRate(Store& s, const std::string& key, RateLimit limit, Time now);

//-- pushes, pokes and scores ---------------------------------------------------------------

// Queues a poke unless the window refuses it (Limited).
Result poke(Store& s, const PushMessage& m, Time window, Time now);
// The target's pending messages, oldest first, removed from the queue.
std::vector<PushMessage> takePush(Store& s, Id userId, int limit);
// Keeps the higher of the stored and the new total.
Result saveSingleScore(Store& s, Id userId, std::int64_t score, Time now);

//-- clean-up -------------------------------------------------------------------------------

// Removes what nobody can use any more (rules::Retention): sessions out for good, guests
// nobody can sign in as and nobody plays, replaced games, answers no turn can be resent for,
// full rate buckets, pokes past every window. In steps that each look at a bounded number of
// rows, so it runs beside the requests; one process at a time runs it (Store::leadsBots).
class Cleanup {
public:
    explicit Cleanup(Store& s) : store_(s) {}

    struct Step {
        int sessions = 0, submissions = 0, rateBuckets = 0, pokes = 0, replacedGames = 0, guests = 0;
        bool failed = false;  // a kind's transaction failed; the next step tries it again
        int total() const { return sessions + submissions + rateBuckets + pokes + replacedGames + guests; }
    };
    // One step: at most `batch` rows of each kind removed (and, for games and guests, looked
    // at, going on from where the last step stopped).
    Step step(const rules::Retention& r, int batch = rules::kCleanupBatch);

private:
    Store& store_;
    std::mutex m_;
    SweepCursor games_, guests_;
};

}  // namespace qvs::ops
