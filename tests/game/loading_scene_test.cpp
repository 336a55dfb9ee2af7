// The loading screen between a selection screen and the quiz: its texts and bar, the three
// seconds it lasts at any frame rate, picture announcements, the ignored back key and the
// hand-over to the scene it was given.

#include <gtest/gtest.h>

#include "services/NotificationCenter.h"

#include "Classes/QVLoadingScene.h"
#include "game/quiz_fixture.h"

using namespace kite;
using qvtest::QuizTest;

namespace {

// Runs a real loading screen in hand-stepped frames and reads its labels, bar and progress fields
// directly. Two numbers drive it: the target, raised by each "imageLoaded" post, and the shown
// progress, which climbs with time but not past the target. The screen hands over once the shown
// value passes 1. The manager's flag, its list of pictures to preload and the notification
// observer are shared state, so the tests check them both while the screen runs and after it has
// left.
class LoadingScreen : public QuizTest {
protected:
    // A loading screen leading to a plain scene, running; the screen and that scene.
    QVLoadingScene* startLoading(float dt = 1 / 60.f) {
        target_ = Scene::create();
        Scene* loading = QVLoadingScene::scene("ADDITION", "Level  5", "", target_.get());
        if (!loading) return nullptr;
        replaceScreenWithoutTransition(loading);
        harness_->advance(1, dt);  // on stage, appearing done: pictures prepared
        return screen<QVLoadingScene>();
    }
    // Holds a reference of its own, so the scene can still be compared with the running one after
    // the loading screen has gone.
    Ptr<Scene> target_;
};

TEST_F(LoadingScreen, ShowsItsThreeLinesAndAnEmptyBar) {
    QVLoadingScene* loading = startLoading();
    ASSERT_NE(loading, nullptr);
    EXPECT_EQ(loading->titleLabel->getString(), "ADDITION");
    EXPECT_EQ(loading->subtitleLabel->getString(), "Level  5");
    EXPECT_EQ(loading->noteLabel->getString(), "");
    EXPECT_EQ(loading->loadingLabel->getString(), "Loading...");
    for (Label* l : {loading->titleLabel, loading->subtitleLabel, loading->noteLabel, loading->loadingLabel}) {
        EXPECT_EQ(l->getFontName(), "debussy.ttf");
        EXPECT_FLOAT_EQ(l->getFontSize(), 38);
    }
    // Y grows upwards, so a greater Y means higher on the screen: title, subtitle, note, and the
    // loading text above the bar.
    EXPECT_GT(loading->titleLabel->getPositionY(), loading->subtitleLabel->getPositionY());
    EXPECT_GT(loading->subtitleLabel->getPositionY(), loading->noteLabel->getPositionY());
    EXPECT_GT(loading->loadingLabel->getPositionY(), loading->progressBar->getPositionY());
    EXPECT_FALSE(loading->progressBar->isThumbVisible());
    EXPECT_FLOAT_EQ(loading->progressBar->getMinimumValue(), 0);
    EXPECT_FLOAT_EQ(loading->progressBar->getMaximumValue(), 1);
    // Not exactly 0, because startLoading has already run one frame. At about a third of the bar
    // per second, 1/60 s gives roughly 0.006.
    EXPECT_LT(loading->progressBar->getValue(), 0.02f);
    EXPECT_TRUE(loading->needToAddBanner());
}

TEST_F(LoadingScreen, SinglePlayerPlaceholdersAnnounceThemselvesAtOnce) {
    QVLoadingScene* loading = startLoading();
    ASSERT_NE(loading, nullptr);
    EXPECT_TRUE(manager()->loadingSceneActive);
    EXPECT_EQ(manager()->preloadImages.size(), 15u);
    // The target starts at 0.1 and gains 0.1 per picture: 0.1 + 15 * 0.1 = 1.6. That is already
    // past the full bar, so the placeholders never hold the screen back.
    EXPECT_FLOAT_EQ(loading->targetProgress, 1.6f);
    EXPECT_EQ(NotificationCenter::get()->observerCount("imageLoaded"), 1u);
    // The observer runs inside post, so the new target can be read without stepping a frame.
    NotificationCenter::get()->post("imageLoaded");
    EXPECT_FLOAT_EQ(loading->targetProgress, 1.7f);
}

TEST_F(LoadingScreen, ProgressWaitsForItsTarget) {
    QVLoadingScene* loading = startLoading();
    ASSERT_NE(loading, nullptr);
    // Has to come after startLoading, whose first frame has already pushed the target to 1.6.
    loading->targetProgress = 0.5f;  // pictures still on their way
    // Long enough to show the wait: unheld, the bar would be at about 0.83 by now.
    advanceSeconds(2.5f);
    EXPECT_NEAR(loading->shownProgress, 0.5f, 0.01f);
    EXPECT_NEAR(loading->progressBar->getValue(), loading->shownProgress, 1e-6);
    EXPECT_EQ(screen<QVLoadingScene>(), loading);
    // Six posts of 0.1 lift the target from 0.5 to 1.1, past the full bar.
    for (int i = 0; i < 6; ++i) NotificationCenter::get()->post("imageLoaded");
    // The shown progress goes on from 0.5 and does not jump: 0.5 + 1.6 / 3 is about 1.03, just
    // enough to leave.
    advanceSeconds(1.6f);
    EXPECT_NE(screen<QVLoadingScene>(), loading);
}

class LoadingDuration : public LoadingScreen, public ::testing::WithParamInterface<float> {};

TEST_P(LoadingDuration, LastsThreeSecondsWhateverTheFrameRate) {
    const float fps = GetParam();
    const float dt = 1 / fps;
    QVLoadingScene* loading = startLoading(dt);
    ASSERT_NE(loading, nullptr);
    // Keeps the loading scene alive after the director has let go of it, since shownProgress is
    // read from its layer after the loop.
    Ptr<Scene> loadingScene = Director::get()->getRunningScene();
    int frames = 0;
    // The cap of ten simulated seconds (300 frames at 30 fps) makes a screen that never leaves
    // fail the checks below instead of looping forever.
    while (Director::get()->getRunningScene() == loadingScene.get() && frames < static_cast<int>(10 * fps)) {
        harness_->advance(1, dt);
        ++frames;
    }
    const float seconds = static_cast<float>(frames) * dt;
    // One frame of slack below, because startLoading has already used a frame that the loop does
    // not count. At 30 fps the accepted range is about 2.97 to 3.07 s.
    EXPECT_GE(seconds, 3.0f - dt);
    EXPECT_LE(seconds, 3.0f + 2 * dt);
    EXPECT_GT(loading->shownProgress, 1.0f);
    EXPECT_FALSE(manager()->loadingSceneActive);
    EXPECT_EQ(NotificationCenter::get()->observerCount("imageLoaded"), 0u);
    harness_->advance(static_cast<int>(0.2f * fps) + 1, dt);  // the fade to the next scene
    EXPECT_EQ(Director::get()->getRunningScene(), target_.get());
}

INSTANTIATE_TEST_SUITE_P(FrameRates, LoadingDuration, ::testing::Values(30.0f, 120.0f),
                         [](const ::testing::TestParamInfo<float>& info) {
                             // Test names may not hold a dot, so the rate is cut to an integer
                             // first: "30fps", not "30.000000fps".
                             return std::to_string(static_cast<int>(info.param)) + "fps";
                         });

TEST_F(LoadingScreen, BackKeyIsIgnored) {
    QVLoadingScene* loading = startLoading();
    ASSERT_NE(loading, nullptr);
    for (int i = 0; i < 3; ++i) {
        harness_->pressBack();
        advance(2);
    }
    // Checks the shared flag as well as the scene tree, as either could betray a quit dialog.
    EXPECT_FALSE(QuorvixScene::isQuitDialogShown);
    EXPECT_TRUE(harness_->findAll<Dialog>(Director::get()->getRunningScene()).empty());
    EXPECT_EQ(screen<QVLoadingScene>(), loading);
}

TEST_F(LoadingScreen, MultiplayerWithoutAnActiveChallengeGetsPlaceholders) {
    // Set before the screen starts, because the pictures are chosen as it appears.
    manager()->isMultiplayer = true;
    QVLoadingScene* loading = startLoading();
    ASSERT_NE(loading, nullptr);
    EXPECT_EQ(manager()->preloadImages.size(), 10u);
    // 0.1 + 10 * 0.1: still above 1, so the screen can finish with no further announcement.
    EXPECT_FLOAT_EQ(loading->targetProgress, 1.1f);
    advanceSeconds(3.1f);
    EXPECT_NE(screen<QVLoadingScene>(), loading);
}

TEST_F(LoadingScreen, LeadsIntoTheQuiz) {
    // This factory makes the quiz scene itself, so startLoading with its plain target does not fit
    // here.
    Scene* loading = QVLoadingScene::sceneWithQuiz("ADDITION", "Level 5", "");
    ASSERT_NE(loading, nullptr);
    replaceScreenWithoutTransition(loading);
    advance(1);
    advanceSeconds(3.2f);
    finishTransition();
    auto* quiz = screen<QVQuestionBankScene>();
    ASSERT_NE(quiz, nullptr);
    EXPECT_EQ(quiz->timeLabel->getString(), "00:25");
    EXPECT_TRUE(quiz->round().answerAllowed());
}

TEST_F(LoadingScreen, NeedsASceneToLeadTo) {
    // Without a destination the factory returns null and logs it, and leaves the manager's flag
    // unset.
    EXPECT_EQ(QVLoadingScene::scene("A", "B", "", nullptr), nullptr);
    EXPECT_FALSE(logLinesWith("no scene to load").empty());
    EXPECT_FALSE(manager()->loadingSceneActive);
}

}  // namespace
