/*
 * Maps a number in a range to the width of a fill picture, and maps touches back to numbers. Value
 * changes go through setValue, which clamps and then has applyFraction redraw the fill and move
 * the thumb. Touches arrive only while the slider is registered, which needs it to be both enabled
 * and on the stage; valueFromTouch then converts the finger's position and reports a real change
 * to the callback. The fill's full rectangle, saved at set-up, is the fixed scale for both
 * directions.
 */
#include "widgets/Slider.h"

#include <algorithm>

#include "core/Director.h"
#include "core/TouchDispatcher.h"

namespace kite {

Slider* Slider::create(const std::string& track, const std::string& fill, const std::string& thumb) {
    return createWithSprites(Sprite::create(track), Sprite::create(fill),
                             thumb.empty() ? nullptr : Sprite::create(thumb));
}

Slider* Slider::createWithSprites(Sprite* track, Sprite* fill, Sprite* thumb) {
    auto* s = new Slider();
    s->initWithSprites(track, fill, thumb);
    s->autorelease();
    return s;
}

bool Slider::initWithSprites(Sprite* track, Sprite* fill, Sprite* thumb) {
    if (!Node::init()) return false;
    setAnchorPoint(Vec2(0.5f, 0.5f));  // placed by its centre, like a sprite
    track_ = track ? track : Sprite::create();
    fill_ = fill ? fill : Sprite::create();
    thumb_ = thumb;
    // Saved before layout(), because applyFraction overwrites the fill's texture rectangle and the
    // full width could not be read back afterwards.
    fillRect_ = fill_->getTextureRect();
    addChild(track_.get(), 0);
    addChild(fill_.get(), 1);
    if (thumb_) addChild(thumb_.get(), 2);
    layout();
    return true;
}

void Slider::layout() {
    Size ts = track_->getContentSize();
    setContentSize(ts);
    track_->setAnchorPoint(Vec2(0, 0));
    track_->setPosition(0, 0);
    // The fill is centred on the track and grows from its left end.
    fill_->setAnchorPoint(Vec2(0, 0.5f));
    // Equal margins left and right: a 220 wide track with a 200 wide fill puts the fill's left end
    // at x = 10.
    fill_->setPosition((ts.width - fillRect_.size.width) / 2, ts.height / 2);
    if (thumb_) thumb_->setAnchorPoint(Vec2(0.5f, 0.5f));
    applyFraction();
}

float Slider::getFraction() const {
    // An empty range would divide by zero below.
    if (max_ <= min_) return 0;
    return std::clamp((value_ - min_) / (max_ - min_), 0.0f, 1.0f);
}

// Each mode also undoes what the other one changed, so switching modes leaves no leftover scale or
// crop. At fraction 0.25 a 200 wide fill is cut to 50 in Crop, or keeps its full rectangle at
// scale 0.25.
void Slider::applyFraction() {
    float f = getFraction();
    if (fillMode_ == FillMode::Crop) {
        fill_->setScaleX(1);
        fill_->setTextureRect(Rect(fillRect_.origin, Size(fillRect_.size.width * f, fillRect_.size.height)));
    } else {
        fill_->setTextureRect(fillRect_);
        fill_->setScaleX(f);
    }
    if (thumb_) thumb_->setPosition(getThumbPosition());
}

Vec2 Slider::getThumbPosition() const {
    Vec2 start = fill_->getPosition();
    // Uses the full width, not the fill's current one, which may already be cropped. With the fill
    // starting at 10 and 200 wide, fraction 0.25 gives x = 60.
    return {start.x + fillRect_.size.width * getFraction(), start.y};
}

void Slider::setMinimumValue(float v) {
    min_ = v;
    // The other end is pushed along so that min_ <= max_ holds, which std::clamp requires. Raising
    // the minimum to 5 on a 0..1 range gives 5..5 and a value of 5.
    if (max_ < min_) max_ = min_;
    setValue(value_);
}

void Slider::setMaximumValue(float v) {
    max_ = v;
    if (min_ > max_) min_ = max_;
    setValue(value_);
}

void Slider::setValue(float v) {
    // NaN would stick for ever; treat it as the minimum.
    value_ = v == v ? std::clamp(v, min_, max_) : min_;
    applyFraction();
}

void Slider::setFillMode(FillMode m) {
    fillMode_ = m;
    applyFraction();
}

void Slider::setThumbVisible(bool v) {
    if (thumb_) thumb_->setVisible(v);
}

bool Slider::isThumbVisible() const { return thumb_ && thumb_->isVisible(); }

// ---- Touch --------------------------------------------------------------------------

void Slider::setTouchEnabled(bool on) {
    touchEnabled_ = on;
    if (on && running_) registerTouch();
    // Switching off in the middle of a drag also ends the drag, since unregisterTouch clears
    // tracking_. Switching on while off the stage only sets the flag; onEnter registers later.
    if (!on) unregisterTouch();
}

void Slider::setTouchPriority(int p) {
    touchPriority_ = p;
    if (registered_) Director::get()->getTouchDispatcher()->setPriority(static_cast<TargetedTouchDelegate*>(this), p);
}

void Slider::registerTouch() {
    if (registered_) return;
    Director::get()->getTouchDispatcher()->addTargeted(this, this, touchPriority_, true);
    registered_ = true;
}

void Slider::unregisterTouch() {
    tracking_ = false;
    if (!registered_) return;
    registered_ = false;
    if (Director* d = Director::getIfExists()) d->getTouchDispatcher()->remove(static_cast<TargetedTouchDelegate*>(this));
}

void Slider::onEnter() {
    Node::onEnter();
    if (touchEnabled_) registerTouch();
}

void Slider::onExit() {
    unregisterTouch();
    Node::onExit();
}

// Inverse of getThumbPosition: with the fill from x = 10 and 200 wide, a touch at 60 gives 0.25,
// which is 10 in a 0..40 range. Touches beyond either end give the minimum or maximum.
void Slider::valueFromTouch(Touch* t) {
    Vec2 local = convertToNodeSpace(t->getLocation());
    float w = fillRect_.size.width;
    if (w <= 0) return;
    float f = std::clamp((local.x - fill_->getPositionX()) / w, 0.0f, 1.0f);
    float before = value_;
    setValue(min_ + f * (max_ - min_));
    // Compared after clamping, so a finger moving past the end does not repeat the callback.
    if (value_ != before && onChanged_) onChanged_(this, value_);
}

bool Slider::touchBegan(Touch* t) {
    // While one touch is followed, a second finger is refused.
    if (!touchEnabled_ || !running_ || tracking_) return false;
    for (const Node* n = this; n; n = n->getParent())
        if (!n->isVisible()) return false;
    Vec2 local = convertToNodeSpace(t->getLocation());
    // The thumb may stick out of the track; either one can be grabbed.
    Rect area(Vec2(), size_);
    if (thumb_ && thumb_->isVisible()) {
        Size th = thumb_->getContentSize();
        // Widened by half a thumb at each end, where the thumb's centre can stand. A 200x20 track
        // with a 40x40 thumb gives x from -20 to 220 and y from -10 to 30.
        area = Rect(-th.width / 2, std::min(0.0f, (size_.height - th.height) / 2), size_.width + th.width,
                    std::max(size_.height, th.height));
    }
    if (!area.contains(local)) return false;
    tracking_ = true;
    valueFromTouch(t);
    return true;
}

void Slider::touchMoved(Touch* t) {
    if (tracking_) valueFromTouch(t);
}

void Slider::touchEnded(Touch* t) {
    if (tracking_) valueFromTouch(t);
    tracking_ = false;
}

// Keeps the last value reached; the one from before the touch is not restored.
void Slider::touchCancelled(Touch*) { tracking_ = false; }

}  // namespace kite
