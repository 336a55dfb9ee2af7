#pragma once
// A frame rendered by SDL's software renderer into a surface, with no display: screenshots,
// pixel tests and benchmarks. Needs no video subsystem.

#include <memory>
#include <string>

#include "backends/sdl/SdlRenderer.h"

struct SDL_Surface;

namespace kite {

class SdlOffscreen {
public:
    // A w × h pixel frame; nullptr (and one log line) when SDL cannot make it.
    static std::unique_ptr<SdlOffscreen> create(int w, int h);
    ~SdlOffscreen();
    SdlOffscreen(const SdlOffscreen&) = delete;
    SdlOffscreen& operator=(const SdlOffscreen&) = delete;

    SdlRenderer& renderer() { return *renderer_; }
    int width() const { return w_; }
    int height() const { return h_; }
    // Writes the current frame as a PNG file. false (and one log line) on failure.
    bool writeScreenshot(const std::string& path);

private:
    SdlOffscreen() = default;
    SDL_Surface* surface_ = nullptr;
    SDL_Renderer* sdl_ = nullptr;
    std::unique_ptr<SdlRenderer> renderer_;
    int w_ = 0, h_ = 0;
};

}  // namespace kite
