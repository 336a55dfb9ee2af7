/*
 * Scrolls a container node inside a fixed view by moving its position, which is the content offset
 * itself. The field motion_ says who drives the offset: a finger (Tracking), the release speed
 * (Gliding) or a timed move (Animating). One scheduled step serves all three and unschedules
 * itself when motion_ is None. Touches move the content at once, while step samples their speed,
 * and settle brings content past an end back into the resting range. Code that calls moveTo must
 * expect the delegate to run and change the motion.
 */
#include "widgets/ScrollView.h"

#include <algorithm>
#include <cmath>

#include "core/Director.h"
#include "core/TouchDispatcher.h"
#include "render/Renderer.h"

namespace kite {

namespace {

constexpr const char* kStepKey = "kite.scrollview.step";
// Glide slow-down per second inside the range (about 5% per frame at 60 Hz) and past an
// end, where the content should come to rest quickly before springing back.
constexpr float kFriction = 3.0f;
constexpr float kEdgeBrake = 20.0f;
// Below this a glide is over (points per second).
constexpr float kStopSpeed = 15.0f;
constexpr float kMaxSpeed = 8000.0f;
// Weight of the newest per-frame sample in the release velocity.
constexpr float kVelocityWeight = 0.7f;

}  // namespace

ScrollView* ScrollView::create(Size viewSize, Node* container) {
    auto* v = new ScrollView();
    v->initWithViewSize(viewSize, container);
    v->autorelease();
    return v;
}

bool ScrollView::initWithViewSize(Size viewSize, Node* container) {
    if (!Node::init()) return false;
    container_ = container ? container : Node::create();
    // With the anchor at the lower left, the container's position is its corner, which the offset
    // arithmetic below relies on.
    container_->setAnchorPoint(Vec2(0, 0));
    container_->setPosition(0, 0);
    addChild(container_.get());
    setViewSize(viewSize);
    return true;
}

void ScrollView::setViewSize(Size s) {
    viewSize_ = s;
    setContentSize(s);
}

void ScrollView::setContainerSize(Size s) { container_->setContentSize(s); }

// Includes the container's scale, so content 200 wide at scale 1.5 scrolls as 300.
Size ScrollView::getContainerSize() const {
    Size s = container_->getContentSize();
    return {s.width * container_->getScaleX(), s.height * container_->getScaleY()};
}

// ---- Offsets --------------------------------------------------------------------------

Vec2 ScrollView::getContentOffset() const { return container_->getPosition(); }

// The offset at which the content's far edges meet the view's: a view 100 wide over content 300
// wide gives -200. Content smaller than the view gives a positive value, which restingRange sorts
// out.
Vec2 ScrollView::minContainerOffset() const {
    Size c = getContainerSize();
    return {viewSize_.width - c.width, viewSize_.height - c.height};
}

Vec2 ScrollView::maxContainerOffset() const { return {0, 0}; }

// Makes lo <= hi on both axes, which std::clamp requires. For a view 480 high and content 300
// high, lo.y is 180 and hi.y rises from 0 to 180, leaving one resting point with the tops aligned.
void ScrollView::restingRange(Vec2& lo, Vec2& hi) const {
    lo = minContainerOffset();
    hi = maxContainerOffset();
    if (lo.x > hi.x) lo.x = hi.x;  // short content rests at the left
    if (lo.y > hi.y) hi.y = lo.y;  // and at the top
}

Vec2 ScrollView::clampToRest(Vec2 offset) const {
    Vec2 lo, hi;
    restingRange(lo, hi);
    if (scrollsX()) offset.x = std::clamp(offset.x, lo.x, hi.x);
    if (scrollsY()) offset.y = std::clamp(offset.y, lo.y, hi.y);
    return offset;
}

// The offset is not clamped, so a caller can place content past an end.
void ScrollView::setContentOffset(Vec2 offset, bool animated) {
    if (animated) {
        setContentOffsetInDuration(offset, kAnimationDuration);
        return;
    }
    // Tracking is kept so that a finger already on the view can go on dragging from the new place.
    if (motion_ != Motion::Tracking) motion_ = Motion::None;
    velocity_ = {};
    moveTo(offset);
}

void ScrollView::setContentOffsetInDuration(Vec2 offset, float seconds) {
    // Written as a negation so that NaN also takes the immediate path instead of reaching the
    // division in step.
    if (!(seconds > 0)) {
        setContentOffset(offset, false);
        return;
    }
    animFrom_ = getContentOffset();
    animTo_ = offset;
    animTime_ = 0;
    animDuration_ = seconds;
    velocity_ = {};
    startMotion(Motion::Animating);
}

void ScrollView::stopAnimatedContentOffset() {
    // Only the motion is cleared; the next step sees None and unschedules itself.
    if (motion_ == Motion::Gliding || motion_ == Motion::Animating) motion_ = Motion::None;
    velocity_ = {};
}

void ScrollView::moveTo(Vec2 offset) {
    // Without a change there is no callback, so the delegate hears only of real movement.
    if (offset == container_->getPosition()) return;
    container_->setPosition(offset);
    didScroll();
}

void ScrollView::didScroll() {
    if (delegate_) delegate_->scrollViewDidScroll(this);
}

// ---- Motion ---------------------------------------------------------------------------

void ScrollView::startMotion(Motion m) {
    motion_ = m;
    // The running step reads motion_ anew each frame, so switching motion needs no second
    // schedule.
    if (stepScheduled_) return;
    stepScheduled_ = true;
    schedule([this](float dt) { step(dt); }, kStepKey);
}

// Does nothing to the offset if it is already in range; otherwise it starts a timed move back.
// Callers that end a touch set motion_ to None first, since Tracking is left standing here.
void ScrollView::settle() {
    Vec2 now = getContentOffset();
    Vec2 rest = clampToRest(now);
    if (rest == now) {
        if (motion_ != Motion::Tracking) motion_ = Motion::None;
        return;
    }
    setContentOffsetInDuration(rest, kAnimationDuration);
}

void ScrollView::step(float dt) {
    if (dt > 0) lastDt_ = dt;
    switch (motion_) {
        case Motion::None: break;
        case Motion::Tracking:
            // Sampled once per frame: touches carry no time of their own.
            if (dt > 0) velocity_ = velocity_ * (1 - kVelocityWeight) + (pendingDrag_ / dt) * kVelocityWeight;
            pendingDrag_ = {};
            break;
        case Motion::Gliding: stepGlide(dt); break;
        case Motion::Animating: {
            animTime_ += dt;
            float t = std::min(1.0f, animTime_ / animDuration_);
            // Halfway through the time, e is 1 - 0.25, so 75% of the way is done.
            float e = 1 - (1 - t) * (1 - t);  // ease out: quick start, soft landing
            // The end uses animTo_ itself, so rounding cannot leave the content slightly off
            // target.
            Vec2 p = t >= 1 ? animTo_ : animFrom_ + (animTo_ - animFrom_) * e;
            // Cleared before moveTo, because the delegate called from there may start a new motion
            // that must not be overwritten.
            if (t >= 1) motion_ = Motion::None;
            moveTo(p);
            break;
        }
    }
    if (motion_ == Motion::None && stepScheduled_) {
        stepScheduled_ = false;
        unschedule(kStepKey);
    }
}

// Advances both axes by one frame, then ends the glide once it is slow. At 60 Hz a release at 600
// points per second travels about 200 points if it meets no end.
void ScrollView::stepGlide(float dt) {
    Vec2 lo, hi;
    restingRange(lo, hi);
    Vec2 p = getContentOffset();
    auto axis = [&](bool scrolls, float& x, float& v, float low, float high, float extent) {
        if (!scrolls) {
            v = 0;
            return;
        }
        x += v * dt;
        float over = x < low ? x - low : (x > high ? x - high : 0);
        if (over == 0) {
            // The exponential makes the slow-down depend on time, not on the number of frames.
            v *= std::exp(-kFriction * dt);
        } else if (!bounceable_) {
            x = std::clamp(x, low, high);
            v = 0;
        } else {
            v *= std::exp(-kEdgeBrake * dt);
            // Never further than half a view past an end.
            float limit = extent * 0.5f;
            if (std::fabs(over) > limit) {
                x = over > 0 ? high + limit : low - limit;
                v = 0;
            }
        }
    };
    axis(scrollsX(), p.x, velocity_.x, lo.x, hi.x, viewSize_.width);
    axis(scrollsY(), p.y, velocity_.y, lo.y, hi.y, viewSize_.height);
    moveTo(p);
    // motion_ is tested again because the delegate may have replaced the glide during moveTo.
    if (motion_ == Motion::Gliding && velocity_.length() < kStopSpeed) {
        velocity_ = {};
        motion_ = Motion::None;
        settle();
    }
}

// ---- Touch ----------------------------------------------------------------------------

void ScrollView::setTouchEnabled(bool on) {
    touchEnabled_ = on;
    // A view that is not running yet only stores the flag; onEnter registers it later.
    if (on && running_) registerTouch();
    if (!on) unregisterTouch();
}

void ScrollView::setTouchPriority(int p) {
    touchPriority_ = p;
    if (registered_) Director::get()->getTouchDispatcher()->setPriority(static_cast<TargetedTouchDelegate*>(this), p);
}

void ScrollView::setSwallowsTouches(bool s) {
    if (s == swallows_) return;
    swallows_ = s;
    if (registered_) {
        // The dispatcher fixes swallowing at registration.
        unregisterTouch();
        registerTouch();
    }
}

void ScrollView::registerTouch() {
    if (registered_) return;
    Director::get()->getTouchDispatcher()->addTargeted(this, this, touchPriority_, swallows_);
    registered_ = true;
}

void ScrollView::unregisterTouch() {
    // Cleared even when nothing is registered, so no half-finished touch survives.
    tracking_ = dragging_ = pressed_ = false;
    if (!registered_) return;
    registered_ = false;
    // getIfExists avoids creating a Director just to unregister from it.
    if (Director* d = Director::getIfExists()) d->getTouchDispatcher()->remove(static_cast<TargetedTouchDelegate*>(this));
}

void ScrollView::onEnter() {
    Node::onEnter();
    if (touchEnabled_) registerTouch();
}

void ScrollView::onExit() {
    // Read before unregisterTouch, which clears pressed_; otherwise the press would never be
    // cancelled.
    bool wasPressed = pressed_;
    unregisterTouch();
    if (wasPressed) pressCancelled();
    // A screen left mid-bounce comes back at rest.
    if (motion_ != Motion::None) {
        motion_ = Motion::None;
        velocity_ = {};
        moveTo(clampToRest(getContentOffset()));
    }
    Node::onExit();
}

// Returning true claims the touch. A second finger is refused while one is tracked, as is a touch
// outside the view or under a hidden ancestor.
bool ScrollView::touchBegan(Touch* t) {
    if (!touchEnabled_ || !running_ || tracking_) return false;
    for (const Node* n = this; n; n = n->getParent())
        if (!n->isVisible()) return false;
    Vec2 local = convertToNodeSpace(t->getLocation());
    if (!Rect(Vec2(), viewSize_).contains(local)) return false;
    tracking_ = true;
    touchId_ = t->getId();
    touchStart_ = local;
    dragging_ = false;
    // A touch that catches moving content only stops it; it is not a tap.
    bool wasMoving = motion_ == Motion::Gliding || motion_ == Motion::Animating;
    velocity_ = {};
    pendingDrag_ = {};
    startMotion(Motion::Tracking);
    pressed_ = !wasMoving;
    if (pressed_) pressBegan(container_->convertToNodeSpace(t->getLocation()));
    return true;
}

void ScrollView::touchMoved(Touch* t) {
    if (!tracking_ || t->getId() != touchId_) return;
    Vec2 local = convertToNodeSpace(t->getLocation());
    if (!dragging_) {
        // Movement within the threshold is still a possible tap and leaves the content in place.
        if ((local - touchStart_).length() <= kDragThreshold) return;
        dragging_ = true;
        if (pressed_) {
            pressed_ = false;
            pressCancelled();
        }
    }
    // Measured from the previous location, not from touchStart_, so the content does not jump by
    // the whole threshold when the drag begins.
    Vec2 delta = local - convertToNodeSpace(t->getPreviousLocation());
    if (!scrollsX()) delta.x = 0;
    if (!scrollsY()) delta.y = 0;
    Vec2 lo, hi;
    restingRange(lo, hi);
    Vec2 now = getContentOffset();
    Vec2 p = now + delta;
    // Past an end the content follows the finger at half speed (or not at all).
    auto resist = [&](float& x, float from, float d, float low, float high) {
        if (x >= low && x <= high) return;
        // At an end of 0, a drag of 10 moves the content by 5. Half of the event's whole movement
        // is used, even for the part before the end.
        x = bounceable_ ? from + d * 0.5f : std::clamp(x, low, high);
    };
    resist(p.x, now.x, delta.x, lo.x, hi.x);
    resist(p.y, now.y, delta.y, lo.y, hi.y);
    // Adds the movement really applied, so resistance also lowers the release speed. step or
    // touchEnded consumes it.
    pendingDrag_ += p - now;
    moveTo(p);
}

void ScrollView::touchEnded(Touch* t) {
    if (!tracking_ || t->getId() != touchId_) return;
    tracking_ = false;
    if (dragging_) {
        dragging_ = false;
        // Movement since the last frame counts as one more sample.
        if (!(pendingDrag_ == Vec2()))
            velocity_ = velocity_ * (1 - kVelocityWeight) + (pendingDrag_ / lastDt_) * kVelocityWeight;
        pendingDrag_ = {};
        float speed = velocity_.length();
        // Scaling the whole vector caps the speed but keeps the direction.
        if (speed > kMaxSpeed) velocity_ = velocity_ * (kMaxSpeed / speed);
        if (velocity_.length() > kStopSpeed) {
            startMotion(Motion::Gliding);
        } else {
            velocity_ = {};
            motion_ = Motion::None;
            settle();
        }
        return;
    }
    bool wasPressed = pressed_;
    pressed_ = false;
    // settle must not see Tracking, or a touch on content at rest would leave that motion running.
    motion_ = Motion::None;
    settle();  // the content may have been caught past an end
    if (wasPressed) pressEnded(container_->convertToNodeSpace(t->getLocation()));
}

void ScrollView::touchCancelled(Touch* t) {
    if (!tracking_ || t->getId() != touchId_) return;
    tracking_ = dragging_ = false;
    if (pressed_) {
        pressed_ = false;
        pressCancelled();
    }
    // A cancelled touch never flings: the speed is dropped and the content only returns to its
    // range.
    velocity_ = {};
    motion_ = Motion::None;
    settle();
}

// ---- Drawing --------------------------------------------------------------------------

void ScrollView::visit(Renderer& r, const Affine& parentTransform, std::uint8_t parentOpacity) {
    if (!visible_) return;
    if (!clipping_) {
        Node::visit(r, parentTransform, parentOpacity);
        return;
    }
    Affine world = parentTransform * nodeToParentTransform();
    // The view's rectangle in world space limits what the children draw. It must be popped after
    // them, or later nodes would be clipped too.
    r.pushScissor(world.applyRect(Rect(Vec2(), viewSize_)));
    Node::visit(r, parentTransform, parentOpacity);
    r.popScissor();
}

}  // namespace kite
