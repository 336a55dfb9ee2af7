// The quiz with the generated content, headless, at a bucket-0 phone size (720 x 1280):
// (a) one frame of the quiz screen while a correct answer pays out: the spinning coin on
//     its way to the coin column and the score counting up (timers, actions, visit and
//     draw submission). Budget: the median frame at most 200 µs.
// (b) loadAllQuestionsForLevel for the largest question file of the resources (read,
//     parse, copy one level's 15 questions). Budget: the median load at most 2 ms.

#include <benchmark/benchmark.h>


#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "backends/headless/HeadlessRenderer.h"
#include "base/Log.h"
#include "base/Object.h"
#include "core/Director.h"
#include "services/FileUtils.h"

#include "Classes/HostEntries.h"
#include "Classes/QVGameManager.h"
#include "Classes/QVQuestionBankScene.h"
#include "Classes/QVcoin.h"
#include "Classes/QuorvixScene.h"
#include "support/BudgetReport.h"
#include "support/GameBench.h"

namespace {

using namespace kite;

constexpr double kFrameBudgetUs = 200;
constexpr double kLoadBudgetMs = 2;
constexpr int kWidth = 720, kHeight = 1280;
constexpr float kDt = 1.0f / 60;
// After a correct tap the coin leaves at 0.5 s and arrives at 1.0 s; the "+N" arrives at
// 0.8 s and the score counts up until about 1.8 s. The timed frames are those in between.
constexpr float kPayoutStart = 0.5f;
constexpr float kPayoutEnd = 1.8f;

// The chapter whose question file is the largest in the resources, or "".
std::string largestQuestionChapter(std::uintmax_t& bytes) {
    const std::string suffix = "Questions.json";
    std::string best;
    bytes = 0;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(qvbench::resourcesDir(), ec)) {
        std::string name = entry.path().filename().string();
        if (name.size() <= suffix.size() || name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
            continue;
        std::uintmax_t size = entry.file_size(ec);
        if (!ec && size > bytes) {
            bytes = size;
            best = name.substr(0, name.size() - suffix.size());
        }
    }
    return best;
}

// The game launched as the host launches it, on the headless renderer, with a private
// writable directory; gone again at the end.
struct Game {
    qvbench::TempDataDir data{"quiz-bench"};
    HeadlessRenderer renderer;

    Game() {
        setLogSink([](const std::string&) {});
        qvbench::prepareGameLaunch(data.path());
        Director::get()->setRenderer(&renderer);
        HostEntries::rendererInit(kWidth, kHeight);
        HostEntries::renderFrame(kDt);
    }
    ~Game() {
        qvbench::tearDownGame();
        setLogSink(nullptr);
    }

    static void frames(float seconds) {
        for (int i = static_cast<int>(seconds / kDt + 0.5f); i > 0; --i) HostEntries::renderFrame(kDt);
    }

    // A new single-player round of Addition level 5 as the running screen, on stage.
    static QVQuestionBankScene* newRound() {
        QVGameManager* manager = QVGameManager::sharedManager();
        manager->isMultiplayer = false;
        manager->currentChapter = "Addition";
        if (!manager->loadAllQuestionsForLevel(4)) return nullptr;
        Scene* scene = QVQuestionBankScene::scene();
        if (!scene) return nullptr;
        replaceScreenWithoutTransition(scene);
        frames(0.6f);  // on stage, the question text grown in
        Scene* running = Director::get()->getRunningScene();
        if (!running || running->getChildren().empty()) return nullptr;
        return dynamic_cast<QVQuestionBankScene*>(running->getChildren().front());
    }

