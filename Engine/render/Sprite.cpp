/*
 * Shows a rectangle of a texture as a node. The init methods and setters end in setTextureRect,
 * which makes the content size follow the shown rectangle, in points. draw then turns that
 * rectangle into texture coordinates, applies the flips and issues one quad; with no texture or an
 * empty rectangle it draws nothing.
 */
#include "render/Sprite.h"

#include <utility>

#include "render/Renderer.h"

namespace kite {

Sprite* Sprite::create() {
    auto* s = new Sprite();
    s->init();
    s->autorelease();
    return s;
}

Sprite* Sprite::create(const std::string& path) {
    auto* s = new Sprite();
    s->initWithFile(path);  // a missing picture leaves an empty sprite: layouts go on
    s->autorelease();
    return s;
}

Sprite* Sprite::createWithTexture(Texture* t) {
    auto* s = new Sprite();
    s->initWithTexture(t);
    s->autorelease();
    return s;
}

Sprite* Sprite::createWithTexture(Texture* t, const Rect& rectInPoints) {
    auto* s = new Sprite();
    s->initWithTexture(t, rectInPoints);
    s->autorelease();
    return s;
}

bool Sprite::init() {
    if (!Node::init()) return false;
    setAnchorPoint(Vec2(0.5f, 0.5f));
    return true;
}

bool Sprite::initWithFile(const std::string& path) {
    init();
    Texture* t = TextureCache::get()->addImage(path);
    if (!t) return false;
    setTexture(t);
    return true;
}

bool Sprite::initWithTexture(Texture* t) {
    init();
    setTexture(t);
    return t != nullptr;
}

bool Sprite::initWithTexture(Texture* t, const Rect& rectInPoints) {
    init();
    // Assigned directly, since setTexture would first select the whole picture.
    texture_ = t;
    setTextureRect(rectInPoints);
    return t != nullptr;
}

// Resets the rectangle to the whole picture, so a sub-rectangle has to be set again afterwards;
// null gives size 0.
void Sprite::setTexture(Texture* t) {
    texture_ = t;
    setTextureRect(t ? Rect(Vec2(), t->getContentSize()) : Rect());
}

bool Sprite::setTextureWithFile(const std::string& path) {
    Texture* t = TextureCache::get()->addImage(path);
    if (!t) return false;  // keeps the current picture; the cache logged the missing file
    setTexture(t);
    return true;
}

void Sprite::setTextureRect(const Rect& rectInPoints) {
    rect_ = rectInPoints;
    setContentSize(rect_.size);
}

void Sprite::draw(Renderer& r, const Affine& world) {
    if (!texture_ || rect_.size.width <= 0 || rect_.size.height <= 0) return;
    if (!texture_->prepareFor(r)) return;
    Size ts = texture_->getContentSize();
    if (ts.width <= 0 || ts.height <= 0) return;
    // Points to 0..1: in a 100 by 50 texture, origin (25, 10) and size (50, 20) become origin
    // (0.25, 0.2) and size (0.5, 0.4).
    Rect uv(rect_.origin.x / ts.width, rect_.origin.y / ts.height, rect_.size.width / ts.width,
            rect_.size.height / ts.height);
    if (flipX_) {
        // Mirrors by starting at the far edge and running backwards: origin 0.25 with width 0.5
        // becomes origin 0.75 with width -0.5.
        uv.origin.x += uv.size.width;
        uv.size.width = -uv.size.width;
    }
    if (flipY_) {
        uv.origin.y += uv.size.height;
        uv.size.height = -uv.size.height;
    }
    Color4 c{color_.r, color_.g, color_.b, displayedOpacity_};
    r.drawQuad(texture_.get(), world, Rect(Vec2(), rect_.size), uv, c, blend_);
}

}  // namespace kite
