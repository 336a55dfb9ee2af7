/*
 * Gives the types for changing a node over time. Whoever runs an action calls startWithTarget(),
 * then step() each frame until isDone(), then stop(). In ActionInterval, step() turns elapsed
 * seconds into a fraction and hands it to update(), where a concrete action does its work;
 * ActionInstant sends a single update(1). Sequence, Spawn, Repeat and the easing wrappers hold
 * other actions through Ptr and are actions themselves, so they nest. The running state lives in
 * the object, so one action should serve one node at a time and clone() supplies further ones.
 */
#pragma once
// Actions: timed changes to a node. Interval actions run over a duration; instant actions
// run once. A call-back action runs at the action update after it was started, never inside
// the event (touch, key, host call) that started it.

#include <functional>
#include <string>
#include <vector>

#include "base/Object.h"
#include "base/Ptr.h"
#include "base/Types.h"

namespace kite {

class Node;

class Action : public Object {
public:
    static constexpr int kTagInvalid = -1;
    virtual void startWithTarget(Node* target);
    virtual void stop();
    virtual bool isDone() const;
    // Called every frame with the elapsed time.
    virtual void step(float dt);
    // t in [0, 1] for interval actions.
    virtual void update(float t);
    // Subclasses narrow the return type, so cloning a MoveTo gives a MoveTo* without a cast.
    virtual Action* clone() const = 0;

