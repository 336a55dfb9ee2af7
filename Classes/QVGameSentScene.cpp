/*
 * Sends the player's finished turn to the server and moves on according to the answer. init builds
 * the screen, has the manager keep the turn in turn_ and starts the send at once;
 * submitButtonAction then takes the path for a new challenge or for the reply to one. A new
 * challenge ends with a poke to the opponent, a reply with the local result screen. Failures go
 * through a dialog to the "SEND AGAIN" item, which enters the same path again with the same turn_.
 * Since answers come at their own time, left_, entered_ and resultPending_ decide whether one is
 * dropped, used now or put off.
 */
#include "Classes/QVGameSentScene.h"

#include <rapidjson/document.h>

#include <string_view>
#include <vector>

#include "core/Director.h"
#include "menu/Menu.h"

#include "Android/CommonUtils.h"
#include "Classes/BlockingLayers.h"
#include "Classes/Challenge.h"
#include "Classes/CommonUtils.h"
#include "Classes/Dialogs.h"
#include "Classes/LayoutMetrics.h"
#include "Classes/MenuItems.h"
#include "Classes/QVChallengeOtherFrdsScene.h"
#include "Classes/QVGameManager.h"
#include "Classes/QVGameModeScene.h"
#include "Classes/QVGameUtility.h"
#include "Classes/QVLocalResultScene.h"
#include "Classes/QVLog.h"
#include "Classes/QVMatchUp.h"
#include "Classes/QVMultiPlayerScene.h"
#include "Classes/QVServerRequest.h"
#include "Classes/RequestFailure.h"

using namespace kite;
using protocol::EndpointId;

namespace {

constexpr float kTitleSize = 40;
constexpr float kHeadingSize = 40;
constexpr float kPanelTextSize = 35;
constexpr float kScoreDrop = 120;
// The three drops are measured down from the bottom of the panels, before fitHeight, in even steps
// of 110, so the buttons form one column. A further row would go at 440.
constexpr float kNextDrop = 110;
constexpr float kMoreFriendsDrop = 220;
constexpr float kRetryDrop = 330;
constexpr const char* kRetryText = "SEND AGAIN";

constexpr const char* kNextButton = "multiplayer scene/nxt_btn.png";
constexpr const char* kMoreFriendsButton = "multiplayer scene/ch_more_frnds_score_btn.png";
constexpr const char* kMoreFriendsDisabled = "multiplayer scene/ch_more_frnds_score_btnDisable.png";
// The status of a game that both players have played.
const std::string kGameComplete = "1";

// Null without a manager or an active game. Each step asks again instead of holding the pointer
// across a request, so every caller has to check the result.
Challenge* activeChallenge() {
    QVGameManager* manager = QVGameManager::sharedManager();
    return manager ? manager->getActiveChallenge() : nullptr;
}

// Pops an indicator that is not already on its way out.
void popIndicatorOf(Node* holder) {
    // Running actions are taken as the sign that a pop has begun. Several steps of one send call
    // this in turn, and the check keeps them from popping the same indicator twice.
    ActivtyIndicator* indicator = holder ? ActivtyIndicator::indicatorOf(holder) : nullptr;
    if (indicator && indicator->getNumberOfRunningActions() == 0) indicator->Pop();
}

// The indicators of this screen and of the plain scene around it.
void removeIndicators(Node* screen) {
    popIndicatorOf(screen);
    Scene* running = Director::get()->getRunningScene();
    if (running != screen) popIndicatorOf(running);
}

}  // namespace

Scene* QVGameSentScene::scene() { return sceneWithScreen<QVGameSentScene>(); }

QVGameSentScene* QVGameSentScene::create() { return createAutoreleased<QVGameSentScene>(); }

