/*
 * Turns engine draws into batches of vertices that share a texture and a blend, and hands them to
 * SDL_RenderGeometry in flush; changes of target, clip or viewport flush first, so drawing order
 * holds. A quad goes through choices in turn: a halved level, a kept stretched copy, a direct
 * blend into the frame's surface, the batch, or blending on the CPU where SDL refuses the mode. A
 * texture's Store holds its full-size picture, halved levels and copies, some of them made only
 * when a draw needs them. targets_ is a stack: the frame at the bottom, and on top the entry that
 * decides mapping and clip.
 */
#include "backends/sdl/SdlRenderer.h"

#include <algorithm>
#include <cmath>

#include "backends/sdl/SdlAlphaBlit.h"
#include "base/Log.h"
#include "render/Texture.h"

namespace kite {

namespace {

constexpr Uint32 kFormat = SDL_PIXELFORMAT_RGBA32;  // bytes R, G, B, A in memory

// Rectangles that do not overlap give a zero side, never a negative one: {0, 0, 10, 10} with {20,
// 0, 5, 5} has x0 = 20 and x1 = 10, so w is 0. Callers test for w or h <= 0.
SDL_Rect intersect(const SDL_Rect& a, const SDL_Rect& b) {
    int x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
    int x1 = std::min(a.x + a.w, b.x + b.w), y1 = std::min(a.y + a.h, b.y + b.h);
    return {x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0)};
}

// Adding a / 2 rounds to nearest: a stored 64 at alpha 128 gives (16320 + 64) / 128 = 128. The
// clamp catches colour larger than its alpha, which would pass 255. At alpha 0 the colour cannot
// be recovered and becomes black.
void unpremultiply(std::vector<std::uint8_t>& px) {
    for (std::size_t i = 0; i + 3 < px.size(); i += 4) {
        unsigned a = px[i + 3];
        if (a == 255) continue;
        for (int c = 0; c < 3; ++c)
            px[i + c] = a == 0 ? 0 : static_cast<std::uint8_t>(std::min(255u, (px[i + c] * 255u + a / 2) / a));
    }
}

// The other direction, also rounded: 128 at alpha 128 gives (16384 + 127) / 255 = 64. Low alphas
// leave few distinct colour values, so going through both functions can lose colour precision.
void premultiply(std::vector<std::uint8_t>& px) {
    for (std::size_t i = 0; i + 3 < px.size(); i += 4) {
        unsigned a = px[i + 3];
        if (a == 255) continue;
        for (int c = 0; c < 3; ++c) px[i + c] = static_cast<std::uint8_t>((px[i + c] * a + 127) / 255);
    }
}

}  // namespace

// software_ switches on the rounding of corners, halved levels, scaled copies and direct blits.
// The last also need SDL's blitter to use alphaBlit's arithmetic, which blitMatchesSdl_ adds to
// the condition. The frame size read here stands until setViewport replaces it.
SdlRenderer::SdlRenderer(SDL_Renderer* sdl, SDL_Surface* frame) : sdl_(sdl), offscreenFrame_(frame) {
    SDL_RendererInfo info;
    if (sdl_ && SDL_GetRendererInfo(sdl_, &info) == 0) software_ = (info.flags & SDL_RENDERER_SOFTWARE) != 0;
    blitMatchesSdl_ = software_ && alphaBlitMatchesSdl();
    int w = 0, h = 0;
    if (sdl_) SDL_GetRendererOutputSize(sdl_, &w, &h);
    frame_ = Size(static_cast<float>(w), static_cast<float>(h));
    frameMapping_.height = frame_.height;
    // A window's surface is usually XRGB: copies in its byte order are blitted straight
    // (opaque ones with the frame's very format, copied row by row), where RGBA pictures
    // would be reordered pixel by pixel on every frame.
    if (SDL_Window* window = software_ ? SDL_RenderGetWindow(sdl_) : nullptr)
        if (SDL_Surface* surface = SDL_GetWindowSurface(window)) {
            // The two formats keep red, green and blue in the same places and differ only in
            // whether the top byte means alpha. See-through copies therefore need ARGB8888, while
            // opaque ones can take the frame's own format.
            const Uint32 f = surface->format->format;
            if (f == SDL_PIXELFORMAT_RGB888 || f == SDL_PIXELFORMAT_ARGB8888) {
                copyFormat_ = SDL_PIXELFORMAT_ARGB8888;
                opaqueCopyFormat_ = f;
            }
        }
    // The entry without a texture is the frame itself. targets_.front() is read without a check
    // elsewhere, so it must stay for the renderer's whole life; popRenderTarget refuses to remove
    // it.
    targets_.push_back(TargetState{nullptr, frameMapping_, {}, true});
}

// A driver named in the hint, other than software, is tried first with vsync. When none is named,
// the hint is empty or that renderer cannot be made, the software one is used.
SDL_Renderer* SdlRenderer::createForWindow(SDL_Window* window) {
    const char* asked = SDL_GetHint(SDL_HINT_RENDER_DRIVER);
    if (asked && *asked && SDL_strcasecmp(asked, "software") != 0)
        if (SDL_Renderer* r = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC | SDL_RENDERER_TARGETTEXTURE))
            return r;
    // The window's own framebuffer: an accelerated one would bring the GL stack back just
    // to copy the frame to the screen. A value in the environment still wins.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    return SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE | SDL_RENDERER_TARGETTEXTURE);
}

// Pending vertices are thrown away first, because destroyLevel flushes a batch that uses the
// texture it destroys, and flush does nothing on an empty batch. sdl_ is not destroyed here: its
// owner must do that afterwards, since destroying an SDL renderer frees its textures too.
SdlRenderer::~SdlRenderer() {
    verts_.clear();
    indices_.clear();
    releaseAllTextures();
    if (scratchTarget_) SDL_DestroyTexture(scratchTarget_);
    if (scratchStream_) SDL_DestroyTexture(scratchStream_);
}

// The handle is cast only once the texture is known to be held by this renderer, as another one
// would keep its own kind of data there. Unlike heldStore, this never moves pixels.
SdlRenderer::Store* SdlRenderer::storeOf(const Texture* tex) const {
    if (!tex || !tex->isHeldBy(this)) return nullptr;
    return static_cast<Store*>(tex->backendHandle);
}

