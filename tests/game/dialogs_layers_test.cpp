// Dialogs and blocking layers: layout and texts, touch swallowing, handler order and
// removal at the next update, the activity indicator's single instance and pop timings,
// the picture pop-up's layouts and the loading text.

#include <gtest/gtest.h>

#include "core/Director.h"
#include "menu/Menu.h"
#include "render/Label.h"

#include "Classes/CommonUtils.h"
#include "Classes/GameApp.h"
#include "game/support/UiTest.h"

using namespace kite;
using qvtest::UiTest;

namespace {

// Target of the handlers given to the dialogs. Each handler just records its call, so a test taps
// something and then reads the counters. The screen's own button is the probe for blocking: its
// count grows when a touch gets through the layers above and stays put when one of them swallowed
// it.
class HandlerScreen : public QuorvixScene {
public:
    static HandlerScreen* create() { return createAutoreleased<HandlerScreen>(); }
    bool init() override {
        if (!QuorvixScene::init()) return false;
        Menu* menu = Menu::create();
        // With the anchor ignored and the menu at the origin, the button's position is simply a
        // point in contentLayer's coordinates.
        menu->ignoreAnchorPointForPosition(true);
        menu->setPosition(Vec2(0, 0));
        contentLayer->addChild(menu);
        button = CommonMenuItem::create("test/anim_btn.png", "test/anim_btn.png", this,
                                        selMenu(&HandlerScreen::buttonPressed));
        menu->addChild(button);
        Size win = Director::get()->getWinSize();
        button->setPosition(Vec2(win.width / 2, win.height / 2));  // under any dialog's picture
        return true;
    }
    void buttonPressed(Object*) { ++buttonPresses; }
    // The dynamic_cast records whether the sender really is a Dialog, but the parent is read
    // through a static_cast guarded against null alone. Bind this handler to Dialog senders and
    // nothing else.
    void confirmed(Object* sender) {
        ++confirms;
        senderWasDialog = dynamic_cast<Dialog*>(sender) != nullptr;
        // The dialog is still there while its handler runs.
        dialogStillAttached = sender && static_cast<Node*>(static_cast<Dialog*>(sender))->getParent() != nullptr;
    }
    void cancelled(Object*) { ++cancels; }
    // The tag tells which button of a picture pop-up was pressed. The tests below expect 1 for the
    // first button, 2 for the second and 3 for the close button, in the order of the taps.
    void popupPressed(Object* sender) { pressedTags.push_back(static_cast<Node*>(static_cast<CommonMenuItem*>(sender))->getTag()); }
    // The flag belongs to the test and has to outlive the screen. Tests that do not ask for it
    // leave the pointer null.
    ~HandlerScreen() override {
        if (destroyed) *destroyed = true;
    }
    CommonMenuItem* button = nullptr;
    bool* destroyed = nullptr;
    int buttonPresses = 0, confirms = 0, cancels = 0;
    bool senderWasDialog = false, dialogStillAttached = false;
    std::vector<int> pressedTags;
};

// A two-button dialog that counts its destruction.
class CountedDialog : public Dialog {
public:
    static CountedDialog* make(HandlerScreen* target, int* gone) {
        auto* d = new CountedDialog();
        // Set before init, because the destructor increments through this pointer without a null
        // check and the release after a failed init already runs it.
        d->gone_ = gone;
        if (!d->init("Title", "Message", target, selMenu(&HandlerScreen::confirmed),
                     selMenu(&HandlerScreen::cancelled))) {
            d->release();
            return nullptr;
        }
        // The caller gets no ownership. The dialog has to be added to a parent before the pool
        // lets go of it, or it is destroyed.
        d->autorelease();
        return d;
    }
    ~CountedDialog() override { ++*gone_; }

private:
    int* gone_ = nullptr;
};

// Starts each test on a 540 x 960 window with a HandlerScreen in place of the launched game's own
// screen, so nothing but the dialog under test lies over the button.
class Dialogs : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        launch(Size(540, 960), qvtest::uiFixtureResources());
        advance(1);
        Scene* scene = sceneWithScreen<HandlerScreen>();
        // The screen is taken to be the first child of the scene built around it. The pointer is
        // raw and the scene owns the object, so a test that replaces the scene must stop using it.
        screen_ = static_cast<HandlerScreen*>(scene->getChildren().front());
        replaceScreenWithoutTransition(scene);
        advance(1);
    }
    // Shows a dialog with both handlers bound and waits until its picture has settled at full
    // size, so that later taps meet the buttons at rest.
    Dialog* showTwoButtons() {
        Dialog* d = Dialog::create("Title", "Message", screen_, selMenu(&HandlerScreen::confirmed),
                                   selMenu(&HandlerScreen::cancelled));
        screen_->addChild(d, 3);
        advanceSeconds(0.3f);  // popped in
        return d;
    }
    HandlerScreen* screen_ = nullptr;
};

