// Touch dispatch: priorities, newest first, swallowing, claimed touches, changes mid-pass.
#include <gtest/gtest.h>

#include <functional>

#include "core/Director.h"
#include "core/TextInput.h"
#include "core/TouchDispatcher.h"
#include "scene/Layer.h"
#include "scene/Scene.h"
#include "support/Harness.h"

using namespace kite;
using qvtest::Harness;

namespace {

// A handler object that records what it hears into a shared string.
class Probe : public Object, public TargetedTouchDelegate, public StandardTouchDelegate {
public:
    // The log is borrowed and must outlive every call to the probe. The claims flag is the answer
    // touchBegan gives; standard handlers have no such answer.
    static Probe* create(const std::string& name, std::string* log, bool claims = true) {
        auto* p = new Probe();
        p->name = name;
        p->log = log;
        p->claims = claims;
        p->autorelease();
        return p;
    }
    bool touchBegan(Touch*) override {
        *log += name + "b ";
        // The name is logged before the hook runs, so the call shows even if the hook unregisters
        // this probe. Since claims is read afterwards, the probe must still be alive when the hook
        // returns.
        if (onBegan) onBegan();
        return claims;
    }
    void touchMoved(Touch*) override { *log += name + "m "; }
    void touchEnded(Touch*) override { *log += name + "e "; }
    void touchCancelled(Touch*) override { *log += name + "c "; }
    // Capital letters mark the standard callbacks and small ones the targeted, so one log shows
    // which route a touch took. The number is how many touches came in the call.
    void touchesBegan(const std::vector<Touch*>& t) override { *log += name + "B" + std::to_string(t.size()) + " "; }
    void touchesMoved(const std::vector<Touch*>&) override { *log += name + "M "; }
    void touchesEnded(const std::vector<Touch*>&) override { *log += name + "E "; }

    std::string name;
    std::string* log = nullptr;
    bool claims = true;
    std::function<void()> onBegan;
};

TouchDispatcher* dispatcher() { return Director::get()->getTouchDispatcher(); }

// The cast picks the targeted one of the probe's two delegate bases; the same pointer is the key
// later given to remove, isRegistered and setPriority. The probe itself is passed as the owner to
// retain.
void addTargeted(Probe* p, int priority, bool swallows) {
    dispatcher()->addTargeted(static_cast<TargetedTouchDelegate*>(p), p, priority, swallows);
}

}  // namespace

TEST(TouchTest, LowerPriorityFirstAndNewestFirstAtEqualPriority) {
    Harness h({768, 1024});
    std::string log;
    // Every probe declines, so the search reaches all four and the log shows the full order: -5,
    // then 0 with the newer first, then 10.
    addTargeted(Probe::create("late", &log, false), 10, true);
    addTargeted(Probe::create("old", &log, false), 0, true);
    addTargeted(Probe::create("new", &log, false), 0, true);
    addTargeted(Probe::create("first", &log, false), -5, true);
    h.tapAt(Vec2(1, 1));
    EXPECT_EQ(log, "firstb newb oldb lateb ");
}

TEST(TouchTest, ASwallowingClaimEndsTheSearchAndANonSwallowingOneDoesNot) {
    Harness h({768, 1024});
    std::string log;
    addTargeted(Probe::create("low", &log), 5, true);
    addTargeted(Probe::create("share", &log), 1, false);
    // The swallow flag is set here, yet it has no effect because top declines; it counts only
    // together with a claim.
    addTargeted(Probe::create("top", &log, false), 0, true);
    h.tapAt(Vec2(1, 1));
    // top declines, share claims without swallowing, low claims and swallows.
    EXPECT_EQ(log, "topb shareb lowb sharee lowe ");

    log.clear();
    // At -1 the wall is asked before the other three, and its swallowing claim keeps them from
    // hearing this touch at all.
    addTargeted(Probe::create("wall", &log), -1, true);
    h.tapAt(Vec2(1, 1));
    EXPECT_EQ(log, "wallb walle ");
}

TEST(TouchTest, AClaimedTouchGoesOnlyToItsClaimer) {
    Harness h({768, 1024});
    std::string log;
    addTargeted(Probe::create("declines", &log, false), 0, true);
    addTargeted(Probe::create("claims", &log), 1, true);
    h.touchDown(Vec2(1, 1));
    h.touchMove(Vec2(5, 5));
    h.touchUp(Vec2(5, 5));
    EXPECT_EQ(log, "declinesb claimsb claimsm claimse ");
    log.clear();
    // A new touch starts a new search, so the handler that declined the last one is asked again.
    // The cancel then takes the place of the end.
    h.touchDown(Vec2(1, 1));
    h.touchCancel(Vec2(1, 1));
    EXPECT_EQ(log, "declinesb claimsb claimsc ");
}