SdlRenderer::Store* SdlRenderer::heldStore(const Texture* tex) {
    if (Store* s = storeOf(tex)) return s;
    // Made before this renderer existed or held by another one: moving the pixels here is
    // part of drawing it, whoever asks (widgets draw textures without a sprite).
    if (!const_cast<Texture*>(tex)->prepareFor(*this)) return nullptr;
    return storeOf(tex);
}

std::size_t SdlRenderer::storedBytes() const {
    std::size_t n = 0;
    for (const Texture* t : heldTextures()) n += storedBytes(*t);
    return n;
}

// A full-size picture counts once, whether it is an SDL texture or still waits as decoded pixels.
// For example 100 x 50 with one 50 x 25 level is 20000 + 5000 = 25000 bytes, plus the copies.
std::size_t SdlRenderer::storedBytes(const Texture& tex) const {
    const Store* s = storeOf(&tex);
    if (!s) return Renderer::storedBytes(tex);
    auto bytes = [](int w, int h) { return static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4; };
    std::size_t n = (s->sdl || s->waitingBase ? bytes(s->w, s->h) : 0) + s->copies.bytes();
    for (const Level& l : s->mips) n += bytes(l.w, l.h);
    return n;
}

SDL_Texture* SdlRenderer::sdlTexture(const Texture* tex) const {
    Store* s = storeOf(tex);
    return s ? s->sdl : nullptr;
}

// ---- Frame and mapping ------------------------------------------------------------------

void SdlRenderer::setViewport(Size framePixels, Vec2 pointsToPixels, Vec2 offsetPixels) {
    flush();
    frame_ = framePixels;
    frameMapping_ = Mapping{pointsToPixels.x, pointsToPixels.y, offsetPixels.x, offsetPixels.y, framePixels.height};
    // Only the frame's entry follows the viewport; render targets already pushed keep the mapping
    // worked out when they were opened.
    targets_.front().mapping = frameMapping_;
}

// Starts a new stretching budget for makeScaledCopy and a new frame number, by which the scaled
// copies are told one frame from the next. Targets and scissors left over are dropped before the
// clear, so that it lands in the frame and not in a texture.
void SdlRenderer::beginFrame(Color4 clear) {
    flush();
    ++frameNumber_;
    copyMsThisFrame_ = 0;
    if (targets_.size() > 1) {
        log("kite: a render target was left open at the end of the last frame");
        targets_.resize(1);
    }
    targets_.front().scissors.clear();
    bindTarget(targets_.front());
    SDL_SetRenderDrawColor(sdl_, clear.r, clear.g, clear.b, clear.a);
    SDL_RenderClear(sdl_);
}

void SdlRenderer::endFrame() {
    flush();
    // Popped one by one rather than cut off, so that valid targets are turned back to straight
    // alpha and the frame is bound again before it is presented.
    while (targets_.size() > 1) {
        log("kite: render target still open at the end of the frame");
        popRenderTarget();
    }
    SDL_RenderPresent(sdl_);
}

SDL_Rect SdlRenderer::targetBounds() const {
    const TargetState& t = current();
    if (Store* s = storeOf(t.texture)) return {0, 0, s->w, s->h};
    return {0, 0, static_cast<int>(frame_.width), static_cast<int>(frame_.height)};
}

// The clip is taken from current(), so t has to be the top of the stack already. It is set after
// the target because SDL switches its clip along with the target. An invalid entry leaves SDL's
// target as it was, and clippedAway stops the draws meant for it.
void SdlRenderer::bindTarget(const TargetState& t) {
    Store* s = storeOf(t.texture);
    if (t.valid) SDL_SetRenderTarget(sdl_, s ? s->sdl : nullptr);
    applyClip();
}

void SdlRenderer::applyClip() {
    const TargetState& t = current();
    if (t.scissors.empty()) SDL_RenderSetClipRect(sdl_, nullptr);
    else SDL_RenderSetClipRect(sdl_, &t.scissors.back());
}

bool SdlRenderer::clippedAway() const {
    const TargetState& t = current();
    return !t.valid || (!t.scissors.empty() && (t.scissors.back().w <= 0 || t.scissors.back().h <= 0));
}

// ---- Drawing -------------------------------------------------------------------------------

bool SdlRenderer::supports(SDL_BlendMode mode) {
    // SDL is asked by trial: setting a draw mode the renderer cannot do fails. The answer is
    // remembered per mode, and the draw mode goes back to plain blending after the trial.
    auto it = supported_.find(mode);
    if (it != supported_.end()) return it->second;
    bool ok = SDL_SetRenderDrawBlendMode(sdl_, mode) == 0;
    SDL_SetRenderDrawBlendMode(sdl_, SDL_BLENDMODE_BLEND);
    supported_[mode] = ok;
    return ok;
}

// With one entry on the stack the frame is being drawn, whose alpha is never read, so a built-in
// mode may differ in its alpha factors. Inside a render target they must agree too, so the same
// BlendFunc can end in another mode there.
SdlRenderer::BlendChoice SdlRenderer::chooseBlend(BlendFunc f) {
    BlendChoice c;
    c.factors = toStraightFactors(f);
    if (builtinBlendMode(c.factors, targets_.size() == 1, c.mode)) return c;
    c.mode = composeBlendMode(c.factors);
    c.path = supports(c.mode) ? Path::Custom : Path::Emulated;
    return c;
}

