// See-through pictures that the software renderer blends itself instead of handing them to
// SDL: a frame drawn that way is the frame SDL draws, on the offscreen surface and on a
// window's own surface, pictures at their own size, stretched ones drawn from their copies,
// ones cut by a scissor, and tinted or faded ones (left to SDL) among them.

#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "backends/sdl/SdlAlphaBlit.h"
#include "backends/sdl/SdlOffscreen.h"
#include "backends/sdl/SdlRenderer.h"
#include "render/RenderTest.h"
#include "render/Texture.h"

namespace {

using namespace kite;
using rendertest::RenderTest;

// w x h RGBA pixels of every alpha, 0 and 255 included.
std::vector<std::uint8_t> seeThrough(int w, int h, int seed) {
    std::vector<std::uint8_t> px(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            std::uint8_t* p =
                &px[(static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x)) * 4];
            p[0] = static_cast<std::uint8_t>(x * 9 + seed);
            p[1] = static_cast<std::uint8_t>(y * 13 + seed * 3);
            p[2] = static_cast<std::uint8_t>(200 - x * 3 - y);
            p[3] = x % 5 == 0 ? 0 : x % 5 == 1 ? 255 : static_cast<std::uint8_t>((x * 17 + y * 29 + seed) & 255);
        }
    return px;
}

class DirectBlitTest : public RenderTest {
protected:
    static constexpr int kW = 96, kH = 64;

    void SetUp() override {
        RenderTest::SetUp();
#if defined(__x86_64__)
        // Every x86 processor blends the way the renderer's own path does: it must be in use here.
        ASSERT_TRUE(alphaBlitMatchesSdl()) << "the renderer's blend path is off on an x86 processor";
#else
        GTEST_SKIP() << "the renderer has no blend path of its own on this processor";
#endif
        for (int i = 0; i < 3; ++i) {
            std::vector<std::uint8_t> px = seeThrough(24 + 4 * i, 14 + 3 * i, 40 * i);
            pictures.push_back(Ptr<Texture>(Texture::createFromPixels(px.data(), 24 + 4 * i, 14 + 3 * i)));
        }
        std::vector<std::uint8_t> back(kW * kH * 4);
        for (std::size_t i = 0; i < back.size(); i += 4) {
            back[i] = static_cast<std::uint8_t>(i / 4 % kW * 2);
            back[i + 1] = static_cast<std::uint8_t>(i / 4 / kW * 3);
            back[i + 2] = 90;
            back[i + 3] = 255;
        }
        backdrop = Texture::createFromPixels(back.data(), kW, kH);
    }

    void quad(SdlRenderer& r, Texture* t, float x, float y, float sx, float sy, Color4 c = Color4{255, 255, 255, 255}) {
        const Size s = t->getContentSize();
        r.drawQuad(t, Affine::translation(x, y) * Affine::scaling(sx, sy), Rect(0, 0, s.width, s.height),
                   Rect(0, 0, 1, 1), c, kBlendPremultiplied);
    }

    // One frame of the scene, read back.
    std::vector<std::uint8_t> frameOf(SdlRenderer& r) {
        r.setViewport(Size(kW, kH), Vec2(1, 1), Vec2(0, 0));
        r.beginFrame(Color4{0, 0, 0, 255});
        quad(r, backdrop.get(), 0, 0, 1, 1);
        quad(r, pictures[0].get(), 3, 4, 1, 1);                                // its own size
        quad(r, pictures[1].get(), 30, 2, 1.5f, 1.25f);                        // stretched: a copy after a few frames
        quad(r, pictures[1].get(), 40, 30, 1.5f, 1.25f);                       // a second row sharing the copy
        quad(r, pictures[2].get(), 5, 36, 1, 1, Color4{200, 255, 120, 255});   // tinted
        quad(r, pictures[0].get(), 60, 10, 1, 1, Color4{255, 255, 255, 128});  // faded
        r.pushScissor(Rect(10, 20, 50, 15));
        quad(r, pictures[0].get(), 4, 18, 1, 1);  // cut on three sides
        quad(r, pictures[2].get(), 50, 25, 1, 1);
        r.popScissor();
        quad(r, pictures[2].get(), 80, 50, 1, 1);  // off the frame's edge
        r.endFrame();
        std::vector<std::uint8_t> px;
        int w = 0, h = 0;
        EXPECT_TRUE(r.readPixels(nullptr, px, w, h));
        EXPECT_EQ(w, kW);
        EXPECT_EQ(h, kH);
        return px;
    }

    // The scene drawn blending here, then once more by SDL alone: the same pixels.
    void compare(SdlRenderer& r, const char* frameName) {
        std::vector<std::uint8_t> blended;
        for (int i = 0; i < SdlRenderer::kSteadyFrames + 2; ++i) blended = frameOf(r);
        const std::uint64_t direct = r.directBlits();
        EXPECT_GT(r.scaledCopies(), 0) << frameName;
        EXPECT_GT(direct, 0u) << frameName << ": nothing was blended here";
        r.setDirectBlits(false);
        const std::vector<std::uint8_t> bySdl = frameOf(r);
        EXPECT_EQ(r.directBlits(), direct) << frameName;
        ASSERT_EQ(blended.size(), bySdl.size());
        long differing = 0;
        for (std::size_t i = 0; i < blended.size(); ++i) differing += blended[i] != bySdl[i];
        EXPECT_EQ(differing, 0) << frameName << ": first at byte "
                                << (std::mismatch(blended.begin(), blended.end(), bySdl.begin()).first -
                                    blended.begin());
    }

    std::vector<Ptr<Texture>> pictures;
    Ptr<Texture> backdrop;
};

TEST_F(DirectBlitTest, TheOffscreenFrameIsTheFrameSdlDraws) {
    makeFrame(kW, kH);
    compare(frame->renderer(), "offscreen");
}

TEST_F(DirectBlitTest, AWindowsFrameIsTheFrameSdlDraws) {
    // The tests' video driver draws windows into memory.
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    SDL_Window* window = SDL_CreateWindow("direct blits", 0, 0, kW, kH, SDL_WINDOW_HIDDEN);
    ASSERT_NE(window, nullptr) << SDL_GetError();
    SDL_Renderer* sdl = SdlRenderer::createForWindow(window);
    ASSERT_NE(sdl, nullptr) << SDL_GetError();
    {
        SdlRenderer r(sdl);
        ASSERT_TRUE(r.isSoftware());
        compare(r, "window");
        pictures.clear();
        backdrop = nullptr;
    }
    SDL_DestroyRenderer(sdl);
    SDL_DestroyWindow(window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

}  // namespace