TEST_F(Dialogs, TwoButtonLayoutTextsAndPopIn) {
    Dialog* d = Dialog::create("Quit Confirmation", "Are you sure you want to quit this game?", screen_, nullptr,
                               nullptr);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->dailogBg(), "ResultScreen/hw_did_u_fare_popup.png");
    screen_->addChild(d, 2);
    Size win = Director::get()->getWinSize();
    EXPECT_EQ(d->popupSprite->getZOrder(), 30);
    EXPECT_EQ(d->popupSprite->getPosition(), Vec2(win.width / 2, win.height / 2));
    EXPECT_FLOAT_EQ(d->popupSprite->getScale(), 0.5f);
    // The pop-in starts at 0.5, overshoots to about 1.2 after 0.05 s and settles at exactly 1. The
    // peak is compared with a tolerance because a frame need not land exactly on it.
    advanceSeconds(0.05f);
    EXPECT_NEAR(d->popupSprite->getScale(), 1.2f, 0.02f);
    advanceSeconds(0.3f);
    EXPECT_FLOAT_EQ(d->popupSprite->getScale(), 1.0f);

    // The expected layout is worked out from the picture's own size rather than from fixed
    // coordinates. The width must exceed 100 because the title's box is the picture's width less
    // 100.
    Size pic = d->popupSprite->getContentSize();
    ASSERT_GT(pic.width, 100);
    EXPECT_EQ(d->messageLabel->getString(), "Are you sure you want to quit this game?");
    EXPECT_EQ(d->messageLabel->getFontName(), "Helvetica-Bold");
    EXPECT_FLOAT_EQ(d->messageLabel->getFontSize(), 33);
    EXPECT_EQ(d->messageLabel->getDimensions(), Size(pic.width - 50, pic.height - 50));
    EXPECT_EQ(d->messageLabel->getColor(), colors::black);
    EXPECT_EQ(d->messageLabel->getZOrder(), 8);
    EXPECT_EQ(d->messageLabel->getPosition(), Vec2(pic.width / 2, pic.height / 2));
    EXPECT_FLOAT_EQ(d->titleLabel->getFontSize(), 40);
    EXPECT_EQ(d->titleLabel->getDimensions(), Size(pic.width - 100, 50));
    EXPECT_EQ(d->titleLabel->getPosition(), Vec2(pic.width / 2, pic.height - 25));
    EXPECT_EQ(d->titleLabel->getAnchorPoint(), Vec2(0.5f, 1));

    ASSERT_NE(d->confirmItem, nullptr);
    EXPECT_EQ(d->confirmItem->getPosition(), Vec2(pic.width / 2 + 100, 20));
    EXPECT_EQ(d->confirmItem->getAnchorPoint(), Vec2(0.5f, 0));
    // The menu holds confirm first and cancel second, mirrored 100 to either side of the centre.
    // The cancel test relies on this order to find its button at index 1.
    auto items = d->buttonMenu->getChildren();
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[1]->getPosition(), Vec2(pic.width / 2 - 100, 20));
    // The dim layer fades in to 200.
    auto dims = harness_->findAll<LayerColor>(d);
    bool dimmed = false;
    // A Dialog is itself a LayerColor, so the search may return it too and it has to be skipped.
    // The shade is recognised by its z-order and its final opacity, which it has reached by now,
    // 0.35 s after the dialog appeared.
    for (LayerColor* l : dims)
        if (l != d && l->getZOrder() == 5 && l->getOpacity() == 200) dimmed = true;
    EXPECT_TRUE(dimmed);
}

