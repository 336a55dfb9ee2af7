// Nodes: child order, drawing order, transforms, opacity, lifecycle, autorelease.
#include <gtest/gtest.h>

#include "actions/Action.h"
#include "core/Director.h"
#include "scene/Layer.h"
#include "scene/Scene.h"
#include "support/Harness.h"

using namespace kite;
using qvtest::EventLog;
using qvtest::Harness;
using qvtest::Logged;

namespace {

// Records the order in which nodes draw.
class DrawProbe : public Node {
public:
    static DrawProbe* create(const std::string& name, std::vector<std::string>* out) {
        auto* n = new DrawProbe();
        n->init();
        n->setName(name);
        // The vector is borrowed, so it must outlive every draw of this node.
        n->out_ = out;
        n->autorelease();
        return n;
    }
    void draw(Renderer&, const Affine&) override { out_->push_back(getName()); }

private:
    std::vector<std::string>* out_ = nullptr;
};

// Reads the children in the order the parent holds them and sorts nothing itself, so a wrong order
// in the parent shows up in the result.
std::vector<std::string> namesOf(const Node* parent) {
    std::vector<std::string> out;
    for (Node* c : parent->getChildren()) out.push_back(c->getName());
    return out;
}

Node* named(const std::string& name) {
    Node* n = Node::create();
    n->setName(name);
    return n;
}

// Rotation and scaling leave small float errors, so points are compared within a thousandth and
// not for equality.
void expectNear(Vec2 a, Vec2 b) {
    EXPECT_NEAR(a.x, b.x, 1e-3f);
    EXPECT_NEAR(a.y, b.y, 1e-3f);
}

}  // namespace

TEST(NodeTest, ChildrenSortByZAndKeepInsertionOrderForEqualZ) {
    Harness h({768, 1024});
    Node* root = Node::create();
    root->addChild(named("a"), 1);
    root->addChild(named("b"), 0);
    root->addChild(named("c"), 1);
    root->addChild(named("d"), -1);
    root->addChild(named("e"), 0);
    // By z: d at -1, then b and e at 0, then a and c at 1, each pair in the order it was added.
    EXPECT_EQ(namesOf(root), (std::vector<std::string>{"d", "b", "e", "a", "c"}));

    // Reordering into a z puts the child after those already there.
    root->reorderChild(root->getChildByName("b"), 1);
    EXPECT_EQ(namesOf(root), (std::vector<std::string>{"d", "e", "a", "c", "b"}));
}

TEST(NodeTest, TagsAndNamesFindChildren) {
    Harness h({768, 1024});
    Node* root = Node::create();
    Node* a = named("a");
    root->addChild(a, 0, 7);
    EXPECT_EQ(root->getChildByTag(7), a);
    EXPECT_EQ(root->getChildByName("a"), a);
    EXPECT_EQ(root->getChildByTag(8), nullptr);
    root->removeChildByTag(7);
    EXPECT_EQ(root->getChildrenCount(), 0u);
    // The removed node can still be read because the autorelease pool holds it until the end of a
    // frame, and no frame has run.
    EXPECT_EQ(a->getParent(), nullptr);
}

TEST(NodeTest, VisitDrawsNegativeZFirstThenSelfThenTheRest) {
    Harness h({768, 1024});
    std::vector<std::string> order;
    Node* root = DrawProbe::create("root", &order);
    root->addChild(DrawProbe::create("front", &order), 1);
    root->addChild(DrawProbe::create("back", &order), -1);
    root->addChild(DrawProbe::create("same", &order), 0);
    Node* hidden = DrawProbe::create("hidden", &order);
    hidden->addChild(DrawProbe::create("underHidden", &order));
    // The child under this node stays visible by its own flag, so its absence from the log shows
    // that a hidden node's whole subtree is skipped.
    hidden->setVisible(false);
    root->addChild(hidden, 2);
    // Visiting the root directly needs no running scene. The expected order also fixes the
    // boundary: a child at z 0 draws after its parent, and a negative z draws before it.
    root->visit(h.renderer(), Affine::identity(), 255);
    EXPECT_EQ(order, (std::vector<std::string>{"back", "root", "same", "front"}));
}

