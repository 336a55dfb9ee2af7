// The paging scroll view and the scrollable menu in the headless engine with the manual
// clock: drags, the glide at the release speed, the bounce margin and spring-back, the page
// snap, the arrows of the delegate, pinches, and taps versus drags on buttons inside.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "core/Director.h"
#include "menu/MenuItem.h"
#include "scene/Layer.h"
#include "scene/Scene.h"

#include "Classes/QVScrollView.h"
#include "Classes/ScrollableMenu.h"
#include "support/Harness.h"

using namespace kite;

namespace {

// Remembers what the view told it.
class RecordingDelegate : public QVScrollViewDelegate {
public:
    void scrollViewDidScroll(QVScrollView* view) override { offsets.push_back(view->getContentOffset().x); }
    void scrollViewDidZoom(QVScrollView*) override { ++zooms; }
    void disableArrowButtons() override {
        ++disables;
        arrowsShown = false;
    }
    void EnableArrowButtons() override {
        ++enables;
        arrowsShown = true;
    }
    std::vector<float> offsets;
    int zooms = 0, disables = 0, enables = 0;
    bool arrowsShown = true;
};

// A 1100 x 800 view over 1868 x 800 of content (offsets 0 to -768), at the scene origin.
class ScrollView : public ::testing::Test {
protected:
    static constexpr float kViewWidth = 1100;
    static constexpr float kContentWidth = 1868;
    static constexpr float kHeight = 800;
    static constexpr float kY = 400;

    void SetUp() override {
        harness_ = std::make_unique<qvtest::Harness>(Size(1100, 1600), Size(1100, 1600));
        Scene* scene = Scene::create();
        view = QVScrollView::create(Size(kViewWidth, kHeight));
        ASSERT_NE(view, nullptr);
        view->setContentSize(Size(kContentWidth, kHeight));
        view->setDirection(QVScrollView::kHorizontal);
        view->setDelegate(&delegate);
        scene->addChild(view);
        harness_->director()->runWithScene(scene);
        harness_->advance(1);
    }
    void TearDown() override {
        if (view) view->setDelegate(nullptr);
        harness_.reset();
    }

    float offsetX() const { return view->getContentOffset().x; }
    // One move per frame from x0 by the given steps, then the finger lifts where it is.
    void dragBy(float x0, const std::vector<float>& steps) {
        Vec2 at(x0, kY);
        harness_->touchDown(at);
        harness_->advance(1);
        for (float s : steps) {
            at.x += s;
            harness_->touchMove(at);
            harness_->advance(1);
        }
        harness_->touchUp(at);
    }
    static std::vector<float> repeated(float step, int count) { return std::vector<float>(static_cast<std::size_t>(count), step); }

    std::unique_ptr<qvtest::Harness> harness_;
    RecordingDelegate delegate;
    QVScrollView* view = nullptr;
};

TEST_F(ScrollView, SetUpGivesTheDocumentedDefaultsAndInsets) {
    EXPECT_TRUE(view->isBounceable());
    EXPECT_TRUE(view->isClippingToBounds());
    EXPECT_EQ(view->getViewSize(), Size(kViewWidth, kHeight));
    EXPECT_EQ(view->getContentSize(), Size(kContentWidth, kHeight));
    EXPECT_EQ(view->minContainerOffset(), Vec2(-768, 0));
    EXPECT_EQ(view->maxContainerOffset(), Vec2(0, 0));
    // A fifth of the view past each edge.
    EXPECT_FLOAT_EQ(view->getMinInset().x, -768 - 220);
    EXPECT_FLOAT_EQ(view->getMaxInset().x, 220);
    EXPECT_FLOAT_EQ(view->getMaxInset().y, 160);
    EXPECT_EQ(view->getContainer()->getAnchorPoint(), Vec2(0, 0));
    QVScrollView* plain = QVScrollView::create();
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->getViewSize(), Size(200, 200));
    EXPECT_EQ(plain->getDirection(), QVScrollView::kBoth);
    EXPECT_NE(plain->getContainer(), nullptr);
}

