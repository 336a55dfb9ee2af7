/*
 * Redirects the director's renderer into this sprite's own texture between begin and end. active_
 * holds the renderer while a pass is open and gates renderNode, end and clear.
 */
#include "render/RenderTexture.h"

#include <algorithm>

#include "base/Log.h"
#include "core/Director.h"
#include "render/Renderer.h"

namespace kite {

RenderTexture* RenderTexture::create(float width, float height) {
    auto* rt = new RenderTexture();
    rt->initWithSize(width, height);
    rt->autorelease();
    return rt;
}

bool RenderTexture::initWithSize(float width, float height) {
    if (!Sprite::init()) return false;
    Texture* t = Texture::createRenderTarget(Size(width, height));
    if (!t) {
        // Keep the asked size so layouts around the node stay where they would be.
        setContentSize(Size(std::max(0.0f, width), std::max(0.0f, height)));
        return false;
    }
    setTexture(t);
    clear(Color4{0, 0, 0, 0});
    return true;
}

void RenderTexture::start(bool clear, Color4 c) {
    if (active_) {
        log("kite: RenderTexture::begin called twice without end");
        return;
    }
    Renderer* r = Director::get()->getRenderer();
    // When this refuses, active_ stays null, so the renderNode and end calls that follow do
    // nothing.
    if (!r || !texture_ || !texture_->isHeldBy(r)) return;
    r->pushRenderTarget(texture_.get(), clear, c);
    active_ = r;
}

void RenderTexture::begin() { start(false, Color4{0, 0, 0, 0}); }

void RenderTexture::beginWithClear(Color4 c) { start(true, c); }

void RenderTexture::renderNode(Node* node) {
    if (!active_ || !node) return;
    // Starts from identity and full opacity, so the transforms and opacity of the node's parents
    // do not count here.
    node->visit(*active_, Affine::identity(), 255);
}

void RenderTexture::end() {
    if (!active_) return;
    active_->popRenderTarget();
    active_ = nullptr;
}

void RenderTexture::clear(Color4 c) {
    // During an open pass beginWithClear would be refused, and end would then close the caller's
    // pass.
    if (active_) return;
    beginWithClear(c);
    end();
}

}  // namespace kite
