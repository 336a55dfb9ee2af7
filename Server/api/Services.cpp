// The services beside the game API: the init service, the picture service, question
// pictures, the share page, health, and the sandbox (push messages for a desktop host;
// clock and bot control for tests).

#include <fstream>
#include <sstream>

#include "Protocol/Endpoints.h"
#include "Protocol/Messages.h"
#include "Protocol/Services.h"
#include "Server/Clock.h"
#include "Server/Config.h"
#include "Server/Crypto.h"
#include "Server/Metrics.h"
#include "Server/Text.h"
#include "Server/api/Api.h"
#include "Server/api/Checks.h"
#include "Server/api/Json.h"
#include "Server/bots/Bots.h"
#include "Server/store/Store.h"
#include "Server/media/Avatar.h"

namespace qvs {

namespace {

// Works in one pass over the input, so the ampersand that starts each inserted entity is not
// escaped again. Both kinds of quote are covered, which lets appsharer put the result inside a
// quoted attribute as well as in body text. Bytes of multi-byte UTF-8 characters fall through to
// the default case unchanged.
std::string htmlEscape(std::string_view s) {
    std::string out;
    for (char c : s) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&#39;"; break;
            default: out += c;
        }
    }
    return out;
}

// An absent parameter and an empty one look the same to the caller. The value is copied, so it
// does not depend on the parsed query staying alive.
std::string valueOf(const protocol::ParsedQuery& q, std::string_view name) {
    const std::string* v = q.find(name);
    return v ? *v : std::string();
}

}  // namespace

void Api::init(ServiceCall& c) {
    HttpResponse& res = c.res;
    auto q = queryOf(c.req.target);
    Json j;
    // A query that does not parse and a wrong game id get the same answer: status 404 with a JSON
    // body whose result is null, so the client can still parse it.
    if (!q.ok() || valueOf(q, "game_id") != "quorvix_quest") {
        j.begin().key("result").null().end();
        res.status = 404;
    } else {
        j.begin().key("result").begin().key("interstitial_freq").num(d_.config->interstitialFrequency).end().end();
    }
    res.body = j.take();
}

void Api::picture(ServiceCall& c) {
    constexpr std::string_view suffix = protocol::kPicturePath;
    HttpResponse& res = c.res;
    res.contentType = "image/png";
    // The path has the form slash, name, suffix. Skipping one character and taking the size less
    // the suffix less one leaves the name: with a path of 20 characters and a suffix of 8, that is
    // the 11 characters from index 1. The path must be at least one longer than the suffix,
    // because the subtraction is unsigned.
    res.body = avatarPng(c.path.substr(1, c.path.size() - suffix.size() - 1));
    res.headers.emplace_back("Cache-Control", "public, max-age=86400");
}

void Api::questionImage(ServiceCall& c) {
    std::string_view name = c.path.substr(protocol::kApiPath.size());
    HttpResponse& res = c.res;
    // The name becomes part of a file path below, so it has to pass this check before the file
    // system is touched. A refused name gets the same 404 as a picture that does not exist.
    if (!isSafeName(name)) {
        res = HttpResponse::text(404, "no such picture\n");
        return;
    }
    std::ifstream in(d_.config->resources + "/BaseResolution/Geometry Images/" + std::string(name), std::ios::binary);
    if (!in) {
        res = HttpResponse::text(404, "no such picture\n");
        return;
    }
    std::stringstream ss;
    ss << in.rdbuf();
    res.contentType = "image/png";
    res.body = ss.str();
    // Clients and shared caches may keep the picture for 86400 seconds, one day, so a replaced
    // file can go on showing its old content for that long.
    res.headers.emplace_back("Cache-Control", "public, max-age=86400");
}

