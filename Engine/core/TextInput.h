#pragma once
// Text input routing: the backend delivers typed text and deletions to the one attached
// delegate (a text field). Attaching asks the backend to show its keyboard.

#include <functional>
#include <string>

namespace kite {

class TextInputDelegate {
public:
    virtual ~TextInputDelegate() = default;
    virtual void insertText(const std::string& utf8) = 0;
    virtual void deleteBackward() = 0;
    // Called when another delegate takes the keyboard or the keyboard closes.
    virtual void didDetachWithIME() {}
};

class TextInputDispatcher {
public:
    void attach(TextInputDelegate* d);
    void detach(TextInputDelegate* d);
    TextInputDelegate* current() const { return current_; }
    // Backend side.
    void dispatchInsertText(const std::string& utf8) { if (current_) current_->insertText(utf8); }
    void dispatchDeleteBackward() { if (current_) current_->deleteBackward(); }
    // The backend installs this to open/close its keyboard or text input mode.
    void setKeyboardHandler(std::function<void(bool open)> fn) { keyboard_ = std::move(fn); }

private:
    TextInputDelegate* current_ = nullptr;
    std::function<void(bool)> keyboard_;
};

}  // namespace kite
