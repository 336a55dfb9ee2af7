// One frame of the chapter selection while its pages glide after a flick: the glide step,
// the delegate's dots, the clipped visit of 16 chapter buttons, dots, arrows, bar and
// background, and the draw submission to the headless renderer. The game is launched as the
// host launches it (720 x 1280, bucket 0) with the generated content, and the flick comes
// through the host's touch entries, starting on a chapter button as a player's would.
// Budget: the median gliding frame at most 150 µs.

#include <benchmark/benchmark.h>


#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "base/Log.h"
#include "base/Object.h"
#include "core/Director.h"
#include "services/FileUtils.h"

#include "Classes/HostEntries.h"
#include "Classes/QVChapterSelectionScene.h"
#include "Classes/QVGameManager.h"
#include "Classes/QVScrollView.h"
#include "Classes/QuorvixScene.h"
#include "Classes/ScrollableMenu.h"
#include "support/BudgetReport.h"
#include "support/GameBench.h"

namespace {

using namespace kite;

constexpr double kBudgetUs = 150;
constexpr int kWidth = 720, kHeight = 1280;
constexpr float kDt = 1 / 60.f;
// The flick: this many pixels per frame over a few frames, then the finger lifts.
constexpr float kFlickStepPixels = 14;
constexpr int kFlickSteps = 6;

// The launched game showing the chapter selection, settled on its first page.
struct ChapterScreen {
    qvbench::TempDataDir box{"selection-bench"};
    QVChapterSelectionScene* screen = nullptr;

    ChapterScreen() {
        setLogSink([](const std::string&) {});
        qvbench::prepareGameLaunch(box.path());
        HostEntries::rendererInit(kWidth, kHeight);
        HostEntries::renderFrame(kDt);
        if (QVGameManager* manager = QVGameManager::sharedManager()) manager->isMultiplayer = false;
        replaceScreenWithoutTransition(QVChapterSelectionScene::scene());
        for (int i = 0; i < 30; ++i) HostEntries::renderFrame(kDt);
        Scene* running = Director::get()->getRunningScene();
        if (running && !running->getChildren().empty())
            screen = dynamic_cast<QVChapterSelectionScene*>(running->getChildren().front());
    }
    ~ChapterScreen() {
        qvbench::tearDownGame();
        setLogSink(nullptr);
    }

    bool gliding() const {
        return screen && screen->scrollView->isScheduled(selUpdate(&QVScrollView::deaccelerateScrolling));
    }
    // Lets the pages settle, then flicks them towards the other page, starting on the
    // second chapter button of the page in view.
    void flick() {
        for (int i = 0; i < 45; ++i) HostEntries::renderFrame(kDt);
        bool onFirst = screen->scrollView->getContentOffset().x > -QVScrollView::kPageWidth / 2;
        ScrollableMenu* menu = onFirst ? screen->firstPageMenu : screen->secondPageMenu;
        Node* button = menu->getChildByTag(onFirst ? 2 : 10);
        Vec2 world = button->convertToWorldSpace(Vec2(button->getContentSize().width / 2, button->getContentSize().height / 2));
        Size win = Director::get()->getWinSize();
        float toPixels = static_cast<float>(kWidth) / win.width;
        float x = world.x * toPixels, y = static_cast<float>(kHeight) - world.y * toPixels;
        float step = onFirst ? -kFlickStepPixels : kFlickStepPixels;
        HostEntries::touchesBegin(0, x, y);
        HostEntries::renderFrame(kDt);
        for (int i = 0; i < kFlickSteps; ++i) {
            x += step;
            HostEntries::touchesMove(0, x, y);
            HostEntries::renderFrame(kDt);
        }
        HostEntries::touchesEnd(0, x, y);
    }
};

void BM_ChapterSelectionGlidingFrame(benchmark::State& state) {
    if (!qvbench::haveGameContent()) {
        state.SkipWithError("no generated content (make content)");
        return;
    }
    ChapterScreen s;
    if (!s.screen) {
        state.SkipWithError("the chapter selection did not come up");
        return;
    }
    std::vector<double> us;
    us.reserve(1 << 20);
    int flicks = 0;
    for (auto _ : state) {
        if (!s.gliding()) {
            state.PauseTiming();
            s.flick();
            ++flicks;
            state.ResumeTiming();
            if (!s.gliding()) {
                state.SkipWithError("the flick did not start a glide");
                break;
            }
        }
        auto t0 = std::chrono::steady_clock::now();
        HostEntries::renderFrame(kDt);
        auto t1 = std::chrono::steady_clock::now();
        if (us.size() < us.capacity()) us.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
    }
    std::sort(us.begin(), us.end());
    double median = us.empty() ? 0 : us[us.size() / 2];
    qvbench::record(state, "median_us", median, {kBudgetUs, "us"});
    state.counters["p95_us"] = us.empty() ? 0 : us[us.size() * 95 / 100];
    state.counters["flicks"] = flicks;
}
BENCHMARK(BM_ChapterSelectionGlidingFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

QV_BENCH_MAIN();