void Api::appsharer(ServiceCall& c) {
    HttpResponse& res = c.res;
    auto q = queryOf(c.req.target);
    std::string score = q.ok() ? valueOf(q, "score") : "";
    // Only a score that parses as an integer is repeated on the page. With score=abc the text is
    // cleared and the general line is shown, just as when no score was sent.
    if (!parseInt(score)) score.clear();
    std::string line = score.empty() ? "Practise arithmetic against the clock and challenge your friends."
                                     : "I scored " + score + " points. Can you beat me?";
    res.contentType = "text/html; charset=utf-8";
    res.body =
        "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>Quorvix Quest</title>"
        "<meta property=\"og:title\" content=\"Quorvix Quest\">"
        "<meta property=\"og:description\" content=\"" +
        htmlEscape(line) +
        "\"></head>\n<body><h1>Quorvix Quest</h1><p>" + htmlEscape(line) +
        "</p><p>A math quiz game: answer before the clock runs out.</p></body></html>\n";
}

void Api::healthz(ServiceCall& c) {
    HttpResponse& res = c.res;
    // The status code carries the result too, so a probe can go by 200 or 503 without reading the
    // body.
    bool ok = d_.store->healthy();
    Json j;
    j.begin().member("status", ok ? "ok" : "storage unavailable").end();
    res.status = ok ? 200 : 503;
    res.body = j.take();
}

void Api::metrics(ServiceCall& c) {
    if (!metricsAllowed(c.req)) {
        c.res = HttpResponse::text(403, "metrics need the operator's token\n");
        return;
    }
    c.res.contentType = "text/plain; version=0.0.4";
    c.res.body = d_.metrics->render();
}

void Api::sandboxPush(ServiceCall& c) {
    HttpResponse& res = c.res;
    auto q = queryOf(c.req.target);
    std::string key = q.ok() ? valueOf(q, "APIKey") : "";
    ops::Auth a;
    // Sessions are looked up by the SHA-256 of the key, not by the key itself. A key of the wrong
    // form skips the lookup and leaves the default state in place, so that default must not be
    // Valid.
    if (isHex32(key)) a = sessions_->authenticate(sha256Hex(key), c.now, d_.config->sessionIdle);
    Json j;
    if (a.state != ops::AuthState::Valid) {
        j.begin().member("msg", a.state == ops::AuthState::Expired ? protocol::kMsgSessionOut : protocol::kMsgInvalidApiKey).end();
        res.status = 401;
        res.body = j.take();
        return;
    }
    j.begin().member("msg", "Success").key("messages").beginArray();
    // The player comes from the session just checked, not from the query, so a caller receives the
    // messages of their own account.
    for (const auto& m : ops::takePush(*d_.store, a.userId, 100)) {
        j.begin();
        j.member("id", m.id);
        j.member("kind", m.kind);
        j.member("text", m.text);
        j.member("fromUserId", m.fromId);
        j.member("challengeId", m.challengeId);
        j.member("date", m.createdAt);
        j.end();
    }
    j.endArray().end();
    res.body = j.take();
}

void Api::sandboxClock(ServiceCall& c) {
    HttpResponse& res = c.res;
    auto q = queryOf(c.req.target);
    // A query that does not parse and a missing or non-numeric value both end as nullopt, so the
    // one test below answers 400 for them all.
    auto n = q.ok() ? parseInt(valueOf(q, "advance")) : std::nullopt;
    if (!n) {
        res = HttpResponse::text(400, "advance=SECONDS wanted\n");
        return;
    }
    Time now = d_.manualClock->advance(*n);
    Json j;
    j.begin().member("now", now).end();
    res.body = j.take();
}

void Api::sandboxTick(ServiceCall& c) {
    HttpResponse& res = c.res;
    // Bots and clean-up are both optional here. Without bots the answer reports 0 actions, and
    // without a clean-up object swept keeps its initial value. Both steps use the same c.now.
    int acted = d_.bots ? d_.bots->runOnce(c.now) : 0;
    // The periodic clean-up as the leading process runs it, at the clock's time.
    ops::Cleanup::Step swept;
    if (d_.cleanup) swept = d_.cleanup->step(rules::retention(c.now, d_.config->sessionIdle, d_.config->pokeLimit));
    Json j;
    j.begin().member("msg", "Bots ran").key("actions").num(acted);
    j.key("removed").num(swept.total()).end();
    res.body = j.take();
}

}  // namespace qvs
