// The ranking screen with 100 rows, the game launched as the host launches it (720 x 1280,
// bucket 0) with the generated content.
// - A ranking answer of 100 rows handled on the main thread: decoded, 100 rows built, the
//   table rebuilt with the rows in view (each a strip and three labels). Budget: median at
//   most 2 ms.
// - A frame while the table glides after a flick: the glide step, rows entering and leaving
//   the view, the clipped visit and the draw submission to the headless renderer. Budget:
//   median frame at most 150 µs.
// - The glide in the desktop window (SDL's renderer, presented): 95th-percentile frame at
//   most 3 ms.

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

#include "backends/headless/HeadlessRenderer.h"
#include "base/Log.h"
#include "base/Object.h"
#include "core/Director.h"
#include "services/HttpClient.h"
#include "services/KeyValueStore.h"
#include "widgets/TableView.h"

#include "Classes/BlockingLayers.h"
#include "Classes/HostEntries.h"
#include "Classes/QVGameManager.h"
#include "Classes/QVRankScene.h"
#include "Classes/QuorvixScene.h"
#include "support/BudgetReport.h"
#include "support/DesktopWindow.h"
#include "support/GameBench.h"
#include "support/GlideFrames.h"
#include "support/TableFlick.h"

namespace {

using namespace kite;

constexpr double kFrameBudgetUs = 150;
constexpr double kAnswerBudgetMs = 2;
constexpr int kWidth = 720, kHeight = 1280;
constexpr float kDt = 1 / 60.f;
// The desktop window's glides: flicks, and the budget of their frames.
constexpr int kWindowFlicks = 10;
constexpr double kWindowFrameBudgetMs = 3;
constexpr int kRows = 100;

// 100 rows with names of every length; `first` numbers the players, so a new first gives
// texts the screen has not drawn yet.
std::string rankingAnswer(int first) {
    std::string s = R"({"msg":"Success","users":[)";
    for (int i = 0; i < kRows; ++i) {
        const std::string id = std::to_string(first + i);
        s += (i ? "," : "");
        s += R"({"userId":")" + id + R"(","rank":")" + std::to_string(i + 1) + R"(","name":"Player )" + id +
             (i % 3 == 0 ? " of the league" : "") + R"(","score":")" + std::to_string(250000 - 997 * i) + R"("})";
    }
    return s + "]}";
}

HttpResponse* answerOf(const std::string& body) {
    auto* r = new HttpResponse();
    r->succeeded_ = true;
    r->code_ = 200;
    r->data_.assign(body.begin(), body.end());
    return r;
}

// The launched game showing the ranking screen with 100 rows.
struct RankScreen {
    qvbench::TempDataDir box{"rank-bench"};
    QVRankScene* screen = nullptr;
    Ptr<HttpResponse> answer;

    RankScreen() {
        setLogSink([](const std::string&) {});
        qvbench::prepareGameLaunch(box.path());
        HostEntries::rendererInit(kWidth, kHeight);
        HostEntries::renderFrame(kDt);
        // Signed in; offline for the host, so the screen sends nothing of its own.
        KeyValueStore* store = KeyValueStore::get();
        store->setString("userid", "700");
        store->setString("apiKey", "K1");
        store->setString("facebookid", "1000123");
        if (QVGameManager* m = QVGameManager::sharedManager()) m->isMultiplayer = false;
        replaceScreenWithoutTransition(QVRankScene::scene());
        for (int i = 0; i < 10; ++i) HostEntries::renderFrame(kDt);
        Scene* running = Director::get()->getRunningScene();
        if (running && !running->getChildren().empty())
            screen = dynamic_cast<QVRankScene*>(running->getChildren().front());
        if (!screen) return;
        // The no-network dialog of an offline start is not what is measured.
        for (Node* child : std::vector<Node*>(screen->getChildren().begin(), screen->getChildren().end()))
            if (dynamic_cast<BlockingLayer*>(child)) child->removeFromParent(true);
        answer = answerOf(rankingAnswer(5000));
        answer->release();  // the Ptr holds the one reference
        screen->onLoadedRankList(nullptr, answer.get());
        for (int i = 0; i < 30; ++i) HostEntries::renderFrame(kDt);
    }
    ~RankScreen() {
        answer = nullptr;
        qvbench::tearDownGame();
        setLogSink(nullptr);
    }

