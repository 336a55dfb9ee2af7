/*
 * Decides game moves, rate limits, session life and related checks from arguments alone: the
 * current time is passed in, and changes go to the objects handed over, so a caller has to store
 * the results. A game goes from start, which gives the turn to the opponent, through an optional
 * open to answer, which sets wonBy; discard takes a player out of it. Completed and waiting games
 * share one status value, so wonBy is what tells them apart.
 */
#include "Server/game/Rules.h"

#include <algorithm>

namespace qvs::rules {

namespace {

// A status into a game's field. Built, then moved in: GCC 12 warns falsely (-Wrestrict) on
// assigning a view to a string in place at -O2.
void put(std::string& field, std::string_view value) { field = std::string(value); }

}  // namespace

bool isGameOf(const std::optional<Challenge>& ch, Id user) { return ch && ch->hasPlayer(user); }

bool isGameOf(const std::optional<Challenge>& ch, Id user, Id opponent) {
    return isGameOf(ch, user) && ch->otherThan(user) == opponent;
}

bool live(const Challenge& ch) {
    return ch.status != kStatusDeclined && ch.challengerStatus != kPlayerOut && ch.opponentStatus != kPlayerOut;
}

Move answer(Challenge& ch, Id answerer, int score, Time now) {
    if (!ch.hasPlayer(answerer)) return Move::NotFound;
    if (ch.complete() || ch.turnId != answerer || !live(ch)) return Move::NotYourMove;
    ch.opponentScore = score;
    ch.wonBy = decideWinner(ch.challengerId, ch.challengerScore, answerer, score);
    ch.turnId = answerer;
    put(ch.status, kStatusSent);
    ch.modifiedAt = now;
    ch.completedAt = now;
    return Move::Done;
}

bool open(Challenge& ch, Id user, Time now) {
    if (!ch.hasPlayer(user) || ch.complete() || ch.turnId != user || ch.status != kStatusSent ||
        ch.challengerStatus == kPlayerOut || ch.opponentStatus == kPlayerOut)
        return false;
    put(ch.status, kStatusOpened);
    ch.modifiedAt = now;
    return true;
}

Discard discard(Challenge& ch, Id user, Time now) {
    if (!ch.hasPlayer(user)) return Discard::NotFound;
    // Once the opponent has opened an unanswered game, the other player cannot withdraw it from
    // under them. The player whose turn it is still can.
    if (!ch.complete() && ch.turnId != user && ch.status == kStatusOpened && live(ch)) return Discard::OpponentStarted;
    bool mine = ch.challengerId == user;
    std::string& own = mine ? ch.challengerStatus : ch.opponentStatus;
    bool again = own == kPlayerOut;
    put(own, kPlayerOut);
    // The game itself is declined only when both players are out or the same player discards it
    // again. After a first discard by one player its status stays as it was.
    if (again || (mine ? ch.opponentStatus : ch.challengerStatus) == kPlayerOut) put(ch.status, kStatusDeclined);
    ch.modifiedAt = now;
    return Discard::Done;
}

Start start(Challenge& next, const std::optional<Challenge>& latest, Time now, std::optional<Challenge>& closed) {
    closed.reset();
    next.previousId = 0;
    if (latest && !latest->complete() && latest->status == kStatusOpened && live(*latest)) return Start::OpponentPlaying;
    if (latest) {
        if (latest->complete()) {
            next.previousId = latest->id;
        } else {
            // An unanswered game is replaced, and the link skips it: if game 8 followed completed
            // game 7, the new one gets previousId 7, so resultGame still finds the last result.
            next.previousId = latest->previousId;
            closed = latest;
            put(closed->status, kStatusDeclined);
            put(closed->challengerStatus, kPlayerOut);
            put(closed->opponentStatus, kPlayerOut);
            closed->gameConfig.clear();
            closed->modifiedAt = now;
        }
    }
    next.turnId = next.opponentId;
    put(next.status, kStatusSent);
    put(next.challengerStatus, kPlayerIn);
    put(next.opponentStatus, kPlayerIn);
    next.createdAt = next.modifiedAt = now;
    next.completedAt = 0;
    next.opponentScore.reset();
    next.wonBy.reset();
    return Start::Ok;
}

std::vector<User> opponentsFor(const User& me, const std::vector<User>& recent, const std::vector<User>& bots,
                               const std::vector<Id>& playing, std::string_view gender) {
    // A push registration names a device; the five digits the game makes up without one
    // (the same on every desktop) name nothing.
    const bool device = me.pushId.size() >= kMinPushRegistration;
    auto free = [&](const User& u) {
        if (u.id == me.id || std::find(playing.begin(), playing.end(), u.id) != playing.end()) return false;
        return !device || u.pushId != me.pushId;
    };
    const bool anyGender = gender.empty() || gender == "any";
    std::vector<User> out;
    for (const User& u : recent)
        if (!u.bot && free(u) && (anyGender || u.gender == gender)) out.push_back(u);
    // Bots are offered only when no person fits, and the gender asked for does not filter them.
    if (!out.empty()) return out;
    for (const User& u : bots)
        if (free(u)) out.push_back(u);
    return out;
}

std::string_view statusFor(const Challenge& ch, Id viewer) {
    if (ch.status == kStatusDeclined) return kStatusDeclined;
    // The player to move sees the game as opened even while it is stored as sent.
    if (!ch.complete() && ch.turnId == viewer) return kStatusOpened;
    return ch.status;
}

Id resultGame(const Challenge& ch) { return ch.complete() ? ch.id : ch.previousId; }

PushMessage challengePush(const User& from, const Challenge& game, Time now) {
    PushMessage m;
    m.userId = game.otherThan(from.id);
    m.kind = "challenge";
    m.text = from.name + " sent you a challenge";
    m.fromId = from.id;
    m.challengeId = game.id;
    m.createdAt = now;
    return m;
}

bool pictureAllowed(std::string_view address, const std::vector<std::string>& hosts, std::string_view ownBase) {
    if (address.empty()) return true;
    // The character after the base must be a slash; otherwise a base ending in port 80 would also
    // match port 8080.
    if (!ownBase.empty() && address.size() > ownBase.size() && address.substr(0, ownBase.size()) == ownBase &&
        address[ownBase.size()] == '/')
        return true;
    std::string_view rest;
    for (std::string_view scheme : {"https://", "http://"})
        if (address.substr(0, scheme.size()) == scheme) rest = address.substr(scheme.size());
    if (rest.empty()) return false;
    std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
    // Text before an @ is user information rather than the host, and some parsers read a backslash
    // as a slash, so either would make the host ambiguous.
    if (authority.find('@') != std::string_view::npos || authority.find('\\') != std::string_view::npos) return false;
    std::string_view hostPart = authority;
    if (auto colon = authority.rfind(':'); colon != std::string_view::npos) {
        std::string_view port = authority.substr(colon + 1);
        if (port.empty() || port.find_first_not_of("0123456789") != std::string_view::npos) return false;
        hostPart = authority.substr(0, colon);
    }
    std::string host;
    for (char c : hostPart) host += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    if (host.empty() || host.back() == '.') return false;
    for (const std::string& h : hosts) {
        if (h.empty()) continue;
        // An entry with a leading dot matches subdomains alone: ".cdn" accepts "a.cdn" but neither
        // "cdn" nor "xcdn". Entries have to be in lower case, since only the address is folded.
        if (h.front() == '.' ? host.size() > h.size() && host.compare(host.size() - h.size(), h.size(), h) == 0
                             : host == h)
            return true;
    }
    return false;
}

bool pokeAllowed(std::optional<Time> lastPoke, Time window, Time now) { return !lastPoke || now - *lastPoke >= window; }

bool takeToken(std::optional<RateBucket> stored, RateLimit limit, Time now, RateBucket& next) {
    const std::int64_t full = static_cast<std::int64_t>(limit.burst) * 1000;
    std::int64_t tokens = full;
    if (stored) {
        // A clock that went back refills nothing.
        const Time elapsed = std::max<Time>(0, now - stored->updatedAt);
        // With 6 per minute and 200 left, 5 seconds add 500: 700 is under one token, so the
        // request is refused and 700 kept. 3 more seconds bring 1000, which is spent to 0.
        // Multiplying before dividing keeps fractions of a token.
        tokens = std::min(full, stored->milliTokens + elapsed * limit.perMinute * 1000 / 60);
    }
    next.updatedAt = now;
    if (tokens < 1000) {
        next.milliTokens = tokens;
        return false;
    }
    next.milliTokens = tokens - 1000;
    return true;
}

Time pokeWindow(Time serverWindow, std::optional<Time> asked) { return std::max(serverWindow, asked.value_or(0)); }

SessionUse useSession(const Session& s, Time now, Time idle, Time lifetime, Time touchEvery) {
    // Use extends the idle limit but not the lifetime. A session exactly at either limit still
    // holds.
    if (now - s.lastUsed > idle || now - s.createdAt > lifetime) return SessionUse::Expired;
    return now - s.lastUsed >= touchEvery ? SessionUse::ValidTouch : SessionUse::Valid;
}

Retention retention(Time now, Time idle, Time pokeWindow) {
    Retention r;
    // useSession: out once now - lastUsed > idle, so a last use before now - idle is out.
    r.sessionUsedBefore = now - idle;
    // A guest's keys are touched with its activity, so unseen for the idle time, every one
    // of them is out; a day more for touches still on their way from another process.
    r.guestSeenBefore = now - idle - 86400;
    r.replacedGameBefore = now - kReplacedGameKeep;
    r.submissionBefore = now - std::min(idle, kSessionLifetime) - 86400;
    r.rateBucketBefore = now - kRateBucketKeep;
    // Keeps a poke for the longer of the two windows, since pokeAllowed lets a poke through when
    // no earlier one is on record.
    r.pokeBefore = now - std::max(pokeWindow, kLongestPokeWindow);
    return r;
}

// A quarter of the idle time, at most a minute, so lastUsed can be renewed well before it runs
// out: idle 120 gives 30, idle 3600 gives 60.
Time touchEvery(Time idle) { return std::min<Time>(60, idle / 4); }

std::optional<SingleScore> raiseBest(const std::optional<SingleScore>& stored, std::int64_t score, Time now) {
    // An equal score changes nothing, so updatedAt keeps the time the best was first reached.
    if (stored && stored->best >= score) return std::nullopt;
    return SingleScore{score, now};
}

}  // namespace qvs::rules
