// The multiplayer hub's games list with 50 games, the game launched as the host launches it
// (720 x 1280, bucket 0) with the generated content.
// - A frame while the list glides after a flick: the glide step, rows entering and leaving
//   the view (each with its row picture, profile picture, labels and buttons), the clipped
//   visit and the draw submission to the headless renderer. Budget: median frame at most
//   150 µs.
// - The poll's answer of 50 games handled on the main thread: decoded, 50 records built,
//   the list rebuilt with the rows in view. Budget: median at most 2 ms.
// - The glide in the desktop window (SDL's renderer, presented): 95th-percentile frame at
//   most 3 ms.

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

#include "base/Log.h"
#include "base/Object.h"
#include "core/Director.h"
#include "services/HttpClient.h"
#include "services/KeyValueStore.h"
#include "backends/headless/HeadlessRenderer.h"
#include "widgets/TableView.h"

#include "Classes/Challenge.h"
#include "Classes/GameProgressCell.h"
#include "Classes/HostEntries.h"
#include "Classes/QVGameManager.h"
#include "Classes/QVGameProgressScene.h"
#include "Classes/QVMultiPlayerScene.h"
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
constexpr int kGames = 50;
constexpr long long kNow = 1700000000;

// Games of every kind in turn, with long names and pictures; `first` numbers the opponents.
std::string gamesAnswer(int first = 5000) {
    std::string s = R"({"msg":"Success","games":[)";
    for (int i = 0; i < kGames; ++i) {
        const std::string id = std::to_string(first + i);
        const int kind = i % 5;
        const std::string turn = kind == 2 ? id : "700";
        std::string previous = "null";
        if (kind != 1) {
            previous.assign(1, '"');
            previous += std::to_string(900 + i);
            previous += '"';
        }
        const std::string userStatus = kind == 4 ? "0" : "1";
        const std::string opponentStatus = kind == 3 ? "0" : "1";
        s += (i ? "," : "");
        s += R"({"challengeId":")" + std::to_string(100 + i) + R"(","previousChallengeId":)" + previous +
             R"(,"turnId":")" + turn + R"(","win":")" + std::to_string(i % 7) + R"(","loss":")" +
             std::to_string(i % 4) + R"(","userId":")" + id + R"(","name":"Opponent number )" + id +
             R"( of the list","thumbnail":"pics.test/p)" + id + R"(.png","challengeStatus":"2","userStatus":")" +
             userStatus + R"(","opponentStatus":")" + opponentStatus + R"(","modifiedDate":")" +
             std::to_string(kNow - 3600 * i) + R"("})";
    }
    return s + R"(],"currentDate":")" + std::to_string(kNow) + R"("})";
}

HttpResponse* answerOf(const std::string& body) {
    auto* r = new HttpResponse();
    r->succeeded_ = true;
    r->code_ = 200;
    r->data_.assign(body.begin(), body.end());
    return r;
}

// The launched game showing the hub, its list registered and fed 50 games.
struct HubScreen {
    qvbench::TempDataDir box{"games-list-bench"};
    QVMultiPlayerScene* hub = nullptr;
    QVGameProgressScene* list = nullptr;
    Ptr<HttpResponse> answer;

    HubScreen() {
        setLogSink([](const std::string&) {});
        qvbench::prepareGameLaunch(box.path());
        HostEntries::rendererInit(kWidth, kHeight);
        HostEntries::renderFrame(kDt);
        // Signed in, so the answer's rows are the player's games; offline for the host, so
        // the list starts no poll of its own that could empty it meanwhile.
        KeyValueStore* store = KeyValueStore::get();
        store->setString("userid", "700");
        store->setString("apiKey", "K1");
        store->setString("facebookname", "Ada");
        replaceScreenWithoutTransition(QVMultiPlayerScene::scene());
        for (int i = 0; i < 10; ++i) HostEntries::renderFrame(kDt);
        Scene* running = Director::get()->getRunningScene();
        if (running && !running->getChildren().empty())
            hub = dynamic_cast<QVMultiPlayerScene*>(running->getChildren().front());
        if (!hub) return;
        list = hub->gameProgressScene;
        answer = answerOf(gamesAnswer());
        answer->release();  // the Ptr holds the one reference
        pollAnswered();
        for (int i = 0; i < 30; ++i) HostEntries::renderFrame(kDt);
    }
    ~HubScreen() {
        answer = nullptr;
        qvbench::tearDownGame();
        setLogSink(nullptr);
    }

    // One poll answer handled as the list's registered manager handles it.
    void pollAnswered(QVGameProgressScene* to = nullptr, HttpResponse* with = nullptr) {
        QVGameManager* m = QVGameManager::sharedManager();
        m->gameProgressScene = to ? to : list;
        m->challengeListActive = true;
        m->onGameRequestCompleted(nullptr, with ? with : answer.get());
        m->gameProgressScene = list;
    }
    // A flick on the left part of the rows (their pictures and names, no buttons), down the
    // list while it can go further, then back up.
    void flick() { flick_(list->table); }

private:
    qvbench::TableFlick flick_{kWidth, kHeight, 200, 200};
};

