/*
 * Runs the chain of requests behind a game picked from the games list and fills a hidden result
 * layer as the answers arrive. The pop-up's proceed button starts it: the opened-game request and
 * a first request for the previous game go out together, and each usable answer leads on to the
 * request for the current game. Only a readable answer about the current game makes the layer
 * visible and adds the button for the next step. The handlers share the manager's active
 * challenge, which is looked up anew each time, and the flag set on exit. Because answers can
 * arrive twice, labels and the button menu are replaced by tag.
 */
#include "Classes/QVResultScreen.h"

#include <rapidjson/document.h>

#include <cstdlib>

#include "core/Director.h"
#include "menu/Menu.h"

#include "Android/CommonUtils.h"
#include "Classes/BlockingLayers.h"
#include "Classes/Challenge.h"
#include "Classes/CommonUtils.h"
#include "Classes/Dialogs.h"
#include "Classes/LayoutMetrics.h"
#include "Classes/QVAcceptScren.h"
#include "Classes/QVGameManager.h"
#include "Classes/QVGameModeScene.h"
#include "Classes/QVGameUtility.h"
#include "Classes/QVLog.h"
#include "Classes/QVMatchUp.h"
#include "Classes/QVMultiPlayerScene.h"
#include "Classes/QVServerRequest.h"
#include "Classes/QVTopicSelectionScene.h"
#include "Classes/RequestFailure.h"

using namespace kite;
using protocol::EndpointId;

namespace {

constexpr float kTitleSize = 35;
constexpr float kPanelTextSize = 30;
constexpr float kScoreSize = 30;
constexpr float kResultSize = 50;
constexpr float kYourResultSize = 40;
constexpr float kNoPreviousSize = 30;
constexpr float kCountDrop = 120;
constexpr float kCountSide = 90;
// Scores under the panels, the outcome and the labels about the previous game.
constexpr float kScoreDrop = 50;
// Measured from the score line, which already lies 50 below the panels, so the outcome sits 50 +
// 150 = 200 units under them before each part is fitted to the screen height.
constexpr float kResultDrop = 150;
constexpr float kButtonRise = 120;

constexpr const char* kPopUp = "ResultScreen/hw_did_u_fare_popup.png";
constexpr const char* kProceedButton = "ResultScreen/proceed_btn.png";
constexpr const char* kNewGameButton = "multiplayer scene/new_game_btn.png";
constexpr const char* kNewGamePressed = "multiplayer scene/new_game_btn_hvr.png";
constexpr const char* kYourTurnButton = "ResultScreen/ur_turn_btn.png";
constexpr const char* kYourTurnPressed = "ResultScreen/ur_turn_btn_hvr.png";

// What the answers add is kept by these tags, so that a repeated answer puts its labels and
// button back in the same place instead of stacking copies.
constexpr int kPlayerScoreTag = 301;
constexpr int kOpponentScoreTag = 302;
constexpr int kResultTag = 303;
constexpr int kHeadlineTag = 304;
constexpr int kButtonMenuTag = 305;

// The status the screen sets once the server knows the game was opened.
const std::string kGameOpened = "3";

// Null when there is no manager or no active challenge. Callers ask again in each handler instead
// of keeping the pointer across a request, so every handler needs its own null check.
Challenge* activeChallenge() {
    QVGameManager* manager = QVGameManager::sharedManager();
    return manager ? manager->getActiveChallenge() : nullptr;
}

// Pops the indicator only while no action runs on it; one that is still animating is left alone.
// Calling this with no indicator on the screen does nothing, so every failure path can use it.
void removeIndicator(Node* screen) {
    ActivtyIndicator* indicator = ActivtyIndicator::indicatorOf(screen);
    if (indicator && indicator->getNumberOfRunningActions() == 0) indicator->Pop();
}

// The parent holds the new label, and the next call with the same tag removes it, so a returned
// pointer should not be kept across answers. The position is that of the label's centre.
Label* replaceLabel(Node* parent, int tag, const std::string& text, float size, Vec2 position) {
    if (Node* old = parent->getChildByTag(tag)) old->removeFromParent();
    Label* label = Label::create(text, qvmatchup::kFont, size);
    label->setColor(qvmatchup::kTextColour);
    label->setTag(tag);
    label->setAnchorPoint(Vec2(0.5f, 0.5f));
    label->setPosition(position);
    parent->addChild(label, 2);
    return label;
}

}  // namespace

