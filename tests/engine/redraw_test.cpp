// Frames drawn only when something could change the picture: a settled scene draws nothing,
// and every kind of change (a property, the tree, an action, a timer, a touch, a scene
// change) draws again until it has settled.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "actions/Action.h"
#include "core/Director.h"
#include "core/Redraw.h"
#include "core/Scheduler.h"
#include "core/Transition.h"
#include "menu/Menu.h"
#include "menu/MenuItem.h"
#include "scene/Layer.h"
#include "scene/Scene.h"
#include "backends/headless/HeadlessRenderer.h"
#include "support/Harness.h"

using namespace kite;
using qvtest::Harness;

namespace {

template <class T>
T* make() {
    auto* n = new T();
    n->init();
    n->autorelease();
    return n;
}

// Lays itself out while it is drawn, as a label does when its picture must be made again.
class SelfSizing : public Node {
public:
    static SelfSizing* create() { return make<SelfSizing>(); }
    void draw(Renderer&, const Affine&) override {
        ++draws;
        setContentSize(Size(10, 10));
    }
    int draws = 0;
};

class Counter : public Node {
public:
    static Counter* create() { return make<Counter>(); }
    void tick(float) { ++ticks; }
    void touched(Object*) { ++activations; }
    int ticks = 0, activations = 0;
};

class RedrawTest : public ::testing::Test {
protected:
    RedrawTest() : h({768, 1024}), onlyWhenChanged(true) {
        scene = Scene::create();
        back = LayerColor::create(Color4{10, 20, 30, 255});
        scene->addChild(back);
        box = LayerColor::create(Color4{200, 0, 0, 255}, 100, 100);
        scene->addChild(box, 1);
        other = LayerColor::create(Color4{0, 200, 0, 255}, 50, 50);
        scene->addChild(other, 2);
        counter = Counter::create();
        scene->addChild(counter);
        h.director()->runWithScene(scene);
        h.advance(1);
    }

    // Frames drawn over the next n frames.
    std::uint64_t drawsOver(int n, float dt = 1 / 60.f) {
        std::uint64_t before = h.renderer().getFramesDrawn();
        h.advance(n, dt);
        return h.renderer().getFramesDrawn() - before;
    }

    Harness h;
    Redraw::Scope onlyWhenChanged;
    Scene* scene = nullptr;
    LayerColor* back = nullptr;
    LayerColor* box = nullptr;
    LayerColor* other = nullptr;
    Counter* counter = nullptr;
};

}  // namespace

TEST_F(RedrawTest, ASettledSceneDrawsNothingAndWaitsForInput) {
    EXPECT_EQ(h.renderer().getFramesDrawn(), 1u);  // the scene's first frame
    EXPECT_EQ(drawsOver(120), 0u);
    EXPECT_FALSE(Redraw::lastFrameDrawn());
    EXPECT_LT(Redraw::secondsUntilNextFrame(), 0);

    // Drawing every frame again, as a host that fills every buffer needs.
    Redraw::setOnlyWhenChanged(false);
    EXPECT_EQ(drawsOver(3), 3u);
    EXPECT_TRUE(Redraw::lastFrameDrawn());
}

TEST_F(RedrawTest, EveryChangeOfADrawnPropertyOrOfTheTreeDrawsOneFrame) {
    struct Change {
        const char* what;
        std::function<void()> apply;
    };
    const std::vector<Change> changes = {
        {"position", [&] { box->setPosition(Vec2(5, 6)); }},
        {"anchor", [&] { box->setAnchorPoint(Vec2(0.5f, 0.5f)); }},
        {"anchor ignored", [&] { box->ignoreAnchorPointForPosition(false); }},
        {"content size", [&] { box->setContentSize(Size(120, 80)); }},
        {"scale", [&] { box->setScale(1.5f); }},
        {"scale x", [&] { box->setScaleX(0.5f); }},
        {"scale y", [&] { box->setScaleY(2); }},
        {"rotation", [&] { box->setRotation(30); }},
        {"visibility", [&] { box->setVisible(false); }},
        {"opacity", [&] { box->setOpacity(128); }},
        {"colour", [&] { box->setColor(Color3{1, 2, 3}); }},
        {"cascading", [&] { box->setCascadeOpacityEnabled(true); }},
        {"child added", [&] { box->addChild(LayerColor::create(Color4{1, 1, 1, 255}, 5, 5)); }},
        {"child reordered", [&] { scene->reorderChild(other, 0); }},
        {"child removed", [&] { other->removeFromParent(); }},
        {"children removed", [&] { box->removeAllChildren(); }},
    };
    for (const Change& c : changes) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(drawsOver(2), 0u);
        // Outside any timer or action, as a host's own work at the frame start would.
        c.apply();
        EXPECT_GT(Redraw::secondsUntilNextFrame(), -1e-9);
        EXPECT_LE(Redraw::secondsUntilNextFrame(), 0);
        EXPECT_EQ(drawsOver(1), 1u);
        EXPECT_EQ(drawsOver(5), 0u);
    }
}

