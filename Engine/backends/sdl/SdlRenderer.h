#pragma once
// Renderer over an SDL_Renderer: quads and triangles through SDL_RenderGeometry, batched
// while texture and blend stay the same; scissors as clip rectangles; render targets as
// target textures. Works on a window's renderer and on a software renderer over a surface.

#include <SDL.h>

#include <map>
#include <memory>
#include <vector>

#include "backends/sdl/SdlBlend.h"
#include "backends/sdl/SdlScaledCopies.h"
#include "render/Renderer.h"

namespace kite {

class SdlRenderer : public Renderer {
public:
    // sdl is not owned and must outlive this renderer; so must frame, the surface a software
    // renderer over a surface draws into (SdlOffscreen; a window's renderer finds its own).
    explicit SdlRenderer(SDL_Renderer* sdl, SDL_Surface* frame = nullptr);
    // The SDL renderer a window draws with: SDL's software renderer on the window's own
    // surface, unless SDL_RENDER_DRIVER asks for another driver (then that one, with
    // vsync). The software path is what the frame budgets hold for, and it brings no GL
    // stack, which on a machine without a GPU is an emulation costing some 80 MB and a
    // slower start. nullptr (SDL_GetError says why) when none can be made.
    static SDL_Renderer* createForWindow(SDL_Window* window);
    ~SdlRenderer() override;
    SdlRenderer(const SdlRenderer&) = delete;
    SdlRenderer& operator=(const SdlRenderer&) = delete;

    SDL_Renderer* sdl() const { return sdl_; }
    bool isSoftware() const { return software_; }
    // Sends the pending batch to SDL.
    void flush();
    // The SDL texture holding tex here, or nullptr (benchmarks draw it directly).
    SDL_Texture* sdlTexture(const Texture* tex) const;
    // Software renderer: copies of pictures made at the size they are drawn at, so that
    // drawing them is a plain copy of pixels rather than a stretch (benchmarks, tests).
    int scaledCopies() const { return scaledCopies_; }
    // Software renderer: see-through pictures drawn pixel for pixel into the frame, at full
    // colour and opacity, are blended here instead of by SDL, in SDL's own arithmetic and
    // several pixels at a time (the row strips of a list are most of a frame). Off, SDL
    // draws them (tests compare the two); the count is of quads drawn that way.
    void setDirectBlits(bool on) { directBlits_ = on; }
    std::uint64_t directBlits() const { return directBlitCount_; }
    // Bytes of pixels stored for textures: the pictures, their halved levels and copies.
    std::size_t storedBytes() const;
    std::size_t storedBytes(const Texture& tex) const override;

    // Halved copies kept per picture by the software renderer.
    static constexpr int kMipLevels = 4;
    // A picture drawn at one size for this many frames gets a copy at that size.
    static constexpr int kSteadyFrames = SdlScaledCopies::kSteadyFrames;
    // Time per frame spent making such copies; the rest wait for the next frames.
    static constexpr double kCopySliceMs = 4;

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
    bool uploadTextureLevels(Texture& tex, const std::uint8_t* rgba, int w, int h,
                             const std::vector<ImageLevel>& halved) override;
    bool uploadDecoded(Texture& tex, DecodedImage& image) override;
    int halvedLevelsWanted() const override { return software_ ? kMipLevels : 0; }
    std::size_t shrink(Texture& tex) override;
    bool createRenderTarget(Texture& tex, int w, int h) override;
    void releaseTexture(Texture& tex) override;
    bool readPixels(const Texture* tex, std::vector<std::uint8_t>& out, int& w, int& h) override;

private:
    struct Level {
        SDL_Texture* sdl = nullptr;
        int w = 0, h = 0;
    };
    struct Store {
        SDL_Texture* sdl = nullptr;
        int w = 0, h = 0;
        bool target = false;
        bool premultiplied = false;  // a target while it is being drawn into
        // Software renderer only: halved copies, level 1 first. Its triangles sample the
        // nearest texel, which turns a picture drawn small and turned into noise.
        std::vector<Level> mips;
        // Not made yet (a picture made from pixels, a label): made from the picture itself
        // when a size first needs them.
        bool mipsDeferred = false;
        // sdl is null while the picture itself is not kept (only its halved levels are
        // drawn); it is decoded from its file again if a size needs it (baseLost: that
        // failed, the largest halved level stands in).
        bool baseLost = false;
        // A decoded picture whose halved levels came with it: the picture itself waits here,
        // uncopied, until a size draws it (sdl stays null until then). Most large pictures
        // are drawn smaller than they are, so most never need it.
        std::unique_ptr<DecodedImage> waitingBase;
        // Software renderer only: the picture stretched once to sizes it keeps being drawn
        // at (from the level that size picks).
        SdlScaledCopies copies;
    };
    // Design points to pixels of the current target (y flipped: pixels run top down).
    struct Mapping {
        float sx = 1, sy = 1, ox = 0, oy = 0, height = 0;
        SDL_FPoint apply(Vec2 p) const { return {p.x * sx + ox, height - (p.y * sy + oy)}; }
    };
    struct TargetState {
        Texture* texture = nullptr;  // null: the frame
        Mapping mapping;
        std::vector<SDL_Rect> scissors;
        bool valid = true;  // false: a bad target was pushed, its drawing is dropped
    };
    enum class Path { Builtin, Custom, Emulated };
    struct BlendChoice {
        Path path = Path::Builtin;
        SDL_BlendMode mode = SDL_BLENDMODE_BLEND;
        BlendFactors factors{};
    };

