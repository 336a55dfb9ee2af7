// Menus: activation when a touch ends on an item, disabled items, pictures, label zoom,
// toggles, alignment, placement and opacity.
#include <gtest/gtest.h>

#include "core/Director.h"
#include "core/TouchDispatcher.h"
#include "menu/Menu.h"
#include "render/Label.h"
#include "scene/Layer.h"
#include "scene/Scene.h"
#include "services/FileUtils.h"
#include "support/Harness.h"

using namespace kite;
using qvtest::Harness;

namespace {

// Counts activations and remembers the last sender, so a test can tell whether a handler ran, how
// often and for which item. The fixture makes a fresh receiver for each test and boxItem wires it
// in as target; tests put items in a menu on the running scene, drive touches through the harness
// and read the counters back.
class Receiver : public Object {
public:
    static Receiver* create() {
        auto* r = new Receiver();
        r->autorelease();
        return r;
    }
    void pressed(Object* sender) {
        ++presses;
        lastSender = sender;
    }
    int presses = 0;
    // Kept for identity comparison; it holds no reference, so it says nothing about whether the
    // sender is still alive.
    Object* lastSender = nullptr;
};

// A plain node of a given size, standing in for an item picture.
Node* box(float w, float h) {
    Node* n = Node::create();
    n->setContentSize(Size(w, h));
    return n;
}

class MenuTest : public ::testing::Test {
protected:
    void SetUp() override {
        FileUtils::get()->setSearchPaths({std::string(QV_FIXTURES_DIR) + "/pictures"});
        scene = Scene::create();
        receiver = Receiver::create();
        h.director()->runWithScene(scene);
        // One frame leaves the scene running, so menus added later enter at once. The frame also
        // drains the autorelease pool, which the receiver survives because the fixture's Ptr holds
        // it.
        h.advance(1);
    }
    // The search paths sit in a shared FileUtils object, so they are reset here or they would
    // carry over into the next test.
    void TearDown() override { FileUtils::get()->reset(); }

    // The normal and selected pictures are separate nodes of equal size, with no disabled picture.
    // The height is called hgt because h is the harness member.
    MenuItemSprite* boxItem(float w = 100, float hgt = 50) {
        return MenuItemSprite::create(box(w, hgt), box(w, hgt), nullptr, receiver.get(), selMenu(&Receiver::pressed));
    }
    Menu* addMenu(std::vector<MenuItem*> items) {
        Menu* m = Menu::create(items);
        scene->addChild(m);
        return m;
    }

    // Declared before receiver, so it is destroyed after it: the receiver's last reference goes
    // while the harness still exists.
    Harness h{Size(768, 1024)};
    Scene* scene = nullptr;
    Ptr<Receiver> receiver;
};

}  // namespace

TEST_F(MenuTest, AMenuSitsAtTheWindowCentreAndItsItemsAroundIt) {
    MenuItemSprite* item = boxItem();
    Menu* m = addMenu({item});
    EXPECT_EQ(m->getPosition(), Vec2(384, 512));
    EXPECT_EQ(m->getContentSize(), Size(768, 1024));
    // Item positions are relative to the menu's origin at the window centre: 384 - 100 = 284 and
    // 512 + 50 = 562. The rect below is in menu space, with its corner half a size from the
    // position: -100 - 50 = -150 and 50 - 25 = 25.
    item->setPosition(Vec2(-100, 50));
    Vec2 c = Harness::centreOf(item);
    EXPECT_NEAR(c.x, 284, 1e-3f);
    EXPECT_NEAR(c.y, 562, 1e-3f);
    EXPECT_EQ(item->rect(), Rect(-150, 25, 100, 50));
}

TEST_F(MenuTest, ATapOnAnItemCallsItsHandlerWithTheItem) {
    MenuItemSprite* item = boxItem();
    addMenu({item});
    h.tap(item);
    EXPECT_EQ(receiver->presses, 1);
    EXPECT_EQ(receiver->lastSender, item);
    EXPECT_FALSE(item->isSelected());

    int calls = 0;
    item->setCallback([&calls](Object*) { ++calls; });
    h.tap(item);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(receiver->presses, 1);  // a callback replaces the target's handler
}