TEST_F(Dialogs, SwallowsTouchesOutsideItsButtonsAndBlocksTheScreenBelow) {
    // Shows first that the button can be reached without a dialog. Otherwise a count that stays
    // the same later on would prove nothing about swallowing.
    harness_->tap(screen_->button);
    ASSERT_EQ(screen_->buttonPresses, 1);
    Dialog* d = showTwoButtons();
    harness_->tap(screen_->button);  // under the picture
    harness_->tapAt(Vec2(10, 10));   // outside everything
    // A dialog that had taken one of these taps as a press would be removed at the next update, so
    // two frames are enough to see that it stays.
    advance(2);
    EXPECT_EQ(screen_->buttonPresses, 1);
    EXPECT_EQ(screen_->confirms + screen_->cancels, 0);
    EXPECT_EQ(d->getParent(), screen_);
}

TEST_F(Dialogs, ConfirmRunsTheHandlerFirstThenRemovesAtTheNextUpdate) {
    Dialog* d = showTwoButtons();
    // Holds the dialog past its removal, so that its parent can still be read afterwards.
    Ptr<Dialog> keep(d);
    harness_->tap(d->confirmItem);
    EXPECT_EQ(screen_->confirms, 1);
    EXPECT_TRUE(screen_->senderWasDialog);
    EXPECT_TRUE(screen_->dialogStillAttached);
    EXPECT_EQ(d->getParent(), screen_);  // never inside its own touch
    harness_->tap(d->confirmItem);       // a second press before it goes changes nothing
    EXPECT_EQ(screen_->confirms, 1);
    advance(1);
    EXPECT_EQ(d->getParent(), nullptr);
    // The blocking ends with the dialog: the button it covered takes its first press now.
    harness_->tap(screen_->button);
    EXPECT_EQ(screen_->buttonPresses, 1);
}

TEST_F(Dialogs, CancelCallsOnlyTheCancelHandler) {
    Dialog* d = showTwoButtons();
    harness_->tap(d->buttonMenu->getChildren()[1]);
    EXPECT_EQ(screen_->cancels, 1);
    EXPECT_EQ(screen_->confirms, 0);
    advance(1);
    // Searches by type instead of asking the dialog, since no Ptr was taken and the object may be
    // gone after its removal.
    EXPECT_TRUE(harness_->findAll<Dialog>().empty());
}

// With neither a target nor handlers, a press has nobody to call but must still close the dialog.
TEST_F(Dialogs, DialogWithoutHandlersSimplyCloses) {
    Dialog* d = Dialog::create("T", "M", nullptr, nullptr, nullptr);
    screen_->addChild(d);
    advanceSeconds(0.3f);
    harness_->tap(d->confirmItem);
    advance(1);
    EXPECT_TRUE(harness_->findAll<Dialog>().empty());
}

TEST_F(Dialogs, OneButtonMessageLayoutAndScreenUnlock) {
    // Stands for a screen that locked its input before the message came up. The message is put
    // under contentLayer rather than directly under the screen, and the unlock still has to reach
    // this flag.
    screen_->canTouch = false;
    DialogOk* d = DialogOk::create("Network Error", "No Network connection", screen_, nullptr);
    screen_->contentLayer->addChild(d, 4);
    EXPECT_FALSE(screen_->canTouch);
    advance(1);
    EXPECT_TRUE(screen_->canTouch);  // at the next update after it appeared
    advanceSeconds(0.3f);

    Size pic = d->popupSprite->getContentSize();
    EXPECT_FLOAT_EQ(d->messageLabel->getFontSize(), 28);
    EXPECT_EQ(d->messageLabel->getDimensions(), Size(pic.width - 100, pic.height - 100));
    EXPECT_EQ(d->messageLabel->getPosition(), Vec2(pic.width / 2, pic.height / 2 + 7));
    EXPECT_FLOAT_EQ(d->titleLabel->getFontSize(), 35);
    EXPECT_EQ(d->titleLabel->getPosition(), Vec2(pic.width / 2, pic.height - 35));
    EXPECT_EQ(d->titleLabel->getString(), "Network Error");
    ASSERT_NE(d->okItem, nullptr);
    EXPECT_EQ(d->okItem->getPosition(), Vec2(pic.width / 2, pic.height / 2 - 120));
    // The confirm button exists but cannot be seen or pressed.
    ASSERT_NE(d->confirmItem, nullptr);
    EXPECT_FALSE(d->confirmItem->isVisible());
    harness_->tap(d->confirmItem);
    advance(1);
    EXPECT_EQ(d->getParent(), screen_->contentLayer);

    // The handler is null here, so neither counter moves, yet the message closes at the next
    // update like any other.
    harness_->tap(d->okItem);
    EXPECT_EQ(screen_->confirms + screen_->cancels, 0);
    advance(1);
    EXPECT_TRUE(harness_->findAll<DialogOk>().empty());
}

