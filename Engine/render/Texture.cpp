/*
 * Builds textures from picture files, decoded images, raw pixels or as render targets, and places
 * their storage in a renderer. Pixels that no renderer has taken wait in pixels_, and prepareFor
 * hands them over once one needs them. A pending texture starts with only its size and path;
 * resolve or prepareFor later supplies the decode, and acceptDecode checks it in both cases.
 * Storage lives in one renderer at a time, owner_, so preparing for another one releases the old
 * storage first.
 */
#include "render/Texture.h"

#include <cmath>

#include "base/Log.h"
#include "core/Director.h"
#include "render/ImageDecoder.h"
#include "render/Renderer.h"

namespace kite {

std::uint64_t Texture::useClock_ = 0;

namespace {

bool decodeFile(const std::string& fullPath, int halvedLevels, DecodedImage& out) {
    if (decodeImageFile(fullPath, halvedLevels, out)) return true;
    logDecodeFailure(fullPath, out);
    return false;
}

int halvedLevelsFor(const Renderer* r) { return r ? r->halvedLevelsWanted() : 0; }

}  // namespace

void logDecodeFailure(const std::string& fullPath, const DecodedImage& image) {
    if (image.readFailed()) log("kite: picture not found or unreadable: %s", fullPath.c_str());
    else log("kite: cannot decode picture %s: %s", fullPath.c_str(), image.error().c_str());
}

Texture* Texture::createFromFile(const std::string& fullPath) {
    DecodedImage image;
    if (!decodeFile(fullPath, halvedLevelsFor(Director::get()->getRenderer()), image)) return nullptr;
    return createFromDecoded(fullPath, std::move(image));
}

Texture* Texture::createFromDecoded(const std::string& fullPath, DecodedImage&& image) {
    if (!image.ok()) return nullptr;
    auto* t = new Texture();
    // Size and opacity are read before the upload, because a renderer that takes the pixels may
    // leave image empty.
    t->w_ = image.width();
    t->h_ = image.height();
    t->path_ = fullPath;
    t->opaque_ = image.opaque();
    t->markUsed();
    Renderer* r = Director::get()->getRenderer();
    // A refused upload leaves image as it was, so its pixels can still be copied below.
    if (!r || !t->uploadDecoded(*r, image)) {
        // Kept until a renderer takes them.
        const std::uint8_t* px = image.pixels();
        t->pixels_.assign(px, px + t->byteSize());
    }
    t->autorelease();
    return t;
}

Texture* Texture::createPending(const std::string& fullPath, int w, int h) {
    if (w <= 0 || h <= 0) return nullptr;
    auto* t = new Texture();
    t->w_ = w;
    t->h_ = h;
    t->path_ = fullPath;
    t->pending_ = true;
    t->markUsed();
    t->autorelease();
    return t;
}

bool Texture::acceptDecode(const DecodedImage& image) {
    // Cleared before the checks, so a bad decode is not tried again: broken_ then makes prepareFor
    // return false at once.
    pending_ = false;
    if (!image.ok()) {
        logDecodeFailure(path_, image);
        broken_ = true;
        return false;
    }
    // getContentSize has been reporting w_ and h_ since createPending, so a decode of another size
    // is refused rather than changing the size under a layout.
    if (image.width() != w_ || image.height() != h_) {
        log("kite: picture %s is %d x %d, not the %d x %d its header said", path_.c_str(), image.width(),
            image.height(), w_, h_);
        broken_ = true;
        return false;
    }
    opaque_ = image.opaque();
    return true;
}

void Texture::resolve(DecodedImage&& image) {
    // If prepareFor needed the picture first, pending_ is already false and this late decode is
    // dropped.
    if (!pending_ || !acceptDecode(image)) return;
    Renderer* r = Director::get()->getRenderer();
    if (!r || !uploadDecoded(*r, image)) {
        const std::uint8_t* px = image.pixels();
        pixels_.assign(px, px + byteSize());
    }
}

Texture* Texture::createFromPixels(const unsigned char* rgba, int w, int h) {
    if (!rgba || w <= 0 || h <= 0) return nullptr;
    auto* t = new Texture();
    t->w_ = w;
    t->h_ = h;
    t->opaque_ = allOpaque(rgba, static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
    t->markUsed();
    // Straight from the caller's pixels to the renderer; a copy is kept only until a
    // renderer takes them.
    Renderer* r = Director::get()->getRenderer();
    if (r && r->uploadTexture(*t, rgba, w, h)) r->adoptTexture(*t);
    else t->pixels_.assign(rgba, rgba + static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4);
    t->autorelease();
    return t;
}

Texture* Texture::createRenderTarget(Size points) {
    Renderer* r = Director::get()->getRenderer();
    if (!r || points.width <= 0 || points.height <= 0) return nullptr;
    float scale = Director::get()->getContentScaleFactor();
    if (scale <= 0) scale = 1;
    auto* t = new Texture();
    // Rounds up so a part pixel is still covered: 33.3 points at scale 2 give 66.6, so 67 pixels.
    // The 0.001 absorbs float error, so 200.0004 stays 200 instead of becoming 201. A tiny size
    // still gets one pixel.
    t->w_ = std::max(1, static_cast<int>(std::ceil(points.width * scale - 0.001f)));
    t->h_ = std::max(1, static_cast<int>(std::ceil(points.height * scale - 0.001f)));
    // Kept so getContentSize returns the size asked for, 33.3 points in that example, not 67 / 2 =
    // 33.5.
    t->points_ = points;
    t->isRenderTarget = true;
    if (!r->createRenderTarget(*t, t->w_, t->h_)) {
        log("kite: cannot create a %d x %d render texture", t->w_, t->h_);
        // Deleted directly, since it has not been autoreleased or adopted by the renderer yet.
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

// Without an owner this is the size-based figure, even for a pending texture that holds no pixels
// yet.
std::size_t Texture::storedBytes() const { return owner_ ? owner_->storedBytes(*this) : byteSize(); }

Size Texture::getContentSize() const {
    if (points_.width > 0 && points_.height > 0) return points_;
    float scale = Director::get()->getContentScaleFactor();
    if (scale <= 0) scale = 1;
    return Size(static_cast<float>(w_) / scale, static_cast<float>(h_) / scale);
}

// pixels_ is freed only after the renderer accepts it, so a refused upload can be tried again.
bool Texture::upload(Renderer& r) {
    if (!r.uploadTexture(*this, pixels_.data(), w_, h_)) return false;
    r.adoptTexture(*this);
    // The renderer has its own copy. A picture from a file is decoded again if another
    // renderer ever needs it; labels render themselves again.
    std::vector<std::uint8_t>().swap(pixels_);
    return true;
}

bool Texture::uploadDecoded(Renderer& r, DecodedImage& image) {
    if (!r.uploadDecoded(*this, image)) return false;
    r.adoptTexture(*this);
    return true;
}

bool Texture::prepareFor(Renderer& r) {
    markUsed();
    if (owner_ == &r) return true;
    if (pending_) {
        // Needed now: the workers' decode (waited for if it is running), or one done here.
        DecodedImage image;
        // The result of decodeImageFile is not checked here, because acceptDecode tests the image
        // and logs a failure.
        if (!TextureCache::get()->takeDecode(path_, image)) decodeImageFile(path_, r.halvedLevelsWanted(), image);
        return acceptDecode(image) && uploadDecoded(r, image);
    }
    if (broken_) return false;
    if (isRenderTarget) return false;  // its contents lived in the other renderer
    if (owner_) {
        Renderer* old = owner_;
        old->releaseTexture(*this);
        old->forgetTexture(*this);
        backendHandle = nullptr;
    }
    // Pixels still held are used before the file is read again. A file that now decodes to another
    // size is refused, but broken_ stays unset, so the next call tries again.
    if (pixels_.empty() && !path_.empty()) {
        DecodedImage image;
        if (!decodeFile(path_, r.halvedLevelsWanted(), image) || image.width() != w_ || image.height() != h_)
            return false;
        return uploadDecoded(r, image);
    }
    // A texture made from raw pixels has no path, so once its pixels were handed to one renderer
    // it cannot be rebuilt for another.
    if (pixels_.empty()) return false;
    return upload(r);
}

}  // namespace kite