TEST_F(MenuTest, OnlyATouchThatEndsOnTheItemActivatesIt) {
    MenuItemSprite* item = boxItem();
    addMenu({item});
    Vec2 on = Harness::centreOf(item);
    // The item is 100 wide, so 300 to the right of its centre is well outside it, yet x = 684 is
    // still inside the 768 window.
    Vec2 off = on + Vec2(300, 0);

    h.touchDown(on);
    EXPECT_TRUE(item->isSelected());
    h.touchMove(off);
    EXPECT_FALSE(item->isSelected());
    h.touchUp(off);
    EXPECT_EQ(receiver->presses, 0);

    // Leaving and coming back selects the item again: what counts is where the touch ends, not
    // whether it ever strayed.
    h.touchDown(on);
    h.touchMove(off);
    h.touchMove(on);
    EXPECT_TRUE(item->isSelected());
    h.touchUp(on);
    EXPECT_EQ(receiver->presses, 1);

    // A cancel over the item clears the selection like an up does, but must not activate, so the
    // count stays at 1.
    h.touchDown(on);
    h.touchCancel(on);
    EXPECT_EQ(receiver->presses, 1);
    EXPECT_FALSE(item->isSelected());
}

TEST_F(MenuTest, DisabledItemsIgnoreTouchesAndLetThemThrough) {
    MenuItemSprite* item = boxItem();
    addMenu({item});
    int below = 0;
    class Below : public Layer {
    public:
        // A local class cannot use the enclosing function's local variables, so the counter comes
        // in as a pointer. It must be set before the first touch arrives.
        int* count = nullptr;
        bool touchBegan(Touch*) override {
            ++*count;
            return true;
        }
    };
    auto* layer = new Below();
    layer->init();
    layer->autorelease();
    layer->count = &below;
    layer->setTouchMode(TouchMode::OneByOne);
    // Lower priority numbers are offered a touch first. The checks below depend on the menu being
    // asked before this layer, which claims whatever reaches it.
    layer->setTouchPriority(0);
    layer->setTouchEnabled(true);
    scene->addChild(layer, -1);

    h.tap(item);
    EXPECT_EQ(receiver->presses, 1);
    EXPECT_EQ(below, 0);  // the menu swallowed it

    item->setEnabled(false);
    h.tap(item);
    EXPECT_EQ(receiver->presses, 1);
    EXPECT_EQ(below, 1);

    // The menu's content size is the whole window, so this point lies inside the menu but outside
    // the item (x 334 to 434, y 487 to 537). Claiming has to be decided by the items, not by the
    // menu's own bounds.
    h.tapAt(Vec2(5, 5));  // off every item: not the menu's
    EXPECT_EQ(below, 2);
}

TEST_F(MenuTest, AnItemRemovedDuringTheTouchIsNotActivated) {
    MenuItemSprite* item = boxItem();
    addMenu({item});
    // Taken before the removal, since without its parent the item would no longer map to the same
    // place on screen.
    Vec2 on = Harness::centreOf(item);
    h.touchDown(on);
    item->removeFromParent();
    h.touchUp(on);
    EXPECT_EQ(receiver->presses, 0);
}

TEST_F(MenuTest, HiddenMenusAndMenusUnderHiddenParentsClaimNothing) {
    MenuItemSprite* item = boxItem();
    Layer* holder = Layer::create();
    Menu* m = Menu::create(item);
    holder->addChild(m);
    scene->addChild(holder);
    // The menu's own visible flag stays true here, so the menu has to take its ancestors into
    // account.
    holder->setVisible(false);
    h.tap(item);
    EXPECT_EQ(receiver->presses, 0);
    holder->setVisible(true);
    m->setEnabled(false);
    h.tap(item);
    EXPECT_EQ(receiver->presses, 0);
    m->setEnabled(true);
    // The same tap now works, which shows that the two zeros above came from the flags and not
    // from a badly wired item.
    h.tap(item);
    EXPECT_EQ(receiver->presses, 1);
}