TEST_F(Dialogs, OneButtonMessageCallsItsHandler) {
    DialogOk* d = DialogOk::create("A", "B", screen_, selMenu(&HandlerScreen::cancelled));
    screen_->addChild(d);
    advanceSeconds(0.3f);
    harness_->tap(d->okItem);
    EXPECT_EQ(screen_->cancels, 1);
}

// The message has no target and hangs directly from the scene, beside the screen rather than
// inside it. Two frames cover the update at which an unlock would have happened, and the flag must
// still be false.
TEST_F(Dialogs, MessageOutsideAScreenUnlocksNothing) {
    screen_->canTouch = false;
    DialogOk* d = DialogOk::create("A", "B", nullptr, nullptr);
    Director::get()->getRunningScene()->addChild(d, 7);
    advance(2);
    EXPECT_FALSE(screen_->canTouch);
}

TEST_F(Dialogs, PicturePopupWithOneOrTwoButtons) {
    // The empty second picture name asks for a pop-up with one button, which leaves secondButton
    // null. The Ptr keeps the pop-up usable through its removal from the screen.
    Ptr<QVDialog> one(QVDialog::create("test/popup.png", "Title", "Text", "test/first_btn.png", "", screen_,
                                       selMenu(&HandlerScreen::popupPressed)));
    ASSERT_TRUE(one);
    screen_->addChild(one.get(), 6);
    advance(1);
    Size pic = one->popupSprite->getContentSize();
    EXPECT_EQ(one->firstButton->getPosition(), Vec2(pic.width / 2, pic.height / 2 - 100));
    EXPECT_EQ(one->titleLabel->getPosition(), Vec2(pic.width / 2, pic.height - 50));
    EXPECT_EQ(one->secondButton, nullptr);
    EXPECT_EQ(one->closeButton->getPosition(), Vec2(pic.width - 30, pic.height - 10));
    EXPECT_EQ(one->titleLabel->getColor(), (Color3{51, 161, 222}));
    EXPECT_EQ(one->titleLabel->getFontName(), "debussy.ttf");
    EXPECT_FLOAT_EQ(one->messageLabel->getFontSize(), 30);  // not the largest bucket
    EXPECT_EQ(one->messageLabel->getDimensions(), Size(pic.width, 200));
    EXPECT_EQ(one->messageLabel->getPosition(), Vec2(pic.width / 2, pic.height - 240));
    // Both buttons report to the same handler, the close button included. Unlike a Dialog, the
    // pop-up does not take itself away after a press, so both taps in a row are counted.
    harness_->tap(one->firstButton);
    harness_->tap(one->closeButton);
    advance(2);
    EXPECT_EQ(screen_->pressedTags, (std::vector<int>{1, 3}));
    EXPECT_EQ(one->getParent(), screen_);  // its user removes it
    one->removeFromParent();

    Ptr<QVDialog> two(QVDialog::create("test/popup.png", "Title", "Text", "test/first_btn.png",
                                       "test/second_btn.png", screen_, selMenu(&HandlerScreen::popupPressed)));
    screen_->addChild(two.get(), 6);
    advance(1);
    // The size measured on the first pop-up still applies because both use the same picture. With
    // two buttons the first moves up from 100 to 20 below the centre to make room for the second
    // at 150, and the title drops from 50 to 100 below the upper edge.
    EXPECT_EQ(two->firstButton->getPosition(), Vec2(pic.width / 2, pic.height / 2 - 20));
    ASSERT_NE(two->secondButton, nullptr);
    EXPECT_EQ(two->secondButton->getPosition(), Vec2(pic.width / 2, pic.height / 2 - 150));
    EXPECT_EQ(two->titleLabel->getPosition(), Vec2(pic.width / 2, pic.height - 100));
    // The message continues the title's sentence: its box hangs from the top, not centred.
    EXPECT_EQ(two->messageLabel->getPosition(), Vec2(pic.width / 2, pic.height - 240));
    EXPECT_EQ(two->messageLabel->getVerticalAlignment(), VAlign::Top);
    harness_->tap(two->secondButton);
    EXPECT_EQ(screen_->pressedTags.back(), 2);
}

