/*
 * Scrolls a container node inside a clipped window and settles it on one of two pages. The content
 * offset is the container's position, so content larger than the view runs from a negative minimum
 * up to 0. A drag leaves its last step in scrollDistance; after release deaccelerateScrolling
 * repeats it per frame, and relocateContainer then springs back or snaps to a page. The insets
 * derive from view size, content size and scale, so a change to one of these must be followed by
 * updateInset.
 */
#include "Classes/QVScrollView.h"

#include <algorithm>
#include <cmath>

#include "actions/Action.h"
#include "core/Director.h"
#include "core/TouchDispatcher.h"
#include "render/Renderer.h"

#include "Classes/QVLog.h"

using namespace kite;

namespace {

// Upper bound first, then the lower one: when the content is smaller than the view the
// lower bound wins, as it does for the edges.
float clampAxis(float v, float lo, float hi) { return std::max(std::min(v, hi), lo); }

}  // namespace

// --- Creation -------------------------------------------------------------------------

QVScrollView* QVScrollView::create(Size size, Node* node) {
    auto* view = new QVScrollView();
    if (!view->initWithViewSize(size, node)) {
        view->release();
        return nullptr;
    }
    view->autorelease();
    return view;
}

QVScrollView* QVScrollView::viewWithViewSize(Size size, Node* node) { return create(size, node); }

QVScrollView* QVScrollView::create() {
    auto* view = new QVScrollView();
    if (!view->init()) {
        view->release();
        return nullptr;
    }
    view->autorelease();
    return view;
}

QVScrollView::QVScrollView() = default;

QVScrollView::~QVScrollView() = default;

bool QVScrollView::init() { return initWithViewSize(Size(200, 200), nullptr); }

bool QVScrollView::initWithViewSize(Size size, Node* node) {
    if (!Layer::init()) return false;
    if (!node) {
        node = Layer::create();
        if (!node) return false;
    }
    // Comes before setViewSize because updateInset does nothing without a container.
    installContainer(node);
    setViewSize(size);
    setTouchEnabled(true);
    // Set-up resets the delegate and the options below, so values assigned earlier are lost.
    delegate = nullptr;
    bounceable = true;
    clippingToBounds = true;
    direction = kBoth;
    touchLength = 0;
    minScale = maxScale = 1;
    Layer::addChild(container);
    return true;
}

// Puts the content's lower left corner on the view's own, as the offset limits assume. Callers
// still have to add the node as a child and refresh the insets.
void QVScrollView::installContainer(Node* node) {
    container = node;
    container->ignoreAnchorPointForPosition(false);
    container->setAnchorPoint(Vec2(0, 0));
    container->setPosition(Vec2(0, 0));
}

// --- Properties -----------------------------------------------------------------------

void QVScrollView::setDirection(int d) { direction = d; }

void QVScrollView::setViewSize(Size size) {
    viewSize = size;
    // Qualified on purpose: the class's own setContentSize would resize the container instead of
    // the view.
    Layer::setContentSize(size);
    updateInset();
}

void QVScrollView::setContainer(Node* node) {
    if (!node) return;
    // If node is the present container, the view may hold its last reference; without this one
    // removeAllChildren could destroy it before it is installed again.
    Ptr<Node> keep(node);
    removeAllChildren(true);
    installContainer(node);
    Layer::addChild(container);
    setViewSize(viewSize);
}

void QVScrollView::setContentSize(Size size) {
    // Layer set-up sizes the layer itself before there is a container.
    if (!container) {
        Layer::setContentSize(size);
        return;
    }
    container->setContentSize(size);
    updateInset();
}

Size QVScrollView::getContentSize() const { return container ? container->getContentSize() : Size(); }

Vec2 QVScrollView::maxContainerOffset() const { return Vec2(0, 0); }

// A view 768 wide over content 1536 wide gives 768 - 1536 = -768, and at scale 2 it gives 768 -
// 3072 = -2304. Content smaller than the view gives a positive minimum, above the maximum of 0;
// clampAxis then favours the minimum.
Vec2 QVScrollView::minContainerOffset() const {
    if (!container) return Vec2(0, 0);
    Size c = container->getContentSize();
    return Vec2(viewSize.width - c.width * container->getScaleX(), viewSize.height - c.height * container->getScaleY());
}

