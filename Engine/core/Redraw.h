#pragma once
// Whether the picture may have changed since the last drawn frame, and when it next can.
//
// Whatever can change what a frame shows asks for a redraw: the node setters, a child added,
// reordered or removed, a node entering or leaving the stage, the scheduler when it called a
// timer, the action manager when it stepped an action, the hosts on input and when the
// drawing surface changes. The request is deliberately coarse: a frame drawn for nothing
// costs one frame, a frame not drawn shows a stale picture, so when in doubt, ask.
//
// The director draws every frame unless the host turned only-when-changed on: a window
// keeps its last picture, so its host skips drawing (and presenting) the frames nothing
// asked for, and waits for input or for secondsUntilNextFrame() instead of spinning. Hosts
// that must fill every buffer they are handed leave it off.
//
// Main thread. request() may be called from any thread, but wakes no one: it is seen by
// the next frame the host runs.

#include <atomic>

namespace kite {

class Redraw {
public:
    static void request() { requested_.store(true, std::memory_order_relaxed); }
    static bool isRequested() { return requested_.load(std::memory_order_relaxed); }
    // The next frame should come soon, though nothing drawn may have changed yet: work
    // handed over at frame starts (pictures loading in the background) that has more to
    // hand over. The host's next secondsUntilNextFrame() answers 0 and clears it.
    static void wantNextFrame() { nextFrameWanted_.store(true, std::memory_order_relaxed); }

    static void setOnlyWhenChanged(bool on) { onlyWhenChanged_ = on; }
    static bool isOnlyWhenChanged() { return onlyWhenChanged_; }

    // The director, once per frame before drawing: whether this frame is drawn.
    static bool drawThisFrame();
    // The director, after drawing: what was asked for is on screen. Requests made while the
    // scene was drawn (a label laying itself out) are part of that picture and go too.
    static void frameDrawn() { requested_.store(false, std::memory_order_relaxed); }
    // Whether the last frame the director ran was drawn.
    static bool lastFrameDrawn() { return lastDrawn_; }
    // A new director: its first frame is drawn, and the next frames the one before it
    // wanted (loads its shutdown cancelled) are not carried over. A wish made before it
    // existed is met by that first frame.
    static void startOver() {
        requested_.store(true, std::memory_order_relaxed);
        nextFrameWanted_.store(false, std::memory_order_relaxed);
        lastDrawn_ = false;
    }

    // Seconds from now until a frame can change the picture without outside input: 0 while
    // a redraw or the next frame is wanted, an action runs or a timer is due every frame;
    // the time to the next timer otherwise; a negative number when nothing is scheduled at
    // all (wait for input). Timers of paused targets and a paused director count as
    // nothing.
    static double secondsUntilNextFrame();

    // Puts the only-when-changed setting back when it goes (tests, hosts that switch it
    // for a while).
    class Scope {
    public:
        explicit Scope(bool onlyWhenChanged) : was_(isOnlyWhenChanged()) { setOnlyWhenChanged(onlyWhenChanged); }
        ~Scope() { setOnlyWhenChanged(was_); }
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        bool was_;
    };

private:
    inline static std::atomic<bool> requested_{true};
    inline static std::atomic<bool> nextFrameWanted_{false};
    inline static bool onlyWhenChanged_ = false;
    inline static bool lastDrawn_ = false;
};

}  // namespace kite
