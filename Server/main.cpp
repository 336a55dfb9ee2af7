// quorvix_server: the reference game server. See docs/server.md.

#include <sys/resource.h>

#include <cstdio>
#include <memory>
#include <string>

#include "Server/Clock.h"
#include "Server/Config.h"
#include "Server/Log.h"
#include "Server/Metrics.h"
#include "Server/api/Api.h"
#include "Server/auth/SecretFile.h"
#include "Server/bots/Bots.h"
#include "Server/game/QuestionBank.h"
#include "Server/game/Rules.h"
#include "Server/http/HttpServer.h"
#include "Server/ops/Operations.h"
#include "Server/store/PgStore.h"
#include "Server/store/Store.h"

namespace {

// Every connection is a descriptor; allow as many as the hard limit does.
void raiseDescriptorLimit() {
    // Raising the soft limit up to the hard one needs no privilege. With 1024 soft and 4096 hard,
    // the process ends up allowed 4096. If either call fails, the old limit stays and start-up
    // goes on, because listen() fits its connection limit to the descriptors there are.
    rlimit r{};
    if (getrlimit(RLIMIT_NOFILE, &r) == 0 && r.rlim_cur < r.rlim_max) {
        r.rlim_cur = r.rlim_max;
        setrlimit(RLIMIT_NOFILE, &r);
    }
}

std::string hostForUrl(const std::string& address) {
    return address.find(':') != std::string::npos ? "[" + address + "]" : address;
}

}  // namespace