struct ReleaseCase {
    const char* name;
    float startOffset;
    float fingerX;
    std::vector<float> steps;
    float releasedNear;
    float endsOn;
};

class ScrollViewRelease : public ScrollView, public ::testing::WithParamInterface<ReleaseCase> {};

TEST_P(ScrollViewRelease, SlowReleasesGlideOneStepThenSnapToThePage) {
    const ReleaseCase& c = GetParam();
    view->setContentOffset(Vec2(c.startOffset, 0));
    dragBy(c.fingerX, c.steps);
    EXPECT_NEAR(offsetX(), c.releasedNear, 0.01f);
    EXPECT_FALSE(delegate.arrowsShown);

    // The last step was at most 1.5 points: one glide frame of that step, then the snap.
    float lastStep = c.steps.back();
    harness_->advance(1);
    EXPECT_NEAR(offsetX(), c.releasedNear + lastStep, 0.01f);
    EXPECT_FALSE(view->isScheduled(selUpdate(&QVScrollView::deaccelerateScrolling)));
    harness_->advance(3);
    EXPECT_GT(std::abs(offsetX() - (c.releasedNear + lastStep)), 1.0f);  // the snap is under way
    EXPECT_NE(offsetX(), c.endsOn);
    harness_->advanceSeconds(0.3f);
    EXPECT_FLOAT_EQ(offsetX(), c.endsOn);
    EXPECT_TRUE(delegate.arrowsShown);
    EXPECT_EQ(delegate.enables, 1);
}

INSTANTIATE_TEST_SUITE_P(Cases, ScrollViewRelease,
                         ::testing::Values(
                             // Slowly to the left, released near -200: on to the second page.
                             ReleaseCase{"SlowDragLeft", 0, 900, std::vector<float>(200, -1.0f), -200, -768},
                             // To the right from the second page, released near -500: back to 0.
                             ReleaseCase{"DragRight", -768, 300, std::vector<float>(268, 1.0f), -500, 0},
                             // Fast, but the last frame moved 1 point: the glide stops at once.
                             ReleaseCase{"OnePointLastMove", 0, 900, {-40, -40, -40, -40, -1}, -161, -768}),
                         [](const ::testing::TestParamInfo<ReleaseCase>& info) { return std::string(info.param.name); });

TEST_F(ScrollView, FastFlickKeepsItsSpeedToTheBounceMarginThenSpringsBackWithoutSnapping) {
    dragBy(1000, repeated(-40, 5));
    ASSERT_NEAR(offsetX(), -200, 0.01f);
    // 40 points every frame, no slowing down, until the margin 220 points past the edge.
    float previous = offsetX();
    int glideFrames = 0;
    while (view->isScheduled(selUpdate(&QVScrollView::deaccelerateScrolling)) && glideFrames < 100) {
        harness_->advance(1);
        ++glideFrames;
        float now = offsetX();
        if (now > view->getMinInset().x) {
            EXPECT_NEAR(now - previous, -40, 0.01f) << "glide frame " << glideFrames;
        }
        previous = now;
    }
    EXPECT_EQ(glideFrames, 20);  // -200 - 19 x 40 = -960, then -988 at the margin
    EXPECT_FLOAT_EQ(offsetX(), -768 - 220);

    // Spring-back to the edge in 0.15 s; nothing moves afterwards (no 0.3 s page snap).
    harness_->advanceSeconds(0.15f);
    EXPECT_FLOAT_EQ(offsetX(), -768);
    EXPECT_EQ(view->getContainer()->getNumberOfRunningActions(), 0u);
    harness_->advanceSeconds(0.3f);
    EXPECT_FLOAT_EQ(offsetX(), -768);
    EXPECT_EQ(delegate.enables, 1);
}

