// Saving and loading the progress file "activegames.json" (16 chapters x 10 levels and the
// coins). Budget: at most 1 ms each. The save's atomic replace (temporary file, fsync,
// rename, directory fsync) runs on the disk writer's thread; its figure is the longest
// step the main thread takes meanwhile. BM_LevelDataText shows the text's part of it.

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "Classes/QVGameManager.h"
#include "Classes/QVSettings.h"
#include "backends/scripted/ScriptedTransport.h"
#include "base/Log.h"
#include "base/Object.h"
#include "core/Director.h"
#include "services/DiskWriter.h"
#include "services/FileUtils.h"
#include "services/HttpClient.h"
#include "services/KeyValueStore.h"
#include "support/BudgetReport.h"

namespace {

constexpr double kBudgetMs = 1.0;

// A manager over a private writable directory, with a table that has been played a lot.
struct Playground {
    std::string dir;
    QVGameManager* manager = nullptr;
    kite::ScriptedTransport offline;  // answers nothing; the network is never touched

    Playground() {
        std::string pattern = std::filesystem::temp_directory_path().string() + "/qvbench-XXXXXX";
        if (char* p = mkdtemp(pattern.data())) dir = p;
        kite::setLogSink([](const std::string&) {});
        kite::FileUtils::get()->setWritablePath(dir);
        kite::KeyValueStore::get()->reset();
        QVSettings::get()->setInitService("http://127.0.0.1:9");
        offline.install();  // the start-up request fails at the next frame
        manager = QVGameManager::sharedManager();
        for (auto& chapter : manager->chapters)
            for (int j = 0; j < 10; ++j) {
                auto& level = chapter.levels[static_cast<std::size_t>(j)];
                level.score = 150 * j + 311;
                level.starCount = QVGameManager::starsForScore(level.score);
                level.isLocked = j > 7;
            }
        manager->coins = 123456;
        manager->saveLevelData();
    }
    ~Playground() {
        kite::HttpClient::get()->shutdown();
        QVGameManager::purgeSharedManager();
        kite::drainAutoreleasePool();
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
        kite::setLogSink(nullptr);
    }
};

Playground& playground() {
    static Playground p;
    return p;
}

void report(benchmark::State& state) { qvbench::recordIterationTime(state, "time_ms", {kBudgetMs, "ms"}); }

// The save as the game makes it, with the disk writer's thread running: the main thread
// hands the text over and goes on with its frames while the write is synced on the writer.
// The figure: the longest main-thread step of 200 saves, each step the save call itself,
// the frame right after it (the write under way) and the frame that takes the writer's
// acknowledgement. Budget: at most 1 ms. A step the scheduler took the processor away from
// (an involuntary context switch: a loaded machine, not the game) is left out and counted
// in preempted_steps; a step that waited (on the disk, on a lock) still counts. synced_ms
// is the median time until the file was on disk (the disk's two fsyncs), waited for here
// between the steps: no frame waits for it.
void BM_SaveLevelData(benchmark::State& state) {
    using Clock = std::chrono::steady_clock;
    double longest = 0;
    int preempted = 0;
    // Runs one step; its wall time counts unless the thread was preempted meanwhile.
    auto step = [&](const std::function<void()>& work) {
        rusage before{}, after{};
        getrusage(RUSAGE_THREAD, &before);
        const Clock::time_point t0 = Clock::now();
        work();
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
        getrusage(RUSAGE_THREAD, &after);
        if (after.ru_nivcsw != before.ru_nivcsw) ++preempted;
        else { if (ms > 0.5) std::printf("long %.2f vcsw %ld\n", ms, after.ru_nvcsw - before.ru_nvcsw); longest = std::max(longest, ms); }
    };
    QVGameManager* m = playground().manager;
    kite::DiskWriter* writer = kite::DiskWriter::get();
    writer->start();
    std::vector<double> synced;
    for (auto _ : state) {
        const Clock::time_point t0 = Clock::now();
        bool ok = true;
        std::printf("S"); step([&] { ok = m->saveLevelData(); });
        if (!ok) state.SkipWithError("save failed");
        std::printf("F1"); step([] { kite::Director::get()->mainLoop(1 / 60.f); });
        while (writer->pending() > 0) std::this_thread::yield();
        synced.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
        std::printf("F2"); step([] { kite::Director::get()->mainLoop(1 / 60.f); });
    }
    writer->stop();
    std::sort(synced.begin(), synced.end());
    qvbench::record(state, "longest_step_ms", longest, {kBudgetMs, "ms"});
    state.counters["synced_ms"] = synced.empty() ? 0 : synced[synced.size() / 2];
    state.counters["preempted_steps"] = preempted;
}
BENCHMARK(BM_SaveLevelData)->Unit(benchmark::kMillisecond)->Iterations(200)->UseRealTime();

// The save's own work without the disk: building the pretty-printed text.
void BM_LevelDataText(benchmark::State& state) {
    QVGameManager* m = playground().manager;
    std::size_t bytes = 0;
    for (auto _ : state) {
        std::string text = m->levelDataText();
        bytes = text.size();
        benchmark::DoNotOptimize(text);
    }
    state.counters["file_bytes"] = static_cast<double>(bytes);
    report(state);
}
BENCHMARK(BM_LevelDataText)->Unit(benchmark::kMicrosecond);

void BM_ReLoadLevelData(benchmark::State& state) {
    QVGameManager* m = playground().manager;
    for (auto _ : state) {
        m->reLoadLevelData();
        benchmark::DoNotOptimize(m->coins);
    }
    if (m->coins != 123456) state.SkipWithError("reload lost the balance");
    report(state);
}
BENCHMARK(BM_ReLoadLevelData)->Unit(benchmark::kMicrosecond);

}  // namespace

QV_BENCH_MAIN();