bool QVGameSentScene::init() {
    if (!QuorvixScene::init()) return false;
    // May be null: the panels then show an empty name and a score of 0, and no turn is kept or
    // sent.
    Challenge* challenge = activeChallenge();

    TitledBar bar = qvmatchup::addMultiplayerFrame(this, kTitleSize);
    qvmatchup::addBarButton(bar, qvmatchup::kHomeButton, this, selMenu(&QVGameSentScene::goToHomeSceen), false);

    Label* heading = Label::create("CHALLENGE SENT", qvmatchup::kFont, kHeadingSize);
    heading->setColor(qvmatchup::kTextColour);
    contentLayer->addChild(heading, 1);
    qvmatchup::placeCentredAt(heading, qvmatchup::headingY(bar));

    qvmatchup::Panels panels = qvmatchup::addPanels(
        contentLayer, qvmatchup::panelsTop(bar), qvmatchup::playerName(), challenge ? challenge->name : "",
        kPanelTextSize, challenge ? challenge->thumbnail : "");
    // Held in a member because the text is set again below, once the turn has been kept.
    scoreLabel = qvmatchup::addPanelLabel(panels.player, formatInt("%d", challenge ? challenge->score : 0),
                                          kPanelTextSize, 0, kScoreDrop);
    qvmatchup::addPanelLabel(panels.opponent, "Waiting", kPanelTextSize, 0, kScoreDrop);

    Menu* menu = coveringMenu(contentLayer, 1);
    if (CommonMenuItem* next = CommonMenuItem::create(kNextButton, kNextButton, this,
                                                      selMenu(&QVGameSentScene::goBack))) {
        menu->addChild(next);
        qvmatchup::placeCentredAt(next, panels.bottom - LayoutMetrics::fitHeight(kNextDrop));
        next->setScale(LayoutMetrics::fitScale(1));
    }
    challengeMoreItem = CommonMenuItem::create(kMoreFriendsButton, kMoreFriendsButton, kMoreFriendsDisabled, this,
                                               selMenu(&QVGameSentScene::challengeWithOtherFrds));
    if (challengeMoreItem) {
        menu->addChild(challengeMoreItem);
        qvmatchup::placeCentredAt(challengeMoreItem, panels.bottom - LayoutMetrics::fitHeight(kMoreFriendsDrop));
        challengeMoreItem->setScale(LayoutMetrics::fitScale(1));
        // Guests see the item with its disabled picture and cannot open the friend picker.
        challengeMoreItem->setEnabled(!qvmatchup::playerIsGuest());
    }

    // "SEND AGAIN": shown once a send has failed, so the player can try again from here.
    Label* retryText = Label::create(kRetryText, qvmatchup::kFont, kHeadingSize);
    retryText->setColor(qvmatchup::kTextColour);
    retryItem = QuorvixMenuItemLabel::create(retryText, this, selMenu(&QVGameSentScene::retrySend));
    if (retryItem) {
        menu->addChild(retryItem);
        qvmatchup::placeCentredAt(retryItem, panels.bottom - LayoutMetrics::fitHeight(kRetryDrop));
        // Visibility and the enabled state change together here, in offerRetry and in retrySend,
        // so the item does not take taps while it is hidden.
        retryItem->setVisible(false);
        retryItem->setEnabled(false);
    }

    // The finished turn is kept, here and on disk, before it goes out: until the server
    // has it, it can be sent again from here or from the hub, after a restart too.
    if (QVGameManager* manager = QVGameManager::sharedManager(); manager && challenge) {
        // turn_ is what gets sent, so the label is set from it and shows the score that goes out.
        // If this block is skipped, turnUid stays empty and submitButtonAction stops there.
        turn_ = manager->keepFinishedTurn(*challenge);
        scoreLabel->setString(formatInt("%d", turn_.score));
    }
    // Has to come last: the send needs turn_, and a failure may already put up its dialog from
    // inside this call.
    submitButtonAction();
    return true;
}

// An answer can come before the screen's entry (a fast server during the fade from the
// quiz); only one that comes after the screen has left is dropped.
bool QVGameSentScene::onStage() const { return !left_; }

void QVGameSentScene::onExit() {
    QuorvixScene::onExit();
    // From here on the two handlers for a sent turn return at once. The acknowledgement in
    // sendTurn does not look at this flag.
    left_ = true;
}

void QVGameSentScene::showNoNetwork() { showSendFailure("Network Error", "No Network Connection"); }

void QVGameSentScene::showSendFailure(const std::string& title, const std::string& message) {
    // The indicator may sit on this screen or on the running scene, so both are cleared before the
    // dialog goes up.
    removeIndicators(this);
    // The turn stays kept: OK leaves the player here, where it can be sent again, or they
    // go on (the hub sends it by itself).
    if (DialogOk* dialog = DialogOk::create(title, message, this, selMenu(&QVGameSentScene::offerRetry)))
        addChild(dialog, kDialogZ);
}

void QVGameSentScene::offerRetry(Object*) {
    if (!retryItem) return;
    retryItem->setVisible(true);
    retryItem->setEnabled(true);
}