// The order of the steps matters. The level is picked before the copy, which is stretched from it;
// opaque quads lose their blending before blitDirect is considered, so they go to the batch; and
// blitDirect gets its try before the quad joins the batch.
void SdlRenderer::drawQuad(const Texture* tex, const Affine& world, const Rect& local, const Rect& uv, Color4 color,
                           BlendFunc blend) {
    // Counts requests, so quads clipped away or without a usable texture are included.
    ++stats_.quads;
    if (clippedAway()) return;
    Store* s = nullptr;
    if (tex) {
        s = heldStore(tex);
        if (!s) return;
    }
    const Mapping& m = current().mapping;
    const SDL_Color c{color.r, color.g, color.b, color.a};
    // Texture rows run downwards and world y upwards, so the smallest v belongs to the largest
    // local y.
    const float u0 = uv.minX(), u1 = uv.maxX(), v0 = uv.minY(), v1 = uv.maxY();
    // Top-left corner first, then clockwise on screen: the order in which SDL's software
    // renderer recognises an upright quad and blits it instead of rasterising two triangles.
    SDL_Vertex v[4] = {
        {m.apply(world.apply({local.minX(), local.maxY()})), c, {u0, v0}},
        {m.apply(world.apply({local.maxX(), local.maxY()})), c, {u1, v0}},
        {m.apply(world.apply({local.maxX(), local.minY()})), c, {u1, v1}},
        {m.apply(world.apply({local.minX(), local.minY()})), c, {u0, v1}},
    };
    if (software_ && world.b == 0 && world.c == 0) {
        // SDL's software renderer blits upright quads at whole pixels, truncating; rounding
        // first keeps neighbours (a label and its outline) aligned to within half a pixel.
        for (SDL_Vertex& q : v) {
            q.position.x = std::round(q.position.x);
            q.position.y = std::round(q.position.y);
        }
    }
    static constexpr int kQuad[6] = {0, 1, 2, 0, 2, 3};
    BlendChoice choice = chooseBlend(blend);
    SDL_Texture* st = nullptr;
    if (s) {
        Level level = levelOf(*s, *tex, pickLevel(*s, world, local, uv));
        st = level.sdl;
        if (!st) return;
        if (software_ && world.b == 0 && world.c == 0)
            if (SDL_Texture* copy = scaledCopyFor(*s, *tex, level, v)) st = copy;
    }
    if (coversOpaquely(tex, color, blend)) {
        // Blending an opaque picture changes nothing but the time it takes.
        choice = BlendChoice{Path::Builtin, SDL_BLENDMODE_NONE, {}};
        ++stats_.unblendedQuads;
    }
    // blitDirect cannot tint or fade, so only quads in full white qualify. When it returns false
    // nothing has been drawn, and the quad carries on to the batch.
    if (st && choice.path == Path::Builtin && choice.mode == SDL_BLENDMODE_BLEND && color.r == 255 && color.g == 255 &&
        color.b == 255 && color.a == 255 && blitDirect(st, v))
        return;
    if (software_ && !st && choice.mode != SDL_BLENDMODE_BLEND) {
        // A recognised untextured quad is filled with plain blending whatever the draw
        // mode; starting from another corner keeps it on the triangle path, which honours it.
        std::rotate(v, v + 3, v + 4);
    }
    if (choice.path == Path::Emulated) {
        // The emulation reads back the pixels under the quad, so the quads batched earlier must
        // have landed by then.
        flush();
        emulate(st, choice.factors, v, 4, kQuad, 6);
        return;
    }
    // The mode is compared besides the blend function, because the opaque shortcut above can give
    // one quad SDL_BLENDMODE_NONE and the next, with the same texture and function, real blending.
    if (!verts_.empty() && (st != batchTex_ || !(blend == batchBlend_) || choice.mode != batchMode_)) flush();
    batchTex_ = st;
    batchBlend_ = blend;
    batchMode_ = choice.mode;
    append(v, 4, kQuad, 6);
}

// Gives a copy stretched to exactly the quad's size, or null, and then the caller draws the level
// itself stretched. The counting that decides when a size deserves a copy is left to s.copies,
// which hears the frame number and whether the whole quad lies inside the clip.
SDL_Texture* SdlRenderer::scaledCopyFor(Store& s, const Texture& tex, const Level& level, const SDL_Vertex* q) {
    // An upright, unflipped quad showing the whole picture, at whole pixels (the software
    // path rounds its corners): top left, top right, bottom right, bottom left.
    if (q[0].position.y != q[1].position.y || q[1].position.x != q[2].position.x ||
        q[2].position.y != q[3].position.y || q[3].position.x != q[0].position.x)
        return nullptr;
    if (q[0].tex_coord.x != 0 || q[0].tex_coord.y != 0 || q[2].tex_coord.x != 1 || q[2].tex_coord.y != 1) return nullptr;
    const float fw = q[1].position.x - q[0].position.x, fh = q[3].position.y - q[0].position.y;
    if (fw < 1 || fh < 1 || fw > 8192 || fh > 8192) return nullptr;
    const int w = static_cast<int>(fw), h = static_cast<int>(fh);
    if (w == level.w && h == level.h) return nullptr;  // drawn pixel for pixel already
    const SDL_Rect clip = current().scissors.empty() ? targetBounds() : current().scissors.back();
    const float x0 = q[0].position.x, y0 = q[0].position.y;
    const bool whole = x0 >= static_cast<float>(clip.x) && y0 >= static_cast<float>(clip.y) &&
                       x0 + fw <= static_cast<float>(clip.x + clip.w) && y0 + fh <= static_cast<float>(clip.y + clip.h);
    // Making is allowed while this frame's stretching has taken less than kCopySliceMs and the
    // copy covers at most four frames' area: 1920000 pixels for an 800 x 600 frame. The time is
    // looked at beforehand, so a single copy may overrun the slice.
    const double area = static_cast<double>(w) * h, frameArea = static_cast<double>(frame_.width) * frame_.height;
    const SdlScaledCopies::Key key{w, h, level.sdl};
    const SdlScaledCopies::Choice choice = s.copies.draw(key, frameNumber_, whole,
                                                         copyMsThisFrame_ < kCopySliceMs && area <= 4 * frameArea);
    if (choice.make) makeScaledCopy(s, tex, level, w, h);
    // Looked up only after the making, so that a copy stored a moment ago can already be drawn for
    // this quad.
    return choice.use ? s.copies.find(key) : nullptr;
}

