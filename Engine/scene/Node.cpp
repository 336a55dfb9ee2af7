/*
 * Implements the scene tree: a node retains its children, draws them in z order and passes its
 * transform and opacity down to them. Geometry setters store a value, mark the cached matrix dirty
 * and ask for a redraw; the matrix is rebuilt when visit or a conversion next needs it. Sorting is
 * put off in the same way through childrenDirty_. Lifecycle passes walk a retained snapshot of the
 * children, because callbacks may change the list. Timers and actions live in the director's
 * scheduler and action manager, filed under the node, and are held until onEnter resumes them.
 */
#include "scene/Node.h"

#include <algorithm>
#include <deque>

#include "actions/Action.h"
#include "actions/ActionManager.h"
#include "base/Log.h"
#include "core/Director.h"
#include "core/Scheduler.h"

namespace kite {

namespace {
// Insertion counter: equal z keeps the order in which children were added (or reordered).
std::uint64_t g_arrival = 0;

// Adding 127 rounds to nearest: 128 * 127 = 16256, plus 127 is 16383, divided by 255 gives 64
// where plain division would give 63. A factor of 255 returns the other value unchanged.
std::uint8_t mulOpacity(std::uint8_t a, std::uint8_t b) {
    return static_cast<std::uint8_t>((static_cast<unsigned>(a) * b + 127) / 255);
}
}  // namespace

namespace {
// Lifecycle passes recurse down the tree; each depth keeps one snapshot vector for good, so
// a steady frame that adds and removes nodes reuses them instead of allocating. A deque,
// because outer passes hold references to their own vectors while inner ones grow it.
std::deque<std::vector<Ptr<Node>>> g_snapshots;
// Index of the vector the next pass takes, shared by all nodes; nested passes raise it by one
// each.
std::size_t g_snapshotDepth = 0;
}  // namespace

template <class F>
void Node::forEachChildSafely(F fn) {
    if (children_.empty()) return;
    // The depth grows one step at a time, so it never passes the end by more than one slot and a
    // single new vector is enough.
    if (g_snapshots.size() <= g_snapshotDepth) g_snapshots.emplace_back();
    std::vector<Ptr<Node>>& copy = g_snapshots[g_snapshotDepth];
    // Copied in stored order without sorting, so after reorderChild a pass need not follow z order
    // until something sorts the list.
    copy.assign(children_.begin(), children_.end());
    // Still one level deeper while the references go: a node freed here that runs a pass of
    // its own gets the next vector, not this one.
    ++g_snapshotDepth;
    // A child added by a callback is not in the copy; on a running node addChild enters it itself.
    for (auto& c : copy)
        if (c->parent_ == this) fn(c.get());
    while (!copy.empty()) copy.pop_back();
    --g_snapshotDepth;
}

Node* Node::create() {
    auto* n = new Node();
    if (!n->init()) {
        delete n;
        return nullptr;
    }
    // The caller owns no reference: the node lives on only if something retains it, as addChild
    // does.
    n->autorelease();
    return n;
}

Node::Node() = default;

Node::~Node() {
    for (Node* c : children_) {
        // A child retained elsewhere outlives this node, so its parent pointer is cleared before
        // the release. No onExit or cleanup is sent from here.
        c->parent_ = nullptr;
        c->release();
    }
    children_.clear();
    // Timers hold a raw pointer to their node; drop them. Actions retain their node, so a
    // dying node has none left.
    if (Director* d = Director::getIfExists()) {
        if (Scheduler* s = d->getScheduler()) s->unscheduleAllForTarget(this);
    }
}

bool Node::init() { return true; }

// ---------------------------------------------------------------------------
// Hierarchy

void Node::addChild(Node* child) {
    // Keeps the z and tag the child already has. Both short forms end in the virtual
    // three-argument overload, so overriding that one catches them too.
    if (child) addChild(child, child->z_, child->tag_);
}

void Node::addChild(Node* child, int z) {
    if (child) addChild(child, z, child->tag_);
}

void Node::addChild(Node* child, int z, int tag) {
    if (!child) {
        log("kite: addChild with a null child ignored");
        return;
    }
    // A child is not moved between parents implicitly; it must be removed from the old one first.
    if (child->parent_) {
        log("kite: addChild of a node that already has a parent ignored");
        return;
    }
    if (child == this) return;
    child->retain();
    // Stays sorted when the new child goes last (the usual case); otherwise sort lazily.
    if (!children_.empty() && !childrenDirty_ && z < children_.back()->z_) childrenDirty_ = true;
    children_.push_back(child);
    child->parent_ = this;
    child->z_ = z;
    child->tag_ = tag;
    child->orderOfArrival_ = ++g_arrival;
    // Brings the displayed opacity up to date now, so getDisplayedOpacity is right before the next
    // visit.
    child->updateDisplayedOpacity(opacityForChildren());
    Redraw::request();
    // Under a parent that is not running nothing is sent; the child enters later, in the parent's
    // own onEnter pass.
    if (running_) {
        child->onEnter();
        if (child->parent_ == this && child->running_) child->onEnterTransitionDidFinish();
    }
}

void Node::removeFromParent(bool cleanup) {
    if (parent_) parent_->removeChild(this, cleanup);
}

void Node::removeChild(Node* child, bool cleanup) {
    if (!child || child->parent_ != this) return;
    // The parent may hold the last reference, so this one keeps child valid through the callbacks
    // and the release below.
    Ptr<Node> keep(child);
    // The exit callbacks run while the child is still attached, so they can still reach their
    // parent.
    if (child->running_) {
        child->onExitTransitionDidStart();
        child->onExit();
    }
    // Without cleanup, timers and actions stay registered but paused by onExit, and go on when the
    // node enters again.
    if (cleanup) child->cleanup();
    // Callbacks may have moved the child already.
    auto it = std::find(children_.begin(), children_.end(), child);
    if (it != children_.end() && child->parent_ == this) {
        children_.erase(it);
        Redraw::request();
        child->parent_ = nullptr;
        // With no parent passing anything down, the displayed opacity returns to the node's own.
        child->updateDisplayedOpacity(255);
        child->release();
    }
}

void Node::removeChildByTag(int tag, bool cleanup) {
    if (Node* c = getChildByTag(tag)) removeChild(c, cleanup);
}

void Node::removeAllChildren(bool cleanup) {
    // Uses a snapshot because each removeChild erases from children_. Children added by exit
    // callbacks meanwhile are left in place.
    forEachChildSafely([&](Node* c) { removeChild(c, cleanup); });
}

void Node::reorderChild(Node* child, int z) {
    if (!child || child->parent_ != this) return;
    child->z_ = z;
    // A new arrival number puts the child last among those of equal z, even when z itself did not
    // change.
    child->orderOfArrival_ = ++g_arrival;
    childrenDirty_ = true;
    Redraw::request();
}

Node* Node::getChildByTag(int tag) const {
    // Sorting first settles duplicates: the match with the lowest z wins, then the one that
    // arrived first. getChildByName does the same.
    sortChildrenIfNeeded();
    for (Node* c : children_)
        if (c->tag_ == tag) return c;
    return nullptr;
}

Node* Node::getChildByName(const std::string& name) const {
    sortChildrenIfNeeded();
    for (Node* c : children_)
        if (c->name_ == name) return c;
    return nullptr;
}

// Returns the live list, not a copy: adding or removing children while iterating over it
// invalidates the iterators.
const std::vector<Node*>& Node::getChildren() const {
    sortChildrenIfNeeded();
    return children_;
}

void Node::sortChildrenIfNeeded() const {
    if (!childrenDirty_) return;
    // Arrival numbers are unique, so no two children compare equal and std::sort need not be
    // stable.
    std::sort(children_.begin(), children_.end(), [](const Node* a, const Node* b) {
        return a->z_ != b->z_ ? a->z_ < b->z_ : a->orderOfArrival_ < b->orderOfArrival_;
    });
    childrenDirty_ = false;
}

// ---------------------------------------------------------------------------
// Geometry

void Node::setPosition(Vec2 p) {
    position_ = p;
    transformDirty_ = true;
    Redraw::request();
}

void Node::setAnchorPoint(Vec2 a) {
    anchor_ = a;
    transformDirty_ = true;
    Redraw::request();
}

void Node::ignoreAnchorPointForPosition(bool ignore) {
    ignoreAnchor_ = ignore;
    transformDirty_ = true;
    Redraw::request();
}

void Node::setContentSize(Size s) {
    size_ = s;
    transformDirty_ = true;
    Redraw::request();
}

void Node::setScaleX(float s) {
    scaleX_ = s;
    transformDirty_ = true;
    Redraw::request();
}

void Node::setScaleY(float s) {
    scaleY_ = s;
    transformDirty_ = true;
    Redraw::request();
}

void Node::setRotation(float degrees) {
    rotation_ = degrees;
    transformDirty_ = true;
    Redraw::request();
}

void Node::setOpacity(std::uint8_t o) {
    opacity_ = o;
    Redraw::request();
    updateDisplayedOpacity(inheritedOpacity());
}

void Node::setCascadeOpacityEnabled(bool on) {
    if (on == cascadeOpacity_) return;
    cascadeOpacity_ = on;
    Redraw::request();
    // Only what the children are passed changes.
    for (Node* c : children_) c->updateDisplayedOpacity(opacityForChildren());
}

void Node::updateDisplayedOpacity(std::uint8_t parentOpacity) {
    displayedOpacity_ = mulOpacity(opacity_, parentOpacity);
    // Children of a node that does not cascade are passed 255 whatever happens here.
    if (!cascadeOpacity_) return;
    // Each level multiplies again: under a cascading node showing 128, a child at 128 shows 64,
    // and if it cascades too, its own child at 128 shows 32.
    for (Node* c : children_) c->updateDisplayedOpacity(displayedOpacity_);
}

Rect Node::getBoundingBox() const {
    return nodeToParentTransform().applyRect(Rect(0, 0, size_.width, size_.height));
}

Affine Node::nodeToParentTransform() const {
    if (!transformDirty_) return transform_;
    Vec2 ap = getAnchorPointInPoints();
    // Adding ap cancels the anchor offset below, yet scale and rotation still pivot on the anchor.
    // For size 100, anchor 0.5 and x = 10, pos.x is 60 and the left edge lands at 10; at scale 2
    // it lands at -40, with the centre still at 60.
    Vec2 pos = ignoreAnchor_ ? position_ + ap : position_;
    if (rotation_ == 0) {
        // The product below, written out for zero rotation: scale, then shift so that the anchor
        // lands on pos.
        transform_ = {scaleX_, 0, 0, scaleY_, pos.x - scaleX_ * ap.x, pos.y - scaleY_ * ap.y};
    } else {
        // Read from right to left: move the anchor to the origin, scale, rotate, then move it to
        // pos.
        transform_ = Affine::translation(pos.x, pos.y) * Affine::rotationCW(rotation_) *
                     Affine::scaling(scaleX_, scaleY_) * Affine::translation(-ap.x, -ap.y);
    }
    transformDirty_ = false;
    return transform_;
}

Affine Node::nodeToWorldTransform() const {
    Affine t = nodeToParentTransform();
    // Multiplying on the left applies each ancestor's transform after those below it, up to and
    // including the root's.
    for (const Node* p = parent_; p; p = p->parent_) t = p->nodeToParentTransform() * t;
    return t;
}

Vec2 Node::convertToNodeSpace(Vec2 world) const { return worldToNodeTransform().apply(world); }

Vec2 Node::convertToWorldSpace(Vec2 local) const { return nodeToWorldTransform().apply(local); }

// A world point lying exactly on the anchor gives (0, 0).
Vec2 Node::convertToNodeSpaceAR(Vec2 world) const { return convertToNodeSpace(world) - getAnchorPointInPoints(); }

// ---------------------------------------------------------------------------
// Actions

ActionManager* Node::getActionManager() const { return Director::get()->getActionManager(); }
Scheduler* Node::getScheduler() const { return Director::get()->getScheduler(); }

Action* Node::runAction(Action* action) {
    if (!action) return nullptr;
    // Passing paused_ makes an action started before onEnter wait until the node enters.
    getActionManager()->addAction(action, this, paused_);
    return action;
}

void Node::stopAllActions() { getActionManager()->removeAllActionsFromTarget(this); }

void Node::stopAction(Action* action) {
    if (action) getActionManager()->removeAction(action);
}

void Node::stopActionByTag(int tag) { getActionManager()->removeActionByTag(tag, this); }

Action* Node::getActionByTag(int tag) const { return getActionManager()->getActionByTag(tag, this); }

std::size_t Node::getNumberOfRunningActions() const {
    return getActionManager()->numberOfRunningActionsInTarget(this);
}

// ---------------------------------------------------------------------------
// Timers

void Node::scheduleUpdate() {
    // The lambda holds a raw this; the destructor drops the timer so that it cannot outlive the
    // node.
    getScheduler()->scheduleUpdate([this](float dt) { update(dt); }, this, 0, paused_);
}

void Node::unscheduleUpdate() { getScheduler()->unscheduleUpdate(this); }

void Node::update(float) {}

void Node::schedule(SelUpdate sel, float interval, unsigned repeat, float delay) {
    if (!sel) return;
    Object* self = this;
    // unschedule and isScheduled derive the same key from sel, which is how they find this timer.
    getScheduler()->schedule([self, sel](float dt) { (self->*sel)(dt); }, this, selectorKey(sel), interval,
                             repeat, delay, paused_);
}

void Node::unschedule(SelUpdate sel) {
    if (sel) getScheduler()->unschedule(this, selectorKey(sel));
}

bool Node::isScheduled(SelUpdate sel) const { return sel && getScheduler()->isScheduled(this, selectorKey(sel)); }

void Node::schedule(std::function<void(float)> fn, const std::string& key, float interval, unsigned repeat,
                    float delay) {
    if (!fn) return;
    getScheduler()->schedule(std::move(fn), this, key, interval, repeat, delay, paused_);
}

void Node::unschedule(const std::string& key) { getScheduler()->unschedule(this, key); }

void Node::unscheduleAllSelectors() { getScheduler()->unscheduleAllForTarget(this); }

void Node::pauseSchedulerAndActions() {
    // Remembered here as well, so timers and actions added while the node is held start out held.
    paused_ = true;
    getScheduler()->pauseTarget(this);
    getActionManager()->pauseTarget(this);
}

void Node::resumeSchedulerAndActions() {
    paused_ = false;
    getScheduler()->resumeTarget(this);
    getActionManager()->resumeTarget(this);
}

// ---------------------------------------------------------------------------
// Lifecycle

void Node::onEnter() {
    // Set before the children enter, so a child added by one of their callbacks finds a running
    // parent and is entered by addChild.
    running_ = true;
    Redraw::request();
    resumeSchedulerAndActions();
    forEachChildSafely([](Node* c) {
        // A child that a sibling's callback removed and added again has already entered through
        // addChild.
        if (!c->running_) c->onEnter();
    });
}

void Node::onEnterTransitionDidFinish() {
    forEachChildSafely([](Node* c) {
        if (c->running_) c->onEnterTransitionDidFinish();
    });
}

void Node::onExitTransitionDidStart() {
    forEachChildSafely([](Node* c) { c->onExitTransitionDidStart(); });
}

void Node::onExit() {
    forEachChildSafely([](Node* c) {
        if (c->running_) c->onExit();
    });
    pauseSchedulerAndActions();
    // Cleared last, so isRunning is still true while the children exit.
    running_ = false;
    Redraw::request();
}

void Node::cleanup() {
    stopAllActions();
    unscheduleAllSelectors();
    forEachChildSafely([](Node* c) { c->cleanup(); });
}

// ---------------------------------------------------------------------------
// Drawing

void Node::visit(Renderer& r, const Affine& parentTransform, std::uint8_t parentOpacity) {
    // Skips the whole subtree, whatever the children's own visibility.
    if (!visible_) return;
    Affine world = parentTransform * nodeToParentTransform();
    displayedOpacity_ = mulOpacity(opacity_, parentOpacity);
    const std::uint8_t passed = opacityForChildren();
    sortChildrenIfNeeded();
    // The index carries over between the loops: with z values -2, -1, 0 and 3, the first stops at
    // 2, the node draws itself, and the second draws the last two.
    std::size_t i = 0;
    // Index loops: drawing must not change the tree, but stay in bounds if it does.
    for (; i < children_.size() && children_[i]->z_ < 0; ++i) children_[i]->visit(r, world, passed);
    draw(r, world);
    for (; i < children_.size(); ++i) children_[i]->visit(r, world, passed);
}

void Node::draw(Renderer&, const Affine&) {}

}  // namespace kite
