// Interval actions that change one property of their target over a duration.
#include <cmath>

#include "actions/Action.h"
#include "base/Log.h"
#include "scene/Node.h"

namespace kite {

namespace {
// Turns progress into property values on a node: position, scale, opacity, colour, rotation, or a
// named value handed to a delegate. Most actions record the node's current state in
// startWithTarget() and compute each frame's value from that record in update(), so start must
// come before update and a restarted action begins from wherever the node is then. clone() and
// reverse() build new actions from the configured values, not from the recorded state.
std::uint8_t lerpByte(std::uint8_t a, std::uint8_t b, float t) {
    float v = static_cast<float>(a) + (static_cast<float>(b) - static_cast<float>(a)) * t;
    // Rounds to nearest instead of truncating: from 0 to 255 at t = 0.5 is 127.5, which becomes
    // 128.
    long r = std::lround(v);
    // Progress outside 0..1 can leave the byte range, and the cast would wrap it: 200 to 255 at t
    // = 1.5 gives 283, held at 255.
    return static_cast<std::uint8_t>(r < 0 ? 0 : (r > 255 ? 255 : r));
}
}  // namespace

// ---------------------------------------------------------------------------
// DelayTime

DelayTime* DelayTime::create(float d) {
    auto* a = new DelayTime();
    a->initWithDuration(d);
    return autoreleased(a);
}
DelayTime* DelayTime::clone() const { return DelayTime::create(duration_); }

// ---------------------------------------------------------------------------
// MoveBy / MoveTo

MoveBy* MoveBy::create(float d, Vec2 delta) {
    auto* a = new MoveBy();
    a->initWithDuration(d);
    a->delta_ = delta;
    return autoreleased(a);
}

void MoveBy::startWithTarget(Node* t) {
    ActionInterval::startWithTarget(t);
    // Both begin at the current position, so the first update sees no foreign movement.
    start_ = previous_ = t->getPosition();
}

void MoveBy::update(float t) {
    if (!target_) return;
    // Moves made by others meanwhile (another MoveBy) are kept: they shift the start.
    Vec2 current = target_->getPosition();
    // With delta 100, t = 0.5 puts the node at 50. If something else moves it to 60, start_
    // becomes 10, and t = 0.6 gives 70 instead of 60.
    start_ += current - previous_;
    Vec2 p = start_ + delta_ * t;
    target_->setPosition(p);
    // Must be the position just written; otherwise the next update would take this action's own
    // movement for someone else's and add it twice.
    previous_ = p;
}

MoveBy* MoveBy::clone() const { return MoveBy::create(duration_, delta_); }
MoveBy* MoveBy::reverse() const { return MoveBy::create(duration_, -delta_); }

MoveTo* MoveTo::create(float d, Vec2 pos) {
    auto* a = new MoveTo();
    a->initWithDuration(d);
    a->end_ = pos;
    return autoreleased(a);
}

void MoveTo::startWithTarget(Node* t) {
    MoveBy::startWithTarget(t);
    // The distance is known only now, because the node may have moved since create(). Each start
    // measures it again.
    delta_ = end_ - t->getPosition();
}

MoveTo* MoveTo::clone() const { return MoveTo::create(duration_, end_); }

// ---------------------------------------------------------------------------
// ScaleTo / ScaleBy

ScaleTo* ScaleTo::create(float d, float s) { return create(d, s, s); }

ScaleTo* ScaleTo::create(float d, float sx, float sy) {
    auto* a = new ScaleTo();
    a->initWithDuration(d);
    a->endX_ = sx;
    a->endY_ = sy;
    return autoreleased(a);
}

void ScaleTo::startWithTarget(Node* t) {
    ActionInterval::startWithTarget(t);
    startX_ = t->getScaleX();
    startY_ = t->getScaleY();
    // Stored as a difference so that update() is the same for absolute targets and for ScaleBy's
    // factors.
    deltaX_ = endX_ - startX_;
    deltaY_ = endY_ - startY_;
}

void ScaleTo::update(float t) {
    if (!target_) return;
    target_->setScaleX(startX_ + deltaX_ * t);
    target_->setScaleY(startY_ + deltaY_ * t);
}

ScaleTo* ScaleTo::clone() const { return ScaleTo::create(duration_, endX_, endY_); }

ScaleBy* ScaleBy::create(float d, float s) { return create(d, s, s); }

ScaleBy* ScaleBy::create(float d, float sx, float sy) {
    auto* a = new ScaleBy();
    a->initWithDuration(d);
    a->endX_ = sx;
    a->endY_ = sy;
    return autoreleased(a);
}

void ScaleBy::startWithTarget(Node* t) {
    // Records the starting scale. The deltas it computes treat endX_ and endY_ as absolute scales
    // and are replaced below.
    ScaleTo::startWithTarget(t);
    // endX_ / endY_ hold the factors here.
    deltaX_ = startX_ * endX_ - startX_;
    // A start of 2 with factor 1.5 gives a delta of 1 and ends at 3. The factors stay untouched,
    // so a second run multiplies again, from 3 to 4.5.
    deltaY_ = startY_ * endY_ - startY_;
}

ScaleBy* ScaleBy::clone() const { return ScaleBy::create(duration_, endX_, endY_); }

ScaleBy* ScaleBy::reverse() const {
    // The reciprocal undoes a factor: 4 becomes 0.25. Zero has no reciprocal and is passed on as 0
    // to avoid the division.
    return ScaleBy::create(duration_, endX_ != 0 ? 1 / endX_ : 0, endY_ != 0 ? 1 / endY_ : 0);
}

// ---------------------------------------------------------------------------
// FadeTo / FadeIn / FadeOut

FadeTo* FadeTo::create(float d, std::uint8_t opacity) {
    auto* a = new FadeTo();
    a->initWithDuration(d);
    a->to_ = opacity;
    return autoreleased(a);
}

void FadeTo::startWithTarget(Node* t) {
    ActionInterval::startWithTarget(t);
    // The fade begins at the opacity the node has now, whatever an earlier action left there.
    from_ = t->getOpacity();
}

void FadeTo::update(float t) {
    if (target_) target_->setOpacity(lerpByte(from_, to_, t));
}

FadeTo* FadeTo::clone() const { return FadeTo::create(duration_, to_); }

FadeIn* FadeIn::create(float d) {
    auto* a = new FadeIn();
    a->initWithDuration(d);
    // Only the end is fixed. A node that is already fully opaque shows no change, since the start
    // is not forced to 0.
    a->to_ = 255;
    return autoreleased(a);
}
FadeIn* FadeIn::clone() const { return FadeIn::create(duration_); }
// The reverse is the opposite fade and not a return to the earlier opacity: after fading in from
// 100, it goes down to 0.
FiniteTimeAction* FadeIn::reverse() const { return FadeOut::create(duration_); }

FadeOut* FadeOut::create(float d) {
    auto* a = new FadeOut();
    a->initWithDuration(d);
    a->to_ = 0;
    return autoreleased(a);
}
FadeOut* FadeOut::clone() const { return FadeOut::create(duration_); }
FiniteTimeAction* FadeOut::reverse() const { return FadeIn::create(duration_); }

// ---------------------------------------------------------------------------
// TintTo

TintTo* TintTo::create(float d, Color3 c) {
    auto* a = new TintTo();
    a->initWithDuration(d);
    a->to_ = c;
    return autoreleased(a);
}

void TintTo::startWithTarget(Node* t) {
    ActionInterval::startWithTarget(t);
    from_ = t->getColor();
}

void TintTo::update(float t) {
    if (!target_) return;
    // Channels are blended separately from the recorded colour, so rounding in one frame does not
    // build up in the next.
    target_->setColor(Color3{lerpByte(from_.r, to_.r, t), lerpByte(from_.g, to_.g, t), lerpByte(from_.b, to_.b, t)});
}

TintTo* TintTo::clone() const { return TintTo::create(duration_, to_); }

// ---------------------------------------------------------------------------
// RotateTo / RotateBy

RotateTo* RotateTo::create(float d, float degrees) {
    auto* a = new RotateTo();
    a->initWithDuration(d);
    a->dst_ = degrees;
    return autoreleased(a);
}

void RotateTo::startWithTarget(Node* t) {
    ActionInterval::startWithTarget(t);
    // The shorter way round.
    start_ = std::fmod(t->getRotation(), 360.0f);
    // From 350 to 10 the raw difference is -340; adding 360 makes it 20, and the node turns on to
    // 370, the same angle as 10. fmod keeps the sign of its first argument, hence a correction in
    // both directions. Whole turns in dst_ are dropped.
    diff_ = std::fmod(dst_ - start_, 360.0f);
    if (diff_ > 180) diff_ -= 360;
    if (diff_ < -180) diff_ += 360;
}

void RotateTo::update(float t) {
    if (target_) target_->setRotation(start_ + diff_ * t);
}

RotateTo* RotateTo::clone() const { return RotateTo::create(duration_, dst_); }

RotateBy* RotateBy::create(float d, float degrees) {
    auto* a = new RotateBy();
    a->initWithDuration(d);
    a->angle_ = degrees;
    return autoreleased(a);
}

void RotateBy::startWithTarget(Node* t) {
    ActionInterval::startWithTarget(t);
    // Not reduced to one turn, and neither is angle_, so 720 really turns the node twice.
    start_ = t->getRotation();
}

void RotateBy::update(float t) {
    // Computed from the recorded start, so a rotation set by others during the run is overwritten,
    // unlike the position in MoveBy.
    if (target_) target_->setRotation(start_ + angle_ * t);
}

RotateBy* RotateBy::clone() const { return RotateBy::create(duration_, angle_); }
RotateBy* RotateBy::reverse() const { return RotateBy::create(duration_, -angle_); }

// ---------------------------------------------------------------------------
// PropertyTween

PropertyTween* PropertyTween::create(float d, const std::string& key, float from, float to) {
    auto* a = new PropertyTween();
    a->initWithDuration(d);
    a->key_ = key;
    a->from_ = from;
    a->to_ = to;
    return autoreleased(a);
}

void PropertyTween::startWithTarget(Node* t) {
    ActionInterval::startWithTarget(t);
    // Only reported: the action still runs for its full duration, so a sequence around it keeps
    // its timing.
    if (!dynamic_cast<TweenDelegate*>(t)) log("kite: PropertyTween '%s' on a node that takes no tweens", key_.c_str());
}

void PropertyTween::update(float t) {
    // The cast also yields null for a null target_, so a stopped action and a node without the
    // interface are both covered by one check.
    auto* d = dynamic_cast<TweenDelegate*>(target_);
    if (!d) return;
    // At the end to_ is passed as it is, free of float rounding, and progress above 1 does not
    // overshoot it. The key tells the delegate which value is meant.
    d->updateTweenAction(t >= 1 ? to_ : from_ + (to_ - from_) * t, key_);
}

PropertyTween* PropertyTween::clone() const { return PropertyTween::create(duration_, key_, from_, to_); }

}  // namespace kite
