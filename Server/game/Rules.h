#pragma once
// The game rules the server enforces instead of taking the client's word. Each is a plain
// function of the stored values, the request and the request's one time: no I/O, so they
// are the same for every backend and are tested without one.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Server/game/Model.h"

namespace qvs {

// A correct answer scores at most this much (10 points for each of 25 seconds).
inline constexpr int kMaxPointsPerQuestion = 250;
inline constexpr int kMinGameQuestions = 6;
inline constexpr int kMaxGameQuestions = 10;

// The winner of a game from the two stored scores: the higher score, 0 for a draw.
inline Id decideWinner(Id challengerId, int challengerScore, Id answererId, int answererScore) {
    if (answererScore > challengerScore) return answererId;
    if (answererScore < challengerScore) return challengerId;
    return 0;
}

inline bool scoreInRange(long long score, int questions) {
    return score >= 0 && score <= static_cast<long long>(questions) * kMaxPointsPerQuestion;
}

namespace rules {

//-- membership ------------------------------------------------------------------------------

// A game the caller plays, against the opponent the request names (when it names one).
bool isGameOf(const std::optional<Challenge>& ch, Id user);
bool isGameOf(const std::optional<Challenge>& ch, Id user, Id opponent);

// Neither player has left it (declined or discarded), and it is not closed.
bool live(const Challenge& ch);

//-- transitions (each changes `ch` only when it answers Done / true) -------------------------

enum class Move { Done, NotFound, NotYourMove };
// The answer of the player to move: the winner from the two stored scores.
Move answer(Challenge& ch, Id answerer, int score, Time now);

// The player to move opened the game (status "3"). False: nothing to change (finished,
// not this player's move, already open, someone left it).
bool open(Challenge& ch, Id user, Time now);

enum class Discard { Done, OpponentStarted, NotFound };
// A player leaves a game (declines or discards it). A player may not take back a game the
// other has opened and not finished, unless someone has left it already: a declined game
// can always be discarded, by either player. When both have left, or a player discards a
// game they had already left, the game is closed (gone from both lists).
Discard discard(Challenge& ch, Id user, Time now);

enum class Start { Ok, OpponentPlaying };
// A new game of a pair. It continues the series from the pair's last finished game; an
// unfinished latest game it replaces is closed (`closed` is set to it, changed; it can no
// longer be played, so its questions, most of a game's size, are not kept). Refused
// while the pair's latest game is opened and unfinished, unless someone has left it, so a
// player cannot dodge a game the other has started (as a discard cannot).
Start start(Challenge& next, const std::optional<Challenge>& latest, Time now, std::optional<Challenge>& closed);

//-- matchmaking -----------------------------------------------------------------------------

// Who getrandomuser may offer `me`: people active recently (`recent`, most recent first)
// who are not `me`, not another account of the same device (the same push registration id,
// when `me` has one of at least kMinPushRegistration characters) and not playing `me`
// already (`playing`); when there is nobody, the bots that are not playing `me`. `gender`
// ("" or "any": all) filters the people.
inline constexpr std::size_t kMinPushRegistration = 32;
std::vector<User> opponentsFor(const User& me, const std::vector<User>& recent, const std::vector<User>& bots,
                               const std::vector<Id>& playing, std::string_view gender);

//-- what players see ------------------------------------------------------------------------

// The status of a game as one player sees it: "1" sent or complete, "3" open for the
// player who must move (so that player is offered the turn however the requests for
// opening and reading the game cross), "0" when both players declined it.
std::string_view statusFor(const Challenge& ch, Id viewer);

// The game whose outcome the result screen shows ("previousChallengeId"), 0 for none. A
// finished game is itself the pair's last finished game, so it names itself: with none the
// games list would take a finished first game for a new challenge (and offer to discard
// it), and the result screen would show the game before it instead of the one just played.
Id resultGame(const Challenge& ch);

// The push a new game sends its opponent.
PushMessage challengePush(const User& from, const Challenge& game, Time now);

// Whether a player's picture address may be shown to others: none at all, the server's own
// avatar address (`ownBase` followed by "/"), or an http or https address on one of `hosts`
// (".example.com" stands for every host under example.com). Anything else (another host, a
// user part before the host, no host) is not: the picture is fetched by every player shown it.
bool pictureAllowed(std::string_view address, const std::vector<std::string>& hosts, std::string_view ownBase);

//-- pokes, sessions, scores -----------------------------------------------------------------

// A poke is allowed unless this sender poked this target less than `window` seconds ago.
bool pokeAllowed(std::optional<Time> lastPoke, Time window, Time now);

// A request against a rate limit: the bucket as stored (none: full), refilled to now; true
// when it held a whole token, which the request takes. next is the bucket to store either way.
bool takeToken(std::optional<RateBucket> stored, RateLimit limit, Time now, RateBucket& next);
// The window is the server's: a poke's "limit" may lengthen it, never shorten it.
Time pokeWindow(Time serverWindow, std::optional<Time> asked);

enum class SessionUse { Valid, ValidTouch, Expired };
// A session is out when unused for more than `idle` seconds, or older than `lifetime`
// however much it is used; a valid one is marked used at most once per `touchEvery` seconds.
SessionUse useSession(const Session& s, Time now, Time idle, Time lifetime, Time touchEvery);
// How often a session's use is written for an idle limit.
Time touchEvery(Time idle);

//-- quotas: what the database keeps ----------------------------------------------------------

// A key lives this long from its sign-in, used or not: a stolen key is not good forever.
// For a guest the end of its last key is the end of the account (a guest has nothing else
// to sign in with), so it is long.
inline constexpr Time kSessionLifetime = 365LL * 86400;
// Keys one account holds at once (its devices); a new sign-in beyond drops the oldest.
inline constexpr int kMaxSessionsPerAccount = 10;
// Push messages waiting for one target; a new one beyond drops the oldest. A target that
// never fetches (a desktop without the sandbox, a device gone) holds no more than this.
inline constexpr int kMaxPendingPush = 50;
// The longest poke window a poke's "limit" may ask for.
inline constexpr Time kLongestPokeWindow = 86400;
// A replaced game is kept this long after it was closed (a list fetched before the
// replacement may still name it), then deleted.
inline constexpr Time kReplacedGameKeep = 86400;
// A rate bucket untouched this long is full again: each of the server's limits holds a
// minute's worth (a burst of N, N a minute), so any bucket refills within a minute.
inline constexpr Time kRateBucketKeep = 3600;
// Rows one clean-up step deletes (or looks at) per kind, each kind in its own transaction,
// so a clean-up never holds the writer long; a step every kCleanupEverySeconds removes up
// to 50 rows a second of each kind.
inline constexpr int kCleanupBatch = 500;
inline constexpr int kCleanupEverySeconds = 10;

// Where each kind of row stops being of use, for the clean-up at `now`.
struct Retention {
    // Sessions unused since: out for good (useSession says Expired). A key past its lifetime
    // is refused from then on, so it is unused from then and goes an idle time later: the
    // clean-up needs no second index, by creation time, over every key.
    Time sessionUsedBefore = 0;
    // Guests (no Facebook id, not bots) last active before, with no game and no score:
    // every key of theirs is out, and nobody plays them or ranks them.
    Time guestSeenBefore = 0;
    // Replaced games (closed while unfinished, no longer their pair's latest) closed before.
    Time replacedGameBefore = 0;
    // The answers kept for resent turns, stored before: a turn is resent with a key of the
    // player's, and the game resends every kept turn whenever it uses one, so once every key
    // the turn could have come with is out, nobody can resend it.
    Time submissionBefore = 0;
    // Rate buckets not touched since: full again, the same as no bucket.
    Time rateBucketBefore = 0;
    // Pokes made before: past the longest window, so they refuse nothing.
    Time pokeBefore = 0;
};
// `idle` is the session idle time, `pokeWindow` the server's poke window.
Retention retention(Time now, Time idle, Time pokeWindow);

// The stored best single-player total after a new one: the higher of the two.
std::optional<SingleScore> raiseBest(const std::optional<SingleScore>& stored, std::int64_t score, Time now);

}  // namespace rules
}  // namespace qvs
