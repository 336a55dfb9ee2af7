/*
 * Changes stored players, games, pokes and sessions by handing a lambda to Store::transact, which
 * reads rows through Tx, lets functions in rules decide on and alter the loaded copies, and writes
 * them back. The lambda leaves its outcome in a variable captured by reference, and that outcome
 * counts only once transact has reported success. Turns that may be sent twice pass through
 * replayed before any rule and remember after the last write, both in the transaction of the
 * change itself. Sessions also keeps an in-memory note of uses not yet written, and Cleanup keeps
 * its place in two sweeps between steps.
 */
#include "Server/ops/Operations.h"

namespace qvs::ops {

namespace {

// The result of a transaction whose function chose `r`: Failed when the database failed.
Result settle(bool ok, Result r) { return ok ? r : Result::Failed; }

// True (with the stored answer in once->replay) when this turn was stored before.
bool replayed(Tx& tx, Id user, TurnOnce* once) {
    // Without a turn id there is nothing to look up, so the turn counts as a first send.
    if (!once || once->turnUid.empty()) return false;
    auto stored = tx.submission(user, once->turnUid);
    if (!stored) return false;
    once->replay = std::move(*stored);
    return true;
}

// Must run after the challenge has its final id, scores and state, because answerOf builds the
// stored answer from it here. A turn without an id stores nothing and still succeeds. With an id,
// answerOf has to be set: calling an empty std::function throws.
bool remember(Tx& tx, Id user, TurnOnce* once, const Challenge& c, Time now) {
    return !once || once->turnUid.empty() || tx.saveSubmission(user, once->turnUid, once->answerOf(c), now);
}

}  // namespace

//------------------------------------------------------------------------------------------
// Accounts and sessions

Result createAccount(Store& s, const NewAccount& a, const std::string& keyHash, Time now, User& out) {
    Result r = Result::Failed;
    bool ok = s.transact([&](Tx& tx) {
        r = Result::Failed;
        Id id = tx.insertUser(a, now);
        // An empty keyHash creates the account alone. If the session cannot be stored, the account
        // is given up with it.
        if (!id || (!keyHash.empty() && !tx.insertSession(keyHash, id, now))) return false;
        // Read back so that out carries the stored row, including columns the database filled in.
        // out is assigned before the commit, so it means something only when the result is Ok.
        auto u = tx.user(id);
        if (!u) return false;
        out = *u;
        r = Result::Ok;
        return true;
    });
    return settle(ok, r);
}

Result signinFacebook(Store& s, const NewAccount& a, const std::string& keyHash, Time now, User& out) {
    Result r = Result::Failed;
    bool ok = s.transact([&](Tx& tx) {
        r = Result::Failed;
        Id id = 0;
        if (auto u = tx.userByFacebookId(a.facebookId)) {
            id = u->id;
            // Who plays this player sees the name and picture in their games list.
            if ((u->name != a.name || u->thumbnail != a.thumbnail) && !tx.bumpGamesOfOpponents(id)) return false;
            // These assignments have to follow the comparison above, which needs the old name and
            // picture to tell whether opponents' lists changed.
            u->name = a.name;
            u->thumbnail = a.thumbnail;
            u->gender = a.gender;
            // An empty push id means none was sent with this sign-in, so the stored one stays.
            if (!a.pushId.empty()) u->pushId = a.pushId;
            u->lastActive = now;
            if (!tx.updateUser(*u)) return false;
        } else {
            id = tx.insertUser(a, now);
            if (!id) return false;
        }
        // Trimming comes after the insert, so the new session counts towards the account's limit.
        if (!tx.insertSession(keyHash, id, now) || !tx.trimSessions(id, rules::kMaxSessionsPerAccount)) return false;
        auto u = tx.user(id);
        if (!u) return false;
        out = *u;
        r = Result::Ok;
        return true;
    });
    return settle(ok, r);
}

Result signout(Store& s, const std::string& keyHash) {
    Result r = Result::Failed;
    bool ok = s.transact([&](Tx& tx) {
        bool existed = false;
        // A missing session is no database failure: the transaction still succeeds and existed
        // tells the two apart.
        if (!tx.deleteSession(keyHash, existed)) return false;
        r = existed ? Result::Ok : Result::NotFound;
        return true;
    });
    return settle(ok, r);
}

Auth Sessions::authenticate(const std::string& keyHash, Time now, Time idle) {
    Auth a;
    // The touch not yet seen in the store, looked at before the store is read: its write
    // may commit (and its note be dropped) between the two, and the row read first would
    // then miss both.
    std::optional<Time> touched;
    {
        std::lock_guard<std::mutex> lock(pending_->m);
        if (auto it = pending_->last.find(keyHash); it != pending_->last.end()) touched = it->second;
    }
    Session row;
    switch (store_.session(keyHash, row)) {
        case Store::Found::Yes: break;
        case Store::Found::No: return a;
        case Store::Found::Failed: a.state = AuthState::Failed; return a;
    }
    a.userId = row.userId;
    a.gamesVersion = row.gamesVersion;
    {
        std::lock_guard<std::mutex> lock(pending_->m);
        auto& last = pending_->last;
        auto it = last.find(keyHash);
        Session seen = row;
        // The latest of three times wins: the row, the note seen before the read and the note
        // there now. With a row at 100 and a note of 160 dropped during the read, touched still
        // gives 160, so the session is not judged as idle since 100.
        if (touched) seen.lastUsed = std::max(seen.lastUsed, *touched);
        if (it != last.end()) seen.lastUsed = std::max(seen.lastUsed, it->second);
        switch (rules::useSession(seen, now, idle, rules::kSessionLifetime, rules::touchEvery(idle))) {
            case rules::SessionUse::Expired: a.state = AuthState::Expired; return a;
            case rules::SessionUse::Valid: a.state = AuthState::Valid; return a;
            // The note is set under the same lock as the decision, so a request arriving before
            // the write lands is judged by this use and need not queue another.
            case rules::SessionUse::ValidTouch: last[keyHash] = now; break;
        }
    }
    a.state = AuthState::Valid;
    // The callback holds only a weak pointer, so it does nothing once the Sessions object is gone.
    // The lock is already released here, since the callback takes the same mutex, which is not
    // recursive.
    std::weak_ptr<Pending> pending = pending_;
    store_.touchSession(keyHash, row.userId, now, [pending, keyHash, now](bool) {
        // Written (or lost with its group: the session then expires a little early).
        auto p = pending.lock();
        if (!p) return;
        std::lock_guard<std::mutex> lock(p->m);
        auto it = p->last.find(keyHash);
        // A later request may have noted a newer use meanwhile. If this write was for 100 and the
        // note says 130, the note stays until its own write ends.
        if (it != p->last.end() && it->second <= now) p->last.erase(it);
    });
    return a;
}

//------------------------------------------------------------------------------------------
// Games

Result createGame(Store& s, const User& from, Challenge& next, Time now, Id ifLatest, TurnOnce* once) {
    Result r = Result::Failed;
    Challenge made;
    bool ok = s.transact([&](Tx& tx) {
        r = Result::Failed;
        // Checked before any rule, because the first send has already made its game the pair's
        // latest and a resend would be judged against that changed state.
        if (replayed(tx, from.id, once)) {
            r = Result::Replayed;
            return true;
        }
        // Work on a fresh copy: rules::start fills in made, while next must stay as the caller
        // gave it unless the game is stored.
        made = next;
        made.challengerId = from.id;
        Id latestId = tx.latestGame(made.challengerId, made.opponentId);
        if (ifLatest && latestId != ifLatest) {
            r = Result::Conflict;
            return false;
        }
        std::optional<Challenge> latest;
        if (latestId) latest = tx.challenge(latestId);
        std::optional<Challenge> closed;
        if (rules::start(made, latest, now, closed) == rules::Start::OpponentPlaying) {
            r = Result::Conflict;
            return false;
        }
        // closed is the pair's earlier game when starting this one ends it; it is saved in the
        // same transaction, so the two changes stand or fall together.
        if (closed && !tx.updateChallenge(*closed)) return false;
        // The insert comes first because the series entry, the push and the remembered answer all
        // need the new id.
        made.id = tx.insertChallenge(made);
        if (!made.id || !tx.setLatestGame(made.challengerId, made.opponentId, made.id) ||
            !tx.bumpGames(made.challengerId, made.opponentId) || !tx.queuePush(rules::challengePush(from, made, now)) ||
            !tx.trimPush(made.opponentId, rules::kMaxPendingPush) || !remember(tx, from.id, once, made, now))
            return false;
        r = Result::Ok;
        return true;
    });
    r = settle(ok, r);
    if (r == Result::Ok) next = made;
    return r;
}

Result answer(Store& s, Id id, Id answerer, int score, Time now, Challenge& out, TurnOnce* once) {
    Result r = Result::Failed;
    Challenge done;
    bool ok = s.transact([&](Tx& tx) {
        r = Result::Failed;
        // The first send has already used up the move, so a resend has to be caught before
        // rules::answer looks at whose turn it is.
        if (replayed(tx, answerer, once)) {
            r = Result::Replayed;
            return true;
        }
        auto ch = tx.challenge(id);
        if (!ch) {
            r = Result::NotFound;
            return false;
        }
        switch (rules::answer(*ch, answerer, score, now)) {
            case rules::Move::Done: break;
            case rules::Move::NotFound: r = Result::NotFound; return false;
            case rules::Move::NotYourMove: r = Result::Conflict; return false;
        }
        Id other = ch->otherThan(answerer);
        if (!tx.updateChallenge(*ch) || !tx.bumpGames(answerer, other)) return false;
        // Relies on Done having set wonBy. A draw is 0 and adds no win; if players 7 and 9 played
        // and wonBy is 7, the win is stored for 7 against 9.
        if (*ch->wonBy != 0 && !tx.addWin(*ch->wonBy, ch->otherThan(*ch->wonBy), now)) return false;
        if (!remember(tx, answerer, once, *ch, now)) return false;
        done = *ch;
        r = Result::Ok;
        return true;
    });
    r = settle(ok, r);
    if (r == Result::Ok) out = done;
    return r;
}

Result open(Store& s, Id id, Id userId, Time now) {
    Result r = Result::Failed;
    bool ok = s.transact([&](Tx& tx) {
        auto ch = tx.challenge(id);
        // isGameOf takes the optional itself, so it must refuse a missing row before ch is
        // dereferenced below.
        if (!rules::isGameOf(ch, userId)) {
            r = Result::NotFound;
            return true;
        }
        r = Result::Ok;
        // When the rule changes nothing, neither the row nor the games versions are written, so
        // the players' lists do not look changed.
        if (!rules::open(*ch, userId, now)) return true;
        return tx.updateChallenge(*ch) && tx.bumpGames(ch->challengerId, ch->opponentId);
    });
    return settle(ok, r);
}

DiscardResult discard(Store& s, Id id, Id userId, Time now) {
    DiscardResult r = DiscardResult::Failed;
    bool ok = s.transact([&](Tx& tx) {
        r = DiscardResult::Failed;
        auto ch = tx.challenge(id);
        if (!ch) {
            r = DiscardResult::NotFound;
            return true;
        }
        // The refusals return true because nothing has been written yet, which lets their reason
        // reach the caller instead of Failed.
        switch (rules::discard(*ch, userId, now)) {
            case rules::Discard::NotFound: r = DiscardResult::NotFound; return true;
            case rules::Discard::OpponentStarted: r = DiscardResult::OpponentStarted; return true;
            case rules::Discard::Done: break;
        }
        if (!tx.updateChallenge(*ch) || !tx.bumpGames(ch->challengerId, ch->opponentId)) return false;
        r = DiscardResult::Done;
        return true;
    });
    return ok ? r : DiscardResult::Failed;
}

//------------------------------------------------------------------------------------------
// Pushes, pokes and scores

Result takeRate(Store& s, const std::string& key, RateLimit limit, Time now) {
    // A limit of zero or less switches limiting off, without touching the store.
    if (limit.perMinute <= 0) return Result::Ok;
    Result r = Result::Failed;
    bool ok = s.transact([&](Tx& tx) {
        RateBucket next;
        r = rules::takeToken(tx.rateBucket(key), limit, now, next) ? Result::Ok : Result::Limited;
        // The bucket is saved for a refused request too, and a failed save turns either outcome
        // into Failed.
        return tx.saveRateBucket(key, next);
    });
    return settle(ok, r);
}

Result poke(Store& s, const PushMessage& m, Time window, Time now) {
    Result r = Result::Failed;
    bool ok = s.transact([&](Tx& tx) {
        r = Result::Failed;
        // A refused poke writes nothing, so it does not restart the window.
        if (!rules::pokeAllowed(tx.lastPoke(m.fromId, m.userId), window, now)) {
            r = Result::Limited;
            return true;
        }
        PushMessage q = m;
        q.createdAt = now;
        if (!tx.savePoke(m.fromId, m.userId, now) || !tx.queuePush(q) || !tx.trimPush(m.userId, rules::kMaxPendingPush))
            return false;
        r = Result::Ok;
        return true;
    });
    return settle(ok, r);
}

std::vector<PushMessage> takePush(Store& s, Id userId, int limit) {
    std::vector<PushMessage> taken;
    bool ok = s.transact([&](Tx& tx) {
        taken = tx.pendingPush(userId, limit);
        // back() is the newest message taken, as the list runs oldest first; an empty list has no
        // back() and nothing to delete.
        return taken.empty() || tx.deletePush(userId, taken.back().id);
    });
    // If the removal did not commit, the messages are still queued. Returning them now would
    // deliver them twice.
    if (!ok) taken.clear();
    return taken;
}

Result saveSingleScore(Store& s, Id userId, std::int64_t score, Time now) {
    bool ok = s.transact([&](Tx& tx) {
        auto raised = rules::raiseBest(tx.singleScore(userId), score, now);
        // An empty raised means the stored best stands, so Ok does not tell whether the score went
        // up.
        return !raised || tx.saveSingleScore(userId, *raised);
    });
    return ok ? Result::Ok : Result::Failed;
}

//------------------------------------------------------------------------------------------
// Clean-up

Cleanup::Step Cleanup::step(const rules::Retention& r, int batch) {
    // Held for the whole step, so two calls on one object cannot sweep from the same cursor.
    std::lock_guard<std::mutex> lock(m_);
    Step done;
    // Each kind in a transaction of its own: a step never holds the writer for long, and a
    // kind that fails leaves the others to go on.
    auto run = [&](int& removed, const std::function<bool(Tx&, int&)>& prune) {
        int n = 0;
        bool ok = store_.transact([&](Tx& tx) { return prune(tx, n); });
        // A failed transaction removed nothing, whatever n had counted, so it reports 0.
        removed = ok ? n : 0;
        done.failed = done.failed || !ok;
        return ok;
    };
    run(done.sessions, [&](Tx& tx, int& n) { return tx.pruneSessions(r.sessionUsedBefore, batch, n); });
    run(done.submissions, [&](Tx& tx, int& n) { return tx.pruneSubmissions(r.submissionBefore, batch, n); });
    run(done.rateBuckets, [&](Tx& tx, int& n) { return tx.pruneRateBuckets(r.rateBucketBefore, batch, n); });
    run(done.pokes, [&](Tx& tx, int& n) { return tx.prunePokes(r.pokeBefore, batch, n); });
    // A cursor moves only with its committed step: a failed one looks at the same rows again.
    SweepCursor next;
    auto games = [&](Tx& tx, int& n) {
        // Both sweeps share next, so each loads its own cursor first and advances the copy, not
        // the member.
        next = games_;
        return tx.pruneReplacedGames(r.replacedGameBefore, next, batch, n);
    };
    if (run(done.replacedGames, games)) games_ = next;
    auto guests = [&](Tx& tx, int& n) {
        next = guests_;
        return tx.pruneGuests(r.guestSeenBefore, next, batch, n);
    };
    if (run(done.guests, guests)) guests_ = next;
    return done;
}

}  // namespace qvs::ops
