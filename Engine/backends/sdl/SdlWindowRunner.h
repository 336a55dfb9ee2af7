#pragma once
// Desktop host loop: a window, its renderer, input turned into touches, keys and text, and
// the frame loop that steps the director.
//
// A window keeps its picture, so the loop draws and presents only the frames in which
// something could change it (core/Redraw.h); while nothing can, it sleeps until input
// arrives, a timer is due or kIdleWakeSeconds have passed (the frame-start tasks, finished
// HTTP answers among them, run at least that often).

#include <functional>
#include <memory>
#include <string>

#include "backends/sdl/SdlRenderer.h"

struct SDL_Window;

namespace kite {

class SdlWindowRunner {
public:
    static constexpr double kIdleWakeSeconds = 0.05;

    SdlWindowRunner();
    ~SdlWindowRunner();
    SdlWindowRunner(const SdlWindowRunner&) = delete;
    SdlWindowRunner& operator=(const SdlWindowRunner&) = delete;

    // Opens a window of w × h pixels and makes its renderer the director's, with that frame
    // size. false when there is no display (one line saying so has been printed). Unless
    // SDL_VIDEODRIVER names one, the video driver is the one the environment points at
    // (x11 with DISPLAY, wayland with only WAYLAND_DISPLAY), never a guess that draws
    // nowhere.
    bool open(const std::string& title, int w, int h);
    // Called once, right after the first frame was presented.
    void onFirstPresent(std::function<void()> fn) { firstPresent_ = std::move(fn); }
    // Frames presented so far.
    std::uint64_t framesPresented() const { return presented_; }
    // Steps the director at its animation interval until it ends or the window closes;
    // flushes the key-value store on the way out. Returns the process exit code.
    int run();
    SdlRenderer* renderer() const { return renderer_.get(); }

private:
    void handle(const union SDL_Event& e);
    // Sleeps up to `seconds`, less when an event arrives.
    void idle(double seconds);
    void enterBackground();
    void enterForeground();
    Vec2 toDesign(int x, int y) const;

    SDL_Window* window_ = nullptr;
    SDL_Renderer* sdl_ = nullptr;
    std::unique_ptr<SdlRenderer> renderer_;
    bool videoStarted_ = false;
    bool quit_ = false;
    bool background_ = false;
    bool mouseDown_ = false;
    std::uint64_t presented_ = 0;
    std::function<void()> firstPresent_;
};

}  // namespace kite
