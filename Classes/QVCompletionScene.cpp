/*
 * Carries the actions common to both completion screens, which reach the outside by three routes.
 * New rounds go from loadAndStartQuiz to startQuiz and replace the screen, the shop and
 * leaderboard are laid over it, and links wait for the network check in whenOnline. The Sharing
 * value given to the constructor supplies the rating's event name and the function that builds
 * share addresses.
 */
#include "Classes/QVCompletionScene.h"

#include <utility>

#include "Android/CommonUtils.h"
#include "Classes/CommonUtils.h"
#include "Classes/QVGameManager.h"
#include "Classes/QVLoadingScene.h"
#include "Classes/QVRankScene.h"
#include "Classes/QVShareLinks.h"
#include "Classes/QVShopScreen.h"

using namespace kite;

QVCompletionScene::QVCompletionScene(Sharing sharing) : sharing_(sharing) {}

CommonMenuItem* QVCompletionScene::addButton(Menu* menu, const char* picture, SelMenu handler) {
    // Creation may give null, which is passed on, so callers test the result before using it.
    CommonMenuItem* item = CommonMenuItem::create(picture, picture, this, handler);
    if (item) menu->addChild(item);
    return item;
}

MenuIteOpenLink* QVCompletionScene::addLinkButton(Menu* menu, const char* picture, SelMenu handler) {
    MenuIteOpenLink* item = MenuIteOpenLink::create(picture, picture, this, handler);
    if (item) menu->addChild(item);
    return item;
}

// --- Messages and new rounds ----------------------------------------------------------

void QVCompletionScene::showMessage(const std::string& text) { addMessage(kMessageTitle, text, kMessageZ); }

// The level serves only for the title text; the questions must already be loaded in the manager.
void QVCompletionScene::startQuiz(const std::string& title, int level) {
    Scene* loading = QVLoadingScene::sceneWithQuiz(title, formatInt("Level %d", level), "");
    if (!loading) {
        QVLoadingScene::addNoQuizDialog(this);
        return;
    }
    leaveFor(loading, "the loading screen");
}

void QVCompletionScene::loadAndStartQuiz(const std::string& title, int level) {
    QVGameManager* manager = QVGameManager::sharedManager();
    // Loading comes first because startQuiz builds its round from what the manager holds. A
    // missing manager and a failed load end in the same dialog, with the player still on this
    // screen.
    if (!manager || !manager->loadAllQuestionsForLevel(level)) {
        QVLoadingScene::addNoQuizDialog(this);
        return;
    }
    // From 0-based to shown level: 0 becomes "Level 1".
    startQuiz(title, level + 1);
}

// --- Pushed screens -------------------------------------------------------------------

void QVCompletionScene::shopButton(Object*) {
    logFlurryEvent("Open Shop - Single Player");
    coverWith(QVShopScreen::scene(), "the shop");
}

void QVCompletionScene::leaderboardButton(Object*) {
    logFlurryEvent("Leaderboard - Single Player");
    coverWith(QVRankScene::scene(), "the leaderboard");
}

// --- Leaving the game: rating, sharing, more games -------------------------------------

void QVCompletionScene::openLinkLater(const char* event, std::function<void()> open) {
    // The lambda may run after this call has returned, so it takes over the open function by move.
    // The event is kept as a bare pointer and must outlive the delay, as a string literal does.
    whenOnline(kLinkDelay, [event, open = std::move(open)] {
        logFlurryEvent(event);
        open();
    });
}

void QVCompletionScene::rateButton(Object*) {
    openLinkLater(sharing_.rateEvent, [] { openRateUsUrl(); });
}

void QVCompletionScene::twitterButton(Object*) {
    // The score is read when the link is opened, not at the tap, and counts as 0 without a
    // manager. The lambda uses this, so the screen must still exist by then.
    openLinkLater(kTwitterShareEvent, [this] {
        QVGameManager* manager = QVGameManager::sharedManager();
        openLink(sharing_.shareAddress(QVShareLinks::kTwitterFeed, manager ? manager->lastLevelScore : 0));
    });
}

void QVCompletionScene::facebookButton(Object*) {
    openLinkLater(kFacebookShareEvent, [this] {
        QVGameManager* manager = QVGameManager::sharedManager();
        openLink(sharing_.shareAddress(QVShareLinks::kFacebookFeed, manager ? manager->lastLevelScore : 0));
    });
}

void QVCompletionScene::moreGamesButton(Object*) {
    // Calls whenOnline directly with a delay of 0, so kLinkDelay does not apply here.
    whenOnline(0, [] {
        logFlurryEvent("MoreGames");
        openLink(QVShareLinks::moreGamesAddress());
    });
}
