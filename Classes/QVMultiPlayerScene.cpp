/*
 * Runs the multiplayer hub: its bars of buttons, the list of games, and the search for a new
 * opponent. New Game opens a pop-up whose buttons all report to action, which starts either the
 * Facebook login or the random search. The random search first signs in a guest when the stored
 * user id is "0", then starts again. A found opponent becomes the manager's active challenge
 * before the topic selection opens. Answers from the server come back later through the two
 * completion handlers, which first check that the hub is still running.
 */
#include "Classes/QVMultiPlayerScene.h"

#include <rapidjson/document.h>

#include "menu/Menu.h"
#include "render/Sprite.h"
#include "services/KeyValueStore.h"

#include "Android/CommonUtils.h"
#include "Classes/Challenge.h"
#include "Classes/CommonUtils.h"
#include "Classes/QVAnswers.h"
#include "Classes/QVFacebookFriendListScreen.h"
#include "Classes/QVGameManager.h"
#include "Classes/QVGameModeScene.h"
#include "Classes/QVGameProgressScene.h"
#include "Classes/QVGameUtility.h"
#include "Classes/QVLog.h"
#include "Classes/QVRankScene.h"
#include "Classes/QVServerRequest.h"
#include "Classes/QVShopScreen.h"
#include "Classes/QVTopicSelectionScene.h"
#include "Classes/RequestFailure.h"
#include "Protocol/Messages.h"

using namespace kite;
using protocol::EndpointId;

namespace {

constexpr const char* kFont = "debussy.ttf";
constexpr float kTitleSize = 40;
constexpr const char* kBar = "Chapter_select_screen/addition_bar.png";
constexpr float kBarButtonGap = 20;

constexpr const char* kNoNetworkTitle = "Network Error!";
constexpr const char* kNoNetworkText = "No Network connection";

constexpr const char* kGuestIndicator = "Creating a guest...!";
constexpr const char* kSigninFailedTitle = "Server error";
constexpr const char* kSigninFailedText = "Unable login to Quorvix server";

constexpr const char* kRandomIndicator = "Choosing an awesome opponent for you...";
// Also heads the message shown when there is no Facebook login.
constexpr const char* kRandomTitle = "Quorvix";
constexpr const char* kRandomFailedText = "Failed to find a player for you";
constexpr const char* kRandomSessionOutText = "Failed to find player \n Try Again";
constexpr const char* kMatchedSelfTitle = "Game in progress";
constexpr const char* kMatchedSelfText = "You were matched with yourself! Please try again.";
constexpr const char* kAnyGender = "any";

constexpr const char* kFacebookIndicator = "Checking with Facebook";
constexpr float kFacebookLoginDelay = 0.2f;
constexpr const char* kFacebookMissingText = "Playing against Facebook friends is not available yet";

QVGameManager* manager() { return QVGameManager::sharedManager(); }

}  // namespace

Scene* QVMultiPlayerScene::scene() { return sceneWithScreen<QVMultiPlayerScene>(); }

QVMultiPlayerScene* QVMultiPlayerScene::create() { return createAutoreleased<QVMultiPlayerScene>(); }

bool QVMultiPlayerScene::init() {
    if (!QVFacebookCommom::init()) return false;
    if (QVGameManager* m = manager()) {
        // Set before the list of games is created further down, so both flags already hold while
        // it is built.
        m->challengeListActive = true;
        m->isMultiplayer = true;
    }

    addBackground();
    Sprite* topbar = Sprite::create("topbar.png");
    contentLayer->addChild(topbar);
    placeAtTop(topbar);
    topbar->setVisible(false);

    TitledBar title = addTitledTopBar(kBar, "MULTIPLAYER", kFont, kTitleSize);
    homeButton = CommonMenuItem::create("rankScene/home_btn.png", "rankScene/home_btn_hvr.png", this,
                                        selMenu(&QVMultiPlayerScene::goToHomeSceen));
    if (homeButton) {
        title.menu->addChild(homeButton);
        placeAtRight(homeButton, -50, 0);
    }

    Sprite* buttonBar = addTopBar(kBar, 1);
    // This bar uses the same picture and helper as the title bar, so it is moved down to sit clear
    // of it.
    buttonBar->setPositionY(buttonBar->getPositionY() - kButtonBarDrop);
    Menu* buttons = coveringMenu(buttonBar);
    newGameButton = CommonMenuItem::create("multiplayer scene/new_game_btn.png",
                                           "multiplayer scene/new_game_btn_hvr.png", this,
                                           selMenu(&QVMultiPlayerScene::goToNewGame));
    rankButton = CommonMenuItem::create("multiplayer scene/rank_btn.png", "multiplayer scene/rank_btn_hvr.png", this,
                                        selMenu(&QVMultiPlayerScene::rankButtonAction));
    shopButton = CommonMenuItem::create("multiplayer scene/shop_btn.png", "multiplayer scene/shop_btn_hvr.png", this,
                                        selMenu(&QVMultiPlayerScene::goToShopScene));
    // A button that could not be made is left out of the menu, and the screen opens without it.
    for (MenuItem* item : {newGameButton, rankButton, shopButton})
        if (item) buttons->addChild(item);
    Size bar = buttonBar->getContentSize();
    placeInRow({newGameButton, rankButton, shopButton}, bar.width / 2, bar.height / 2, kBarButtonGap);

    QVGameProgressScene* list = QVGameProgressScene::create();
    // The hub is of no use without its list, so a missing list makes init fail as a whole.
    if (!list) return false;
    addChild(list);
    gameProgressScene = list;

    setTouchEnabled(true);
    return true;
}

