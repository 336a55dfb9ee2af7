#pragma once
// Every service the server answers, by path: the game API under "/quorvix/mathapi/api/",
// the init service, the picture service, the share page, health, metrics and the sandbox.
// One object shared by all worker threads; it keeps no per-request state.
//
// Answers: what the game reads is JSON with "msg". A request the server refuses (broken
// encoding, bad values, out-of-range scores, a game that is not the caller's) gets a 4xx
// status with a plain-text reason: not JSON, so the game treats it as a failed request. A
// 503 (the database away or failing) carries protocol::failureBody, JSON that every handler
// of the game takes as its failure.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Protocol/Query.h"
#include "Server/api/GamesCache.h"
#include "Server/auth/FacebookVerifier.h"
#include "Server/http/Message.h"
#include "Server/game/Model.h"
#include "Server/ops/Operations.h"

namespace qvs {

class Clock;
class ManualClock;
class Metrics;
class Store;
class QuestionBank;
class Bots;
struct ServerConfig;

struct ApiDeps {
    Store* store = nullptr;
    Clock* clock = nullptr;
    ManualClock* manualClock = nullptr;      // the test clock /sandbox/clock moves; null: none
    Metrics* metrics = nullptr;
    const QuestionBank* questions = nullptr;
    const ServerConfig* config = nullptr;
    Bots* bots = nullptr;                    // null: no bots
    ops::Cleanup* cleanup = nullptr;         // /sandbox/tick runs a step of it too; null: none
    FacebookVerifier* facebook = nullptr;    // null: every Facebook sign-in refused
    std::string publicBase;                  // "http://127.0.0.1:8642"
    std::string metricsToken;                // "": /metrics for loopback peers only
};

class Api {
public:
    explicit Api(ApiDeps deps);

    // Names of every endpoint and service, for the metrics table: from the route tables.
    static std::vector<std::string> metricNames();

    void handle(const HttpRequest& req, HttpResponse& res);

    // The lane a request runs on, from the route tables' lane column: Read for cheap reads
    // (they never write, so they never wait for a commit: marking their session used is
    // queued), Costly for reads that may take long (rankings, a list of thousands of friends,
    // a generated picture) and Write for the rest. A request of no route is a cheap read
    // (it is answered 404 or 405 at once).
    static Lane laneOf(const std::string& method, const std::string& target);

    // The picture address of an account: its own, or its generated avatar.
    std::string pictureOf(const User& u) const;

private:
    struct Call {
        const HttpRequest& req;
        HttpResponse& res;
        std::string_view endpoint;
        Time now;  // read once per request; every rule of the request uses it
        protocol::ParsedQuery query;
        Id userId = 0;
        std::int64_t gamesVersion = 0;
        std::string_view value(std::string_view name) const;
        bool has(std::string_view name) const { return query.find(name) != nullptr; }
    };

    // A service beside the game API: the request, its path and the request's one time.
    struct ServiceCall {
        const HttpRequest& req;
        HttpResponse& res;
        std::string_view path;
        Time now;
    };

    // One row per game API endpoint, keyed by its Protocol name (the Protocol rows give its
    // method and parameters). A new per-endpoint property (a rate or size limit) is one
    // more column here.
    using Handler = void (Api::*)(Call&);
    struct Route {
        std::string_view name;  // Protocol endpoint name, the path segment and the metric
        Handler handler;
        bool needsKey;
        Lane lane;  // see laneOf()
        // Requests a minute of one account (the option's value; 0: none), counted in the
        // bucket "<rateBucket>:<user id>" shared by every process; null: no limit here.
        int ServerConfig::*rate;
        std::string_view rateBucket;
    };
    static const Route kRoutes[];

    // One row per service beside the API (and the question pictures under it).
    enum class Match {
        Path,          // the path exactly
        PictureId,     // "/<picture id>" + protocol::kPicturePath
        ApiPicture,    // protocol::kApiPath + "<name>.png"
    };
    using ServiceHandler = void (Api::*)(ServiceCall&);
    // Operator paths are not for everyone: the push sandbox only with --sandbox (make run),
    // the clock and the bot tick only with --test-control.
    enum class Gate { Everyone, Sandbox, TestControl };
    struct Service {
        std::string_view metric;
        std::string_view method;
        Match match;
        std::string_view path;  // Match::Path only
        ServiceHandler handler;
        Lane lane;
        Gate gate;         // who may reach it
    };
    static const Service kServices[];
    static const Route* findRoute(std::string_view name);
    static bool matches(const Service& s, std::string_view path);

    // "/quorvix/mathapi/api/<name>": parse, check, authenticate and run the endpoint.
    void api(const HttpRequest& req, HttpResponse& res, Time now, const Route& route);
    // False (with the answer written) when the API key is missing, unknown or out.
    bool authenticate(Call& c);

    // False (with a 429 written) when the request is over the rate limit of key, or 503
    // when the limit cannot be read.
    bool withinRate(Call& c, const std::string& key, int perMinute);

    // /metrics: with the operator's bearer token, or from this machine when there is none.
    bool metricsAllowed(const HttpRequest& req) const;
    // Whether this server's options open a service of that gate.
    bool open(Gate g) const;

    // answers
    static void json(Call& c, int status, std::string body);
    static void fail(Call& c, int status, std::string_view reason);
    static void msgOnly(Call& c, std::string_view msg, int status = 200);

    // accounts (Accounts.cpp)
    void signin(Call& c);
    void signout(Call& c);
    void getrandomuser(Call& c);
    void getfacebookusers(Call& c);
    void getfacebookuserdetails(Call& c);
    // The account as the "user" of an answer. Its Facebook id only goes to the account's
    // own sign-in: other players' answers carry none.
    void writeUser(class Json& j, const User& u, const std::string* apiKey) const;

    // games (Games.cpp)
    // True for a game of the caller's (against `opponent` when given); else answers 404.
    static bool gameOf(Call& c, const std::optional<Challenge>& ch, std::optional<Id> opponent = std::nullopt);
    static void notYours(Call& c);
    void getgames(Call& c);
    void discardchallenge(Call& c);
    void getquestions(Call& c);
    void submitchallenge(Call& c);
    void submitNew(Call& c, const User& me);
    void submitAnswer(Call& c, const User& me);
    void poke(Call& c);
    void getchallenge(Call& c);
    void playchallenge(Call& c);

    // rankings (Rankings.cpp)
    void savesingleplayerdetails(Call& c);
    void getsingleplayerranking1(Call& c);
    void getmultiplayerranking(Call& c);
    void ranking(Call& c, bool multiplayer);

    // other services (Services.cpp)
    void init(ServiceCall& c);
    void picture(ServiceCall& c);
    void questionImage(ServiceCall& c);
    void appsharer(ServiceCall& c);
    void healthz(ServiceCall& c);
    void metrics(ServiceCall& c);
    void sandboxPush(ServiceCall& c);
    void sandboxClock(ServiceCall& c);
    void sandboxTick(ServiceCall& c);

    ApiDeps d_;
    std::unique_ptr<GamesCache> games_;
    std::unique_ptr<ops::Sessions> sessions_;
};

// The query pairs of a request target ("/path?a=b" → a=b), for the non-API services.
protocol::ParsedQuery queryOf(const std::string& target);

}  // namespace qvs