// With a view 768 wide over content 1536 wide the margin is 768 * 0.2 = 153.6, so x may run from
// -921.6 to 153.6.
void QVScrollView::updateInset() {
    if (!container) return;
    Vec2 margin(viewSize.width * kBounceFraction, viewSize.height * kBounceFraction);
    maxInset = maxContainerOffset() + margin;
    minInset = minContainerOffset() - margin;
}

Vec2 QVScrollView::clampedToInsets(Vec2 p, Vec2 lo, Vec2 hi) const {
    return Vec2(clampAxis(p.x, lo.x, hi.x), clampAxis(p.y, lo.y, hi.y));
}

// --- Offsets --------------------------------------------------------------------------

void QVScrollView::setContentOffset(Vec2 offset, bool animated) {
    if (animated) {
        setContentOffsetInDuration(offset, kAnimatedScrollSeconds);
        return;
    }
    // Applies to the immediate path alone. An animated offset is used as given, so its caller must
    // choose one inside the limits.
    if (!bounceable) offset = clampedToInsets(offset, minContainerOffset(), maxContainerOffset());
    container->setPosition(offset);
    if (delegate) delegate->scrollViewDidScroll(this);
}

// MoveTo sets the container's position without going through setContentOffset, so a per-frame
// timer reports the movement to the delegate. The callback closing the sequence stops that timer.
void QVScrollView::setContentOffsetInDuration(Vec2 offset, float seconds) {
    container->runAction(Sequence::create(MoveTo::create(seconds, offset),
                                          CallFunc::create(this, selCall(&QVScrollView::stoppedAnimatedScroll))));
    schedule(selUpdate(&QVScrollView::performedAnimatedScroll));
}

Vec2 QVScrollView::getContentOffset() const { return container ? container->getPosition() : Vec2(); }

void QVScrollView::performedAnimatedScroll(float) {
    if (dragging) {
        unschedule(selUpdate(&QVScrollView::performedAnimatedScroll));
        return;
    }
    if (delegate) delegate->scrollViewDidScroll(this);
}

void QVScrollView::stoppedAnimatedScroll() { unschedule(selUpdate(&QVScrollView::performedAnimatedScroll)); }

// --- Zoom -----------------------------------------------------------------------------

void QVScrollView::setZoomScale(float scale) {
    // With both bounds at 1, as set-up leaves them, the result is 1 whatever is asked for.
    scale = clampAxis(scale, minScale, maxScale);
    Vec2 centre = touchLength == 0 ? Vec2(viewSize.width / 2, viewSize.height / 2) : touchPoint;
    // The point under the centre stays where it is.
    Vec2 before = container->convertToNodeSpace(convertToWorldSpace(centre));
    container->setScale(scale);
    Vec2 after = convertToNodeSpace(container->convertToWorldSpace(before));
    updateInset();
    if (delegate) delegate->scrollViewDidZoom(this);
    // Scaling about the container's corner shifts the chosen point, and this moves it back: with
    // centre.x 384 and after.x 500 the content moves by -116.
    setContentOffset(getContentOffset() + (centre - after), false);
}

float QVScrollView::getZoomScale() const { return container ? container->getScale() : 1; }

// --- Touches --------------------------------------------------------------------------

Rect QVScrollView::viewRect() const { return nodeToWorldTransform().applyRect(Rect(Vec2(), viewSize)); }

void QVScrollView::setTouchEnabled(bool enabled) {
    Layer::setTouchEnabled(enabled);
    // touchBegan refuses touches while touchHasMoved is set or two are held, so an interrupted
    // drag must not leave that state behind.
    if (!enabled) {
        dragging = false;
        touchHasMoved = false;
        touches.clear();
    }
}

void QVScrollView::registerWithTouchDispatcher() {
    Director::get()->getTouchDispatcher()->addTargeted(this, this, 0, false);
}

bool QVScrollView::isTracked(Touch* touch) const {
    return std::any_of(touches.begin(), touches.end(), [touch](const Ptr<Touch>& t) { return t.get() == touch; });
}

void QVScrollView::forget(Touch* touch) {
    touches.erase(std::remove_if(touches.begin(), touches.end(), [touch](const Ptr<Touch>& t) { return t.get() == touch; }),
                  touches.end());
}

