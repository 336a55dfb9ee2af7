/*
 * Keeps held_ and the owner_ of each texture in step, and decides when a quad can skip blending.
 */
#include "render/Renderer.h"

#include "render/Texture.h"

namespace kite {

Renderer::~Renderer() {
    // The backend part is already destroyed here, so releaseTexture cannot be called; only the
    // links are cut.
    for (Texture* t : held_) {
        t->owner_ = nullptr;
        t->backendHandle = nullptr;
    }
}

bool Renderer::coversOpaquely(const Texture* tex, Color4 color, BlendFunc blend) {
    if (!tex || !tex->isOpaque() || color.a != 255) return false;
    // Source alpha is 1, so "over" (premultiplied or straight) leaves exactly the source.
    return blend.dst == BlendFactor::OneMinusSrcAlpha &&
           (blend.src == BlendFactor::One || blend.src == BlendFactor::SrcAlpha);
}

std::size_t Renderer::storedBytes(const Texture& tex) const { return tex.byteSize(); }

void Renderer::adoptTexture(Texture& tex) {
    held_.insert(&tex);
    tex.owner_ = this;
}

void Renderer::forgetTexture(Texture& tex) {
    held_.erase(&tex);
    if (tex.owner_ == this) tex.owner_ = nullptr;
}

void Renderer::releaseAllTextures() {
    // Iterates over a copy because forgetTexture erases from held_, which would invalidate the
    // running iterator.
    auto held = held_;
    for (Texture* t : held) {
        releaseTexture(*t);
        forgetTexture(*t);
        t->backendHandle = nullptr;
    }
}

}  // namespace kite