TEST(NodeTest, AnchorScaleAndRotationMapNodeToWorldAndBack) {
    Harness h({768, 1024});
    Node* parent = Node::create();
    parent->setPosition(Vec2(100, 200));
    Node* n = Node::create();
    n->setContentSize(Size(40, 20));
    n->setAnchorPoint(Vec2(0.5f, 0.5f));
    n->setPosition(Vec2(10, 10));
    parent->addChild(n);

    // The anchor sits on the position.
    expectNear(n->convertToWorldSpace(Vec2(20, 10)), Vec2(110, 210));
    // The anchor is at (110, 210) in the world, and the corner lies half a size away: 110 - 20 =
    // 90 and 210 - 10 = 200.
    expectNear(n->convertToWorldSpace(Vec2(0, 0)), Vec2(90, 200));

    // Scale about the anchor.
    n->setScale(2);
    // The corner's offset from the anchor doubles to (-40, -20), while the anchor itself stays at
    // (110, 210).
    expectNear(n->convertToWorldSpace(Vec2(0, 0)), Vec2(70, 190));

    // 90 degrees clockwise: local +x points down the screen.
    n->setScale(1);
    n->setRotation(90);
    // The point is 20 to the right of the anchor, so a clockwise quarter turn puts it 20 below:
    // 210 - 20 = 190. The next line checks the inverse, and the AR variant measures from the
    // anchor, so the anchor's world point gives zero.
    expectNear(n->convertToWorldSpace(Vec2(40, 10)), Vec2(110, 190));
    expectNear(n->convertToNodeSpace(Vec2(110, 190)), Vec2(40, 10));
    expectNear(n->convertToNodeSpaceAR(Vec2(110, 210)), Vec2(0, 0));

    // The box is in the parent's space, so its middle is the node's position (10, 10) and not the
    // world point. The quarter turn swaps the 40 by 20 sides.
    Rect box = n->getBoundingBox();
    EXPECT_NEAR(box.size.width, 20, 1e-3f);
    EXPECT_NEAR(box.size.height, 40, 1e-3f);
    EXPECT_NEAR(box.midX(), 10, 1e-3f);
    EXPECT_NEAR(box.midY(), 10, 1e-3f);
}

TEST(NodeTest, IgnoringTheAnchorPutsTheBottomLeftOnThePosition) {
    Harness h({768, 1024});
    Node* n = Node::create();
    n->setContentSize(Size(100, 50));
    n->setAnchorPoint(Vec2(0.5f, 0.5f));
    n->ignoreAnchorPointForPosition(true);
    n->setPosition(Vec2(30, 40));
    expectNear(n->convertToWorldSpace(Vec2(0, 0)), Vec2(30, 40));
    // Scaling still happens about the anchor.
    n->setScale(2);
    // The anchor's local point (50, 25) stays at (80, 65) when the scale changes. The corner moves
    // twice as far from it: 80 - 100 = -20 and 65 - 50 = 15.
    expectNear(n->convertToWorldSpace(Vec2(50, 25)), Vec2(80, 65));
    expectNear(n->convertToWorldSpace(Vec2(0, 0)), Vec2(-20, 15));
}

TEST(NodeTest, LayersAndScenesFillTheWindowAndIgnoreTheAnchor) {
    Harness h({720, 1280});
    Layer* l = Layer::create();
    EXPECT_NEAR(l->getContentSize().width, 768, 1e-3f);
    // The width stays at 768 whatever the window, and the height follows the window's shape: 768 x
    // 1280 / 720 = 1365.33. The looser tolerance suits the larger number.
    EXPECT_NEAR(l->getContentSize().height, 768.0f * 1280 / 720, 1e-2f);
    EXPECT_TRUE(l->isIgnoreAnchorPointForPosition());
    EXPECT_EQ(l->getAnchorPoint(), Vec2(0.5f, 0.5f));
    Scene* s = Scene::create();
    EXPECT_TRUE(s->isIgnoreAnchorPointForPosition());
    EXPECT_EQ(s->getContentSize(), l->getContentSize());
}