TEST(TouchTest, StandardHandlersGetTheTouchesNobodySwallowed) {
    Harness h({768, 1024});
    std::string log;
    Probe* all = Probe::create("all", &log);
    // This probe is registered only as a standard handler, so its targeted callbacks stay silent.
    dispatcher()->addStandard(all, all, 0);
    addTargeted(Probe::create("t", &log, false), 0, true);
    h.tapAt(Vec2(1, 1));
    // The targeted handler is asked first and declines, which lets the touch through to the
    // standard one as a group of one.
    EXPECT_EQ(log, "tb allB1 allE ");

    log.clear();
    // Being the newest at priority 0, s is asked before t, and its swallowing claim keeps the
    // touch from both t and the standard handler.
    addTargeted(Probe::create("s", &log), 0, true);
    h.tapAt(Vec2(1, 1));
    EXPECT_EQ(log, "sb se ");
}

TEST(TouchTest, RegistrationChangesDuringAPassApplyAfterIt) {
    Harness h({768, 1024});
    std::string log;
    Probe* first = Probe::create("first", &log, false);
    Probe* second = Probe::create("second", &log, false);
    addTargeted(second, 1, true);
    // Priority 0 puts first ahead of second although it is registered later, so its hook runs
    // before second has had its turn.
    addTargeted(first, 0, true);
    // first removes second and itself, and registers a newcomer at the front.
    first->onBegan = [&] {
        dispatcher()->remove(static_cast<TargetedTouchDelegate*>(second));
        dispatcher()->remove(static_cast<TargetedTouchDelegate*>(first));
        addTargeted(Probe::create("newcomer", &log, false), -10, true);
    };
    h.tapAt(Vec2(1, 1));
    // The removed second is skipped in the same pass, while the newcomer waits for the next tap
    // even though -10 would put it in front.
    EXPECT_EQ(log, "firstb ");
    EXPECT_FALSE(dispatcher()->isRegistered(static_cast<TargetedTouchDelegate*>(first)));
    log.clear();
    h.tapAt(Vec2(1, 1));
    EXPECT_EQ(log, "newcomerb ");
}

TEST(TouchTest, OwnersAreRetainedWhileRegistered) {
    Harness h({768, 1024});
    std::string log;
    Ptr<Probe> p = Probe::create("p", &log);
    // Draining drops the reference left by create, so only p holds the probe. Registering brings
    // the count to 2 and removing takes it back to 1.
    drainAutoreleasePool();
    addTargeted(p.get(), 0, true);
    EXPECT_EQ(p->refCount(), 2u);
    dispatcher()->remove(static_cast<TargetedTouchDelegate*>(p.get()));
    EXPECT_EQ(p->refCount(), 1u);
}

TEST(TouchTest, ADisabledDispatcherDeliversNothing) {
    Harness h({768, 1024});
    std::string log;
    addTargeted(Probe::create("p", &log), 0, true);
    dispatcher()->setEnabled(false);
    h.tapAt(Vec2(1, 1));
    EXPECT_EQ(log, "");
    dispatcher()->setEnabled(true);
    h.tapAt(Vec2(1, 1));
    // The log was not cleared, so a single begin and end prove that the tap made while disabled
    // was dropped rather than kept for later.
    EXPECT_EQ(log, "pb pe ");
}

TEST(TouchTest, ATouchClaimedBeforeDispatchStopsEndsAsCancelled) {
    Harness h({768, 1024});
    std::string log;
    addTargeted(Probe::create("p", &log), 0, true);
    h.touchDown(Vec2(1, 1));
    // Dispatch stops while p holds a claimed touch. The later move and lift do not reach it as
    // such; it hears one cancel instead, so it can let go of the touch.
    dispatcher()->setEnabled(false);
    h.touchMove(Vec2(2, 2));
    h.touchUp(Vec2(2, 2));
    EXPECT_EQ(log, "pb pc ");
}

TEST(TouchTest, PriorityChangesReorderHandlers) {
    Harness h({768, 1024});
    std::string log;
    Probe* a = Probe::create("a", &log, false);
    addTargeted(a, 0, true);
    addTargeted(Probe::create("b", &log, false), 1, true);
    // Moving a from 0 to 2 puts it behind b at 1 without registering it again.
    dispatcher()->setPriority(static_cast<TargetedTouchDelegate*>(a), 2);
    h.tapAt(Vec2(1, 1));
    EXPECT_EQ(log, "bb ab ");
}

namespace {
class TouchLayer : public Layer {
public:
    // Enabling touch on a layer that is off stage does not register it yet; that happens when the
    // layer enters, with the mode and priority set here.
    static TouchLayer* create(const std::string& name, std::string* log, int priority) {
        auto* l = new TouchLayer();
        l->init();
        l->autorelease();
        l->name = name;
        l->log = log;
        l->setTouchMode(TouchMode::OneByOne);
        l->setTouchPriority(priority);
        l->setTouchEnabled(true);
        return l;
    }
    bool touchBegan(Touch*) override {
        *log += name + " ";
        // Declining lets the search go on, so one tap logs every registered layer in order.
        return false;
    }
    std::string name;
    std::string* log = nullptr;
};
}  // namespace

