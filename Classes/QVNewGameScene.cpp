/*
 * Lets the player pick how hard a multiplayer game will be and carries that choice through to the
 * quiz. Control runs one way: loadDifficulty stores the tapped button's tag in the manager's
 * active challenge, loadQuestionsFromServer asks the manager for the questions, and next builds
 * the quiz and passes it to the loading screen. The active challenge is the state these steps
 * share; loadDifficulty and next look it up afresh and return without a word when there is none.
 */
#include "Classes/QVNewGameScene.h"

#include "Protocol/Services.h"
#include "menu/Menu.h"

#include "Android/CommonUtils.h"
#include "Classes/CommonUtils.h"
#include "Classes/LayoutMetrics.h"
#include "Classes/QVGameManager.h"
#include "Classes/QVGameModeScene.h"
#include "Classes/QVLoadingScene.h"
#include "Classes/QVLog.h"
#include "Classes/QVMatchUp.h"
#include "Classes/QVQuestionBankScene.h"

using namespace kite;

namespace {

constexpr float kTitleSize = 40;
constexpr float kHeadingSize = 40;
constexpr float kNameSize = 30;
constexpr float kPanelsGap = 40;
constexpr float kHeadingDrop = 60;
constexpr float kFirstButtonDrop = 100;
constexpr float kButtonStep = 125;

// The row order is the difficulty: row 0 gets tag 1 and so difficulty id "1". Swapping rows would
// make a picture start another difficulty.
constexpr const char* kDifficultyButtons[3][2] = {
    {"multiplayer scene/easy_btn.png", "multiplayer scene/easy_btn.png"},
    {"multiplayer scene/medium_btn.png", "multiplayer scene/medium_btn_hvr.png"},
    {"multiplayer scene/hard_btn.png", "multiplayer scene/hard_btn_hvr.png"},
};

}  // namespace

Scene* QVNewGameScene::scene() { return sceneWithScreen<QVNewGameScene>(); }

QVNewGameScene* QVNewGameScene::create() { return createAutoreleased<QVNewGameScene>(); }

// An id that is not in the table gives the name of the table's first entry, so callers need no
// check of their own.
std::string QVNewGameScene::difficultyText(const std::string& difficultyId) {
    const protocol::Difficulty* d = protocol::findDifficulty(difficultyId);
    return std::string(d ? d->name : protocol::kDifficulties[0].name);
}

bool QVNewGameScene::init() {
    if (!QuorvixScene::init()) return false;
    QVGameManager* manager = QVGameManager::sharedManager();
    Challenge* challenge = manager ? manager->getActiveChallenge() : nullptr;

    TitledBar bar = qvmatchup::addMultiplayerFrame(this, kTitleSize);
    qvmatchup::addBarButton(bar, qvmatchup::kBackButton, this, selMenu(&QVNewGameScene::goBack), true);
    qvmatchup::addBarButton(bar, qvmatchup::kHomeButton, this, selMenu(&QVNewGameScene::goToHomeSceen), false);

    // Without an active challenge the screen still comes up, with an empty opponent name and
    // thumbnail; the difficulty buttons then do nothing.
    qvmatchup::Panels panels =
        qvmatchup::addPanels(contentLayer, qvmatchup::barBottom(bar) - LayoutMetrics::fitHeight(kPanelsGap), qvmatchup::playerName(),
                             challenge ? challenge->name : std::string(), kNameSize,
                             challenge ? challenge->thumbnail : std::string());
    playerNameLabel = panels.playerName;
    opponentNameLabel = panels.opponentName;

    Label* heading = Label::create("DIFFICULTY LEVEL", qvmatchup::kFont, kHeadingSize);
    heading->setColor(qvmatchup::kTextColour);
    contentLayer->addChild(heading, 1);
    const float headingY = panels.bottom - LayoutMetrics::fitHeight(kHeadingDrop);
    qvmatchup::placeCentredAt(heading, headingY);

    Menu* menu = coveringMenu(contentLayer, 1);
    for (int i = 0; i < 3; ++i) {
        CommonMenuItem* item = CommonMenuItem::create(kDifficultyButtons[i][0], kDifficultyButtons[i][1], this,
                                                      selMenu(&QVNewGameScene::loadDifficulty));
        if (!item) return false;
        item->setTag(i + 1);
        menu->addChild(item);
        // Before fitting to the screen, the three buttons stand 100, 225 and 350 below the
        // heading.
        qvmatchup::placeCentredAt(item, headingY - LayoutMetrics::fitHeight(kFirstButtonDrop) -
                                            LayoutMetrics::fitHeight(kButtonStep) * static_cast<float>(i));
        item->setScale(LayoutMetrics::fitScale(1));
    }
    return true;
}

