// The game's buttons: the hover-picture rule, the press animation, the screen-wide touch
// lock and click sound, the open-link lock, and the label button's zoom.

#include <gtest/gtest.h>

#include "core/Director.h"
#include "menu/Menu.h"
#include "render/Label.h"
#include "services/Audio.h"

#include "Android/CommonUtils.h"
#include "Classes/CommonUtils.h"
#include "Classes/HostEntries.h"
#include "Classes/QVGameManager.h"
#include "game/support/UiTest.h"

using namespace kite;
using qvtest::UiTest;

namespace {

// A screen with one menu; handlers count their calls.
class ButtonScreen : public QuorvixScene {
public:
    static ButtonScreen* create() { return createAutoreleased<ButtonScreen>(); }
    bool init() override {
        // A failed base init ends here, before contentLayer, which the base class supplies, is
        // touched.
        if (!QuorvixScene::init()) return false;
        menu = Menu::create();
        // With the menu's own origin at (0, 0), the positions given to add() are plain
        // contentLayer coordinates.
        menu->ignoreAnchorPointForPosition(true);
        menu->setPosition(Vec2(0, 0));
        contentLayer->addChild(menu);
        return true;
    }
    // Returns the item with its own type, so a test can wrap a create() call and still reach
    // members of the concrete button class.
    template <class Item>
    Item* add(Item* item, Vec2 at) {
        menu->addChild(item);
        item->setPosition(at);
        return item;
    }
    void pressed(Object*) { ++presses; }
    // What a link button's handler does without network: the no-network message.
    void openOrComplain(Object*) {
        // Counted before the network check, so a tap raises presses whether it ends in the message
        // or in an opened link.
        ++presses;
        if (!isNetworkConnected())
            addChild(DialogOk::create("Network Error", "No Network connection", nullptr, nullptr), 10);
        else
            openLink("https://example.invalid/share");
    }
    ~ButtonScreen() override {
        if (destroyed) *destroyed = true;
    }
    Menu* menu = nullptr;
    int presses = 0;
    // Points to a flag owned by the test, which must outlive the screen because the destructor
    // writes through it. Null means nobody is watching.
    bool* destroyed = nullptr;
};

class Buttons : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        launch(Size(540, 960), qvtest::uiFixtureResources());
        advance(1);
        Scene* scene = sceneWithScreen<ButtonScreen>();
        // The cast is unchecked: it relies on the screen being the first child of the scene built
        // for it.
        screen_ = static_cast<ButtonScreen*>(scene->getChildren().front());
        replaceScreenWithoutTransition(scene);
        advance(1);
        // A fatal failure in SetUp skips the test body, so no test runs its taps against a screen
        // that starts out locked.
        ASSERT_TRUE(screen_->canTouch);
        // Cleared last, after launch and the screen change, so the tests can compare sounds and
        // host calls with exact counts from zero.
        Audio::get()->clearPlayed();
        host_.clear();
    }
    // Passes one picture name twice, and that picture has no "_hvr" partner among the fixtures, so
    // hasPressedImage is false and the button uses the press animation instead of a second
    // picture.
    CommonMenuItem* animated() {
        return screen_->add(CommonMenuItem::create("test/anim_btn.png", "test/anim_btn.png", screen_,
                                                   selMenu(&ButtonScreen::pressed)),
                            Vec2(384, 600));
    }
    ButtonScreen* screen_ = nullptr;
};

// Naming the same picture twice asks for the hover rule: "_hvr" is put before the extension, and
// that picture becomes the selected image if it exists. Otherwise the normal picture serves for
// both states and hasPressedImage stays false.
TEST_F(Buttons, HoverPictureRule) {
    CommonMenuItem* hover = CommonMenuItem::create("test/hover_btn.png", "test/hover_btn.png", nullptr, nullptr);
    EXPECT_TRUE(hover->hasPressedImage);
    auto* hoverPicture = dynamic_cast<Sprite*>(hover->getSelectedImage());
    ASSERT_NE(hoverPicture, nullptr);
    EXPECT_NE(hoverPicture->getTexture()->getPath().find("test/hover_btn_hvr.png"), std::string::npos);

    CommonMenuItem* plain = CommonMenuItem::create("test/anim_btn.png", "test/anim_btn.png", nullptr, nullptr);
    EXPECT_FALSE(plain->hasPressedImage);
    auto* same = dynamic_cast<Sprite*>(plain->getSelectedImage());
    ASSERT_NE(same, nullptr);
    EXPECT_NE(same->getTexture()->getPath().find("test/anim_btn.png"), std::string::npos);

    // Different pictures: used as given, never the animation.
    CommonMenuItem* given = CommonMenuItem::create("test/anim_btn.png", "yes_btn.png", nullptr, nullptr);
    EXPECT_TRUE(given->hasPressedImage);
    EXPECT_EQ(CommonMenuItem::hoverNameFor("Intro&home_screen/multi_playr_btn.png"),
              "Intro&home_screen/multi_playr_btn_hvr.png");
}