TEST_F(ScrollView, ArrowsAreHiddenFromTheFirstMoveUntilTwoTenthsAfterSettlingBegins) {
    harness_->touchDown(Vec2(900, kY));
    harness_->advance(1);
    EXPECT_EQ(delegate.disables, 0);
    harness_->touchMove(Vec2(899, kY));
    EXPECT_FALSE(delegate.arrowsShown);
    harness_->touchMove(Vec2(898, kY));
    harness_->touchUp(Vec2(898, kY));
    harness_->advance(1);  // the glide stops and the snap begins
    harness_->advanceSeconds(0.18f);
    EXPECT_FALSE(delegate.arrowsShown);
    harness_->advanceSeconds(0.05f);
    EXPECT_TRUE(delegate.arrowsShown);
    EXPECT_EQ(delegate.disables, 2);
}

TEST_F(ScrollView, ADragOutsideTheViewStopsMovingTheContentUntilItComesBack) {
    harness_->touchDown(Vec2(500, kY));
    harness_->touchMove(Vec2(480, kY));
    EXPECT_FLOAT_EQ(offsetX(), -20);
    // Above the 800-point view: the finger moves, the content does not.
    harness_->touchMove(Vec2(460, 900));
    harness_->touchMove(Vec2(440, 900));
    EXPECT_FLOAT_EQ(offsetX(), -20);
    // Back inside: only the move since the last point counts.
    harness_->touchMove(Vec2(430, kY));
    EXPECT_FLOAT_EQ(offsetX(), -30);
    harness_->touchUp(Vec2(430, kY));
}

TEST_F(ScrollView, WithoutBounceAGlideStopsOnItsFirstFrameWhenTheOtherAxisIsAtItsLimit) {
    view->setBounceable(false);
    dragBy(900, repeated(-30, 4));
    ASSERT_NEAR(offsetX(), -120, 0.01f);
    harness_->advance(1);
    // One glide step, stopped at once because y sits at 0, its only allowed value.
    EXPECT_NEAR(offsetX(), -150, 0.01f);
    EXPECT_FALSE(view->isScheduled(selUpdate(&QVScrollView::deaccelerateScrolling)));
    harness_->advanceSeconds(0.5f);
    EXPECT_FLOAT_EQ(offsetX(), -768);
}

TEST_F(ScrollView, APinchNeverChangesTheScaleButIsReported) {
    harness_->touchDown(Vec2(400, kY), 1);
    harness_->touchDown(Vec2(600, kY), 2);
    EXPECT_FALSE(view->isDragging());
    std::size_t scrollsBefore = delegate.offsets.size();
    harness_->touchMove(Vec2(300, kY), 1);
    EXPECT_FLOAT_EQ(view->getZoomScale(), 1);
    EXPECT_EQ(delegate.zooms, 1);
    EXPECT_EQ(delegate.offsets.size(), scrollsBefore + 1);
    EXPECT_FLOAT_EQ(offsetX(), 0);
    // A third finger is refused.
    harness_->touchDown(Vec2(500, kY), 3);
    EXPECT_EQ(view->touches.size(), 2u);
    harness_->touchUp(Vec2(500, kY), 3);
    harness_->touchUp(Vec2(300, kY), 1);
    harness_->touchUp(Vec2(600, kY), 2);
    EXPECT_FALSE(view->isDragging());
    EXPECT_TRUE(view->touches.empty());
    harness_->advance(2);
    EXPECT_FALSE(view->isScheduled(selUpdate(&QVScrollView::deaccelerateScrolling)));
}

TEST_F(ScrollView, AnimatedOffsetsReportEveryFrameAndAreClampedOnlyWithoutBounce) {
    view->setContentOffset(Vec2(-300, 0), true);
    harness_->advanceSeconds(0.15f);
    harness_->advance(1);
    EXPECT_FLOAT_EQ(offsetX(), -300);
    EXPECT_GE(delegate.offsets.size(), 8u);
    view->setContentOffset(Vec2(-2000, 0));
    EXPECT_FLOAT_EQ(offsetX(), -2000);
    view->setBounceable(false);
    view->setContentOffset(Vec2(-2000, 0));
    EXPECT_FLOAT_EQ(offsetX(), -768);
}

