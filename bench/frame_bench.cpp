// One frame of the engine: timers, actions, visit and draw submission to the headless
// renderer, for a 1,000-node scene with 200 running actions.
// Budgets: the median frame at most 100 µs; a static scene allocates nothing on the heap
// per frame once warm (counted by the global operator new).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <vector>

#include "actions/Action.h"
#include "backends/headless/HeadlessRenderer.h"
#include "base/Log.h"
#include "core/Director.h"
#include "render/Sprite.h"
#include "render/Texture.h"
#include "scene/Layer.h"
#include "scene/Scene.h"
#include "support/AllocCounter.h"
#include "support/BudgetReport.h"

namespace {

using namespace kite;

constexpr double kBudgetMedianUs = 100;
constexpr int kGroups = 10;
constexpr int kPerGroup = 99;  // 10 groups + 990 leaves = 1,000 nodes under the scene
constexpr int kActions = 200;
constexpr int kWarmFrames = 120;
constexpr float kDt = 1 / 60.f;

// A director on the headless renderer running a scene of 1,000 nodes: ten layers of 99
// leaves, alternately sprites (one shared 32 x 32 picture) and colour layers. With
// animated, 200 leaves run endless actions (half move back and forth, half spin).
struct Frame {
    HeadlessRenderer renderer;
    int nodes = 0;
    int actions = 0;

    explicit Frame(bool animated) {
        Director::destroy();
        setLogSink([](const std::string&) {});
        Director* d = Director::get();
        d->setFrameSize(Size(768, 1024));
        d->setDesignResolutionSize(768, 1024, ResolutionPolicy::ShowAll);
        d->setRenderer(&renderer);

        std::vector<std::uint8_t> pixels(32 * 32 * 4, 200);
        Texture* picture = Texture::createFromPixels(pixels.data(), 32, 32);
        Scene* scene = Scene::create();
        for (int g = 0; g < kGroups; ++g) {
            Layer* group = Layer::create();
            group->setPosition(Vec2(0, static_cast<float>(g) * 100));
            scene->addChild(group, g % 3 - 1);
            ++nodes;
            for (int i = 0; i < kPerGroup; ++i) {
                Node* leaf = nullptr;
                if (i % 2 == 0 && picture)
                    leaf = Sprite::createWithTexture(picture);
                else
                    leaf = LayerColor::create(Color4{40, 80, 120, 255}, 24, 24);
                leaf->setPosition(Vec2(static_cast<float>(i % 33) * 23, static_cast<float>(i / 33) * 30));
                group->addChild(leaf, i % 4);
                ++nodes;
                if (animated && actions < kActions && i % 5 == 0) {
                    if (actions % 2 == 0)
                        leaf->runAction(RepeatForever::create(
                            Sequence::create(MoveBy::create(0.5f, Vec2(12, 0)), MoveBy::create(0.5f, Vec2(-12, 0)))));
                    else
                        leaf->runAction(RepeatForever::create(RotateBy::create(2, 360)));
                    ++actions;
                }
            }
        }
        d->runWithScene(scene);
        for (int i = 0; i < kWarmFrames; ++i) d->mainLoop(kDt);
    }
    ~Frame() {
        Director::destroy();
        drainAutoreleasePool();
        setLogSink(nullptr);
    }
};

void BM_Frame1000Nodes200Actions(benchmark::State& state) {
    Frame f(true);
    Director* d = Director::get();
    std::vector<double> samples;
    samples.reserve(1 << 20);
    std::uint64_t allocsBefore = qvbench::allocationCount();
    std::uint64_t frames = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        d->mainLoop(kDt);
        auto t1 = std::chrono::steady_clock::now();
        ++frames;
        if (samples.size() < samples.capacity()) samples.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
    }
    std::uint64_t allocs = qvbench::allocationCount() - allocsBefore;
    std::sort(samples.begin(), samples.end());
    double median = samples.empty() ? 0 : samples[samples.size() / 2];
    state.counters["nodes"] = f.nodes;
    state.counters["actions"] = f.actions;
    qvbench::record(state, "median_us", median, {kBudgetMedianUs, "us"});
    state.counters["allocs_per_frame"] = frames ? static_cast<double>(allocs) / static_cast<double>(frames) : 0;
    state.counters["quads_per_frame"] =
        frames ? static_cast<double>(f.renderer.stats().quads) / static_cast<double>(f.renderer.getFramesDrawn()) : 0;
}
BENCHMARK(BM_Frame1000Nodes200Actions)->Unit(benchmark::kMicrosecond);

void BM_StaticFrameAllocations(benchmark::State& state) {
    // The counter must see allocations at all, or a zero would prove nothing.
    std::uint64_t probe = qvbench::allocationCount();
    auto* p = new std::vector<int>(3);
    benchmark::DoNotOptimize(p);
    delete p;
    if (qvbench::allocationCount() == probe) {
        state.SkipWithError("the allocation counter is not linked in");
        return;
    }
    Frame f(false);
    Director* d = Director::get();
    std::uint64_t allocsBefore = qvbench::allocationCount();
    std::uint64_t frames = 0;
    for (auto _ : state) {
        d->mainLoop(kDt);
        ++frames;
    }
    std::uint64_t allocs = qvbench::allocationCount() - allocsBefore;
    double perFrame = frames ? static_cast<double>(allocs) / static_cast<double>(frames) : 0;
    state.counters["nodes"] = f.nodes;
    qvbench::record(state, "allocs_per_frame", perFrame, {0, "allocs"});
}
BENCHMARK(BM_StaticFrameAllocations)->Unit(benchmark::kMicrosecond);

}  // namespace

QV_BENCH_MAIN();
