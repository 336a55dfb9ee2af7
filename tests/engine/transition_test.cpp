// Transitions: callback order after replace, push and pop, touch blocking, the stack.
#include <gtest/gtest.h>

#include "core/Director.h"
#include "core/TouchDispatcher.h"
#include "core/Transition.h"
#include "scene/Layer.h"
#include "scene/Scene.h"
#include "support/Harness.h"

using namespace kite;
using qvtest::EventLog;
using qvtest::Harness;
using qvtest::Logged;

namespace {
using LoggedScene = Logged<Scene>;
}  // namespace

TEST(TransitionTest, ReplaceWithAFadeEntersTheNewSceneFirstAndFinishesItLast) {
    Harness h({768, 1024});
    EventLog log;
    Ptr<LoggedScene> a = LoggedScene::create("a", &log);
    h.director()->runWithScene(a.get());
    h.advance(1);
    log.clear();

    auto* b = LoggedScene::create("b", &log);
    auto* fade = TransitionFade::create(0.5f, b);
    ASSERT_NE(fade, nullptr);
    h.director()->replaceScene(fade);
    h.advance(1);
    EXPECT_EQ(h.director()->getRunningScene(), fade);
    EXPECT_EQ(log.joined(), "a:exitStart b:enter");
    EXPECT_FALSE(h.director()->getTouchDispatcher()->isEnabled());

    h.advanceSeconds(0.5f);
    EXPECT_EQ(h.director()->getRunningScene(), b);
    EXPECT_EQ(log.joined(), "a:exitStart b:enter a:exit a:cleanup b:didFinish");
    EXPECT_TRUE(h.director()->getTouchDispatcher()->isEnabled());
    ASSERT_EQ(h.director()->sceneStack().size(), 1u);
    EXPECT_EQ(h.director()->sceneStack().back(), b);
    EXPECT_EQ(a->refCount(), 1u);
    EXPECT_TRUE(b->isVisible());
}

TEST(TransitionTest, PushWithASlideKeepsTheOldSceneOnTheStack) {
    Harness h({768, 1024});
    EventLog log;
    auto* a = LoggedScene::create("a", &log);
    h.director()->runWithScene(a);
    h.advance(1);
    log.clear();

    auto* b = LoggedScene::create("b", &log);
    h.director()->pushScene(TransitionSlideInR::create(0.2f, b));
    h.advance(1);
    // The incoming scene starts off to the right and slides towards 0.
    EXPECT_EQ(b->getPositionX(), 768);
    h.advance(1);
    EXPECT_GT(b->getPositionX(), 0);
    EXPECT_LT(b->getPositionX(), 768);
    h.advanceSeconds(0.2f);
    EXPECT_EQ(h.director()->getRunningScene(), b);
    EXPECT_EQ(b->getPositionX(), 0);
    EXPECT_EQ(log.joined(), "a:exitStart b:enter a:exit b:didFinish");  // no clean-up for a push
    ASSERT_EQ(h.director()->sceneStack().size(), 2u);
    EXPECT_EQ(h.director()->sceneStack()[0], a);
    EXPECT_EQ(h.director()->sceneStack()[1], b);
}

TEST(TransitionTest, PopWithASlideReturnsToTheSameSceneAndFinishesItsEntryAgain) {
    Harness h({768, 1024});
    EventLog log;
    auto* a = LoggedScene::create("a", &log);
    Ptr<LoggedScene> b = LoggedScene::create("b", &log);
    h.director()->runWithScene(a);
    h.advance(1);
    h.director()->pushScene(b.get());
    h.advance(1);
    log.clear();

    auto* slide = TransitionSlideInL::create(0.25f, h.director()->sceneStack()[0].get());
    ASSERT_NE(slide, nullptr);
    EXPECT_EQ(slide->getOutScene(), b.get());
    h.director()->popSceneWithTransition(slide);
    h.advance(1);
    EXPECT_LT(a->getPositionX(), 0);  // coming in from the left
    EXPECT_EQ(log.joined(), "b:exitStart a:enter");
    h.advanceSeconds(0.25f);
    EXPECT_EQ(h.director()->getRunningScene(), a);
    EXPECT_EQ(log.joined(), "b:exitStart a:enter b:exit b:cleanup a:didFinish");
    ASSERT_EQ(h.director()->sceneStack().size(), 1u);
    EXPECT_EQ(h.director()->sceneStack()[0], a);
    EXPECT_EQ(a->getPositionX(), 0);
    EXPECT_EQ(b->refCount(), 1u);
}

