// Playing a level as tour entries: the loading screen part-way through its bar; the quiz
// on an arithmetic question, the moment after a correct answer (the "+N" and the coin in
// flight), the coin dialog and the pause confirmation, the clock run out; the longest question of the banks;
// a "Geometry" question with its picture; the level-completed screen with no, one and
// three stars once the stars and the points have finished; and the chapter-completed
// screen after its badge animation.
// Questions come from the generated banks and the shuffles from a fixed seed, so every
// run shows the same questions and pictures.

#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>

#include "core/Director.h"

#include "Classes/Dialogs.h"
#include "Classes/HostEntries.h"
#include "Classes/MenuItems.h"
#include "Classes/QVChapterCompletedscene.h"
#include "Classes/QVGameManager.h"
#include "Classes/QVLevelCompletedScene.h"
#include "Classes/QVLoadingScene.h"
#include "Classes/QVQuestionBankScene.h"
#include "tour/GameTour.h"
#include "tour/Tour.h"

namespace {

constexpr long kSeed = 20240611;

// A fresh game for the frame in single player on `chapter`, 0-based `level`, its questions
// loaded, and the shuffles on a fixed seed.
QVGameManager* launchGame(const qvtour::Frame& f, const std::string& chapter, int level) {
    qvtour::launchGame(f);
    // The launch seeds the generator from the clock; the tour wants the same round each run.
    srand48(kSeed);
    QVGameManager* manager = QVGameManager::sharedManager();
    if (!manager) return nullptr;
    manager->isMultiplayer = false;
    manager->currentChapter = chapter;
    // Too few for extra time, so the coin dialog is what the offer brings up.
    manager->coins = 3;
    if (!manager->loadAllQuestionsForLevel(level)) std::fprintf(stderr, "tour: no questions for %s\n", chapter.c_str());
    return manager;
}

template <class Screen>
Screen* runningScreen() {
    kite::Scene* running = kite::Director::get()->getRunningScene();
    if (!running || running->getChildren().empty()) return nullptr;
    return dynamic_cast<Screen*>(running->getChildren().front());
}

void runFrames(float seconds) {
    for (int i = static_cast<int>(seconds * 60 + 0.5f); i > 0; --i) kite::Director::get()->mainLoop(1.0f / 60);
}

// --- Loading --------------------------------------------------------------------------

kite::Scene* setUpLoading(const qvtour::Frame& f) {
    launchGame(f, "Fraction", 2);
    if (kite::Scene* loading = QVLoadingScene::sceneWithQuiz("FRACTIONS", "Level  3", ""))
        replaceScreenWithoutTransition(loading);
    return nullptr;
}

// --- The quiz ---------------------------------------------------------------------------

kite::Scene* setUpQuiz(const qvtour::Frame& f) {
    launchGame(f, "Addition", 4);
    if (kite::Scene* quiz = QVQuestionBankScene::scene()) replaceScreenWithoutTransition(quiz);
    return nullptr;
}

kite::Scene* setUpGeometryQuiz(const qvtour::Frame& f) {
    launchGame(f, "Geometry", 2);
    if (kite::Scene* quiz = QVQuestionBankScene::scene()) replaceScreenWithoutTransition(quiz);
    return nullptr;
}

// The longest question of the banks (four lines) as the first of the round.
kite::Scene* setUpLongQuestion(const qvtour::Frame& f) {
    QVGameManager* manager = launchGame(f, "Fraction", 9);
    kite::Scene* scene = QVQuestionBankScene::scene();
    if (!manager || !scene) return nullptr;
    replaceScreenWithoutTransition(scene);
    if (auto* quiz = dynamic_cast<QVQuestionBankScene*>(scene->getChildren().front())) {
        std::swap(manager->questions[0], manager->questions[static_cast<std::size_t>(quiz->round().questionOrder(0))]);
        quiz->presentQuestion();
    }
    return nullptr;
}

void answerCorrectly() {
    auto* quiz = runningScreen<QVQuestionBankScene>();
    if (!quiz) return;
    for (std::size_t k = 0; k < 4; ++k)
        if (quiz->round().optionTexts()[k] == quiz->round().correctAnswerText()) {
            quiz->checkForCorrectAnswer(quiz->answerButtons[k]);
            return;
        }
}

// The next question, and the offer of extra time taken with too few coins.
void openCoinDialog() {
    auto* quiz = runningScreen<QVQuestionBankScene>();
    if (!quiz) return;
    runFrames(2.0f);
    quiz->getMoreTime(nullptr);
}

// The coin dialog closed, then the back key.
void openPauseDialog() {
    auto* quiz = runningScreen<QVQuestionBankScene>();
    if (!quiz) return;
    if (quiz->coinDialog) quiz->buyCoins(quiz->coinDialog->closeButton);
    runFrames(0.2f);
    HostEntries::handleBackButton();
}

// The clock run out in whole seconds (one frame a second is enough for it); the picture
// is taken as the "TimeOut" word has nearly finished growing.
void runClockOut() {
    for (int i = 0; i <= QVQuizRound::kSecondsPerQuestion; ++i) kite::Director::get()->mainLoop(1.0f);
}

// --- Level and chapter completed ------------------------------------------------------

template <int Score, int Correct, int Wrong>
kite::Scene* setUpLevelCompleted(const qvtour::Frame& f) {
    launchGame(f, "Multiplication", 5);
    if (kite::Scene* done = QVLevelCompletedScene::scene(Score, Correct, Wrong)) replaceScreenWithoutTransition(done);
    return nullptr;
}

kite::Scene* setUpChapterCompleted(const qvtour::Frame& f) {
    launchGame(f, "Multiplication", 9);  // the longest chapter name
    if (kite::Scene* cleared = QVChapterCompletedscene::scene()) replaceScreenWithoutTransition(cleared);
    return nullptr;
}

qvtour::Registration loadingEntry({"QVLoadingScene", setUpLoading, {{"", nullptr, 1.4f}}});
qvtour::Registration quizEntry({"QVQuestionBankScene",
                                setUpQuiz,
                                {{"", nullptr, 1.0f},
                                 {"answered", answerCorrectly, 0.72f},
                                 {"coins", openCoinDialog, 0.5f},
                                 {"pause", openPauseDialog, 0.5f}}});
qvtour::Registration timeOutEntry({"QVQuestionBankScene-timeout", setUpQuiz, {{"", runClockOut, 1.8f}}});
qvtour::Registration geometryEntry({"QVQuestionBankScene-geometry", setUpGeometryQuiz, {{"", nullptr, 1.0f}}});
qvtour::Registration longEntry({"QVQuestionBankScene-long", setUpLongQuestion, {{"", nullptr, 1.0f}}});
qvtour::Registration noStarEntry({"QVLevelCompletedScene-0star", setUpLevelCompleted<0, 0, 10>, {{"", nullptr, 2.5f}}});
qvtour::Registration oneStarEntry({"QVLevelCompletedScene-1star", setUpLevelCompleted<480, 4, 6>, {{"", nullptr, 2.5f}}});
qvtour::Registration threeStarEntry(
    {"QVLevelCompletedScene-3star", setUpLevelCompleted<2350, 10, 0>, {{"", nullptr, 2.5f}}});
qvtour::Registration chapterEntry({"QVChapterCompletedscene", setUpChapterCompleted, {{"", nullptr, 3.0f}}});

}  // namespace
