// Actions: interval values, composition, call-backs at the next update, changes during a pass.
#include <gtest/gtest.h>

#include <cmath>

#include "actions/Action.h"
#include "actions/ActionManager.h"
#include "core/Director.h"
#include "core/TouchDispatcher.h"
#include "scene/Layer.h"
#include "scene/Scene.h"
#include "support/Harness.h"

using namespace kite;
using qvtest::Harness;

namespace {

// A running scene with one plain node at the origin, which is where the expected positions in the
// tests start from. The frame run at the end puts the scene on stage before a test adds actions.
// The pointers own nothing: the director keeps the scene, and the scene keeps the node.
struct Stage {
    explicit Stage(Harness& h) {
        scene = Scene::create();
        node = Node::create();
        scene->addChild(node);
        h.director()->runWithScene(scene);
        h.advance(1);
    }
    Scene* scene = nullptr;
    Node* node = nullptr;
};

// A node that records what actions do to it: the last tween value and key, the number of pings,
// and the node handed to a callback.
class Counter : public Node, public TweenDelegate {
public:
    // The new object belongs to the autorelease pool, so a caller has to add it to a parent, give
    // it to an action or hold it in a Ptr before the pool is drained.
    static Counter* create() {
        auto* c = new Counter();
        c->init();
        c->autorelease();
        return c;
    }
    void updateTweenAction(float v, const std::string& key) override {
        value = v;
        lastKey = key;
    }
    void ping() { ++pings; }
    void pingNode(Object* n) { lastNode = n; }
    // Starts outside the tween's range of 0 to 250, so a tween that never reports is not mistaken
    // for one at its start.
    float value = -1;
    std::string lastKey;
    int pings = 0;
    Object* lastNode = nullptr;
};

}  // namespace

TEST(ActionTest, MoveToReachesItsEndOverItsDuration) {
    Harness h({768, 1024});
    Stage s(h);
    s.node->runAction(MoveTo::create(0.5f, Vec2(300, 60)));
    // Half of 0.5 s gives half the way, (150, 30). The tolerance allows for frame steps; the end
    // point below is compared exactly, and the action must be gone in the same update.
    h.advanceSeconds(0.25f);
    EXPECT_NEAR(s.node->getPositionX(), 150, 0.5f);
    EXPECT_NEAR(s.node->getPositionY(), 30, 0.5f);
    h.advanceSeconds(0.25f);
    EXPECT_EQ(s.node->getPosition(), Vec2(300, 60));
    EXPECT_EQ(s.node->getNumberOfRunningActions(), 0u);
}

TEST(ActionTest, TwoMoveBysAddUp) {
    Harness h({768, 1024});
    Stage s(h);
    s.node->runAction(MoveBy::create(0.5f, Vec2(100, 0)));
    // Both actions move the node in the same frames. Each has to add its own step to the current
    // position; if each wrote its start plus its progress, the later one would wipe out the
    // other's axis.
    s.node->runAction(MoveBy::create(0.5f, Vec2(0, 50)));
    h.advanceSeconds(0.5f);
    EXPECT_EQ(s.node->getPosition(), Vec2(100, 50));
}

TEST(ActionTest, ScaleFadeTintRotateAndTween) {
    Harness h({768, 1024});
    Stage s(h);
    Counter* c = Counter::create();
    s.scene->addChild(c);
    c->setScale(2);
    c->setRotation(350);
    c->runAction(ScaleBy::create(0.2f, 1.5f));
    c->runAction(FadeTo::create(0.2f, 55));
    c->runAction(TintTo::create(0.2f, Color3{0, 100, 200}));
    c->runAction(RotateTo::create(0.2f, 10));  // the short way: through 360
    c->runAction(PropertyTween::create(0.2f, "score", 0, 250));
    // Halfway: scale goes from 2 to 2 * 1.5 = 3, so 2.5; opacity from 255 to 55, so 155; rotation
    // from 350 by 20 degrees, so 360; the tween from 0 to 250, so 125.
    h.advanceSeconds(0.1f);
    EXPECT_NEAR(c->getScale(), 2.5f, 0.01f);
    EXPECT_NEAR(c->getOpacity(), 155, 1);
    EXPECT_NEAR(c->getRotation(), 360, 0.01f);
    EXPECT_NEAR(c->value, 125, 0.01f);
    EXPECT_EQ(c->lastKey, "score");
    h.advanceSeconds(0.1f);
    EXPECT_FLOAT_EQ(c->getScale(), 3);
    EXPECT_EQ(c->getOpacity(), 55);
    EXPECT_EQ(c->getColor(), (Color3{0, 100, 200}));
    // The angle is not wrapped: 350 plus the short way of 20 stays 370 and does not become 10.
    EXPECT_FLOAT_EQ(c->getRotation(), 370);
    EXPECT_FLOAT_EQ(c->value, 250);
}