TEST_F(MenuTest, ImageItemsSwapTheirPictures) {
    MenuItemImage* item = MenuItemImage::create("ball_96.png", "checker_128.png", "halves_64x32.png", receiver.get(),
                                                selMenu(&Receiver::pressed));
    // An ASSERT, because the lines below dereference the item and must not run if creation failed.
    ASSERT_NE(item, nullptr);
    addMenu({item});
    EXPECT_GT(item->getContentSize().width, 0);
    EXPECT_EQ(item->getContentSize(), item->getNormalImage()->getContentSize());
    EXPECT_TRUE(item->getNormalImage()->isVisible());
    EXPECT_FALSE(item->getSelectedImage()->isVisible());
    EXPECT_FALSE(item->getDisabledImage()->isVisible());

    h.touchDown(Harness::centreOf(item));
    EXPECT_FALSE(item->getNormalImage()->isVisible());
    EXPECT_TRUE(item->getSelectedImage()->isVisible());
    h.touchUp(Harness::centreOf(item));
    EXPECT_TRUE(item->getNormalImage()->isVisible());
    EXPECT_EQ(receiver->presses, 1);

    item->setEnabled(false);
    EXPECT_FALSE(item->getNormalImage()->isVisible());
    EXPECT_TRUE(item->getDisabledImage()->isVisible());
    item->setEnabled(true);

    // The item is enabled again first, so the normal picture is the one on show. Three children
    // afterwards means the new picture took the old one's place instead of joining it.
    item->setNormalSpriteFrame("checker_128.png");
    EXPECT_EQ(item->getChildrenCount(), 3u);
    EXPECT_TRUE(item->getNormalImage()->isVisible());
}

TEST_F(MenuTest, LabelItemsZoomWhilePressed) {
    Label* text = Label::create("Play", std::string(QV_FIXTURES_DIR) + "/fonts/DejaVuSans.ttf", 30);
    ASSERT_NE(text, nullptr);
    MenuItemLabel* item = MenuItemLabel::create(text, receiver.get(), selMenu(&Receiver::pressed));
    addMenu({item});
    EXPECT_EQ(h.findLabel("Play"), text);
    EXPECT_EQ(item->getContentSize(), text->getContentSize());

    h.touchDown(Harness::centreOf(item));
    EXPECT_NE(item->getActionByTag(MenuItemLabel::kZoomActionTag), nullptr);
    // Long enough for the zoom action to finish, so the scale can be compared with its end value
    // of 1.2 and not with a step on the way.
    h.advanceSeconds(0.2f);
    EXPECT_FLOAT_EQ(item->getScale(), 1.2f);
    h.touchMove(Vec2(5, 5));  // off the item: it springs back
    h.advanceSeconds(0.2f);
    EXPECT_FLOAT_EQ(item->getScale(), 1);
    h.touchUp(Vec2(5, 5));
    EXPECT_EQ(receiver->presses, 0);

    h.tap(item);
    EXPECT_EQ(receiver->presses, 1);
    EXPECT_FLOAT_EQ(item->getScale(), 1);

    item->setString("Again");
    EXPECT_EQ(text->getString(), "Again");
    EXPECT_EQ(item->getContentSize(), text->getContentSize());
}

TEST_F(MenuTest, DisabledLabelItemsTakeTheDisabledColour) {
    // A plain node serves as the label, since the item needs just a node to colour. Its own colour
    // must be remembered while disabled, because enabling brings back 10, 20, 30 and not white.
    Node* text = box(80, 30);
    text->setColor(Color3{10, 20, 30});
    MenuItemLabel* item = MenuItemLabel::create(text, receiver.get(), selMenu(&Receiver::pressed));
    item->setEnabled(false);
    EXPECT_EQ(text->getColor(), (Color3{126, 126, 126}));
    item->setEnabled(true);
    EXPECT_EQ(text->getColor(), (Color3{10, 20, 30}));
}