TEST_F(Dialogs, AClosedDialogIsNotKeptByItsButtons) {
    int gone = 0;
    // No Ptr is taken here, since it would itself keep the dialog alive and hide what the test
    // looks for.
    CountedDialog* d = CountedDialog::make(screen_, &gone);
    ASSERT_NE(d, nullptr);
    screen_->addChild(d, 3);
    advanceSeconds(0.3f);
    harness_->tap(d->confirmItem);
    EXPECT_EQ(screen_->confirms, 1);
    advance(2);  // removed at the next update, released with the frame
    EXPECT_EQ(gone, 1);
}

// Both dialogs are children of the screen and have it as their target. If they retained that
// target, screen and dialogs would hold each other, and neither the flag nor the counter would
// change after the scene is replaced.
TEST_F(Dialogs, OpenDialogsDoNotKeepTheirScreenAlive) {
    bool destroyed = false;
    screen_->destroyed = &destroyed;
    int gone = 0;
    screen_->addChild(CountedDialog::make(screen_, &gone), 3);
    screen_->addChild(QVDialog::create("test/popup.png", "Title", "Text", "test/first_btn.png",
                                       "test/second_btn.png", screen_, selMenu(&HandlerScreen::popupPressed)),
                      6);
    advance(1);
    replaceScreenWithoutTransition(Scene::create());
    advance(2);
    EXPECT_TRUE(destroyed);
    EXPECT_EQ(gone, 1);
    // The object behind this pointer has just been destroyed.
    screen_ = nullptr;
}

// The tag by which a holder's indicator is found among its children, worked out from the name so
// that it matches the one the indicator is given.
int indicatorTag() { return tagFromName("indicator"); }

TEST_F(Dialogs, ActivityIndicatorIsOneInstancePerHolderAndTakesTheNewText) {
    ActivtyIndicator* a = ActivtyIndicator::activityIndicatorOnScene("Checking with facebook..", screen_, false);
    // Asking again for the same holder returns the existing indicator with its text replaced, even
    // though the last argument differs from the first call.
    ActivtyIndicator* b = ActivtyIndicator::activityIndicatorOnScene("Loading friend list..", screen_, true);
    EXPECT_EQ(a, b);
    EXPECT_EQ(harness_->findAll<ActivtyIndicator>().size(), 1u);
    EXPECT_EQ(b->indicatorLabel->getString(), "Loading friend list..");
    EXPECT_EQ(b->getZOrder(), 1000);
    EXPECT_EQ(screen_->getChildByTag(indicatorTag()), b);
    EXPECT_EQ(b->indicatorLabel->getFontName(), "Helvetica");
    EXPECT_FLOAT_EQ(b->indicatorLabel->getFontSize(), 30);
    Size win = Director::get()->getWinSize();
    EXPECT_EQ(b->indicatorLabel->getPosition(), Vec2(win.width / 2, win.height / 2 - 300));
    advanceSeconds(0.1f);
    EXPECT_EQ(b->dimLayer->getOpacity(), 195);
    // Touches are swallowed while it lives.
    harness_->tap(screen_->button);
    EXPECT_EQ(screen_->buttonPresses, 0);
    // Without a holder: the running scene.
    ActivtyIndicator* onScene = ActivtyIndicator::activityIndicatorOnScene("Loading...");
    EXPECT_EQ(onScene->getParent(), Director::get()->getRunningScene());
    EXPECT_NE(onScene, b);
}

TEST_F(Dialogs, PopFadesInATenthAndRemovesAtTwoTenths) {
    ActivtyIndicator* ind = ActivtyIndicator::activityIndicatorOnScene("Loading...");
    advanceSeconds(0.1f);
    Ptr<ActivtyIndicator> keep(ind);
    ActivtyIndicator::PopIfActive(0);
    // The waits add up to frames of 1/60 s: 3 + 4 + 4 = 11 frames make 0.183 s and two more make
    // 0.217 s. They fall on either side of the two limits, the end of the fade at 0.1 s and the
    // removal at 0.2 s.
    advanceSeconds(0.05f);
    EXPECT_GT(ind->dimLayer->getOpacity(), 0);
    advanceSeconds(0.067f);
    EXPECT_EQ(ind->dimLayer->getOpacity(), 0);
    // Fully faded but still attached: removal is a separate, later step.
    EXPECT_NE(ind->getParent(), nullptr);
    advanceSeconds(0.067f);  // 0.183 s
    EXPECT_NE(ind->getParent(), nullptr);
    advanceSeconds(0.033f);  // 0.217 s
    EXPECT_EQ(ind->getParent(), nullptr);
}

