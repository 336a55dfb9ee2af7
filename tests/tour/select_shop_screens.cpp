// The single-player selection screens, the coins shop, the free coins and the options as
// tour entries: the chapter selection on both pages, a level grid with mixed progress, the
// shop (and its "no account" answer), the free-coins screen with two rewards already
// taken, and the options screen. Each launches a fresh game through the tour's helper.

#include <string>

#include "core/Director.h"
#include "services/KeyValueStore.h"

#include "Classes/MenuItems.h"
#include "Classes/QVChapterSelectionScene.h"
#include "Classes/QVFreeCoin.h"
#include "Classes/QVGameManager.h"
#include "Classes/QVKeys.h"
#include "Classes/QVLevelSelectionScene.h"
#include "Classes/QVOptionScene.h"
#include "Classes/QVShopScreen.h"
#include "Classes/QuorvixScene.h"
#include "tour/GameTour.h"
#include "tour/Tour.h"

namespace {

using qvtour::launchGame;

template <class Screen>
Screen* runningScreen() {
    kite::Scene* running = kite::Director::get()->getRunningScene();
    if (!running || running->getChildren().empty()) return nullptr;
    return dynamic_cast<Screen*>(running->getChildren().front());
}

kite::Scene* setUpChapters(const qvtour::Frame& f) {
    if (QVGameManager* manager = launchGame(f)) manager->isMultiplayer = false;
    replaceScreenWithoutTransition(QVChapterSelectionScene::scene());
    return nullptr;
}

void toSecondPage() {
    if (auto* s = runningScreen<QVChapterSelectionScene>()) s->showSecondButtonsLyer(nullptr);
}

kite::Scene* setUpLevels(const qvtour::Frame& f) {
    QVGameManager* manager = launchGame(f);
    if (manager) {
        manager->isMultiplayer = false;
        manager->currentChapter = "Ratio";
        // Three, two, one and no stars; levels 5 and 6 open the next ones, so level 7 is
        // open and never played and 8 to 10 are locked.
        const int scores[] = {2350, 1240, 480, 120, 2010, 300};
        for (int level = 0; level < 6; ++level) {
            manager->currentLevel = level;
            manager->setCurrentLevelScore(scores[level]);
        }
    }
    replaceScreenWithoutTransition(QVLevelSelectionScene::scene());
    return nullptr;
}

void showLockWarning() {
    if (auto* s = runningScreen<QVLevelSelectionScene>()) s->loadLevel(s->levelButtons[9]);
}

kite::Scene* setUpShop(const qvtour::Frame& f) {
    if (QVGameManager* manager = launchGame(f)) manager->coins = 1250;
    replaceScreenWithoutTransition(QVShopScreen::scene());
    return nullptr;
}

// The store's "no account" answer over the shop, after a purchase request.
void showNoAccount() {
    if (auto* s = runningScreen<QVShopScreen>()) {
        s->buyButtinAction(s->buyButtons[1]);
        s->addNoAccountAxistAlert();
    }
}

kite::Scene* setUpFreeCoins(const qvtour::Frame& f) {
    launchGame(f);
    kite::KeyValueStore::get()->setBool(QVKeys::kIsFBShareUsed, true);
    kite::KeyValueStore::get()->setBool(QVKeys::kIsRateUsShareUsed, true);
    replaceScreenWithoutTransition(QVFreeCoin::scene());
    return nullptr;
}

kite::Scene* setUpOptions(const qvtour::Frame& f) {
    launchGame(f);
    replaceScreenWithoutTransition(QVOptionScene::scene());
    return nullptr;
}

qvtour::Registration chaptersEntry({"QVChapterSelectionScene", setUpChapters,
                                    {{"", nullptr, 0.5f}, {"page2", toSecondPage, 0.5f}}});
qvtour::Registration levelsEntry({"QVLevelSelectionScene", setUpLevels,
                                  {{"", nullptr, 0.5f}, {"locked", showLockWarning, 0.5f}}});
qvtour::Registration shopEntry({"QVShopScreen", setUpShop, {{"", nullptr, 0.5f}, {"noaccount", showNoAccount, 0.5f}}});
qvtour::Registration freeCoinsEntry({"QVFreeCoin", setUpFreeCoins, {{"", nullptr, 0.5f}}});
qvtour::Registration optionsEntry({"QVOptionScene", setUpOptions, {{"", nullptr, 0.5f}}});

}  // namespace
