#pragma once
// Layer: a full-window node that can receive touches. LayerColor fills it with a colour.

#include "core/Touch.h"
#include "scene/Node.h"

namespace kite {

enum class TouchMode { AllAtOnce, OneByOne };

class Layer : public Node, public TargetedTouchDelegate, public StandardTouchDelegate {
public:
    static Layer* create();
    Layer();
    bool init() override;  // content size = window size, anchor ignored for position

    // Touch registration happens at onEnter (before the children enter) and is removed at
    // onExit, so enabling touch on a layer that is not running only stores the wish.
    virtual void setTouchEnabled(bool enabled);
    bool isTouchEnabled() const { return touchEnabled_; }
    void setTouchMode(TouchMode m);
    TouchMode getTouchMode() const { return touchMode_; }
    void setTouchPriority(int p);
    int getTouchPriority() const { return touchPriority_; }
    void setSwallowsTouches(bool s);
    bool isSwallowsTouches() const { return swallows_; }
    // Called at enter when touch is enabled; override to register differently.
    virtual void registerWithTouchDispatcher();

    void onEnter() override;
    void onExit() override;

protected:
    bool touchEnabled_ = false;
    bool registered_ = false;
    TouchMode touchMode_ = TouchMode::AllAtOnce;
    int touchPriority_ = 0;
    bool swallows_ = true;
};

class LayerColor : public Layer {
public:
    static LayerColor* create();
    static LayerColor* create(Color4 color);
    static LayerColor* create(Color4 color, float width, float height);
    bool init() override;
    virtual bool initWithColor(Color4 color, float width, float height);
    virtual bool initWithColor(Color4 color);
    void changeWidth(float w) { setContentSize(Size(w, size_.height)); }
    void changeHeight(float h) { setContentSize(Size(size_.width, h)); }
    void setBlendFunc(BlendFunc f) { blend_ = f; }
    BlendFunc getBlendFunc() const { return blend_; }
    void draw(Renderer& r, const Affine& world) override;

protected:
    BlendFunc blend_ = kBlendAlpha;
};

}  // namespace kite
