#pragma once
// Transition scenes: show the outgoing scene and bring in the incoming one over a duration.
// When a transition ends the incoming scene becomes the running scene (without re-entering)
// and then gets onEnterTransitionDidFinish; the outgoing scene gets onExit (and cleanup when
// it has left the director's stack). A transition ends only while it is the running scene:
// one that a newer transition is leaving never hands over.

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
    friend class Director;
    // At the director's switch after finish(): the outgoing scene leaves, touches come back and
    // the transition is cleaned up. inStays: the incoming scene runs on and gets
    // onEnterTransitionDidFinish; otherwise a change asked for in the frame the transition
    // ended takes it away at once, and the director takes it off the stage as the scene it
    // leaves.
    void handOver(bool inStays);
    bool hasFinished() const { return finished_; }

    bool finished_ = false;
    bool handedOver_ = false, inStays_ = false;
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