    void flick() { flick_(screen->tableView); }

private:
    qvbench::TableFlick flick_{kWidth, kHeight, 300, 200};
};

void BM_RankingGlidingFrame(benchmark::State& state) {
    if (!qvbench::haveGameContent()) {
        state.SkipWithError("no generated content (make content)");
        return;
    }
    RankScreen s;
    if (!s.screen || s.screen->rows.size() != static_cast<std::size_t>(kRows)) {
        state.SkipWithError("the screen did not show the 100 rows");
        return;
    }
    qvbench::GlideFrames frames;
    for (auto _ : state)
        if (!frames.step(state, s.screen->tableView, [&] { s.flick(); })) break;
    frames.record(state, "median_us", kFrameBudgetUs);
}
BENCHMARK(BM_RankingGlidingFrame)->Unit(benchmark::kMicrosecond);

// range(0): 0 the same rows again (the player switching back to a list), 1 new players.
void BM_RankingAnswerOf100RowsRebuildsTheTable(benchmark::State& state) {
    if (!qvbench::haveGameContent()) {
        state.SkipWithError("no generated content (make content)");
        return;
    }
    const bool newPlayers = state.range(0) == 1;
    RankScreen s;
    if (!s.screen) {
        state.SkipWithError("the screen did not come up");
        return;
    }
    std::vector<double> ms;
    ms.reserve(1 << 16);
    int first = 10000;
    for (auto _ : state) {
        state.PauseTiming();
        Ptr<HttpResponse> fresh;
        if (newPlayers) {
            fresh = answerOf(rankingAnswer(first));
            fresh->release();
            first += kRows;
        }
        state.ResumeTiming();
        auto t0 = std::chrono::steady_clock::now();
        s.screen->onLoadedRankList(nullptr, fresh ? fresh.get() : s.answer.get());
        auto t1 = std::chrono::steady_clock::now();
        if (s.screen->rows.size() != static_cast<std::size_t>(kRows) || s.screen->tableView->usedCells().empty()) {
            state.SkipWithError("the answer did not list the 100 rows");
            break;
        }
        if (ms.size() < ms.capacity()) ms.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
        state.PauseTiming();
        fresh = nullptr;
        drainAutoreleasePool();
        state.ResumeTiming();
    }
    qvbench::recordMedian(state, newPlayers ? "median_ms_new_players" : "median_ms_same_rows", ms,
                          {kAnswerBudgetMs, "ms"});
    state.counters["rows_in_view"] = static_cast<double>(s.screen->tableView->usedCells().size());
}
BENCHMARK(BM_RankingAnswerOf100RowsRebuildsTheTable)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The same glide in the desktop's window at 720 x 1280: drawn by SDL's renderer and
// presented, as a player sees it. Budget: the 95th percentile of the frames of
// ten flicks at most 3 ms.
void BM_RankingGlideInTheDesktopWindow(benchmark::State& state) {
    if (!qvbench::haveGameContent()) {
        state.SkipWithError("no generated content (make content)");
        return;
    }
    qvbench::DesktopWindow window;
    if (!window.open(state, kWidth, kHeight)) return;
    std::vector<double> ms;
    bool shown = false;
    {
        RankScreen s;
        shown = s.screen && s.screen->rows.size() == static_cast<std::size_t>(kRows);
        if (shown)
            for (auto _ : state) ms = qvbench::windowGlide(kWindowFlicks, s.screen->tableView, [&] { s.flick(); });
    }
    qvbench::recordWindowGlide(state, shown, "the screen did not show the 100 rows", ms, kWindowFrameBudgetMs);
}
BENCHMARK(BM_RankingGlideInTheDesktopWindow)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

QV_BENCH_MAIN();