TEST_F(RedrawTest, ARunningActionDrawsEveryFrameUntilItEnds) {
    box->runAction(MoveBy::create(0.5f, Vec2(100, 0)));
    EXPECT_EQ(Redraw::secondsUntilNextFrame(), 0);
    EXPECT_EQ(drawsOver(30), 30u);
    EXPECT_FLOAT_EQ(box->getPositionX(), 100);
    // The last step was drawn; afterwards nothing is left to run.
    EXPECT_LE(drawsOver(10), 1u);
    EXPECT_EQ(drawsOver(10), 0u);
    EXPECT_LT(Redraw::secondsUntilNextFrame(), 0);

    // An action held with its paused node is nothing to wait for.
    box->pauseSchedulerAndActions();
    box->runAction(MoveBy::create(1, Vec2(10, 0)));
    h.advance(1);
    EXPECT_EQ(drawsOver(10), 0u);
    EXPECT_LT(Redraw::secondsUntilNextFrame(), 0);
    box->resumeSchedulerAndActions();
    EXPECT_EQ(Redraw::secondsUntilNextFrame(), 0);
    EXPECT_EQ(drawsOver(5), 5u);
}

TEST_F(RedrawTest, ATimerDrawsWhenItFiresAndTellsWhenItIsDue) {
    counter->schedule(selUpdate(&Counter::tick), 1.0f);
    EXPECT_NEAR(Redraw::secondsUntilNextFrame(), 1.0, 1e-3);
    EXPECT_EQ(drawsOver(30), 0u);
    EXPECT_NEAR(Redraw::secondsUntilNextFrame(), 0.5, 1e-3);
    EXPECT_EQ(counter->ticks, 0);
    // Three seconds of frames: one drawn frame per call, like a clock that shows seconds.
    EXPECT_EQ(drawsOver(150), 3u);
    EXPECT_EQ(counter->ticks, 3);

    // A host that slept until the timer was due, then ran one long frame.
    double due = Redraw::secondsUntilNextFrame();
    ASSERT_GT(due, 0);
    EXPECT_EQ(drawsOver(1, static_cast<float>(due)), 1u);
    EXPECT_EQ(counter->ticks, 4);

    // Game time at half speed: the next call is twice as far in wall time.
    counter->unschedule(selUpdate(&Counter::tick));
    EXPECT_LT(Redraw::secondsUntilNextFrame(), 0);
    counter->schedule(selUpdate(&Counter::tick), 0.25f);
    h.director()->getScheduler()->setTimeScale(0.5f);
    EXPECT_NEAR(Redraw::secondsUntilNextFrame(), 0.5, 1e-3);
    h.director()->getScheduler()->setTimeScale(1);

    // An every-frame update draws every frame.
    counter->unschedule(selUpdate(&Counter::tick));
    counter->scheduleUpdate();
    EXPECT_EQ(Redraw::secondsUntilNextFrame(), 0);
    EXPECT_EQ(drawsOver(4), 4u);
    counter->unscheduleUpdate();
    h.advance(1);
    EXPECT_EQ(drawsOver(4), 0u);
}

TEST_F(RedrawTest, TimersOfNodesOffStageAndAPausedDirectorAreNothingToWaitFor) {
    Counter* offStage = Counter::create();
    offStage->retain();
    offStage->schedule(selUpdate(&Counter::tick), 0.1f);
    EXPECT_LT(Redraw::secondsUntilNextFrame(), 0);
    EXPECT_EQ(drawsOver(20), 0u);
    EXPECT_EQ(offStage->ticks, 0);
    offStage->release();

    counter->schedule(selUpdate(&Counter::tick), 0.1f);
    h.director()->pause();
    EXPECT_LT(Redraw::secondsUntilNextFrame(), 0);
    EXPECT_EQ(drawsOver(20), 0u);
    EXPECT_EQ(counter->ticks, 0);
    h.director()->resume();
    EXPECT_GT(drawsOver(20), 0u);
    EXPECT_GT(counter->ticks, 0);
}