void QVMultiPlayerScene::onEnter() {
    QVFacebookCommom::onEnter();
    QVGameManager* m = manager();
    // The flag lives in the shared manager, not in the screen, so entering again, or entering a
    // newly made hub, does not add a second banner while it is set.
    if (m && !m->bannerShown) {
        addBannerAds();
        m->bannerShown = true;
    }
}

void QVMultiPlayerScene::onExit() {
    // A hub that replaces this one may already have its list registered: leave that alone.
    if (QVGameManager* m = QVGameManager::sharedManagerIfExists()) {
        // The manager's pointer is compared as a QVGamesListView, so this screen's list is
        // converted to that type first.
        auto* mine = static_cast<QVGamesListView*>(gameProgressScene);
        // Clears the state when no list is registered or the registered one is this screen's own.
        // With another hub's list in place, resetting challengeListActive would undo what that
        // hub's init has set.
        if (!m->gameProgressScene || m->gameProgressScene == mine) {
            m->challengeListActive = false;
            m->gameProgressScene = nullptr;
        }
    }
    QVFacebookCommom::onExit();
}

void QVMultiPlayerScene::onScreenBack() {
    // Put off rather than done at once, so the scene is not replaced while it is still handling
    // the key.
    runLater(this, [this] { goToHomeSceen(nullptr); });
}

// ---- Facebook and refresh hooks ---------------------------------------------------

void QVMultiPlayerScene::onCompleteLogin() {
    // Takes away the indicator that action put up before the login started.
    ActivtyIndicator::PopIfActiveFromScene(this);
    // Set before the friend picker is made, so the value is there while that scene is built.
    if (QVGameManager* m = manager()) m->friendScreenOrigin = 1;
    leaveFor(QVFacebookFriendListScreen::scene(), "the friend picker");
}

void QVMultiPlayerScene::onRefresh() {
    QVGameManager* m = manager();
    if (!m) return;
    // onExit may have switched this off, so it is set again before the manager is asked to
    // refresh.
    m->challengeListActive = true;
    m->Refresh(0);
}

void QVMultiPlayerScene::checkForSessionOut() {}

void QVMultiPlayerScene::checkIfAnyChallengesExists() {}

// ---- Buttons ----------------------------------------------------------------------

void QVMultiPlayerScene::goToHomeSceen(Object*) {
    logFlurryEventWithParameter("Home Page", "Source", "Multiplayer home page", "", "", "", "", "", "");
    // Has to come before the game-mode scene is created on the next line, so that scene can
    // already find it set.
    if (QVGameManager* m = manager()) m->pollNoticePending = true;
    leaveFor(QVGameModeScene::scene(), "the game-mode screen");
}

void QVMultiPlayerScene::rankButtonAction(Object*) {
    logFlurryEvent("Leaderboard - Multiplayer");
    coverWith(QVRankScene::scene(), "the leaderboards");
}

void QVMultiPlayerScene::goToShopScene(Object*) {
    logFlurryEvent("Open Shop  - MultiPlayer");
    coverWith(QVShopScreen::scene(), "the shop");
}