TEST(ActionTest, FadeInAndOutAndShowHide) {
    Harness h({768, 1024});
    Stage s(h);
    s.node->setOpacity(0);
    // Hide takes no time, so it runs in the same update that finishes the fade. Opacity and
    // visibility are separate: the node ends fully opaque yet hidden, and after the second
    // sequence visible with opacity 0.
    s.node->runAction(Sequence::create(FadeIn::create(0.1f), Hide::create()));
    h.advanceSeconds(0.1f);
    EXPECT_EQ(s.node->getOpacity(), 255);
    EXPECT_FALSE(s.node->isVisible());
    s.node->runAction(Sequence::create(Show::create(), FadeOut::create(0.1f)));
    h.advanceSeconds(0.1f);
    EXPECT_TRUE(s.node->isVisible());
    EXPECT_EQ(s.node->getOpacity(), 0);
}

TEST(ActionTest, CallbackStartedInAnEventRunsAtTheNextUpdate) {
    Harness h({768, 1024});
    Stage s(h);
    int calls = 0;
    s.node->runAction(CallFunc::create([&calls] { ++calls; }));
    EXPECT_EQ(calls, 0);  // never inside runAction
    h.advance(1);
    EXPECT_EQ(calls, 1);
    // Further frames show that the callback was removed after its one run.
    h.advance(3);
    EXPECT_EQ(calls, 1);
}

TEST(ActionTest, CallbackStartedInsideATouchRunsAtTheNextUpdate) {
    Harness h({768, 1024});
    Stage s(h);
    int calls = 0;
    // Starts an action from inside touch handling, through a callback set before the tap.
    class Tapper : public Layer {
    public:
        std::function<void()> onTap;
        bool touchBegan(Touch*) override {
            onTap();
            return true;
        }
    };
    auto* layer = new Tapper();
    layer->init();
    layer->autorelease();
    layer->setTouchMode(TouchMode::OneByOne);
    layer->setTouchEnabled(true);
    layer->onTap = [&] { layer->runAction(CallFunc::create([&calls] { ++calls; })); };
    s.scene->addChild(layer);
    h.tapAt(Vec2(10, 10));
    // The tap has been handled by now, but the action it started must wait for the next update.
    EXPECT_EQ(calls, 0);
    h.advance(1);
    EXPECT_EQ(calls, 1);
}

TEST(ActionTest, SequenceRunsInOrderAndInstantsWhenReached) {
    Harness h({768, 1024});
    Stage s(h);
    std::string log;
    s.node->runAction(Sequence::create(CallFunc::create([&] { log += "a"; }), DelayTime::create(0.5f),
                                       CallFunc::create([&] { log += "b"; }), MoveBy::create(0.5f, Vec2(10, 0)),
                                       CallFunc::create([&] { log += "c"; })));
    // The first callback needs only one update. After a further 0.45 s the delay still has time
    // left, and the next 0.05 s complete it, so "b" appears without waiting for another frame.
    h.advance(1);
    EXPECT_EQ(log, "a");
    h.advanceSeconds(0.45f);
    EXPECT_EQ(log, "a");
    h.advanceSeconds(0.05f);
    EXPECT_EQ(log, "ab");
    h.advanceSeconds(0.5f);
    EXPECT_EQ(log, "abc");
    EXPECT_EQ(s.node->getPositionX(), 10);
    // A finished sequence must not start over.
    h.advance(5);
    EXPECT_EQ(log, "abc");
}

