#pragma once
// Modal dialogs: the two-button confirmation, the one-button message and the picture
// pop-up. Each is a blocking layer; the caller adds it as a child with its own z-order.
//
// Dialog and DialogOk close themselves: a button runs its handler first, then the dialog
// removes itself at the next action update, never inside its own touch. QVDialog is closed
// by its user.

#include <string>

#include "base/Object.h"
#include "base/Ptr.h"
#include "menu/Menu.h"
#include "render/Sprite.h"

#include "Classes/BlockingLayers.h"

class CommonMenuItem;

class Dialog : public BlockingLayer {
public:
    static constexpr int kDimZ = 5;
    static constexpr int kPictureZ = 30;
    static constexpr std::uint8_t kDimOpacity = 200;

    // target may be null and the handlers empty; a dialog without handlers simply closes.
    static Dialog* create(const std::string& title, const std::string& message, kite::Object* target,
                          kite::SelMenu confirmHandler, kite::SelMenu cancelHandler);

    // Path of the dialog picture.
    virtual std::string dailogBg();
    using BlockingLayer::init;  // the plain init() stays in sight beside this one
    virtual bool init(const std::string& title, const std::string& message, kite::Object* target,
                      kite::SelMenu confirmHandler, kite::SelMenu cancelHandler);
    virtual void createButtons();
    virtual void setupmessage(const std::string& title, const std::string& message);

    // Confirm button: confirmHandler on the target, then the dialog removes itself.
    void Activate(kite::Object* sender);
    // Cancel and OK buttons: cancelHandler on the target, then the dialog removes itself.
    void Cancel(kite::Object* sender);

    // The dialog calls its target itself (with the dialog as sender), so it holds the
    // target as the engine's menu items hold theirs: only while on stage. A handler never
    // runs on a target that has gone, and nothing stays alive once the dialog has left.
    void onEnter() override;
    void onExit() override;

    kite::MenuItem* confirmItem = nullptr;
    kite::Object* dialogTarget = nullptr;
    kite::SelMenu confirmHandler = nullptr;
    kite::SelMenu cancelHandler = nullptr;
    kite::Sprite* popupSprite = nullptr;

    // The menu holding the buttons (a child of popupSprite), and the labels.
    kite::Menu* buttonMenu = nullptr;
    kite::Label* titleLabel = nullptr;
    kite::Label* messageLabel = nullptr;

protected:
    void close();
    kite::Ptr<kite::Object> heldTarget_;
    bool closing_ = false;
};

class DialogOk : public Dialog {
public:
    // One OK button that calls okHandler (may be empty; target may be null).
    static DialogOk* create(const std::string& title, const std::string& message, kite::Object* target,
                            kite::SelMenu okHandler);
    void createButtons() override;
    void setupmessage(const std::string& title, const std::string& message) override;
    // At the next action update: unlocks the enclosing screen and re-enables the manager's
    // last open-link button, undoing the lock of a link button that found no network.
    void onEnter() override;

    kite::MenuItem* okItem = nullptr;

private:
    void unlockScreen();
};

// Picture pop-up with one or two buttons and a close button; every button calls handler on
// target with the button as sender, its tag telling which: 1 first, 2 second, 3 close.
class QVDialog : public BlockingLayer {
public:
    static constexpr int kFirstButtonTag = 1;
    static constexpr int kSecondButtonTag = 2;
    static constexpr int kCloseButtonTag = 3;
    static constexpr kite::Color3 kTextColour{51, 161, 222};

    // A set-up pop-up (released at the end of the frame unless kept); nullptr on failure.
    static QVDialog* create(const std::string& picture, const std::string& title, const std::string& message,
                            const std::string& firstButton, const std::string& secondButton,
                            kite::Object* target, kite::SelMenu handler);
    // secondButton empty: one button, lower, and the title higher.
    using BlockingLayer::init;  // the plain init() stays in sight beside this one
    virtual bool init(const std::string& picture, const std::string& title, const std::string& message,
                      const std::string& firstButton, const std::string& secondButton, kite::Object* target,
                      kite::SelMenu handler);

    kite::Sprite* popupSprite = nullptr;
    kite::Label* titleLabel = nullptr;
    kite::Label* messageLabel = nullptr;
    kite::Menu* buttonMenu = nullptr;
    CommonMenuItem* firstButton = nullptr;
    CommonMenuItem* secondButton = nullptr;
    CommonMenuItem* closeButton = nullptr;
};
