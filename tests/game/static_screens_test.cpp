// The screens a player looks at without touching anything draw nothing once they have
// settled, through the host's render-if-changed entry, and draw again on a touch. With the
// generated content, at a phone's 720 x 1280.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "core/Director.h"
#include "core/Redraw.h"

#include "Classes/CommonUtils.h"
#include "Classes/HostEntries.h"
#include "Classes/QVChapterSelectionScene.h"
#include "Classes/QVGameManager.h"
#include "Classes/QVGameModeScene.h"
#include "Classes/QVIntroScene.h"
#include "Classes/QVLevelSelectionScene.h"
#include "game/support/UiTest.h"

using namespace kite;
using qvtest::UiTest;

namespace {

constexpr int kW = 720, kH = 1280;

class StaticScreensTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        ASSERT_TRUE(qvtest::haveGameContent()) << "needs the generated game content (make content)";
        launch(Size(kW, kH), qvtest::gameResources());
        HostEntries::setFixedFrameTime(1.0f / 60);
    }

    // Frames through the host's entry for s seconds; how many of them were drawn.
    int drawnOver(float s) {
        int drawn = 0;
        for (int i = 0, n = static_cast<int>(s * 60 + 0.5f); i < n; ++i)
            if (HostEntries::renderFrameIfChanged()) ++drawn;
        return drawn;
    }
    // The screen has settled: a second of frames draws nothing and only input can change it.
    void expectSettled(const char* what) {
        SCOPED_TRACE(what);
        drawnOver(1.0f);
        EXPECT_EQ(drawnOver(2.0f), 0) << harness_->dumpTree();
        EXPECT_LT(HostEntries::secondsUntilNextFrame(), 0);
    }
    void tapPixels(float x, float y) {
        HostEntries::touchesBegin(0, x, y);
        HostEntries::touchesEnd(0, x, y);
    }
    // A node's on-screen centre in frame pixels (origin top left), as the host sends touches.
    static Vec2 pixelsOf(const Node* n) {
        Vec2 world = qvtest::Harness::centreOf(n);
        Vec2 scale = Director::get()->getFrameScale(), offset = Director::get()->getViewportOffset();
        float winH = Director::get()->getWinSize().height;
        return Vec2(offset.x + world.x * scale.x, offset.y + (winH - world.y) * scale.y);
    }
};

}  // namespace

TEST_F(StaticScreensTest, TheStartScreensAndTheSelectionsSettleAndATouchDrawsAgain) {
    // The splash, its fade, then the title waits for a tap.
    drawnOver(2.5f);
    ASSERT_NE(screen<QVIntroScene>(), nullptr) << harness_->dumpTree();
    expectSettled("title");
    tapPixels(kW / 2.0f, kH / 2.0f);
    EXPECT_TRUE(HostEntries::renderFrameIfChanged());

    ASSERT_TRUE(runFramesUntil([&] { return screen<QVGameModeScene>() != nullptr; }));
    expectSettled("game mode");
    // A touch on nothing still draws the frame after it, as the host asked.
    tapPixels(5, 5);
    EXPECT_TRUE(HostEntries::renderFrameIfChanged());
    expectSettled("game mode after a stray touch");

    QVGameManager::sharedManager()->isMultiplayer = false;
    Vec2 single = pixelsOf(screen<QVGameModeScene>()->singlePlayerButton);
    tapPixels(single.x, single.y);
    ASSERT_TRUE(runFramesUntil([&] { return screen<QVChapterSelectionScene>() != nullptr; }));
    expectSettled("chapter selection");

    QVGameManager::sharedManager()->currentChapter = "Addition";
    replaceScreenWithoutTransition(QVLevelSelectionScene::scene());
    EXPECT_TRUE(HostEntries::renderFrameIfChanged());
    ASSERT_NE(screen<QVLevelSelectionScene>(), nullptr);
    expectSettled("level selection");
    // A finger held on a button: drawn when it goes down and when it is taken away.
    QVLevelSelectionScene* levels = screen<QVLevelSelectionScene>();
    ASSERT_NE(levels->levelButtons[7], nullptr);
    Vec2 p = pixelsOf(levels->levelButtons[7]);
    HostEntries::touchesBegin(0, p.x, p.y);
    EXPECT_TRUE(HostEntries::renderFrameIfChanged());
    EXPECT_EQ(drawnOver(0.5f), 0);
    HostEntries::touchesCancel(0, p.x, p.y);
    EXPECT_TRUE(HostEntries::renderFrameIfChanged());
}

TEST_F(StaticScreensTest, TheOrdinaryRenderEntryDrawsEveryFrame) {
    drawnOver(2.5f);
    ASSERT_NE(screen<QVIntroScene>(), nullptr);
    std::uint64_t before = harness_->renderer().getFramesDrawn();
    for (int i = 0; i < 10; ++i) HostEntries::renderFrame();
    EXPECT_EQ(harness_->renderer().getFramesDrawn(), before + 10);
    // And leaves the drawing mode as it was.
    EXPECT_FALSE(Redraw::isOnlyWhenChanged());
    EXPECT_FALSE(HostEntries::renderFrameIfChanged());
}

TEST_F(StaticScreensTest, NothingIsDrawnInTheBackgroundAndTheFirstFrameBackIs) {
    drawnOver(2.5f);
    ASSERT_NE(screen<QVIntroScene>(), nullptr);
    ASSERT_EQ(drawnOver(1.0f), 0);
    tapPixels(kW / 2.0f, kH / 2.0f);
    ASSERT_TRUE(HostEntries::renderFrameIfChanged());
    // Gone to the background right after a drawn frame: no frame runs, none is drawn.
    HostEntries::pause();
    EXPECT_FALSE(HostEntries::renderFrameIfChanged());
    EXPECT_EQ(drawnOver(0.5f), 0);
    HostEntries::resume();
    EXPECT_TRUE(HostEntries::renderFrameIfChanged());
}
