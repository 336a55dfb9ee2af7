// Transitions: callback order after replace, push and pop, touch blocking, the stack, and
// scene changes asked for as a transition ends.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "actions/Action.h"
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

// --- Scene changes asked for as a transition ends ---------------------------------------

namespace {
// A scene that logs its lifecycle as Logged does and counts itself in `alive` while it
// exists. It keeps an action and a timer going: the action manager holds a scene until it is
// cleaned up, so a scene that is never cleaned up stays alive and shows in the count.
class Probe : public Scene {
public:
    static Probe* create(const std::string& name, EventLog& log, int& alive) {
        auto* p = new Probe(name, log, alive);
        if (!p->init()) {
            delete p;
            return nullptr;
        }
        p->autorelease();
        p->runAction(RepeatForever::create(RotateBy::create(1, 0)));
        p->schedule([](float) {}, "idle");
        return p;
    }
    ~Probe() override { --*alive_; }
    const std::string& name() const { return name_; }

    std::function<void()> whenArrived;  // called from onEnterTransitionDidFinish

    void onEnter() override {
        note("enter");
        Scene::onEnter();
    }
    void onEnterTransitionDidFinish() override {
        note("didFinish");
        Scene::onEnterTransitionDidFinish();
        if (whenArrived) whenArrived();
    }
    void onExitTransitionDidStart() override {
        Scene::onExitTransitionDidStart();
        note("exitStart");
    }
    void onExit() override {
        Scene::onExit();
        note("exit");
    }
    void cleanup() override {
        note("cleanup");
        Scene::cleanup();
    }

private:
    Probe(std::string name, EventLog& log, int& alive) : name_(std::move(name)), log_(log), alive_(&alive) {
        ++*alive_;
    }
    void note(const char* what) { log_.add(name_ + ":" + what); }
    std::string name_;
    EventLog log_;
    int* alive_;
};

// Counts a transition among the living while it exists (a child goes with its parent).
class LifeMark : public Node {
public:
    static LifeMark* create(int& alive) {
        auto* m = new LifeMark(alive);
        m->init();
        m->autorelease();
        return m;
    }
    ~LifeMark() override { --*alive_; }

private:
    explicit LifeMark(int& alive) : alive_(&alive) { ++*alive_; }
    int* alive_;
};

template <class T>
T* counted(T* transition, int& alive) {
    if (transition) transition->addChild(LifeMark::create(alive));
    return transition;
}

int occurrences(const EventLog& log, const std::string& line) {
    return static_cast<int>(std::count(log.lines().begin(), log.lines().end(), line));
}

enum class Change { Replace, ReplaceWithFade, Push, PushWithSlide, Pop, PopWithSlide };
enum class When {
    Never,                // the transition just ends
    OnArrival,            // from the incoming scene's onEnterTransitionDidFinish
    ActionInLastFrame,    // a call-back action stepped in the frame the transition ends, before its timer
    TimerAfterTheEnd,     // a timer of the incoming scene after the transition's own, in that frame
    CallbackAfterArrival  // a call-back action started on arrival, at the next action update
};

const char* changeName(Change c) {
    switch (c) {
        case Change::Replace: return "Replace";
        case Change::ReplaceWithFade: return "ReplaceWithFade";
        case Change::Push: return "Push";
        case Change::PushWithSlide: return "PushWithSlide";
        case Change::Pop: return "Pop";
        case Change::PopWithSlide: return "PopWithSlide";
    }
    return "";
}

const char* whenName(When w) {
    switch (w) {
        case When::Never: return "Never";
        case When::OnArrival: return "OnArrival";
        case When::ActionInLastFrame: return "ActionInLastFrame";
        case When::TimerAfterTheEnd: return "TimerAfterTheEnd";
        case When::CallbackAfterArrival: return "CallbackAfterArrival";
    }
    return "";
}

// The root r with a covered a above it: a is replaced by b through a half-second fade, and
// b asks for a change as (or just after) the fade ends.
struct EndOfFade {
    Harness h{{768, 1024}};
    EventLog log;
    int scenesAlive = 0, transitionsAlive = 0;
    Probe* r = nullptr;
    Probe* b = nullptr;
    TransitionScene* fade = nullptr;
    int asked = 0;
    std::uint64_t askedInFrame = 0;

    Director* d() const { return h.director(); }

    // Runs up to the switch into the fade; returns the frame that switch happened in.
    std::uint64_t start() {
        r = Probe::create("r", log, scenesAlive);
        d()->runWithScene(r);
        h.advance(1);
        d()->pushScene(Probe::create("a", log, scenesAlive));
        h.advance(1);
        b = Probe::create("b", log, scenesAlive);
        fade = counted(TransitionFade::create(0.5f, b), transitionsAlive);
        d()->replaceScene(fade);
        h.advance(1);
        return d()->getTotalFrames();
    }

