#pragma once
// Scene-graph node: transform, children ordered by z, actions, timers, lifecycle.
//
// Coordinates are in design points with the origin at the bottom left and y up.
// Every setter of a drawn property, and every change of the tree, asks for a redraw
// (core/Redraw.h); subclasses that keep drawn state of their own ask when it changes.
// Lifecycle order the game relies on:
//   onEnter: the node first, then its children (so a layer registers for touches
//            before the menus it contains);
//   onEnterTransitionDidFinish: the node, then its children;
//   onExitTransitionDidStart / onExit: children first, then the node.

#include <functional>
#include <string>
#include <vector>

#include "base/Object.h"
#include "base/Ptr.h"
#include "base/Types.h"
#include "core/Redraw.h"

namespace kite {

class Action;
class Renderer;
class Scheduler;
class ActionManager;

class Node : public Object {
public:
    static Node* create();
    Node();
    ~Node() override;
    // Second phase of creation; subclasses chain to it and return false on failure.
    virtual bool init();

    // --- Hierarchy ---------------------------------------------------------
    virtual void addChild(Node* child);
    virtual void addChild(Node* child, int z);
    virtual void addChild(Node* child, int z, int tag);
    // Removes from the parent. cleanup stops the node's actions and timers (recursively).
    void removeFromParent(bool cleanup = true);
    virtual void removeChild(Node* child, bool cleanup = true);
    void removeChildByTag(int tag, bool cleanup = true);
    void removeAllChildren(bool cleanup = true);
    void reorderChild(Node* child, int z);
    Node* getChildByTag(int tag) const;
    Node* getChildByName(const std::string& name) const;
    // Children sorted by z (stable for equal z: insertion order).
    const std::vector<Node*>& getChildren() const;
    std::size_t getChildrenCount() const { return children_.size(); }
    Node* getParent() const { return parent_; }

    int getTag() const { return tag_; }
    void setTag(int t) { tag_ = t; }
    const std::string& getName() const { return name_; }
    void setName(const std::string& n) { name_ = n; }
    int getZOrder() const { return z_; }

    // --- Geometry ----------------------------------------------------------
    virtual void setPosition(Vec2 p);
    void setPosition(float x, float y) { setPosition(Vec2(x, y)); }
    Vec2 getPosition() const { return position_; }
    float getPositionX() const { return position_.x; }
    float getPositionY() const { return position_.y; }
    void setPositionX(float x) { setPosition(Vec2(x, position_.y)); }
    void setPositionY(float y) { setPosition(Vec2(position_.x, y)); }

    virtual void setAnchorPoint(Vec2 a);
    Vec2 getAnchorPoint() const { return anchor_; }
    Vec2 getAnchorPointInPoints() const { return {anchor_.x * size_.width, anchor_.y * size_.height}; }
    // When set, the anchor does not affect positioning: position is the bottom-left corner.
    void ignoreAnchorPointForPosition(bool ignore);
    bool isIgnoreAnchorPointForPosition() const { return ignoreAnchor_; }

    virtual void setContentSize(Size s);
    Size getContentSize() const { return size_; }

    virtual void setScale(float s) { setScaleX(s); setScaleY(s); }
    virtual void setScaleX(float s);
    virtual void setScaleY(float s);
    // Only meaningful when scale x == scale y.
    float getScale() const { return scaleX_; }
    float getScaleX() const { return scaleX_; }
    float getScaleY() const { return scaleY_; }
    // Degrees, clockwise.
    virtual void setRotation(float degrees);
    float getRotation() const { return rotation_; }

    virtual void setVisible(bool v) {
        visible_ = v;
        Redraw::request();
    }
    bool isVisible() const { return visible_; }

    // Opacity 0..255 and colour. The displayed opacity is the node's own opacity times
    // what its parent passes down. Cascading is the parent's property: a node with cascade
    // enabled passes its displayed opacity to its children, so fading it fades them; a
    // node without it (the default) passes 255, so its own opacity is its alone. Menus and
    // menu items enable it (fading a button fades its pictures); plain and colour layers do
    // not (a transparent full-window layer does not hide what is put on it).
    virtual void setOpacity(std::uint8_t o);
    std::uint8_t getOpacity() const { return opacity_; }
    std::uint8_t getDisplayedOpacity() const { return displayedOpacity_; }
    virtual void setColor(Color3 c) {
        color_ = c;
        Redraw::request();
    }
    Color3 getColor() const { return color_; }
    void setCascadeOpacityEnabled(bool on);
    bool isCascadeOpacityEnabled() const { return cascadeOpacity_; }