TEST(TransitionTest, PlainChangesWithoutATransitionKeepTheSameOrder) {
    Harness h({768, 1024});
    EventLog log;
    h.director()->runWithScene(LoggedScene::create("a", &log));
    h.advance(1);
    log.clear();
    h.director()->replaceScene(LoggedScene::create("b", &log));
    h.advance(1);
    EXPECT_EQ(log.joined(), "a:exitStart a:exit a:cleanup b:enter b:didFinish");
}

TEST(TransitionTest, TouchesAreIgnoredWhileATransitionRuns) {
    Harness h({768, 1024});
    int touches = 0;
    class Counter : public Layer {
    public:
        int* count = nullptr;
        bool touchBegan(Touch*) override {
            ++*count;
            return true;
        }
    };
    auto makeScene = [&] {
        Scene* s = Scene::create();
        auto* l = new Counter();
        l->init();
        l->autorelease();
        l->count = &touches;
        l->setTouchMode(TouchMode::OneByOne);
        l->setTouchEnabled(true);
        s->addChild(l);
        return s;
    };
    h.director()->runWithScene(makeScene());
    h.advance(1);
    h.director()->replaceScene(TransitionZoomFlip::create(0.3f, makeScene()));
    h.advance(2);
    h.tapAt(Vec2(100, 100));
    EXPECT_EQ(touches, 0);
    h.advanceSeconds(0.3f);
    h.tapAt(Vec2(100, 100));
    EXPECT_EQ(touches, 1);
}

TEST(TransitionTest, ZeroLengthTransitionsStillFinish) {
    Harness h({768, 1024});
    EventLog log;
    h.director()->runWithScene(LoggedScene::create("a", &log));
    h.advance(1);
    log.clear();
    auto* b = LoggedScene::create("b", &log);
    h.director()->replaceScene(TransitionFade::create(0, b, colors::white));
    h.advance(2);
    EXPECT_EQ(h.director()->getRunningScene(), b);
    EXPECT_EQ(log.joined(), "a:exitStart b:enter a:exit a:cleanup b:didFinish");
}

TEST(TransitionTest, AFadeCoversTheSceneHalfWayThrough) {
    Harness h({768, 1024});
    auto* a = Scene::create();
    h.director()->runWithScene(a);
    h.advance(1);
    auto* b = Scene::create();
    h.director()->replaceScene(TransitionFade::create(1, b));
    h.advance(1);
    EXPECT_FALSE(b->isVisible());
    h.renderer().resetStats();
    h.advanceSeconds(0.55f);
    EXPECT_GT(h.renderer().stats().quads, 0u);  // the cover
    EXPECT_TRUE(b->isVisible());
    EXPECT_FALSE(a->isVisible());
    h.advanceSeconds(0.5f);
    EXPECT_EQ(h.director()->getRunningScene(), b);
    EXPECT_TRUE(b->isVisible());
}

TEST(TransitionTest, ReplacingARunningTransitionTakesBothScenesOffStage) {
    Harness h({768, 1024});
    EventLog log;
    h.director()->runWithScene(LoggedScene::create("a", &log));
    h.advance(1);
    h.director()->replaceScene(TransitionFade::create(1, LoggedScene::create("b", &log)));
    h.advance(2);
    log.clear();
    h.director()->replaceScene(LoggedScene::create("c", &log));
    h.advance(1);
    EXPECT_EQ(log.joined(), "a:exit a:cleanup b:exitStart b:exit b:cleanup c:enter c:didFinish");
    EXPECT_TRUE(h.director()->getTouchDispatcher()->isEnabled());
}

TEST(TransitionTest, ATransitionToTheRunningSceneIsRefused) {
    Harness h({768, 1024});
    Scene* a = Scene::create();
    h.director()->runWithScene(a);
    h.advance(1);
    EXPECT_EQ(TransitionFade::create(0.1f, a), nullptr);
    EXPECT_EQ(TransitionSlideInL::create(0.1f, nullptr), nullptr);
}