// Stretches the level into a temporary target, reads that back into a streaming texture and keeps
// only the latter. The flush comes first because the batch belongs to the target bound until now;
// bindTarget restores that target before the result is judged, so failure leaves it bound as well.
SDL_Texture* SdlRenderer::makeScaledCopy(Store& s, const Texture& tex, const Level& level, int w, int h) {
    const Uint64 t0 = SDL_GetPerformanceCounter();
    flush();
    const Uint32 format = tex.isOpaque() ? opaqueCopyFormat_ : copyFormat_;
    SDL_Texture* stretched = SDL_CreateTexture(sdl_, format, SDL_TEXTUREACCESS_TARGET, w, h);
    if (!stretched) return nullptr;
    // Stretched by SDL itself, as drawing the picture at that size would stretch it, so the
    // copy drawn pixel for pixel looks the same as the picture drawn stretched.
    SDL_SetRenderTarget(sdl_, stretched);
    SDL_RenderSetClipRect(sdl_, nullptr);
    // These settings stay on a texture from one draw to the next. They are made neutral so the
    // copy gets the picture's plain colour and alpha; flush sets the blend mode again when the
    // level is next drawn.
    SDL_SetTextureBlendMode(level.sdl, SDL_BLENDMODE_NONE);
    SDL_SetTextureColorMod(level.sdl, 255, 255, 255);
    SDL_SetTextureAlphaMod(level.sdl, 255);
    SDL_RenderCopy(sdl_, level.sdl, nullptr, nullptr);
    // Kept as a streaming texture, whose pixels a direct blit reads.
    SDL_Texture* copy = SDL_CreateTexture(sdl_, format, SDL_TEXTUREACCESS_STREAMING, w, h);
    void* pixels = nullptr;
    int pitch = 0;
    // The two results are kept apart so that a texture that was locked is unlocked even when
    // reading the pixels failed.
    const bool read = copy && SDL_LockTexture(copy, nullptr, &pixels, &pitch) == 0;
    const bool ok = read && SDL_RenderReadPixels(sdl_, nullptr, format, pixels, pitch) == 0;
    if (read) SDL_UnlockTexture(copy);
    SDL_DestroyTexture(stretched);
    bindTarget(current());
    if (!ok) {
        if (copy) SDL_DestroyTexture(copy);
        return nullptr;
    }
    SDL_SetTextureScaleMode(copy, SDL_ScaleModeLinear);
    // What store hands back goes through destroyLevel, which first draws a batch still using it
    // and ignores null.
    SDL_Texture* replaced = s.copies.store(SdlScaledCopies::Key{w, h, level.sdl}, copy, frameNumber_);
    destroyLevel(replaced);
    ++scaledCopies_;
    // Drawn from a halved level at the size it keeps: the picture itself is dead weight.
    if (level.sdl != s.sdl) dropBase(s, tex);
    // Counter ticks become milliseconds: 24000 ticks at 10000000 a second add 2.4. scaledCopyFor
    // compares the sum with the slice before it allows the next copy.
    copyMsThisFrame_ += static_cast<double>(SDL_GetPerformanceCounter() - t0) * 1000.0 /
                        static_cast<double>(SDL_GetPerformanceFrequency());
    return copy;
}

// Bad input is refused whole: null arrays, an index count that is not a multiple of three, or a
// single index out of range draw nothing and count nothing. No halved level is chosen here; the
// full-size picture is asked for, which can load a dropped one again.
void SdlRenderer::drawTriangles(const Texture* tex, const Vertex* v, int vertexCount, const int* indices,
                                int indexCount, BlendFunc blend) {
    if (!v || vertexCount <= 0 || !indices || indexCount <= 0 || indexCount % 3 != 0) return;
    for (int i = 0; i < indexCount; ++i)
        if (indices[i] < 0 || indices[i] >= vertexCount) return;
    stats_.triangles += static_cast<std::uint64_t>(indexCount / 3);
    if (clippedAway()) return;
    Store* s = nullptr;
    if (tex) {
        s = heldStore(tex);
        if (!s) return;
    }
    SDL_Texture* st = s ? base(*s, *tex).sdl : nullptr;
    if (s && !st) return;
    const Mapping& m = current().mapping;
    std::vector<SDL_Vertex>& sv = triangleScratch_;
    sv.resize(static_cast<std::size_t>(vertexCount));
    for (int i = 0; i < vertexCount; ++i) {
        const Vertex& in = v[i];
        // Vertex colours arrive premultiplied; SDL modulates with straight colour.
        auto straight = [&](std::uint8_t ch) {
            // Red 64 at alpha 128 becomes 64 * 255 / 128 = 127. Alpha 0 is handled apart to avoid
            // dividing by zero, and the clamp covers colour larger than its alpha.
            return in.color.a == 0 ? std::uint8_t{0}
                                   : static_cast<std::uint8_t>(std::min(255, ch * 255 / in.color.a));
        };
        sv[static_cast<std::size_t>(i)] = {m.apply(in.pos), {straight(in.color.r), straight(in.color.g), straight(in.color.b), in.color.a},
                                           {in.uv.x, in.uv.y}};
    }
    BlendChoice choice = chooseBlend(blend);
    if (choice.path == Path::Emulated) {
        // One triangle at a time, so overlapping triangles blend with each other.
        flush();
        for (int i = 0; i < indexCount; i += 3) emulate(st, choice.factors, sv.data(), vertexCount, indices + i, 3);
        return;
    }
    if (!verts_.empty() && (st != batchTex_ || !(blend == batchBlend_))) flush();
    batchTex_ = st;
    batchBlend_ = blend;
    batchMode_ = choice.mode;
    append(sv.data(), vertexCount, indices, indexCount);
}

// Indices are shifted by the vertices already batched: a second quad's 0, 1, 2, 0, 2, 3 become 4,
// 5, 6, 4, 6, 7.
void SdlRenderer::append(const SDL_Vertex* v, int n, const int* idx, int ni) {
    const int base = static_cast<int>(verts_.size());
    verts_.insert(verts_.end(), v, v + n);
    for (int i = 0; i < ni; ++i) indices_.push_back(base + idx[i]);
}

// SDL takes the blend mode from the texture when there is one and from the renderer otherwise. It
// is set only here, just before drawing, because emulate and makeScaledCopy change these settings
// between batches. An empty batch returns at once and counts no draw call.
void SdlRenderer::flush() {
    if (verts_.empty()) return;
    if (batchTex_) SDL_SetTextureBlendMode(batchTex_, batchMode_);
    else SDL_SetRenderDrawBlendMode(sdl_, batchMode_);
    SDL_RenderGeometry(sdl_, batchTex_, verts_.data(), static_cast<int>(verts_.size()), indices_.data(),
                       static_cast<int>(indices_.size()));
    ++stats_.drawCalls;
    verts_.clear();
    indices_.clear();
}

// ---- See-through pictures blended here ------------------------------------------------------

SDL_Surface* SdlRenderer::frameSurface() const {
    if (offscreenFrame_) return offscreenFrame_;
    // A window's software renderer draws straight into the window's surface.
    SDL_Window* window = SDL_RenderGetWindow(sdl_);
    // Asked for afresh at each use, since SDL makes a window's surface anew when the window
    // changes size.
    return window ? SDL_GetWindowSurface(window) : nullptr;
}