bool QVScrollView::touchBegan(Touch* touch) {
    if (!isVisible() || !touch) return false;
    // At most two fingers are followed, and a second is refused once the first has moved, so a
    // drag cannot turn into a pinch.
    if (touches.size() >= 2 || touchHasMoved || !viewRect().contains(touch->getLocation())) return false;
    if (!isTracked(touch)) touches.emplace_back(touch);
    if (touches.size() == 1) {
        touchPoint = convertToNodeSpace(touch->getLocation());
        touchHasMoved = false;
        // Also stops a glide still under way: deaccelerateScrolling sees the flag on its next
        // frame and unschedules itself.
        dragging = true;
        scrollDistance = Vec2(0, 0);
        touchLength = 0;
    } else if (touches.size() == 2) {
        Vec2 a = touches[0]->getLocation(), b = touches[1]->getLocation();
        touchPoint = convertToNodeSpace((a + b) * 0.5f);
        touchLength = container->convertToNodeSpace(a).distance(container->convertToNodeSpace(b));
        dragging = false;
    }
    // updateContainerPositiion compares this with the offset at release to find the drag's
    // direction.
    touchStartOffset = getContentOffset();
    return true;
}

void QVScrollView::touchMoved(Touch* touch) {
    if (!isVisible() || !touch || !isTracked(touch)) return;
    disableArrowButtons();
    if (touches.size() == 1 && dragging) {
        touchHasMoved = true;
        Vec2 now = convertToNodeSpace(touch->getLocation());
        Vec2 move = now - touchPoint;
        // Updated before the bounds check, so a finger that leaves the view and returns does not
        // make the content jump by the whole distance.
        touchPoint = now;
        if (!viewRect().contains(touch->getLocation())) return;
        if (direction == kHorizontal) move.y = 0;
        else if (direction == kVertical) move.x = 0;
        Vec2 unclamped = container->getPosition() + move;
        container->setPosition(unclamped);
        Vec2 clamped = clampedToInsets(unclamped, minInset, maxInset);
        // Inside the limits clamped equals unclamped, and this is simply the finger's last step,
        // ready for the glide.
        scrollDistance = move - (clamped - unclamped);
        setContentOffset(clamped, false);
    } else if (touches.size() == 2 && !dragging) {
        Vec2 a = container->convertToNodeSpace(touches[0]->getLocation());
        Vec2 b = container->convertToNodeSpace(touches[1]->getLocation());
        // Container-space distances keep applied growth from counting twice. Fingers spreading
        // from 200 to 300 at scale 1 ask for 1.5; at scale 1.5 they measure 200 again and still
        // ask for 1.5. setZoomScale then clamps the request. The test prevents a division by zero
        // when both fingers began at one point.
        if (touchLength > 0) setZoomScale(getZoomScale() * a.distance(b) / touchLength);
    }
}

void QVScrollView::touchEnded(Touch* touch) {
    touchEndOffset = getContentOffset();
    if (!isVisible() || !touch) return;
    if (isTracked(touch)) {
        // Must precede forget, which changes the count. A tap starts no glide, nor does the last
        // finger of a pinch, because touchMoved ignores a single finger while dragging is false.
        if (touches.size() == 1 && touchHasMoved) schedule(selUpdate(&QVScrollView::deaccelerateScrolling));
        forget(touch);
    }
    if (touches.empty()) {
        dragging = false;
        touchHasMoved = false;
    }
}

// Unlike touchEnded, this starts no glide and leaves touchEndOffset alone.
void QVScrollView::touchCancelled(Touch* touch) {
    if (!isVisible() || !touch) return;
    forget(touch);
    if (touches.empty()) {
        dragging = false;
        touchHasMoved = false;
    }
}

// --- Children -------------------------------------------------------------------------

void QVScrollView::addChild(Node* child) {
    if (!child) return;
    addChild(child, child->getZOrder(), child->getTag());
}

void QVScrollView::addChild(Node* child, int z) {
    if (!child) return;
    addChild(child, z, child->getTag());
}

