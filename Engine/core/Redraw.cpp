/*
 * Decides whether a frame is drawn and how long an idle host may wait before the next.
 */
#include "core/Redraw.h"

#include "actions/ActionManager.h"
#include "core/Director.h"
#include "core/Scheduler.h"

namespace kite {

bool Redraw::drawThisFrame() {
    lastDrawn_ = !onlyWhenChanged_ || isRequested();
    return lastDrawn_;
}

double Redraw::secondsUntilNextFrame() {
    // Read and cleared before any return, so one wantNextFrame() yields a single 0 answer.
    bool soon = nextFrameWanted_.exchange(false, std::memory_order_relaxed);
    if (soon || isRequested()) return 0;
    Director* d = Director::getIfExists();
    if (!d || d->hasEnded() || d->isPaused()) return -1;
    if (d->getNextScene()) return 0;
    if (d->getActionManager()->hasRunningActions()) return 0;
    return d->getScheduler()->secondsUntilNextCall();
}

}  // namespace kite
