// Timers: intervals, delays, repeats, changes during a pass, pausing.
#include <gtest/gtest.h>

#include "actions/Action.h"
#include "core/Director.h"
#include "core/Scheduler.h"
#include "scene/Scene.h"
#include "support/Harness.h"

using namespace kite;
using qvtest::Harness;

namespace {

// Timer calls and per-frame updates go to separate counters, so a test can tell which of the two
// paths ran; lastDt keeps the step handed to the latest timer call.
class Ticker : public Node {
public:
    // The caller gets an autoreleased object and must give it an owner, such as a parent node or a
    // Ptr, before the pool is drained.
    static Ticker* create() {
        auto* t = new Ticker();
        t->init();
        t->autorelease();
        return t;
    }
    void tick(float dt) {
        ++ticks;
        lastDt = dt;
    }
    void update(float) override { ++updates; }
    int ticks = 0, updates = 0;
    float lastDt = 0;
};

// A running scene with one ticker on it.
struct Stage {
    // The one frame at the end puts the scene on stage before a test schedules anything, so the
    // counts a test sees come from the frames it advances itself.
    explicit Stage(Harness& h) {
        scene = Scene::create();
        ticker = Ticker::create();
        scene->addChild(ticker);
        h.director()->runWithScene(scene);
        h.advance(1);
    }
    Scene* scene = nullptr;
    Ticker* ticker = nullptr;
};

}  // namespace

TEST(SchedulerTest, IntervalZeroFiresEveryFrame) {
    Harness h({768, 1024});
    Stage s(h);
    s.ticker->schedule(selUpdate(&Ticker::tick));
    s.ticker->scheduleUpdate();
    h.advance(5);
    EXPECT_EQ(s.ticker->ticks, 5);
    EXPECT_EQ(s.ticker->updates, 5);
    // An interval of zero is given the length of the frame itself, not zero.
    EXPECT_FLOAT_EQ(s.ticker->lastDt, 1 / 60.f);
    EXPECT_TRUE(s.ticker->isScheduled(selUpdate(&Ticker::tick)));
    s.ticker->unschedule(selUpdate(&Ticker::tick));
    s.ticker->unscheduleUpdate();
    h.advance(2);
    EXPECT_EQ(s.ticker->ticks, 5);
    EXPECT_EQ(s.ticker->updates, 5);
}

TEST(SchedulerTest, IntervalFiresOncePerElapsedIntervalAndCatchesUp) {
    Harness h({768, 1024});
    Stage s(h);
    s.ticker->schedule(selUpdate(&Ticker::tick), 0.15f);
    h.advance(8);
    EXPECT_EQ(s.ticker->ticks, 0);
    h.advance(1);  // nine frames of 1/60 s make 0.15 s
    EXPECT_EQ(s.ticker->ticks, 1);
    h.advanceSeconds(0.15f);
    EXPECT_EQ(s.ticker->ticks, 2);
    // One long frame spanning three intervals fires three times.
    h.advance(1, 0.46f);
    // The long frame is 0.01 s over 3 * 0.15 = 0.45 s, which leaves room for float rounding; 2
    // earlier calls + 3 = 5.
    EXPECT_EQ(s.ticker->ticks, 5);
}

TEST(SchedulerTest, DelayThenRepeatExtraTimes) {
    Harness h({768, 1024});
    Stage s(h);
    // The arguments are an interval of 0.1 s, 2 repeats and a delay of 0.5 s, so the calls fall at
    // 0.5, 0.6 and 0.7 s. The checks below stand at 0.45, 0.5, 0.7 and 1.7 s.
    s.ticker->schedule(selUpdate(&Ticker::tick), 0.1f, 2, 0.5f);
    h.advanceSeconds(0.45f);
    EXPECT_EQ(s.ticker->ticks, 0);
    h.advanceSeconds(0.05f);
    EXPECT_EQ(s.ticker->ticks, 1);
    h.advanceSeconds(0.2f);
    EXPECT_EQ(s.ticker->ticks, 3);
    h.advanceSeconds(1);
    EXPECT_EQ(s.ticker->ticks, 3);  // one call plus two repeats
    EXPECT_FALSE(s.ticker->isScheduled(selUpdate(&Ticker::tick)));
}

TEST(SchedulerTest, ScheduleOnceFiresOnceAfterItsDelay) {
    Harness h({768, 1024});
    Stage s(h);
    s.ticker->scheduleOnce(selUpdate(&Ticker::tick), 0.25f);
    h.advanceSeconds(0.2f);
    EXPECT_EQ(s.ticker->ticks, 0);
    h.advanceSeconds(0.05f);
    EXPECT_EQ(s.ticker->ticks, 1);
    h.advanceSeconds(1);
    EXPECT_EQ(s.ticker->ticks, 1);
}

TEST(SchedulerTest, ReschedulingAKeyOnlyChangesItsInterval) {
    Harness h({768, 1024});
    Stage s(h);
    int calls = 0;
    s.ticker->schedule([&calls](float) { ++calls; }, "k", 1.0f);
    // The first callback stays and only the interval moves from 1 s to every frame. Three frames
    // then give 3; a swapped callback would give 300, and an unchanged interval 0.
    s.ticker->schedule([&calls](float) { calls += 100; }, "k", 0.0f);
    h.advance(3);
    EXPECT_EQ(calls, 3);
}