// Blends a texture straight into the frame's pixels. The conditions together make one texel fall
// on one pixel with the same channel layout. False means nothing was drawn or flushed; true means
// the quad is done, even if it lay wholly outside the clip.
bool SdlRenderer::blitDirect(SDL_Texture* tex, const SDL_Vertex* q) {
    if (!directBlits_ || !blitMatchesSdl_ || targets_.size() != 1 || !current().valid) return false;
    // The whole texture, unflipped, on an upright quad at whole pixels and at its own size:
    // what SDL would blit without stretching.
    if (q[0].tex_coord.x != 0 || q[0].tex_coord.y != 0 || q[2].tex_coord.x != 1 || q[2].tex_coord.y != 1) return false;
    if (q[0].position.y != q[1].position.y || q[1].position.x != q[2].position.x ||
        q[2].position.y != q[3].position.y || q[3].position.x != q[0].position.x)
        return false;
    Uint32 format = 0;
    int access = 0, w = 0, h = 0;
    // Only streaming textures can be locked. Halved levels and pictures loaded again from their
    // file are static, so they take the batch.
    if (SDL_QueryTexture(tex, &format, &access, &w, &h) != 0 || access != SDL_TEXTUREACCESS_STREAMING) return false;
    const float fx = q[0].position.x, fy = q[0].position.y;
    if (fx != std::floor(fx) || fy != std::floor(fy) || fx < -8192 || fy < -8192 || fx > 8192 || fy > 8192)
        return false;
    if (q[1].position.x - fx != static_cast<float>(w) || q[3].position.y - fy != static_cast<float>(h)) return false;
    SDL_Surface* frame = frameSurface();
    int bpp = 0;
    Uint32 r = 0, g = 0, b = 0, a = 0;
    // The pixels are blended as whole 32-bit words, so the colour masks must be the frame's. Alpha
    // must sit in the top byte, which is the shift of 24 given to alphaBlit. The frame's own alpha
    // mask is not compared, so an XRGB window surface can take ARGB pictures.
    if (!frame || frame->format->BytesPerPixel != 4 || !SDL_PixelFormatEnumToMasks(format, &bpp, &r, &g, &b, &a) ||
        bpp != 32 || a != 0xff000000u || r != frame->format->Rmask || g != frame->format->Gmask ||
        b != frame->format->Bmask)
        return false;
    const int x0 = static_cast<int>(fx), y0 = static_cast<int>(fy);
    const SDL_Rect clip = current().scissors.empty() ? targetBounds() : current().scissors.back();
    const SDL_Rect shown = intersect(intersect(SDL_Rect{x0, y0, w, h}, clip), SDL_Rect{0, 0, frame->w, frame->h});
    void* pixels = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(tex, nullptr, &pixels, &pitch) != 0) return false;
    // What SDL has queued lands first, as it would have.
    flush();
    SDL_RenderFlush(sdl_);
    const bool locked = SDL_MUSTLOCK(frame) && SDL_LockSurface(frame) == 0;
    if (shown.w > 0 && shown.h > 0 && (locked || !SDL_MUSTLOCK(frame))) {
        // Pitches come in bytes and alphaBlit wants pixels. The source starts past the part
        // clipped off: a picture at x = -10, shown from x = 0, begins at its texel column 10.
        const int srcPitch = pitch / 4, dstPitch = frame->pitch / 4;
        const auto* src = static_cast<const std::uint32_t*>(pixels) + (shown.y - y0) * srcPitch + (shown.x - x0);
        auto* dst = static_cast<std::uint32_t*>(frame->pixels) + shown.y * dstPitch + shown.x;
        alphaBlit(src, srcPitch, dst, dstPitch, shown.w, shown.h, 24);
    }
    if (locked) SDL_UnlockSurface(frame);
    SDL_UnlockTexture(tex);
    ++directBlitCount_;
    ++stats_.drawCalls;
    return true;
}

// ---- Blending SDL cannot do: composed on the CPU -------------------------------------------

bool SdlRenderer::ensureScratch(int w, int h) {
    // The scratch pair only grows, each side on its own: after requests for 100 x 20 and then 30 x
    // 50 it measures 100 x 50. Callers therefore use just the corner they asked for.
    if (scratchTarget_ && scratchStream_ && w <= scratchW_ && h <= scratchH_) return true;
    if (scratchTarget_) SDL_DestroyTexture(scratchTarget_);
    if (scratchStream_) SDL_DestroyTexture(scratchStream_);
    scratchW_ = std::max(w, scratchW_);
    scratchH_ = std::max(h, scratchH_);
    scratchTarget_ = SDL_CreateTexture(sdl_, kFormat, SDL_TEXTUREACCESS_TARGET, scratchW_, scratchH_);
    scratchStream_ = SDL_CreateTexture(sdl_, kFormat, SDL_TEXTUREACCESS_STREAMING, scratchW_, scratchH_);
    if (!scratchTarget_ || !scratchStream_) {
        log("kite: cannot make scratch textures for blending: %s", SDL_GetError());
        return false;
    }
    return true;
}

// Reads from whichever target is bound, so the caller binds the right one first. Rows arrive
// without padding, as R, G, B, A bytes whatever the target's own format.
bool SdlRenderer::readRect(const SDL_Rect& r, std::vector<std::uint8_t>& out) {
    out.resize(static_cast<std::size_t>(r.w) * static_cast<std::size_t>(r.h) * 4);
    return SDL_RenderReadPixels(sdl_, &r, kFormat, out.data(), r.w * 4) == 0;
}