void QVScrollView::addChild(Node* child, int z, int tag) {
    if (!child) return;
    child->ignoreAnchorPointForPosition(false);
    child->setAnchorPoint(Vec2(0, 0));
    // The container must go to the Layer, or it would be added to itself. Children that arrive
    // before there is a container go there too.
    if (child == container || !container)
        Layer::addChild(child, z, tag);
    else
        container->addChild(child, z, tag);
}

// --- Arrows ---------------------------------------------------------------------------

void QVScrollView::disableArrowButtons() {
    if (delegate) delegate->disableArrowButtons();
}

void QVScrollView::enableArrowButtons() {
    if (delegate) delegate->EnableArrowButtons();
}

// --- Glide, spring-back and page snap -----------------------------------------------

void QVScrollView::deaccelerateScrolling(float) {
    if (dragging) {
        unschedule(selUpdate(&QVScrollView::deaccelerateScrolling));
        return;
    }
    // The step is not damped, so one above kStopDistance runs on to a limit. With a 768 view over
    // 1536 content, released at -300 with a step of 20, the 23rd frame reaches 160, is held at
    // 153.6, and relocateContainer brings it back to 0.
    Vec2 unclamped = container->getPosition() + scrollDistance;
    container->setPosition(unclamped);
    Vec2 lo = bounceable ? minInset : minContainerOffset();
    Vec2 hi = bounceable ? maxInset : maxContainerOffset();
    Vec2 clamped = clampedToInsets(unclamped, lo, hi);
    // The glide keeps the release speed; only the limits end it.
    scrollDistance = (scrollDistance - (clamped - unclamped)) * 1.0f;
    setContentOffset(clamped, false);

    bool slow = std::fabs(scrollDistance.x) <= kStopDistance && std::fabs(scrollDistance.y) <= kStopDistance;
    // Exact comparison works because clampAxis returns the limit itself when it applies. A limit
    // on one axis is enough to end the glide.
    bool atEdge = clamped.x == lo.x || clamped.x == hi.x || clamped.y == lo.y || clamped.y == hi.y;
    if (slow || atEdge) {
        unschedule(selUpdate(&QVScrollView::deaccelerateScrolling));
        relocateContainer(true);
    }
}

void QVScrollView::relocateContainer(bool animated) {
    Vec2 current = getContentOffset();
    Vec2 lo = minContainerOffset(), hi = maxContainerOffset();
    Vec2 target = current;
    if (direction == kHorizontal || direction == kBoth) target.x = clampAxis(target.x, lo.x, hi.x);
    if (direction == kVertical || direction == kBoth) target.y = clampAxis(target.y, lo.y, hi.y);
    if (target != current)
        setContentOffset(target, animated);
    else
        updateContainerPositiion();
    // Runs on the view beside the container's movement: 0.2 s is later than the 0.15 s spring-back
    // but before the 0.3 s page snap ends.
    runAction(Sequence::create(DelayTime::create(kArrowsBackSeconds),
                               CallFunc::create(this, selCall(&QVScrollView::enableArrowButtons))));
}

// Dragging from 0 to -200 leads to the second page at -768; from -768 to -600 it leads back to 0.
// The distance does not matter, equal offsets go to the second page, and the target y is 0 for
// every direction setting.
void QVScrollView::updateContainerPositiion() {
    // Content moved to the right goes back to the first page, otherwise on to the second.
    Vec2 page = touchStartOffset.x < touchEndOffset.x ? Vec2(0, 0) : Vec2(-kPageWidth, 0);
    setContentOffsetInDuration(page, kPageSnapSeconds);
}

// --- Stage and drawing ----------------------------------------------------------------

void QVScrollView::onExit() {
    touches.clear();
    dragging = false;
    touchHasMoved = false;
    Layer::onExit();
}

void QVScrollView::visit(Renderer& r, const Affine& parentTransform, std::uint8_t parentOpacity) {
    if (!visible_) return;
    if (!clippingToBounds) {
        Layer::visit(r, parentTransform, parentOpacity);
        return;
    }
    // The scissor is set before Layer::visit applies the view's own transform, so it is worked out
    // here. Push and pop must stay paired, or later drawing would be clipped to this view.
    Affine world = parentTransform * nodeToParentTransform();
    r.pushScissor(world.applyRect(Rect(Vec2(), viewSize)));
    Layer::visit(r, parentTransform, parentOpacity);
    r.popScissor();
}
