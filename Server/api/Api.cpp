/*
 * Routes one HTTP request to one handler and sees that it ends in one answer. handle() looks the
 * path up in the API table first and the service table second. For an API endpoint, api() then
 * checks the method, parameters, key and rate before the handler runs. Each step that refuses
 * writes the answer itself and returns, so later steps can count on what earlier ones checked.
 * Handlers read the account id that authenticate() left in the Call. The failure mark on the
 * thread is cleared before the handler and taken after it, so a failed read turns any answer into
 * a 503.
 */
#include "Server/api/Api.h"

#include <algorithm>
#include <chrono>
#include <set>

#include "Protocol/Endpoints.h"
#include "Protocol/Messages.h"
#include "Protocol/Services.h"
#include "Server/Clock.h"
#include "Server/Config.h"
#include "Server/Crypto.h"
#include "Server/Log.h"
#include "Server/Metrics.h"
#include "Server/Text.h"
#include "Server/api/Checks.h"
#include "Server/api/Json.h"
#include "Server/ops/Operations.h"

namespace qvs {

// name, handler, needs a key, lane, rate limit of the account and its bucket. The rankings
// and the friend lookup (up to 5,000 ids) are costly, and an account asks for them only when
// a player opens a leaderboard or the friend list: their rates are limited here. (Sign-ins
// are limited per address, submissions and pokes per account, in their handlers.) A limited
// request writes its bucket, so it never runs on the Read lane.
const Api::Route Api::kRoutes[] = {
    {"signin", &Api::signin, false, Lane::Write, nullptr, ""},
    {"signout", &Api::signout, false, Lane::Write, nullptr, ""},  // also ends a session that is already out
    {"getgames", &Api::getgames, true, Lane::Read, nullptr, ""},
    {"discardchallenge", &Api::discardchallenge, true, Lane::Write, nullptr, ""},
    {"getrandomuser", &Api::getrandomuser, true, Lane::Read, nullptr, ""},
    {"getquestions", &Api::getquestions, true, Lane::Read, nullptr, ""},
    {"submitchallenge", &Api::submitchallenge, true, Lane::Write, nullptr, ""},
    {"poke", &Api::poke, true, Lane::Write, nullptr, ""},
    {"getchallenge", &Api::getchallenge, true, Lane::Read, nullptr, ""},
    {"playchallenge", &Api::playchallenge, true, Lane::Write, nullptr, ""},
    {"getfacebookusers", &Api::getfacebookusers, true, Lane::Costly, &ServerConfig::friendsRate, "friends"},
    {"getfacebookuserdetails", &Api::getfacebookuserdetails, true, Lane::Read, nullptr, ""},
    {"getsingleplayerranking1", &Api::getsingleplayerranking1, true, Lane::Costly, &ServerConfig::rankingRate,
     "ranking"},
    {"getmultiplayerranking", &Api::getmultiplayerranking, true, Lane::Costly, &ServerConfig::rankingRate, "ranking"},
    {"savesingleplayerdetails", &Api::savesingleplayerdetails, true, Lane::Write, nullptr, ""},
};

// metric, method, match, path, handler, lane, who may reach it; the first match wins. A
// generated picture is drawn and compressed (costly); /healthz goes with the writes, so it
// answers for the lane the database's commits hold.
const Api::Service Api::kServices[] = {
    {"question_image", "GET", Match::ApiPicture, "", &Api::questionImage, Lane::Read, Gate::Everyone},
    {"init", "GET", Match::Path, protocol::kInitPath, &Api::init, Lane::Read, Gate::Everyone},
    {"picture", "GET", Match::PictureId, "", &Api::picture, Lane::Costly, Gate::Everyone},
    {"appsharer", "GET", Match::Path, protocol::kSharePath, &Api::appsharer, Lane::Read, Gate::Everyone},
    {"healthz", "GET", Match::Path, "/healthz", &Api::healthz, Lane::Write, Gate::Everyone},
    {"metrics", "GET", Match::Path, "/metrics", &Api::metrics, Lane::Read, Gate::Everyone},  // token or loopback
    {"sandbox_push", "GET", Match::Path, protocol::kPushSandboxPath, &Api::sandboxPush, Lane::Write, Gate::Sandbox},
    {"sandbox_clock", "POST", Match::Path, "/sandbox/clock", &Api::sandboxClock, Lane::Write, Gate::TestControl},
    {"sandbox_tick", "POST", Match::Path, "/sandbox/tick", &Api::sandboxTick, Lane::Write, Gate::TestControl},
};

// Cuts at the first "?", so a later one belongs to a value: "/x?a=b?c" parses "a=b?c". A target
// without "?" parses as an empty query.
protocol::ParsedQuery queryOf(const std::string& target) {
    auto q = target.find('?');
    return protocol::parseQuery(q == std::string::npos ? std::string_view() : std::string_view(target).substr(q + 1));
}

// d_ is declared before games_ and sessions_, so it is built first. They must read d_, as deps has
// already been moved from. The size goes from megabytes to bytes by a shift of 20 (64 gives
// 67,108,864), with the cast first so the shift is done in size_t. config and store must not be
// null here.
Api::Api(ApiDeps deps)
    : d_(std::move(deps)),
      games_(std::make_unique<GamesCache>(static_cast<std::size_t>(d_.config->gamesCacheMb) << 20)),
      sessions_(std::make_unique<ops::Sessions>(*d_.store)) {}

// handle() looks up its metrics slot by one of these names, so "not_found", its name for requests
// that match no row, has to be here as well.
std::vector<std::string> Api::metricNames() {
    std::vector<std::string> names;
    for (const auto& r : kRoutes) names.emplace_back(r.name);
    for (const auto& s : kServices) names.emplace_back(s.metric);
    names.emplace_back("not_found");
    return names;
}

// Exact and case-sensitive. The result points into the static table, so it stays valid; null means
// the name is no endpoint.
const Api::Route* Api::findRoute(std::string_view name) {
    for (const auto& r : kRoutes)
        if (r.name == name) return &r;
    return nullptr;
}

// Compares the path alone; handle() and laneOf() check the method themselves and pass the path
// without its query.
bool Api::matches(const Service& s, std::string_view path) {
    switch (s.match) {
        case Match::Path: return path == s.path;
        case Match::PictureId: {
            constexpr std::string_view suffix = protocol::kPicturePath;
            // The length test comes first because the subtraction after it would wrap around on a
            // short path. It leaves room for the leading slash and at least one character of id.
            // With a suffix of 8 characters, "/bot12" plus the suffix is 14 long, so the id is
            // substr(1, 5), "bot12".
            return path.size() > suffix.size() + 1 && path.substr(path.size() - suffix.size()) == suffix &&
                   isFacebookId(path.substr(1, path.size() - suffix.size() - 1));
        }
        case Match::ApiPicture:
            // The 4 is the length of ".png"; "greater than" asks for at least one character of
            // name before it.
            return path.size() > protocol::kApiPath.size() + 4 && path.substr(0, protocol::kApiPath.size()) == protocol::kApiPath &&
                   path.substr(path.size() - 4) == ".png" && !findRoute(path.substr(protocol::kApiPath.size()));
    }
    return false;
}

// Repeats the lookup of handle() without running anything, so both must keep the same prefix test
// and table order, or a request would run on a lane meant for another row.
Lane Api::laneOf(const std::string& method, const std::string& target) {
    std::string_view path = target;
    if (auto q = path.find('?'); q != std::string_view::npos) path = path.substr(0, q);
    if (path.substr(0, protocol::kApiPath.size()) == protocol::kApiPath) {
        if (const Route* r = findRoute(path.substr(protocol::kApiPath.size()))) {
            // The first form decides the method, as it does in api(). An endpoint without forms
            // counts as GET.
            auto forms = protocol::variantsOf(r->name);
            bool post = !forms.empty() && forms.front()->method == protocol::Method::Post;
            return method == (post ? "POST" : "GET") ? r->lane : Lane::Read;  // the wrong method: 405
        }
    }
    // Gates are not looked at, since this is static and has no options to ask. A closed service
    // still gets its row's lane, and handle() then answers it 404.
    for (const auto& s : kServices)
        if (s.method == method && matches(s, path)) return s.lane;
    return Lane::Read;
}

// The caller's prefix keeps the limits apart: "submit:7" and "poke:7" are counted separately,
// while both rankings share "ranking:7". On false the answer is already written, so the caller
// must return at once.
bool Api::withinRate(Call& c, const std::string& key, int perMinute) {
    switch (ops::takeRate(*d_.store, key, RateLimit{perMinute, perMinute}, c.now)) {
        case ops::Result::Ok: return true;
        case ops::Result::Limited:
            // Plain text: the game treats it as the request's failure.
            c.res = HttpResponse::text(429, "too many requests; try again in a minute\n");
            // Added after the assignment above, which replaces the whole response and would drop a
            // header set earlier.
            c.res.headers.emplace_back("Retry-After", "60");
            return false;
        default:
            fail(c, 503, "storage unavailable");
            return false;
    }
}

// Test control opens the sandbox gate too, but its own gate also needs a manual clock. handle()
// skips a row whose gate is closed, so the path looks like one that does not exist.
bool Api::open(Gate g) const {
    switch (g) {
        case Gate::Everyone: return true;
        case Gate::Sandbox: return d_.config->sandbox || d_.config->testControl;
        case Gate::TestControl: return d_.config->testControl && d_.manualClock;
    }
    return false;
}

// Once a token is set, loopback peers need it as well. The "::ffff:127." form is an IPv4 loopback
// peer seen through an IPv6 socket.
bool Api::metricsAllowed(const HttpRequest& req) const {
    // Without a token only this machine may read them (an operator's scraper beside it).
    if (d_.metricsToken.empty())
        return req.remote.rfind("127.", 0) == 0 || req.remote == "::1" || req.remote.rfind("::ffff:127.", 0) == 0;
    constexpr std::string_view kBearer = "Bearer ";
    std::string_view given = req.authorization;
    // The scheme must match exactly, with its one space. The test also makes sure the prefix is
    // there before it is removed.
    if (given.substr(0, kBearer.size()) != kBearer) return false;
    given.remove_prefix(kBearer.size());
    return constantTimeEqual(given, d_.metricsToken);
}

// A missing parameter and an empty one both give an empty view; has() tells them apart. The view
// points into this Call's query, so it must not outlive the Call.
std::string_view Api::Call::value(std::string_view name) const {
    const std::string* v = query.find(name);
    return v ? std::string_view(*v) : std::string_view();
}

// A stored thumbnail is returned as it is. Otherwise bot 42 gets the path "/bot42/picture" under
// the public base, the kind of path the picture service answers.
std::string Api::pictureOf(const User& u) const {
    if (!u.thumbnail.empty()) return u.thumbnail;
    // Never the Facebook id: the address is shown to other players.
    std::string id = (u.bot ? "bot" : "player") + std::to_string(u.id);
    return d_.publicBase + "/" + id + "/picture?width=200&height=200&return_ssl_resources=0";
}

// Sets status, type and body only, so headers already on the response stay, unlike in fail().
void Api::json(Call& c, int status, std::string body) {
    c.res.status = status;
    c.res.contentType = "application/json";
    c.res.body = std::move(body);
}

// Replaces the whole response, so any header has to be added after the call. The reason is plain
// text with a line end, except for 503, which has its own form.
void Api::fail(Call& c, int status, std::string_view reason) {
    c.res = status == 503 ? HttpResponse::unavailable(reason) : HttpResponse::text(status, std::string(reason) + "\n");
}

void Api::msgOnly(Call& c, std::string_view msg, int status) {
    Json j;
    j.begin().member("msg", msg).end();
    json(c, status, j.take());
}

//------------------------------------------------------------------------------------------

void Api::handle(const HttpRequest& req, HttpResponse& res) {
    // The duration comes from the steady clock, while the rules use d_.clock, which a test may
    // move; a jump there must not show up as a long or negative request.
    auto started = std::chrono::steady_clock::now();
    std::string_view path = req.target;
    if (auto q = path.find('?'); q != std::string_view::npos) path = path.substr(0, q);
    std::string_view metricName = "not_found";
    const Time now = d_.clock->now();

    const Route* route = path.substr(0, protocol::kApiPath.size()) == protocol::kApiPath
                             ? findRoute(path.substr(protocol::kApiPath.size()))
                             : nullptr;
    // Services are tried only when no endpoint matched. The method is part of the match here, so a
    // wrong method on a service path ends as 404, not as the 405 an endpoint gives.
    const Service* service = nullptr;
    if (!route)
        for (const auto& s : kServices)
            if (s.method == req.method && open(s.gate) &&
                matches(s, path)) {
                service = &s;
                break;
            }
    takeReadFailure();  // a mark left on this thread by work that was not a request
    if (route) {
        metricName = route->name;
        api(req, res, now, *route);
    } else if (service) {
        metricName = service->metric;
        ServiceCall c{req, res, path, now};
        (this->*service->handler)(c);
    } else if (path.substr(0, protocol::kApiPath.size()) == protocol::kApiPath) {
        res = HttpResponse::text(404, "no such endpoint\n");
    } else {
        res = HttpResponse::text(404, "not found\n");
    }
    // A read that failed on the way (the database went away mid-request, a damaged page)
    // left the answer built on missing rows ("nothing there", 404): the request fails
    // instead, as the failure the client treats as one.
    const int slot = d_.metrics->slot(metricName);
    // Taking the mark also clears it for the thread's next request. The status logged is the one
    // the handler had chosen, before it is replaced below.
    if (takeReadFailure()) {
        log::error("read_failed", {{"endpoint", metricName}, {"answered", res.status}});
        d_.metrics->readFailed(slot);
        res = HttpResponse::unavailable("storage unavailable");
    }

    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    // Recorded after the possible switch to 503, so the metrics count the status that is really
    // sent.
    d_.metrics->record(slot, res.status, seconds);
    if (d_.config->accessLog)
        log::info("request", {{"method", req.method},
                              {"endpoint", metricName},
                              {"status", res.status},
                              {"ms", seconds * 1000.0},
                              {"remote", req.remote}});
}

// The checks run from cheap to costly: a malformed request is refused before any session lookup,
// so it gets 400 even with a bad key. The rate check must follow authentication because its bucket
// carries the user id.
void Api::api(const HttpRequest& req, HttpResponse& res, Time now, const Route& r) {
    const Route* route = &r;
    auto forms = protocol::variantsOf(route->name);
    const bool post = !forms.empty() && forms.front()->method == protocol::Method::Post;
    if (req.method != (post ? "POST" : "GET")) {
        res = HttpResponse::text(405, std::string(route->name) + " wants " + (post ? "POST" : "GET") + "\n");
        res.headers.emplace_back("Allow", post ? "POST" : "GET");
        return;
    }

    Call c{req, res, route->name, now, queryOf(req.target)};
    // A POST may carry parameters in the target and in the body. Both end up in one list, so a
    // name given once in each place is refused below as given twice.
    if (c.query.ok() && post) {
        auto body = protocol::parseQuery(req.body);
        if (!body.ok()) c.query.error = body.error;
        for (auto& p : body.pairs) c.query.pairs.push_back(std::move(p));
    }
    if (!c.query.ok()) {
        fail(c, 400, "malformed query: " + std::string(protocol::describe(c.query.error)));
        return;
    }
    // Parameter names from the endpoint's forms; each at most once; values clean UTF-8.
    std::set<std::string_view> allowed;
    // The union of all forms: a mix of parameters from two forms passes here, and telling the
    // forms apart is left to the handler.
    for (const auto* f : forms)
        for (const auto& p : f->params) allowed.insert(p.name);
    std::set<std::string_view> seen;
    for (const auto& p : c.query.pairs) {
        // The unknown name is not repeated in the answer. The reasons below may name the
        // parameter, because by then it is known to be one of the endpoint's own.
        if (!allowed.count(p.name)) {
            fail(c, 400, "unknown parameter for " + std::string(route->name));
            return;
        }
        // The set holds views into c.query.pairs, so the list must not change during this loop.
        if (!seen.insert(p.name).second) {
            fail(c, 400, "parameter " + p.name + " given twice");
            return;
        }
        if (!isCleanUtf8(p.value)) {
            fail(c, 400, "parameter " + p.name + " is not UTF-8 text");
            return;
        }
    }
    if (route->needsKey && !authenticate(c)) return;
    if (route->rate &&
        !withinRate(c, std::string(route->rateBucket) + ":" + std::to_string(c.userId), d_.config->*route->rate))
        return;
    (this->*route->handler)(c);
}

// Fills userId and gamesVersion, which stay 0 until then. The shape is checked first, so a
// malformed key costs neither a hash nor a lookup.
bool Api::authenticate(Call& c) {
    std::string_view key = c.value("APIKey");
    if (!isHex32(key)) {
        msgOnly(c, protocol::kMsgInvalidApiKey, 401);
        return false;
    }
    // Sessions are looked up by the hash of the key, so the key itself is not passed on.
    ops::Auth a = sessions_->authenticate(sha256Hex(key), c.now, d_.config->sessionIdle);
    switch (a.state) {
        case ops::AuthState::Valid:
            c.userId = a.userId;
            c.gamesVersion = a.gamesVersion;
            return true;
        case ops::AuthState::Expired:
            msgOnly(c, protocol::kMsgSessionOut, 401);
            return false;
        case ops::AuthState::Unknown:
            msgOnly(c, protocol::kMsgInvalidApiKey, 401);
            return false;
        // A failed lookup says nothing about the key, so it becomes a 503 below and not a 401,
        // which would tell the player that the session is gone.
        case ops::AuthState::Failed:
            break;
    }
    fail(c, 503, "storage unavailable");
    return false;
}

}  // namespace qvs
