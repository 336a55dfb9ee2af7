/*
 * Builds modal pop-ups as blocking layers: a dimming layer behind a picture, with labels and a
 * button menu as children of the picture so that they scale with it. Dialog::init drives the build
 * through virtual steps, so DialogOk changes the texts and buttons and reuses the rest. A press
 * there goes to Activate or Cancel, which call the target's handler and then close the dialog.
 * QVDialog has its own init and sends presses straight to its target.
 */
#include "Classes/Dialogs.h"

#include "actions/Action.h"
#include "core/Director.h"
#include "render/Label.h"

#include "Classes/CommonUtils.h"
#include "Classes/LayoutMetrics.h"
#include "Classes/MenuItems.h"
#include "Classes/QVGameManager.h"
#include "Classes/QVLog.h"

using namespace kite;

namespace {

Size winSize() { return Director::get()->getWinSize(); }

}  // namespace

// --- Dialog ---------------------------------------------------------------------------
//
// The buttons target the dialog itself: the engine holds an item's target only while the
// item is on stage, so a dialog and its buttons never keep each other alive.

Dialog* Dialog::create(const std::string& title, const std::string& message, Object* target,
                       SelMenu confirmHandler, SelMenu cancelHandler) {
    // A failed init gives the first reference back at once; a successful one leaves it to the
    // autorelease pool, so the caller must add or retain the dialog before the frame ends.
    auto* dialog = new Dialog();
    if (!dialog->init(title, message, target, confirmHandler, cancelHandler)) {
        dialog->release();
        return nullptr;
    }
    dialog->autorelease();
    return dialog;
}

std::string Dialog::dailogBg() { return "ResultScreen/hw_did_u_fare_popup.png"; }

bool Dialog::init(const std::string& title, const std::string& message, Object* target, SelMenu confirm,
                  SelMenu cancel) {
    if (!BlockingLayer::init()) return false;
    // Plain pointer: nothing here retains the target until onEnter, so the caller keeps it alive
    // until the dialog is on stage.
    dialogTarget = target;
    confirmHandler = confirm;
    cancelHandler = cancel;

    Size win = winSize();
    LayerColor* dim = LayerColor::create(Color4{0, 0, 0, 0}, win.width, win.height);
    addChild(dim, kDimZ);
    // Placement reads the parent's size, so addChild has to come first here and for the nodes
    // below.
    placeAtCenter(dim);
    dim->runAction(FadeTo::create(0.3f, kDimOpacity));

    popupSprite = Sprite::create(dailogBg());
    addChild(popupSprite, kPictureZ);
    placeAtCenter(popupSprite);

    // Both steps are virtual and hang their nodes on popupSprite, so the picture must exist by
    // now.
    setupmessage(title, message);
    createButtons();

    // The picture pops in over 0.19 seconds: from half size to 1.2 in 0.05, a hold of 0.04, then
    // back to 1.0 in 0.1. Labels and buttons follow as its children.
    popupSprite->setScale(0.5f);
    popupSprite->runAction(Sequence::create(ScaleTo::create(0.05f, 1.2f), DelayTime::create(0.04f),
                                            ScaleTo::create(0.1f, 1.0f)));
    return true;
}

void Dialog::setupmessage(const std::string& title, const std::string& message) {
    Size pic = popupSprite->getContentSize();
    // The box wraps the text inside the picture: a 600 x 400 picture gives 550 x 350 points.
    messageLabel = Label::create(message, "Helvetica-Bold", 33, Size(pic.width - 50, pic.height - 50), HAlign::Center,
                                 VAlign::Center);
    messageLabel->setColor(colors::black);
    popupSprite->addChild(messageLabel, 8);
    placeAtCenter(messageLabel);

    titleLabel = Label::create(title, "Helvetica-Bold", 40, Size(pic.width - 100, 50), HAlign::Center,
                               VAlign::Center);
    titleLabel->setColor(colors::black);
    popupSprite->addChild(titleLabel);
    placeAtTop(titleLabel, 0, -25);
}