Scene* QVResultScreen::scene() { return sceneWithScreen<QVResultScreen>(); }

QVResultScreen* QVResultScreen::create() { return createAutoreleased<QVResultScreen>(); }

// Equality is tested first, so the last line is reached only when the player scored more: 5
// against 5 is a draw, 3 against 5 a loss, 5 against 3 a win. The player's score must be the first
// argument, since swapping the two reverses the outcome.
std::string QVResultScreen::previousResultText(int userScore, int opponentScore) {
    if (userScore == opponentScore) return "Draw ";
    if (userScore < opponentScore) return "You Lost ";
    return "CONGRATULATIONS...!\n YOU  WON!";
}

std::string QVResultScreen::playerNameText() { return qvmatchup::playerNameLong(); }

// Builds what is known before any request: the frame, the two panels and the pop-up. With no
// active challenge the panels get empty texts instead of failing. No request is sent from here;
// that waits for the pop-up's button.
bool QVResultScreen::init() {
    if (!QuorvixScene::init()) return false;
    Challenge* challenge = activeChallenge();

    TitledBar bar = qvmatchup::addMultiplayerFrame(this, kTitleSize);
    qvmatchup::addBarButton(bar, qvmatchup::kHomeButton, this, selMenu(&QVResultScreen::goToHomeSceen), false);

    const Size win = contentLayer->getContentSize();
    // A fully transparent layer that groups everything the answers fill in. It stays hidden until
    // the current game has been read, so scores placed earlier by the previous game's answer don't
    // show up alone.
    resultLayer = LayerColor::create(Color4{0, 0, 0, 0}, win.width, win.height);
    contentLayer->addChild(resultLayer, 1);
    resultLayer->setVisible(false);
    headlineY_ = qvmatchup::headingY(bar);
    qvmatchup::Panels panels =
        qvmatchup::addPanels(resultLayer, qvmatchup::panelsTop(bar), playerNameText(), challenge ? challenge->name : "",
                             kPanelTextSize, challenge ? challenge->thumbnail : "");
    // The two counts mirror each other through the sign of the side offset: +90 in the player's
    // panel and -90 in the opponent's, at the same drop.
    qvmatchup::addPanelLabel(panels.player, challenge ? challenge->loss : "", kPanelTextSize, kCountSide, kCountDrop);
    qvmatchup::addPanelLabel(panels.opponent, challenge ? challenge->win : "", kPanelTextSize, -kCountSide,
                             kCountDrop);
    // Kept for the answer handlers, which place the scores, the outcome and the first-game message
    // relative to it. The panels are local to this method, so their bottom edge has to be saved
    // here.
    scoreY_ = panels.bottom - LayoutMetrics::fitHeight(kScoreDrop);

    popUp = QVDialog::create(kPopUp, "USER VS OPPONENT", "HOW DID YOU FARE IN LAST GAME", kProceedButton, "", this,
                             selMenu(&QVResultScreen::action));
    if (popUp) addChild(popUp.get(), 10);
    return true;
}

void QVResultScreen::onExit() {
    QuorvixScene::onExit();
    // Each answer handler checks this before touching a node or the challenge. Nothing in this
    // class clears it again.
    left_ = true;
}

void QVResultScreen::action(Object* sender) {
    auto* node = dynamic_cast<Node*>(sender);
    // Only the first button's tag goes on; another button, or a sender that is not a node, counts
    // as closing and leads to the multiplayer hub.
    if (node && node->getTag() == QVDialog::kFirstButtonTag)
        proceedAction();
    else
        removeBG();
}

void QVResultScreen::removeBG() {
    removeIndicator(this);
    if (popUp) {
        popUp->removeFromParent();
        popUp = nullptr;
    }
    leaveFor(QVMultiPlayerScene::scene(), "the multiplayer hub");
}

