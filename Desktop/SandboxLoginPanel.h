#pragma once
// The sandbox's "Log in with Facebook" dialog, drawn in the desktop overlay where a phone
// shows Facebook's own: the names that have logged in on this machine to pick from, a text
// field for a new name with its log-in button, and Cancel. It covers the window and takes
// every touch ahead of the game (its indicator included) until one of them is chosen; then
// it tells its owner once and goes at the next action update.

#include <functional>
#include <string>
#include <vector>

#include "scene/Layer.h"
#include "widgets/TextField.h"

namespace kite {
class LayerColor;
}  // namespace kite

class SandboxLoginPanel : public kite::Layer, public kite::TextFieldDelegate {
public:
    static constexpr int kTouchPriority = -100001;
    // Names offered to pick (the most recent logins).
    static constexpr std::size_t kMaxNames = 6;
    static constexpr const char* kTitle = "Log in with Facebook";
    static constexpr const char* kHint = "Sandbox: pick a name or type a new one";
    static constexpr const char* kPlaceholder = "Type a new name";
    static constexpr const char* kLoginText = "Log in";
    static constexpr const char* kCancelText = "Cancel";

    using PickFn = std::function<void(const std::string& name)>;
    using CancelFn = std::function<void()>;

    // names: those to offer, in order (only the first kMaxNames are shown).
    static SandboxLoginPanel* create(const std::vector<std::string>& names, PickFn onPick, CancelFn onCancel);
    bool init() override;
    void onEnter() override;

    bool touchBegan(kite::Touch* touch) override;
    void touchEnded(kite::Touch* touch) override;

    // The typed name ("\n": log in with it; characters past the name's length are refused).
    bool onTextFieldInsertText(kite::TextField* field, const char* text, std::size_t len) override;

    // Logs in with the typed name (nothing when it is blank); the log-in button and Return.
    void submitTyped();
    // Cancel, as its button (and Esc on the desktop).
    void cancel();
    // Whether the panel has answered and is going.
    bool isClosing() const { return closing_; }

    const std::vector<kite::LayerColor*>& nameButtons() const { return nameButtons_; }
    kite::TextField* field() const { return field_; }
    kite::LayerColor* fieldBox() const { return fieldBox_; }
    kite::LayerColor* loginButton() const { return login_; }
    kite::LayerColor* cancelButton() const { return cancel_; }

private:
    void pick(const std::string& name);
    void close();
    static bool hit(kite::LayerColor* button, kite::Vec2 world);

    std::vector<std::string> names_;
    PickFn onPick_;
    CancelFn onCancel_;
    std::vector<kite::LayerColor*> nameButtons_;
    kite::LayerColor* fieldBox_ = nullptr;
    kite::TextField* field_ = nullptr;
    kite::LayerColor* login_ = nullptr;
    kite::LayerColor* cancel_ = nullptr;
    bool closing_ = false;
};