TEST(NodeTest, ACascadingParentPassesItsOpacityDown) {
    Harness h({768, 1024});
    Node* parent = Node::create();
    Node* child = Node::create();
    Node* grandchild = Node::create();
    parent->setCascadeOpacityEnabled(true);
    parent->addChild(child);
    child->addChild(grandchild);
    parent->setOpacity(128);
    EXPECT_EQ(child->getDisplayedOpacity(), 128);
    // The child does not cascade: what it holds keeps its own opacity.
    EXPECT_EQ(grandchild->getDisplayedOpacity(), 255);
    child->setOpacity(128);
    // Own opacity times the parent's displayed one: 128 x 128 / 255 = 64.25, cut to 64.
    EXPECT_EQ(child->getDisplayedOpacity(), 64);
    // Switching the flag on updates the children at once, with no setOpacity call or frame in
    // between.
    child->setCascadeOpacityEnabled(true);
    EXPECT_EQ(grandchild->getDisplayedOpacity(), 64);

    // A child added to a faded cascading parent shows faded at once, and its own opacity
    // again once removed.
    Node* late = Node::create();
    parent->addChild(late);
    EXPECT_EQ(late->getDisplayedOpacity(), 128);
    late->removeFromParent();
    EXPECT_EQ(late->getDisplayedOpacity(), 255);

    // Turning the parent's cascade off gives its children back their own opacity.
    parent->setCascadeOpacityEnabled(false);
    // The child falls back to its own 128. The grandchild follows to 128 as well, because the
    // child's own cascade is still on and is now passing down an unfaded value.
    EXPECT_EQ(child->getDisplayedOpacity(), 128);
    EXPECT_EQ(grandchild->getDisplayedOpacity(), 128);
    EXPECT_EQ(parent->getDisplayedOpacity(), 128);
}

TEST(NodeTest, AParentWithoutCascadeKeepsItsOpacityToItself) {
    Harness h({768, 1024});
    Node* parent = Node::create();
    Node* child = Node::create();
    child->setCascadeOpacityEnabled(true);  // the child's own flag is about its children
    parent->addChild(child);
    parent->setOpacity(0);
    EXPECT_EQ(parent->getDisplayedOpacity(), 0);
    EXPECT_EQ(child->getDisplayedOpacity(), 255);
}

namespace {
// Changes its opacity without telling its children, so only drawing brings them up to date.
class QuietOpacity : public Node {
public:
    static QuietOpacity* create() {
        auto* n = new QuietOpacity();
        n->init();
        n->autorelease();
        return n;
    }
    // Writes the field directly and so skips the update setOpacity would pass on. Displayed values
    // stay stale until the next draw.
    void setQuietly(std::uint8_t o) { opacity_ = o; }
};
}  // namespace

TEST(NodeTest, DrawingFollowsTheSameRule) {
    Harness h({768, 1024});
    Scene* scene = Scene::create();
    QuietOpacity* fader = QuietOpacity::create();
    QuietOpacity* plain = QuietOpacity::create();
    Node* leaf = Node::create();
    Node* underPlain = Node::create();
    // Of the nodes under the scene just this one cascades, so leaf and plain should follow it
    // while underPlain should not.
    fader->setCascadeOpacityEnabled(true);
    scene->addChild(fader);
    fader->addChild(plain);
    plain->addChild(underPlain);
    fader->addChild(leaf);
    h.director()->runWithScene(scene);
    h.advance(1);
    fader->setQuietly(100);
    plain->setQuietly(200);
    // Still the old value, which proves that the quiet write reached no one and that the frame
    // below does the updating.
    EXPECT_EQ(leaf->getDisplayedOpacity(), 255);
    h.advance(1);
    EXPECT_EQ(fader->getDisplayedOpacity(), 100);
    EXPECT_EQ(leaf->getDisplayedOpacity(), 100);
    EXPECT_EQ(plain->getDisplayedOpacity(), 78);  // 200 x 100 / 255
    EXPECT_EQ(underPlain->getDisplayedOpacity(), 255);
}

