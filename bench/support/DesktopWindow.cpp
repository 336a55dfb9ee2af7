/*
 * Puts a real SDL window on the display for frame timing, in a fixed order: display check, x11
 * driver, held connection, silent audio, then the window.
 */
#include "support/DesktopWindow.h"

#include <SDL.h>

#include <cstdlib>
#include <string>

#include "services/Audio.h"
#include "support/BudgetReport.h"
#include "support/DisplayHold.h"

namespace qvbench {

bool DesktopWindow::open(benchmark::State& state, int w, int h) {
    const char* display = std::getenv("DISPLAY");
    // Unset and empty both count as not measurable here; every later failure goes through
    // SkipWithError and fails the run.
    if (!display || !*display) {
        unavailable(state, "no DISPLAY: the desktop-window figure needs one (Xvfb will do)");
        return false;
    }
    ::setenv("SDL_VIDEODRIVER", "x11", 1);
    if (!holdDisplay()) {
        std::string why = std::string("no x11 connection to DISPLAY=") + display + ": " + SDL_GetError();
        state.SkipWithError(why.c_str());
        return false;
    }
    kite::Audio::get()->useSilentBackend();
    runner_ = std::make_unique<kite::SdlWindowRunner>();
    if (!runner_->open("Quorvix Quest frames", w, h)) {  // sets the director's renderer
        // Dropped so that runner() gives null after a failed open.
        runner_.reset();
        state.SkipWithError("no window could be opened on the display");
        return false;
    }
    return true;
}

}  // namespace qvbench