// The network check comes before the pop-up is removed, so an offline player keeps the button and
// can press it again.
void QVResultScreen::proceedAction() {
    if (!isNetworkConnected()) {
        addMessage("Failed!", "No Network connection", kNoNetworkZ);
        return;
    }
    if (popUp) {
        popUp->removeFromParent();
        popUp = nullptr;
    }
    Challenge* challenge = activeChallenge();
    if (!challenge) return;
    QVServerRequest::send(EndpointId::Playchallenge, {challenge->challengeId, challenge->userId}, this,
                          &QVResultScreen::onPlayRequestCompeted);
    // Asked for without waiting for the opened-game answer, whose handler asks once more. Both
    // answers end in the same labels, so their order doesn't matter.
    getPreviousChallengeDetails();
    ActivtyIndicator::activityIndicatorOnScene("Loading result..", this);
}

void QVResultScreen::onPlayRequestCompeted(Object* sender, HttpResponse* response) {
    if (left_) return;
    // The null allocator makes the document create its own; 1024 is the starting size of its parse
    // stack, not a limit on the answer. A document that receives no content stays null, which is
    // what the check below relies on.
    rapidjson::Document document(nullptr, 1024);
    QVGameUtility::getResponseBuffer(sender, response, document);
    if (document.IsNull()) {
        removeIndicator(this);
        addMessage("Network Error", "No network connection!!!", kDialogZ);
        return;
    }
    // Set only after a usable answer. This value differs from the "1" tested later for a finished
    // game, so on its own it leads to the player's turn.
    if (Challenge* challenge = activeChallenge()) challenge->challengeStatus = kGameOpened;
    getPreviousChallengeDetails();
    callGetChallengeApi();
}

void QVResultScreen::getPreviousChallengeDetails() {
    if (!isNetworkConnected()) {
        addMessage("Network Error", "No Network connection");
        return;
    }
    Challenge* challenge = activeChallenge();
    if (!challenge) return;
    QVServerRequest::send(EndpointId::Getchallenge, {challenge->previousChallengeId}, this,
                          &QVResultScreen::onPreviousChallengeRequestCompleted);
}

void QVResultScreen::onPreviousChallengeRequestCompleted(Object* sender, HttpResponse* response) {
    if (left_) return;
    rapidjson::Document document(nullptr, 1024);
    QVGameUtility::getResponseBuffer(sender, response, document);
    // Quiet, unlike the other handlers: the opened-game handler requests the current game itself,
    // and that answer's handler reports a failure and removes the indicator.
    if (document.IsNull()) return;
    QVJsonReader answer(document);
    const std::string msg = answer.optString("msg").value_or("");
    // A true result ends the handler here, before the scores are read and before the current game
    // is requested.
    if (RequestFailure::endIfSessionOut(msg, this, "Quorvix", "Failed to load result for you,Try Again",
                                         QVSessionReset::EmptyKey, kDialogZ))
        return;
    QVJsonReader game = answer.object("challenges");
    const std::string opponentText = game.string("opponentScore");
    // A missing user score counts as "1", while the opponent's score has no such fallback.
    const std::string userText = game.optString("userScore").value_or("1");
    if (!answer.ok()) {
        // No previous game to show (a first game): the current one is still fetched.
        QVLOG("no previous game in the answer");
        callGetChallengeApi();
        return;
    }
    // The numbers only decide the outcome line; the labels show the texts as received. atoi gives
    // 0 for text that doesn't start with a number.
    const int opponentValue = std::atoi(opponentText.c_str());
    const int userValue = std::atoi(userText.c_str());
    // The previous game's answer tells about that game only: the current game's status is
    // the server's, from its own answer, so a late previous-game answer can never turn the
    // player's answer into a new challenge.

    const float middle = resultLayer->getContentSize().width / 2;
    const float scoreY = scoreY_;
    replaceLabel(resultLayer, kPlayerScoreTag, userText, kScoreSize, Vec2(middle - qvmatchup::kPanelOffset, scoreY));
    replaceLabel(resultLayer, kOpponentScoreTag, opponentText, kScoreSize,
                 Vec2(middle + qvmatchup::kPanelOffset, scoreY));
    replaceLabel(resultLayer, kResultTag, previousResultText(userValue, opponentValue), kResultSize,
                 Vec2(middle, scoreY - LayoutMetrics::fitHeight(kResultDrop)));
    callGetChallengeApi();
}

