#pragma once
// A renderer that draws nothing: it counts what it is asked to draw and remembers texture
// sizes, so tests and benchmarks run the whole frame without a display.

#include "render/Renderer.h"

namespace kite {

class HeadlessRenderer : public Renderer {
public:
    ~HeadlessRenderer() override;

    void setViewport(Size framePixels, Vec2 pointsToPixels, Vec2 offsetPixels) override;
    void beginFrame(Color4 clear) override;
    void endFrame() override;
    void drawQuad(const Texture* tex, const Affine& world, const Rect& local, const Rect& uv, Color4 color,
                  BlendFunc blend) override;
    void drawTriangles(const Texture* tex, const Vertex* v, int vertexCount, const int* indices, int indexCount,
                       BlendFunc blend) override;
    void pushScissor(const Rect& world) override;
    void popScissor() override;
    void pushRenderTarget(Texture* target, bool clear, Color4 clearColor) override;
    void popRenderTarget() override;
    bool uploadTexture(Texture& tex, const std::uint8_t* rgba, int w, int h) override;
    bool createRenderTarget(Texture& tex, int w, int h) override;
    void releaseTexture(Texture& tex) override;
    bool readPixels(const Texture* tex, std::vector<std::uint8_t>& out, int& w, int& h) override;

    // Size stored for a texture by uploadTexture / createRenderTarget (0 x 0 if none).
    static Size storedSize(const Texture& tex);

    Size getFramePixels() const { return frame_; }
    Vec2 getPointsToPixels() const { return scale_; }
    Vec2 getViewportOffset() const { return offset_; }
    std::uint64_t getFramesDrawn() const { return frames_; }
    int getScissorDepth() const { return scissorDepth_; }
    int getRenderTargetDepth() const { return targetDepth_; }

private:
    Size frame_;
    Vec2 scale_{1, 1}, offset_;
    std::uint64_t frames_ = 0;
    int scissorDepth_ = 0, targetDepth_ = 0;
};

}  // namespace kite