void QVNewGameScene::onScreenBack() {
    runLater(this, [this] { goBack(nullptr); });
}

void QVNewGameScene::loadDifficulty(Object* sender) {
    auto* node = dynamic_cast<Node*>(sender);
    QVGameManager* manager = QVGameManager::sharedManager();
    Challenge* challenge = manager ? manager->getActiveChallenge() : nullptr;
    if (!node || !challenge) return;
    const int tag = node->getTag();
    // The tag becomes the id as text, so the middle button's 2 is stored as "2"; other tags leave
    // the challenge as it was.
    if (tag < 1 || tag > 3) return;
    challenge->difficultyId = std::to_string(tag);
    loadQuestionsFromServer();
}

void QVNewGameScene::loadQuestionsFromServer() {
    if (!isNetworkConnected()) {
        addNoNetworkDialog();
        return;
    }
    QVGameManager* manager = QVGameManager::sharedManager();
    if (!manager) return;
    // The answer may come after this screen has gone: next then never runs, since work put
    // off on a screen that has been cleaned up is dropped.
    Ptr<QVNewGameScene> self(this);
    // The callback brings no result, so next finds out for itself whether there is a quiz. The
    // outer lambda's reference keeps the object valid until the answer; the inner one takes a bare
    // pointer, so the work put off on the screen does not hold the screen.
    manager->getquestions([self] { runLater(self.get(), [screen = self.get()] { screen->next(); }); });
}

void QVNewGameScene::next() {
    QVGameManager* manager = QVGameManager::sharedManager();
    Challenge* challenge = manager ? manager->getActiveChallenge() : nullptr;
    if (!challenge) return;
    // Built before anything is left, so that without a quiz the player stays here with a dialog.
    // The Ptr keeps it alive until the loading screen is given it.
    Ptr<Scene> quiz = QVQuestionBankScene::scene();
    if (!quiz) {
        QVLoadingScene::addNoQuizDialog(this);
        return;
    }
    const std::string difficulty = difficultyText(challenge->difficultyId);
    const std::string topic = manager->getChapterNameForselectedChapterId();
    if (manager->newGameFromResult) {
        logFlurryEventWithParameter("Challenge Back - New Game - Multiplayer", "topic Selected", topic,
                                    "difficultyLevel", difficulty, "", "", "", "");
        // Used up by this one event, so the next game started is logged as an ordinary one.
        manager->newGameFromResult = false;
    } else {
        logFlurryEventWithParameter("Open " + topic + " - MultiPlayer", "difficultyLevel", difficulty, "", "", "", "",
                                    "", "");
    }
    leaveFor(QVLoadingScene::scene("Multiplayer", topic, difficulty, quiz.get()), "the loading screen");
}

void QVNewGameScene::goBack(Object*) { uncover(); }

void QVNewGameScene::goToHomeSceen(Object*) {
    if (QVGameManager* manager = QVGameManager::sharedManager()) manager->newGameFromResult = false;
    leaveFor(QVGameModeScene::scene(), "the game-mode screen");
}
