// HTTP answers must not stall the frame. Rounds of 200 requests are sent at once to a
// loopback server, and the main loop steps until every one has ended in its handler; each
// iteration is one round. A step is one main-loop step: frame-start delivery of the finished
// answers plus a frame of an empty scene on the headless renderer. Only steps are timed;
// between steps the loop waits (up to 2 ms) for answers, as the frame interval would.
// Budget: the slowest step at most 1 ms while the transfers run; every handler runs once.
//
// step_max_ms is wall time, which includes the system descheduling the main thread; the
// step_cpu_* figures are the main thread's own CPU time, the client's share of a frame.
// steps_blocked counts steps in which the main thread went to sleep of its own accord (a
// lock, an allocator arena held by a worker): it must stay 0, so that what the transfer
// threads do never reaches the frame.
//
// BM_MainLoopWith200Scripted delivers 200 answers in a single step through the scripted
// transport: the client's own cost per answer, with no threads at all.

#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "backends/headless/HeadlessRenderer.h"
#include "backends/scripted/ScriptedTransport.h"
#include "base/Log.h"
#include "core/Director.h"
#include "scene/Scene.h"
#include "services/HttpClient.h"
#include "support/BudgetReport.h"
#include "support/LoopbackServer.h"

namespace {

constexpr double kBudgetMs = 1.0;
constexpr int kInFlight = 200;

double threadCpuMs() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

long voluntarySwitches() {
    rusage u{};
    getrusage(RUSAGE_THREAD, &u);
    return u.ru_nvcsw;
}

double percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<std::size_t>(static_cast<double>(v.size()) * p))];
}

struct Load {
    qvtest::LoopbackServer server;
    kite::HeadlessRenderer renderer;
    std::vector<int> handled;  // per request of the round: handler runs
    long failed = 0;

    Load() {
        kite::setLogSink([](const std::string&) {});  // one line per answer would dominate
        server.onRequest("/api/getgames", [](const qvtest::RecordedRequest& r) {
            return qvtest::ScriptedResponse(
                200, R"({"msg":"Success","currentDate":"1718000000","games":[{"challengeId":")" + r.query +
                         R"(","status":"1","turnId":"2","score":"1230"}]})");
        });
        kite::Director::destroy();
        kite::Director* d = kite::Director::get();
        d->setRenderer(&renderer);
        d->runWithScene(kite::Scene::create());
        d->mainLoop(1 / 60.f);
    }
    ~Load() {
        kite::Director::destroy();
        kite::drainAutoreleasePool();
        kite::setLogSink(nullptr);
    }

    void sendRound(const std::string& base) {
        handled.assign(kInFlight, 0);
        for (int n = 0; n < kInFlight; ++n) {
            kite::HttpRequest* r = kite::HttpRequest::create();
            r->setUrl(base + "/api/getgames?APIKey=bench&challengeId=" + std::to_string(n));
            r->setTag("GET test2");
            r->setResponseCallback([this, n](kite::HttpResponse* resp) {
                ++handled[static_cast<std::size_t>(n)];
                if (!resp->isSucceed() || resp->getResponseCode() != 200) ++failed;
            });
            kite::HttpClient::get()->send(r);
        }
    }
};

void BM_MainLoopWith200InFlight(benchmark::State& state) {
    Load load;
    kite::Director* d = kite::Director::get();
    kite::HttpClient* http = kite::HttpClient::get();
    std::vector<double> wall, cpu;
    long rounds = 0, notOnce = 0, steps = 0, blocked = 0;
    for (auto _ : state) {
        load.sendRound(load.server.base());
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (http->pendingCount() > 0 && std::chrono::steady_clock::now() < deadline) {
            double c0 = threadCpuMs();
            long s0 = voluntarySwitches();
            auto t0 = std::chrono::steady_clock::now();
            d->mainLoop(1 / 60.f);
            auto t1 = std::chrono::steady_clock::now();
            if (voluntarySwitches() != s0) ++blocked;
            cpu.push_back(threadCpuMs() - c0);
            wall.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
            ++steps;
            http->waitForAnswers(1, 2);
        }
        for (int runs : load.handled)
            if (runs != 1) ++notOnce;
        ++rounds;
    }
    // Answers that arrived after a round ended would be a second run of some handler.
    d->mainLoop(1 / 60.f);
    for (int runs : load.handled)
        if (runs > 1) ++notOnce;

    double maxWall = percentile(wall, 1.0);
    qvbench::record(state, "step_max_ms", maxWall, {kBudgetMs, "ms"});
    state.counters["step_p999_ms"] = percentile(wall, 0.999);
    state.counters["step_p99_ms"] = percentile(wall, 0.99);
    state.counters["step_cpu_max_ms"] = percentile(cpu, 1.0);
    state.counters["step_cpu_p999_ms"] = percentile(cpu, 0.999);
    qvbench::record(state, "steps_blocked", static_cast<double>(blocked), {0, "steps"});
    state.counters["steps_per_round"] = rounds ? static_cast<double>(steps) / static_cast<double>(rounds) : 0;
    state.counters["requests"] = static_cast<double>(rounds * kInFlight);
    state.counters["failed"] = static_cast<double>(load.failed);
    if (notOnce) state.SkipWithError("a handler did not run exactly once");
    else if (load.failed) state.SkipWithError("some requests failed");
}
BENCHMARK(BM_MainLoopWith200InFlight)->Unit(benchmark::kMillisecond)->Iterations(50);

void BM_MainLoopWith200Scripted(benchmark::State& state) {
    Load load;
    kite::ScriptedTransport scripted;
    scripted.install();
    scripted.on("/api/getgames", {200, R"({"msg":"Success","currentDate":"1718000000","games":[]})"});
    kite::Director* d = kite::Director::get();
    std::vector<double> wall;
    long notOnce = 0;
    for (auto _ : state) {
        state.PauseTiming();
        load.sendRound("http://scripted.test");
        scripted.clear();
        state.ResumeTiming();
        auto t0 = std::chrono::steady_clock::now();
        d->mainLoop(1 / 60.f);  // every answer arrives in this one step
        wall.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
        for (int runs : load.handled)
            if (runs != 1) ++notOnce;
    }
    state.counters["step_max_ms"] = percentile(wall, 1.0);
    state.counters["step_median_ms"] = percentile(wall, 0.5);
    state.counters["answers_per_step"] = kInFlight;
    if (notOnce) state.SkipWithError("a handler did not run exactly once");
    else if (load.failed) state.SkipWithError("some requests failed");
}
BENCHMARK(BM_MainLoopWith200Scripted)->Unit(benchmark::kMillisecond)->Iterations(200);

}  // namespace

QV_BENCH_MAIN();