TEST(NodeTest, EnterGoesParentFirstAndExitChildrenFirst) {
    Harness h({768, 1024});
    EventLog log;
    auto* scene = Logged<Scene>::create("scene", &log);
    auto* layer = Logged<Layer>::create("layer", &log);
    auto* child = Logged<Node>::create("child", &log);
    layer->addChild(child);
    scene->addChild(layer);
    h.director()->runWithScene(scene);
    h.advance(1);
    // Two full passes: the whole tree enters before the first didFinish, both from parent to
    // child.
    EXPECT_EQ(log.joined(),
              "scene:enter layer:enter child:enter scene:didFinish layer:didFinish child:didFinish");
    log.clear();

    // A child added to a running parent enters at once.
    auto* late = Logged<Node>::create("late", &log);
    layer->addChild(late);
    EXPECT_EQ(log.joined(), "late:enter late:didFinish");
    EXPECT_TRUE(late->isRunning());
    log.clear();

    // After a frame has drained the pool, the layer holds the child's remaining reference. Without
    // this Ptr, removing the layer could destroy the child before the last check reads it.
    Ptr<Node> keepChild(child);
    scene->removeChild(layer);
    // Both exit passes run children first, siblings in the order they were added, and the whole
    // tree finishes one pass before the next starts. Cleanup comes last and goes parent first.
    EXPECT_EQ(log.joined(),
              "child:exitStart late:exitStart layer:exitStart child:exit late:exit layer:exit "
              "layer:cleanup child:cleanup late:cleanup");
    EXPECT_FALSE(child->isRunning());
}

TEST(NodeTest, RemovalWithCleanupStopsActionsAndTimersWithoutKeepsThem) {
    Harness h({768, 1024});
    Scene* scene = Scene::create();
    h.director()->runWithScene(scene);
    h.advance(1);

    int ticks = 0;
    // Both nodes are used after being removed from the scene, so the test needs references of its
    // own.
    Ptr<Node> kept = Node::create();
    Ptr<Node> cleaned = Node::create();
    for (Node* n : {kept.get(), cleaned.get()}) {
        scene->addChild(n);
        // Ten seconds is far longer than the frames run here, so the action cannot end by itself
        // and a count of 0 can come from cleanup alone.
        n->runAction(MoveBy::create(10, Vec2(100, 0)));
        n->schedule([&ticks](float) { ++ticks; }, "tick");
    }
    h.advance(1);
    // With no interval given, the timer fires once a frame: two nodes and one frame make 2.
    EXPECT_EQ(ticks, 2);

    kept->removeFromParent(false);
    cleaned->removeFromParent(true);
    EXPECT_EQ(kept->getNumberOfRunningActions(), 1u);
    EXPECT_EQ(cleaned->getNumberOfRunningActions(), 0u);
    // Off stage the kept node's timers and actions are held, not lost.
    float x = kept->getPositionX();
    h.advance(5);
    EXPECT_EQ(ticks, 2);
    EXPECT_EQ(kept->getPositionX(), x);

    scene->addChild(kept.get());
    h.advance(1);
    // One more tick and not two: the kept node's timer resumes without being scheduled again,
    // while the cleaned node's is gone.
    EXPECT_EQ(ticks, 3);
    EXPECT_GT(kept->getPositionX(), x);
}

TEST(NodeTest, AutoreleasedObjectsGoAtTheEndOfTheFrame) {
    Harness h({768, 1024});
    // Runs a frame first so the pool starts out empty; otherwise leftovers would spoil the count
    // of 2 below.
    h.advance(1);
    Node* loose = Node::create();
    Ptr<Node> kept = Node::create();
    EXPECT_EQ(autoreleasePoolSize(), 2u);
    // One reference belongs to the Ptr and one to the pool. The frame's end drops the pool's,
    // leaving 1, and destroys loose, whose pointer must not be used after that.
    EXPECT_EQ(kept->refCount(), 2u);
    (void)loose;
    h.advance(1);
    EXPECT_EQ(autoreleasePoolSize(), 0u);
    EXPECT_EQ(kept->refCount(), 1u);
}

TEST(NodeTest, NodeDestroyedWithPendingTimersLeavesTheSchedulerClean) {
    Harness h({768, 1024});
    Scene* scene = Scene::create();
    h.director()->runWithScene(scene);
    h.advance(1);
    // Declared outside the block because the timer holds a reference to it and outlives the block.
    int ticks = 0;
    {
        Node* n = Node::create();
        n->schedule([&ticks](float) { ++ticks; }, "tick");
        // Never added: released at the end of the frame with its timer still scheduled.
    }
    // The first frame's end releases the node along with its timer, and the later frames run the
    // scheduler after it is gone. The count stays 0 because the node was never on stage while it
    // lived.
    h.advance(3);
    EXPECT_EQ(ticks, 0);
}
