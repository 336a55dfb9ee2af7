// The single-player selection screens, the coins shop, the free coins and the options as
// tour entries: the chapter selection on both pages, a level grid with mixed progress, the
// shop (and its "no account" answer), the free-coins screen with two rewards already
// taken, and the options screen. Each launches the game as the host does, with a private
// data directory and a silent host.

#include <unistd.h>

#include <filesystem>
#include <string>

#include "core/Director.h"
#include "services/FileUtils.h"
#include "services/KeyValueStore.h"

#include "Classes/HostEntries.h"
#include "Classes/MenuItems.h"
#include "Classes/QVChapterSelectionScene.h"
#include "Classes/QVFreeCoin.h"
#include "Classes/QVGameManager.h"
#include "Classes/QVKeys.h"
#include "Classes/QVLevelSelectionScene.h"
#include "Classes/QVOptionScene.h"
#include "Classes/QVShopScreen.h"
#include "Classes/QuorvixScene.h"
#include "Classes/ScreenRegistry.h"
#include "tour/Tour.h"

namespace {

// The progress these entries write stays out of the other entries' way.
struct DataDir {
    std::string path;
    DataDir() {
        path = (std::filesystem::temp_directory_path() / ("quorvix-tour-select-" + std::to_string(::getpid()))).string();
        std::error_code ec;
        std::filesystem::create_directories(path, ec);
    }
    ~DataDir() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
};

const std::string& dataDir() {
    static DataDir dir;
    return dir.path;
}

// A fresh game for the frame, with no progress file.
QVGameManager* launchGame(const qvtour::Frame& f) {
    HostEntries::shutdown();
    ScreenRegistry::shared().clear();
    QVGameManager::purgeSharedManager();
    kite::FileUtils* files = kite::FileUtils::get();
    files->setResourceRoot(f.resourcesDir);
    files->setSearchPaths({});
    files->setWritablePath(dataDir());
    std::error_code ec;
    std::filesystem::remove(dataDir() + "/" + QVGameManager::kLevelDataFile, ec);
    kite::KeyValueStore::get()->reset();
    QuorvixScene::isQuitDialogShown = false;
    HostEntries::rendererInit(f.width, f.height);
    HostEntries::setAdHeight(static_cast<int>(50.0f * static_cast<float>(f.width) / 320.0f + 0.5f));
    return QVGameManager::sharedManager();
}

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
