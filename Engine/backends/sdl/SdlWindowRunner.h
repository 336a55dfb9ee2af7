#pragma once
// Desktop host loop: a window, its renderer, input turned into touches, keys and text, and
// the frame loop that steps the director.

#include <memory>
#include <string>

#include "backends/sdl/SdlRenderer.h"

struct SDL_Window;

namespace kite {

class SdlWindowRunner {
public:
    SdlWindowRunner();
    ~SdlWindowRunner();
    SdlWindowRunner(const SdlWindowRunner&) = delete;
    SdlWindowRunner& operator=(const SdlWindowRunner&) = delete;

    // Opens a window of w × h pixels and makes its renderer the director's, with that frame
    // size. false when there is no display (one line saying so has been printed).
    bool open(const std::string& title, int w, int h);
    // Steps the director at its animation interval until it ends or the window closes;
    // flushes the key-value store on the way out. Returns the process exit code.
    int run();
    SdlRenderer* renderer() const { return renderer_.get(); }

private:
    void handle(const union SDL_Event& e);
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
};

}  // namespace kite