// Blends on the CPU in four steps: read the destination, draw the shape unblended into the scratch
// target for its colours, draw it again in white for its coverage, then blend the covered pixels
// and copy the box back. The destination has to be read before the scratch target is bound.
void SdlRenderer::emulate(SDL_Texture* tex, const BlendFactors& f, const SDL_Vertex* v, int n, const int* idx, int ni) {
    float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
    for (int i = 0; i < ni; ++i) {
        const SDL_FPoint& p = v[idx[i]].position;
        x0 = std::min(x0, p.x); y0 = std::min(y0, p.y);
        x1 = std::max(x1, p.x); y1 = std::max(y1, p.y);
    }
    // Rounded outwards so that partly touched pixels are included: x from 10.3 to 20.2 gives
    // columns 10 up to 21, a width of 11.
    SDL_Rect box{static_cast<int>(std::floor(x0)), static_cast<int>(std::floor(y0)), 0, 0};
    box.w = static_cast<int>(std::ceil(x1)) - box.x;
    box.h = static_cast<int>(std::ceil(y1)) - box.y;
    box = intersect(box, targetBounds());
    if (!current().scissors.empty()) box = intersect(box, current().scissors.back());
    if (box.w <= 0 || box.h <= 0 || !ensureScratch(box.w, box.h)) return;

    std::vector<std::uint8_t> dst, src, mask;
    if (!readRect(box, dst)) return;
    std::vector<SDL_Vertex> shifted(v, v + n);
    for (auto& sv : shifted) {
        sv.position.x -= static_cast<float>(box.x);
        sv.position.y -= static_cast<float>(box.y);
    }
    const SDL_Rect local{0, 0, box.w, box.h};
    // The source as SDL draws it with no blending, then where it covers.
    SDL_SetRenderTarget(sdl_, scratchTarget_);
    SDL_RenderSetClipRect(sdl_, nullptr);
    SDL_SetRenderDrawBlendMode(sdl_, SDL_BLENDMODE_NONE);
    SDL_SetRenderDrawColor(sdl_, 0, 0, 0, 0);
    SDL_RenderClear(sdl_);
    if (tex) SDL_SetTextureBlendMode(tex, SDL_BLENDMODE_NONE);
    SDL_RenderGeometry(sdl_, tex, shifted.data(), n, idx, ni);
    readRect(local, src);
    // Coverage needs a drawing of its own: a source pixel of alpha 0 may still change the
    // destination under some factors, so src alone cannot tell a transparent pixel from one the
    // shape never touched. No texture is used, so the whole shape comes out with alpha 255.
    for (auto& sv : shifted) sv.color = SDL_Color{255, 255, 255, 255};
    SDL_RenderClear(sdl_);
    SDL_RenderGeometry(sdl_, nullptr, shifted.data(), n, idx, ni);
    readRect(local, mask);
    SDL_SetRenderDrawBlendMode(sdl_, SDL_BLENDMODE_BLEND);

    for (std::size_t i = 0; i + 3 < dst.size(); i += 4)
        if (mask[i + 3] != 0) blendPixel(f, &src[i], &dst[i]);
    SDL_UpdateTexture(scratchStream_, &local, dst.data(), box.w * 4);
    // Back to the real target and its clip. The box already holds blended pixels, so it replaces
    // what is there instead of being blended a second time.
    bindTarget(current());
    SDL_SetTextureBlendMode(scratchStream_, SDL_BLENDMODE_NONE);
    SDL_RenderCopy(sdl_, scratchStream_, &local, &box);
    ++stats_.drawCalls;
}

// ---- Scissors and targets -----------------------------------------------------------------

void SdlRenderer::pushScissor(const Rect& world) {
    flush();
    TargetState& t = current();
    // Mapping can swap top and bottom, so the smaller and larger edges are sorted out afterwards.
    // Edges are rounded rather than the size: 10.4 and 20.6 give 10 and 21, so scissors sharing an
    // edge meet without a gap.
    SDL_FPoint a = t.mapping.apply(world.origin);
    SDL_FPoint b = t.mapping.apply(Vec2(world.maxX(), world.maxY()));
    int x0 = static_cast<int>(std::lround(std::min(a.x, b.x))), x1 = static_cast<int>(std::lround(std::max(a.x, b.x)));
    int y0 = static_cast<int>(std::lround(std::min(a.y, b.y))), y1 = static_cast<int>(std::lround(std::max(a.y, b.y)));
    SDL_Rect r{x0, y0, x1 - x0, y1 - y0};
    // Cut to the enclosing scissor, so the top of the stack alone is the clip in force. Without an
    // overlap it is empty, and clippedAway then drops the draws.
    r = intersect(r, t.scissors.empty() ? targetBounds() : t.scissors.back());
    t.scissors.push_back(r);
    applyClip();
}

void SdlRenderer::popScissor() {
    flush();
    TargetState& t = current();
    if (t.scissors.empty()) {
        log("kite: popScissor without pushScissor");
        return;
    }
    t.scissors.pop_back();
    applyClip();
}

// The pixels are read through the bound render target, so s must be the one bound, as it is in
// both callers. If reading fails, pixels and flag both stay as they were.
void SdlRenderer::convertTarget(Store& s, bool toPremultiplied) {
    if (s.premultiplied == toPremultiplied) return;
    std::vector<std::uint8_t> px;
    if (!readRect(SDL_Rect{0, 0, s.w, s.h}, px)) return;
    if (toPremultiplied) premultiply(px);
    else unpremultiply(px);
    SDL_UpdateTexture(s.sdl, nullptr, px.data(), s.w * 4);
    s.premultiplied = toPremultiplied;
}

void SdlRenderer::pushRenderTarget(Texture* target, bool clear, Color4 clearColor) {
    flush();
    Store* s = storeOf(target);
    if (!s || !s->target) {
        log("kite: drawing into a texture that is not a render target here");
        // The entry is pushed all the same, marked invalid, so that the matching popRenderTarget
        // finds its partner. Draws until then are dropped instead of landing in the target
        // underneath.
        targets_.push_back(TargetState{target, current().mapping, {}, false});
        return;
    }
    Size pts = target->getContentSize();
    // Scale from the target's own points to its pixels: 200 pixels for a content width of 100
    // points gives 2. A side without points falls back to 1 and avoids dividing by zero.
    Mapping m{pts.width > 0 ? static_cast<float>(s->w) / pts.width : 1,
              pts.height > 0 ? static_cast<float>(s->h) / pts.height : 1, 0, 0, static_cast<float>(s->h)};
    targets_.push_back(TargetState{target, m, {}, true});
    bindTarget(current());
    if (clear) {
        // What the target holds while drawn into is premultiplied (that is what SDL's
        // blending accumulates); it is turned back to straight alpha at popRenderTarget.
        auto pm = [&](std::uint8_t ch) { return static_cast<std::uint8_t>((ch * clearColor.a + 127) / 255); };
        SDL_SetRenderDrawColor(sdl_, pm(clearColor.r), pm(clearColor.g), pm(clearColor.b), clearColor.a);
        SDL_RenderClear(sdl_);
        s->premultiplied = true;
    } else {
        // What was drawn earlier is stored straight, so it is premultiplied before more is blended
        // over it.
        convertTarget(*s, true);
    }
}

void SdlRenderer::popRenderTarget() {
    flush();
    if (targets_.size() <= 1) {
        log("kite: popRenderTarget without pushRenderTarget");
        return;
    }
    // Done while the target is still bound, since convertTarget reads the bound one. An invalid
    // entry was never drawn into and has nothing to convert.
    if (Store* s = current().valid ? storeOf(current().texture) : nullptr) convertTarget(*s, false);
    targets_.pop_back();
    bindTarget(current());
}

// ---- Texture storage -----------------------------------------------------------------------

