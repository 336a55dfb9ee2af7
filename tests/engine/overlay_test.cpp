// The director's overlay: a host's node drawn above the running scene (transitions and
// their covers included), kept across scene changes, on stage while set (its actions,
// timers and touch layers work), taken off and cleaned up when replaced or at the end.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "actions/Action.h"
#include "core/Director.h"
#include "core/Transition.h"
#include "scene/Layer.h"
#include "scene/Scene.h"
#include "support/Harness.h"

using namespace kite;
using qvtest::Harness;

namespace {

using DrawLog = std::shared_ptr<std::vector<std::string>>;

// Writes its name into the log each time it is drawn (with the quads drawn before it in
// the frame when asked).
class Marker : public Node {
public:
    static Marker* create(const std::string& name, DrawLog log, bool withQuads = false) {
        auto* m = new Marker();
        m->init();
        m->name_ = name;
        m->log_ = std::move(log);
        m->withQuads_ = withQuads;
        m->autorelease();
        return m;
    }
    void draw(Renderer& r, const Affine&) override {
        log_->push_back(withQuads_ ? name_ + ":" + std::to_string(r.stats().quads) : name_);
    }

private:
    std::string name_;
    DrawLog log_;
    bool withQuads_ = false;
};

// Takes every touch ahead of the scene's layers.
class Catcher : public Layer {
public:
    static Catcher* create() {
        auto* c = new Catcher();
        c->init();
        c->setTouchMode(TouchMode::OneByOne);
        c->setTouchPriority(-1000);
        c->setTouchEnabled(true);
        c->autorelease();
        return c;
    }
    bool touchBegan(Touch*) override {
        ++began;
        return true;
    }
    int began = 0;
};

class SceneTouches : public Layer {
public:
    static SceneTouches* create() {
        auto* s = new SceneTouches();
        s->init();
        s->setTouchMode(TouchMode::OneByOne);
        s->setTouchEnabled(true);
        s->autorelease();
        return s;
    }
    bool touchBegan(Touch*) override {
        ++began;
        return true;
    }
    int began = 0;
};

Scene* markedScene(const std::string& name, const DrawLog& log) {
    Scene* s = Scene::create();
    s->addChild(Marker::create(name, log));
    return s;
}

}  // namespace

TEST(DirectorOverlay, IsDrawnAboveTheSceneAndItsTransitionsAndStaysAcrossChanges) {
    Harness h({768, 1024});
    auto log = std::make_shared<std::vector<std::string>>();
    h.director()->runWithScene(markedScene("a", log));
    Node* overlay = Node::create();
    overlay->addChild(Marker::create("overlay", log));
    h.director()->setOverlay(overlay);
    EXPECT_EQ(h.director()->getOverlay(), overlay);
    EXPECT_TRUE(overlay->isRunning());
    h.advance(1);
    EXPECT_EQ(*log, (std::vector<std::string>{"a", "overlay"}));

    // During a fade the scenes and the fade's cover (its one quad) come first.
    overlay->addChild(Marker::create("top", log, true));
    h.director()->replaceScene(TransitionFade::create(0.5f, markedScene("b", log)));
    h.advance(1);  // the fade starts from no cover at all
    for (int frame = 0; frame < 5; ++frame) {
        log->clear();
        h.renderer().resetStats();
        h.advance(1);
        ASSERT_TRUE(h.director()->getRunningScene()->isTransition());
        ASSERT_GE(log->size(), 3u) << frame;
        EXPECT_EQ(log->back(), "top:1") << frame;
        EXPECT_EQ(std::count(log->begin(), log->end(), "overlay"), 1) << frame;
    }

    h.advanceSeconds(0.6f);
    log->clear();
    h.renderer().resetStats();
    h.advance(1);
    EXPECT_EQ(*log, (std::vector<std::string>{"b", "overlay", "top:0"}));
    EXPECT_EQ(h.director()->getOverlay(), overlay);
}

TEST(DirectorOverlay, IsOnStageForActionsTimersAndTouchesAheadOfTheScene) {
    Harness h({768, 1024});
    auto log = std::make_shared<std::vector<std::string>>();
    Scene* scene = markedScene("a", log);
    SceneTouches* below = SceneTouches::create();
    scene->addChild(below);
    h.director()->runWithScene(scene);
    h.advance(1);

    Node* overlay = Node::create();
    Catcher* catcher = Catcher::create();
    overlay->addChild(catcher);
    Node* mover = Node::create();
    overlay->addChild(mover);
    h.director()->setOverlay(overlay);
    mover->runAction(MoveBy::create(0.5f, Vec2(50, 0)));
    int ticks = 0;
    mover->schedule([&ticks](float) { ++ticks; }, "tick", 0.1f);
    h.advanceSeconds(0.55f);
    EXPECT_FLOAT_EQ(mover->getPositionX(), 50);
    EXPECT_GE(ticks, 5);

    h.tapAt(Vec2(100, 100));
    EXPECT_EQ(catcher->began, 1);
    EXPECT_EQ(below->began, 0);

    // Replaced: off stage and cleaned up, its touches gone.
    Ptr<Node> keep(overlay);
    h.director()->setOverlay(nullptr);
    EXPECT_FALSE(overlay->isRunning());
    EXPECT_EQ(mover->getNumberOfRunningActions(), 0u);
    int before = ticks;
    h.advanceSeconds(0.5f);
    EXPECT_EQ(ticks, before);
    h.tapAt(Vec2(100, 100));
    EXPECT_EQ(catcher->began, 1);
    EXPECT_EQ(below->began, 1);
}

TEST(DirectorOverlay, TheDirectorsEndTakesItOffStage) {
    auto h = std::make_unique<Harness>(Size(768, 1024));
    Ptr<Node> overlay(Node::create());
    h->director()->setOverlay(overlay.get());
    ASSERT_TRUE(overlay->isRunning());
    Director::destroy();
    EXPECT_FALSE(overlay->isRunning());
    EXPECT_EQ(Director::get()->getOverlay(), nullptr);
    h.reset();
}
