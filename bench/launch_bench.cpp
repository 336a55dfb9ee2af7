// From the renderer's init to the first drawn frame of the launch screen: bucket
// resolution, search paths, fonts, the game state manager (settings, progress file), the
// launch screen with its splash picture decoded from disk, and one frame. Headless, with
// the generated content, at a bucket-2 phone size (540 x 960).
// Budget: the median launch at most 150 ms.
// A second figure times the same on the desktop window when a display is available.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "backends/headless/HeadlessRenderer.h"
#include "backends/sdl/SdlWindowRunner.h"
#include "base/Log.h"
#include "base/Object.h"
#include "core/Director.h"
#include "render/Texture.h"
#include "services/FileUtils.h"
#include "services/HttpClient.h"
#include "services/KeyValueStore.h"

#include "Classes/HostEntries.h"
#include "Classes/QVGameManager.h"
#include "Classes/QVLaunchScene.h"
#include "Classes/QVSettings.h"
#include "Classes/QuorvixScene.h"

namespace {

using namespace kite;

constexpr double kBudgetMs = 150;
constexpr int kWidth = 540, kHeight = 960;

std::string resourcesDir() {
    const char* env = std::getenv("QV_RESOURCES_DIR");
    return env && *env ? env : QV_RESOURCES_DIR;
}

struct Sandbox {
    std::string data;
    Sandbox() {
        data = (std::filesystem::temp_directory_path() / ("quorvix-launch-bench-" + std::to_string(::getpid()))).string();
        std::filesystem::create_directories(data);
    }
    ~Sandbox() {
        std::error_code ec;
        std::filesystem::remove_all(data, ec);
    }
};

// Everything a launch builds, gone: the next launch starts cold (no cached pictures).
void tearDown() {
    HostEntries::shutdown();
    QVGameManager::purgeSharedManager();
    HttpClient::get()->shutdown();
    Director::destroy();
    TextureCache::get()->removeAllTextures();
    drainAutoreleasePool();
}

void prepare(const Sandbox& box) {
    FileUtils* files = FileUtils::get();
    files->reset();
    files->setResourceRoot(resourcesDir());
    files->setWritablePath(box.data);
    KeyValueStore::get()->reset();
    // The interstitial request goes nowhere and answers at once.
    QVSettings::get()->setInitService("http://127.0.0.1:9");
}

bool launchScreenDrawn() {
    Scene* running = Director::get()->getRunningScene();
    return running && !running->getChildren().empty() &&
           dynamic_cast<QVLaunchScene*>(running->getChildren().front()) != nullptr;
}

void report(benchmark::State& state, std::vector<double>& ms, const char* what) {
    std::sort(ms.begin(), ms.end());
    double median = ms.empty() ? 0 : ms[ms.size() / 2];
    state.counters["median_ms"] = median;
    state.counters["max_ms"] = ms.empty() ? 0 : ms.back();
    state.counters["budget_ms"] = kBudgetMs;
    std::string label = std::string(what) + (median <= kBudgetMs ? ": median within 150 ms" : ": MEDIAN OVER 150 ms BUDGET");
    state.SetLabel(label);
}

void BM_LaunchToFirstFrameHeadless(benchmark::State& state) {
    if (!std::filesystem::exists(resourcesDir() + "/BaseResolution/bg.png")) {
        state.SkipWithError("no generated content (make content)");
        return;
    }
    setLogSink([](const std::string&) {});
    Sandbox box;
    std::vector<double> ms;
    for (auto _ : state) {
        state.PauseTiming();
        prepare(box);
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
        tearDown();
        state.ResumeTiming();
    }
    setLogSink(nullptr);
    report(state, ms, "headless");
}
BENCHMARK(BM_LaunchToFirstFrameHeadless)->Unit(benchmark::kMillisecond)->Iterations(30);

void BM_LaunchToFirstFrameDesktopWindow(benchmark::State& state) {
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) {
        state.SkipWithError("no display here: the desktop-window figure needs one");
        return;
    }
    if (!std::filesystem::exists(resourcesDir() + "/BaseResolution/bg.png")) {
        state.SkipWithError("no generated content (make content)");
        return;
    }
    setLogSink([](const std::string&) {});
    Sandbox box;
    std::vector<double> ms;
    for (auto _ : state) {
        state.PauseTiming();
        prepare(box);
        auto runner = std::make_unique<SdlWindowRunner>();
        if (!runner->open("Quorvix Quest launch bench", kWidth, kHeight)) {
            state.SkipWithError("the window could not be opened");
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
        HostEntries::shutdown();
        QVGameManager::purgeSharedManager();
        HttpClient::get()->shutdown();
        // The scene graph goes while the window's renderer still holds its textures.
        Director::destroy();
        TextureCache::get()->removeAllTextures();
        drainAutoreleasePool();
        runner.reset();
        state.ResumeTiming();
    }
    setLogSink(nullptr);
    report(state, ms, "desktop window");
}
BENCHMARK(BM_LaunchToFirstFrameDesktopWindow)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

BENCHMARK_MAIN();
