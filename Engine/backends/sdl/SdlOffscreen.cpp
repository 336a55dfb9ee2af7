/*
 * Backs an SdlRenderer with a plain memory surface through SDL's software renderer. create builds
 * surface, SDL renderer and wrapper in that order, each needing the one before.
 */
#include "backends/sdl/SdlOffscreen.h"

#include <SDL.h>
#include <SDL_image.h>

#include "base/Log.h"

namespace kite {

std::unique_ptr<SdlOffscreen> SdlOffscreen::create(int w, int h) {
    if (w <= 0 || h <= 0) {
        log("kite: offscreen frame of %d x %d pixels is empty", w, h);
        return nullptr;
    }
    std::unique_ptr<SdlOffscreen> o(new SdlOffscreen());
    o->w_ = w;
    o->h_ = h;
    o->surface_ = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA32);
    if (o->surface_) o->sdl_ = SDL_CreateSoftwareRenderer(o->surface_);
    if (!o->sdl_) {
        log("kite: cannot make an offscreen renderer: %s", SDL_GetError());
        return nullptr;
    }
    o->renderer_ = std::make_unique<SdlRenderer>(o->sdl_, o->surface_);
    return o;
}

SdlOffscreen::~SdlOffscreen() {
    // The wrapper's textures belong to sdl_, and sdl_ draws into surface_, hence this order.
    renderer_.reset();
    if (sdl_) SDL_DestroyRenderer(sdl_);
    if (surface_) SDL_FreeSurface(surface_);
}

bool SdlOffscreen::writeScreenshot(const std::string& path) {
    // The wrapper's batch goes to SDL, then SDL's own queue to the surface; otherwise the PNG
    // could miss the last draws.
    renderer_->flush();
    SDL_RenderFlush(sdl_);
    if (IMG_SavePNG(surface_, path.c_str()) != 0) {
        log("kite: cannot write screenshot %s: %s", path.c_str(), IMG_GetError());
        return false;
    }
    return true;
}

}  // namespace kite