TEST_F(Buttons, PressAnimationDropsAndShrinksThenSpringsBack) {
    CommonMenuItem* item = animated();
    Vec2 rest = item->getPosition();
    Vec2 centre = harness_->centreOf(item);
    harness_->touchDown(centre);
    // Long enough for the press animation to finish: the button at y 600 rests at 595 with its
    // scale at 0.99 while the finger stays down.
    advanceSeconds(0.2f);
    EXPECT_NEAR(item->getScale(), 0.99f, 1e-4);
    EXPECT_NEAR(item->getPositionY(), rest.y - 5, 1e-3);
    harness_->touchUp(centre);
    EXPECT_EQ(item->getPosition(), rest);  // the tap puts it back at once
    EXPECT_FLOAT_EQ(item->getScale(), 1);
    EXPECT_EQ(screen_->presses, 1);
    ASSERT_EQ(Audio::get()->played().size(), 1u);
    EXPECT_EQ(Audio::get()->played()[0].path, "Button.ogg");
}

TEST_F(Buttons, PressDragOffAndPressAgainEndsAtRest) {
    CommonMenuItem* item = animated();
    // A scale other than 1 shows that the button springs back to its own earlier scale, not to a
    // fixed one.
    item->setScale(1.2f);
    Vec2 rest = item->getPosition();
    Vec2 centre = harness_->centreOf(item);
    harness_->touchDown(centre);
    advance(3);
    harness_->touchMove(Vec2(20, 20));  // off the item: it springs back
    advance(2);
    // Two frames are too few for the spring back, so the next press begins while the button is
    // still displaced. Taking that position as the new rest would make the button drift a little
    // with every interrupted press.
    EXPECT_NE(item->getPosition(), rest);
    harness_->touchUp(Vec2(20, 20));
    EXPECT_EQ(screen_->presses, 0);
    // Pressed again while still springing back.
    harness_->touchDown(centre);
    advance(3);
    harness_->touchMove(Vec2(20, 20));
    advanceSeconds(0.3f);
    harness_->touchUp(Vec2(20, 20));
    EXPECT_NEAR(item->getPositionY(), rest.y, 1e-3);
    EXPECT_NEAR(item->getPositionX(), rest.x, 1e-3);
    EXPECT_NEAR(item->getScale(), 1.2f, 1e-4);
    // The remembered rest values must still be those from before the first press, not values
    // sampled in mid-animation.
    EXPECT_EQ(item->restPosition, rest);
    EXPECT_FLOAT_EQ(item->restScale, 1.2f);
}

TEST_F(Buttons, LockedScreenIgnoresTapsCompletely) {
    CommonMenuItem* item = animated();
    screen_->canTouch = false;
    harness_->tap(item);
    EXPECT_EQ(screen_->presses, 0);
    EXPECT_TRUE(Audio::get()->played().empty());
    screen_->canTouch = true;
    // The tap made during the lock was dropped, not queued, so this one brings both the press
    // count and the sound count to exactly 1.
    harness_->tap(item);
    EXPECT_EQ(screen_->presses, 1);
    EXPECT_EQ(Audio::get()->played().size(), 1u);
}

TEST_F(Buttons, DisabledAnimatedButtonDoesNothing) {
    CommonMenuItem* item = animated();
    item->setEnabled(false);
    harness_->tap(item);
    EXPECT_EQ(screen_->presses, 0);
}

