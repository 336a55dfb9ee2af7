/*
 * Takes SDL's video subsystem once and never releases it; after five failed attempts, a later call
 * tries again.
 */
#include "support/DisplayHold.h"

#include <SDL.h>

namespace qvbench {

bool holdDisplay() {
    static bool held = false;
    if (held) return true;
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
    for (int attempt = 0; attempt < 5 && !held; ++attempt) {
        if (attempt > 0) SDL_Delay(100);  // a reset in progress
        held = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
    }
    return held;
}

}  // namespace qvbench