// Exits with 2 for a bad command line, 1 when start-up fails, and 0 after the help text or an
// orderly stop. The order of the locals matters: later ones hold pointers and references to
// earlier ones, and destruction runs in reverse.
int main(int argc, char** argv) {
    using namespace qvs;
    ServerConfig cfg;
    std::string error;
    bool help = false;
    if (!parseCommandLine(argc, argv, cfg, error, help)) {
        std::fprintf(stderr, "%s\n%s", error.c_str(), usage().c_str());
        return 2;
    }
    if (help) {
        std::fputs(usage().c_str(), stdout);
        return 0;
    }
    log::Level level = log::Level::Info;
    // Info is set beforehand, so it stands unless parseLevel writes another level.
    log::parseLevel(cfg.logLevel, level);
    log::setLevel(level);
    // Must come before server.listen(), which works out how many connections the descriptor limit
    // leaves room for.
    raiseDescriptorLimit();

    const bool postgres = isPostgresUri(cfg.db);
    // A URI may carry a password: the log names the database without it.
    const std::string dbName = postgres ? redactedUri(cfg.db) : cfg.db;
    // Either backend sits behind this one pointer; null means the open failed and error says why.
    // The bots, the cleanup and the Api all work on this store, so it is declared ahead of them.
    std::unique_ptr<Store> store;
    if (postgres) {
        PgStoreOptions po;
        po.pool.connect.conninfo = cfg.db;
        po.pool.size = cfg.dbPool;
        store = openPgStore(po, error);
    } else {
        StoreOptions so;
        so.path = cfg.db;
        so.fullSync = cfg.fullSync;
        so.create = cfg.init;
        store = openSqliteStore(so, error);
    }
    if (!store) {
        log::error("db_open_failed", {{"path", dbName}, {"error", error}});
        return 1;
    }
    QuestionBank questions;
    // Missing questions are only a warning and the server still starts, unlike a verifier that
    // cannot be built, which ends start-up just below.
    if (!questions.load(cfg.resources, error)) log::warn("no_questions", {{"error", error}});
    auto facebook = makeFacebookVerifier(cfg.facebook, error);
    if (!facebook) {
        log::error("facebook_verify_unusable", {{"error", error}});
        return 1;
    }
    if (cfg.facebook.mode == "none") {
        // Anyone could sign in as any Facebook player: say so where nobody can miss it.
        std::fputs("quorvix_server: --facebook-verify none: EVERY FACEBOOK SIGN-IN IS TRUSTED WITHOUT PROOF. "
                   "For tests only; never on a server others can reach.\n",
                   stderr);
        log::warn("facebook_unverified", {{"mode", "none"}, {"note", "tests only: Facebook ids are not proved"}});
    } else if (cfg.facebook.mode.empty() || cfg.facebook.mode == "off") {
        log::info("facebook_signin_off", {{"note", "no --facebook-verify: Facebook sign-ins are refused"}});
    }

    // Tests hold the time still: the manual clock starts where they say and moves only
    // through /sandbox/clock.
    SystemClock systemClock;
    std::unique_ptr<ManualClock> manualClock;
    // A clockStart of 0 counts as not given: the manual clock then starts at the present system
    // time.
    if (cfg.testControl) manualClock = std::make_unique<ManualClock>(cfg.clockStart ? cfg.clockStart : systemClock.now());
    // From here on, code takes the time through this reference and need not know which clock it
    // has. The cast gives both branches of the conditional one common type.
    Clock& clock = manualClock ? static_cast<Clock&>(*manualClock) : systemClock;
    Metrics metrics(Api::metricNames());
    if (const pg::Pool* pool = pgPoolOf(*store))
        metrics.dbPool([pool] {
            // Reads the pool's figures afresh on each call. The lambda keeps a bare pool pointer,
            // so the store must stay open as long as metrics may ask.
            const pg::PoolStats s = pool->stats();
            DbPoolFigures f;
            f.size = s.size;
            f.open = s.open;
            f.inUse = s.inUse;
            f.waits = s.waits;
            f.waitTimeouts = s.waitTimeouts;
            f.reconnects = s.reconnects;
            f.connectFailures = s.connectFailures;
            f.dropped = s.dropped;
            return f;
        });
    std::unique_ptr<Bots> bots;
    // Shared by the seeding at start and the bot timer below. It stays false when another process
    // holds the lease at start, which is how the timer knows that seeding is still to be done.
    bool botsSeeded = false;
    if (cfg.bots > 0) {
        bots = std::make_unique<Bots>(*store, clock, questions, cfg.bots, cfg.botDelay);
        // Only the process that runs the bots seeds them (two seeding at once would make
        // twice the bots); another one that takes the lease later seeds then.
        if (store->leadsBots() && !(botsSeeded = bots->seed())) {
            log::error("bots_not_seeded");
            return 1;
        }
    }

    std::unique_ptr<Api> api;
    HttpHooks hooks;
    // Captures the pointer variable, not the Api, which does not exist yet: it needs the bound
    // port, known only after listen(). No request may be handled before api is assigned; serving
    // begins in run(), at the end.
    hooks.handle = [&api](const HttpRequest& req, HttpResponse& res) { api->handle(req, res); };
    // Every handler runs on a lane's threads, chosen from the route tables.
    hooks.laneOf = &Api::laneOf;
    hooks.rejected = [&metrics](int status, const char* reason) { metrics.rejected(status, reason); };
    hooks.connections = [&metrics](long delta) { metrics.connections(delta); };
    HttpServer server(cfg.http, hooks);
    if (!server.listen(error)) {
        log::error("listen_failed", {{"address", cfg.http.address}, {"port", static_cast<int>(cfg.http.port)},
                                     {"error", error}});
        return 1;
    }

    ApiDeps deps;
    deps.store = store.get();
    deps.clock = &clock;
    deps.manualClock = manualClock.get();
    deps.metrics = &metrics;
    deps.questions = &questions;
    deps.config = &cfg;
    deps.bots = bots.get();
    ops::Cleanup cleanup(*store);
    deps.cleanup = &cleanup;
    deps.facebook = facebook.get();
    if (!cfg.metricsTokenFile.empty()) {
        // A token file that is named but cannot be used ends start-up, instead of leaving the
        // server running without the token that was asked for.
        auto token = loadSecret(cfg.metricsTokenFile, 0, error);
        if (!token) {
            log::error("metrics_token_unusable", {{"error", error}});
            return 1;
        }
        deps.metricsToken = *token;
    }
    deps.publicBase = cfg.publicBase.empty()
                          ? std::string(cfg.http.tlsCert.empty() ? "http://" : "https://") + hostForUrl(cfg.http.address) + ":" + std::to_string(server.port())
                          : cfg.publicBase;
    api = std::make_unique<Api>(deps);
    if (bots && !cfg.testControl)
        server.every(std::chrono::milliseconds(cfg.botTickMs), [&bots, &store, &botsSeeded] {
            // Asked again on each tick because the lease can pass between processes while they
            // run.
            if (!store->leadsBots()) return;
            // A failed seed leaves the flag false, so the next tick that holds the lease tries
            // again. Once true it stays true, so losing and regaining the lease does not seed
            // twice.
            if (!botsSeeded) botsSeeded = bots->seed();
            bots->runOnce();
        });
    // What nobody can use any more goes in small steps, from the process that runs the bots
    // (with --test-control, /sandbox/tick runs a step at the manual clock's time).
    if (!cfg.testControl)
        server.every(std::chrono::seconds(rules::kCleanupEverySeconds), [&cleanup, &store, &clock, &cfg] {
            if (!store->leadsBots()) return;
            // The cut-offs are worked out from the clock at each run, so they move along with
            // time.
            auto step = cleanup.step(rules::retention(clock.now(), cfg.sessionIdle, cfg.pokeLimit));
            // A step that removed nothing is logged only if it failed, which keeps idle rounds out
            // of the log.
            if (step.total() > 0 || step.failed)
                log::info("cleanup", {{"sessions", step.sessions},
                                      {"guests", step.guests},
                                      {"replaced_games", step.replacedGames},
                                      {"submissions", step.submissions},
                                      {"rate_buckets", step.rateBuckets},
                                      {"pokes", step.pokes},
                                      {"failed", step.failed}});
        });

    log::info("listening", {{"address", cfg.http.address},
                            {"port", static_cast<int>(server.port())},
                            {"tls", !cfg.http.tlsCert.empty()},
                            {"facebook_verify", cfg.facebook.mode.empty() ? std::string("off") : cfg.facebook.mode},
                            {"max_connections", static_cast<unsigned long>(server.connectionLimit())},
                            {"db", dbName},
                            {"threads", cfg.http.ioThreads},
                            {"workers", cfg.http.workers},
                            {"read_workers", cfg.http.readWorkers},
                            {"costly_workers", cfg.http.costlyWorkers},
                            {"question_chapters", questions.chaptersLoaded()},
                            {"bots", cfg.bots}});
    // Blocks until stop() or a signal, so both timers have to be registered before it. What the
    // hooks and timers refer to lives in this function and stays valid meanwhile.
    server.run();
    log::info("stopped");
    return 0;
}
