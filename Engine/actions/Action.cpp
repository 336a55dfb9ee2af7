// Action bases and the instant actions.
#include "actions/Action.h"

#include "base/Log.h"
#include "scene/Node.h"

namespace kite {

// ---------------------------------------------------------------------------
// Bases

void Action::startWithTarget(Node* target) {
    // stop() clears only target_, so originalTarget_ still names the node after the action has
    // been stopped.
    target_ = target;
    originalTarget_ = target;
}

void Action::stop() { target_ = nullptr; }

bool Action::isDone() const { return true; }

void Action::step(float) {}

void Action::update(float) {}

bool ActionInterval::initWithDuration(float d) {
    // A negative or NaN duration fails the comparison and becomes 0, which step() treats as
    // finished on its first call.
    duration_ = d > 0 ? d : 0;
    elapsed_ = 0;
    firstTick_ = true;
    return true;
}

void ActionInterval::startWithTarget(Node* target) {
    FiniteTimeAction::startWithTarget(target);
    elapsed_ = 0;
    firstTick_ = true;
}

namespace {
// Frame times are float sums: an action within this margin of its end counts as finished,
// so six frames of 1/60 s complete a 0.1 s action.
constexpr float kDoneEpsilon = 1e-4f;
}  // namespace

// Turns elapsed time into progress from 0 to 1 and hands it to update(). The first tick's dt
// counts too: with a duration of 0.5 and frames of 0.25, update() gets 0.5 and then 1.
void ActionInterval::step(float dt) {
    if (firstTick_) {
        firstTick_ = false;
        elapsed_ = 0;
    }
    elapsed_ += dt;
    float t = 1;
    // t stays 1 for a duration within the margin, which also avoids dividing by zero, and once the
    // end is that close, so the last update is exactly 1.
    if (duration_ > kDoneEpsilon && elapsed_ + kDoneEpsilon < duration_) t = elapsed_ / duration_;
    update(t < 0 ? 0 : (t > 1 ? 1 : t));
}

// Must use the same margin as step(): were this one wider, an action could count as done before
// update() had received 1.
bool ActionInterval::isDone() const { return elapsed_ + kDoneEpsilon >= duration_; }

void ActionInstant::startWithTarget(Node* target) {
    FiniteTimeAction::startWithTarget(target);
    // Cleared on each start so that an action which has already fired can run again.
    done_ = false;
}

void ActionInstant::step(float) {
    update(1);
    done_ = true;
}

// ---------------------------------------------------------------------------
// Show, Hide, RemoveSelf

Show* Show::create() { return autoreleased(new Show()); }
void Show::update(float) {
    if (target_) target_->setVisible(true);
}
Show* Show::clone() const { return Show::create(); }

Hide* Hide::create() { return autoreleased(new Hide()); }
void Hide::update(float) {
    if (target_) target_->setVisible(false);
}
Hide* Hide::clone() const { return Hide::create(); }

RemoveSelf* RemoveSelf::create(bool cleanup) {
    auto* a = new RemoveSelf();
    a->cleanup_ = cleanup;
    return autoreleased(a);
}
void RemoveSelf::update(float) {
    if (target_) target_->removeFromParent(cleanup_);
}
RemoveSelf* RemoveSelf::clone() const { return RemoveSelf::create(cleanup_); }

// ---------------------------------------------------------------------------
// Call-backs

CallFunc* CallFunc::create(std::function<void()> fn) {
    auto* a = new CallFunc();
    a->fn_ = std::move(fn);
    return autoreleased(a);
}

CallFunc* CallFunc::create(Object* target, SelCall sel) {
    auto* a = new CallFunc();
    a->initWithTarget(target, sel);
    return autoreleased(a);
}

bool CallFunc::initWithTarget(Object* target, SelCall sel) {
    callTarget_ = target;
    sel_ = sel;
    return true;
}

void CallFunc::update(float) { execute(); }

void CallFunc::execute() {
    // A stored function takes precedence over the target and selector; with neither set the call
    // does nothing.
    if (fn_) {
        // A copy: the function may stop this action and so drop the original.
        auto fn = fn_;
        fn();
    } else if (callTarget_ && sel_) {
        // The local Ptr holds the receiver for the length of the call, even if the callback drops
        // this action.
        Ptr<Object> t = callTarget_;
        (t.get()->*sel_)();
    }
}

CallFunc* CallFunc::clone() const {
    auto* a = new CallFunc();
    a->fn_ = fn_;
    a->callTarget_ = callTarget_;
    a->sel_ = sel_;
    return autoreleased(a);
}

CallFuncN* CallFuncN::create(Object* target, SelCallN sel) {
    auto* a = new CallFuncN();
    a->callTarget_ = target;
    a->sel_ = sel;
    return autoreleased(a);
}

CallFuncN* CallFuncN::create(std::function<void(Node*)> fn) {
    auto* a = new CallFuncN();
    a->fn_ = std::move(fn);
    return autoreleased(a);
}

void CallFuncN::update(float) {
    // Taken before the callback runs, because stop() sets target_ to null.
    Ptr<Node> node = target_;
    if (fn_) {
        auto fn = fn_;
        fn(node.get());
    } else if (callTarget_ && sel_) {
        Ptr<Object> t = callTarget_;
        (t.get()->*sel_)(node.get());
    }
}

CallFuncN* CallFuncN::clone() const {
    // Copies both callback forms, since either may be in use, but not target_: the clone has no
    // node until it is started.
    auto* a = new CallFuncN();
    a->fn_ = fn_;
    a->callTarget_ = callTarget_;
    a->sel_ = sel_;
    return autoreleased(a);
}

}  // namespace kite
