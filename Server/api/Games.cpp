// getgames, discardchallenge, getquestions, submitchallenge, poke, getchallenge,
// playchallenge.

#include <algorithm>
#include <random>

#include "Protocol/Messages.h"
#include "Protocol/Query.h"
#include "Protocol/Services.h"
#include "Server/Clock.h"
#include "Server/Config.h"
#include "Server/Crypto.h"
#include "Server/Log.h"
#include "Server/Text.h"
#include "Server/api/Api.h"
#include "Server/api/Checks.h"
#include "Server/api/Json.h"
#include "Server/game/GameConfig.h"
#include "Server/game/QuestionBank.h"
#include "Server/game/Rules.h"
#include "Server/store/Store.h"

namespace qvs {

namespace {

constexpr int kMaxGamesListed = 100;
// Counted in bytes, as is the limit below: a letter such as "é" takes two in UTF-8.
constexpr std::size_t kMaxPokeText = 256;
constexpr std::size_t kMaxUserConfig = 4096;
// The refusal in poke() spells this limit out as 86400, so the two must change together.
constexpr std::int64_t kMaxPokeWindow = rules::kLongestPokeWindow;

// One generator per thread, seeded at the thread's first draw. The Api object is shared by all
// workers, and a common generator would need a lock.
std::mt19937_64& rng() {
    thread_local std::mt19937_64 g(randomSeed());
    return g;
}

// The games list puts "http://" in front of a game's thumbnail itself.
std::string_view withoutScheme(std::string_view a) {
    // An https address loses its scheme as well, so the game will ask for it over http. The result
    // is a view into the argument: it may be used within the same expression, but not kept when
    // the argument is a temporary, as in getgames().
    if (a.rfind("http://", 0) == 0) return a.substr(7);
    if (a.rfind("https://", 0) == 0) return a.substr(8);
    return a;
}

// Id 0 means there is no earlier game and is written as null; other ids are written as strings.
void previousOf(Json& j, const Challenge& ch) {
    j.key("previousChallengeId");
    if (Id previous = rules::resultGame(ch)) j.str(std::to_string(previous));
    else j.null();
}

// Level 0 is the mark of an unknown text, so out is 0 whenever this returns false.
bool difficultyOf(std::string_view text, int& out) {
    out = protocol::difficultyLevel(text);
    return out != 0;
}

}  // namespace

// The same answer serves a game that does not exist and one between other players, so a caller
// cannot find out which ids are in use.
void Api::notYours(Call& c) { fail(c, 404, "no such game of yours"); }

// Callers dereference the game right after a true result, so a missing game has to count as not
// theirs. With an opponent given, the game must be between exactly these two players.
bool Api::gameOf(Call& c, const std::optional<Challenge>& ch, std::optional<Id> opponent) {
    if (opponent ? rules::isGameOf(ch, c.userId, *opponent) : rules::isGameOf(ch, c.userId)) return true;
    notYours(c);
    return false;
}

// Builds the list as one text, caches it without its end, and completes it for each request. The
// version came with authentication, before the rows are read. A change in between can therefore
// file newer rows under the old version, but not old rows under the new one.
void Api::getgames(Call& c) {
    // Everything but "currentDate" depends only on the player's list, so it is kept per
    // list version.
    GamesCache::Text cached = games_->get(c.userId, c.gamesVersion);
    if (!cached) {
        auto rows = d_.store->games(c.userId, kStatusDeclined, kMaxGamesListed);
        if (readFailed()) return;  // answered 503 by handle(); nothing cached
        Json j;
        j.begin();
        // An empty list has no "games" key; the same message stands under both "msg" and "users".
        // It is cached like any other list.
        if (rows.empty()) {
            j.member("msg", protocol::kUsersNoChallengeUsers).member("users", protocol::kUsersNoChallengeUsers);
        } else {
            j.member("msg", "Success").key("games").beginArray();
            for (const auto& g : rows) {
                const Challenge& ch = g.challenge;
                // A game is stored by role, challenger and opponent, while the answer speaks of
                // the player and the other side. This flag picks which stored status goes under
                // which name.
                bool mine = ch.challengerId == c.userId;
                j.begin();
                j.member("challengeId", ch.id);
                previousOf(j, ch);
                j.member("turnId", ch.turnId);
                j.member("win", g.theirWins);  // shown under the opponent's name
                j.member("loss", g.myWins);    // shown under the player's own name
                j.member("userId", g.opponent.id);
                j.member("name", g.opponent.name);
                // pictureOf() returns a temporary string that lives until the end of this
                // statement, so the view cut from it must not be moved into a variable.
                j.member("thumbnail", withoutScheme(pictureOf(g.opponent)));
                j.member("challengeStatus", rules::statusFor(ch, c.userId));
                j.member("userStatus", mine ? ch.challengerStatus : ch.opponentStatus);
                j.member("opponentStatus", mine ? ch.opponentStatus : ch.challengerStatus);
                j.member("modifiedDate", ch.modifiedAt);
                j.end();
            }
            j.endArray();
        }
        j.key("currentDate");  // the object stays open: ':' and the date follow per request
        // Shared and const: other threads may be sending this text while it is replaced in the
        // cache, so nothing may change it after this point.
        cached = std::make_shared<const std::string>(j.take());
        games_->put(c.userId, c.gamesVersion, cached);
    }
    std::string date = std::to_string(c.now);
    std::string body;
    // The 4 are the colon, two quotes and closing brace added below. With a time of 1000 the
    // cached text, which ends in "currentDate", goes on with :"1000"}.
    body.reserve(cached->size() + date.size() + 4);
    body.append(*cached).append(":\"").append(date).append("\"}");
    json(c, 200, std::move(body));
}

// Ownership is checked on a copy read beforehand, and the change itself is a separate step. The
// game can change between the two, which is why discard() has its own NotFound and OpponentStarted
// results.
void Api::discardchallenge(Call& c) {
    auto id = parseId(c.value("challengeId"));
    auto opponent = parseId(c.value("opponentUserId"));
    if (!id || !opponent) {
        fail(c, 400, "challengeId and opponentUserId must be ids");
        return;
    }
    if (!gameOf(c, d_.store->challenge(*id), *opponent)) return;
    switch (ops::discard(*d_.store, *id, c.userId, c.now)) {
        case ops::DiscardResult::Done: {
            Json j;
            j.begin().member("msg", "Challenge discarded").key("errorCode").num(0).end();
            json(c, 200, j.take());
            return;
        }
        // A refusal by the rules of the game is still a 200 with JSON, so the game can read it;
        // errorCode 1 sets it apart from the 0 of a discarded game.
        case ops::DiscardResult::OpponentStarted: {
            Json j;
            j.begin().member("msg", "Cannot discard because user started the challenge!!!").key("errorCode").num(1).end();
            json(c, 200, j.take());
            return;
        }
        case ops::DiscardResult::NotFound: notYours(c); return;
        case ops::DiscardResult::Failed: break;
    }
    fail(c, 503, "storage unavailable");
}

// Checks topic, level and count in turn, then draws. The answer holds exactly the number of
// questions asked for, or it is an error.
void Api::getquestions(Call& c) {
    std::vector<int> chapters;
    if (!d_.questions->chaptersFor(c.value("categoryId"), chapters)) {
        fail(c, 400, "categoryId names no topic");
        return;
    }
    int difficulty = 0;
    if (!difficultyOf(c.value("difficultyId"), difficulty)) {
        fail(c, 400, "difficultyId must be 1, 2 or 3");
        return;
    }
    int count = kMinGameQuestions;
    // An empty value counts like a missing one and leaves the default. The range in the refusal
    // below is written out, so it must follow kMaxGameQuestions.
    if (!c.value("noOfQuestions").empty()) {
        auto n = parseInt(c.value("noOfQuestions"));
        if (!n || *n < 1 || *n > kMaxGameQuestions) {
            fail(c, 400, "noOfQuestions must be 1 to 10");
            return;
        }
        count = static_cast<int>(*n);
    }
    auto drawn = d_.questions->draw(chapters, difficulty, count, rng());
    // The draw may return fewer questions than asked when the topic has too few. A short game is
    // not handed out; the request fails as a whole.
    if (static_cast<int>(drawn.size()) < count) {
        fail(c, 503, "the question bank of this topic is not loaded");
        return;
    }
    Json j;
    j.begin().member("msg", "Success").key("questions").beginArray();
    // The drawn entries are pointers, not copies, so the questions they point to must stay in
    // place until the answer is written.
    for (const BankQuestion* q : drawn) {
        j.begin();
        j.member("question", q->question);
        j.member("optionA", q->a);
        j.member("optionB", q->b);
        j.member("optionC", q->c);
        j.member("optionD", q->d);
        j.member("answer", q->correct);
        j.key("image");
        // A question without a picture keeps its "image" key, with null as the value.
        if (q->image.empty()) j.null();
        else j.str(q->image);
        j.member("category", QuestionBank::chapterName(q->chapter));
        j.end();
    }
    j.endArray().end();
    json(c, 200, j.take());
}

//------------------------------------------------------------------------------------------
// submitchallenge: a new game (empty "challengeId") or the answer to one.

void Api::submitchallenge(Call& c) {
    if (!withinRate(c, "submit:" + std::to_string(c.userId), d_.config->submitRate)) return;
    if (c.value("userConfig").size() > kMaxUserConfig) {
        fail(c, 400, "userConfig is too long");
        return;
    }
    // The status a client sends decides nothing; a value other than "1" is only logged.
    if (c.value("status") != "1")
        log::warn("submit_status_ignored", {{"user", static_cast<long long>(c.userId)}});
    // The id of a turn is optional: an empty one passes and goes on to the turn as an empty
    // string.
    if (!c.value("turnUid").empty() && !isHex32(c.value("turnUid"))) {
        fail(c, 400, "turnUid must be 32 lower-case hex digits");
        return;
    }
    auto me = d_.store->user(c.userId);
    // The caller has just been authenticated, so a missing account is taken as a storage failure
    // and not as an unknown player.
    if (!me) {
        fail(c, 503, "storage unavailable");
        return;
    }
    if (c.value("challengeId").empty()) submitNew(c, *me);
    else submitAnswer(c, *me);
}

// Checks everything the client sent before the game is written. The questions must be parsed
// before the score, because their number sets the range of possible scores.
void Api::submitNew(Call& c, const User& me) {
    auto opponentId = parseId(c.value("opponentUserId"));
    if (!opponentId || *opponentId == me.id) {
        fail(c, 400, "opponentUserId must be another player's id");
        return;
    }
    int difficulty = 0;
    // The level is needed only for this check; the game keeps the difficulty and the category as
    // the texts the client sent.
    if (!difficultyOf(c.value("difficultyId"), difficulty) || !QuestionBank::isGameCategory(c.value("categoryId"))) {
        fail(c, 400, "difficultyId or categoryId is not one of the game's");
        return;
    }
    std::vector<GameQuestion> questions;
    std::string reason;
    if (!parseGameConfig(c.value("gameConfig"), questions, reason)) {
        fail(c, 400, reason);
        return;
    }
    auto score = parseInt(c.value("score"));
    if (!score || !scoreInRange(*score, static_cast<int>(questions.size()))) {
        fail(c, 400, "score is not a possible score for these questions");
        return;
    }
    auto opponent = d_.store->user(*opponentId);
    if (!opponent) {
        fail(c, 404, "no such player");
        return;
    }
    // A mismatch is only logged: turnId is not copied into the game built below.
    if (c.value("turnId") != c.value("opponentUserId"))
        log::warn("submit_turn_ignored", {{"user", static_cast<long long>(me.id)}});

    Challenge ch;
    ch.challengerId = me.id;
    ch.opponentId = *opponentId;
    ch.categoryId = std::string(c.value("categoryId"));
    ch.difficultyId = std::string(c.value("difficultyId"));
    // Written anew from the parsed questions, so what is stored is the server's own form and not
    // the client's text.
    ch.gameConfig = writeGameConfig(questions);
    ch.questionCount = static_cast<int>(questions.size());
    ch.challengerScore = static_cast<int>(*score);
    // Builds the answer from the finished game. The same function makes the final answer below, so
    // the form of a successful answer is defined only here. It reads the id from the game it is
    // given, as there is none yet at this point.
    ops::TurnOnce once{std::string(c.value("turnUid")), [](const Challenge& made) {
                           Json j;
                           j.begin().member("msg", "Challenge submitted").member("challengeId", made.id).end();
                           return j.take();
                       }, {}};
    switch (ops::createGame(*d_.store, me, ch, c.now, 0, &once)) {
        case ops::Result::Ok: break;
        // This turn was already taken, so the earlier answer is sent with status 200. Returning
        // here also keeps a repeat from being logged as a new game.
        case ops::Result::Replayed:
            log::info("turn_replayed", {{"user", static_cast<long long>(me.id)}});
            json(c, 200, std::move(once.replay));
            return;
        case ops::Result::Conflict: fail(c, 409, "your opponent has started the game between you"); return;
        default: fail(c, 503, "storage unavailable"); return;
    }
    log::info("challenge_created", {{"challenge", static_cast<long long>(ch.id)},
                                    {"from", static_cast<long long>(me.id)},
                                    {"to", static_cast<long long>(ch.opponentId)}});
    json(c, 200, once.answerOf(ch));
}

// The challenged player's half of a game. The stored game is read first, because it holds the
// number of questions the score is measured against.
void Api::submitAnswer(Call& c, const User& me) {
    auto id = parseId(c.value("challengeId"));
    auto opponentId = parseId(c.value("opponentUserId"));
    if (!id || !opponentId) {
        fail(c, 400, "challengeId and opponentUserId must be ids");
        return;
    }
    auto stored = d_.store->challenge(*id);
    if (!gameOf(c, stored, *opponentId)) return;
    // A configuration sent with an answer only has to be well formed. The parsed questions are
    // dropped and the stored ones stay in force.
    if (!c.value("gameConfig").empty()) {
        std::vector<GameQuestion> questions;
        std::string reason;
        if (!parseGameConfig(c.value("gameConfig"), questions, reason)) {
            fail(c, 400, reason);
            return;
        }
    }
    auto score = parseInt(c.value("score"));
    // Reading through stored is allowed only because gameOf() returned true above.
    if (!score || !scoreInRange(*score, stored->questionCount)) {
        fail(c, 400, "score is not a possible score for these questions");
        return;
    }
    // Names turn around here: the caller is the stored opponent. If the challenger scored 30 and
    // the caller 50, userScore is 50 and opponentScore 30. A wonBy of 0 means the game names no
    // winner.
    ops::TurnOnce once{std::string(c.value("turnUid")), [](const Challenge& done) {
                           Json j;
                           j.begin()
                               .member("msg", "Challenge answered")
                               .member("challengeId", done.id)
                               .member("wonBy", std::to_string(done.wonBy.value_or(0)))
                               .member("userScore", done.opponentScore.value_or(0))
                               .member("opponentScore", done.challengerScore)
                               .end();
                           return j.take();
                       }, {}};
    Challenge done;
    switch (ops::answer(*d_.store, *id, me.id, static_cast<int>(*score), c.now, done, &once)) {
        case ops::Result::Ok: break;
        case ops::Result::Replayed:
            log::info("turn_replayed", {{"user", static_cast<long long>(me.id)}});
            json(c, 200, std::move(once.replay));
            return;
        case ops::Result::NotFound: notYours(c); return;
        // The game exists and is the caller's, but is not waiting for this answer; hence 409 and
        // not the 404 above.
        case ops::Result::Conflict: fail(c, 409, "it is not your move in this game"); return;
        default: fail(c, 503, "storage unavailable"); return;
    }
    // The server decides the winner, and the client's claim is only compared as text. A missing
    // claim differs from every winner, "0" included, so it is logged too. The answer carries the
    // server's decision.
    std::string winner = std::to_string(done.wonBy.value_or(0));
    if (c.value("wonBy") != winner)
        log::warn("won_by_ignored", {{"challenge", static_cast<long long>(done.id)},
                                     {"user", static_cast<long long>(me.id)},
                                     {"claimed", std::string(c.value("wonBy"))},
                                     {"decided", winner}});
    json(c, 200, once.answerOf(done));
}

//------------------------------------------------------------------------------------------

void Api::poke(Call& c) {
    if (!withinRate(c, "poke:" + std::to_string(c.userId), d_.config->pokeRate)) return;
    auto target = parseId(c.value("pokeUserId"));
    if (!target || *target == c.userId) {
        fail(c, 400, "pokeUserId must be another player's id");
        return;
    }
    std::string_view text = c.value("msg");
    if (text.size() > kMaxPokeText) {
        fail(c, 400, "msg is too long");
        return;
    }
    std::optional<Time> asked;
    // has() and not value(), since a missing limit and a limit of 0 are different wishes: the
    // first leaves asked unset, the second passes 0 on to the rules.
    if (c.has("limit")) {
        auto n = parseInt(c.value("limit"));
        if (!n || *n < 0 || *n > kMaxPokeWindow) {
            fail(c, 400, "limit must be 0 to 86400 seconds");
            return;
        }
        asked = *n;
    }
    // The client only asks; the rules work out the window in force from the server's setting and
    // that wish.
    const Time window = rules::pokeWindow(d_.config->pokeLimit, asked);
    if (!d_.store->user(*target)) {
        fail(c, 404, "no such player");
        return;
    }
    PushMessage m;
    // userId is the player who receives the message, fromId the one who sends it.
    m.userId = *target;
    m.kind = "poke";
    m.text = std::string(text);
    m.fromId = c.userId;
    switch (ops::poke(*d_.store, m, window, c.now)) {
        case ops::Result::Ok: msgOnly(c, "Poke sent"); return;
        // Unlike the 429 of withinRate() this one is JSON and carries the window in force, which
        // may differ from the one asked for.
        case ops::Result::Limited: {
            Json j;
            j.begin().member("msg", "Poke limit reached").member("limit", window).end();
            json(c, 429, j.take());
            return;
        }
        default: fail(c, 503, "storage unavailable"); return;
    }
}

// Describes one game from the caller's side, whichever side that is. Only ownership is checked, as
// no opponent is given.
void Api::getchallenge(Call& c) {
    if (c.value("challengeId").empty()) {  // a first game has no previous one
        msgOnly(c, "No challenge");
        return;
    }
    auto id = parseId(c.value("challengeId"));
    if (!id) {
        fail(c, 400, "challengeId must be an id");
        return;
    }
    auto ch = d_.store->challenge(*id);
    if (!gameOf(c, ch)) return;
    bool mine = ch->challengerId == c.userId;
    // The challenger has a score from the start, the opponent only after answering. With 40 for
    // the challenger and no answer yet, the challenger gets userScore 40 and no opponentScore, and
    // the opponent gets opponentScore 40 and no userScore.
    std::optional<int> myScore = mine ? std::optional<int>(ch->challengerScore) : ch->opponentScore;
    std::optional<int> theirScore = mine ? ch->opponentScore : std::optional<int>(ch->challengerScore);
    Json j;
    j.begin().member("msg", "Success").key("challenges").begin();
    j.member("challengeId", ch->id);
    previousOf(j, *ch);
    j.member("challengeStatus", rules::statusFor(*ch, c.userId));
    j.member("categoryId", ch->categoryId);
    j.member("difficultyId", ch->difficultyId);
    // An unknown difficulty id is shown under the name of the third row of the table, so that
    // table must keep at least three rows.
    const protocol::Difficulty* named = protocol::findDifficulty(ch->difficultyId);
    j.member("difficultyName", named ? named->name : protocol::kDifficulties[2].name);
    j.member("turnId", ch->turnId);
    j.member("userId", ch->otherThan(c.userId));
    if (myScore) j.member("userScore", *myScore);
    if (theirScore) j.member("opponentScore", *theirScore);
    if (ch->wonBy) j.member("wonBy", *ch->wonBy);
    // URL-encoded inside the JSON string, so the reader has to decode it once more after parsing
    // the JSON.
    j.member("opponentGameConfig", protocol::urlencode(ch->gameConfig));
    j.member("modifiedDate", ch->modifiedAt);
    // The first end() closes the "challenges" object, the second the answer itself.
    j.end().end();
    json(c, 200, j.take());
}

// Marks the game as opened by the caller, once the ids and the opponent have been checked.
void Api::playchallenge(Call& c) {
    auto id = parseId(c.value("challengeId"));
    auto opponent = parseId(c.value("opponentUserId"));
    if (!id || !opponent) {
        fail(c, 400, "challengeId and opponentUserId must be ids");
        return;
    }
    if (!gameOf(c, d_.store->challenge(*id), *opponent)) return;
    // The ops:: prefix matters: a plain open() here would find the member that tests a gate.
    // NotFound is still possible, since the game may have gone since the check above.
    switch (ops::open(*d_.store, *id, c.userId, c.now)) {
        case ops::Result::Ok: msgOnly(c, "Challenge opened"); return;
        case ops::Result::NotFound: notYours(c); return;
        default: fail(c, 503, "storage unavailable"); return;
    }
}

}  // namespace qvs
