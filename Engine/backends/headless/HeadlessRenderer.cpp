/*
 * Turns each draw request into counter increments, so no pixels are ever produced. Uploading a
 * texture or creating a render target packs its size into the texture's backendHandle, which
 * storedSize unpacks and releaseTexture clears. Scissor and target pushes move depth counters
 * only; the rectangles and targets passed in are not kept.
 */
#include "backends/headless/HeadlessRenderer.h"

#include <cstdint>

#include "render/Texture.h"

namespace kite {

namespace {
// The size is the whole of the stored state: it lives in the handle itself, so there is no
// storage to free. Width in the high half, height in the low half.
constexpr unsigned kHalfBits = sizeof(std::uintptr_t) * 4;
// With 8-byte pointers kHalfBits is 32 and this is 0xFFFFFFFF.
constexpr std::uintptr_t kLowMask = (std::uintptr_t(1) << kHalfBits) - 1;

void* packSize(int w, int h) {
    // With 32-bit halves 640 x 480 becomes 0x00000280000001E0. Both callers refuse sizes of 0 or
    // less first, so a stored size is never a null handle. The result is a number in pointer form
    // and must not be dereferenced.
    auto v = (static_cast<std::uintptr_t>(w) << kHalfBits) | (static_cast<std::uintptr_t>(h) & kLowMask);
    return reinterpret_cast<void*>(v);
}
}  // namespace

// Called here because virtual calls made from the base destructor would no longer reach this
// class's overrides.
HeadlessRenderer::~HeadlessRenderer() { releaseAllTextures(); }

void HeadlessRenderer::setViewport(Size framePixels, Vec2 pointsToPixels, Vec2 offsetPixels) {
    frame_ = framePixels;
    scale_ = pointsToPixels;
    offset_ = offsetPixels;
}

void HeadlessRenderer::beginFrame(Color4) { ++frames_; }

void HeadlessRenderer::endFrame() {}

void HeadlessRenderer::drawQuad(const Texture*, const Affine&, const Rect&, const Rect&, Color4, BlendFunc) {
    ++stats_.drawCalls;
    ++stats_.quads;
    stats_.triangles += 2;
}

void HeadlessRenderer::drawTriangles(const Texture*, const Vertex*, int, const int*, int indexCount, BlendFunc) {
    ++stats_.drawCalls;
    // Leftover indices are dropped, so 7 indices count as 2 triangles; a negative count adds 0
    // instead of wrapping to a huge unsigned value.
    stats_.triangles += static_cast<std::uint64_t>(indexCount > 0 ? indexCount / 3 : 0);
}

void HeadlessRenderer::pushScissor(const Rect&) { ++scissorDepth_; }

void HeadlessRenderer::popScissor() {
    // An unmatched pop leaves the depth at 0.
    if (scissorDepth_ > 0) --scissorDepth_;
}

void HeadlessRenderer::pushRenderTarget(Texture*, bool, Color4) { ++targetDepth_; }

void HeadlessRenderer::popRenderTarget() {
    if (targetDepth_ > 0) --targetDepth_;
}

bool HeadlessRenderer::uploadTexture(Texture& tex, const std::uint8_t*, int w, int h) {
    // On refusal the texture keeps whatever handle it had.
    if (w <= 0 || h <= 0) return false;
    tex.backendHandle = packSize(w, h);
    return true;
}

bool HeadlessRenderer::createRenderTarget(Texture& tex, int w, int h) {
    if (w <= 0 || h <= 0) return false;
    tex.backendHandle = packSize(w, h);
    tex.isRenderTarget = true;
    return true;
}

void HeadlessRenderer::releaseTexture(Texture& tex) { tex.backendHandle = nullptr; }

bool HeadlessRenderer::readPixels(const Texture*, std::vector<std::uint8_t>&, int&, int&) { return false; }

Size HeadlessRenderer::storedSize(const Texture& tex) {
    auto v = reinterpret_cast<std::uintptr_t>(tex.backendHandle);
    return Size(static_cast<float>(v >> kHalfBits), static_cast<float>(v & kLowMask));
}

}  // namespace kite
