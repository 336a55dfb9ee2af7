#pragma once
// TextField: an editable one-line label fed by the text input dispatcher (the on-screen
// keyboard on phones, SDL text input on the desktop). Shows a placeholder while empty.
// Text is UTF-8 and edited by whole characters.

#include <string>

#include "core/TextInput.h"
#include "render/Label.h"

namespace kite {

class TextField;

// Every hook returns true to refuse what is about to happen.
class TextFieldDelegate {
public:
    virtual ~TextFieldDelegate() = default;
    virtual bool onTextFieldAttachWithIME(TextField* field) { return false; }
    virtual bool onTextFieldDetachWithIME(TextField* field) { return false; }
    // text: the characters about to be appended ("\n" alone for the return key).
    virtual bool onTextFieldInsertText(TextField* field, const char* text, std::size_t len) { return false; }
    // text: the bytes of the one character about to be removed.
    virtual bool onTextFieldDeleteBackward(TextField* field, const char* text, std::size_t len) { return false; }
};

class TextField : public Label, public TextInputDelegate {
public:
    static TextField* create(const std::string& placeholder, const std::string& font, float size);
    // dimensions: a box in points the text is aligned in (width 0: sized to the text).
    static TextField* create(const std::string& placeholder, Size dimensions, HAlign align,
                             const std::string& font, float size);
    bool initWithPlaceholder(const std::string& placeholder, Size dimensions, HAlign align,
                             const std::string& font, float size);
    ~TextField() override;

    // The typed text (not the placeholder). Hides Label's accessors of the same name, which
    // give what is shown.
    void setString(const std::string& text);
    const std::string& getString() const { return text_; }
    const std::string& getShownString() const { return Label::getString(); }
    std::size_t getCharCount() const;

    void setPlaceholder(const std::string& text);
    const std::string& getPlaceholder() const { return placeholder_; }
    bool isShowingPlaceholder() const { return text_.empty(); }
    // Typed text colour (setColor does the same) and placeholder colour.
    void setTextColor(Color3 c);
    void setColor(Color3 c) override { setTextColor(c); }
    Color3 getTextColor() const { return textColour_; }
    void setPlaceholderColor(Color3 c);
    Color3 getPlaceholderColor() const { return placeholderColour_; }

    // Not retained: the delegate is usually the screen that owns the field.
    void setDelegate(TextFieldDelegate* d) { delegate_ = d; }
    TextFieldDelegate* getDelegate() const { return delegate_; }

    // Takes the keyboard (unless the delegate refuses); true when attached afterwards.
    bool attachWithIME();
    // Gives the keyboard back (unless the delegate refuses); true when detached afterwards.
    bool detachWithIME();
    bool isAttachedWithIME() const { return attached_; }

    // Text input: a line feed closes the keyboard instead of being typed.
    void insertText(const std::string& utf8) override;
    void deleteBackward() override;
    void didDetachWithIME() override;

    // Leaving the stage gives the keyboard back, so it never outlives the screen.
    void onExit() override;

protected:
    void refresh();
    void dispatcherDetach();

    std::string text_, placeholder_;
    Color3 textColour_ = colors::white;
    Color3 placeholderColour_{127, 127, 127};
    TextFieldDelegate* delegate_ = nullptr;
    bool attached_ = false;
};

}  // namespace kite
