/*
 * Draws a modal log-in dialog from coloured boxes and labels, and reports one answer through one
 * of two callbacks. init() lays everything out once from the window size and keeps pointers to the
 * boxes, which touchEnded() later tests against the touch's position. A name button, the log-in
 * button and Return all end in pick(), the Cancel button in cancel(). Both go through close(),
 * whose closing_ flag makes later input do nothing while the panel waits to be removed.
 */
#include "Desktop/SandboxLoginPanel.h"

#include <algorithm>
#include <utility>

#include "actions/Action.h"
#include "core/Director.h"
#include "render/Label.h"

#include "Desktop/SandboxSocial.h"

using namespace kite;

namespace {

constexpr const char* kFont = "Helvetica";
constexpr const char* kBoldFont = "Helvetica-Bold";
// Facebook's blue for the names, a light panel like its dialog.
constexpr Color4 kShade{0, 0, 0, 170};
constexpr Color4 kPanel{246, 247, 250, 255};
constexpr Color4 kNameButton{59, 89, 152, 255};
constexpr Color4 kFieldBox{255, 255, 255, 255};
constexpr Color4 kFieldEdge{160, 168, 190, 255};
constexpr Color4 kLoginButton{66, 183, 42, 255};
constexpr Color4 kCancelButton{210, 212, 220, 255};
constexpr Color3 kDark{30, 34, 48};

// Counts UTF-8 characters by skipping continuation bytes (10xxxxxx): "é" is the two bytes C3 A9
// and counts as one.
std::size_t charCount(const std::string& s) {
    return static_cast<std::size_t>(
        std::count_if(s.begin(), s.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// A button: a coloured box with its text centred.
LayerColor* button(Node* parent, Color4 colour, float x, float y, float w, float h, const std::string& text,
                   float fontSize, Color3 textColour, bool bold) {
    LayerColor* b = LayerColor::create(colour, w, h);
    b->setPosition(Vec2(x, y));
    parent->addChild(b);
    if (Label* l = Label::create(text, bold ? kBoldFont : kFont, fontSize)) {
        l->setColor(textColour);
        l->setAnchorPoint(Vec2(0.5f, 0.5f));
        l->setPosition(Vec2(w / 2, h / 2));
        b->addChild(l);
    }
    return b;
}

}  // namespace

SandboxLoginPanel* SandboxLoginPanel::create(const std::vector<std::string>& names, PickFn onPick, CancelFn onCancel) {
    auto* p = new SandboxLoginPanel();
    // Clamping to names.size() keeps the end iterator inside a list shorter than kMaxNames.
    p->names_.assign(names.begin(), names.begin() + static_cast<long>(std::min(names.size(), kMaxNames)));
    p->onPick_ = std::move(onPick);
    p->onCancel_ = std::move(onCancel);
    if (!p->init()) {
        delete p;
        return nullptr;
    }
    p->autorelease();
    return p;
}

bool SandboxLoginPanel::init() {
    if (!Layer::init()) return false;
    Size win = Director::get()->getWinSize();
    setContentSize(win);
    addChild(LayerColor::create(kShade, win.width, win.height));

    // Everything in proportion to the window's width, so every bucket looks the same.
    const float w = win.width * 0.84f, pad = win.width * 0.035f, rowH = win.width * 0.09f, gap = win.width * 0.018f;
    const float font = win.width * 0.04f, titleFont = win.width * 0.05f;
    const float inner = w - 2 * pad;
    const float titleH = titleFont * 1.6f, hintH = font * 1.6f;
    const std::size_t rows = names_.size();
    // The fixed 3 rows are the field, log-in and Cancel. This sum must match the steps y takes
    // below: in a window 1000 wide with two names, h is 772 and Cancel ends up at y = 53, which is
    // pad (35) plus one gap (18). A new row needs a change in both places.
    const float h = pad + titleH + hintH + gap + static_cast<float>(rows) * (rowH + gap) + 3 * (rowH + gap) + pad;

    LayerColor* panel = LayerColor::create(kPanel, w, h);
    panel->setPosition(Vec2((win.width - w) / 2, (win.height - h) / 2));
    addChild(panel);

    float y = h - pad;  // from the top down
    if (Label* t = Label::create(kTitle, kBoldFont, titleFont)) {
        t->setColor(kDark);
        t->setAnchorPoint(Vec2(0.5f, 0.5f));
        t->setPosition(Vec2(w / 2, y - titleH / 2));
        panel->addChild(t);
    }
    y -= titleH;
    if (Label* t = Label::create(kHint, kFont, font)) {
        t->setColor(kDark);
        t->setAnchorPoint(Vec2(0.5f, 0.5f));
        t->setPosition(Vec2(w / 2, y - hintH / 2));
        panel->addChild(t);
    }
    y -= hintH + gap;
    for (const std::string& name : names_) {
        y -= rowH;
        nameButtons_.push_back(button(panel, kNameButton, pad, y, inner, rowH, name, font, colors::white, true));
        y -= gap;
    }

    y -= rowH;
    // The field with a thin edge around it.
    LayerColor* edge = LayerColor::create(kFieldEdge, inner, rowH);
    edge->setPosition(Vec2(pad, y));
    panel->addChild(edge);
    const float line = std::max(1.0f, win.width * 0.003f);
    fieldBox_ = LayerColor::create(kFieldBox, inner - 2 * line, rowH - 2 * line);
    fieldBox_->setPosition(Vec2(line, line));
    edge->addChild(fieldBox_);
    field_ = TextField::create(kPlaceholder, Size(inner - 2 * pad, 0), HAlign::Left, kFont, font);
    if (!field_) return false;
    field_->setTextColor(kDark);
    field_->setDelegate(this);
    field_->setAnchorPoint(Vec2(0, 0.5f));
    // The box already sits one line inside the edge, so subtracting line puts the text exactly pad
    // from the edge's left side, matching the width of inner - 2 * pad given above.
    field_->setPosition(Vec2(pad - line, fieldBox_->getContentSize().height / 2));
    fieldBox_->addChild(field_);
    y -= gap + rowH;
    login_ = button(panel, kLoginButton, pad, y, inner, rowH, kLoginText, font, colors::white, true);
    y -= gap + rowH;
    cancel_ = button(panel, kCancelButton, pad, y, inner, rowH, kCancelText, font, kDark, false);

    setTouchMode(TouchMode::OneByOne);
    setTouchPriority(kTouchPriority);
    // Swallowing works together with touchBegan() returning true for every touch: the panel claims
    // them all, including those that land on the shade.
    setSwallowsTouches(true);
    setTouchEnabled(true);
    return true;
}

void SandboxLoginPanel::onEnter() {
    Layer::onEnter();
    // A desktop has its keyboard at hand: typing goes to the field at once.
    if (!closing_) field_->attachWithIME();
}

bool SandboxLoginPanel::hit(LayerColor* b, Vec2 world) {
    if (!b) return false;
    Vec2 local = b->convertToNodeSpace(world);
    Size s = b->getContentSize();
    return Rect(0, 0, s.width, s.height).contains(local);
}

bool SandboxLoginPanel::touchBegan(Touch*) { return true; }

// Only the point of release counts: a press that slides off a button before it ends does not
// trigger it, and one that slides onto a button does.
void SandboxLoginPanel::touchEnded(Touch* touch) {
    if (closing_) return;
    Vec2 at = touch->getLocation();
    for (std::size_t i = 0; i < nameButtons_.size(); ++i)
        if (hit(nameButtons_[i], at)) {
            pick(names_[i]);
            return;
        }
    if (hit(fieldBox_, at)) field_->attachWithIME();
    else if (hit(login_, at)) submitTyped();
    else if (hit(cancel_, at)) cancel();
}

bool SandboxLoginPanel::onTextFieldInsertText(TextField* field, const char* text, std::size_t len) {
    std::string typed(text, len);
    if (typed == "\n") {
        submitTyped();
        return true;  // the keyboard stays for a blank name (a login has closed it already)
    }
    // True refuses the text. With 23 characters in the field one more makes 24 and is accepted; at
    // 24 the next is refused. A longer insertion that would pass the limit is refused whole, not
    // shortened.
    return charCount(field->getString()) + charCount(typed) > SandboxSocial::kMaxNameChars;
}

void SandboxLoginPanel::submitTyped() {
    if (closing_) return;
    std::string name = SandboxSocial::cleanName(field_->getString());
    if (name.empty()) return;
    pick(name);
}

void SandboxLoginPanel::pick(const std::string& name) {
    if (closing_) return;
    // Closing comes before the callback, so a callback that calls back into the panel finds
    // closing_ set and cannot cause a second answer. The name may be a reference into names_,
    // which is still there because removal is deferred.
    close();
    if (onPick_) onPick_(name);
}

void SandboxLoginPanel::cancel() {
    if (closing_) return;
    close();
    if (onCancel_) onCancel_();
}

void SandboxLoginPanel::close() {
    closing_ = true;
    // Gives up the keyboard at once, though the panel itself stays in the scene a little longer.
    field_->detachWithIME();
    // Off the touch dispatch that may be delivering this: at the next action update.
    runAction(RemoveSelf::create());
}
