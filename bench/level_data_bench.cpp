// Saving and loading the progress file "activegames.json" (16 chapters x 10 levels and the
// coins). Budget: at most 1 ms each, the save including its atomic replace (temporary file,
// fsync, rename, directory fsync). The save's figure is mostly the disk's two fsyncs;
// BM_LevelDataText shows the part that is ours.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "Classes/QVGameManager.h"
#include "Classes/QVSettings.h"
#include "backends/scripted/ScriptedTransport.h"
#include "base/Log.h"
#include "base/Object.h"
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

void BM_SaveLevelData(benchmark::State& state) {
    QVGameManager* m = playground().manager;
    for (auto _ : state) {
        bool ok = m->saveLevelData();
        benchmark::DoNotOptimize(ok);
        if (!ok) state.SkipWithError("save failed");
    }
    report(state);
}
BENCHMARK(BM_SaveLevelData)->Unit(benchmark::kMicrosecond)->UseRealTime();  // fsync waits count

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
