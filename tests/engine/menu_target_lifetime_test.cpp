// Menu items and their targets: an item holds its target only while it is on stage, so a
// screen whose buttons target it goes away once it leaves; a handler runs with its target
// and item alive, even when it removes them.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "menu/Menu.h"
#include "render/Label.h"
#include "scene/Layer.h"
#include "scene/Scene.h"
#include "services/FileUtils.h"
#include "support/Harness.h"

using namespace kite;
using qvtest::Harness;

namespace {

// A screen-like layer: it holds a menu whose buttons target the layer itself.
class Screen : public Layer {
public:
    static Screen* create(int* destroyed) {
        auto* s = new Screen();
        s->init();
        s->destroyed_ = destroyed;
        s->menu = Menu::create();
        s->addChild(s->menu);
        s->autorelease();
        return s;
    }
    ~Screen() override { ++*destroyed_; }
    void pressed(Object* sender) {
        ++presses;
        lastSender = sender;
        if (onPress) onPress();
        // Reads the screen after whatever onPress did: it must still be there.
        if (aliveAfterHandler) *aliveAfterHandler = *destroyed_ == 0 && lastSender == sender;
    }
    Menu* menu = nullptr;
    int presses = 0;
    Object* lastSender = nullptr;
    bool* aliveAfterHandler = nullptr;
    std::function<void()> onPress;

private:
    int* destroyed_ = nullptr;
};

class Receiver : public Object {
public:
    void pressed(Object*) { ++presses; }
    int presses = 0;
};

Node* box(float w, float h) {
    Node* n = Node::create();
    n->setContentSize(Size(w, h));
    return n;
}

// Every kind of item, targeting the screen.
enum class Kind { Sprite, Image, Label, Toggle };

MenuItem* makeItem(Kind kind, Screen* s) {
    SelMenu sel = selMenu(&Screen::pressed);
    switch (kind) {
        case Kind::Sprite:
            return MenuItemSprite::create(box(100, 50), box(100, 50), nullptr, s, sel);
        case Kind::Image:
            return MenuItemImage::create("ball_96.png", "checker_128.png", s, sel);
        case Kind::Label:
            return MenuItemLabel::create(
                Label::create("Go", std::string(QV_FIXTURES_DIR) + "/fonts/DejaVuSans.ttf", 30), s, sel);
        case Kind::Toggle:
            // The sub-items target the screen too; only the shown one is on stage.
            return MenuItemToggle::create(s, sel,
                                          {MenuItemSprite::create(box(60, 40), nullptr, nullptr, s, sel),
                                           MenuItemSprite::create(box(80, 40), nullptr, nullptr, s, sel)});
    }
    return nullptr;
}

std::string kindName(const ::testing::TestParamInfo<Kind>& info) {
    switch (info.param) {
        case Kind::Sprite: return "Sprite";
        case Kind::Image: return "Image";
        case Kind::Label: return "Label";
        case Kind::Toggle: return "Toggle";
    }
    return "Unknown";
}

class MenuTargetLifetime : public ::testing::TestWithParam<Kind> {
protected:
    void SetUp() override {
        FileUtils::get()->setSearchPaths({std::string(QV_FIXTURES_DIR) + "/pictures"});
        scene = Scene::create();
        h.director()->runWithScene(scene);
        h.advance(1);
    }
    void TearDown() override { FileUtils::get()->reset(); }

    // A screen with one item on the running scene; the pool drained, so the scene's
    // reference is the screen's only one.
    MenuItem* addScreen(Screen*& s) {
        s = Screen::create(&destroyed);
        MenuItem* item = makeItem(GetParam(), s);
        EXPECT_NE(item, nullptr);
        s->menu->addChild(item);
        scene->addChild(s);
        h.advance(1);
        drainAutoreleasePool();
        return item;
    }

    Harness h{Size(768, 1024)};
    Scene* scene = nullptr;
    int destroyed = 0;
};

}  // namespace

TEST_P(MenuTargetLifetime, AScreenWhoseButtonTargetsItIsDestroyedOnceRemoved) {
    Screen* s = nullptr;
    MenuItem* item = addScreen(s);
    EXPECT_TRUE(item->holdsTarget());
    EXPECT_EQ(item->getHandlerTarget(), s);
    h.tap(item);
    EXPECT_EQ(s->presses, 1);
    EXPECT_EQ(s->lastSender, item);

    scene->removeChild(s);
    drainAutoreleasePool();
    EXPECT_EQ(destroyed, 1);
}

