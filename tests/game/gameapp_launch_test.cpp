// GameApp: resolution buckets, search paths, design size, layout answers, the launch steps
// and the application's life (background, foreground, back key, memory, host entries).

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "core/Director.h"
#include "core/Transition.h"
#include "menu/Menu.h"
#include "render/Texture.h"
#include "services/FileUtils.h"
#include "services/KeyValueStore.h"
#include "services/NotificationCenter.h"

#include "Classes/Challenge.h"
#include "Classes/CommonUtils.h"
#include "Classes/Dialogs.h"
#include "Classes/GameApp.h"
#include "Classes/HostEntries.h"
#include "Classes/LayoutMetrics.h"
#include "Classes/QVGameManager.h"
#include "Classes/QVGameModeScene.h"
#include "Classes/QVIntroScene.h"
#include "Classes/QVKeys.h"
#include "Classes/QVLaunchScene.h"
#include "Classes/QVSettings.h"
#include "game/support/UiTest.h"

using namespace kite;
using kite::ScriptedAnswer;
using qvtest::UiTest;

namespace {

// A frame size followed by what the launch must make of it. The design height follows from a fixed
// width of 768: a 600 by 1024 frame gives 768 * 1024 / 600 = 1310.72.
struct BucketCase {
    float w, h;
    int type;
    const char* directory;
    float contentScale;
    float designHeight;
    const char* background;
};

class GameAppBuckets : public UiTest, public ::testing::WithParamInterface<BucketCase> {};

// Launches the real app at the row's size and follows the choice through director, layout metrics
// and search paths, which have to agree with one another.
TEST_P(GameAppBuckets, FrameSizeChoosesBucketSearchPathsAndDesignSize) {
    const BucketCase& c = GetParam();
    launch(Size(c.w, c.h), qvtest::uiFixtureResources());
    ASSERT_NE(app(), nullptr);
    Director* d = Director::get();
    EXPECT_EQ(app()->resolutionType, c.type);
    EXPECT_FLOAT_EQ(d->getContentScaleFactor(), c.contentScale);
    EXPECT_FLOAT_EQ(d->getWinSize().width, 768);
    EXPECT_NEAR(d->getWinSize().height, c.designHeight, 0.01);
    // The app fills the toolkit's metrics with what it chose.
    EXPECT_EQ(LayoutMetrics::resolutionType(), c.type);
    // This factor is the frame's height over its width, 1280 / 720 = 1.778 for the first row, and
    // not the content scale checked above.
    EXPECT_NEAR(LayoutMetrics::getScaleFactor(), c.h / c.w, 1e-4);
    EXPECT_EQ(LayoutMetrics::getBGPath(), c.background);

    const auto& paths = FileUtils::get()->getSearchPaths();
    ASSERT_FALSE(paths.empty());
    // Directories are searched in order, so the bucket's own comes first and the base one second,
    // where it supplies the files the bucket lacks.
    EXPECT_EQ(paths.front(), c.directory);
    // When the base directory is itself the bucket's, it stands first and no second entry is
    // required.
    if (std::string(c.directory) != "BaseResolution") {
        ASSERT_GE(paths.size(), 2u);
        EXPECT_EQ(paths[1], "BaseResolution");
    }
    // The bucket's own picture wins over the base one.
    std::string full = FileUtils::get()->fullPathForFilename("bg.png");
    // The slashes on both sides make sure that a whole directory name matched; the full path is
    // printed on failure.
    EXPECT_NE(full.find(std::string("/") + c.directory + "/bg.png"), std::string::npos) << full;
}

// The rows sit on both sides of the limits: 1136 against 1135 and 801 against 800. Width plays no
// part in the choice, as 480 by 801 and 600 by 1135 share a bucket.
INSTANTIATE_TEST_SUITE_P(
    Frames, GameAppBuckets,
    ::testing::Values(BucketCase{720, 1280, 0, "BaseResolution", 2.0f, 1365.333f, "bg.png"},
                      BucketCase{540, 960, 2, "tempresolution", 1.0f, 1365.333f, "bg5.png"},
                      BucketCase{600, 1024, 2, "tempresolution", 1.0f, 1310.72f, "bg5.png"},
                      BucketCase{480, 800, 3, "lowResolution", 0.62890625f, 1280.0f, "bg.png"},
                      BucketCase{640, 1136, 0, "BaseResolution", 2.0f, 1363.2f, "bg.png"},
                      BucketCase{600, 1135, 2, "tempresolution", 1.0f, 1452.8f, "bg5.png"},
                      BucketCase{480, 801, 2, "tempresolution", 1.0f, 1281.6f, "bg5.png"}),
    [](const auto& info) {
        return std::to_string(static_cast<int>(info.param.w)) + "x" + std::to_string(static_cast<int>(info.param.h));
    });

// Asks the rule directly, without launching. Type 0 starts at 1136 inclusive, type 3 ends at 800
// inclusive, and type 2 lies between.
TEST(GameAppBucketRule, HeightsAtTheEdges) {
    EXPECT_EQ(GameApp::bucketForFrameHeight(1136).resolutionType, 0);
    // Heights are compared with their fractions. Rounding 1135.9 up would give type 0, and cutting
    // 800.5 down to 800 would give type 3.
    EXPECT_EQ(GameApp::bucketForFrameHeight(1135.9f).resolutionType, 2);
    EXPECT_EQ(GameApp::bucketForFrameHeight(960).resolutionType, 2);
    EXPECT_EQ(GameApp::bucketForFrameHeight(800.5f).resolutionType, 2);
    EXPECT_EQ(GameApp::bucketForFrameHeight(800).resolutionType, 3);
    EXPECT_EQ(GameApp::bucketForFrameHeight(1).resolutionType, 3);
}

// Launching is left to each test, so that a test can store values or check the state before the
// app exists.
class GameAppLife : public UiTest {};

TEST_F(GameAppLife, LaunchRunsTheLaunchScreenAndNamesTheAnalyticsUser) {
    launch(Size(540, 960), qvtest::uiFixtureResources());
    ASSERT_NE(app(), nullptr);
    EXPECT_EQ(GameApp::sharedGameApp(), HostEntries::application());
    EXPECT_NE(QVGameManager::sharedManager(), nullptr);
    // With no player name stored, the analytics user falls back to this default; the next test
    // covers a stored name.
    EXPECT_EQ(host_.texts("ChangeFlurryuserId"), std::vector<std::string>{"ChangeFlurryuserId(quorvixquestdefault)"});
    Director* d = Director::get();
    EXPECT_FALSE(d->isDisplayStats());
    EXPECT_DOUBLE_EQ(d->getAnimationInterval(), 1.0 / 60);
    advance(1);
    EXPECT_NE(screen<QVLaunchScene>(), nullptr);
    // The banner is hidden once the first screen has appeared.
    EXPECT_EQ(host_.texts("ShowAd"), std::vector<std::string>{"ShowAd(false)"});
}

TEST_F(GameAppLife, AnalyticsUserIsTheStoredPlayerName) {
    // Has to be stored before the launch, which is when the name is reported to the host.
    KeyValueStore::get()->setString(QVKeys::kFacebookName, "Ann Example");
    launch(Size(540, 960), qvtest::uiFixtureResources());
    EXPECT_EQ(host_.texts("ChangeFlurryuserId"), std::vector<std::string>{"ChangeFlurryuserId(Ann Example)"});
}

TEST_F(GameAppLife, LaunchingAgainDoesNotStackBucketDirectories) {
    launch(Size(720, 1280), qvtest::uiFixtureResources());
    // The renderer's later init calls restore drawing only: same app, same search paths.
    auto paths = FileUtils::get()->getSearchPaths();
    GameApp* first = app();
    HostEntries::rendererInit(720, 1280);
    EXPECT_EQ(app(), first);
    EXPECT_EQ(FileUtils::get()->getSearchPaths(), paths);
    // This frame's bucket directory is also the fallback directory, so a path added twice would
    // show up here.
    EXPECT_EQ(std::count(paths.begin(), paths.end(), std::string("BaseResolution")), 1);
}

TEST_F(GameAppLife, SecondRendererInitPostsComeToForeground) {
    launch(Size(540, 960), qvtest::uiFixtureResources());
    struct Observer : Object {
        int seen = 0;
        void heard(Object*) { ++seen; }
    };
    Ptr<Observer> o = Ptr<Observer>::adopt(new Observer());
    // Registered after the launch, so the first renderer init is not counted and the second must
    // give exactly one notice.
    NotificationCenter::get()->addObserver(o.get(), notifyHandler(&Observer::heard), "event_come_to_foreground");
    HostEntries::rendererInit(540, 960);
    // The notification centre outlives this test, so the observer is taken off before the local
    // pointer ends.
    NotificationCenter::get()->removeAllObservers(o.get());
    EXPECT_EQ(o->seen, 1);
}

TEST_F(GameAppLife, AdHeightMovesTopBarsOfLaterScreens) {
    launch(Size(720, 1280), qvtest::uiFixtureResources());
    // The design height over the frame height, 1365.333 / 1280 = 1.0667 points per pixel. The 100
    // pixel banner below therefore takes 106.67 points.
    EXPECT_NEAR(LayoutMetrics::designPointsPerPixel(), 1365.333f / 1280, 1e-5);
    EXPECT_FLOAT_EQ(LayoutMetrics::bannerHeightPoints(), 0);
    HostEntries::setAdHeight(100);
    EXPECT_FLOAT_EQ(LayoutMetrics::adHeight, 100);
    EXPECT_NEAR(LayoutMetrics::bannerHeightPoints(), 106.67, 0.01);
    HostEntries::setAdHeight(-5);  // nonsense from the host is not a negative bar offset
    // The negative height replaces the earlier 100 with zero; it is not simply ignored.
    EXPECT_FLOAT_EQ(LayoutMetrics::adHeight, 0);
}

TEST_F(GameAppLife, BackgroundSavesStopsAndForegroundUnlocksWithDialogOpen) {
    launch(Size(540, 960), qvtest::uiFixtureResources());
    advance(1);
    auto* launchScreen = screen<QuorvixScene>();
    ASSERT_NE(launchScreen, nullptr);
    DialogOk* dialog = DialogOk::create("Network Error", "No Network connection", nullptr, nullptr);
    launchScreen->addChild(dialog, 5);
    advance(2);
    // Locks the screen by hand, so that the true value checked after the resume must come from the
    // resume.
    launchScreen->canTouch = false;
    std::string levelData = QVGameManager::levelDataPath();
    // If the file were already there, finding it after the pause would prove nothing about saving.
    ASSERT_FALSE(std::filesystem::exists(levelData));

    HostEntries::pause();
    Director* d = Director::get();
    EXPECT_TRUE(d->isPaused());
    EXPECT_FALSE(d->isAnimating());
    EXPECT_TRUE(app()->isDirectorpaused());
    EXPECT_TRUE(std::filesystem::exists(levelData));
    // While in the background no time passes for the game: the launch screen stays.
    advanceSeconds(3);
    EXPECT_EQ(screen<QuorvixScene>(), launchScreen);

    HostEntries::resume();
    EXPECT_FALSE(d->isPaused());
    EXPECT_TRUE(d->isAnimating());
    EXPECT_TRUE(launchScreen->canTouch);
    advance(2);
    // Unlocking the screen must not cost the player the open dialog, which is still attached after
    // two more frames.
    EXPECT_EQ(dialog->getParent(), launchScreen);
}

TEST_F(GameAppLife, ForegroundReenablesTheLastLinkButton) {
    launch(Size(540, 960), qvtest::uiFixtureResources());
    advance(1);
    auto* item = CommonMenuItem::create("yes_btn.png", "yes_btn.png", nullptr, nullptr);
    item->setEnabled(false);
    // Coming to the foreground finds the button through this field. The field is cleared
    // afterwards, so a later resume does not act on an old button.
    QVGameManager::sharedManager()->lastLinkItem = item;
    HostEntries::pause();
    HostEntries::resume();
    EXPECT_TRUE(item->isEnabled());
    EXPECT_FALSE(QVGameManager::sharedManager()->lastLinkItem);
}

TEST_F(GameAppLife, MemoryWarningDropsUnusedTextures) {
    launch(Size(540, 960), qvtest::uiFixtureResources());
    advance(1);
    TextureCache* cache = TextureCache::get();
    ASSERT_NE(cache->addImage("test/anim_btn.png"), nullptr);
    advance(1);  // nothing but the cache holds the picture now
    // Counted while the cache alone still holds the picture. A drop of exactly one shows that the
    // textures in use stay.
    std::size_t before = cache->count();
    app()->didReceiveMemoryWarning();
    EXPECT_EQ(cache->count(), before - 1);
    ASSERT_NE(cache->addImage("test/anim_btn.png"), nullptr);
    advance(1);
    // Has to free the unused picture just as the memory warning did, which is why it was loaded
    // again.
    app()->releseMemoryIfNeed();
    EXPECT_EQ(cache->count(), before - 1);
}

// A screen that answers the host's remove-blocking-layer request.
class BlockingScreen : public BlockingClass {
public:
    static BlockingScreen* create() { return createAutoreleased<BlockingScreen>(); }
    // Counts the calls, so the test can tell one delivery from none or two.
    void removeBlockingLayer() override { ++removed; }
    int removed = 0;
};

TEST_F(GameAppLife, RemoveBlockingLayerReachesOnlyABlockingScreen) {
    launch(Size(540, 960), qvtest::uiFixtureResources());
    advance(1);
    // Must pass without effect. The final count of one also shows that this request is not kept
    // for the next screen.
    HostEntries::removeLevelEndBlockingLayer();  // the launch screen is not of that kind
    Scene* scene = sceneWithScreen<BlockingScreen>();
    // The cast relies on sceneWithScreen having put the new screen in as the scene's first child.
    auto* blocking = static_cast<BlockingScreen*>(scene->getChildren().front());
    replaceScreenWithoutTransition(scene);
    advance(1);
    HostEntries::removeLevelEndBlockingLayer();
    EXPECT_EQ(blocking->removed, 1);
}

TEST_F(GameAppLife, BackKeyDuringATransitionDoesNothing) {
    launch(Size(540, 960), qvtest::uiFixtureResources());
    advance(1);
    advanceSeconds(1.02f);  // the launch screen's second is over: the fade has begun
    // Guards the premise: if the timing shifted and no fade were running, the back key would be
    // testing something else.
    ASSERT_TRUE(Director::get()->getRunningScene()->isTransition());
    HostEntries::handleBackButton();
    advance(1);
    EXPECT_FALSE(QuorvixScene::isQuitDialogShown);
    advanceSeconds(0.3f);
    auto* intro = screen<QVIntroScene>();
    ASSERT_NE(intro, nullptr);
    // The key press is dropped, not held back: no quit dialog appears once the fade has ended and
    // the intro is up.
    EXPECT_TRUE(harness_->findAll<Dialog>().empty());
}

TEST_F(GameAppLife, HostEntriesForFlagsCoinsAndPushId) {
    launch(Size(540, 960), qvtest::uiFixtureResources());
    HostEntries::callMultiPlayerOnNotification();
    EXPECT_TRUE(QVLaunchScene::isNeedtoGoToMultiplayer);

    QVGameManager* manager = QVGameManager::sharedManager();
    int coins = manager->coins;
    // The same host call is made twice. While logCoinPurchases is off it changes nothing, and once
    // it is on it adds 50 coins.
    HostEntries::updateCoinsCount();  // the shop does not accept credits now
    EXPECT_EQ(manager->coins, coins);
    manager->logCoinPurchases = true;
    HostEntries::updateCoinsCount();
    EXPECT_EQ(manager->coins, coins + 50);

    HostEntries::setAndroidPushId("push-123");
    EXPECT_EQ(KeyValueStore::get()->getString(QVKeys::kAndroidPushId), "push-123");
    // Flushed: a fresh load of the store file sees it.
    KeyValueStore::get()->reset();
    EXPECT_EQ(KeyValueStore::get()->getString(QVKeys::kAndroidPushId), "push-123");
}

// A screen refreshed by the host's poke.
class RefreshingScreen : public QuorvixScene, public RefreshScene {
public:
    // The refresh is the one counted reaction; the two other checks of the interface do nothing
    // here.
    static RefreshingScreen* create() { return createAutoreleased<RefreshingScreen>(); }
    void onRefresh() override { ++refreshed; }
    void checkForSessionOut() override {}
    void checkIfAnyChallengesExists() override {}
    int refreshed = 0;
};

TEST_F(GameAppLife, PokeRefreshesTheCurrentRefreshScreenAtTheNextUpdate) {
    launch(Size(540, 960), qvtest::uiFixtureResources());
    advance(1);
    // If this poke were remembered, it would reach the next screen and the final count would be
    // two.
    HostEntries::callRefreshWhenPokeReceived();  // the launch screen ignores it
    Scene* scene = sceneWithScreen<RefreshingScreen>();
    auto* refreshing = static_cast<RefreshingScreen*>(scene->getChildren().front());
    replaceScreenWithoutTransition(scene);
    advance(1);
    HostEntries::callRefreshWhenPokeReceived();
    // The host's call just leaves a request behind, and the refresh runs in the frame stepped
    // below.
    EXPECT_EQ(refreshing->refreshed, 0);  // never inside the host's call
    advance(1);
    EXPECT_EQ(refreshing->refreshed, 1);
}

}  // namespace