    Store* storeOf(const Texture* tex) const;
    Store* heldStore(const Texture* tex);
    void makeMips(Store& s, const std::vector<ImageLevel>& halved);
    std::size_t pickLevel(const Store& s, const Affine& world, const Rect& local, const Rect& uv) const;
    Level levelOf(Store& s, const Texture& tex, std::size_t level);
    void makeDeferredMips(Store& s);
    Level base(Store& s, const Texture& tex);
    bool dropBase(Store& s, const Texture& tex);
    SDL_Texture* scaledCopyFor(Store& s, const Texture& tex, const Level& level, const SDL_Vertex* quad);
    SDL_Texture* makeScaledCopy(Store& s, const Texture& tex, const Level& level, int w, int h);
    void destroyCopies(Store& s);
    SDL_Surface* frameSurface() const;
    bool blitDirect(SDL_Texture* tex, const SDL_Vertex* quad);
    void destroyLevel(SDL_Texture*& t);
    BlendChoice chooseBlend(BlendFunc f);
    bool supports(SDL_BlendMode mode);
    void append(const SDL_Vertex* v, int n, const int* idx, int ni);
    void emulate(SDL_Texture* tex, const BlendFactors& f, const SDL_Vertex* v, int n, const int* idx, int ni);
    bool ensureScratch(int w, int h);
    void bindTarget(const TargetState& t);
    void applyClip();
    bool clippedAway() const;
    SDL_Rect targetBounds() const;
    TargetState& current() { return targets_.back(); }
    const TargetState& current() const { return targets_.back(); }
    bool readRect(const SDL_Rect& r, std::vector<std::uint8_t>& out);
    void convertTarget(Store& s, bool toPremultiplied);

    SDL_Renderer* sdl_;
    SDL_Surface* offscreenFrame_;
    bool software_ = false;
    bool directBlits_ = true;
    bool blitMatchesSdl_ = false;
    std::uint64_t directBlitCount_ = 0;
    Size frame_;
    Mapping frameMapping_;
    std::vector<TargetState> targets_;  // [0] is the frame

    // The batch being collected.
    std::vector<SDL_Vertex> verts_;
    std::vector<int> indices_;
    std::vector<SDL_Vertex> triangleScratch_;
    SDL_Texture* batchTex_ = nullptr;
    BlendFunc batchBlend_;
    SDL_BlendMode batchMode_ = SDL_BLENDMODE_BLEND;

    std::map<SDL_BlendMode, bool> supported_;
    SDL_Texture* scratchTarget_ = nullptr;
    SDL_Texture* scratchStream_ = nullptr;
    int scratchW_ = 0, scratchH_ = 0;

    // Formats of the stretched copies: the frame's own where it has one that SDL copies
    // without reordering bytes (a window's surface), RGBA otherwise.
    Uint32 copyFormat_ = SDL_PIXELFORMAT_RGBA32, opaqueCopyFormat_ = SDL_PIXELFORMAT_RGBA32;
    std::uint64_t frameNumber_ = 0;
    double copyMsThisFrame_ = 0;
    int scaledCopies_ = 0;
};

}  // namespace kite