void QVGameSentScene::retrySend(Object*) {
    // Hidden before the send starts, so a second tap cannot start another one while the first is
    // waiting. A new failure brings it back by way of the dialog's OK.
    if (retryItem) {
        retryItem->setVisible(false);
        retryItem->setEnabled(false);
    }
    submitButtonAction();
}

// Sends turn_ and not the live challenge, so each retry carries the same values under the same
// turnUid. The caller passes the handler that gets the answer.
bool QVGameSentScene::sendTurn(void (QVGameSentScene::*done)(Object*, HttpResponse*)) {
    const std::vector<std::string> values = QVGameManager::submitValuesOf(turn_);
    // The views point into the strings of values, which must therefore stay alive and unchanged
    // until sendRequest has returned.
    const std::vector<std::string_view> views(values.begin(), values.end());
    // The lambda's reference keeps this object alive until the answer is handled, even if the
    // scene has been left by then. The uid is copied so that the acknowledgement names the turn
    // that was sent.
    Ptr<QVGameSentScene> self(this);
    const std::string uid = turn_.turnUid;
    // Whether or not this screen is still there, an acknowledged turn is kept no more.
    return QVServerRequest::sendRequest(
        turn_.answer ? EndpointId::SubmitchallengeAnswer : EndpointId::SubmitchallengeNew, views,
        [self, uid, done](HttpResponse* response) {
            // Must run before the done handler, which returns early once the screen has been left.
            if (QVGameManager::acknowledges(response))
                if (QVGameManager* manager = QVGameManager::sharedManagerIfExists()) manager->turnAcknowledged(uid);
            (self.get()->*done)(nullptr, response);
        });
}

// --- Sending ------------------------------------------------------------------------------

void QVGameSentScene::submitButtonAction() {
    // Checked before an indicator is put up, so an offline attempt leads straight to the dialog.
    if (!isNetworkConnected()) {
        showNoNetwork();
        return;
    }
    Challenge* challenge = activeChallenge();
    if (!challenge || turn_.turnUid.empty()) {
        QVLOG("no active challenge to send");
        return;
    }
    // The kept turn decides the path: without the answer flag it opens a new challenge, with it
    // the turn replies to the opponent's.
    if (!turn_.answer) {
        ActivtyIndicator::activityIndicatorOnScene("Submitting challenge", this);
        submitChallengePost();
    } else {
        ActivtyIndicator::activityIndicatorOnScene("Responding to  challenge", this);
        respondChallengePost();
    }
}

void QVGameSentScene::submitChallengePost() {
    if (!isNetworkConnected()) {
        showNoNetwork();
        return;
    }
    if (!activeChallenge()) return;
    // The indicator goes before the request leaves.
    createChallengeConfig();
    sendTurn(&QVGameSentScene::submitchallengeDone);
}

void QVGameSentScene::submitchallengeDone(Object* sender, HttpResponse* response) {
    if (!onStage()) return;
    if (!isNetworkConnected()) {
        showNoNetwork();
        return;
    }
    // A rapidjson document starts out as null, so one that is still null after the next call holds
    // no answer to work with and counts as a failure.
    rapidjson::Document document(nullptr, 1024);
    QVGameUtility::getResponseBuffer(sender, response, document);
    if (document.IsNull()) {
        showSendFailure("Quorvix", "Submission Failed");
        return;
    }
    // A missing msg becomes an empty string, so the session check below always has a text to look
    // at.
    const std::string msg = QVJsonReader(document).optString("msg").value_or("");
    if (RequestFailure::endIfSessionOut(msg, this, "Quorvix", "Failed to submit challege  ,Try Again",
                                         QVSessionReset::EmptyKey, kDialogZ))
        return;
    removeIndicators(this);
    // Reached only once the answer was read and the session check let it pass; the opponent is
    // poked on this path alone.
    if (QVGameManager* manager = QVGameManager::sharedManager()) manager->Refresh();
    pokeOpponent();
}

// The winner's id, or "0" for a draw. With 300 against 250 it is ownId, with 200 against 200 "0",
// and with 150 against 250 opponentId.
std::string QVGameSentScene::wonByFor(int score, int opponentScore, const std::string& ownId,
                                      const std::string& opponentId) {
    if (score > opponentScore) return ownId;
    if (score == opponentScore) return "0";
    return opponentId;
}

