/*
 * Shows the result of the game held in the manager's active challenge. init copies both scores out
 * of that challenge once, then stacks the screen downwards from the title bar: heading, the two
 * panels, a score under each panel, and the result text. The panels and the bar come from
 * qvmatchup, and the heights of the score row and the result text are derived from what those
 * helpers return. The two buttons leave for the topic selection or the game-mode screen.
 */
#include "Classes/QVLocalResultScene.h"

#include "menu/Menu.h"

#include "Android/CommonUtils.h"
#include "Classes/CommonUtils.h"
#include "Classes/LayoutMetrics.h"
#include "Classes/QVGameManager.h"
#include "Classes/QVGameModeScene.h"
#include "Classes/QVMatchUp.h"
#include "Classes/QVTopicSelectionScene.h"

using namespace kite;

namespace {

constexpr float kTitleSize = 35;
constexpr float kPanelTextSize = 30;
constexpr float kScoreSize = 30;
constexpr float kHeadlineSize = 40;
constexpr float kResultSize = 40;
constexpr float kScoreDrop = 50;
constexpr float kResultDrop = 150;
constexpr float kNewGameDrop = 450;
constexpr const char* kNewGameButton = "multiplayer scene/new_game_btn.png";
constexpr const char* kNewGamePressed = "multiplayer scene/new_game_btn_hvr.png";

Label* addText(Node* parent, const std::string& text, float size, Vec2 position) {
    Label* label = Label::create(text, qvmatchup::kFont, size);
    label->setColor(qvmatchup::kTextColour);
    label->setAnchorPoint(Vec2(0.5f, 0.5f));
    label->setPosition(position);
    parent->addChild(label, 2);
    return label;
}

}  // namespace

Scene* QVLocalResultScene::scene() { return sceneWithScreen<QVLocalResultScene>(); }

QVLocalResultScene* QVLocalResultScene::create() { return createAutoreleased<QVLocalResultScene>(); }

// The draw is tested first, so the later lines deal only with unequal scores: 7 against 9 gives
// "You Lost", 9 against 7 the winner's text.
std::string QVLocalResultScene::resultText(int score, int opponentScore) {
    if (score == opponentScore) return "Match Draw ";
    if (score < opponentScore) return "You Lost";
    return "Congratulations...!\n YOU  WON!";
}

bool QVLocalResultScene::init() {
    if (!QuorvixScene::init()) return false;
    showInterstitialAdIfRequired();
    QVGameManager* manager = QVGameManager::sharedManager();
    // With no manager or no active challenge both scores are 0, so the screen still opens, with an
    // empty opponent name and the draw text.
    Challenge* challenge = manager ? manager->getActiveChallenge() : nullptr;
    const int score = challenge ? challenge->score : 0;
    const int opponentScore = challenge ? challenge->opponentScore : 0;

    TitledBar bar = qvmatchup::addMultiplayerFrame(this, kTitleSize);
    qvmatchup::addBarButton(bar, qvmatchup::kHomeButton, this, selMenu(&QVLocalResultScene::goToHomeSceen), false);

    const Size win = contentLayer->getContentSize();
    const float middle = win.width / 2;
    qvmatchup::Panels panels =
        qvmatchup::addPanels(contentLayer, qvmatchup::panelsTop(bar), qvmatchup::playerName(), challenge ? challenge->name : "",
                             kPanelTextSize, challenge ? challenge->thumbnail : "");
    // The score row hangs from the panels' lower edge, so it moves up when the panels are scaled
    // down. The result text is measured from this row in turn: 50 plus 150 puts it 200 below the
    // panels before fitHeight adjusts the distances.
    const float scoreY = panels.bottom - LayoutMetrics::fitHeight(kScoreDrop);
    addText(contentLayer, formatInt("%d", score), kScoreSize, Vec2(middle - qvmatchup::kPanelOffset, scoreY));
    addText(contentLayer, formatInt("%d", opponentScore), kScoreSize,
            Vec2(middle + qvmatchup::kPanelOffset, scoreY));
    addText(contentLayer, "YOUR RESULT", kHeadlineSize,
            Vec2(middle, qvmatchup::headingY(bar)));
    resultLabel = addText(contentLayer, resultText(score, opponentScore), kResultSize, Vec2(middle, scoreY - LayoutMetrics::fitHeight(kResultDrop)));

    Menu* menu = coveringMenu(contentLayer, 1);
    if (CommonMenuItem* newGame = CommonMenuItem::create(kNewGameButton, kNewGamePressed, this,
                                                         selMenu(&QVLocalResultScene::newGameButtonAction))) {
        menu->addChild(newGame);
        // Measured from the centre, not from the panels, so changing the panels or the score row
        // does not move this button.
        placeAtCenter(newGame, 0, -LayoutMetrics::fitHeight(kNewGameDrop));
        newGame->setScale(LayoutMetrics::fitScale(1));
    }
    return true;
}

void QVLocalResultScene::newGameButtonAction(Object*) {
    // Raised before the topic scene is made, so the flag is already set while that scene is built.
    // The home button leaves it untouched.
    if (QVGameManager* manager = QVGameManager::sharedManager()) manager->newGameFromResult = true;
    leaveFor(QVTopicSelectionScene::scene(), "the topic selection");
}

void QVLocalResultScene::goToHomeSceen(Object*) { leaveFor(QVGameModeScene::scene(), "the game-mode screen"); }
