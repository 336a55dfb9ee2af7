#include "support/DesktopWindow.h"

#include <SDL.h>

#include <algorithm>
#include <cstdlib>

#include "services/Audio.h"
#include "support/BudgetReport.h"
#include "support/DisplayHold.h"

namespace qvbench {

bool DesktopWindow::open(benchmark::State& state, int w, int h) {
    const char* display = std::getenv("DISPLAY");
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
        runner_.reset();
        state.SkipWithError("no window could be opened on the display");
        return false;
    }
    return true;
}

double percentile95(std::vector<double> ms) {
    if (ms.empty()) return 0;
    std::sort(ms.begin(), ms.end());
    return ms[std::min(ms.size() - 1, ms.size() * 95 / 100)];
}

}  // namespace qvbench
