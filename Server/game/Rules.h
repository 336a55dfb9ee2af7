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
// unfinished latest game it replaces is closed (`closed` is set to it, changed). Refused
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

//-- pokes, sessions, scores -----------------------------------------------------------------

// A poke is allowed unless this sender poked this target less than `window` seconds ago.
bool pokeAllowed(std::optional<Time> lastPoke, Time window, Time now);

// A request against a rate limit: the bucket as stored (none: full), refilled to now; true
// when it held a whole token, which the request takes. next is the bucket to store either way.
bool takeToken(std::optional<RateBucket> stored, RateLimit limit, Time now, RateBucket& next);
// The window is the server's: a poke's "limit" may lengthen it, never shorten it.
Time pokeWindow(Time serverWindow, std::optional<Time> asked);

enum class SessionUse { Valid, ValidTouch, Expired };
// A session is out when unused for more than `idle` seconds; a valid one is marked used
// at most once per `touchEvery` seconds.
SessionUse useSession(Time lastUsed, Time now, Time idle, Time touchEvery);
// How often a session's use is written for an idle limit.
Time touchEvery(Time idle);

// The stored best single-player total after a new one: the higher of the two.
std::optional<SingleScore> raiseBest(const std::optional<SingleScore>& stored, std::int64_t score, Time now);

}  // namespace rules
}  // namespace qvs