void Dialog::createButtons() {
    CommonMenuItem* confirm = CommonMenuItem::create("yes_btn.png", "yes_btn.png", this, selMenu(&Dialog::Activate));
    CommonMenuItem* cancel = CommonMenuItem::create("no_btn.png", "no_btn.png", this, selMenu(&Dialog::Cancel));
    confirmItem = confirm;
    buttonMenu = coveringMenu(popupSprite);
    // A button that could not be made is left out, and confirmItem is then null. The two sit 100
    // points either side of the bottom centre: x = 400 and 200 on a picture 600 wide.
    if (confirm) {
        buttonMenu->addChild(confirm);
        placeAtBottom(confirm, 100, 20);
    }
    if (cancel) {
        buttonMenu->addChild(cancel);
        placeAtBottom(cancel, -100, 20);
    }
}

void Dialog::onEnter() {
    BlockingLayer::onEnter();
    // When the target is a screen that holds this dialog, this reference closes a cycle; onExit
    // breaks it by clearing the pointer.
    heldTarget_ = dialogTarget;
}

void Dialog::onExit() {
    BlockingLayer::onExit();
    heldTarget_ = nullptr;
}

void Dialog::close() {
    // The buttons can still be pressed until RemoveAction runs, and this flag makes such presses
    // do nothing. No code here resets it, so a closed dialog cannot be shown again with working
    // buttons.
    closing_ = true;
    runAction(RemoveAction::create());
}

void Dialog::Activate(Object*) {
    if (closing_) return;
    // The handler may remove the dialog from its parent; this reference keeps the object alive
    // until close() has finished with it.
    Ptr<Dialog> self(this);
    if (dialogTarget && confirmHandler) (dialogTarget->*confirmHandler)(this);
    close();
}

// Works like Activate with the other handler, and also serves the OK button of DialogOk.
void Dialog::Cancel(Object*) {
    if (closing_) return;
    Ptr<Dialog> self(this);
    if (dialogTarget && cancelHandler) (dialogTarget->*cancelHandler)(this);
    close();
}

// --- DialogOk -------------------------------------------------------------------------

DialogOk* DialogOk::create(const std::string& title, const std::string& message, Object* target,
                           SelMenu okHandler) {
    auto* dialog = new DialogOk();
    // okHandler goes into the cancel slot because the OK button is wired to Dialog::Cancel; the
    // confirm slot stays empty.
    if (!dialog->init(title, message, target, nullptr, okHandler)) {
        dialog->release();
        return nullptr;
    }
    dialog->autorelease();
    return dialog;
}

void DialogOk::setupmessage(const std::string& title, const std::string& message) {
    Size pic = popupSprite->getContentSize();
    messageLabel = Label::create(message, "Helvetica-Bold", 28, Size(pic.width - 100, pic.height - 100),
                                 HAlign::Center, VAlign::Center);
    messageLabel->setColor(colors::black);
    popupSprite->addChild(messageLabel);
    placeAtCenter(messageLabel, 0, 7);

    titleLabel = Label::create(title, "Helvetica-Bold", 35, Size(pic.width - 100, 50), HAlign::Center,
                               VAlign::Center);
    titleLabel->setColor(colors::black);
    popupSprite->addChild(titleLabel);
    placeAtTop(titleLabel, 0, -35);
}

void DialogOk::createButtons() {
    buttonMenu = coveringMenu(popupSprite);
    // The confirm button exists as in the two-button form but is hidden and cannot be pressed.
    CommonMenuItem* confirm = CommonMenuItem::create("yes_btn.png", "yes_btn.png", this, selMenu(&Dialog::Activate));
    if (confirm) {
        confirmItem = confirm;
        buttonMenu->addChild(confirm);
        placeAtBottom(confirm, 100, 20);
        confirm->setVisible(false);
        confirm->setEnabled(false);
    }
    if (CommonMenuItem* ok = CommonMenuItem::create("ok_btn.png", "ok_btn.png", this, selMenu(&Dialog::Cancel))) {
        okItem = ok;
        buttonMenu->addChild(ok);
        placeAtCenter(ok, 0, -120);
    }
}

void DialogOk::onEnter() {
    Dialog::onEnter();
    runAction(CallFunc::create([this] { unlockScreen(); }));
}