TEST_F(MenuTest, TogglesStepThroughTheirItems) {
    // The inner items carry the same target and selector as the toggle. One press per tap, with
    // the toggle as sender, shows that the inner item's handler is not called as well.
    MenuItemToggle* toggle = MenuItemToggle::create(receiver.get(), selMenu(&Receiver::pressed),
                                                    {boxItem(60, 40), boxItem(80, 40)});
    addMenu({toggle});
    EXPECT_EQ(toggle->getSelectedIndex(), 0u);
    EXPECT_EQ(toggle->getContentSize(), Size(60, 40));
    h.tap(toggle);
    EXPECT_EQ(toggle->getSelectedIndex(), 1u);
    EXPECT_EQ(toggle->getContentSize(), Size(80, 40));
    EXPECT_EQ(receiver->presses, 1);
    EXPECT_EQ(receiver->lastSender, toggle);
    // With two items the index wraps from 1 back to 0. The child count of 1 shows that the toggle
    // holds the selected item alone as a child.
    h.tap(toggle);
    EXPECT_EQ(toggle->getSelectedIndex(), 0u);
    EXPECT_EQ(toggle->getChildrenCount(), 1u);
    toggle->setEnabled(false);
    EXPECT_FALSE(toggle->selectedItem()->isEnabled());
}

TEST_F(MenuTest, AlignmentCentresTheItemsWithPadding) {
    MenuItemSprite* a = boxItem(100, 40);
    MenuItemSprite* b = boxItem(50, 60);
    Menu* m = addMenu({a, b});
    m->alignItemsVertically(10);
    // Total height 40 + 10 + 60 = 110, centred on the menu's origin.
    EXPECT_EQ(a->getPosition(), Vec2(0, 35));
    EXPECT_EQ(b->getPosition(), Vec2(0, -25));
    m->alignItemsHorizontally(10);
    // Total width 100 + 10 + 50 = 160, so the left edge is at -80: a sits at -80 + 50 = -30 and b
    // at -80 + 100 + 10 + 25 = 55. Both y values return to 0, replacing the vertical layout.
    EXPECT_EQ(a->getPosition(), Vec2(-30, 0));
    EXPECT_EQ(b->getPosition(), Vec2(55, 0));
    h.tap(b);
    EXPECT_EQ(receiver->lastSender, b);
}

TEST_F(MenuTest, MenusAndItemsCascadeTheirOpacity) {
    MenuItemImage* item = MenuItemImage::create("ball_96.png", "", receiver.get(), selMenu(&Receiver::pressed));
    Menu* m = addMenu({item});
    m->setOpacity(128);
    EXPECT_EQ(item->getDisplayedOpacity(), 128);
    EXPECT_EQ(item->getNormalImage()->getDisplayedOpacity(), 128);
    item->setOpacity(128);
    // Both levels multiply: 128 x 128 / 255 = 64.25, cut to 64. No test line turns cascading on,
    // so menus and items must do so themselves, unlike a plain node.
    EXPECT_EQ(item->getNormalImage()->getDisplayedOpacity(), 64);
}

TEST_F(MenuTest, AHandlerMayRemoveTheMenu) {
    MenuItemSprite* item = boxItem();
    Menu* m = addMenu({item});
    item->setCallback([m](Object*) { m->removeFromParent(); });
    // Empties the pool, so the new menu and item are no longer kept alive by it. The removal
    // inside the handler can then drop the last outside reference while the menu is still dealing
    // with the touch, which a full pool would hide.
    drainAutoreleasePool();
    h.tap(item);
    EXPECT_EQ(scene->getChildrenCount(), 0u);
    h.advance(1);
}
