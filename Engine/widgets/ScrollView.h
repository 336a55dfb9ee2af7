#pragma once
// ScrollView: a window of viewSize onto a larger container node that the finger drags.
// Released with speed the content glides and slows down; dragged past its ends it
// stretches and springs back. The content offset is the container's position: (0, 0)
// shows the container's bottom-left corner at the view's bottom-left corner.
//
// Touch: a targeted handler (priority 0, not swallowing, by default) registered while the
// view is on the stage. A touch that moves less than kDragThreshold is a tap.

#include <cstdint>

#include "base/Ptr.h"
#include "core/Touch.h"
#include "scene/Node.h"

namespace kite {

class ScrollView;

class ScrollViewDelegate {
public:
    virtual ~ScrollViewDelegate() = default;
    // The content offset changed (drag, glide, bounce, animation or a direct set).
    virtual void scrollViewDidScroll(ScrollView* view) {}
};

enum class ScrollDirection { Horizontal, Vertical, Both };

class ScrollView : public Node, public TargetedTouchDelegate {
public:
    // Points a touch may wander before it counts as a drag.
    static constexpr float kDragThreshold = 8.0f;
    // Length of animated offset changes and of the spring back, in seconds.
    static constexpr float kAnimationDuration = 0.25f;

    // container: the scrolled node (a plain node is made when null).
    static ScrollView* create(Size viewSize, Node* container = nullptr);
    bool initWithViewSize(Size viewSize, Node* container = nullptr);

    void setViewSize(Size s);
    Size getViewSize() const { return viewSize_; }
    Node* getContainer() const { return container_.get(); }
    // The container's size decides how far the content can scroll.
    void setContainerSize(Size s);
    Size getContainerSize() const;

    virtual void setDirection(ScrollDirection d) { direction_ = d; }
    ScrollDirection getDirection() const { return direction_; }
    // Off: drags and glides stop hard at the ends.
    void setBounceable(bool b) { bounceable_ = b; }
    bool isBounceable() const { return bounceable_; }
    // Clips drawing to the view rectangle (on by default).
    void setClippingToBounds(bool c) { clipping_ = c; }
    bool isClippingToBounds() const { return clipping_; }

    Vec2 getContentOffset() const;
    // Moves the content; animated: eases there over kAnimationDuration. Stops any motion.
    void setContentOffset(Vec2 offset, bool animated = false);
    void setContentOffsetInDuration(Vec2 offset, float seconds);
    // Stops an animated change, a glide or a spring back where the content is now.
    void stopAnimatedContentOffset();
    // Offset that shows the container's top-right end (view size minus container size).
    Vec2 minContainerOffset() const;
    // Offset that shows the container's bottom-left end: (0, 0).
    Vec2 maxContainerOffset() const;

    bool isDragging() const { return dragging_; }
    bool isTouchMoved() const { return dragging_; }
    // Gliding, springing back or running an animated offset change.
    bool isScrolling() const { return motion_ != Motion::None; }

    // Not retained (usually the screen that owns the view).
    void setDelegate(ScrollViewDelegate* d) { delegate_ = d; }
    ScrollViewDelegate* getDelegate() const { return delegate_; }

    void setTouchEnabled(bool on);
    bool isTouchEnabled() const { return touchEnabled_; }
    void setTouchPriority(int p);
    int getTouchPriority() const { return touchPriority_; }
    void setSwallowsTouches(bool s);
    bool isSwallowsTouches() const { return swallows_; }

    bool touchBegan(Touch* t) override;
    void touchMoved(Touch* t) override;
    void touchEnded(Touch* t) override;
    void touchCancelled(Touch* t) override;
    void onEnter() override;
    void onExit() override;
    void visit(Renderer& r, const Affine& parentTransform, std::uint8_t parentOpacity) override;

protected:
    enum class Motion { None, Tracking, Gliding, Animating };

    // Hooks for subclasses, called after the offset moved and around touches.
    virtual void didScroll();
    // A touch began on the content (point in container space); not called when the touch
    // only stopped a running glide.
    virtual void pressBegan(Vec2 containerPoint) {}
    // The pressed touch turned into a drag, or was cancelled.
    virtual void pressCancelled() {}
    // The pressed touch ended without becoming a drag.
    virtual void pressEnded(Vec2 containerPoint) {}
    // Where the content may rest: per axis [lo, hi]. When the container is smaller than
    // the view the range is one point: the top (vertical) or left (horizontal) edge.
    virtual void restingRange(Vec2& lo, Vec2& hi) const;

    void moveTo(Vec2 offset);
    Vec2 clampToRest(Vec2 offset) const;
    void settle();
    void startMotion(Motion m);
    void step(float dt);
    void stepGlide(float dt);
    void registerTouch();
    void unregisterTouch();
    bool scrollsX() const { return direction_ != ScrollDirection::Vertical; }
    bool scrollsY() const { return direction_ != ScrollDirection::Horizontal; }

    Size viewSize_;
    Ptr<Node> container_;
    ScrollDirection direction_ = ScrollDirection::Both;
    bool bounceable_ = true, clipping_ = true;
    ScrollViewDelegate* delegate_ = nullptr;

    bool touchEnabled_ = true, registered_ = false, swallows_ = false;
    int touchPriority_ = 0;
    bool tracking_ = false;  // following one touch (others are left to other handlers)
    int touchId_ = 0;
    bool dragging_ = false, pressed_ = false;
    Vec2 touchStart_;  // in this node's space

    Motion motion_ = Motion::None;
    bool stepScheduled_ = false;
    Vec2 velocity_;   // points per second
    Vec2 pendingDrag_;  // drag movement since the last frame, for the velocity estimate
    float lastDt_ = 1.0f / 60;
    Vec2 animFrom_, animTo_;
    float animTime_ = 0, animDuration_ = 0;
};

}  // namespace kite