bool SdlRenderer::uploadTexture(Texture& tex, const std::uint8_t* rgba, int w, int h) {
    return uploadTextureLevels(tex, rgba, w, h, {});
}

bool SdlRenderer::uploadTextureLevels(Texture& tex, const std::uint8_t* rgba, int w, int h,
                                      const std::vector<ImageLevel>& halved) {
    if (!rgba || w <= 0 || h <= 0) return false;
    if (storeOf(&tex)) releaseTexture(tex);
    // The software renderer's textures are its own surfaces: streaming ones can be read
    // back, for halved levels made later, at no cost when drawn.
    SDL_Texture* t = SDL_CreateTexture(sdl_, kFormat, software_ ? SDL_TEXTUREACCESS_STREAMING : SDL_TEXTUREACCESS_STATIC, w, h);
    if (!t) {
        log("kite: cannot make a %d x %d texture: %s", w, h, SDL_GetError());
        return false;
    }
    SDL_UpdateTexture(t, nullptr, rgba, w * 4);
    SDL_SetTextureScaleMode(t, SDL_ScaleModeLinear);
    auto* s = new Store{};
    s->sdl = t;
    s->w = w;
    s->h = h;
    if (software_) {
        // Made beforehand when the picture was decoded on a worker; otherwise when a size
        // first needs them (many labels are made and replaced without ever needing them).
        bool given = !halved.empty() && halved.front().w == w / 2 && halved.front().h == h / 2;
        // Levels count as given only if the first is exactly half the size, rounded down: 101 x 60
        // needs 50 x 30. With either side under 16 pixels no halving is planned at all.
        if (given) makeMips(*s, halved);
        else s->mipsDeferred = w >= 16 && h >= 16;
    }
    tex.backendHandle = s;
    return true;
}

// When halved levels came along, only they become textures now. The full-size pixels are moved
// into the Store and wait there until base asks for them, so a picture drawn only small never
// needs the large texture. Otherwise everything is uploaded at once and image keeps its pixels.
bool SdlRenderer::uploadDecoded(Texture& tex, DecodedImage& image) {
    const int w = image.width(), h = image.height();
    const std::vector<ImageLevel>& halved = image.halved();
    const bool given = software_ && image.ok() && !halved.empty() && halved.front().w == w / 2 &&
                       halved.front().h == h / 2;
    if (!given) return uploadTextureLevels(tex, image.pixels(), w, h, halved);
    if (storeOf(&tex)) releaseTexture(tex);
    auto* s = new Store{};
    s->w = w;
    s->h = h;
    makeMips(*s, halved);
    // Without a single level made there is nothing to draw but the full size, so it is uploaded
    // now, while image still owns its pixels.
    if (s->mips.empty()) {
        delete s;
        return uploadTextureLevels(tex, image.pixels(), w, h, halved);
    }
    image.dropHalved();
    s->waitingBase = std::make_unique<DecodedImage>(std::move(image));
    tex.backendHandle = s;
    return true;
}

void SdlRenderer::makeMips(Store& s, const std::vector<ImageLevel>& halved) {
    for (const ImageLevel& l : halved) {
        if (static_cast<int>(s.mips.size()) >= kMipLevels) break;
        SDL_Texture* t = SDL_CreateTexture(sdl_, kFormat, SDL_TEXTUREACCESS_STATIC, l.w, l.h);
        if (!t) break;
        SDL_UpdateTexture(t, nullptr, l.rgba.data(), l.w * 4);
        SDL_SetTextureScaleMode(t, SDL_ScaleModeLinear);
        s.mips.push_back(Level{t, l.w, l.h});
    }
}

std::size_t SdlRenderer::pickLevel(const Store& s, const Affine& world, const Rect& local, const Rect& uv) const {
    std::size_t available = s.mips.size();
    if (s.mipsDeferred) {
        int w = s.w, h = s.h;
        // Levels not made yet are counted as if they were: 100 x 40 halves to 50 x 20 and 25 x 10,
        // then stops because 10 is below 16. That is two, if kMipLevels allows it.
        for (available = 0; w >= 16 && h >= 16 && available < static_cast<std::size_t>(kMipLevels); ++available) {
            w /= 2;
            h /= 2;
        }
    }
    if (available == 0) return 0;
    const Mapping& m = current().mapping;
    // Screen pixels per texel along each side of the quad; the level whose texels come
    // closest to one pixel without going under about half of one.
    float sideX = std::hypot(world.a * m.sx, world.b * m.sy) * local.size.width;
    float sideY = std::hypot(world.c * m.sx, world.d * m.sy) * local.size.height;
    float texX = std::fabs(uv.size.width) * static_cast<float>(s.w), texY = std::fabs(uv.size.height) * static_cast<float>(s.h);
    if (texX <= 0 || texY <= 0) return 0;
    // The side shrunk most decides. 400 texels over 80 pixels are 0.2; doubling gives 0.4, then
    // 0.8, so level 2 is drawn, with 100 texels over the 80 pixels. The result 0 means the full
    // size, and n means mips[n - 1].
    float ratio = std::min(sideX / texX, sideY / texY);
    std::size_t level = 0;
    while (ratio < 0.6f && level < available) {
        ratio *= 2;
        ++level;
    }
    return level;
}

// Deferred levels are made here, at the first draw that wants one. If none could be made the full
// size serves, and if there are fewer than wanted, the smallest.
SdlRenderer::Level SdlRenderer::levelOf(Store& s, const Texture& tex, std::size_t level) {
    if (level == 0) return base(s, tex);
    if (s.mipsDeferred) makeDeferredMips(s);
    if (s.mips.empty()) return base(s, tex);
    return s.mips[std::min(level, s.mips.size()) - 1];
}

void SdlRenderer::makeDeferredMips(Store& s) {
    // Cleared before the attempt, so a failure is not repeated at every draw.
    s.mipsDeferred = false;
    void* pixels = nullptr;
    int pitch = 0;
    if (!s.sdl || SDL_LockTexture(s.sdl, nullptr, &pixels, &pitch) != 0) return;
    std::vector<ImageLevel> levels;
    // makeHalvedLevels is given no pitch, so only rows without padding can be passed to it.
    if (pitch == s.w * 4) makeHalvedLevels(static_cast<const std::uint8_t*>(pixels), s.w, s.h, kMipLevels, levels);
    SDL_UnlockTexture(s.sdl);
    makeMips(s, levels);
}