TEST_F(Dialogs, PopWithADelayRemovesWithoutFading) {
    ActivtyIndicator* ind = ActivtyIndicator::activityIndicatorOnScene("Loading...", screen_);
    // Lets the fade-in reach 195 first, so the same opacity later on proves that no fade-out took
    // place.
    advanceSeconds(0.1f);
    Ptr<ActivtyIndicator> keep(ind);
    // Found on the screen itself, and through the running scene's first child.
    ActivtyIndicator::PopIfActiveFromScene(Director::get()->getRunningScene(), 1.5f);
    // Just short of the 1.5 s delay the indicator is untouched. The next 0.1 s carries the time
    // past it, to about 1.55 s.
    advanceSeconds(1.45f);
    EXPECT_EQ(ind->dimLayer->getOpacity(), 195);
    EXPECT_EQ(ind->getParent(), screen_);
    advanceSeconds(0.1f);
    EXPECT_EQ(ind->getParent(), nullptr);
    harness_->tap(screen_->button);
    EXPECT_EQ(screen_->buttonPresses, 1);
}

TEST_F(Dialogs, PopWithoutAnIndicatorDoesNothing) {
    ActivtyIndicator::PopIfActive(0);
    ActivtyIndicator::PopIfActiveFromScene(screen_, 1);
    // A null scene is accepted as well and has no effect.
    ActivtyIndicator::PopIfActiveFromScene(nullptr, 0);
    advance(2);
    harness_->tap(screen_->button);
    EXPECT_EQ(screen_->buttonPresses, 1);
}

TEST_F(Dialogs, LoadingTextGrowsEveryFifteenHundredths) {
    QVLoadinglayer* layer = QVLoadinglayer::scene();
    screen_->addChild(layer, 2);
    EXPECT_EQ(layer->loadingLabel->getString(), "Loading .");
    // Anchored at its left edge, so the start of the text stays in place while dots are added on
    // the right.
    EXPECT_EQ(layer->loadingLabel->getAnchorPoint(), Vec2(0, 0.5f));
    Size win = Director::get()->getWinSize();
    EXPECT_EQ(layer->loadingLabel->getPosition(), Vec2(win.width / 2 - 100, win.height / 2 - 150));
    EXPECT_FLOAT_EQ(layer->loadingLabel->getFontSize(), 40);
    // The text changes at 0.15 s and again at 0.30 s. The readings at 0.1, 0.167 and 0.317 s
    // therefore see one, two and three dots.
    advanceSeconds(0.1f);
    EXPECT_EQ(layer->loadingText, "Loading .");
    advanceSeconds(0.067f);  // 0.167 s
    EXPECT_EQ(layer->loadingText, "Loading . .");
    advanceSeconds(0.15f);  // 0.317 s
    EXPECT_EQ(layer->loadingLabel->getString(), "Loading . . .");
    harness_->tap(screen_->button);
    EXPECT_EQ(screen_->buttonPresses, 0);
}

TEST_F(Dialogs, PanelBackgroundDimsAndBlocks) {
    QuorvixBlockingLayer* layer = QuorvixBlockingLayer::create();
    screen_->addChild(layer, 5);
    auto shades = harness_->findAll<LayerColor>(layer);
    // The search returns the layer it starts from first, which makes index 1 the shade.
    ASSERT_EQ(shades.size(), 2u);  // itself and its shade
    EXPECT_EQ(shades[1]->getOpacity(), 155);
    // Below zero, so the shade is drawn behind whatever a panel adds to the layer at the default
    // order.
    EXPECT_EQ(shades[1]->getZOrder(), -1);
    harness_->tap(screen_->button);
    EXPECT_EQ(screen_->buttonPresses, 0);
    // No frame passes between the removal and the tap, so the layer must stop swallowing touches
    // as soon as it is detached.
    layer->removeFromParent();
    harness_->tap(screen_->button);
    EXPECT_EQ(screen_->buttonPresses, 1);
}

}  // namespace