namespace {

// The manager's own requests (no screen made them) show their failure on the running
// screen: GameApp wires the notices at start-up, and takes them back when it goes.
TEST_F(GameAppLife, AFailedRequestOfTheManagerPutsUpADialogOnTheRunningScreen) {
    // Checked before the launch, so the wiring found later is known to come from the app's start.
    EXPECT_FALSE(QVGameManager::playerNotices().showFailure) << "wired before the app started";
    KeyValueStore::get()->setString("userid", "700");
    KeyValueStore::get()->setString("apiKey", "K1");
    launch(Size(540, 960), qvtest::uiFixtureResources());
    advance(2);
    ASSERT_TRUE(QVGameManager::playerNotices().showFailure);
    QVSettings::get()->setGameServer("http://game.test:8642");
    // The failure is scripted before the request goes out, so the transport has its answer ready.
    http_.on("/api/getquestions", ScriptedAnswer::failure());
    Challenge* game = Challenge::create("501", "Bo", "");
    QVGameManager::sharedManager()->setActiveChallenge(game);
    // Passing no requester makes this a request of the manager's own. The assertion stops the test
    // if it was not accepted, as no dialog could follow.
    ASSERT_TRUE(QVGameManager::sharedManager()->getquestions(nullptr));
    advance(2);
    std::vector<std::string> shown;
    for (DialogOk* d : harness_->findAll<DialogOk>())
        shown.push_back(d->titleLabel->getString() + " / " + d->messageLabel->getString());
    // Comparing the whole list demands exactly one dialog, with this title and message.
    EXPECT_EQ(shown, std::vector<std::string>{"Network error / Failed to load question for you"});
    // Ends the app inside the test, so that the removal of the notices can be observed.
    HostEntries::shutdown();
    EXPECT_FALSE(QVGameManager::playerNotices().showFailure) << "still wired after the app went";
}

}  // namespace
