#pragma once
// The game's buttons: the common picture button (click sound, hover picture or press
// animation, the screen-wide touch lock), the open-link button that locks its screen while
// the player is away, and a label button with a stronger press zoom.
//
// A button's target is held only while the button is on stage (the engine's menu item
// rule), so a button that targets its own screen does not keep that screen alive.

#include <string>

#include "base/Ptr.h"
#include "base/Types.h"
#include "menu/MenuItem.h"

class CommonMenuItem : public kite::MenuItemImage {
public:
    // Press animation: scale to 0.99 x rest in 0.1 s and 5 points down in 0.01 s.
    static constexpr float kPressScale = 0.99f;
    static constexpr float kPressDrop = 5;

    static CommonMenuItem* create(const std::string& normal, const std::string& pressed,
                                  const std::string& disabled, kite::Object* target, kite::SelMenu handler);
    // The disabled picture is the normal one.
    static CommonMenuItem* create(const std::string& normal, const std::string& pressed, kite::Object* target,
                                  kite::SelMenu handler);

    // Hover rule: with pressed == normal the pressed picture is "<normal minus .png>_hvr.png"
    // when the package has it, otherwise the item keeps one picture and animates.
    virtual bool initWithImages(const std::string& normal, const std::string& pressed,
                                const std::string& disabled, kite::Object* target, kite::SelMenu handler);

    // Ignored while the enclosing screen's canTouch is false; otherwise the click sound,
    // the item back at rest, then the handler.
    void activate() override;
    void selected() override;
    void unselected() override;
    kite::Object* handlerTarget() const { return getHandlerTarget(); }

    // The hover name for a normal picture ("a/b.png" -> "a/b_hvr.png").
    static std::string hoverNameFor(const std::string& normal);

    bool hasPressedImage = true;
    float restScale = 1;
    kite::Vec2 restPosition;

protected:
    // Whether the enclosing screen (if any) lets its buttons react.
    bool screenAllowsTouch() const;
    void runCommonActivation();
};

// A button that leaves the game through the host (share, rate, more games). It locks its
// screen until the app returns to the foreground; with network it is also disabled and
// remembered as the manager's lastLinkItem until then.
class MenuIteOpenLink : public CommonMenuItem {
public:
    static MenuIteOpenLink* create(const std::string& normal, const std::string& pressed, kite::Object* target,
                                   kite::SelMenu handler);
    void activate() override;
};

// A label button that zooms to 1.9 x its resting scale while pressed.
class QuorvixMenuItemLabel : public kite::MenuItemLabel {
public:
    static constexpr float kPressZoom = 1.9f;
    static QuorvixMenuItemLabel* create(kite::Node* label, kite::Object* target, kite::SelMenu handler);
    void selected() override;
};
