/*
 * Runs timed and per-frame callbacks for targets, which serve only as address keys. schedule() and
 * scheduleUpdate() file an entry and tie it to a pause state shared by everything that target has
 * scheduled. update() scales the frame time, runs the update entries by priority and then hands
 * the timers to tick(), which works out how many calls are due and makes them through fire().
 * Callbacks may add or remove entries during a pass, because the pass walks its own copies of the
 * lists and removal marks an entry dead as well as erasing it.
 */
#include "core/Scheduler.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <unordered_map>
#include <vector>

#include "core/Redraw.h"

namespace kite {

namespace {
// Accumulated frame times are float sums; a timer due within this margin fires, so nine
// frames of 1/60 s count as 0.15 s.
constexpr float kTimeEpsilon = 1e-4f;
// A timer whose interval is much shorter than a frame catches up at most this many calls.
constexpr int kMaxCatchUp = 100;
// The director's own per-frame work (the action manager) is scheduled at this priority.
constexpr int kSystemPriority = std::numeric_limits<int>::min();

struct TargetState {
    bool paused = false;
    int users = 0;  // timers plus the update entry
};

struct Timer {
    const void* target = nullptr;
    std::string key;
    std::function<void(float)> fn;
    float interval = 0, delay = 0, elapsed = 0;
    // repeat counts the calls after the first: with repeat 2 the timer is removed once fired
    // reaches 3.
    unsigned repeat = 0, fired = 0;
    bool useDelay = false;
    // Tells a pass that still holds this timer that it has left the list and must not be called.
    bool dead = false;
    std::shared_ptr<TargetState> state;
};

struct UpdateEntry {
    const void* target = nullptr;
    std::function<void(float)> fn;
    int priority = 0;
    std::uint64_t order = 0;
    bool dead = false;
    std::shared_ptr<TargetState> state;
};
}  // namespace

struct Scheduler::Impl {
    std::vector<std::shared_ptr<Timer>> timers;          // in scheduling order
    std::vector<std::shared_ptr<UpdateEntry>> updates;   // by priority, then scheduling order
    std::unordered_map<const void*, std::shared_ptr<TargetState>> states;
    // Reused every frame so a pass allocates nothing.
    std::vector<std::shared_ptr<Timer>> timerPass;
    std::vector<std::shared_ptr<UpdateEntry>> updatePass;
    std::uint64_t nextOrder = 0;

