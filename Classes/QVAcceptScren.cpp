/*
 * Builds the screen shown before a challenge is answered, from the manager's active challenge.
 * init() lays out the topic, the difficulty and the continue button; continueButtonAction() asks
 * the manager for the challenge again, builds the quiz scene and hands it to the loading screen.
 * Without a manager or a challenge init() still succeeds with substitute texts, while the button
 * does nothing.
 */
#include "Classes/QVAcceptScren.h"

#include "Protocol/Services.h"
#include "menu/Menu.h"
#include "render/Label.h"

#include "Classes/CommonUtils.h"
#include "Classes/QVGameManager.h"
#include "Classes/QVLoadingScene.h"
#include "Classes/QVMatchUp.h"
#include "Classes/QVQuestionBankScene.h"

using namespace kite;

namespace {

constexpr float kTextSize = 40;
constexpr float kTopicRise = 120;
constexpr float kContinueDrop = 150;
constexpr const char* kContinueButton = "ResultScreen/continue_btn.png";
constexpr const char* kContinuePressed = "ResultScreen/continue_btn_hvr.png";

}  // namespace

Scene* QVAcceptScren::scene() { return sceneWithScreen<QVAcceptScren>(); }

QVAcceptScren* QVAcceptScren::create() { return createAutoreleased<QVAcceptScren>(); }

// An id that findDifficulty() does not know falls back to the entry at index 2, so the result
// never depends on a null pointer and init() has a text to show even without a challenge.
std::string QVAcceptScren::difficultyText(const std::string& difficultyId) {
    const protocol::Difficulty* d = protocol::findDifficulty(difficultyId);
    return std::string(d ? d->name : protocol::kDifficulties[2].name);
}

bool QVAcceptScren::init() {
    if (!QuorvixScene::init()) return false;
    QVGameManager* manager = QVGameManager::sharedManager();
    Challenge* challenge = manager ? manager->getActiveChallenge() : nullptr;

    addBackground();
    Sprite* hiddenBar = Sprite::create("topbar.png");
    contentLayer->addChild(hiddenBar);
    placeAtTop(hiddenBar);
    hiddenBar->setVisible(false);

    topicLabel = Label::create(manager ? manager->getChapterNameForselectedChapterId() : "", kFont, kTextSize);
    difficultyLabel = Label::create(difficultyText(challenge ? challenge->difficultyId : ""), kFont, kTextSize);
    for (Label* label : {topicLabel, difficultyLabel}) {
        label->setColor(qvmatchup::kTextColour);
        contentLayer->addChild(label, 1);
    }
    placeAtCenter(topicLabel, 0, kTopicRise);
    placeAtCenter(difficultyLabel);

    Menu* menu = coveringMenu(contentLayer, 1);
    // If the button cannot be created, the screen still opens, only without it.
    if (CommonMenuItem* next = CommonMenuItem::create(kContinueButton, kContinuePressed, this,
                                                      selMenu(&QVAcceptScren::continueButtonAction))) {
        menu->addChild(next);
        placeAtCenter(next, 0, -kContinueDrop);
    }
    return true;
}

void QVAcceptScren::continueButtonAction(Object*) {
    QVGameManager* manager = QVGameManager::sharedManager();
    Challenge* challenge = manager ? manager->getActiveChallenge() : nullptr;
    if (!challenge) return;
    // The quiz is built before this screen is left, so a failure keeps the player here with a
    // dialog. The Ptr holds the scene while the loading scene is made from it.
    Ptr<Scene> quiz = QVQuestionBankScene::scene();
    if (!quiz) {
        QVLoadingScene::addNoQuizDialog(this);
        return;
    }
    leaveFor(QVLoadingScene::scene("Multiplayer", manager->getChapterNameForselectedChapterId(),
                                   challenge->difficultyName, quiz.get()),
             "the loading screen");
}