    // Rectangle in the parent's space.
    Rect getBoundingBox() const;
    Affine nodeToParentTransform() const;
    Affine parentToNodeTransform() const { return nodeToParentTransform().inverse(); }
    Affine nodeToWorldTransform() const;
    Affine worldToNodeTransform() const { return nodeToWorldTransform().inverse(); }
    Vec2 convertToNodeSpace(Vec2 world) const;
    Vec2 convertToWorldSpace(Vec2 local) const;
    // Like convertToNodeSpace, relative to the anchor point.
    Vec2 convertToNodeSpaceAR(Vec2 world) const;

    // --- Actions -----------------------------------------------------------
    Action* runAction(Action* action);
    void stopAllActions();
    void stopAction(Action* action);
    void stopActionByTag(int tag);
    Action* getActionByTag(int tag) const;
    std::size_t getNumberOfRunningActions() const;

    // --- Timers ------------------------------------------------------------
    // Calls update(dt) every frame.
    void scheduleUpdate();
    void unscheduleUpdate();
    virtual void update(float dt);
    // Calls sel on this node every interval seconds (0: every frame), repeat extra times
    // after the first call (kRepeatForever: no limit), first call after delay.
    static constexpr unsigned kRepeatForever = 0xffffffffu;
    void schedule(SelUpdate sel, float interval = 0, unsigned repeat = kRepeatForever, float delay = 0);
    void scheduleOnce(SelUpdate sel, float delay) { schedule(sel, 0, 0, delay); }
    void unschedule(SelUpdate sel);
    bool isScheduled(SelUpdate sel) const;
    // Lambda timer keyed by name.
    void schedule(std::function<void(float)> fn, const std::string& key, float interval = 0,
                  unsigned repeat = kRepeatForever, float delay = 0);
    void unschedule(const std::string& key);
    void unscheduleAllSelectors();

    // Pauses and resumes this node's timers and actions together.
    void pauseSchedulerAndActions();
    void resumeSchedulerAndActions();

    // --- Lifecycle ---------------------------------------------------------
    virtual void onEnter();
    virtual void onEnterTransitionDidFinish();
    virtual void onExitTransitionDidStart();
    virtual void onExit();
    // Stops actions and timers of this node and all its children.
    virtual void cleanup();
    bool isRunning() const { return running_; }

    // --- Drawing -----------------------------------------------------------
    // Draws this node and its children (children with z < 0 first) with parent transform.
    // parentOpacity is what the parent passes down (255 from a parent that does not cascade).
    virtual void visit(Renderer& r, const Affine& parentTransform, std::uint8_t parentOpacity);
    // Draws the node itself in its own space: world = node-to-world transform.
    virtual void draw(Renderer& r, const Affine& world);

    // Attached user object, retained.
    void setUserObject(Object* o) { userObject_ = o; }
    Object* getUserObject() const { return userObject_.get(); }

    Scheduler* getScheduler() const;
    ActionManager* getActionManager() const;

protected:
    void sortChildrenIfNeeded() const;
    // Recomputes the displayed opacity from what the parent passes down, and, when this
    // node cascades, its children's.
    virtual void updateDisplayedOpacity(std::uint8_t parentOpacity);
    // What this node passes down to its children.
    std::uint8_t opacityForChildren() const { return cascadeOpacity_ ? displayedOpacity_ : 255; }
    // What the parent passes down to this node (255 without a parent).
    std::uint8_t inheritedOpacity() const { return parent_ ? parent_->opacityForChildren() : 255; }
    void markTransformDirty() {
        transformDirty_ = true;
        Redraw::request();
    }
    // Runs fn on a retained copy of the children (callbacks may change the list), skipping
    // those that left this node meanwhile.
    template <class F>
    void forEachChildSafely(F fn);

    Node* parent_ = nullptr;
    mutable std::vector<Node*> children_;  // each retained
    mutable bool childrenDirty_ = false;
    int tag_ = -1;
    int z_ = 0;
    std::uint64_t orderOfArrival_ = 0;
    std::string name_;

    Vec2 position_;
    Vec2 anchor_;
    Size size_;
    float scaleX_ = 1, scaleY_ = 1, rotation_ = 0;
    bool ignoreAnchor_ = false;
    bool visible_ = true;
    bool running_ = false;
    bool cascadeOpacity_ = false;
    // Timers and actions of this node are held: true until onEnter, again after onExit,
    // and between pauseSchedulerAndActions and resumeSchedulerAndActions.
    bool paused_ = true;
    std::uint8_t opacity_ = 255;
    std::uint8_t displayedOpacity_ = 255;
    Color3 color_ = colors::white;
    mutable bool transformDirty_ = true;
    mutable Affine transform_;
    Ptr<Object> userObject_;
};

// Tags compare against this when a node has none.
inline constexpr int kTagInvalid = -1;

}  // namespace kite
