#include "widgets/TextField.h"

#include "core/Director.h"
#include "widgets/Utf8.h"

namespace kite {

TextField* TextField::create(const std::string& placeholder, const std::string& font, float size) {
    return create(placeholder, Size(), HAlign::Left, font, size);
}

TextField* TextField::create(const std::string& placeholder, Size dimensions, HAlign align,
                             const std::string& font, float size) {
    auto* f = new TextField();
    // A missing font still gives a working field (it edits, it just draws nothing).
    f->initWithPlaceholder(placeholder, dimensions, align, font, size);
    f->autorelease();
    return f;
}

bool TextField::initWithPlaceholder(const std::string& placeholder, Size dimensions, HAlign align,
                                    const std::string& font, float size) {
    placeholder_ = placeholder;
    bool ok = Label::initWithString(placeholder, font, size, dimensions, align, VAlign::Top);
    Label::setColor(placeholderColour_);
    return ok;
}

TextField::~TextField() {
    if (!attached_) return;
    // Only unhook; the delegate may already be gone with the screen that owned both.
    if (Director* d = Director::getIfExists())
        if (d->getTextInputDispatcher()->current() == this) d->getTextInputDispatcher()->detach(this);
}

void TextField::refresh() {
    bool empty = text_.empty();
    Label::setColor(empty ? placeholderColour_ : textColour_);
    Label::setString(empty ? placeholder_ : text_);
}

void TextField::setString(const std::string& text) {
    text_ = utf8::sanitize(text);
    refresh();
}

std::size_t TextField::getCharCount() const { return utf8::length(text_); }

void TextField::setPlaceholder(const std::string& text) {
    placeholder_ = text;
    refresh();
}

void TextField::setTextColor(Color3 c) {
    textColour_ = c;
    refresh();
}

void TextField::setPlaceholderColor(Color3 c) {
    placeholderColour_ = c;
    refresh();
}

// ---- Keyboard ---------------------------------------------------------------------

bool TextField::attachWithIME() {
    TextInputDispatcher* d = Director::get()->getTextInputDispatcher();
    if (attached_ && d->current() == this) return true;
    if (delegate_ && delegate_->onTextFieldAttachWithIME(this)) return false;
    // Set first: attaching may detach another field, whose callbacks can reach us.
    attached_ = true;
    d->attach(this);
    return true;
}

bool TextField::detachWithIME() {
    if (!attached_) return true;
    if (delegate_ && delegate_->onTextFieldDetachWithIME(this)) return false;
    dispatcherDetach();
    return true;
}

void TextField::dispatcherDetach() {
    attached_ = false;
    TextInputDispatcher* d = Director::get()->getTextInputDispatcher();
    if (d->current() == this) d->detach(this);
}

void TextField::didDetachWithIME() {
    // The keyboard went away without us asking (another field took it, or it was closed):
    // the delegate hears of it but cannot refuse.
    if (!attached_) return;
    attached_ = false;
    if (delegate_) delegate_->onTextFieldDetachWithIME(this);
}

void TextField::onExit() {
    if (attached_) dispatcherDetach();
    Label::onExit();
}

void TextField::insertText(const std::string& utf8) {
    std::string clean = utf8::sanitize(utf8);
    std::size_t nl = clean.find('\n');
    std::string typed = clean.substr(0, nl);
    if (!typed.empty() && !(delegate_ && delegate_->onTextFieldInsertText(this, typed.data(), typed.size()))) {
        text_ += typed;
        refresh();
    }
    if (nl == std::string::npos) return;
    // The return key: the delegate may keep the keyboard open by refusing it.
    if (delegate_ && delegate_->onTextFieldInsertText(this, "\n", 1)) return;
    detachWithIME();
}

void TextField::deleteBackward() {
    if (text_.empty()) return;
    std::size_t start = utf8::lastCharStart(text_);
    if (delegate_ && delegate_->onTextFieldDeleteBackward(this, text_.data() + start, text_.size() - start)) return;
    text_.erase(start);
    refresh();
}

}  // namespace kite
