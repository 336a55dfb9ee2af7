#include "render/Texture.h"

#include <SDL.h>
#include <SDL_image.h>

#include <cmath>
#include <cstring>

#include "base/Log.h"
#include "core/Director.h"
#include "render/Renderer.h"
#include "services/FileUtils.h"

namespace kite {

namespace {

// Decodes a PNG or JPEG held in memory into tightly packed RGBA8 rows, top row first.
bool decodeImage(const std::string& bytes, std::vector<std::uint8_t>& out, int& w, int& h,
                 std::string& error) {
    SDL_RWops* rw = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
    if (!rw) {
        error = SDL_GetError();
        return false;
    }
    SDL_Surface* loaded = IMG_Load_RW(rw, 1);
    if (!loaded) {
        error = IMG_GetError();
        return false;
    }
    SDL_Surface* rgba = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(loaded);
    if (!rgba) {
        error = SDL_GetError();
        return false;
    }
    w = rgba->w;
    h = rgba->h;
    out.resize(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4);
    SDL_LockSurface(rgba);
    for (int y = 0; y < h; ++y)
        std::memcpy(out.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(w) * 4,
                    static_cast<const std::uint8_t*>(rgba->pixels) + static_cast<std::ptrdiff_t>(y) * rgba->pitch,
                    static_cast<std::size_t>(w) * 4);
    SDL_UnlockSurface(rgba);
    SDL_FreeSurface(rgba);
    return w > 0 && h > 0;
}

bool decodeFile(const std::string& fullPath, std::vector<std::uint8_t>& out, int& w, int& h) {
    std::string bytes;
    if (!FileUtils::get()->readFile(fullPath, bytes)) {
        log("kite: picture not found or unreadable: %s", fullPath.c_str());
        return false;
    }
    std::string error;
    if (!decodeImage(bytes, out, w, h, error)) {
        log("kite: cannot decode picture %s: %s", fullPath.c_str(), error.c_str());
        return false;
    }
    return true;
}

}  // namespace

Texture* Texture::createFromFile(const std::string& fullPath) {
    std::vector<std::uint8_t> px;
    int w = 0, h = 0;
    if (!decodeFile(fullPath, px, w, h)) return nullptr;
    auto* t = new Texture();
    t->w_ = w;
    t->h_ = h;
    t->path_ = fullPath;
    t->pixels_ = std::move(px);
    if (Renderer* r = Director::get()->getRenderer()) t->upload(*r);
    t->autorelease();
    return t;
}

Texture* Texture::createFromPixels(const unsigned char* rgba, int w, int h) {
    if (!rgba || w <= 0 || h <= 0) return nullptr;
    auto* t = new Texture();
    t->w_ = w;
    t->h_ = h;
    t->pixels_.assign(rgba, rgba + static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4);
    if (Renderer* r = Director::get()->getRenderer()) t->upload(*r);
    t->autorelease();
    return t;
}

Texture* Texture::createRenderTarget(Size points) {
    Renderer* r = Director::get()->getRenderer();
    if (!r || points.width <= 0 || points.height <= 0) return nullptr;
    float scale = Director::get()->getContentScaleFactor();
    if (scale <= 0) scale = 1;
    auto* t = new Texture();
    t->w_ = std::max(1, static_cast<int>(std::ceil(points.width * scale - 0.001f)));
    t->h_ = std::max(1, static_cast<int>(std::ceil(points.height * scale - 0.001f)));
    t->points_ = points;
    t->isRenderTarget = true;
    if (!r->createRenderTarget(*t, t->w_, t->h_)) {
        log("kite: cannot create a %d x %d render texture", t->w_, t->h_);
        delete t;
        return nullptr;
    }
    r->adoptTexture(*t);
    t->autorelease();
    return t;
}

Texture::~Texture() {
    if (owner_) {
        Renderer* r = owner_;
        r->releaseTexture(*this);
        r->forgetTexture(*this);
    }
}

Size Texture::getContentSize() const {
    if (points_.width > 0 && points_.height > 0) return points_;
    float scale = Director::get()->getContentScaleFactor();
    if (scale <= 0) scale = 1;
    return Size(static_cast<float>(w_) / scale, static_cast<float>(h_) / scale);
}

bool Texture::upload(Renderer& r) {
    if (!r.uploadTexture(*this, pixels_.data(), w_, h_)) return false;
    r.adoptTexture(*this);
    // The renderer has its own copy. A picture from a file is decoded again if another
    // renderer ever needs it; labels render themselves again.
    std::vector<std::uint8_t>().swap(pixels_);
    return true;
}

bool Texture::prepareFor(Renderer& r) {
    if (owner_ == &r) return true;
    if (isRenderTarget) return false;  // its contents lived in the other renderer
    if (owner_) {
        Renderer* old = owner_;
        old->releaseTexture(*this);
        old->forgetTexture(*this);
        backendHandle = nullptr;
    }
    if (pixels_.empty() && !path_.empty()) {
        int w = 0, h = 0;
        if (!decodeFile(path_, pixels_, w, h) || w != w_ || h != h_) {
            pixels_.clear();
            return false;
        }
    }
    if (pixels_.empty()) return false;
    return upload(r);
}

}  // namespace kite