    void ask(Change c) {
        ++asked;
        askedInFrame = d()->getTotalFrames();
        Probe* in = nullptr;
        if (c != Change::Pop && c != Change::PopWithSlide) in = Probe::create("c", log, scenesAlive);
        switch (c) {
            case Change::Replace: d()->replaceScene(in); break;
            case Change::ReplaceWithFade:
                d()->replaceScene(counted(TransitionFade::create(0.1f, in), transitionsAlive));
                break;
            case Change::Push: d()->pushScene(in); break;
            case Change::PushWithSlide:
                d()->pushScene(counted(TransitionSlideInR::create(0.2f, in), transitionsAlive));
                break;
            case Change::Pop: d()->popScene(); break;
            case Change::PopWithSlide: {
                const auto& stack = d()->sceneStack();
                ASSERT_GE(stack.size(), 2u);
                auto* slide = TransitionSlideInL::create(0.25f, stack[stack.size() - 2].get());
                ASSERT_NE(slide, nullptr);
                d()->popSceneWithTransition(counted(slide, transitionsAlive));
                break;
            }
        }
    }

    std::vector<std::string> stackNames() const {
        std::vector<std::string> names;
        for (auto& s : d()->sceneStack()) {
            auto* p = dynamic_cast<Probe*>(s.get());
            names.push_back(p ? p->name() : "(not a probe)");
        }
        return names;
    }
};
}  // namespace

class TransitionEndChangeTest : public testing::TestWithParam<std::tuple<Change, When>> {};

TEST_P(TransitionEndChangeTest, IsHonouredAndEverySceneLeftIsReleasedOnce) {
    // Plain variables, not a structured binding: the lambdas below capture them.
    const Change change = std::get<0>(GetParam());
    const When when = std::get<1>(GetParam());

    // The frame the fade ends in when nothing interferes.
    std::uint64_t endFrame = 0;
    {
        EndOfFade f;
        f.start();
        while (f.d()->getRunningScene() != f.b && f.d()->getTotalFrames() < 200) f.h.advance(1);
        ASSERT_EQ(f.d()->getRunningScene(), f.b);
        endFrame = f.d()->getTotalFrames();
    }

    EndOfFade f;
    std::uint64_t switched = f.start();
    ASSERT_EQ(f.d()->getRunningScene(), f.fade);
    ASSERT_GT(endFrame, switched + 1);
    switch (when) {
        case When::Never: break;
        case When::OnArrival: f.b->whenArrived = [&] { f.ask(change); }; break;
        case When::CallbackAfterArrival:
            f.b->whenArrived = [&] { f.b->runAction(CallFunc::create([&] { f.ask(change); })); };
            break;
        case When::TimerAfterTheEnd:
            // Scheduled after the fade's own timer, so it runs after it in the same pass.
            f.b->schedule(
                [&](float) {
                    if (f.asked || f.d()->getRunningScene() != f.fade || f.d()->sceneStack().back() != f.b) return;
                    f.ask(change);
                },
                "late");
            break;
        case When::ActionInLastFrame: break;
    }
    while (f.d()->getTotalFrames() + 1 < endFrame) f.h.advance(1);
    if (when == When::ActionInLastFrame) {
        // Stepped first at the next action update: in the last frame, before every timer.
        f.b->runAction(CallFunc::create([&] {
            EXPECT_EQ(f.d()->getRunningScene(), f.fade);
            EXPECT_EQ(f.d()->sceneStack().back(), f.fade);  // the fade has not ended yet
            f.ask(change);
        }));
    }
    f.h.advanceSeconds(1);

    const bool replaced = change == Change::Replace || change == Change::ReplaceWithFade;
    const bool pushed = change == Change::Push || change == Change::PushWithSlide;
    std::vector<std::string> expected = {"r", "b"};
    if (when != When::Never)
        expected = replaced ? std::vector<std::string>{"r", "c"}
                   : pushed ? std::vector<std::string>{"r", "b", "c"}
                            : std::vector<std::string>{"r"};
    ASSERT_EQ(f.asked, when == When::Never ? 0 : 1);
    if (when == When::ActionInLastFrame || when == When::TimerAfterTheEnd || when == When::OnArrival) {
        EXPECT_EQ(f.askedInFrame, endFrame);
    }
    if (when == When::CallbackAfterArrival) {
        EXPECT_EQ(f.askedInFrame, endFrame + 1);
    }

    EXPECT_EQ(f.stackNames(), expected) << f.log.joined();
    EXPECT_EQ(f.d()->getRunningScene(), f.d()->sceneStack().back().get());
    EXPECT_EQ(f.d()->getNextScene(), nullptr);
    EXPECT_TRUE(f.d()->getTouchDispatcher()->isEnabled());
    // Only the scenes on the stack are left, and only the top one is on stage.
    EXPECT_EQ(f.scenesAlive, static_cast<int>(expected.size())) << f.log.joined();
    EXPECT_EQ(f.transitionsAlive, 0);
    for (std::size_t i = 0; i < f.d()->sceneStack().size(); ++i)
        EXPECT_EQ(f.d()->sceneStack()[i]->isRunning(), i + 1 == f.d()->sceneStack().size()) << expected[i];

    // Every scene entered as often as it left (once more for the one on stage), and the
    // ones that went were cleaned up once; none that stays was cleaned up.
    for (const std::string name : {"r", "a", "b", "c"}) {
        const bool kept = std::find(expected.begin(), expected.end(), name) != expected.end();
        const bool onStage = expected.back() == name;
        const int enters = occurrences(f.log, name + ":enter");
        if (enters == 0) continue;  // never made, or never shown
        EXPECT_EQ(enters - occurrences(f.log, name + ":exit"), onStage ? 1 : 0) << name << ": " << f.log.joined();
        EXPECT_EQ(occurrences(f.log, name + ":exitStart"), occurrences(f.log, name + ":exit")) << name;
        EXPECT_EQ(occurrences(f.log, name + ":cleanup"), kept ? 0 : 1) << name << ": " << f.log.joined();
    }
    // b arrives once at most; it has arrived when it asked from its arrival, and never did
    // when it asked before the fade had handed over to it.
    const int arrivals = occurrences(f.log, "b:didFinish");
    const bool arrived = when == When::Never || when == When::OnArrival || when == When::CallbackAfterArrival;
    EXPECT_EQ(arrivals, arrived ? 1 : 0) << f.log.joined();
    if (when != When::Never && (replaced || pushed)) {
        EXPECT_EQ(occurrences(f.log, "c:didFinish"), 1) << f.log.joined();
    }
}