void BM_GamesListGlidingFrame(benchmark::State& state) {
    if (!qvbench::haveGameContent()) {
        state.SkipWithError("no generated content (make content)");
        return;
    }
    HubScreen s;
    if (!s.list || s.list->rows.size() != static_cast<std::size_t>(kGames)) {
        state.SkipWithError("the hub did not show the 50 games");
        return;
    }
    auto* renderer = dynamic_cast<HeadlessRenderer*>(Director::get()->getRenderer());
    const std::uint64_t drawnBefore = renderer ? renderer->getFramesDrawn() : 0;
    qvbench::GlideFrames frames;
    for (auto _ : state)
        if (!frames.step(state, s.list->table, [&] { s.flick(); })) break;
    frames.record(state, "median_us", kFrameBudgetUs);
    // Every measured frame was drawn (the flicks' own frames come on top).
    state.counters["frames_drawn"] = renderer ? static_cast<double>(renderer->getFramesDrawn() - drawnBefore) : 0;
}
BENCHMARK(BM_GamesListGlidingFrame)->Unit(benchmark::kMicrosecond);

// range(0): what the answer brings.
enum Answer {
    SameGames = 0,     // the games of the last poll again (every poll while nothing changes)
    NewOpponents = 1,  // 50 games against opponents the list has not shown yet
    FirstAnswer = 2,   // the first answer a new list gets: every text drawn for the first time
};

void BM_PollAnswerOf50GamesRebuildsTheList(benchmark::State& state) {
    if (!qvbench::haveGameContent()) {
        state.SkipWithError("no generated content (make content)");
        return;
    }
    const auto kind = static_cast<Answer>(state.range(0));
    HubScreen s;
    if (!s.list) {
        state.SkipWithError("the hub did not come up");
        return;
    }
    std::vector<double> ms;
    ms.reserve(1 << 16);
    int first = 10000;
    for (auto _ : state) {
        state.PauseTiming();
        Ptr<HttpResponse> fresh;
        Ptr<QVGameProgressScene> newList;
        if (kind == NewOpponents) {
            fresh = answerOf(gamesAnswer(first));
            fresh->release();
            first += kGames;
        } else if (kind == FirstAnswer) {
            newList = QVGameProgressScene::create();
        }
        QVGameProgressScene* target = newList ? newList.get() : s.list;
        state.ResumeTiming();
        auto t0 = std::chrono::steady_clock::now();
        s.pollAnswered(target, fresh.get());
        auto t1 = std::chrono::steady_clock::now();
        if (target->rows.size() != static_cast<std::size_t>(kGames) || target->table->usedCells().empty()) {
            state.SkipWithError("the answer did not list the 50 games");
            break;
        }
        if (ms.size() < ms.capacity()) ms.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
        state.PauseTiming();
        newList = nullptr;
        fresh = nullptr;
        drainAutoreleasePool();
        state.ResumeTiming();
    }
    const char* figure = kind == SameGames ? "median_ms_same_games"
                         : kind == NewOpponents ? "median_ms_new_opponents"
                                                : "median_ms_first_answer";
    qvbench::recordMedian(state, figure, ms, {kAnswerBudgetMs, "ms"});
    state.counters["rows_in_view"] = static_cast<double>(s.list->table->usedCells().size());
}
BENCHMARK(BM_PollAnswerOf50GamesRebuildsTheList)
    ->Arg(SameGames)
    ->Arg(NewOpponents)
    ->Arg(FirstAnswer)
    ->Unit(benchmark::kMillisecond);

// The same glide in the desktop's window at 720 x 1280: drawn by SDL's renderer and
// presented, as a player sees it. Budget: the 95th percentile of the frames of
// ten flicks at most 3 ms.
void BM_GamesListGlideInTheDesktopWindow(benchmark::State& state) {
    if (!qvbench::haveGameContent()) {
        state.SkipWithError("no generated content (make content)");
        return;
    }
    qvbench::DesktopWindow window;
    if (!window.open(state, kWidth, kHeight)) return;
    std::vector<double> ms;
    bool shown = false;
    {
        HubScreen s;
        shown = s.list && s.list->rows.size() == static_cast<std::size_t>(kGames);
        if (shown)
            for (auto _ : state) ms = qvbench::windowGlide(kWindowFlicks, s.list->table, [&] { s.flick(); });
    }
    qvbench::recordWindowGlide(state, shown, "the hub did not show the 50 games", ms, kWindowFrameBudgetMs);
}
BENCHMARK(BM_GamesListGlideInTheDesktopWindow)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

QV_BENCH_MAIN();
