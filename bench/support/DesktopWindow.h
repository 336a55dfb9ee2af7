#pragma once
// The desktop's own window (SdlWindowRunner, as the desktop binary opens it) for benchmarks
// that time frames where a player sees them: the frame drawn by SDL's renderer and
// presented to the display. Needs a display (Xvfb will do; scripts/run-bench.sh starts
// one); the video driver is pinned to x11 so that a figure never comes from a driver that
// draws nowhere. Open it before the game launches and let it go after the game is torn
// down: the game's textures live in its renderer.

#include <benchmark/benchmark.h>

#include <memory>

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

}  // namespace qvbench