INSTANTIATE_TEST_SUITE_P(AllChanges, TransitionEndChangeTest,
                         testing::Combine(testing::Values(Change::Replace, Change::ReplaceWithFade, Change::Push,
                                                          Change::PushWithSlide, Change::Pop, Change::PopWithSlide),
                                          testing::Values(When::Never, When::OnArrival, When::ActionInLastFrame,
                                                          When::TimerAfterTheEnd, When::CallbackAfterArrival)),
                         [](const testing::TestParamInfo<std::tuple<Change, When>>& info) {
                             return std::string(changeName(std::get<0>(info.param))) + "_" +
                                    whenName(std::get<1>(info.param));
                         });

TEST(TransitionTest, AFadeReplacedHalfWayByAnotherFadeNeverEndsAndBothScenesGo) {
    Harness h({768, 1024});
    EventLog log;
    int scenesAlive = 0, transitionsAlive = 0;
    h.director()->runWithScene(Probe::create("a", log, scenesAlive));
    h.advance(1);
    auto* b = Probe::create("b", log, scenesAlive);
    h.director()->replaceScene(counted(TransitionFade::create(0.5f, b), transitionsAlive));
    h.advance(10);
    // Leaving b while it is still fading in: the new fade starts from the first one.
    auto* c = Probe::create("c", log, scenesAlive);
    h.director()->replaceScene(counted(TransitionFade::create(0.5f, c), transitionsAlive));
    h.advanceSeconds(1);
    EXPECT_EQ(h.director()->getRunningScene(), c);
    ASSERT_EQ(h.director()->sceneStack().size(), 1u);
    EXPECT_EQ(h.director()->sceneStack().back(), c);
    // b never arrives: it goes with the first fade when the second one ends.
    EXPECT_EQ(log.joined(),
              "a:enter a:didFinish a:exitStart b:enter c:enter a:exit a:cleanup b:exitStart b:exit b:cleanup "
              "c:didFinish");
    EXPECT_EQ(scenesAlive, 1);
    EXPECT_EQ(transitionsAlive, 0);
    EXPECT_TRUE(h.director()->getTouchDispatcher()->isEnabled());
}

TEST(TransitionTest, ATransitionToTheSceneArrivingInTheSameFrameLeavesItWhereItIs) {
    Harness h({768, 1024});
    EventLog log;
    int scenesAlive = 0, transitionsAlive = 0;
    h.director()->runWithScene(Probe::create("a", log, scenesAlive));
    h.advance(1);
    auto* b = Probe::create("b", log, scenesAlive);
    auto* fade = counted(TransitionFade::create(0.25f, b), transitionsAlive);
    h.director()->replaceScene(fade);
    h.advance(1);
    // Made while the first fade still runs, so it is not refused; asked for once it has ended.
    b->schedule(
        [&](float) {
            if (h.director()->getRunningScene() != fade || h.director()->sceneStack().back() != b) return;
            b->unschedule("late");
            auto* again = counted(TransitionFade::create(0.25f, b), transitionsAlive);
            ASSERT_NE(again, nullptr);
            h.director()->replaceScene(again);
        },
        "late");
    h.advanceSeconds(1);
    EXPECT_EQ(h.director()->getRunningScene(), b);
    ASSERT_EQ(h.director()->sceneStack().size(), 1u);
    EXPECT_EQ(h.director()->sceneStack().back(), b);
    EXPECT_EQ(log.joined(), "a:enter a:didFinish a:exitStart b:enter a:exit a:cleanup b:didFinish");
    EXPECT_TRUE(b->isRunning());
    EXPECT_EQ(scenesAlive, 1);
    EXPECT_EQ(transitionsAlive, 0);
    EXPECT_TRUE(h.director()->getTouchDispatcher()->isEnabled());
}
