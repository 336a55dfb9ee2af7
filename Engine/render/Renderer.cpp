#include "render/Renderer.h"

#include "render/Texture.h"

namespace kite {

Renderer::~Renderer() {
    for (Texture* t : held_) {
        t->owner_ = nullptr;
        t->backendHandle = nullptr;
    }
}

void Renderer::adoptTexture(Texture& tex) {
    held_.insert(&tex);
    tex.owner_ = this;
}

void Renderer::forgetTexture(Texture& tex) {
    held_.erase(&tex);
    if (tex.owner_ == this) tex.owner_ = nullptr;
}

void Renderer::releaseAllTextures() {
    auto held = held_;
    for (Texture* t : held) {
        releaseTexture(*t);
        forgetTexture(*t);
        t->backendHandle = nullptr;
    }
}

}  // namespace kite
