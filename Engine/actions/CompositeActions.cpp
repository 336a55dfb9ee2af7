// Actions made of other actions: sequence, spawn, repeat, repeat forever, easing.
#include <cmath>

#include "actions/Action.h"
#include "scene/Node.h"

namespace kite {

namespace {
// Builds actions out of other actions and drives them by handing each child a share of the
// parent's own progress. Sequence, Spawn, Repeat and the easings turn their t into a child's t in
// update(), while RepeatForever steps its child directly and restarts it. Lists are folded into
// nested pairs, so the pair is the one form Sequence and Spawn have to run. A child may stop its
// parent while it runs, so target_ is tested again after a child's update or step before more work
// is done.
std::vector<FiniteTimeAction*> nonNull(const std::vector<FiniteTimeAction*>& v) {
    std::vector<FiniteTimeAction*> out;
    for (auto* a : v)
        if (a) out.push_back(a);
    return out;
}
}  // namespace

// ---------------------------------------------------------------------------
// Sequence

Sequence* Sequence::create(const std::vector<FiniteTimeAction*>& actions) {
    auto v = nonNull(actions);
    // An empty list still yields a valid action of zero length, so callers never get null from
    // here.
    if (v.empty()) return createWithTwoActions(DelayTime::create(0), DelayTime::create(0));
    if (v.size() == 1) return createWithTwoActions(v[0], DelayTime::create(0));
    FiniteTimeAction* prev = v[0];
    // Nests to the left: A, B, C becomes ((A, B), C). With two or more entries the loop runs at
    // least once, so prev is a Sequence when it is cast below.
    for (std::size_t i = 1; i < v.size(); ++i) prev = createWithTwoActions(prev, v[i]);
    return static_cast<Sequence*>(prev);
}

Sequence* Sequence::createWithTwoActions(FiniteTimeAction* a, FiniteTimeAction* b) {
    auto* s = new Sequence();
    // split_ is the share of the total that belongs to the first half: 1 s followed by 3 s gives d
    // = 4 and split_ = 0.25. Both arguments must be non-null.
    float d = a->getDuration() + b->getDuration();
    s->initWithDuration(d);
    s->actions_[0] = a;
    s->actions_[1] = b;
    // With no duration at all both halves run at t = 1, the first one first.
    s->split_ = d > 0 ? a->getDuration() / d : 1;
    return autoreleased(s);
}

void Sequence::startWithTarget(Node* t) {
    ActionInterval::startWithTarget(t);
    // -1 means that neither half has been started in this run; update() relies on it to notice a
    // skipped first half.
    last_ = -1;
}

void Sequence::stop() {
    // Only the half that was last started is stopped; the other is either finished already or was
    // not begun.
    if (last_ >= 0 && actions_[last_]) actions_[last_]->stop();
    ActionInterval::stop();
}

void Sequence::update(float t) {
    int found;
    float newT;
    if (t < split_) {
        found = 0;
        // Rescales to the half's own 0..1 range. With split_ = 0.25, t = 0.125 is 0.5 of the first
        // half.
        newT = split_ != 0 ? t / split_ : 1;
    } else {
        found = 1;
        // With split_ = 0.25, t = 0.5 is a third of the second half. A split_ of 1 leaves the
        // second half no length, so it goes straight to its end instead of dividing by zero.
        newT = split_ >= 1 ? 1 : (t - split_) / (1 - split_);
    }
    Node* target = target_;
    if (found == 1) {
        if (last_ == -1) {
            // The first action was skipped over (no duration, or a long frame): run it whole.
            actions_[0]->startWithTarget(target);
            actions_[0]->update(1);
            if (!target_) return;  // it stopped this sequence
            actions_[0]->stop();
        } else if (last_ == 0) {
            // A frame seldom lands exactly on split_, so the first half is brought to its end
            // before the second one starts from there.
            actions_[0]->update(1);
            if (!target_) return;
            actions_[0]->stop();
        }
    } else if (last_ == 1) {
        // Progress moved back across split_: the second half is rewound to its beginning before
        // the first is started again.
        actions_[1]->update(0);
        if (!target_) return;
        actions_[1]->stop();
    }
    // A zero-length half that has already run must not run again on later updates, or an instant
    // would fire once per frame.
    if (found == last_ && actions_[found]->isDone() && actions_[found]->getDuration() <= 0) return;
    if (found != last_) actions_[found]->startWithTarget(target);
    last_ = found;
    actions_[found]->update(newT);
}

Sequence* Sequence::clone() const {
    return createWithTwoActions(actions_[0]->clone(), actions_[1]->clone());
}

// Both the halves and their order are reversed: A then B becomes reversed B then reversed A. If
// either has no reverse, neither has the whole.
Sequence* Sequence::reverse() const {
    FiniteTimeAction* b = actions_[1]->reverse();
    FiniteTimeAction* a = actions_[0]->reverse();
    if (!a || !b) return nullptr;
    return createWithTwoActions(b, a);
}

// ---------------------------------------------------------------------------
// Spawn

Spawn* Spawn::create(const std::vector<FiniteTimeAction*>& actions) {
    auto v = nonNull(actions);
    if (v.empty()) return createWithTwoActions(DelayTime::create(0), DelayTime::create(0));
    if (v.size() == 1) return createWithTwoActions(v[0], DelayTime::create(0));
    // Nested pairs still run together, since each level passes the same t to both of its children.
    FiniteTimeAction* prev = v[0];
    for (std::size_t i = 1; i < v.size(); ++i) prev = createWithTwoActions(prev, v[i]);
    return static_cast<Spawn*>(prev);
}

Spawn* Spawn::createWithTwoActions(FiniteTimeAction* a, FiniteTimeAction* b) {
    auto* s = new Spawn();
    float d1 = a->getDuration(), d2 = b->getDuration();
    // Lasts as long as the longer child.
    s->initWithDuration(d1 > d2 ? d1 : d2);
    // The shorter one is padded so both end together and instants run once.
    s->one_ = d2 > d1 ? static_cast<FiniteTimeAction*>(Sequence::createWithTwoActions(a, DelayTime::create(d2 - d1))) : a;
    // With d1 = 3 and d2 = 1, b is followed by a delay of 2. Equal durations leave both children
    // unwrapped.
    s->two_ = d1 > d2 ? static_cast<FiniteTimeAction*>(Sequence::createWithTwoActions(b, DelayTime::create(d1 - d2))) : b;
    return autoreleased(s);
}

void Spawn::startWithTarget(Node* t) {
    ActionInterval::startWithTarget(t);
    one_->startWithTarget(t);
    two_->startWithTarget(t);
}

void Spawn::stop() {
    one_->stop();
    two_->stop();
    ActionInterval::stop();
}

void Spawn::update(float t) {
    one_->update(t);
    // The first child may have stopped this spawn, and with it the second child, which must then
    // not be updated.
    if (!target_) return;
    two_->update(t);
}

Spawn* Spawn::clone() const { return createWithTwoActions(one_->clone(), two_->clone()); }

Spawn* Spawn::reverse() const {
    FiniteTimeAction* a = one_->reverse();
    FiniteTimeAction* b = two_->reverse();
    if (!a || !b) return nullptr;
    return createWithTwoActions(a, b);
}

// ---------------------------------------------------------------------------
// Repeat

Repeat* Repeat::create(FiniteTimeAction* action, unsigned times) {
    auto* r = new Repeat();
    // Three rounds of 2 s last 6 s. Zero rounds give no length, and isDone() holds from the start.
    r->initWithDuration(action->getDuration() * static_cast<float>(times));
    r->inner_ = action;
    r->times_ = times;
    // Remembered because an instant has no partial progress; update() runs it only when a round is
    // completed.
    r->instant_ = dynamic_cast<ActionInstant*>(action) != nullptr;
    return autoreleased(r);
}

void Repeat::startWithTarget(Node* t) {
    // Resetting the count lets the same object be run again, for instance as the child of another
    // repeat.
    total_ = 0;
    ActionInterval::startWithTarget(t);
    inner_->startWithTarget(t);
}

void Repeat::stop() {
    inner_->stop();
    ActionInterval::stop();
}

void Repeat::update(float t) {
    Node* target = target_;
    // Progress counted in rounds; every round that has ended is completed exactly once, so
    // float rounding near a round's end (or a long frame) never loses the last one.
    float rounds = t * static_cast<float>(times_);
    // With 3 rounds, t = 0.5 gives rounds = 1.5: one round is completed and the second goes on at
    // 0.5. The small tolerance accepts 0.99995 as a finished round, and t >= 1 finishes whatever
    // is left.
    while (total_ < times_ && (t >= 1 || rounds + 1e-4f >= static_cast<float>(total_ + 1))) {
        inner_->update(1);
        if (!target_) return;  // the round stopped this action
        inner_->stop();
        ++total_;
        // The last round is not followed by a new start, so the child stays stopped once the count
        // is reached.
        if (total_ < times_) inner_->startWithTarget(target);
    }
    if (total_ < times_ && !instant_) {
        float within = rounds - static_cast<float>(total_);
        // A round completed through the tolerance puts total_ slightly ahead of rounds, which
        // makes within a little negative; it is clamped to the start of the new round.
        inner_->update(within < 0 ? 0 : (within > 1 ? 1 : within));
    }
}

// Decided by completed rounds and not by elapsed time, so the action cannot end with a round
// outstanding.
bool Repeat::isDone() const { return total_ >= times_; }

Repeat* Repeat::clone() const { return Repeat::create(inner_->clone(), times_); }

// ---------------------------------------------------------------------------
// RepeatForever

RepeatForever* RepeatForever::create(ActionInterval* action) {
    auto* r = new RepeatForever();
    // The duration is that of a single round; the number of rounds has no limit.
    r->initWithDuration(action->getDuration());
    r->inner_ = action;
    return autoreleased(r);
}

void RepeatForever::startWithTarget(Node* t) {
    ActionInterval::startWithTarget(t);
    inner_->startWithTarget(t);
}

void RepeatForever::step(float dt) {
    Node* target = target_;
    // The child keeps its own clock here, as it gets dt rather than a progress value.
    inner_->step(dt);
    if (!target_) return;
    if (inner_->isDone()) {
        // A 1 s round whose clock reached 1.25 leaves 0.25. It must be read before the restart
        // below begins a new run of the child.
        float over = inner_->getElapsed() - inner_->getDuration();
        inner_->startWithTarget(target);
        // Carry the time past the end into the next round (not for zero-length rounds,
        // which would run twice in one frame).
        if (inner_->getDuration() > 0 && over > 0) inner_->step(over);
    }
}

RepeatForever* RepeatForever::clone() const { return RepeatForever::create(inner_->clone()); }

// ---------------------------------------------------------------------------
// Easing

bool ActionEase::initWithAction(ActionInterval* inner) {
    // The easing takes the child's duration, as it bends progress within that time and does not
    // change its length.
    initWithDuration(inner->getDuration());
    inner_ = inner;
    return true;
}

void ActionEase::startWithTarget(Node* t) {
    ActionInterval::startWithTarget(t);
    inner_->startWithTarget(t);
}

void ActionEase::stop() {
    inner_->stop();
    ActionInterval::stop();
}

EaseIn* EaseIn::create(ActionInterval* action, float rate) {
    auto* e = new EaseIn();
    e->initWithAction(action);
    e->rate_ = rate;
    return autoreleased(e);
}
// Slow start for rates above 1: with rate 2, t = 0.5 gives 0.25.
void EaseIn::update(float t) { inner_->update(std::pow(t, rate_)); }
EaseIn* EaseIn::clone() const { return EaseIn::create(inner_->clone(), rate_); }

EaseOut* EaseOut::create(ActionInterval* action, float rate) {
    auto* e = new EaseOut();
    e->initWithAction(action);
    e->rate_ = rate;
    return autoreleased(e);
}
// The inverse curve of EaseIn: with rate 2, t = 0.25 gives 0.5. A rate of 0 has no reciprocal and
// falls back to linear progress.
void EaseOut::update(float t) { inner_->update(rate_ != 0 ? std::pow(t, 1 / rate_) : t); }
EaseOut* EaseOut::clone() const { return EaseOut::create(inner_->clone(), rate_); }

EaseInOut* EaseInOut::create(ActionInterval* action, float rate) {
    auto* e = new EaseInOut();
    e->initWithAction(action);
    e->rate_ = rate;
    return autoreleased(e);
}
void EaseInOut::update(float t) {
    t *= 2;
    // Each half of the time covers half of the progress, and the second mirrors the first. With
    // rate 2, t = 0.25 gives 0.125 and t = 0.75 gives 0.875; both formulas meet at 0.5.
    inner_->update(t < 1 ? 0.5f * std::pow(t, rate_) : 1.0f - 0.5f * std::pow(2 - t, rate_));
}
EaseInOut* EaseInOut::clone() const { return EaseInOut::create(inner_->clone(), rate_); }

}  // namespace kite
