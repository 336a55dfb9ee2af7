/*
 * Answers HTTP requests from a script held in memory. start() records the request, picks its
 * answer at once and files the result under ready_ or held_; release() and releaseAll() move
 * results from held_ to ready_, and collect() hands over all of ready_. The script is a list
 * ordered by when each matcher was last scripted, which entryFor maintains and answerFor reads
 * from the back.
 */
#include "backends/scripted/ScriptedTransport.h"

#include <algorithm>

#include "services/HttpClient.h"

namespace kite {

// --- Answers and matchers ------------------------------------------------------------

ScriptedAnswer ScriptedAnswer::failure(std::string errorText) {
    ScriptedAnswer a;
    a.error = std::move(errorText);
    return a;
}

// Works on a copy, so the answer it is called on stays unheld and can be scripted separately.
ScriptedAnswer ScriptedAnswer::held() const {
    ScriptedAnswer a = *this;
    a.hold = true;
    return a;
}

bool ScriptedTransport::Match::matches(const std::string& url) const {
    // An address shorter than the prefix simply compares unequal. An empty text matches every
    // address in either mode.
    return anchored ? url.compare(0, text.size(), text) == 0 : url.find(text) != std::string::npos;
}

ScriptedTransport::Match ScriptedTransport::prefix(std::string start) {
    Match m(std::move(start));
    m.anchored = true;
    return m;
}

// --- Installation --------------------------------------------------------------------

ScriptedTransport::~ScriptedTransport() {
    // Never leave the client pointing at a dead transport; never make a client to check.
    if (HttpClient* client = HttpClient::getIfExists(); client && client->transport() == this)
        client->setTransport(nullptr);
}

void ScriptedTransport::install() { HttpClient::get()->setTransport(this); }

void ScriptedTransport::uninstall() {
    HttpClient* client = HttpClient::getIfExists();
    // A transport installed after this one is left in place.
    if (client && client->transport() == this) client->setTransport(nullptr);
}

// --- Script --------------------------------------------------------------------------

ScriptedTransport::Entry& ScriptedTransport::entryFor(const Match& m) {
    // Entries are equal when both text and anchoring agree, so a plain string and a prefix with
    // the same text keep separate entries.
    auto it = std::find_if(script_.begin(), script_.end(), [&](const Entry& e) { return e.match == m; });
    if (it == script_.end()) {
        script_.push_back(Entry{m, {}, false, {}});
    } else {
        // Moves the found entry to the back and keeps the others in order: [A, B, C] with A found
        // becomes [B, C, A]. Its queued and standing answers move with it.
        std::rotate(it, it + 1, script_.end());
    }
    // The reference holds only until script_ next changes, so callers use it at once.
    return script_.back();
}

void ScriptedTransport::on(const Match& m, ScriptedAnswer a) {
    Entry& e = entryFor(m);
    e.hasStanding = true;
    e.standing = std::move(a);
}

void ScriptedTransport::queue(const Match& m, ScriptedAnswer a) { entryFor(m).queued.push_back(std::move(a)); }

void ScriptedTransport::clearScript() {
    script_.clear();
    fallback_ = ScriptedAnswer::failure("nothing scripted for this address");
}

ScriptedAnswer ScriptedTransport::answerFor(const std::string& url) {
    // Walking backwards makes the matcher scripted last win.
    for (auto e = script_.rbegin(); e != script_.rend(); ++e) {
        if (!e->match.matches(url)) continue;
        if (!e->queued.empty()) {
            ScriptedAnswer a = std::move(e->queued.front());
            e->queued.pop_front();
            return a;
        }
        // Returned as a copy, so the standing answer serves any number of requests, while a queued
        // one is removed as it is used.
        if (e->hasStanding) return e->standing;
    }
    return fallback_;
}

// --- Held answers --------------------------------------------------------------------

bool ScriptedTransport::release(std::size_t number) {
    auto it = std::find_if(held_.begin(), held_.end(), [&](const Outgoing& o) { return o.number == number; });
    if (it == held_.end()) return false;
    // The result is moved out before the erase, which invalidates the iterator. Appending at the
    // back gives delivery in release order.
    ready_.push_back(std::move(*it));
    held_.erase(it);
    return true;
}

void ScriptedTransport::releaseAll() {
    for (Outgoing& o : held_) ready_.push_back(std::move(o));
    held_.clear();
}

std::vector<std::size_t> ScriptedTransport::held() const {
    std::vector<std::size_t> out;
    for (const Outgoing& o : held_) out.push_back(o.number);
    return out;
}

// --- Record --------------------------------------------------------------------------

const ScriptedTransport::Request& ScriptedTransport::lastRequest() const {
    // Static, so the returned reference stays valid after the call. A reference into record_ lasts
    // only until the next start() or clear().
    static const Request none;
    return record_.empty() ? none : record_.back();
}

// --- HttpTransport -------------------------------------------------------------------

void ScriptedTransport::start(HttpTransfer transfer) {
    Request r;
    // sent_ is not reset by clear(): after three requests and a clear(), the next one is number 3
    // although it sits at index 0 of the record.
    r.number = sent_++;
    r.method = transfer.post ? "POST" : "GET";
    r.url = transfer.url;
    r.body = transfer.body;
    r.tag = transfer.tag;
    r.headers = transfer.headers;
    record_.push_back(std::move(r));

    ScriptedAnswer a = answerFor(transfer.url);
    // r has been moved from by now, so the number is read back from the record.
    Outgoing o{record_.back().number, {}};
    o.result.id = transfer.id;
    o.result.completed = a.completed;
    o.result.status = a.status;
    o.result.body.assign(a.body.begin(), a.body.end());
    // Error text set on a completed answer is dropped; a failure still passes on any status and
    // body it was given.
    o.result.error = a.completed ? std::string() : std::move(a.error);
    (a.hold ? held_ : ready_).push_back(std::move(o));
}

void ScriptedTransport::collect(std::vector<HttpResult>& out) {
    // Taken whole first: answers to requests sent by the handlers of this delivery belong
    // to the next one.
    std::deque<Outgoing> now;
    now.swap(ready_);
    for (Outgoing& o : now) out.push_back(std::move(o.result));
}

void ScriptedTransport::abandon() {
    // The script, the record and the request numbering survive.
    ready_.clear();
    held_.clear();
}

bool ScriptedTransport::waitForResults(std::size_t n, int) { return ready_.size() >= n; }

}  // namespace kite