    std::shared_ptr<TargetState> acquire(const void* target, bool paused) {
        // The paused argument counts only for the target's first entry; later ones join the
        // existing state, so a timer added to a paused target waits too.
        auto& s = states[target];
        if (!s) {
            s = std::make_shared<TargetState>();
            s->paused = paused;
        }
        ++s->users;
        return s;
    }
    void releaseState(const void* target) {
        auto it = states.find(target);
        // The pause flag goes with the last user, so a target that schedules anew starts from the
        // flag passed then.
        if (it != states.end() && --it->second->users <= 0) states.erase(it);
    }
    long findTimer(const void* target, const std::string& key) const {
        for (std::size_t i = 0; i < timers.size(); ++i)
            if (timers[i]->target == target && timers[i]->key == key) return static_cast<long>(i);
        return -1;
    }
    void killTimerAt(std::size_t i) {
        std::shared_ptr<Timer> t = std::move(timers[i]);
        timers.erase(timers.begin() + static_cast<long>(i));
        t->dead = true;
        releaseState(t->target);
        // t (and the function it holds) dies here, or after the pass that still holds it.
    }
    void killUpdate(const void* target) {
        for (std::size_t i = 0; i < updates.size(); ++i)
            if (updates[i]->target == target) {
                std::shared_ptr<UpdateEntry> u = std::move(updates[i]);
                updates.erase(updates.begin() + static_cast<long>(i));
                u->dead = true;
                releaseState(target);
                return;
            }
    }
    void fire(Timer& t, float dt) {
        Redraw::request();
        t.fn(dt);
        // The callback may have unscheduled its own timer, whose place in the list and share of
        // the state are then given up already.
        if (t.dead) return;
        ++t.fired;
        if (t.repeat != kRepeatForever && t.fired > t.repeat) {
            // The callback may have shifted the list, so the position is looked up afresh instead
            // of being carried over from before the call.
            long i = findTimer(t.target, t.key);
            if (i >= 0 && timers[static_cast<std::size_t>(i)].get() == &t) killTimerAt(static_cast<std::size_t>(i));
        }
    }
    void tick(Timer& t, float dt) {
        t.elapsed += dt;
        if (!t.useDelay && t.interval <= 0) {
            t.elapsed = 0;
            fire(t, dt);
            return;
        }
        // Each turn pays for one call: with interval 0.1 and elapsed 0.25, two calls are made and
        // 0.05 is kept for the next frame. Dead and paused are tested again every turn because the
        // callback can change both.
        for (int n = 0; n < kMaxCatchUp && !t.dead && !t.state->paused; ++n) {
            float due = t.useDelay ? t.delay : t.interval;
            if (t.elapsed + kTimeEpsilon < due) return;
            float spent = t.elapsed;
            // A call let through by the margin can come slightly early; the clamp keeps the
            // remainder from going negative.
            t.elapsed = std::max(0.0f, t.elapsed - due);
            bool afterDelay = t.useDelay;
            t.useDelay = false;
            // Every-frame timers that waited for a delay: the first call, then one per frame.
            if (t.interval <= 0) {
                t.elapsed = 0;
                // The call receives the whole time waited, overshoot included: a delay of 0.5
                // noticed at 0.51 passes 0.51.
                fire(t, spent);
                return;
            }
            // With delay 0.5 and interval 0.1 the first call gets 0.5 and the later ones 0.1,
            // however long the frame was.
            fire(t, afterDelay ? due : t.interval);
        }
        // Reached when the catch-up limit or a pause stops the loop. Whole intervals still owed
        // are dropped, so a backlog does not grow from frame to frame; only the part of an
        // interval is kept.
        if (t.elapsed > t.interval) t.elapsed = std::fmod(t.elapsed, t.interval);
    }
};

Scheduler::Scheduler() : impl_(std::make_unique<Impl>()) {}

Scheduler::~Scheduler() {
    // Functions may hold references whose release calls back into the scheduler; empty the
    // containers first, then let the entries go.
    auto timers = std::move(impl_->timers);
    // These locals are destroyed when the body ends, before impl_ itself, so a callback's release
    // still finds a valid, empty Impl.
    auto updates = std::move(impl_->updates);
    impl_->timers.clear();
    impl_->updates.clear();
    impl_->states.clear();
}

void Scheduler::schedule(std::function<void(float)> fn, const void* target, const std::string& key, float interval,
                         unsigned repeat, float delay, bool paused) {
    if (!fn) return;
    long i = impl_->findTimer(target, key);
    if (i >= 0) {
        // Scheduling an existing key changes its interval alone: the old function, repeat count,
        // delay and elapsed time stay, and the new function is discarded.
        impl_->timers[static_cast<std::size_t>(i)]->interval = std::max(0.0f, interval);
        return;
    }
    auto t = std::make_shared<Timer>();
    t->target = target;
    t->key = key;
    t->fn = std::move(fn);
    t->interval = std::max(0.0f, interval);
    t->repeat = repeat;
    t->delay = std::max(0.0f, delay);
    t->useDelay = delay > 0;
    t->state = impl_->acquire(target, paused);
    impl_->timers.push_back(std::move(t));
}

void Scheduler::unschedule(const void* target, const std::string& key) {
    long i = impl_->findTimer(target, key);
    if (i >= 0) impl_->killTimerAt(static_cast<std::size_t>(i));
}

bool Scheduler::isScheduled(const void* target, const std::string& key) const {
    return impl_->findTimer(target, key) >= 0;
}

void Scheduler::scheduleUpdate(std::function<void(float)> fn, const void* target, int priority, bool paused) {
    if (!fn) return;
    // Unlike schedule(), this replaces the earlier entry, so the new function and priority take
    // effect.
    impl_->killUpdate(target);
    auto u = std::make_shared<UpdateEntry>();
    u->target = target;
    u->fn = std::move(fn);
    u->priority = priority;
    u->order = impl_->nextOrder++;
    u->state = impl_->acquire(target, paused);
    auto& v = impl_->updates;
    // upper_bound puts the entry behind those of equal priority: a new 0 among 0, 0, 5 lands at
    // index 2 and runs third.
    auto pos = std::upper_bound(v.begin(), v.end(), priority,
                                [](int p, const std::shared_ptr<UpdateEntry>& e) { return p < e->priority; });
    v.insert(pos, std::move(u));
}

void Scheduler::unscheduleUpdate(const void* target) { impl_->killUpdate(target); }

void Scheduler::unscheduleAllForTarget(const void* target) {
    // A state exists exactly while the target has entries, so this lookup spares scanning both
    // lists.
    if (impl_->states.find(target) == impl_->states.end()) return;
    impl_->killUpdate(target);
    // Collect first: the released functions may call back into the scheduler.
    std::vector<std::shared_ptr<Timer>> gone;
    for (std::size_t i = 0; i < impl_->timers.size();) {
        if (impl_->timers[i]->target == target) {
            gone.push_back(impl_->timers[i]);
            impl_->killTimerAt(i);
        } else {
            ++i;
        }
    }
}

void Scheduler::unscheduleAll() {
    auto timers = std::move(impl_->timers);
    impl_->timers.clear();
    // System updates (the action manager, lowest priority value) stay.
    std::vector<std::shared_ptr<UpdateEntry>> gone;
    auto& v = impl_->updates;
    for (std::size_t i = 0; i < v.size();) {
        if (v[i]->priority != kSystemPriority) {
            gone.push_back(v[i]);
            v.erase(v.begin() + static_cast<long>(i));
        } else {
            ++i;
        }
    }
    // Entries are marked only after both lists are settled; the callbacks are freed later still,
    // when the locals go. A pass in progress sees the marks and skips the rest.
    for (auto& t : timers) {
        t->dead = true;
        impl_->releaseState(t->target);
    }
    for (auto& u : gone) {
        u->dead = true;
        impl_->releaseState(u->target);
    }
}

void Scheduler::pauseTarget(const void* target) {
    // A target with nothing scheduled has no state, so pausing it leaves no trace for timers added
    // later.
    auto it = impl_->states.find(target);
    if (it != impl_->states.end()) it->second->paused = true;
}

void Scheduler::resumeTarget(const void* target) {
    auto it = impl_->states.find(target);
    if (it != impl_->states.end()) it->second->paused = false;
}

bool Scheduler::isTargetPaused(const void* target) const {
    auto it = impl_->states.find(target);
    return it != impl_->states.end() && it->second->paused;
}

void Scheduler::update(float dt) {
    dt *= timeScale_;
    Impl& m = *impl_;
    // Work over what existed when the pass began; entries removed meanwhile are marked dead.
    m.updatePass.assign(m.updates.begin(), m.updates.end());
    for (auto& u : m.updatePass)
        if (!u->dead && !u->state->paused) {
            // The system entry normally runs every frame, so a request for it here would make
            // every frame count as changed.
            if (u->priority != kSystemPriority) Redraw::request();
            u->fn(dt);
        }
    m.updatePass.clear();

    m.timerPass.assign(m.timers.begin(), m.timers.end());
    for (auto& t : m.timerPass)
        if (!t->dead && !t->state->paused) m.tick(*t, dt);
    m.timerPass.clear();
}

double Scheduler::secondsUntilNextCall() const {
    // The negated test catches a NaN scale along with zero and negative ones.
    if (!(timeScale_ > 0)) return -1;
    const Impl& m = *impl_;
    for (const auto& u : m.updates)
        if (u->priority != kSystemPriority && !u->state->paused) return 0;
    double next = -1;
    for (const auto& t : m.timers) {
        if (t->state->paused) continue;
        float due = t->useDelay ? t->delay : t->interval;
        // Timers count scaled time, so the rest is divided by the scale to get real seconds: 0.5
        // left at scale 2 is about 0.25. Every-frame timers without a delay have due 0 and so
        // answer 0.
        double in = std::max(0.0, static_cast<double>(due - t->elapsed - kTimeEpsilon)) / timeScale_;
        if (in <= 0) return 0;
        if (next < 0 || in < next) next = in;
    }
    return next;
}

// Turns a member function pointer into a timer key by writing out its raw bytes, two hex digits
// each with the high half first, so a byte 0x2a adds "2a". Pointers with identical bytes give the
// same key.
std::string selectorKey(SelUpdate sel) {
    unsigned char bytes[sizeof(SelUpdate)];
    std::memcpy(bytes, &sel, sizeof bytes);
    static const char* hex = "0123456789abcdef";
    std::string key = "sel:";
    for (unsigned char b : bytes) {
        key += hex[b >> 4];
        key += hex[b & 15];
    }
    return key;
}

}  // namespace kite
