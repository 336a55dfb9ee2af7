// The banner decision of each screen, with the generated content: every screen is opened
// from the game-mode screen with the change the game uses for it (a fade for screens that
// replace, a slide for screens pushed over another), and the host must be told to show or
// hide the banner once, when the screen has finished appearing, and asked to create it only
// by the screens that do so on the run's first visit. A pushed screen, once popped, gives
// the decision back to the screen below.

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include "core/Director.h"
#include "scene/Scene.h"

#include "Classes/CommonUtils.h"
#include "Classes/QVChapterCompletedscene.h"
#include "Classes/QVFreeCoin.h"
#include "Classes/QVGameManager.h"
#include "Classes/QVGameModeScene.h"
#include "Classes/QVLevelCompletedScene.h"
#include "Classes/QVLevelSelectionScene.h"
#include "Classes/QVOptionScene.h"
#include "Classes/QVShopScreen.h"
#include "game/support/UiTest.h"

using namespace kite;
using qvtest::UiTest;

namespace {

enum class Change { Replace, Push };

template <class T>
bool onTop() {
    Scene* running = Director::get()->getRunningScene();
    return running && !running->isTransition() && !running->getChildren().empty() &&
           dynamic_cast<T*>(running->getChildren().front()) != nullptr;
}

struct BannerCase {
    const char* name;
    Scene* (*make)();
    bool (*shown)();  // the screen is the settled running screen
    Change change;
    bool banner;                 // ShowAd's argument once the screen has appeared
    std::size_t bannerRequests;  // addBannerAds calls on the run's first visit
};

void PrintTo(const BannerCase& c, std::ostream* os) { *os << c.name; }

class BannerPerScreen : public UiTest, public ::testing::WithParamInterface<BannerCase> {
protected:
    void SetUp() override {
        UiTest::SetUp();
        ASSERT_TRUE(qvtest::haveGameContent()) << "needs the generated game content (make content)";
        launch(Size(720, 1280), qvtest::gameResources());
        advance(1);
        QVGameManager* manager = QVGameManager::sharedManager();
        ASSERT_NE(manager, nullptr);
        // A single-player round of Addition level 5 just ended, which every screen here can
        // follow.
        manager->isMultiplayer = false;
        manager->currentChapter = "Addition";
        manager->currentLevel = 4;
        replaceScreenWithoutTransition(QVGameModeScene::scene());
        advance(2);
        ASSERT_TRUE(onTop<QVGameModeScene>());
        // No screen has asked for the banner in this run yet.
        manager->bannerShown = false;
        host_.clear();
    }
    // Longer than every change's transition (a 0.1 s fade, a 0.2 s or 0.25 s slide).
    void settle() { advanceSeconds(0.4f); }
};

TEST_P(BannerPerScreen, ShowsOrHidesTheBannerOnceItHasAppeared) {
    const BannerCase& c = GetParam();
    Scene* next = c.make();
    ASSERT_NE(next, nullptr);
    if (c.change == Change::Replace)
        replaceScreen(next);
    else
        pushScreen(next);

    advance(1);
    ASSERT_TRUE(Director::get()->getRunningScene()->isTransition());
    EXPECT_EQ(host_.count("ShowAd"), 0u) << "decided before the screen had appeared";

    settle();
    ASSERT_TRUE(c.shown());
    EXPECT_EQ(host_.texts("ShowAd"), std::vector<std::string>{c.banner ? "ShowAd(true)" : "ShowAd(false)"});
    EXPECT_EQ(host_.count("addBannerAds"), c.bannerRequests);
    EXPECT_EQ(QVGameManager::sharedManager()->bannerShown, c.bannerRequests > 0);

    if (c.change == Change::Push) {
        host_.clear();
        popScreen();
        settle();
        ASSERT_TRUE(onTop<QVGameModeScene>());
        EXPECT_EQ(host_.texts("ShowAd"), std::vector<std::string>{"ShowAd(false)"});
        EXPECT_EQ(host_.count("addBannerAds"), 0u);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Screens, BannerPerScreen,
    ::testing::Values(
        BannerCase{"GameMode", [] { return QVGameModeScene::scene(); }, onTop<QVGameModeScene>, Change::Replace,
                   false, 0},
        BannerCase{"LevelSelection", [] { return QVLevelSelectionScene::scene(); }, onTop<QVLevelSelectionScene>,
                   Change::Replace, true, 1},
        BannerCase{"Options", [] { return QVOptionScene::scene(); }, onTop<QVOptionScene>, Change::Replace, true, 1},
        BannerCase{"LevelCompleted", [] { return QVLevelCompletedScene::scene(1200, 8, 2); },
                   onTop<QVLevelCompletedScene>, Change::Replace, true, 0},
        BannerCase{"ChapterCompleted", [] { return QVChapterCompletedscene::scene(); },
                   onTop<QVChapterCompletedscene>, Change::Replace, true, 0},
        BannerCase{"Shop", [] { return QVShopScreen::scene(); }, onTop<QVShopScreen>, Change::Push, true, 0},
        BannerCase{"FreeCoins", [] { return QVFreeCoin::scene(); }, onTop<QVFreeCoin>, Change::Push, true, 0}),
    [](const ::testing::TestParamInfo<BannerCase>& info) { return std::string(info.param.name); });

}  // namespace