    static bool answerCorrectly(QVQuestionBankScene* quiz) {
        for (std::size_t k = 0; k < 4; ++k)
            if (quiz->round().optionTexts()[k] == quiz->round().correctAnswerText()) {
                quiz->checkForCorrectAnswer(quiz->answerButtons[k]);
                return true;
            }
        return false;
    }
};

bool coinInFlight(Node* node) {
    if (dynamic_cast<QVcoin*>(node)) return true;
    for (Node* child : node->getChildren())
        if (coinInFlight(child)) return true;
    return false;
}

void BM_QuizFrameDuringPayout(benchmark::State& state) {
    if (!qvbench::haveGameContent()) {
        state.SkipWithError("no generated content (make content)");
        return;
    }
    Game game;
    Ptr<QVQuestionBankScene> quiz = Game::newRound();
    if (!quiz) {
        state.SkipWithError("the quiz could not be started");
        return;
    }
    std::vector<double> us;
    us.reserve(1 << 16);
    float sinceTap = kPayoutEnd;  // no payout running yet
    int coinFrames = 0, countUpFrames = 0, payouts = 0;
    for (auto _ : state) {
        if (sinceTap >= kPayoutEnd) {
            // Untimed: on to the next question (or a new round) and a correct answer.
            // A round is started afresh before its last question, so that the timed screen
            // is always the quiz and never the level-completed screen after it.
            Game::frames(2.0f - sinceTap + 0.6f);
            if (quiz->round().questionIndex() >= quiz->round().length() - 1 || !quiz->round().answerAllowed())
                quiz = Game::newRound();
            if (!quiz || !quiz->round().answerAllowed() || !Game::answerCorrectly(quiz.get())) {
                state.SkipWithError("no question to answer");
                break;
            }
            ++payouts;
            Game::frames(kPayoutStart);
            sinceTap = kPayoutStart;
        }
        const std::string scoreBefore = quiz->scoreLabel->getString();
        auto t0 = std::chrono::steady_clock::now();
        HostEntries::renderFrame(kDt);
        auto t1 = std::chrono::steady_clock::now();
        double frameUs = std::chrono::duration<double, std::micro>(t1 - t0).count();
        state.SetIterationTime(frameUs / 1e6);
        if (us.size() < us.capacity()) us.push_back(frameUs);
        sinceTap += kDt;
        if (coinInFlight(quiz.get())) ++coinFrames;
        if (quiz->scoreLabel->getString() != scoreBefore) ++countUpFrames;
    }
    // The frames must have shown what they claim to time, once a whole payout was timed.
    const int payoutFrames = static_cast<int>((kPayoutEnd - kPayoutStart) / kDt);
    if (us.size() >= static_cast<std::size_t>(payoutFrames) && (coinFrames == 0 || countUpFrames == 0))
        state.SkipWithError("no coin or count-up in the timed frames");
    std::sort(us.begin(), us.end());
    double median = us.empty() ? 0 : us[us.size() / 2];
    qvbench::record(state, "median_us", median, {kFrameBudgetUs, "us"});
    state.counters["p95_us"] = us.empty() ? 0 : us[us.size() * 95 / 100];
    state.counters["payouts"] = payouts;
    state.counters["coin_frames"] = coinFrames;
    state.counters["countup_frames"] = countUpFrames;
}
BENCHMARK(BM_QuizFrameDuringPayout)->Unit(benchmark::kMicrosecond)->UseManualTime()->MinTime(2.0);

void BM_LoadLargestQuestionFile(benchmark::State& state) {
    std::uintmax_t bytes = 0;
    const std::string chapter = largestQuestionChapter(bytes);
    if (chapter.empty()) {
        state.SkipWithError("no question files (make content)");
        return;
    }
    Game game;
    QVGameManager* manager = QVGameManager::sharedManager();
    manager->currentChapter = chapter;
    std::vector<double> ms;
    ms.reserve(1 << 16);
    int level = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        bool ok = manager->loadAllQuestionsForLevel(level);
        auto t1 = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(ok);
        if (!ok) {
            state.SkipWithError("the level did not load");
            break;
        }
        if (ms.size() < ms.capacity()) ms.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
        level = (level + 1) % QVGameManager::kLevelsPerChapter;
    }
    if (manager->questions[QVGameManager::kQuestionsPerLevel - 1].question.empty())
        state.SkipWithError("the last question of the level is empty");
    std::sort(ms.begin(), ms.end());
    double median = ms.empty() ? 0 : ms[ms.size() / 2];
    qvbench::record(state, "median_ms", median, {kLoadBudgetMs, "ms"});
    state.counters["file_bytes"] = static_cast<double>(bytes);
    state.SetLabel(chapter + "Questions.json");
}
BENCHMARK(BM_LoadLargestQuestionFile)->Unit(benchmark::kMicrosecond);

}  // namespace

QV_BENCH_MAIN();