// Looks for the full-size picture in three places: the texture, the decoded pixels still waiting,
// and the file. Failing all, the largest halved level stands in, or an empty Level whose null
// texture makes the draw calls return.
SdlRenderer::Level SdlRenderer::base(Store& s, const Texture& tex) {
    if (s.sdl) return Level{s.sdl, s.w, s.h};
    if (std::unique_ptr<DecodedImage> waiting = std::move(s.waitingBase)) {
        // As uploadTextureLevels would have made it.
        SDL_Texture* t = SDL_CreateTexture(sdl_, kFormat, SDL_TEXTUREACCESS_STREAMING, s.w, s.h);
        if (t) {
            SDL_UpdateTexture(t, nullptr, waiting->pixels(), s.w * 4);
            SDL_SetTextureScaleMode(t, SDL_ScaleModeLinear);
            s.sdl = t;
            return Level{s.sdl, s.w, s.h};
        }
    }
    // A reload that failed once is not tried again, which would cost a file read at every draw.
    if (s.baseLost) return s.mips.empty() ? Level{} : s.mips.front();
    // Dropped while only halved levels were drawn; a size that needs it now gets it back.
    DecodedImage image;
    // The file may have changed since it was loaded. A picture of another size is refused, because
    // the halved levels and the stored size belong to the old one.
    if (decodeImageFile(tex.getPath(), 0, image) && image.width() == s.w && image.height() == s.h) {
        if (SDL_Texture* t = SDL_CreateTexture(sdl_, kFormat, SDL_TEXTUREACCESS_STATIC, s.w, s.h)) {
            SDL_UpdateTexture(t, nullptr, image.pixels(), s.w * 4);
            SDL_SetTextureScaleMode(t, SDL_ScaleModeLinear);
            s.sdl = t;
            return Level{s.sdl, s.w, s.h};
        }
    }
    log("kite: picture %s could not be loaded again at full size; drawn from a smaller copy", tex.getPath().c_str());
    s.baseLost = true;
    return s.mips.empty() ? Level{} : s.mips.front();
}

// Gives up the full-size picture only where base can load it again from a path and halved levels
// remain to draw. It is kept while a copy made from it exists, because copies are looked up by the
// address of the texture they came from.
bool SdlRenderer::dropBase(Store& s, const Texture& tex) {
    if (!software_ || s.target || !(s.sdl || s.waitingBase) || s.mips.empty() || s.mipsDeferred ||
        tex.getPath().empty() || (s.sdl && s.copies.madeFrom(s.sdl)))
        return false;
    // Only a picture whose texels outnumber the frame's pixels at its own size: drawn
    // unscaled, it is drawn from a halved level anyway.
    const Size points = tex.getContentSize();
    // Pixels per texel at the picture's own size: 1000 texels over 200 points at 2 pixels a point
    // are 0.4. The limit is the one at which pickLevel leaves the full size.
    if (points.width <= 0 || frameMapping_.sx * points.width / static_cast<float>(s.w) >= 0.6f) return false;
    destroyLevel(s.sdl);
    s.waitingBase.reset();
    return true;
}

// The batch holds only a pointer to its texture, so a batch that uses t is drawn before t goes.
// Null is accepted, and the caller's pointer is cleared.
void SdlRenderer::destroyLevel(SDL_Texture*& t) {
    if (!t) return;
    if (t == batchTex_) flush();
    SDL_DestroyTexture(t);
    t = nullptr;
}

void SdlRenderer::destroyCopies(Store& s) {
    for (SDL_Texture* t : s.copies.release()) destroyLevel(t);
}

// Returns the bytes given back. The copies must go first, because dropBase refuses while one made
// from the full-size picture is left. Halved levels stay, so the texture can still be drawn.
std::size_t SdlRenderer::shrink(Texture& tex) {
    Store* s = storeOf(&tex);
    if (!s || !software_) return 0;
    const std::size_t before = storedBytes(tex);
    // The copies are one stretch away; the picture is in its file.
    destroyCopies(*s);
    dropBase(*s, tex);
    return before - storedBytes(tex);
}

bool SdlRenderer::createRenderTarget(Texture& tex, int w, int h) {
    if (w <= 0 || h <= 0) return false;
    if (storeOf(&tex)) releaseTexture(tex);
    SDL_Texture* t = SDL_CreateTexture(sdl_, kFormat, SDL_TEXTUREACCESS_TARGET, w, h);
    if (!t) {
        log("kite: cannot make a %d x %d render target: %s", w, h, SDL_GetError());
        return false;
    }
    SDL_SetTextureScaleMode(t, SDL_ScaleModeLinear);
    auto* s = new Store{};
    s->sdl = t;
    s->w = w;
    s->h = h;
    // pushRenderTarget and readPixels accept only stores with this mark, and dropBase spares them,
    // as no file could bring their pixels back.
    s->target = true;
    tex.backendHandle = s;
    return true;
}

// A texture released while on the target stack keeps its entry, marked invalid: pops stay paired
// and further draws into it are dropped. Clearing the handle at the end lets a later upload start
// afresh.
void SdlRenderer::releaseTexture(Texture& tex) {
    Store* s = storeOf(&tex);
    if (!s) return;
    for (TargetState& t : targets_)
        if (t.texture == &tex) t.valid = false;
    for (Level& m : s->mips) destroyLevel(m.sdl);
    destroyCopies(*s);
    destroyLevel(s->sdl);
    delete s;
    tex.backendHandle = nullptr;
}

// Reads the frame when tex is null, otherwise a render target; ordinary pictures are refused. The
// batch is flushed first so that its draws are in the result.
bool SdlRenderer::readPixels(const Texture* tex, std::vector<std::uint8_t>& out, int& w, int& h) {
    flush();
    Store* s = nullptr;
    if (tex) {
        s = storeOf(tex);
        if (!s || !s->target) return false;
        SDL_SetRenderTarget(sdl_, s->sdl);
        w = s->w;
        h = s->h;
    } else {
        SDL_SetRenderTarget(sdl_, nullptr);
        if (SDL_GetRendererOutputSize(sdl_, &w, &h) != 0) return false;
    }
    SDL_RenderSetClipRect(sdl_, nullptr);
    bool ok = readRect(SDL_Rect{0, 0, w, h}, out);
    // Puts the drawing target and its clip back before the outcome is looked at, so a failed read
    // does not leave later draws going elsewhere.
    bindTarget(current());
    if (!ok) return false;
    // Stored straight except the frame and a target being drawn, which hold premultiplied colour.
    if (!s || s->premultiplied) unpremultiply(out);
    return true;
}

}  // namespace kite