TEST(ActionTest, ZeroDurationsFinishInOneUpdateWithoutDividingByZero) {
    Harness h({768, 1024});
    Stage s(h);
    int calls = 0;
    // A duration of 0 would make progress 0 / 0 if it were divided, so each kind of action is
    // started with one: plain, in a sequence, in a spawn and under easing.
    s.node->runAction(MoveBy::create(0, Vec2(5, 0)));
    s.node->runAction(Sequence::create(DelayTime::create(0), CallFunc::create([&] { ++calls; })));
    s.node->runAction(Repeat::create(CallFunc::create([&] { ++calls; }), 3));
    s.node->runAction(Spawn::create(ScaleTo::create(0, 2), FadeTo::create(0, 10)));
    s.node->runAction(EaseInOut::create(RotateBy::create(0, 90), 2));
    h.advance(1);
    EXPECT_EQ(s.node->getPositionX(), 5);
    // One call from the sequence and three from the repeat, all within the single update.
    EXPECT_EQ(calls, 4);
    EXPECT_EQ(s.node->getScale(), 2);
    EXPECT_EQ(s.node->getOpacity(), 10);
    EXPECT_EQ(s.node->getRotation(), 90);
    EXPECT_FALSE(std::isnan(s.node->getPositionX()));
    EXPECT_EQ(s.node->getNumberOfRunningActions(), 0u);
}

TEST(ActionTest, RepeatSpawnAndRepeatForever) {
    Harness h({768, 1024});
    Stage s(h);
    int rounds = 0;
    s.node->runAction(
        Repeat::create(Sequence::create(MoveBy::create(0.1f, Vec2(10, 0)), CallFunc::create([&] { ++rounds; })), 3));
    // Three rounds of 0.1 s and 10 units end at 30. The same time again must add no fourth round.
    h.advanceSeconds(0.3f);
    EXPECT_EQ(rounds, 3);
    EXPECT_NEAR(s.node->getPositionX(), 30, 1e-3f);
    h.advanceSeconds(0.3f);
    EXPECT_EQ(rounds, 3);

    Node* spinner = Node::create();
    s.scene->addChild(spinner);
    spinner->runAction(RepeatForever::create(RotateBy::create(0.5f, 180)));
    // A spawn lasts as long as its longest part. After 0.5 s the move is done at 50 while the
    // scale, going from 1 to 3 in 1 s, is at 2.
    spinner->runAction(Spawn::create(MoveTo::create(0.5f, Vec2(50, 0)), ScaleTo::create(1, 3)));
    h.advanceSeconds(0.5f);
    EXPECT_EQ(spinner->getPositionX(), 50);
    EXPECT_NEAR(spinner->getScale(), 2, 0.01f);
    h.advanceSeconds(0.5f);
    EXPECT_EQ(spinner->getScale(), 3);
    h.advanceSeconds(10);
    // The spinner makes a full turn each second, 11 by now. remainder() gives the signed distance
    // to the nearest whole turn, so an angle just under 360 passes as well as one just over 0.
    EXPECT_NEAR(std::remainder(spinner->getRotation(), 360.0f), 0, 0.5f);
    EXPECT_EQ(spinner->getNumberOfRunningActions(), 1u);
}

TEST(ActionTest, EasingKeepsTheEndpoints) {
    Harness h({768, 1024});
    Stage s(h);
    Node* a = Node::create();
    Node* b = Node::create();
    s.scene->addChild(a);
    s.scene->addChild(b);
    a->runAction(EaseIn::create(MoveTo::create(1, Vec2(100, 0)), 2));
    b->runAction(EaseOut::create(MoveTo::create(1, Vec2(100, 0)), 2));
    // At half time the rate of 2 gives 0.5 squared = 0.25 for the ease in, and the square root of
    // 0.5, about 0.707, for the ease out. Both still end exactly at 100.
    h.advanceSeconds(0.5f);
    EXPECT_NEAR(a->getPositionX(), 25, 0.5f);
    EXPECT_NEAR(b->getPositionX(), 70.7f, 0.5f);
    h.advanceSeconds(0.5f);
    EXPECT_EQ(a->getPositionX(), 100);
    EXPECT_EQ(b->getPositionX(), 100);
}

