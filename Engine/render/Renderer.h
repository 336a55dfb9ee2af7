#pragma once
// The renderer interface the scene graph draws through. Coordinates given to it are design
// points in world space; the renderer maps them to pixels of the current target.

#include <cstddef>
#include <cstdint>
#include <unordered_set>
#include <vector>

#include "base/Object.h"
#include "base/Types.h"
#include "render/ImageDecoder.h"

namespace kite {

class Texture;

struct Vertex {
    Vec2 pos;        // world space, design points
    Vec2 uv;         // 0..1
    Color4 color;    // premultiplied by alpha
};

struct RenderStats {
    std::uint64_t drawCalls = 0;
    std::uint64_t quads = 0;
    std::uint64_t triangles = 0;
    std::uint64_t unblendedQuads = 0;  // drawn with blending off (opaque pictures)
};

class Renderer {
public:
    // Detaches every texture still stored here, so a texture that outlives its renderer
    // never points at freed storage.
    virtual ~Renderer();

    // Frame size in pixels and the design-to-pixel mapping (scale and letterbox offset).
    virtual void setViewport(Size framePixels, Vec2 pointsToPixels, Vec2 offsetPixels) = 0;
    virtual void beginFrame(Color4 clear) = 0;
    virtual void endFrame() = 0;

    // A textured quad: local rectangle (points) through transform world; uv rectangle
    // in texture coordinates 0..1 (origin top left of the picture). tex may be null for a
    // solid colour. color is not premultiplied; the renderer premultiplies.
    virtual void drawQuad(const Texture* tex, const Affine& world, const Rect& local, const Rect& uv,
                          Color4 color, BlendFunc blend) = 0;
    // Indexed triangles in world space (particles, batched geometry).
    virtual void drawTriangles(const Texture* tex, const Vertex* v, int vertexCount, const int* indices,
                               int indexCount, BlendFunc blend) = 0;

    // Clip to a world-space rectangle (points); nested scissors intersect.
    virtual void pushScissor(const Rect& world) = 0;
    virtual void popScissor() = 0;

    // Render into a texture created with createRenderTarget until popRenderTarget.
    // While a target is active, world points map 1:1 to the target's own point space
    // (origin bottom left of the target).
    virtual void pushRenderTarget(Texture* target, bool clear, Color4 clearColor) = 0;
    virtual void popRenderTarget() = 0;

    // Texture storage. Pixels are RGBA8, straight alpha, rows top first.
    // Returns false when the backend cannot hold the texture.
    virtual bool uploadTexture(Texture& tex, const std::uint8_t* rgba, int w, int h) = 0;
    // The same with halved copies made beforehand (on a worker thread, when the renderer
    // asked for them through halvedLevelsWanted); a renderer that wants none ignores them.
    virtual bool uploadTextureLevels(Texture& tex, const std::uint8_t* rgba, int w, int h,
                                     const std::vector<ImageLevel>& halved) {
        (void)halved;
        return uploadTexture(tex, rgba, w, h);
    }
    // A decoded picture with its halved copies. A renderer may keep the decoded pixels as
    // they are instead of copying them, leaving image empty; when it returns false, image is
    // as it was.
    virtual bool uploadDecoded(Texture& tex, DecodedImage& image) {
        return uploadTextureLevels(tex, image.pixels(), image.width(), image.height(), image.halved());
    }
    virtual int halvedLevelsWanted() const { return 0; }
    // Bytes of memory the texture's storage takes here (its pixels, and whatever copies of
    // them the renderer keeps).
    virtual std::size_t storedBytes(const Texture& tex) const;
    // Frees what the renderer can make again for the texture (from its file, or by scaling
    // what it keeps) without changing how it is drawn; the bytes freed. The cache calls it
    // on textures nobody uses before it drops any.
    virtual std::size_t shrink(Texture& tex) {
        (void)tex;
        return 0;
    }
    virtual bool createRenderTarget(Texture& tex, int w, int h) = 0;
    virtual void releaseTexture(Texture& tex) = 0;
    // Reads the pixels of a render target or of the current frame (tex null), RGBA8
    // straight alpha, rows top first. Headless returns false.
    virtual bool readPixels(const Texture* tex, std::vector<std::uint8_t>& out, int& w, int& h) = 0;

    // Whether a quad of tex drawn with color and blend may be drawn with blending off: an
    // opaque picture at full opacity, blended "over", covers what is behind it exactly.
    static bool coversOpaquely(const Texture* tex, Color4 color, BlendFunc blend);

    const RenderStats& stats() const { return stats_; }
    void resetStats() { stats_ = {}; }

    // Bookkeeping of the textures whose storage lives here (Texture calls these).
    void adoptTexture(Texture& tex);
    void forgetTexture(Texture& tex);
    const std::unordered_set<Texture*>& heldTextures() const { return held_; }

protected:
    // Releases the storage of every held texture; backends call it from their destructor
    // while their own state is still alive.
    void releaseAllTextures();
    RenderStats stats_;

private:
    std::unordered_set<Texture*> held_;
};

}  // namespace kite