void QVResultScreen::callGetChallengeApi() {
    if (!isNetworkConnected()) {
        addMessage("Network Error", "No network connection!!!", kDialogZ);
        return;
    }
    Challenge* challenge = activeChallenge();
    if (!challenge) return;
    QVServerRequest::send(EndpointId::Getchallenge, {challenge->challengeId}, this,
                          &QVResultScreen::onGetChallengeRequestCompleted);
}

void QVResultScreen::onGetChallengeRequestCompleted(Object* sender, HttpResponse* response) {
    if (left_) return;
    rapidjson::Document document(nullptr, 1024);
    QVGameUtility::getResponseBuffer(sender, response, document);
    if (document.IsNull()) {
        removeIndicator(this);
        addMessage("Network Error", "No network connection!!!", kDialogZ);
        return;
    }
    const std::string msg = QVJsonReader(document).optString("msg").value_or("");
    if (RequestFailure::endIfSessionOut(msg, this, "Quorvix", "Failed to load result for you  ,Try Again",
                                         QVSessionReset::EmptyKey, kDialogZ))
        return;
    Challenge* challenge = activeChallenge();
    // Has to run before the previous game's id and the status are read below, because the headline
    // and the button are chosen from them.
    if (!challenge || !challenge->fromChallengeAnswer(document)) {
        QVLOG("the current game could not be read");
        removeIndicator(this);
        addMessage("Network Error", "No network connection!!!", kDialogZ);
        return;
    }

    const Size size = resultLayer->getContentSize();
    if (Node* old = resultLayer->getChildByTag(kHeadlineTag)) old->removeFromParent();
    // Both texts share one tag, so one replaces the other, but they sit in different places: the
    // heading goes near the title bar, while the first-game message takes the spot of the outcome
    // line, which a first game doesn't have.
    if (!challenge->previousChallengeId.empty())
        replaceLabel(resultLayer, kHeadlineTag, "YOUR RESULT", kYourResultSize, Vec2(size.width / 2, headlineY_));
    else
        replaceLabel(resultLayer, kHeadlineTag, "No Previous Challenge", kNoPreviousSize,
                     Vec2(size.width / 2, scoreY_ - LayoutMetrics::fitHeight(kResultDrop)));

    if (Node* old = resultLayer->getChildByTag(kButtonMenuTag)) old->removeFromParent();
    Menu* menu = coveringMenu(resultLayer, 3);
    menu->setTag(kButtonMenuTag);
    // Only "1" counts as finished and offers a new game; any other status, an empty one included,
    // offers the player's turn.
    const bool complete = challenge->challengeStatus == "1";
    CommonMenuItem* button =
        complete ? CommonMenuItem::create(kNewGameButton, kNewGamePressed, this,
                                          selMenu(&QVResultScreen::newGameButtonaction))
                 : CommonMenuItem::create(kYourTurnButton, kYourTurnPressed, this,
                                          selMenu(&QVResultScreen::playUrTurnButtonAction));
    if (button) {
        menu->addChild(button);
        placeAtBottom(button, 0, LayoutMetrics::fitHeight(kButtonRise));
        button->setScale(LayoutMetrics::fitScale(1));
    }
    resultLayer->setVisible(true);
    removeIndicator(this);
}

void QVResultScreen::newGameButtonaction(Object*) {
    // Set before the topic scene is created, so it is already in place while that scene is being
    // built.
    if (QVGameManager* manager = QVGameManager::sharedManager()) manager->newGameFromResult = true;
    coverWith(QVTopicSelectionScene::scene(), "the topic selection");
}

void QVResultScreen::playUrTurnButtonAction(Object*) {
    logFlurryEvent("Your Turn - Multiplayer");
    // The player's answer to this game: its coins are paid once, however often it is played.
    QVGameManager* manager = QVGameManager::sharedManager();
    // Has to come before the accept screen is created, so that the turn has begun by then.
    if (Challenge* challenge = activeChallenge(); manager && challenge) manager->beginChallengeTurn(*challenge);
    leaveFor(QVAcceptScren::scene(), "the accept screen");
}

void QVResultScreen::goToHomeSceen(Object*) { leaveFor(QVGameModeScene::scene(), "the game-mode screen"); }