TEST(SchedulerTest, ATimerUnscheduledDuringThePassIsNotCalledInIt) {
    Harness h({768, 1024});
    Stage s(h);
    int first = 0, second = 0;
    Node* other = Node::create();
    s.scene->addChild(other);
    // This timer is scheduled ahead of "second", so it runs earlier in the pass and removes the
    // other before its turn. In the later frames the key is already gone and unscheduling it does
    // nothing.
    s.ticker->schedule(
        [&](float) {
            ++first;
            other->unschedule("second");
        },
        "first");
    other->schedule([&](float) { ++second; }, "second");
    h.advance(3);
    EXPECT_EQ(first, 3);
    EXPECT_EQ(second, 0);
}

TEST(SchedulerTest, ATimerAddedDuringThePassStartsAtTheNextOne) {
    Harness h({768, 1024});
    Stage s(h);
    int added = 0;
    s.ticker->schedule(
        [&](float) {
            // The new timer joins while the pass is running. The adder then removes itself, so
            // just one "added" timer exists when the second frame counts it.
            s.ticker->schedule([&](float) { ++added; }, "added");
            s.ticker->unschedule("adder");
        },
        "adder");
    h.advance(1);
    EXPECT_EQ(added, 0);
    h.advance(1);
    EXPECT_EQ(added, 1);
}

TEST(SchedulerTest, ATimerMayRemoveAndDestroyItsOwnNode) {
    Harness h({768, 1024});
    Stage s(h);
    int calls = 0;
    Node* n = Node::create();
    s.scene->addChild(n);
    drainAutoreleasePool();  // now the scene holds the only reference
    n->schedule(
        [&calls, n](float) {
            // Counting comes before the removal, and nothing may touch n once the removal has
            // destroyed it.
            ++calls;
            n->removeFromParent();  // the last reference goes: the node is destroyed here
        },
        "bye");
    h.advance(3);
    EXPECT_EQ(calls, 1);
}

TEST(SchedulerTest, PausingANodeHoldsItsTimersAndActionsTogether) {
    Harness h({768, 1024});
    Stage s(h);
    s.ticker->schedule(selUpdate(&Ticker::tick));
    // The move covers 60 units in one second, about one per frame, so a single frame is enough to
    // show whether the action runs.
    s.ticker->runAction(MoveBy::create(1, Vec2(60, 0)));
    h.advance(2);
    s.ticker->pauseSchedulerAndActions();
    float x = s.ticker->getPositionX();
    h.advance(10);
    EXPECT_EQ(s.ticker->ticks, 2);
    EXPECT_EQ(s.ticker->getPositionX(), x);
    // Timers and actions started while paused wait as well.
    int late = 0;
    s.ticker->schedule([&late](float) { ++late; }, "late");
    h.advance(1);
    EXPECT_EQ(late, 0);
    s.ticker->resumeSchedulerAndActions();
    h.advance(1);
    // Only the frame after the resume counts, 2 + 1 = 3: the paused frames are not caught up.
    EXPECT_EQ(s.ticker->ticks, 3);
    EXPECT_EQ(late, 1);
    EXPECT_GT(s.ticker->getPositionX(), x);
}

TEST(SchedulerTest, DirectorPauseStopsTimersAndActionsButKeepsDrawing) {
    Harness h({768, 1024});
    Stage s(h);
    s.ticker->schedule(selUpdate(&Ticker::tick));
    s.ticker->runAction(MoveBy::create(1, Vec2(60, 0)));
    h.advance(1);
    h.director()->pause();
    EXPECT_TRUE(h.director()->isPaused());
    std::uint64_t drawn = h.renderer().getFramesDrawn();
    float x = s.ticker->getPositionX();
    h.advance(10);
    EXPECT_EQ(s.ticker->ticks, 1);
    EXPECT_EQ(s.ticker->getPositionX(), x);
    // This needs drawing on every frame. With Redraw set to draw only on changes, a paused
    // director with a settled scene draws nothing.
    EXPECT_EQ(h.renderer().getFramesDrawn(), drawn + 10);
    h.director()->resume();
    h.advance(1);
    EXPECT_EQ(s.ticker->ticks, 2);
    EXPECT_GT(s.ticker->getPositionX(), x);
}

TEST(SchedulerTest, NodesOffStageDoNotTickUntilTheyEnter) {
    Harness h({768, 1024});
    Stage s(h);
    Ptr<Ticker> t = Ticker::create();
    t->schedule(selUpdate(&Ticker::tick));
    h.advance(3);
    EXPECT_EQ(t->ticks, 0);
    s.scene->addChild(t.get());
    h.advance(2);
    // The three frames off stage are not saved up: the count is 2, not 5.
    EXPECT_EQ(t->ticks, 2);
}

TEST(SchedulerTest, UpdatesRunByPriorityBeforeTimers) {
    Scheduler sched;
    std::string order;
    int a = 0, b = 0, c = 0;
    // The addresses of a, b and c serve only as target identities; their values are never read.
    sched.schedule([&](float) { order += "t"; }, &c, "timer", 0, Scheduler::kRepeatForever, 0, false);
    sched.scheduleUpdate([&](float) { order += "2"; }, &a, 2, false);
    sched.scheduleUpdate([&](float) { order += "1"; }, &b, -1, false);
    sched.update(0.1f);
    // Registered as t, 2, 1 but run as 1, 2, t: priority -1 goes before 2, and the timer follows
    // both updates.
    EXPECT_EQ(order, "12t");
    sched.pauseTarget(&b);
    EXPECT_TRUE(sched.isTargetPaused(&b));
    sched.update(0.1f);
    EXPECT_EQ(order, "12t2t");
    sched.unscheduleAll();
    sched.update(0.1f);
    EXPECT_EQ(order, "12t2t");
}