TEST(TouchTest, LayersRegisterAtEnterBeforeTheirChildrenAndLeaveAtExit) {
    Harness h({768, 1024});
    std::string log;
    Scene* s = Scene::create();
    // The Ptr keeps the outer layer alive after it is removed from its parent, so key can still be
    // looked up at the end.
    Ptr<TouchLayer> outer = TouchLayer::create("outer", &log, -128);
    outer->addChild(TouchLayer::create("inner", &log, -128));
    s->addChild(outer.get());
    auto* key = static_cast<TargetedTouchDelegate*>(outer.get());
    EXPECT_FALSE(dispatcher()->isRegistered(key));
    h.director()->runWithScene(s);
    h.advance(1);
    EXPECT_TRUE(dispatcher()->isRegistered(key));
    h.tapAt(Vec2(1, 1));
    // Equal priority: the inner layer registered later, so it is asked first.
    EXPECT_EQ(log, "inner outer ");

    log.clear();
    // Turning touch off on stage takes the registration away at once and leaves the child's alone.
    outer->setTouchEnabled(false);
    h.tapAt(Vec2(1, 1));
    EXPECT_EQ(log, "inner ");
    outer->setTouchEnabled(true);
    log.clear();
    h.tapAt(Vec2(1, 1));
    EXPECT_EQ(log, "outer inner ");  // registered again, now the newest
    log.clear();
    outer->removeFromParent();  // both leave the stage
    h.tapAt(Vec2(1, 1));
    EXPECT_EQ(log, "");
    EXPECT_FALSE(dispatcher()->isRegistered(key));
}

TEST(TouchTest, TouchesCarryTheirLocations) {
    Harness h({768, 1024});
    std::vector<Vec2> seen;
    class Tracker : public Object, public TargetedTouchDelegate {
    public:
        // A local class cannot use the test's own variables, so the tracker is given a pointer to
        // the vector.
        std::vector<Vec2>* seen = nullptr;
        bool touchBegan(Touch* t) override {
            seen->push_back(t->getLocation());
            return true;
        }
        void touchMoved(Touch* t) override {
            seen->push_back(t->getDelta());
            seen->push_back(t->getStartLocation());
        }
    };
    auto* tr = new Tracker();
    tr->seen = &seen;
    dispatcher()->addTargeted(tr, tr, 0, true);
    // The dispatcher has retained the tracker as owner, so the reference from new can go.
    // Releasing before the registration would destroy it.
    tr->release();
    h.touchDown(Vec2(10, 20));
    h.touchMove(Vec2(15, 30));
    h.touchUp(Vec2(15, 30));
    // One entry comes from the touch down and two from the move; the lift adds none because the
    // tracker does not override touchEnded.
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0], Vec2(10, 20));
    // The delta is (15, 30) - (10, 20) = (5, 10), while the start location stays at the first
    // point.
    EXPECT_EQ(seen[1], Vec2(5, 10));
    EXPECT_EQ(seen[2], Vec2(10, 20));
}

TEST(TextInputTest, AttachingOpensTheKeyboardAndDetachesThePreviousField) {
    Harness h({768, 1024});
    struct Field : TextInputDelegate {
        std::string text;
        int detached = 0;
        void insertText(const std::string& s) override { text += s; }
        void deleteBackward() override {
            // Calling pop_back on an empty string is undefined, so a delete with no text left is
            // ignored.
            if (!text.empty()) text.pop_back();
        }
        void didDetachWithIME() override { ++detached; }
    } a, b;
    std::vector<bool> keyboard;
    TextInputDispatcher* ti = h.director()->getTextInputDispatcher();
    // The handler is set before the first attach so that its opening is recorded too.
    ti->setKeyboardHandler([&keyboard](bool open) { keyboard.push_back(open); });
    ti->attach(&a);
    ti->dispatchInsertText("12");
    ti->dispatchDeleteBackward();
    EXPECT_EQ(a.text, "1");
    ti->attach(&b);
    EXPECT_EQ(a.detached, 1);
    ti->dispatchInsertText("x");
    EXPECT_EQ(b.text, "x");
    ti->detach(&a);  // not attached: nothing
    ti->detach(&b);
    EXPECT_EQ(ti->current(), nullptr);
    // Each attach reports an open, the second with no close in between. Detaching a, which is no
    // longer current, reports nothing, and only detaching b closes the keyboard.
    EXPECT_EQ(keyboard, (std::vector<bool>{true, true, false}));
}