void QVMultiPlayerScene::goToNewGame(Object*) {
    logFlurryEvent("Open New Game - MultiPlayer");
    // Pressing New Game again replaces an open pop-up instead of stacking a second one on it.
    removeNewGamePopup();
    QVDialog* popup = QVDialog::create("multiplayer scene/new_game_popup.png", "", "",
                                       "multiplayer scene/facebook_btn.png",
                                       "multiplayer scene/randm_oponent_btn.png", this,
                                       selMenu(&QVMultiPlayerScene::action));
    if (!popup) {
        QVLOG("the new-game pop-up could not be made");
        return;
    }
    // A lower number gets a touch earlier, so the pop-up's own menu is set one below the pop-up
    // itself.
    popup->setTouchPriority(kPopupTouchPriority);
    // The pop-up takes every touch before the menus of the screen; its own buttons go first.
    if (popup->buttonMenu) popup->buttonMenu->setTouchPriority(kPopupTouchPriority - 1);
    addChild(popup);
    newGamePopup = popup;
}

// Can be called when no pop-up is open, which matters because removals are also scheduled for
// later and may find it already gone. The pointer is cleared together with the removal, so a later
// call does not reach a removed node.
void QVMultiPlayerScene::removeNewGamePopup() {
    if (!newGamePopup) return;
    newGamePopup->removeFromParent(true);
    newGamePopup = nullptr;
}

// Handles all buttons of the new-game pop-up, told apart by their tags. A tag that belongs to
// neither opponent button just closes the pop-up; a sender that is not a node counts as tag 0.
void QVMultiPlayerScene::action(Object* sender) {
    auto* button = dynamic_cast<Node*>(sender);
    const int tag = button ? button->getTag() : 0;
    if (tag != kFacebookOpponentTag && tag != kRandomOpponentTag) {
        // The pressed button belongs to the pop-up, so removing it waits until this callback has
        // returned.
        runLater(this, [this] { removeNewGamePopup(); });
        return;
    }
    QVGameManager* m = manager();
    if (!m) return;
    // Without a network the pop-up stays open under the message, so the player can choose again
    // after closing it.
    if (!isNetworkConnected()) {
        // Over the pop-up, and its button above the pop-up's touches.
        if (DialogOk* dialog = DialogOk::create(kNoNetworkTitle, kNoNetworkText, nullptr, nullptr)) {
            // Each layer goes below the last in number to get touches first. If the pop-up were at
            // -200, its buttons would be at -201, this dialog at -202 and the dialog's button at
            // -203.
            dialog->setTouchPriority(kPopupTouchPriority - 2);
            if (dialog->buttonMenu) dialog->buttonMenu->setTouchPriority(kPopupTouchPriority - 3);
            addChild(dialog, kNoNetworkZ);
        }
        return;
    }
    // The search takes over: its indicator and answers must get the touches the pop-up
    // would otherwise take first.
    runLater(this, [this] { removeNewGamePopup(); });
    if (tag == kFacebookOpponentTag) {
        // Tested before randomGame is changed, so a build without Facebook login shows the message
        // and leaves the game type as it was.
        if (!hasFacebookLogin()) {
            addMessage(kRandomTitle, kFacebookMissingText, kRandomAnswerZ);
            return;
        }
        m->randomGame = false;
        ActivtyIndicator::activityIndicatorOnScene(kFacebookIndicator, this);
        // The short delay gives the indicator time to appear before the login starts. On success
        // the flow goes on in onCompleteLogin.
        runLater(this, [this] { facebookLoginStart(); }, kFacebookLoginDelay);
        logFlurryEvent("Select FB Opponent - MultiPlayer");
        return;
    }
    // Set before the search starts, and so also before a guest sign-in that the search may need
    // first.
    m->randomGame = true;
    randomSelectionRequestForRandomUser(kAnyGender);
    logFlurryEvent("Select Random Opponent - MultiPlayer");
}

// ---- Guest sign-in ----------------------------------------------------------------

void QVMultiPlayerScene::loginAsGuest() {
    QVGameManager* m = manager();
    if (!m) return;
    m->makeGuestName();
    m->sendGuestSignin(QVGameManager::GuestSigninForm::Android, this,
                       &QVMultiPlayerScene::onRavloServerLoginRandomFinished);
    ActivtyIndicator::activityIndicatorOnScene(kGuestIndicator, this);
}

