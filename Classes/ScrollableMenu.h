#pragma once
// A menu for buttons that sit inside scrolling content: a short tap presses the button as
// in any menu; once the finger has moved more than 10 points the press is cancelled (the
// button does not fire) and the touch is handed to the scroll target, which then scrolls.
// Without a scroll target a longer drag only cancels the press.

#include "base/Ptr.h"
#include "base/Types.h"
#include "core/Touch.h"
#include "menu/Menu.h"
#include "scene/Layer.h"

class ScrollableMenu : public kite::Menu {
public:
    // A drag longer than this (points, from where the finger went down) is a scroll.
    static constexpr float kDragThreshold = 10;

    // A new empty menu (released at the end of the frame unless kept), placed at (0, 0).
    static ScrollableMenu* create();
    bool init() override;

    // Only touches inside the menu's own box (origin 0, 0, its content size).
    bool touchBegan(kite::Touch* touch) override;
    void touchMoved(kite::Touch* touch) override;
    void touchEnded(kite::Touch* touch) override;
    void touchCancelled(kite::Touch* touch) override;
    // A drag being handed over is cancelled for the scroll target.
    void onExit() override;

    kite::Vec2 touchStart;  // menu space
    bool moved = false;
    kite::Ptr<kite::Touch> heldTouch;
    // Gets the touches of a drag. Not retained: it is the view that holds this menu.
    kite::Layer* scrollTarget = nullptr;
};