TEST_F(RedrawTest, ATouchThatChangesAButtonDrawsAndOneThatMissesDrawsNothing) {
    LayerColor* normal = LayerColor::create(Color4{0, 0, 255, 255}, 120, 60);
    LayerColor* pressed = LayerColor::create(Color4{0, 0, 128, 255}, 120, 60);
    MenuItemSprite* item = MenuItemSprite::create(normal, pressed, nullptr, counter, selMenu(&Counter::touched));
    Menu* menu = Menu::create(item);
    menu->setPosition(Vec2(400, 500));
    scene->addChild(menu, 5);
    h.advance(1);
    ASSERT_EQ(drawsOver(3), 0u);

    h.touchDown(Vec2(20, 1000));
    h.touchUp(Vec2(20, 1000));
    EXPECT_EQ(drawsOver(3), 0u);

    h.touchDown(Harness::centreOf(item));
    EXPECT_EQ(drawsOver(1), 1u);  // the pressed picture shows
    EXPECT_EQ(drawsOver(3), 0u);
    h.touchUp(Harness::centreOf(item));
    EXPECT_EQ(counter->activations, 1);
    EXPECT_EQ(drawsOver(1), 1u);  // and goes again
    EXPECT_EQ(drawsOver(3), 0u);
}

TEST_F(RedrawTest, ASceneChangeDrawsThroughItsTransitionAndSettlesAfter) {
    Scene* next = Scene::create();
    next->addChild(LayerColor::create(Color4{0, 0, 0, 255}));
    h.director()->replaceScene(TransitionFade::create(0.5f, next));
    EXPECT_EQ(Redraw::secondsUntilNextFrame(), 0);
    EXPECT_EQ(drawsOver(30), 30u);
    h.advance(5);
    EXPECT_EQ(h.director()->getRunningScene(), next);
    EXPECT_EQ(drawsOver(30), 0u);

    h.director()->replaceScene(Scene::create());
    EXPECT_EQ(drawsOver(1), 1u);
    EXPECT_EQ(drawsOver(5), 0u);
}

TEST_F(RedrawTest, WhatADrawLaysOutIsPartOfThatFrame) {
    SelfSizing* node = SelfSizing::create();
    scene->addChild(node);
    EXPECT_EQ(drawsOver(10), 1u);
    EXPECT_EQ(node->draws, 1);
}

TEST_F(RedrawTest, ANewRendererOrFrameSizeDrawsAgain) {
    HeadlessRenderer other;
    h.director()->setRenderer(&other);
    h.advance(1);
    EXPECT_EQ(other.getFramesDrawn(), 1u);
    h.advance(3);
    EXPECT_EQ(other.getFramesDrawn(), 1u);
    h.director()->setRenderer(&h.renderer());
    EXPECT_EQ(drawsOver(2), 1u);
    h.director()->setFrameSize(Size(600, 800));
    EXPECT_EQ(drawsOver(2), 1u);
}

TEST_F(RedrawTest, WorkWithMoreToHandOverAsksForTheNextFrameWithoutADraw) {
    // Handed over a piece at every frame start, as pictures loading in the background are.
    int left = 3;
    h.director()->addFrameStartTask("loads", [&left] {
        if (left > 0 && --left > 0) Redraw::wantNextFrame();
    });
    EXPECT_LT(Redraw::secondsUntilNextFrame(), 0);
    Redraw::wantNextFrame();
    EXPECT_EQ(Redraw::secondsUntilNextFrame(), 0);
    EXPECT_LT(Redraw::secondsUntilNextFrame(), 0);  // asked once, answered once
    int frames = 0;
    do {
        EXPECT_EQ(drawsOver(1), 0u);
        ++frames;
    } while (Redraw::secondsUntilNextFrame() == 0 && frames < 10);
    EXPECT_EQ(left, 0);
    EXPECT_EQ(frames, 3);
    h.director()->removeFrameStartTask("loads");
}
