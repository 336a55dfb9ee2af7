/*
 * Provides a window-sized node that can receive touches, and a variant that fills its area with
 * one colour. touchEnabled_ records what the caller wants, registered_ whether the dispatcher
 * currently has the layer. onEnter and onExit bring the two together as the layer comes and goes,
 * and the setters update a live registration when mode, priority or swallowing changes.
 */
#include "scene/Layer.h"

#include "core/Director.h"
#include "core/TouchDispatcher.h"
#include "render/Renderer.h"

namespace kite {

// ---------------------------------------------------------------------------
// Layer

Layer* Layer::create() {
    auto* l = new Layer();
    if (!l->init()) {
        delete l;
        return nullptr;
    }
    l->autorelease();
    return l;
}

Layer::Layer() = default;

bool Layer::init() {
    if (!Node::init()) return false;
    ignoreAnchorPointForPosition(true);
    setAnchorPoint(Vec2(0.5f, 0.5f));
    setContentSize(Director::get()->getWinSize());
    return true;
}

namespace {
// Removes the layer under both delegate types instead of choosing by touchMode_, because
// setTouchMode has already stored the new mode when it calls this.
void unregisterLayer(Layer* l) {
    TouchDispatcher* td = Director::get()->getTouchDispatcher();
    td->remove(static_cast<TargetedTouchDelegate*>(l));
    td->remove(static_cast<StandardTouchDelegate*>(l));
}
}  // namespace

void Layer::setTouchEnabled(bool enabled) {
    if (touchEnabled_ == enabled) return;
    touchEnabled_ = enabled;
    // Off stage only the wish is stored; onEnter acts on it later.
    if (!running_) return;
    if (enabled && !registered_) {
        registerWithTouchDispatcher();
        registered_ = true;
    } else if (!enabled && registered_) {
        unregisterLayer(this);
        registered_ = false;
    }
}

void Layer::setTouchMode(TouchMode m) {
    if (touchMode_ == m) return;
    touchMode_ = m;
    if (registered_) {
        unregisterLayer(this);
        registerWithTouchDispatcher();
    }
}

// Changes the priority in place, without removing and adding the layer again as the mode and
// swallow setters do.
void Layer::setTouchPriority(int p) {
    if (touchPriority_ == p) return;
    touchPriority_ = p;
    if (registered_) {
        TouchDispatcher* td = Director::get()->getTouchDispatcher();
        td->setPriority(static_cast<TargetedTouchDelegate*>(this), p);
        td->setPriority(static_cast<StandardTouchDelegate*>(this), p);
    }
}

void Layer::setSwallowsTouches(bool s) {
    if (swallows_ == s) return;
    swallows_ = s;
    // Only addTargeted takes the swallow flag. In the other mode it is just stored, and a later
    // switch to OneByOne registers with it.
    if (registered_ && touchMode_ == TouchMode::OneByOne) {
        unregisterLayer(this);
        registerWithTouchDispatcher();
    }
}

// Reads mode, priority and swallowing at the time of the call and leaves registered_ to the
// caller.
void Layer::registerWithTouchDispatcher() {
    TouchDispatcher* td = Director::get()->getTouchDispatcher();
    if (touchMode_ == TouchMode::OneByOne)
        td->addTargeted(this, this, touchPriority_, swallows_);
    else
        td->addStandard(this, this, touchPriority_);
}

void Layer::onEnter() {
    // Before the children enter: menus inside register after (and so are asked before) us.
    if (touchEnabled_ && !registered_) {
        registerWithTouchDispatcher();
        registered_ = true;
    }
    Node::onEnter();
}

// touchEnabled_ is left as it is, so a layer that enters again registers again.
void Layer::onExit() {
    if (registered_) {
        unregisterLayer(this);
        registered_ = false;
    }
    Node::onExit();
}

// ---------------------------------------------------------------------------
// LayerColor

LayerColor* LayerColor::create() {
    auto* l = new LayerColor();
    if (!l->init()) {
        delete l;
        return nullptr;
    }
    l->autorelease();
    return l;
}

LayerColor* LayerColor::create(Color4 color) {
    auto* l = new LayerColor();
    if (!l->initWithColor(color)) {
        delete l;
        return nullptr;
    }
    l->autorelease();
    return l;
}

LayerColor* LayerColor::create(Color4 color, float width, float height) {
    auto* l = new LayerColor();
    if (!l->initWithColor(color, width, height)) {
        delete l;
        return nullptr;
    }
    l->autorelease();
    return l;
}

bool LayerColor::init() { return initWithColor(Color4{0, 0, 0, 0}); }

bool LayerColor::initWithColor(Color4 color) {
    Size win = Director::get()->getWinSize();
    return initWithColor(color, win.width, win.height);
}

bool LayerColor::initWithColor(Color4 color, float width, float height) {
    // Must name Layer::init: a plain init() would be LayerColor::init, which calls back here
    // without end. It also has to run before setContentSize, since it sets the window's size.
    if (!Layer::init()) return false;
    color_ = Color3{color.r, color.g, color.b};
    // Alpha is kept as the node's opacity, apart from color_: {255, 0, 0, 128} gives a red color_
    // and opacity 128.
    setOpacity(color.a);
    setContentSize(Size(width, height));
    return true;
}

void LayerColor::draw(Renderer& r, const Affine& world) {
    // Skipped for alpha blending only, as other blend modes may change the target even at zero
    // opacity.
    if (displayedOpacity_ == 0 && blend_ == kBlendAlpha) return;  // fully transparent: nothing to see
    r.drawQuad(nullptr, world, Rect(0, 0, size_.width, size_.height), Rect(0, 0, 1, 1),
               Color4{color_.r, color_.g, color_.b, displayedOpacity_}, blend_);
}

}  // namespace kite