void QVMultiPlayerScene::onRavloServerLoginRandomFinished(Object* sender, HttpResponse* response) {
    // An answer that arrives when the hub is no longer the running screen is dropped: no account
    // is stored and no search starts.
    if (!isRunning()) return;
    QVGameManager* m = manager();
    if (!m) return;
    const std::optional<QVSigninAnswer> account = readSigninAnswer(sender, response);
    if (!account) {
        RequestFailure::show(this, kSigninFailedTitle, kSigninFailedText, RequestFailure::kTopZOrder);
        return;
    }
    // The account has to be stored before the search is repeated below. If getUserUUid still gave
    // "0" there, the search would lead straight back to another guest sign-in.
    storeGuestSignin(*account);
    ActivtyIndicator::activityIndicatorOnScene("Logged as " + account->name, this);
    KeyValueStore::get()->flush();
    randomSelectionRequestForRandomUser(kAnyGender);
}

// ---- Random opponent --------------------------------------------------------------

void QVMultiPlayerScene::randomSelectionRequestForRandomUser(const std::string& gender) {
    QVGameManager* m = manager();
    if (!m) return;
    // The id "0" means there is no account yet. The gender passed in is not carried through the
    // sign-in; the search that follows it asks for "any", the same value action passes.
    if (m->getUserUUid() == "0") {
        loginAsGuest();
        return;
    }
    QVServerRequest::send(EndpointId::Getrandomuser, {gender}, this,
                          &QVMultiPlayerScene::randomSelectionOnHttpRequestCompleted);
    ActivtyIndicator::activityIndicatorOnScene(kRandomIndicator, this);
}

// Puts the failures of a random search at one common height on the screen, so they are drawn in
// the same order against its other layers.
void QVMultiPlayerScene::addRandomAnswer(const std::string& title, const std::string& message) {
    RequestFailure::show(this, title, message, kRandomAnswerZ);
}

void QVMultiPlayerScene::randomSelectionOnHttpRequestCompleted(Object* sender, HttpResponse* response) {
    // The request may outlast the screen, and without this check a late answer could open the
    // topic selection over something else.
    if (!isRunning()) return;
    QVGameManager* m = manager();
    if (!m) return;
    // The null allocator makes the document create its own. A new document holds JSON null, so it
    // is still null below if no answer could be read into it.
    rapidjson::Document document(nullptr, 1024);
    QVGameUtility::getResponseBuffer(sender, response, document);
    if (document.IsNull()) return addRandomAnswer(kRandomTitle, kRandomFailedText);

    QVJsonReader answer(document);
    // A missing message is read as empty text and is not an error, so an answer carrying just the
    // user passes the next two checks.
    const std::string msg = answer.optString(protocol::kMemberMsg.data()).value_or("");
    // Comes before the user is read, because an ended session needs its own handling and text;
    // true means the player has been told and there is nothing left to do.
    if (RequestFailure::endIfSessionOut(msg, this, kRandomTitle, kRandomSessionOutText, QVSessionReset::EmptyKey,
                                         kRandomAnswerZ))
        return;
    // The server's own wording is shown to the player here, so changing that constant changes both
    // the comparison and the text.
    if (msg == protocol::kMsgNoUserExists) return addRandomAnswer(kRandomTitle, std::string(protocol::kMsgNoUserExists));

    QVJsonReader user = answer.object(protocol::kMemberUser.data());
    const std::string userId = user.string("userId");
    const std::string name = user.string("name");
    const std::string thumbnail = user.string("facebookThumbnail");
    // An empty userId is refused even when the answer reads well, so that a challenge is not
    // created without an opponent.
    if (!answer.ok() || userId.empty()) {
        QVLOG("random opponent answer without an opponent");
        return addRandomAnswer(kRandomTitle, kRandomFailedText);
    }
    // The server can pick the player as their own opponent. No challenge is created then, and the
    // one that was active stays as it is.
    if (userId == m->getUserUUid()) {
        runLater(this, [this] { ActivtyIndicator::PopIfActiveFromScene(this); });
        addMessage(kMatchedSelfTitle, kMatchedSelfText, kRandomAnswerZ);
        return;
    }
    // The challenge must be active before the topic scene is made, since the later screens take
    // the opponent from the manager; QVLocalResultScene reads its name, picture and scores there.
    m->setActiveChallenge(Challenge::create(userId, name, thumbnail));
    coverWith(QVTopicSelectionScene::scene(), "the topic selection");
    // The indicator was put on the hub, not on the new scene, so it is taken off here to keep it
    // from showing when the player comes back.
    ActivtyIndicator::PopIfActiveFromScene(this);
}