TEST_F(Buttons, OpenLinkLocksTheScreenUntilTheForeground) {
    auto* link = screen_->add(MenuIteOpenLink::create("test/anim_btn.png", "test/anim_btn.png", screen_,
                                                      selMenu(&ButtonScreen::openOrComplain)),
                              Vec2(384, 600));
    CommonMenuItem* other = animated();
    // animated() places its button at the same point as the link, so it is moved away to give each
    // tap a single target.
    other->setPosition(Vec2(384, 300));
    harness_->tap(link);
    EXPECT_EQ(screen_->presses, 1);
    EXPECT_EQ(host_.count("openLink"), 1u);
    EXPECT_FALSE(screen_->canTouch);
    EXPECT_FALSE(link->isEnabled());
    // The manager remembers the tapped item, which lets the return to the foreground enable it
    // again.
    EXPECT_EQ(QVGameManager::sharedManager()->lastLinkItem.get(), link);
    // A second tap, or another button, does nothing while the player is away.
    advance(2);
    harness_->tap(link);
    harness_->tap(other);
    EXPECT_EQ(screen_->presses, 1);
    EXPECT_EQ(host_.count("openLink"), 1u);

    // Coming back to the foreground undoes all three effects of the tap: the screen lock, the
    // disabled item and the manager's reference to it.
    HostEntries::pause();
    HostEntries::resume();
    EXPECT_TRUE(screen_->canTouch);
    EXPECT_TRUE(link->isEnabled());
    EXPECT_FALSE(QVGameManager::sharedManager()->lastLinkItem);
    harness_->tap(link);
    EXPECT_EQ(host_.count("openLink"), 2u);
}

TEST_F(Buttons, OpenLinkWithoutNetworkStaysUsableAfterItsMessage) {
    host_.networkConnected = false;
    auto* link = screen_->add(MenuIteOpenLink::create("test/anim_btn.png", "test/anim_btn.png", screen_,
                                                      selMenu(&ButtonScreen::openOrComplain)),
                              Vec2(384, 600));
    harness_->tap(link);
    EXPECT_FALSE(screen_->canTouch);  // locked inside the tap ...
    // No link was opened, so the item is neither disabled nor remembered. No return to the
    // foreground will follow here, so the message itself has to lift the screen lock.
    EXPECT_TRUE(link->isEnabled());
    EXPECT_FALSE(QVGameManager::sharedManager()->lastLinkItem);
    advance(1);
    EXPECT_TRUE(screen_->canTouch);  // ... and unlocked when the message appeared
    auto dialogs = harness_->findAll<DialogOk>();
    ASSERT_EQ(dialogs.size(), 1u);
    advanceSeconds(0.3f);
    harness_->tap(dialogs[0]->okItem);
    advance(1);
    EXPECT_TRUE(harness_->findAll<DialogOk>().empty());
    harness_->tap(link);
    // Both taps reached the handler, which shows the button still works once the message is
    // closed.
    EXPECT_EQ(screen_->presses, 2);
}

TEST_F(Buttons, LabelButtonZoomsToOnePointNine) {
    Label* label = Label::create("Play", "debussy.ttf", 30);
    auto* item = screen_->add(QuorvixMenuItemLabel::create(label, screen_, selMenu(&ButtonScreen::pressed)),
                              Vec2(384, 500));
    // Starting at 1.5 tells a factor from a fixed size: the zoom must reach 1.5 * 1.9 = 2.85, not
    // 1.9.
    item->setScale(1.5f);
    Vec2 centre = harness_->centreOf(item);
    harness_->touchDown(centre);
    advanceSeconds(0.2f);
    EXPECT_NEAR(item->getScale(), 1.5f * 1.9f, 1e-3);
    harness_->touchUp(centre);
    EXPECT_EQ(screen_->presses, 1);
    // No frame has passed since the release, so the scale is restored by the tap itself and not by
    // an animation.
    EXPECT_NEAR(item->getScale(), 1.5f, 1e-4);
}

TEST_F(Buttons, ButtonsDoNotKeepTheirScreenAlive) {
    CommonMenuItem* item = animated();
    // This reference keeps the item alive after its screen and menu are gone, so the test can
    // press it afterwards.
    Ptr<CommonMenuItem> keepItem(item);  // as the manager's lastLinkItem would
    EXPECT_EQ(item->handlerTarget(), screen_);
    bool destroyed = false;
    screen_->destroyed = &destroyed;
    replaceScreenWithoutTransition(Scene::create());
    advance(2);
    EXPECT_TRUE(destroyed);
    // The screen has been destroyed, so the fixture's raw pointer is cleared to keep later code
    // from using it.
    screen_ = nullptr;
    // The button outlived its screen: pressing it now calls nothing (and touches nothing).
    item->activate();
    // The click sound still plays, although the handler's target no longer exists and no handler
    // runs.
    EXPECT_EQ(Audio::get()->played().size(), 1u);
}

}  // namespace
