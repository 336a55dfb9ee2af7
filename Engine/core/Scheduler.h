#pragma once
// Per-target timers. Each timer calls a function every interval seconds (0: every frame).
// Targets can be paused and resumed as a whole. Timers added, removed or paused during
// update() take effect safely: a timer removed in the pass is not called again in it.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "base/Object.h"

namespace kite {

class Scheduler {
public:
    static constexpr unsigned kRepeatForever = 0xffffffffu;

    Scheduler();
    ~Scheduler();

    // Timer identified by (target, key). Re-scheduling an existing key only updates its
    // interval. repeat: extra calls after the first (kRepeatForever: unlimited).
    // The target is not retained: owners unschedule before they die (Node::cleanup does).
    void schedule(std::function<void(float)> fn, const void* target, const std::string& key,
                  float interval, unsigned repeat, float delay, bool paused);
    void unschedule(const void* target, const std::string& key);
    bool isScheduled(const void* target, const std::string& key) const;
    // Per-frame update of a target, ordered by priority (lower first).
    void scheduleUpdate(std::function<void(float)> fn, const void* target, int priority, bool paused);
    void unscheduleUpdate(const void* target);
    void unscheduleAllForTarget(const void* target);
    void unscheduleAll();

    void pauseTarget(const void* target);
    void resumeTarget(const void* target);
    bool isTargetPaused(const void* target) const;

    // Global time scale (1 = normal).
    void setTimeScale(float s) { timeScale_ = s; }
    float getTimeScale() const { return timeScale_; }

    // Calls what is due. Anything it calls may change the picture, so it asks for a redraw
    // (system updates, the action manager's, ask for themselves).
    void update(float dt);
    // Seconds of wall time until the next call update() would make: 0 for an every-frame
    // timer or update, negative when nothing is scheduled. Paused targets and system
    // updates do not count.
    double secondsUntilNextCall() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    float timeScale_ = 1;
};

// Key used for selector timers: stable text made from the member-function pointer bytes.
std::string selectorKey(SelUpdate sel);

}  // namespace kite