TEST_P(MenuTargetLifetime, AScreenRemovedWithItsSceneIsDestroyed) {
    Screen* s = nullptr;
    addScreen(s);
    h.director()->replaceScene(Scene::create());
    h.advance(2);
    EXPECT_EQ(destroyed, 1);
}

TEST_P(MenuTargetLifetime, AHandlerThatRemovesItsScreenRunsToTheEnd) {
    Screen* s = nullptr;
    MenuItem* item = addScreen(s);
    // The scene holds the screen's last reference: removing it inside the handler would
    // free the screen under the handler but for the item holding it through the call.
    s->onPress = [s] { s->removeFromParent(); };
    bool alive = false;
    s->aliveAfterHandler = &alive;
    h.tap(item);
    EXPECT_TRUE(alive);
    EXPECT_EQ(destroyed, 1);  // gone as soon as the call returned
    EXPECT_EQ(scene->getChildrenCount(), 0u);
    h.advance(1);
}

TEST_P(MenuTargetLifetime, AnItemThatOutlivesItsScreenCallsNothing) {
    Screen* s = nullptr;
    Ptr<MenuItem> keep(addScreen(s));
    scene->removeChild(s);
    drainAutoreleasePool();
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(keep->getParent(), nullptr);
    EXPECT_FALSE(keep->holdsTarget());
    keep->activate();  // the screen has gone: nothing may be called on it
}

INSTANTIATE_TEST_SUITE_P(Kinds, MenuTargetLifetime,
                         ::testing::Values(Kind::Sprite, Kind::Image, Kind::Label, Kind::Toggle), kindName);

// --- The rule itself ------------------------------------------------------------------

TEST(MenuItemTarget, HeldOnlyWhileOnStage) {
    Harness h{Size(768, 1024)};
    Scene* scene = Scene::create();
    h.director()->runWithScene(scene);
    h.advance(1);
    Ptr<Receiver> receiver(new Receiver());
    receiver->release();  // the Ptr's reference is the only one
    ASSERT_EQ(receiver->refCount(), 1u);

    MenuItemSprite* item =
        MenuItemSprite::create(box(100, 50), nullptr, nullptr, receiver.get(), selMenu(&Receiver::pressed));
    Menu* menu = Menu::create(item);
    EXPECT_FALSE(item->holdsTarget());
    EXPECT_EQ(receiver->refCount(), 1u);
    // Off stage no selector is called: the target is not held and may have gone.
    item->activate();
    EXPECT_EQ(receiver->presses, 0);

    scene->addChild(menu);
    EXPECT_TRUE(item->holdsTarget());
    EXPECT_EQ(receiver->refCount(), 2u);
    h.tap(item);
    EXPECT_EQ(receiver->presses, 1);

    // A new target set on stage is held at once, and the old one given back.
    Ptr<Receiver> other(new Receiver());
    other->release();
    item->setTarget(other.get(), selMenu(&Receiver::pressed));
    EXPECT_EQ(receiver->refCount(), 1u);
    EXPECT_EQ(other->refCount(), 2u);
    h.tap(item);
    EXPECT_EQ(other->presses, 1);
    EXPECT_EQ(receiver->presses, 1);

    Ptr<MenuItem> keepItem(item);
    menu->removeFromParent();
    EXPECT_FALSE(item->holdsTarget());
    EXPECT_EQ(other->refCount(), 1u);
    // Back on stage, held again.
    scene->addChild(menu);
    EXPECT_EQ(other->refCount(), 2u);
    h.tap(item);
    EXPECT_EQ(other->presses, 2);
    menu->removeFromParent();
    EXPECT_EQ(other->refCount(), 1u);
}

TEST(MenuItemTarget, ACallbackRunsOnAndOffStage) {
    Harness h{Size(768, 1024)};
    Scene* scene = Scene::create();
    h.director()->runWithScene(scene);
    h.advance(1);
    MenuItemSprite* item = MenuItemSprite::create(box(100, 50), nullptr, nullptr, nullptr, nullptr);
    int calls = 0;
    Object* sender = nullptr;
    item->setCallback([&](Object* s) {
        ++calls;
        sender = s;
    });
    item->activate();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(sender, item);
    scene->addChild(Menu::create(item));
    h.tap(item);
    EXPECT_EQ(calls, 2);
    item->setEnabled(false);
    item->activate();
    EXPECT_EQ(calls, 2);
}