TEST(ActionTest, AnActionMayRemoveItsTarget) {
    Harness h({768, 1024});
    Stage s(h);
    Node* doomed = Node::create();
    s.scene->addChild(doomed);
    int after = 0;
    doomed->runAction(MoveBy::create(1, Vec2(1, 0)));
    doomed->runAction(Sequence::create(DelayTime::create(0.1f), RemoveSelf::create(),
                                       CallFunc::create([&after] { ++after; })));
    // Runs forever by itself, so it would go on counting if removing the node did not stop its
    // actions.
    doomed->runAction(RepeatForever::create(Sequence::create(DelayTime::create(0.05f), CallFunc::create([&after] { ++after; }))));
    drainAutoreleasePool();  // the scene holds the only reference now
    // One round of the 0.05 s ticker; the removal is due at 0.1 s.
    h.advanceSeconds(0.05f);
    EXPECT_EQ(after, 1);
    h.advanceSeconds(0.1f);
    EXPECT_EQ(s.scene->getChildrenCount(), 1u);  // only the stage node is left
    // At the 0.1 s mark the removal and the ticker's second round fall together. The test leaves
    // open which comes first, so one more call is allowed, and from then on the count must stand
    // still.
    EXPECT_LE(after, 2);
    int settled = after;
    h.advanceSeconds(0.5f);
    EXPECT_EQ(after, settled);
}

TEST(ActionTest, AnActionMayStopOtherActionsOfItsTarget) {
    Harness h({768, 1024});
    Stage s(h);
    Action* mover = s.node->runAction(MoveBy::create(1, Vec2(100, 0)));
    mover->setTag(3);
    int later = 0;
    // Runs while the manager is going through this node's actions, and takes out one that stands
    // earlier in the list. The last callback then removes them all, itself included, so the pass
    // has to cope with its list shrinking under it.
    s.node->runAction(CallFunc::create([&] { s.node->stopActionByTag(3); }));
    s.node->runAction(Sequence::create(DelayTime::create(0.5f), CallFunc::create([&] { ++later; })));
    s.node->runAction(CallFunc::create([&] { s.node->stopAllActions(); }));
    h.advance(1);
    EXPECT_EQ(s.node->getNumberOfRunningActions(), 0u);
    h.advanceSeconds(1);
    EXPECT_EQ(later, 0);
    EXPECT_LT(s.node->getPositionX(), 100);
}

TEST(ActionTest, TagsFindAndStopActions) {
    Harness h({768, 1024});
    Stage s(h);
    Action* a = MoveBy::create(1, Vec2(10, 0));
    a->setTag(42);
    s.node->runAction(a);
    s.node->runAction(DelayTime::create(1));
    EXPECT_EQ(s.node->getActionByTag(42), a);
    EXPECT_EQ(s.node->getNumberOfRunningActions(), 2u);
    // Only the tagged action goes; the untagged delay keeps running until stopAllActions().
    s.node->stopActionByTag(42);
    EXPECT_EQ(s.node->getActionByTag(42), nullptr);
    EXPECT_EQ(s.node->getNumberOfRunningActions(), 1u);
    s.node->stopAllActions();
    EXPECT_EQ(s.node->getNumberOfRunningActions(), 0u);
}

TEST(ActionTest, CallFuncKeepsItsTargetUntilItHasRun) {
    Harness h({768, 1024});
    Stage s(h);
    // The test's own reference. It keeps the counter readable after the actions let go, and
    // accounts for the count of 1 expected at the end.
    Ptr<Counter> watch;
    {
        Counter* c = Counter::create();
        watch = c;
        s.node->runAction(Sequence::create(DelayTime::create(0.1f), CallFunc::create(c, selCall(&Counter::ping))));
        // The callback is called on the counter but receives the node running the action, so
        // lastNode becomes the stage node.
        s.node->runAction(CallFuncN::create(c, selCallN(&Counter::pingNode)));
    }
    h.advance(1);
    EXPECT_EQ(watch->lastNode, s.node);
    unsigned withAction = watch->refCount();
    // More than the test's own reference: the sequence has not reached its callback yet and must
    // keep the counter alive until then.
    EXPECT_GT(withAction, 1u);
    h.advanceSeconds(0.1f);
    EXPECT_EQ(watch->pings, 1);
    h.advance(1);
    EXPECT_EQ(watch->refCount(), 1u);  // the finished actions are gone, and their hold with them
}

TEST(ActionTest, TargetsAreRetainedWhileTheyHaveActions) {
    Harness h({768, 1024});
    Stage s(h);
    Node* n = Node::create();
    s.scene->addChild(n);
    n->runAction(DelayTime::create(0.1f));
    // Drops the pool's reference first, so that a later drain cannot lower the count and the
    // difference of 1 below comes from the finished action alone.
    drainAutoreleasePool();
    unsigned refs = n->refCount();
    h.advanceSeconds(0.1f);
    EXPECT_EQ(n->refCount(), refs - 1);
}
