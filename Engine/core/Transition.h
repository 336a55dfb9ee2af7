#pragma once
// Transition scenes: show the outgoing scene and bring in the incoming one over a duration.
// When a transition ends the incoming scene becomes the running scene (without re-entering)
// and then gets onEnterTransitionDidFinish; the outgoing scene gets onExit (and cleanup if
// the director asked for it).

#include <functional>

#include "base/Ptr.h"
#include "scene/Scene.h"

namespace kite {

class TransitionScene : public Scene {
public:
    bool initWithDuration(float d, Scene* incoming);
    bool isTransition() const override { return true; }
    Scene* getInScene() const { return in_.get(); }
    Scene* getOutScene() const { return out_.get(); }
    float getDuration() const { return duration_; }

    void onEnter() override;
    void onExit() override;
    void cleanup() override;
    void visit(Renderer& r, const Affine& parent, std::uint8_t parentOpacity) override;

protected:
    // Subclasses start their actions on in_ / out_ here and call finish() at the end.
    virtual void startTransition() = 0;
    void finish();
    void hideOutShowIn();
    // Calls fn(t) every frame with t going from 0 to 1 over the duration, then finish().
    void runProgress(std::function<void(float t)> fn);
    bool inSceneOnTop_ = true;
    Ptr<Scene> in_, out_;
    float duration_ = 0;

private:
    bool cleanupOut_ = false;  // the director's clean-up flag when the transition ended
    bool finished_ = false;
    float progressElapsed_ = 0;
};

// Fades the outgoing scene to a colour, then the incoming scene from it.
class TransitionFade : public TransitionScene {
public:
    static TransitionFade* create(float d, Scene* s, Color3 through = colors::black);
    void visit(Renderer& r, const Affine& parent, std::uint8_t parentOpacity) override;

protected:
    void startTransition() override;
    Color3 color_;
    float coverAlpha_ = 0;  // 0..1, driven by the transition's own timer
    float elapsed_ = 0;
};

// Incoming scene slides in from the left (or right) edge while the outgoing one stays.
class TransitionSlideInL : public TransitionScene {
public:
    static TransitionSlideInL* create(float d, Scene* s);

protected:
    void startTransition() override;
    virtual float startOffset() const;  // x offset where the incoming scene starts
};

class TransitionSlideInR : public TransitionSlideInL {
public:
    static TransitionSlideInR* create(float d, Scene* s);

protected:
    float startOffset() const override;
};

// Outgoing scene flips away while shrinking, the incoming one flips in while growing.
class TransitionZoomFlip : public TransitionScene {
public:
    static TransitionZoomFlip* create(float d, Scene* s);

protected:
    void startTransition() override;
};

}  // namespace kite
