#pragma once
// The game's paging scroll view: a clipped window onto a larger content node (the
// container) that follows one finger, keeps gliding at the release speed after the finger
// lifts, may pass its edges by a bounce margin of a fifth of the view, springs back to the
// edge, and otherwise settles on one of two pages (offsets 0 and -768, one design width).
// A delegate hears every move of the content and is told to hide its arrow buttons while a
// drag is in progress and to bring them back once the pages settle.
//
// Touches: a targeted handler at priority 0 that does not swallow, so the menus inside
// (priority -128) see touches first; a ScrollableMenu hands a drag over to the view.
// Main thread only. The glide and the animated-scroll notifications are per-frame timers.

#include <vector>

#include "base/Ptr.h"
#include "base/Types.h"
#include "core/Touch.h"
#include "scene/Layer.h"

class QVScrollView;

class QVScrollViewDelegate {
public:
    virtual ~QVScrollViewDelegate() = default;
    // The content moved.
    virtual void scrollViewDidScroll(QVScrollView* view) = 0;
    // A pinch was applied (the scale itself never changes).
    virtual void scrollViewDidZoom(QVScrollView* view) = 0;
    // The user is dragging the content.
    virtual void disableArrowButtons() = 0;
    // The content has started to settle on its page.
    virtual void EnableArrowButtons() = 0;
};

class QVScrollView : public kite::Layer {
public:
    enum Direction { kHorizontal = 0, kVertical = 1, kBoth = 2 };

    // The content may pass its limits by this fraction of the view size on each axis.
    static constexpr float kBounceFraction = 0.2f;
    // Animated offsets and the spring-back take this long.
    static constexpr float kAnimatedScrollSeconds = 0.15f;
    // The page snap after a glide.
    static constexpr float kPageSnapSeconds = 0.3f;
    // The delegate's arrows come back this long after settling begins.
    static constexpr float kArrowsBackSeconds = 0.2f;
    // The two page offsets are 0 and -kPageWidth.
    static constexpr float kPageWidth = 768;
    // A glide whose per-frame step is at most this on both axes stops.
    static constexpr float kStopDistance = 1.5f;

    // A view of viewSize over container (none: an empty layer of its own), released at the
    // end of the frame unless kept; nullptr when set-up fails.
    static QVScrollView* create(kite::Size viewSize, kite::Node* container = nullptr);
    static QVScrollView* viewWithViewSize(kite::Size viewSize, kite::Node* container = nullptr);
    // A 200 x 200 view with its own container.
    static QVScrollView* create();

    QVScrollView();
    ~QVScrollView() override;
    bool init() override;
    bool initWithViewSize(kite::Size viewSize, kite::Node* container);

    // 0 horizontal, 1 vertical, 2 both.
    virtual void setDirection(int direction);
    int getDirection() const { return direction; }

    void setViewSize(kite::Size size);
    kite::Size getViewSize() const { return viewSize; }
    // Removes every child with clean-up and installs node as the container.
    void setContainer(kite::Node* node);
    kite::Node* getContainer() const { return container; }
    void setBounceable(bool b) { bounceable = b; }
    bool isBounceable() const { return bounceable; }
    void setClippingToBounds(bool c) { clippingToBounds = c; }
    bool isClippingToBounds() const { return clippingToBounds; }
    void setDelegate(QVScrollViewDelegate* d) { delegate = d; }
    QVScrollViewDelegate* getDelegate() const { return delegate; }
    bool isDragging() const { return dragging; }
    bool isTouchMoved() const { return touchHasMoved; }

    // The container's content size; setting it recomputes the insets.
    void setContentSize(kite::Size size) override;
    kite::Size getContentSize() const;
    // Moves the content. animated: over 0.15 s. Otherwise at once (clamped to the content
    // limits when the view does not bounce) and the delegate hears of it.
    void setContentOffset(kite::Vec2 offset, bool animated = false);
    // Moves the content to offset over seconds; the delegate hears of every frame of it
    // until a drag starts.
    void setContentOffsetInDuration(kite::Vec2 offset, float seconds);
    kite::Vec2 getContentOffset() const;
    // The content offsets at the edges, and the limits while dragging or gliding.
    kite::Vec2 maxContainerOffset() const;
    kite::Vec2 minContainerOffset() const;
    kite::Vec2 getMaxInset() const { return maxInset; }
    kite::Vec2 getMinInset() const { return minInset; }
    void updateInset();

    // Zoom about the pinch midpoint (or the view centre), clamped to [minScale, maxScale].
    void setZoomScale(float scale);
    float getZoomScale() const;

    // The view's rectangle in world space.
    kite::Rect viewRect() const;

    void setTouchEnabled(bool enabled) override;
    void registerWithTouchDispatcher() override;
    bool touchBegan(kite::Touch* touch) override;
    void touchMoved(kite::Touch* touch) override;
    void touchEnded(kite::Touch* touch) override;
    void touchCancelled(kite::Touch* touch) override;

    // The container honours its anchor and gets anchor (0, 0); anything else goes into the
    // container. Without z or tag the child's own are used.
    void addChild(kite::Node* child) override;
    void addChild(kite::Node* child, int z) override;
    void addChild(kite::Node* child, int z, int tag) override;

    void disableArrowButtons();
    void enableArrowButtons();

    // Per frame after a release: the content keeps moving by the last drag step.
    void deaccelerateScrolling(float dt);
    // Springs back into the content limits, or snaps to a page when already inside.
    void relocateContainer(bool animated);
    void updateContainerPositiion();
    void performedAnimatedScroll(float dt);
    void stoppedAnimatedScroll();

    void onExit() override;
    void visit(kite::Renderer& r, const kite::Affine& parentTransform, std::uint8_t parentOpacity) override;

    // --- Fields, in order ---------------------------------------------------------------
    kite::Node* container = nullptr;  // a child of the view
    QVScrollViewDelegate* delegate = nullptr;  // not owned
    int direction = kBoth;
    bool dragging = false;
    // The current drag has moved (the touch handler has the shorter name).
    bool touchHasMoved = false;
    kite::Vec2 maxInset;
    kite::Vec2 minInset;
    bool bounceable = true;
    bool clippingToBounds = true;
    kite::Vec2 scrollDistance;
    kite::Vec2 touchPoint;
    float touchLength = 0;
    std::vector<kite::Ptr<kite::Touch>> touches;
    kite::Size viewSize;
    float minScale = 1, maxScale = 1;
    kite::Vec2 touchStartOffset;
    kite::Vec2 touchEndOffset;

private:
    void installContainer(kite::Node* node);
    bool isTracked(kite::Touch* touch) const;
    void forget(kite::Touch* touch);
    kite::Vec2 clampedToInsets(kite::Vec2 p, kite::Vec2 lo, kite::Vec2 hi) const;
};
