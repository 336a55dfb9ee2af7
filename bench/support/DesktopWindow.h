#pragma once
// The desktop's own window (SdlWindowRunner, as the desktop binary opens it) for benchmarks
// that time frames where a player sees them: the frame drawn by SDL's renderer and
// presented to the display. Needs a display (Xvfb will do; scripts/run-bench.sh starts
// one); the video driver is pinned to x11 so that a figure never comes from a driver that
// draws nowhere. Open it before the game launches and let it go after the game is torn
// down: the game's textures live in its renderer.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "backends/sdl/SdlWindowRunner.h"

namespace qvbench {

class DesktopWindow {
public:
    // Opens a w x h window, or marks the benchmark not measurable here (no display) or
    // failed (a display that would not take the window) and returns false.
    bool open(benchmark::State& state, int w, int h);
    kite::SdlWindowRunner* runner() const { return runner_.get(); }

private:
    std::unique_ptr<kite::SdlWindowRunner> runner_;
};

// The 95th percentile of frame times (0 for none).
double percentile95(std::vector<double> ms);

// The frames of a glide after each of `flicks` flicks (flick() starts one; gliding() says
// whether it goes on; step() runs one frame), each timed in milliseconds.
template <class Flick, class Gliding, class Step>
std::vector<double> glideFrames(int flicks, Flick flick, Gliding gliding, Step step);

}  // namespace qvbench

#include <chrono>

template <class Flick, class Gliding, class Step>
std::vector<double> qvbench::glideFrames(int flicks, Flick flick, Gliding gliding, Step step) {
    std::vector<double> ms;
    for (int i = 0; i < flicks; ++i) {
        flick();
        for (int frame = 0; frame < 600 && gliding(); ++frame) {
            auto t0 = std::chrono::steady_clock::now();
            step();
            ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
        }
    }
    return ms;
}