void QVGameSentScene::respondChallengePost() {
    if (!isNetworkConnected()) {
        showNoNetwork();
        return;
    }
    Challenge* challenge = activeChallenge();
    if (!challenge) return;
    // The winner was decided when the turn was kept (from the kept turn's scores).
    challenge->wonBy = turn_.wonBy;
    // Called for its effect on the indicator; the returned text is not used here.
    createChallengeConfig();
    sendTurn(&QVGameSentScene::respondChallengedone);
}

void QVGameSentScene::respondChallengedone(Object* sender, HttpResponse* response) {
    if (!onStage()) return;
    rapidjson::Document document(nullptr, 1024);
    QVGameUtility::getResponseBuffer(sender, response, document);
    if (document.IsNull()) {
        showNoNetwork();
        return;
    }
    const std::string msg = QVJsonReader(document).optString("msg").value_or("");
    if (RequestFailure::endIfSessionOut(msg, this, "Quorvix", "Failed to respond to  challege  ,Try Again",
                                         QVSessionReset::EmptyKey, kDialogZ))
        return;
    // Set before action(), so the game is already marked as played when the result screen is
    // built, also when that change of screen has to wait.
    if (Challenge* challenge = activeChallenge()) challenge->challengeStatus = kGameComplete;
    popIndicatorOf(this);
    action();
}

void QVGameSentScene::pokeOpponent() {
    QVGameManager* manager = QVGameManager::sharedManager();
    Challenge* challenge = activeChallenge();
    if (!manager || !challenge) return;
    QVServerRequest::send(EndpointId::Poke, {challenge->userId, manager->getUserName() + kPokeSuffix}, this,
                          &QVGameSentScene::pokeActionDone);
}

// The parsed document is not looked at: the poke is a courtesy, and the advertisement step follows
// whatever the answer holds.
void QVGameSentScene::pokeActionDone(Object* sender, HttpResponse* response) {
    rapidjson::Document document(nullptr, 1024);
    QVGameUtility::getResponseBuffer(sender, response, document);
    showInterstitialAdIfRequired();
}

std::string QVGameSentScene::challengeConfigFor(const Challenge& challenge) { return challenge.gameConfigJson(Challenge::kQuestionsPerGame); }

// Does two things: it pops this screen's indicator and returns the game's JSON, which is empty
// when no game is active.
std::string QVGameSentScene::createChallengeConfig() {
    // The indicator goes before the request leaves, whichever form sends it.
    popIndicatorOf(this);
    Challenge* challenge = activeChallenge();
    return challenge ? challengeConfigFor(*challenge) : std::string();
}

std::string QVGameSentScene::createCommaSeparatedUserConfig() { return std::string(); }

// --- Buttons ------------------------------------------------------------------------------

void QVGameSentScene::goBack(Object*) {
    QVGameManager* manager = QVGameManager::sharedManager();
    logFlurryEventWithParameter("Next - Multiplayer", "topicName",
                                manager ? manager->getChapterNameForselectedChapterId() : "", "", "", "", "", "", "");
    leaveFor(QVMultiPlayerScene::scene(), "the multiplayer hub");
}

void QVGameSentScene::goToHomeSceen(Object*) { leaveFor(QVGameModeScene::scene(), "the game-mode screen"); }

void QVGameSentScene::challengeWithOtherFrds(Object*) {
    if (QVGameManager* manager = QVGameManager::sharedManager()) {
        // Both fields are set before the picker's scene() runs, so it is created with them in
        // place.
        manager->friendScreenOrigin = 0;
        manager->friendPickerForChallenge = true;
    }
    coverWith(QVChallengeOtherFrdsScene::scene(), "the friend picker");
}

void QVGameSentScene::action() {
    popIndicatorOf(this);
    // An answer may come while this screen is still fading in; the change of screen waits
    // for the end of that fade, which it would otherwise cut short.
    if (!entered_) {
        // For an answer during the fade, entered_ is still false, so only the wish is noted.
        // onEnterTransitionDidFinish then sets entered_ and calls action() again, which this time
        // gets through to leaveFor.
        resultPending_ = true;
        return;
    }
    leaveFor(QVLocalResultScene::scene(), "the local result");
}

void QVGameSentScene::onEnterTransitionDidFinish() {
    QuorvixScene::onEnterTransitionDidFinish();
    // Set before action() is run again, which would otherwise only put itself off once more.
    entered_ = true;
    if (resultPending_) {
        // Cleared first, so that one answer leads to one change of screen.
        resultPending_ = false;
        // Not inside the director's own end of the fade: at the next action update.
        runLater(this, [this] { action(); });
    }
}
