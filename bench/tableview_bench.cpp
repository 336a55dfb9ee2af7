// A table view of 10,000 rows scrolled frame by frame in the headless engine.
// Budgets: one frame of scrolling (offset change, cell recycling, timers, drawing) costs at
// most 50 us, and only the visible cells plus a small reuse pool exist. Steady frames
// should allocate nothing; the particle system shares the allocation counter here for the
// same promise.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "backends/headless/HeadlessRenderer.h"
#include "base/Log.h"
#include "core/Director.h"
#include "render/Sprite.h"
#include "render/Texture.h"
#include "scene/Scene.h"
#include "support/AllocCounter.h"
#include "support/BudgetReport.h"
#include "widgets/ParticleSystem.h"
#include "widgets/TableView.h"

namespace {

using namespace kite;

constexpr double kBudgetUs = 50.0;
constexpr unsigned kRows = 10000;
constexpr float kRowHeight = 150;
const Size kView(768, 900);  // six rows, seven while between two
constexpr std::size_t kMaxLiveCells = 7 + 7;  // visible plus the reuse pool

int gLiveCells = 0;

class BenchCell : public TableViewCell {
public:
    static BenchCell* create(Texture* background) {
        auto* c = new BenchCell();
        c->init();
        Sprite* bg = Sprite::createWithTexture(background);
        bg->setAnchorPoint(Vec2(0, 0));
        c->addChild(bg);
        c->setContentSize(bg->getContentSize());
        c->autorelease();
        return c;
    }
    BenchCell() { ++gLiveCells; }
    ~BenchCell() override { --gLiveCells; }
};

class Rows : public TableViewDataSource {
public:
    Ptr<Texture> background;
    Size cellSizeForTable(TableView*) override { return {768, kRowHeight}; }
    unsigned numberOfCellsInTableView(TableView*) override { return kRows; }
    TableViewCell* tableCellAtIndex(TableView* t, unsigned) override {
        TableViewCell* c = t->dequeueCell();
        return c ? c : BenchCell::create(background.get());
    }
};

// One running scene holding the table, shared by the benchmarks.
struct Stage {
    HeadlessRenderer renderer;
    Rows rows;
    TableView* table = nullptr;

    Stage() {
        setLogSink([](const std::string&) {});
        Director* d = Director::get();
        d->setFrameSize(Size(768, 1024));
        d->setDesignResolutionSize(768, 1024, ResolutionPolicy::ShowAll);
        d->setRenderer(&renderer);
        std::vector<unsigned char> px(768 * 150 * 4, 200);
        rows.background = Texture::createFromPixels(px.data(), 768, 150);
        Scene* s = Scene::create();
        table = TableView::create(&rows, kView);
        table->setPosition(0, 60);
        s->addChild(table);
        d->runWithScene(s);
        d->mainLoop(1 / 60.f);
    }
    ~Stage() {
        Director::destroy();
        drainAutoreleasePool();
        setLogSink(nullptr);
    }
};

Stage& stage() {
    static Stage s;
    return s;
}

// Distance scrolled per frame: a brisk flick, not a whole number of rows.
constexpr float kStep = 37;

void report(benchmark::State& state, std::size_t liveMost, double allocsPerFrame) {
    qvbench::recordIterationTime(state, "frame_us", {kBudgetUs, "us"});
    qvbench::record(state, "live_cells_max", static_cast<double>(liveMost),
                    {static_cast<double>(kMaxLiveCells), "cells"});
    state.counters["allocs_per_frame"] = allocsPerFrame;
}

// Frames of dragging: the offset moves every frame; cells are recycled as rows pass.
void BM_TableScrollFrame(benchmark::State& state) {
    Stage& st = stage();
    Director* d = Director::get();
    const float top = st.table->minContainerOffset().y;
    float dist = 0;
    std::size_t liveMost = 0;
    auto frame = [&] {
        dist += kStep;
        if (dist > kRows * kRowHeight - kView.height) dist = 0;
        st.table->setContentOffset(Vec2(0, top + dist));
        d->mainLoop(1 / 60.f);
    };
    for (int i = 0; i < 120; ++i) frame();  // warm: the pool is full
    for (auto _ : state) {
        frame();
        if (static_cast<std::size_t>(gLiveCells) > liveMost) liveMost = static_cast<std::size_t>(gLiveCells);
    }
    std::uint64_t before = qvbench::allocationCount();
    for (int i = 0; i < 600; ++i) frame();
    report(state, liveMost, static_cast<double>(qvbench::allocationCount() - before) / 600);
}
BENCHMARK(BM_TableScrollFrame)->Unit(benchmark::kMicrosecond);

// Frames of an animated scroll across the whole table (the glide and spring-back path).
void BM_TableAnimatedFrame(benchmark::State& state) {
    Stage& st = stage();
    Director* d = Director::get();
    const Vec2 top = st.table->minContainerOffset();
    const Vec2 bottom = st.table->maxContainerOffset();
    bool down = true;
    std::size_t liveMost = 0;
    auto frame = [&] {
        if (!st.table->isScrolling()) {
            st.table->setContentOffsetInDuration(down ? bottom : top, 20.0f);
            down = !down;
        }
        d->mainLoop(1 / 60.f);
    };
    for (int i = 0; i < 120; ++i) frame();
    for (auto _ : state) {
        frame();
        if (static_cast<std::size_t>(gLiveCells) > liveMost) liveMost = static_cast<std::size_t>(gLiveCells);
    }
    std::uint64_t before = qvbench::allocationCount();
    for (int i = 0; i < 600; ++i) frame();
    report(state, liveMost, static_cast<double>(qvbench::allocationCount() - before) / 600);
}
BENCHMARK(BM_TableAnimatedFrame)->Unit(benchmark::kMicrosecond);

// Reloading all 10,000 rows (row sizes asked again, visible cells refilled).
void BM_TableReload(benchmark::State& state) {
    Stage& st = stage();
    for (auto _ : state) {
        st.table->reloadData();
        drainAutoreleasePool();
    }
    state.counters["live_cells"] = gLiveCells;
}
BENCHMARK(BM_TableReload)->Unit(benchmark::kMicrosecond);

// A full pool of 500 particles stepped and drawn (outside any scene, so only the particle
// work is timed).
void BM_ParticleFrame(benchmark::State& state) {
    stage();  // a director and renderer exist
    ParticleConfig c;
    c.maxParticles = 500;
    c.lifespan = 1;
    c.lifespanVariance = 0.2f;
    c.speed = 80;
    c.angleVariance = 180;
    c.gravity = {0, -50};
    c.startSize = 12;
    c.finishSize = 4;
    c.startColor = {1, 1, 0.5f, 1};
    c.finishColor = {1, 0.5f, 0, 0};
    c.rotationEnd = 360;
    Ptr<ParticleSystem> p(ParticleSystem::createWithConfig(c));
    HeadlessRenderer& r = stage().renderer;
    for (int i = 0; i < 120; ++i) p->update(1 / 60.f);
    for (auto _ : state) {
        p->update(1 / 60.f);
        p->draw(r, Affine::identity());
    }
    std::uint64_t before = qvbench::allocationCount();
    for (int i = 0; i < 600; ++i) {
        p->update(1 / 60.f);
        p->draw(r, Affine::identity());
    }
    double allocs = static_cast<double>(qvbench::allocationCount() - before) / 600;
    state.counters["particles"] = p->getParticleCount();
    state.counters["allocs_per_frame"] = allocs;
}
BENCHMARK(BM_ParticleFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

QV_BENCH_MAIN();
