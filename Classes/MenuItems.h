#pragma once
// The game's buttons: the common picture button (click sound, hover picture or press
// animation, the screen-wide touch lock), the open-link button that locks its screen while
// the player is away, and a label button with a stronger press zoom.

#include <string>

#include "base/Ptr.h"
#include "base/Types.h"
#include "menu/MenuItem.h"

// The handler of a game button. The target is held only while the button is on stage: a
// button that targets its own screen (the usual case) would otherwise keep that screen
// alive for ever, and a button can only be pressed while it is on stage.
class StageHeldHandler {
public:
    void set(kite::Object* target, kite::SelMenu handler) {
        target_ = target;
        handler_ = handler;
    }
    void call(kite::Object* sender) const {
        if (!held_ || !handler_) return;
        kite::Ptr<kite::Object> keep = held_;
        (keep.get()->*handler_)(sender);
    }
    void enter() { held_ = target_; }
    void exit() { held_ = nullptr; }
    kite::Object* target() const { return target_; }
    kite::SelMenu handler() const { return handler_; }

private:
    kite::Object* target_ = nullptr;
    kite::SelMenu handler_ = nullptr;
    kite::Ptr<kite::Object> held_;
};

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
    void onEnter() override;
    void onExit() override;
    kite::Object* handlerTarget() const { return handler_.target(); }

    // The hover name for a normal picture ("a/b.png" -> "a/b_hvr.png").
    static std::string hoverNameFor(const std::string& normal);

    bool hasPressedImage = true;
    float restScale = 1;
    kite::Vec2 restPosition;

protected:
    // Whether the enclosing screen (if any) lets its buttons react.
    bool screenAllowsTouch() const;
    void runCommonActivation();
    StageHeldHandler handler_;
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
    void onEnter() override;
    void onExit() override;

private:
    StageHeldHandler handler_;
};
