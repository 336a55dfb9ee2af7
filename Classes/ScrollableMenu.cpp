/*
 * Splits one touch between the base menu and a scroll target. Until the finger strays past the
 * threshold the base Menu gets the events; after that the target gets them, with moved choosing
 * the receiver. heldTouch keeps the touch alive during a drag, so onExit can still cancel it.
 */
#include "Classes/ScrollableMenu.h"

using namespace kite;

ScrollableMenu* ScrollableMenu::create() {
    auto* menu = new ScrollableMenu();
    if (!menu->init()) {
        menu->release();
        return nullptr;
    }
    menu->autorelease();
    return menu;
}

bool ScrollableMenu::init() {
    if (!Menu::init()) return false;
    // Items are placed in the menu's own box, which starts at its parent's origin.
    setPosition(Vec2(0, 0));
    return true;
}

bool ScrollableMenu::touchBegan(Touch* touch) {
    if (!touch) return false;
    Vec2 local = convertToNodeSpace(touch->getLocation());
    if (!Rect(Vec2(), getContentSize()).contains(local)) return false;
    touchStart = local;
    moved = false;
    return Menu::touchBegan(touch);
}

void ScrollableMenu::touchMoved(Touch* touch) {
    if (!touch) return;
    Vec2 local = convertToNodeSpace(touch->getLocation());
    // Measured from the starting point and kept once set, so a finger that comes back does not
    // press the button again. Exactly 10 points still counts as a tap.
    if (!moved && local.distance(touchStart) > kDragThreshold) moved = true;
    if (!moved) {
        Menu::touchMoved(touch);
        return;
    }
    // Relies on Menu::touchCancelled leaving Tracking, so that the target gets one touchBegan and
    // then moves.
    if (state_ == State::Tracking) {
        // The pressed button lets go without firing; the scroll view takes over from here.
        Menu::touchCancelled(touch);
        if (scrollTarget) scrollTarget->touchBegan(touch);
    } else if (scrollTarget) {
        scrollTarget->touchMoved(touch);
    }
    heldTouch = touch;
}

void ScrollableMenu::touchEnded(Touch* touch) {
    if (!moved) {
        Menu::touchEnded(touch);
        return;
    }
    // The member is cleared before the call, so an onExit during it sends no second cancel.
    Ptr<Touch> held = std::move(heldTouch);
    heldTouch = nullptr;
    if (scrollTarget && touch) scrollTarget->touchEnded(touch);
    moved = false;
}

void ScrollableMenu::touchCancelled(Touch* touch) {
    if (!moved) {
        Menu::touchCancelled(touch);
        return;
    }
    Ptr<Touch> held = std::move(heldTouch);
    heldTouch = nullptr;
    if (scrollTarget && touch) scrollTarget->touchCancelled(touch);
    moved = false;
}

void ScrollableMenu::onExit() {
    if (heldTouch) {
        Ptr<Touch> held = std::move(heldTouch);
        heldTouch = nullptr;
        if (scrollTarget) scrollTarget->touchCancelled(held.get());
    }
    moved = false;
    Menu::onExit();
}
