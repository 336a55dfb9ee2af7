// The start of the game: launch screen -> title screen -> game-mode screen, with the real
// transitions and timings, the title screen's tap, the game-mode buttons and the exit
// confirmation.

#include <gtest/gtest.h>

#include <filesystem>

#include "core/Director.h"
#include "core/Transition.h"
#include "menu/Menu.h"
#include "render/Label.h"
#include "render/Texture.h"
#include "services/Audio.h"
#include "services/FileUtils.h"
#include "services/KeyValueStore.h"

#include "Classes/CommonUtils.h"
#include "Classes/GameApp.h"
#include "Classes/LayoutMetrics.h"
#include "Classes/HostEntries.h"
#include "Classes/QVChapterSelectionScene.h"
#include "Classes/QVGameManager.h"
#include "Classes/QVGameModeScene.h"
#include "Classes/QVIntroScene.h"
#include "Classes/QVKeys.h"
#include "Classes/QVLaunchScene.h"
#include "Classes/QVMultiPlayerScene.h"
#include "Classes/QVOptionScene.h"
#include "game/support/UiTest.h"

using namespace kite;
using qvtest::UiTest;

namespace {

// Helpers that walk the real start path with frames stepped by hand. They build on one another:
// launchGame must come first, toTitle then carries the launch screen to the title, and toGameMode
// calls toTitle itself, so a test calls one or the other, not both in a row. The returned screens
// are raw pointers to whatever is running at that moment, and a helper that did not arrive gives
// null, which is why callers assert on the result before using it.
class StartScreens : public UiTest {
protected:
    void launchGame(Size frame = Size(540, 960)) {
        launch(frame, qvtest::gameResources());
        advance(1);  // the launch screen enters
    }
    // From the launch screen to a settled title screen.
    QVIntroScene* toTitle() {
        // The first second uses up the splash, and the further 0.2 s outlasts the fade, so the
        // title is returned with its touches already enabled.
        advanceSeconds(1.0f);
        advanceSeconds(0.2f);
        return screen<QVIntroScene>();
    }
    // Passes a null title on instead of tapping a screen that is not there. After the tap, 1.5 s
    // covers the title's loading delay and 0.2 s the fade that follows.
    QVGameModeScene* toGameMode() {
        QVIntroScene* intro = toTitle();
        if (!intro) return nullptr;
        harness_->tapAt(Vec2(384, 600));
        advanceSeconds(1.5f);
        advanceSeconds(0.2f);
        return screen<QVGameModeScene>();
    }
    // A fresh game-mode screen, settled.
    QVGameModeScene* toGameModeAgain() {
        // Skips the title and the fade, so a test can try another button after the previous one
        // has moved the game elsewhere. It builds a new screen: pointers taken from the earlier
        // one must be replaced by the result.
        replaceScreenWithoutTransition(QVGameModeScene::scene());
        advanceSeconds(0.1f);
        return screen<QVGameModeScene>();
    }
    // While this is true the running scene is the transition itself, and the new screen has to be
    // reached through getInScene().
    bool transitionRunning() const { return Director::get()->getRunningScene()->isTransition(); }
};

TEST_F(StartScreens, LaunchShowsTheSplashForOneSecondThenFadesToTheTitle) {
    launchGame();
    auto* launchScreen = screen<QVLaunchScene>();
    ASSERT_NE(launchScreen, nullptr);
    EXPECT_TRUE(launchScreen->canTouch);  // the first scene has no entry transition
    EXPECT_FALSE(launchScreen->needToAddBanner());
    ASSERT_NE(FileUtils::get()->fullPathForFilename(QVLaunchScene::kSplashPicture), "");

    // Brackets the one-second splash: at 0.95 s it still stands, and 0.1 s later, at 1.05 s, the
    // fade must be running.
    advanceSeconds(0.95f);
    EXPECT_EQ(screen<QVLaunchScene>(), launchScreen);
    EXPECT_FALSE(transitionRunning());
    advanceSeconds(0.1f);
    ASSERT_TRUE(transitionRunning());
    auto* fade = dynamic_cast<TransitionFade*>(Director::get()->getRunningScene());
    ASSERT_NE(fade, nullptr);
    EXPECT_FLOAT_EQ(fade->getDuration(), kReplaceFadeSeconds);
    // The screen is a layer inside its scene, so the incoming scene's first child is taken and
    // cast.
    auto* intro = dynamic_cast<QVIntroScene*>(fade->getInScene()->getChildren().front());
    ASSERT_NE(intro, nullptr);
    EXPECT_FALSE(intro->canTouch);  // still appearing
    advanceSeconds(0.12f);
    EXPECT_FALSE(transitionRunning());
    EXPECT_EQ(screen<QVIntroScene>(), intro);
    EXPECT_TRUE(intro->canTouch);
    // The host log has not been cleared since the launch, so these two entries cover the launch
    // and the title screen together.
    EXPECT_EQ(host_.texts("ShowAd"), (std::vector<std::string>{"ShowAd(false)", "ShowAd(false)"}));
}

TEST_F(StartScreens, TitleTapShowsLoadingWarmsTheCacheAndMovesOnAfterOneAndAHalfSeconds) {
    launchGame();
    QVIntroScene* intro = toTitle();
    ASSERT_NE(intro, nullptr);
    EXPECT_EQ(KeyValueStore::get()->getInt(QVKeys::kPausedLevel), -1);
    // 83 entries are the 82 fixed pictures plus the background path, which depends on the layout:
    // index 81 is the last fixed picture and index 82, the back, is the background.
    ASSERT_EQ(intro->preloadList.size(), 83u);
    EXPECT_EQ(QVIntroScene::preloadPictures().size(), 82u);
    EXPECT_EQ(intro->preloadList.front(), "Intro&home_screen/multi_playr_btn_hvr.png");
    EXPECT_EQ(intro->preloadList[81], "rankScene/frnds_btn_hvr.png");
    EXPECT_EQ(intro->preloadList.back(), LayoutMetrics::getBGPath());
    EXPECT_NE(harness_->findLabel("Tap to continue"), nullptr);
    // With no build date stored, the label falls back to "unknown".
    EXPECT_NE(harness_->findLabel("Builddate:unknown"), nullptr);

    // Drops the host calls made on the way here, so the counts below start at the first tap.
    host_.clear();
    // Several taps within the 1.5 s: one loading layer, one move.
    harness_->tapAt(Vec2(384, 600));
    harness_->tapAt(Vec2(100, 100));
    ASSERT_NE(intro->loadingLayer, nullptr);
    EXPECT_EQ(harness_->findAll<QVLoadinglayer>().size(), 1u);
    EXPECT_EQ(intro->loadingLayer->getZOrder(), 2);
    EXPECT_EQ(host_.texts("logFlurryEvent"), std::vector<std::string>{"logFlurryEvent(Start Game)"});

    // The cache is keyed by the resolved path. An empty path would let the null check below pass
    // without proving anything, hence the assertion first.
    std::string sample = FileUtils::get()->fullPathForFilename("Intro&home_screen/option_btn.png");
    ASSERT_FALSE(sample.empty());
    // The preload decodes in the background: its pictures are in the cache once its loads
    // are through.
    advanceSeconds(0.45f);
    // Finishing the loads before looking makes the null mean that the preload has not started by
    // 0.45 s, not that a decode is still under way. The same look at 0.55 s must find the picture,
    // so the start lies between the two.
    TextureCache::get()->finishLoads();
    EXPECT_EQ(TextureCache::get()->textureForKey(sample), nullptr);
    advanceSeconds(0.1f);
    TextureCache::get()->finishLoads();
    EXPECT_NE(TextureCache::get()->textureForKey(sample), nullptr);
    harness_->tapAt(Vec2(384, 600));
    EXPECT_EQ(harness_->findAll<QVLoadinglayer>().size(), 1u);

    advanceSeconds(0.9f);  // 1.45 s after the tap
    EXPECT_EQ(screen<QVIntroScene>(), intro);
    advanceSeconds(0.1f);
    ASSERT_TRUE(transitionRunning());
    advanceSeconds(0.12f);
    auto* mode = screen<QVGameModeScene>();
    ASSERT_NE(mode, nullptr);
    EXPECT_TRUE(mode->canTouch);
    // Three taps went in, at the start and at 0.55 s, yet one event was logged.
    EXPECT_EQ(host_.count("logFlurryEvent"), 1u);
}

TEST_F(StartScreens, GameModeButtonsLogAndKeepTheirFlags) {
    launchGame();
    QVGameModeScene* mode = toGameMode();
    ASSERT_NE(mode, nullptr);
    QVGameManager* manager = QVGameManager::sharedManager();
    EXPECT_FALSE(manager->fromOptions);
    EXPECT_EQ(manager->currentChapter, "");
    host_.clear();
    clearLog();

    harness_->tap(mode->multiPlayerButton);
    EXPECT_TRUE(manager->isMultiplayer);
    // One tap, one change of screen: another button in the same moment does nothing.
    EXPECT_FALSE(mode->canTouch);
    harness_->tap(mode->singlePlayerButton);
    harness_->tap(mode->optionsButton);
    // A single-player tap that got through would have set this back to false, as the next leg of
    // the test shows.
    EXPECT_TRUE(manager->isMultiplayer);
    EXPECT_EQ(host_.texts("logFlurryEvent"), (std::vector<std::string>{"logFlurryEvent(Open Multiplayer)"}));
    EXPECT_EQ(Audio::get()->played().size(), 1u);
    advanceSeconds(0.5f);
    EXPECT_NE(screen<QVMultiPlayerScene>(), nullptr);

    mode = toGameModeAgain();
    ASSERT_NE(mode, nullptr);
    host_.clear();
    harness_->tap(mode->singlePlayerButton);
    // The flag is still true from the multiplayer leg, so false here proves that the button resets
    // it.
    EXPECT_FALSE(manager->isMultiplayer);
    EXPECT_EQ(host_.texts("logFlurryEvent"), (std::vector<std::string>{"logFlurryEvent(Open Singleplayer)"}));
    advanceSeconds(0.5f);
    EXPECT_NE(screen<QVChapterSelectionScene>(), nullptr);

    mode = toGameModeAgain();
    ASSERT_NE(mode, nullptr);
    host_.clear();
    harness_->tap(mode->optionsButton);
    EXPECT_EQ(host_.texts("logFlurryEvent"), (std::vector<std::string>{"logFlurryEvent(Open Options)"}));
    advanceSeconds(0.5f);
    EXPECT_NE(screen<QVOptionScene>(), nullptr);
}

TEST_F(StartScreens, GameModeButtonsDoNothingWhileTheScreenAppears) {
    launchGame();
    toTitle();
    harness_->tapAt(Vec2(384, 600));
    advanceSeconds(1.5f);
    // Lands inside the fade: long enough for it to have begun, too short for it to end.
    advanceSeconds(0.03f);
    ASSERT_TRUE(transitionRunning());
    // The unchecked cast relies on the assertion above that a transition is running.
    auto* fade = static_cast<TransitionScene*>(Director::get()->getRunningScene());
    auto* mode = dynamic_cast<QVGameModeScene*>(fade->getInScene()->getChildren().front());
    ASSERT_NE(mode, nullptr);
    EXPECT_FALSE(mode->canTouch);
    host_.clear();
    harness_->tap(mode->optionsButton);
    EXPECT_EQ(host_.count("logFlurryEvent"), 0u);
    advanceSeconds(0.2f);
    EXPECT_TRUE(mode->canTouch);
    harness_->tap(mode->optionsButton);
    // One event in all shows that the early tap was dropped, not kept and replayed once touches
    // were enabled.
    EXPECT_EQ(host_.count("logFlurryEvent"), 1u);
}

// One window size with the bucket it must select and the button layout expected there.
struct ButtonLayout {
    float w, h;
    int bucket;
    float scale;
    float drops[3];  // extra drop per button in this bucket
};

class GameModeLayout : public StartScreens, public ::testing::WithParamInterface<ButtonLayout> {};

TEST_P(GameModeLayout, ButtonsScaleAndMovePerBucket) {
    const ButtonLayout& c = GetParam();
    launch(Size(c.w, c.h), qvtest::uiFixtureResources());
    ASSERT_EQ(app()->resolutionType, c.bucket);
    // The scene is built but never run: positions and scales are already set when scene() returns,
    // so no frames are stepped.
    Scene* scene = QVGameModeScene::scene();
    auto* mode = static_cast<QVGameModeScene*>(scene->getChildren().front());
    Size win = Director::get()->getWinSize();
    // Distances below the window's centre before the bucket's drop, in the order of items: single
    // player, multiplayer, options.
    const float below[3] = {170, 290, 410};
    CommonMenuItem* items[3] = {mode->singlePlayerButton, mode->multiPlayerButton, mode->optionsButton};
    for (int i = 0; i < 3; ++i) {
        ASSERT_NE(items[i], nullptr);
        EXPECT_FLOAT_EQ(items[i]->getScale(), c.scale) << i;
        EXPECT_FLOAT_EQ(items[i]->getPositionX(), win.width / 2) << i;
        // In bucket 2 the drops of 100, 120 and 140 put the buttons 270, 410 and 550 below the
        // centre, so the gaps widen from 120 to 140.
        EXPECT_NEAR(items[i]->getPositionY(), win.height / 2 - below[i] - c.drops[i], 1e-3) << i;
    }
    EXPECT_TRUE(mode->singlePlayerButton->hasPressedImage);
    EXPECT_TRUE(mode->optionsButton->hasPressedImage);
}

// Buckets 2 and 3 share the scale of 1.2, but bucket 3 adds no drop, so scale and drop are checked
// independently.
INSTANTIATE_TEST_SUITE_P(Buckets, GameModeLayout,
                         ::testing::Values(ButtonLayout{720, 1280, 0, 1.0f, {0, 0, 0}},
                                           ButtonLayout{540, 960, 2, 1.2f, {100, 120, 140}},
                                           ButtonLayout{480, 800, 3, 1.2f, {0, 0, 0}}));

TEST_F(StartScreens, ExitConfirmationShowsOnceAndCancelLetsItShowAgain) {
    launchGame();
    QVGameModeScene* mode = toGameMode();
    ASSERT_NE(mode, nullptr);
    // Two presses before a frame is stepped must still give a single dialog.
    HostEntries::handleBackButton();
    HostEntries::handleBackButton();
    EXPECT_TRUE(harness_->findAll<Dialog>().empty());  // never inside the key event
    advance(1);
    auto dialogs = harness_->findAll<Dialog>();
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_TRUE(QuorvixScene::isQuitDialogShown);
    EXPECT_EQ(dialogs[0]->getParent(), Director::get()->getRunningScene());
    EXPECT_EQ(dialogs[0]->getZOrder(), 2);
    EXPECT_NE(harness_->findLabel("Quit Confirmation"), nullptr);
    EXPECT_NE(harness_->findLabel("Are you sure you want to quit this game?"), nullptr);

    advanceSeconds(0.3f);
    // Cancel is found as the last child of the button menu, so this depends on the order in which
    // the dialog adds its buttons.
    auto* no = dialogs[0]->buttonMenu->getChildren().back();
    harness_->tap(no);
    // The flag falls within the tap itself, while the dialog is looked for again one frame later.
    EXPECT_FALSE(QuorvixScene::isQuitDialogShown);
    advance(1);
    EXPECT_TRUE(harness_->findAll<Dialog>().empty());

    HostEntries::handleBackButton();
    advance(1);
    EXPECT_EQ(harness_->findAll<Dialog>().size(), 1u);
}

TEST_F(StartScreens, ConfirmingTheExitSavesProgressAndEndsTheDirector) {
    launchGame();
    QVGameModeScene* mode = toGameMode();
    ASSERT_NE(mode, nullptr);
    std::string levelData = QVGameManager::levelDataPath();
    // The file must be absent beforehand, or its existence after the tap would not show that
    // confirming wrote it.
    ASSERT_FALSE(std::filesystem::exists(levelData));
    HostEntries::handleBackButton();
    advance(1);
    auto dialogs = harness_->findAll<Dialog>();
    ASSERT_EQ(dialogs.size(), 1u);
    advanceSeconds(0.3f);
    harness_->tap(dialogs[0]->confirmItem);
    EXPECT_TRUE(std::filesystem::exists(levelData));
    EXPECT_TRUE(Director::get()->hasEnded());
}

TEST_F(StartScreens, LaunchScreenIgnoresTheBackKey) {
    launchGame();
    HostEntries::handleBackButton();
    // On other screens the dialog appears one frame after the key. Two frames give it the chance
    // to show here, and are far too short for the splash to end.
    advance(2);
    EXPECT_TRUE(harness_->findAll<Dialog>().empty());
    EXPECT_FALSE(QuorvixScene::isQuitDialogShown);
}

TEST_F(StartScreens, TitleBackKeyAsksToQuitAndLeavingClearsTheFlag) {
    launchGame();
    QVIntroScene* intro = toTitle();
    ASSERT_NE(intro, nullptr);
    HostEntries::handleBackButton();
    advance(1);
    ASSERT_TRUE(QuorvixScene::isQuitDialogShown);
    // The screen leaves while its confirmation is open: the next screen may show its own.
    replaceScreen(QVGameModeScene::scene());
    advanceSeconds(0.2f);
    // The flag is shared by the screens, so one left set by the departed title would keep the next
    // screen from asking.
    EXPECT_FALSE(QuorvixScene::isQuitDialogShown);
    HostEntries::handleBackButton();
    advance(1);
    EXPECT_EQ(harness_->findAll<Dialog>().size(), 1u);
}

TEST_F(StartScreens, NotificationStartGoesFromTheLaunchScreenToTheHub) {
    // Called before the launch, so the request has to be remembered until the launch screen picks
    // its successor.
    HostEntries::callMultiPlayerOnNotification();
    launchGame();
    advanceSeconds(0.95f);
    EXPECT_NE(screen<QVLaunchScene>(), nullptr);
    // 1.25 s in all covers the rest of the splash and the fade. The notification changes where the
    // splash leads, not how long it stands.
    advanceSeconds(0.3f);
    EXPECT_NE(screen<QVMultiPlayerScene>(), nullptr);
    EXPECT_EQ(screen<QVIntroScene>(), nullptr);
}

TEST_F(StartScreens, MutedPlayerGetsSilentLaunchAndTitle) {
    KeyValueStore::get()->setBool(QVKeys::kIsMuted, true);
    launchGame();
    EXPECT_FLOAT_EQ(Audio::get()->getEffectsVolume(), 0);
    EXPECT_FLOAT_EQ(Audio::get()->getMusicVolume(), 0);
    // Turns the effects up by hand, so the zero read on the title proves that the mute is applied
    // again there and not just left over from the launch.
    Audio::get()->setEffectsVolume(1);
    EXPECT_NE(toTitle(), nullptr);
    EXPECT_FLOAT_EQ(Audio::get()->getEffectsVolume(), 0);
}

TEST_F(StartScreens, TitleShowsTheStoredBuildDate) {
    // Stored before the launch, so that the title finds it when it builds its label.
    KeyValueStore::get()->setString(QVKeys::kBuildDateString, "2026-12-01");
    launchGame();
    ASSERT_NE(toTitle(), nullptr);
    Node* label = harness_->findLabel("Builddate:2026-12-01");
    ASSERT_NE(label, nullptr);
    EXPECT_FLOAT_EQ(label->getRotation(), 90);
    EXPECT_EQ(label->getZOrder(), 1);
}

}  // namespace
