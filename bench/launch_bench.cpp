// From the renderer's init to the first drawn frame of the launch screen: bucket
// resolution, search paths, fonts, the game state manager (settings, progress file), the
// launch screen with its splash picture decoded from disk, and one frame. Headless, with
// the generated content, at a bucket-2 phone size (540 x 960).
// Budget: the median launch at most 150 ms.
// A second figure times the same on the desktop window when a display is available, with
// the x11 video driver (a window that does not open fails the run rather than giving no
// figure). bench/desktop_bench.cpp times the real binary from exec.

#include <benchmark/benchmark.h>

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "backends/headless/HeadlessRenderer.h"
#include "backends/sdl/SdlWindowRunner.h"
#include "base/Log.h"
#include "base/Object.h"
#include "core/Director.h"
#include "services/FileUtils.h"

#include "Classes/HostEntries.h"
#include "Classes/QVGameManager.h"
#include "Classes/QVLaunchScene.h"
#include "Classes/QuorvixScene.h"
#include "support/BudgetReport.h"
#include "support/DisplayHold.h"
#include "support/GameBench.h"

namespace {

using namespace kite;

constexpr double kBudgetMs = 150;
constexpr int kWidth = 540, kHeight = 960;

bool launchScreenDrawn() {
    Scene* running = Director::get()->getRunningScene();
    return running && !running->getChildren().empty() &&
           dynamic_cast<QVLaunchScene*>(running->getChildren().front()) != nullptr;
}

void report(benchmark::State& state, std::vector<double>& ms, const char* what) {
    std::sort(ms.begin(), ms.end());
    double median = ms.empty() ? 0 : ms[ms.size() / 2];
    qvbench::record(state, "median_ms", median, {kBudgetMs, "ms"});
    state.counters["max_ms"] = ms.empty() ? 0 : ms.back();
    state.SetLabel(what);
}

void BM_LaunchToFirstFrameHeadless(benchmark::State& state) {
    if (!qvbench::haveGameContent()) {
        state.SkipWithError("no generated content (make content)");
        return;
    }
    setLogSink([](const std::string&) {});
    qvbench::TempDataDir box("launch-bench");
    std::vector<double> ms;
    for (auto _ : state) {
        state.PauseTiming();
        qvbench::prepareGameLaunch(box.path());
        HeadlessRenderer renderer;
        Director::get()->setRenderer(&renderer);
        state.ResumeTiming();

        auto t0 = std::chrono::steady_clock::now();
        HostEntries::rendererInit(kWidth, kHeight);
        HostEntries::renderFrame(1.0f / 60);
        auto t1 = std::chrono::steady_clock::now();

        state.PauseTiming();
        if (!launchScreenDrawn() || renderer.getFramesDrawn() != 1) state.SkipWithError("the launch screen was not drawn");
        ms.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
        qvbench::tearDownGame();
        state.ResumeTiming();
    }
    setLogSink(nullptr);
    report(state, ms, "headless");
}
BENCHMARK(BM_LaunchToFirstFrameHeadless)->Unit(benchmark::kMillisecond)->Iterations(30);

void BM_LaunchToFirstFrameDesktopWindow(benchmark::State& state) {
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) {
        qvbench::unavailable(state, "no display here: the desktop-window figure needs one");
        return;
    }
    if (!qvbench::haveGameContent()) {
        state.SkipWithError("no generated content (make content)");
        return;
    }
    // A bare X server (Xvfb) resets itself when its last client leaves, and connections
    // made meanwhile fail: the window of the next iteration would not open (SDL then went
    // on to a driver that draws nowhere, and the figure was missing without a word). The
    // driver is pinned, and the video subsystem stays up across the iterations, holding one
    // connection.
    setenv("SDL_VIDEODRIVER", "x11", 1);
    if (!qvbench::holdDisplay()) {
        std::string why = std::string("no x11 connection to DISPLAY=") + display + ": " + SDL_GetError();
        state.SkipWithError(why.c_str());
        return;
    }
    setLogSink([](const std::string&) {});
    qvbench::TempDataDir box("launch-bench");
    std::vector<double> ms;
    for (auto _ : state) {
        state.PauseTiming();
        qvbench::prepareGameLaunch(box.path());
        auto runner = std::make_unique<SdlWindowRunner>();
        if (!runner->open("Quorvix Quest launch bench", kWidth, kHeight)) {
            std::string why = std::string("no x11 window on DISPLAY=") + display + ": " + SDL_GetError();
            state.SkipWithError(why.c_str());
            break;
        }
        state.ResumeTiming();

        auto t0 = std::chrono::steady_clock::now();
        Size frame = Director::get()->getFrameSize();
        HostEntries::rendererInit(static_cast<int>(frame.width), static_cast<int>(frame.height));
        HostEntries::renderFrame(1.0f / 60);
        auto t1 = std::chrono::steady_clock::now();

        state.PauseTiming();
        if (!launchScreenDrawn()) state.SkipWithError("the launch screen was not drawn");
        ms.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
        qvbench::tearDownGame();  // before the window's renderer goes
        runner.reset();
        state.ResumeTiming();
    }
    setLogSink(nullptr);
    report(state, ms, "desktop window");
}
BENCHMARK(BM_LaunchToFirstFrameDesktopWindow)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

QV_BENCH_MAIN();