// --- The scrollable menu ----------------------------------------------------------------

class ScrollableMenuTest : public ScrollView {
protected:
    void SetUp() override {
        ScrollView::SetUp();
        menu = ScrollableMenu::create();
        menu->setContentSize(Size(kContentWidth, kHeight));
        menu->scrollTarget = view;
        view->getContainer()->addChild(menu);
        button = MenuItem::create(nullptr, nullptr);
        button->setContentSize(Size(160, 160));
        button->setCallback([this](Object*) { ++fired; });
        menu->addChild(button);
        button->setPosition(Vec2(500, kY));
        harness_->advance(1);
    }
    ScrollableMenu* menu = nullptr;
    MenuItem* button = nullptr;
    int fired = 0;
};

TEST_F(ScrollableMenuTest, ATapFiresTheButton) {
    harness_->tap(button);
    EXPECT_EQ(fired, 1);
    EXPECT_FLOAT_EQ(offsetX(), 0);
}

TEST_F(ScrollableMenuTest, AnElevenPointDragDoesNotFireAndHandsTheTouchToTheView) {
    Vec2 start = qvtest::Harness::centreOf(button);
    harness_->touchDown(start);
    harness_->touchMove(start - Vec2(10, 0));
    EXPECT_TRUE(button->isSelected());  // 10 points is still a press
    EXPECT_FALSE(view->isDragging());
    harness_->touchMove(start - Vec2(11, 0));
    EXPECT_FALSE(button->isSelected());
    EXPECT_TRUE(view->isDragging());
    harness_->touchUp(start - Vec2(11, 0));
    EXPECT_EQ(fired, 0);
    EXPECT_FALSE(view->isDragging());
    harness_->advance(30);
    EXPECT_EQ(fired, 0);
}

TEST_F(ScrollableMenuTest, ADragStartingOnTheButtonScrollsTheContent) {
    Vec2 start = qvtest::Harness::centreOf(button);
    harness_->touchDown(start);
    for (int i = 1; i <= 100; ++i) harness_->touchMove(start - Vec2(static_cast<float>(i), 0));
    // The view took over at 11 points; the 89 points after that moved the content.
    EXPECT_FLOAT_EQ(offsetX(), -89);
    harness_->touchUp(start - Vec2(100, 0));
    EXPECT_EQ(fired, 0);
    harness_->advanceSeconds(0.6f);
    EXPECT_FLOAT_EQ(offsetX(), -768);
    EXPECT_EQ(fired, 0);
}

TEST_F(ScrollableMenuTest, LeavingTheStageCancelsAForwardedDragForTheView) {
    Vec2 start = qvtest::Harness::centreOf(button);
    harness_->touchDown(start);
    for (int i = 1; i <= 20; ++i) harness_->touchMove(start - Vec2(static_cast<float>(i), 0));
    ASSERT_TRUE(view->isDragging());
    Ptr<ScrollableMenu> keep(menu);
    menu->removeFromParent(true);
    EXPECT_FALSE(view->isDragging());
    EXPECT_TRUE(view->touches.empty());
    EXPECT_EQ(menu->heldTouch.get(), nullptr);
}

TEST_F(ScrollableMenuTest, WithoutAScrollTargetADragOnlyCancelsThePress) {
    menu->scrollTarget = nullptr;
    Vec2 start = qvtest::Harness::centreOf(button);
    harness_->touchDown(start);
    for (int i = 1; i <= 40; ++i) harness_->touchMove(start - Vec2(static_cast<float>(i), 0));
    harness_->touchUp(start - Vec2(40, 0));
    EXPECT_EQ(fired, 0);
    EXPECT_FLOAT_EQ(offsetX(), 0);
}

}  // namespace