    Node* getTarget() const { return target_; }
    Node* getOriginalTarget() const { return originalTarget_; }
    int getTag() const { return tag_; }
    void setTag(int t) { tag_ = t; }

protected:
    Node* target_ = nullptr;          // not retained: the action manager retains it
    // Stays set after stop() and is not retained, so it may be used only while the node is known
    // to be alive.
    Node* originalTarget_ = nullptr;
    int tag_ = kTagInvalid;
};

// The composites take this type, which lets timed and instant actions be mixed in one list.
class FiniteTimeAction : public Action {
public:
    float getDuration() const { return duration_; }
    void setDuration(float d) { duration_ = d; }
    // Null means that the type offers no reverse, as with ScaleTo, TintTo or Show; callers have to
    // check.
    virtual FiniteTimeAction* reverse() const { return nullptr; }
    FiniteTimeAction* clone() const override = 0;

protected:
    float duration_ = 0;
};

// Subclasses mostly override update() alone: 0.5 s into a 2 s action they receive t = 0.25.
class ActionInterval : public FiniteTimeAction {
public:
    bool initWithDuration(float d);
    void startWithTarget(Node* target) override;
    void step(float dt) override;
    bool isDone() const override;
    float getElapsed() const { return elapsed_; }
    ActionInterval* clone() const override = 0;

protected:
    // Not clamped: a 0.1 s frame at 0.95 s of a 1 s action leaves 1.05.
    float elapsed_ = 0;
    bool firstTick_ = true;
};

class ActionInstant : public FiniteTimeAction {
public:
    void step(float dt) override;
    bool isDone() const override { return done_; }
    void startWithTarget(Node* target) override;
    ActionInstant* clone() const override = 0;

protected:
    // Set by step() after update(1), so an instant action is not done until it has been stepped
    // once.
    bool done_ = false;
};

// ---- Interval actions -------------------------------------------------------

class DelayTime : public ActionInterval {
public:
    static DelayTime* create(float d);
    // The wait comes from the time kept by ActionInterval; there is nothing to change on the node.
    void update(float) override {}
    DelayTime* clone() const override;
    DelayTime* reverse() const override { return clone(); }
};

class MoveBy : public ActionInterval {
public:
    static MoveBy* create(float d, Vec2 delta);
    void startWithTarget(Node* t) override;
    void update(float t) override;
    MoveBy* clone() const override;
    MoveBy* reverse() const override;

protected:
    Vec2 delta_, start_, previous_;
};

// Declares no update(), so MoveBy's does the moving and only the start differs; reverse() is
// inherited as well.
class MoveTo : public MoveBy {
public:
    static MoveTo* create(float d, Vec2 pos);
    void startWithTarget(Node* t) override;
    MoveTo* clone() const override;

private:
    Vec2 end_;
};

class ScaleTo : public ActionInterval {
public:
    static ScaleTo* create(float d, float s);
    static ScaleTo* create(float d, float sx, float sy);
    void startWithTarget(Node* t) override;
    void update(float t) override;
    ScaleTo* clone() const override;

protected:
    float startX_ = 1, startY_ = 1, endX_ = 1, endY_ = 1, deltaX_ = 0, deltaY_ = 0;
};

// Runs on ScaleTo's update() and differs in how it starts; unlike ScaleTo it offers a reverse().
class ScaleBy : public ScaleTo {
public:
    static ScaleBy* create(float d, float s);
    static ScaleBy* create(float d, float sx, float sy);
    void startWithTarget(Node* t) override;
    ScaleBy* clone() const override;
    ScaleBy* reverse() const override;
};

class FadeTo : public ActionInterval {
public:
    static FadeTo* create(float d, std::uint8_t opacity);
    void startWithTarget(Node* t) override;
    void update(float t) override;
    FadeTo* clone() const override;

protected:
    std::uint8_t from_ = 0, to_ = 0;
};

class FadeIn : public FadeTo {
public:
    static FadeIn* create(float d);
    FadeIn* clone() const override;
    // The base return type lets this return a class declared further down, such as FadeOut.
    FiniteTimeAction* reverse() const override;
};

class FadeOut : public FadeTo {
public:
    static FadeOut* create(float d);
    FadeOut* clone() const override;
    FiniteTimeAction* reverse() const override;
};

class TintTo : public ActionInterval {
public:
    static TintTo* create(float d, Color3 c);
    void startWithTarget(Node* t) override;
    void update(float t) override;
    TintTo* clone() const override;

private:
    Color3 from_, to_;
};

class RotateTo : public ActionInterval {
public:
    static RotateTo* create(float d, float degrees);
    void startWithTarget(Node* t) override;
    void update(float t) override;
    RotateTo* clone() const override;

private:
    float dst_ = 0, start_ = 0, diff_ = 0;
};

class RotateBy : public ActionInterval {
public:
    static RotateBy* create(float d, float degrees);
    void startWithTarget(Node* t) override;
    void update(float t) override;
    RotateBy* clone() const override;
    RotateBy* reverse() const override;

private:
    float angle_ = 0, start_ = 0;
};

// Holds two actions only, so longer lists have to be nested: a, b, c and d take three Sequence
// objects.
class Sequence : public ActionInterval {
public:
    static Sequence* create(const std::vector<FiniteTimeAction*>& actions);
    // Arguments must be typed action pointers; no closing null is wanted, and a bare nullptr does
    // not compile.
    template <class... A>
    static Sequence* create(A*... actions) { return create(std::vector<FiniteTimeAction*>{actions...}); }
    static Sequence* createWithTwoActions(FiniteTimeAction* a, FiniteTimeAction* b);
    void startWithTarget(Node* t) override;
    void stop() override;
    void update(float t) override;
    Sequence* clone() const override;
    Sequence* reverse() const override;

private:
    Ptr<FiniteTimeAction> actions_[2];
    float split_ = 0;
    // Index into actions_; -1 matches neither slot and so can mark that none has run yet.
    int last_ = -1;
};

// Also limited to two slots, so more actions running side by side need nested Spawns.
class Spawn : public ActionInterval {
public:
    static Spawn* create(const std::vector<FiniteTimeAction*>& actions);
    template <class... A>
    static Spawn* create(A*... actions) { return create(std::vector<FiniteTimeAction*>{actions...}); }
    static Spawn* createWithTwoActions(FiniteTimeAction* a, FiniteTimeAction* b);
    void startWithTarget(Node* t) override;
    void stop() override;
    void update(float t) override;
    Spawn* clone() const override;
    Spawn* reverse() const override;

private:
    Ptr<FiniteTimeAction> one_, two_;
};

class Repeat : public ActionInterval {
public:
    // times is unsigned, so a negative argument would turn into a huge count.
    static Repeat* create(FiniteTimeAction* action, unsigned times);
    void startWithTarget(Node* t) override;
    void stop() override;
    void update(float t) override;
    bool isDone() const override;
    Repeat* clone() const override;

private:
    Ptr<FiniteTimeAction> inner_;
    unsigned times_ = 0, total_ = 0;
    bool instant_ = false;
};

// Has no end and so no fraction of the whole: it overrides step() and leaves update() empty. Since
// isDone() stays false, it runs until something outside stops it.
class RepeatForever : public ActionInterval {
public:
    static RepeatForever* create(ActionInterval* action);
    void startWithTarget(Node* t) override;
    void step(float dt) override;
    bool isDone() const override { return false; }
    RepeatForever* clone() const override;

private:
    Ptr<ActionInterval> inner_;
};

// Easing wrappers: inner action driven by an eased time.
class ActionEase : public ActionInterval {
public:
    // step() is not overridden, so the wrapper keeps the clock and each subclass's update()
    // receives the plain fraction to reshape.
    void startWithTarget(Node* t) override;
    void stop() override;
    ActionInterval* getInner() const { return inner_.get(); }

protected:
    bool initWithAction(ActionInterval* inner);
    Ptr<ActionInterval> inner_;
};

class EaseIn : public ActionEase {
public:
    static EaseIn* create(ActionInterval* action, float rate);
    void update(float t) override;
    EaseIn* clone() const override;

private:
    float rate_ = 2;
};

class EaseOut : public ActionEase {
public:
    static EaseOut* create(ActionInterval* action, float rate);
    void update(float t) override;
    EaseOut* clone() const override;

private:
    float rate_ = 2;
};

class EaseInOut : public ActionEase {
public:
    static EaseInOut* create(ActionInterval* action, float rate);
    void update(float t) override;
    EaseInOut* clone() const override;

private:
    float rate_ = 2;
};

// Receives a tweened value by key (for counters and other custom properties).
class TweenDelegate {
public:
    virtual ~TweenDelegate() = default;
    // key tells apart several tweens running on one target.
    virtual void updateTweenAction(float value, const std::string& key) = 0;
};

// Tweens a named value from..to; the target node must implement TweenDelegate.
class PropertyTween : public ActionInterval {
public:
    static PropertyTween* create(float d, const std::string& key, float from, float to);
    void startWithTarget(Node* t) override;
    void update(float t) override;
    PropertyTween* clone() const override;

private:
    // Held by value, so the string passed to create() may be a temporary.
    std::string key_;
    float from_ = 0, to_ = 0;
};

// ---- Instant actions --------------------------------------------------------

class Show : public ActionInstant {
public:
    static Show* create();
    void update(float) override;
    Show* clone() const override;
};

// Undoes Show, yet neither overrides reverse(), so the opposite has to be created explicitly.
class Hide : public ActionInstant {
public:
    static Hide* create();
    void update(float) override;
    Hide* clone() const override;
};

// Removes its target from the parent (with clean-up).
class RemoveSelf : public ActionInstant {
public:
    static RemoveSelf* create(bool cleanup = true);
    void update(float) override;
    RemoveSelf* clone() const override;

private:
    bool cleanup_ = true;
};

// Calls a function, or a method on a target (retained until the call has run).
class CallFunc : public ActionInstant {
public:
    static CallFunc* create(std::function<void()> fn);
    static CallFunc* create(Object* target, SelCall sel);
    bool initWithTarget(Object* target, SelCall sel);
    void update(float) override;
    // update() goes through here, so a subclass can change what the call does.
    virtual void execute();
    CallFunc* clone() const override;
    Object* getTargetCallback() const { return callTarget_.get(); }

protected:
    std::function<void()> fn_;
    // Held until the action is destroyed, and by each clone too: an object that retains an action
    // calling back into itself forms a reference cycle.
    Ptr<Object> callTarget_;
    SelCall sel_ = nullptr;
};

// Calls a method with the node that runs the action.
class CallFuncN : public ActionInstant {
public:
    static CallFuncN* create(Object* target, SelCallN sel);
    static CallFuncN* create(std::function<void(Node*)> fn);
    void update(float) override;
    CallFuncN* clone() const override;

private:
    std::function<void(Node*)> fn_;
    Ptr<Object> callTarget_;
    SelCallN sel_ = nullptr;
};

}  // namespace kite