void DialogOk::unlockScreen() {
    if (QuorvixScene* screen = QuorvixScene::getRoot(this)) screen->canTouch = true;
    QVGameManager* manager = QVGameManager::sharedManager();
    // The cast gives null for an empty record or an object that is not a menu item. The record
    // itself is kept, so a later return to the foreground still finds it and clears it.
    if (auto* item = manager ? dynamic_cast<kite::MenuItem*>(manager->lastLinkItem.get()) : nullptr)
        item->setEnabled(true);
}

// --- QVDialog -------------------------------------------------------------------------

QVDialog* QVDialog::create(const std::string& picture, const std::string& title, const std::string& message,
                           const std::string& firstButton, const std::string& secondButton, Object* target,
                           SelMenu handler) {
    auto* dialog = new QVDialog();
    if (!dialog->init(picture, title, message, firstButton, secondButton, target, handler)) {
        dialog->release();
        return nullptr;
    }
    dialog->autorelease();
    return dialog;
}

// The parameters are called first and second because firstButton and secondButton are the members
// assigned below; equal names would hide them.
bool QVDialog::init(const std::string& picture, const std::string& title, const std::string& message,
                    const std::string& first, const std::string& second, Object* target, SelMenu handler) {
    if (!BlockingLayer::init()) return false;

    Size win = winSize();
    LayerColor* dim = LayerColor::create(Color4{0, 0, 0, 100}, win.width, win.height);
    addChild(dim);
    placeAtCenter(dim);

    popupSprite = Sprite::create(picture);
    addChild(popupSprite);
    placeAtCenter(popupSprite);
    // A frame shorter than a phone's gets a smaller card, clear of the bar under the banner.
    popupSprite->setScale(LayoutMetrics::fitScale(1));
    // The content size does not include the scale just set, so the positions below are in the
    // picture's own points and hold at any scale.
    Size pic = popupSprite->getContentSize();

    titleLabel = Label::create(title, "debussy.ttf", 35);
    titleLabel->setColor(kTextColour);
    popupSprite->addChild(titleLabel);
    titleLabel->setPosition(Vec2(pic.width / 2, pic.height - 100));

    // Smaller message text outside the largest bucket.
    float messageSize = LayoutMetrics::resolutionType() != 0 ? 30 : 35;
    // The message reads on from the title: its first line sits at the top of its box, just
    // under the title, and longer texts run down towards the buttons.
    messageLabel = Label::create(message, "debussy.ttf", messageSize, Size(pic.width, 200), HAlign::Center,
                                 VAlign::Top);
    messageLabel->setColor(kTextColour);
    popupSprite->addChild(messageLabel);
    messageLabel->setPosition(Vec2(pic.width / 2, pic.height - 240));

    // The buttons call the handler on the target themselves, with the button as sender.
    auto button = [target, handler](const std::string& path, int tag) {
        CommonMenuItem* item = CommonMenuItem::create(path, path, target, handler);
        if (item) item->setTag(tag);
        return item;
    };
    firstButton = button(first, kFirstButtonTag);
    closeButton = button("Shop_screen/close_btn.png", kCloseButtonTag);

    buttonMenu = coveringMenu(popupSprite);
    if (firstButton) {
        buttonMenu->addChild(firstButton);
        firstButton->setPosition(Vec2(pic.width / 2, pic.height / 2 - 20));
    }
    if (closeButton) {
        buttonMenu->addChild(closeButton);
        closeButton->setPosition(Vec2(pic.width - 30, pic.height - 10));
    }
    // On a picture 800 high, two buttons sit at y = 380 and 250 with the title at 700. With one
    // button, the else branch overrides the earlier positions: button at 300, title at 750.
    if (!second.empty()) {
        secondButton = button(second, kSecondButtonTag);
        if (secondButton) {
            buttonMenu->addChild(secondButton);
            secondButton->setPosition(Vec2(pic.width / 2, pic.height / 2 - 150));
        }
    } else {
        if (firstButton) firstButton->setPosition(Vec2(pic.width / 2, pic.height / 2 - 100));
        titleLabel->setPosition(Vec2(pic.width / 2, pic.height - 50));
    }
    return true;
}
