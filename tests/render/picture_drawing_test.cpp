// How pictures are drawn by the software renderer: opaque ones without blending, steady
// sizes (a few per picture) from a copy made at that size, and pictures drawn from a halved level letting go
// of their full size until a size needs it again. Checked through the renderer's counts
// and the pixels left on the frame, which must not change with any of it.

#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_image.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "backends/sdl/SdlRenderer.h"
#include "core/Director.h"
#include "render/ClippingNode.h"
#include "render/ImageDecoder.h"
#include "render/RenderTest.h"
#include "render/Renderer.h"
#include "render/Sprite.h"
#include "render/Texture.h"
#include "support/TempDir.h"

namespace {

using namespace kite;
using rendertest::RenderTest;

// w x h RGBA pixels from a function of the position.
template <class F>
std::vector<std::uint8_t> picture(int w, int h, F colourAt) {
    std::vector<std::uint8_t> px(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            Color4 c = colourAt(x, y);
            std::uint8_t* p = &px[(static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x)) * 4];
            p[0] = c.r;
            p[1] = c.g;
            p[2] = c.b;
            p[3] = c.a;
        }
    return px;
}

// Writes px as a PNG, with an alpha channel (RGBA32) or without one (RGB24).
void writePng(const std::string& path, const std::vector<std::uint8_t>& px, int w, int h, bool alphaChannel) {
    SDL_Surface* rgba = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<std::uint8_t*>(px.data()), w, h, 32, w * 4,
                                                           SDL_PIXELFORMAT_RGBA32);
    ASSERT_NE(rgba, nullptr);
    SDL_Surface* out = alphaChannel ? rgba : SDL_ConvertSurfaceFormat(rgba, SDL_PIXELFORMAT_RGB24, 0);
    ASSERT_NE(out, nullptr);
    ASSERT_EQ(IMG_SavePNG(out, path.c_str()), 0) << IMG_GetError();
    if (out != rgba) SDL_FreeSurface(out);
    SDL_FreeSurface(rgba);
}

Color4 gradient(int x, int y) {
    return Color4{static_cast<std::uint8_t>(x * 7), static_cast<std::uint8_t>(y * 5), static_cast<std::uint8_t>(90 + x + y), 255};
}

class PictureDrawingTest : public RenderTest {
protected:
    SdlRenderer& sdl() { return frame->renderer(); }
    // Draws s over a red frame and keeps the pixels.
    std::vector<std::uint8_t> draw(Sprite* s) {
        render(s, Color4{255, 0, 0, 255});
        return pixels;
    }
    qvtest::TempDir dir;
};

// --- Opaque pictures ----------------------------------------------------------------------

TEST_F(PictureDrawingTest, AnOpaquePictureIsKnownWhenDecoded) {
    const int w = 20, h = 12;
    std::vector<std::uint8_t> solid = picture(w, h, gradient);
    std::vector<std::uint8_t> holed = solid;
    holed[(5 * w + 7) * 4 + 3] = 254;  // one pixel not quite opaque
    writePng(dir.file("rgb.png"), solid, w, h, false);
    writePng(dir.file("rgba-solid.png"), solid, w, h, true);
    writePng(dir.file("rgba-holed.png"), holed, w, h, true);
    struct Case {
        std::string file;
        bool opaque;
    };
    const Case cases[] = {{dir.file("rgb.png"), true},
                          {dir.file("rgba-solid.png"), true},
                          {dir.file("rgba-holed.png"), false},
                          {rendertest::fixture("pictures/band_40x24.jpg"), true},
                          {rendertest::fixture("pictures/ball_96.png"), false}};
    for (const Case& c : cases) {
        DecodedImage image;
        ASSERT_TRUE(decodeImageFile(c.file, 0, image)) << c.file << ": " << image.error();
        EXPECT_EQ(image.opaque(), c.opaque) << c.file;
        Texture* t = Texture::createFromFile(c.file);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->isOpaque(), c.opaque) << c.file;
    }
    EXPECT_TRUE(Texture::createFromPixels(solid.data(), w, h)->isOpaque());
    EXPECT_FALSE(Texture::createFromPixels(holed.data(), w, h)->isOpaque());
}

TEST_F(PictureDrawingTest, BlendingIsOffOnlyWhereAnOpaquePictureCoversExactly) {
    makeFrame(32, 32);
    std::vector<std::uint8_t> solid = picture(8, 8, gradient);
    std::vector<std::uint8_t> clear = solid;
    clear[3] = 0;
    Texture* opaque = Texture::createFromPixels(solid.data(), 8, 8);
    Texture* see = Texture::createFromPixels(clear.data(), 8, 8);
    struct Case {
        const char* name;
        Texture* tex;
        std::uint8_t opacity;
        BlendFunc blend;
        bool unblended;
    };
    const Case cases[] = {
        {"opaque over", opaque, 255, kBlendPremultiplied, true},
        {"opaque over, straight", opaque, 255, kBlendAlpha, true},
        {"opaque faded", opaque, 128, kBlendPremultiplied, false},
        {"opaque added", opaque, 255, kBlendAdditive, false},
        {"transparent pixel", see, 255, kBlendPremultiplied, false},
        {"no picture", nullptr, 255, kBlendPremultiplied, false},
    };
    for (const Case& c : cases) {
        sdl().setViewport(Size(32, 32), Vec2(1, 1), Vec2(0, 0));
        sdl().beginFrame(Color4{255, 0, 0, 255});
        sdl().resetStats();
        sdl().drawQuad(c.tex, Affine::identity(), Rect(0, 0, 8, 8), Rect(0, 0, 1, 1), Color4{255, 255, 255, c.opacity}, c.blend);
        sdl().endFrame();
        capture();
        EXPECT_EQ(sdl().stats().unblendedQuads, c.unblended ? 1u : 0u) << c.name;
        // Whichever way it went, what is on the frame is what blending gives.
        Color4 shown = at(3, 4);  // texel (3, 3) counted from the top
        if (c.tex == opaque && c.opacity == 255 && c.blend.dst == BlendFactor::OneMinusSrcAlpha) {
            EXPECT_EQ(shown, gradient(3, 3)) << c.name;
        }
        if (c.opacity == 128) {
            EXPECT_GT(shown.r, gradient(3, 3).r) << c.name << ": the red frame shows through";
        }
    }
}

// --- Copies at the size drawn --------------------------------------------------------------

TEST_F(PictureDrawingTest, AStretchedPictureHeldAtOneSizeIsDrawnFromACopyThatLooksTheSame) {
    makeFrame(64, 64);
    std::vector<std::uint8_t> px = picture(20, 12, gradient);
    Sprite* s = Sprite::createWithTexture(Texture::createFromPixels(px.data(), 20, 12));
    s->setPosition(32, 32);
    s->setScale(2.5f);  // 50 x 30 pixels
    const std::vector<std::uint8_t> stretched = draw(s);
    for (int i = 1; i < SdlRenderer::kSteadyFrames; ++i) EXPECT_EQ(draw(s), stretched);
    EXPECT_EQ(sdl().scaledCopies(), 1);
    EXPECT_EQ(draw(s), stretched);
    EXPECT_EQ(sdl().scaledCopies(), 1);
    // A size that changes every frame (a scale action) gets no copy.
    for (int i = 0; i < 6; ++i) {
        s->setScale(1.5f + 0.1f * static_cast<float>(i));
        draw(s);
    }
    EXPECT_EQ(sdl().scaledCopies(), 1);
}

TEST_F(PictureDrawingTest, AGlidingPictureKeepsACopyForEachHeightAndLooksAsStretchingDrawsIt) {
    // A see-through row picture gliding up by fractions of a pixel under a clip: its top and
    // bottom land on whole pixels one way or the other, so it is 30 or 31 pixels high, and
    // near the clip's edge it is cut (never one height three frames running, so it is not a
    // picture standing still). On the left a picture that is new every frame (drawn
    // stretched, no copy yet), on the right the gliding one: the two halves must match.
    makeFrame(128, 64);
    std::vector<std::uint8_t> px = picture(20, 12, [](int x, int y) {
        return Color4{static_cast<std::uint8_t>(x * 11), static_cast<std::uint8_t>(200 - y * 9), 120,
                      static_cast<std::uint8_t>(60 + x * 6 + y * 3)};
    });
    Ptr<Node> root(Node::create());
    ClippingNode* clip = ClippingNode::create(Size(128, 36));
    root->addChild(clip);
    Ptr<Sprite> gliding(Sprite::createWithTexture(Texture::createFromPixels(px.data(), 20, 12)));
    clip->addChild(gliding.get());
    gliding->setScaleX(2.0f);
    gliding->setScaleY(2.55f);
    int cut = 0;
    for (int frameIndex = 0; frameIndex < 40; ++frameIndex) {
        const float y = 16 + 0.37f * static_cast<float>(frameIndex % 24);
        if (y + 15.3f > 36) ++cut;
        Sprite* fresh = Sprite::createWithTexture(Texture::createFromPixels(px.data(), 20, 12));
        fresh->setScaleX(2.0f);
        fresh->setScaleY(2.55f);
        fresh->setPosition(32, y);
        gliding->setPosition(96, y);
        clip->addChild(fresh);
        render(root.get(), Color4{255, 0, 0, 255});
        fresh->removeFromParent(true);
        for (int row = 0; row < height; ++row)
            for (int x = 0; x < 64; ++x)
                ASSERT_EQ(at(x, row), at(x + 64, row)) << "frame " << frameIndex << " at (" << x << ", " << row << ")";
    }
    EXPECT_GT(cut, 5);
    EXPECT_LT(cut, 35);
    EXPECT_EQ(sdl().scaledCopies(), 2);  // one for each height, made once
}

TEST_F(PictureDrawingTest, APictureDrawnFromAHalvedLevelGivesUpItsFullSizeUntilASizeNeedsIt) {
    // Two texels per point on a frame of one pixel per point: drawn unscaled, the picture
    // comes from its first halved level.
    makeFrame(96, 96, 2);
    const int w = 128, h = 96;
    writePng(dir.file("big.png"), picture(w, h, gradient), w, h, true);
    Ptr<Sprite> reference = Sprite::create(dir.file("big.png"));
    reference->setPosition(48, 48);
    reference->setScale(1.4f);  // needs the full size
    const std::vector<std::uint8_t> large = draw(reference.get());

    Ptr<Sprite> s = Sprite::create(dir.file("big.png"));
    Texture* t = s->getTexture();
    ASSERT_NE(t, nullptr);
    s->setPosition(48, 48);
    s->setScale(0.9f);
    const std::vector<std::uint8_t> small = draw(s.get());
    const std::size_t full = t->storedBytes();
    for (int i = 0; i < SdlRenderer::kSteadyFrames; ++i) EXPECT_EQ(draw(s.get()), small);
    EXPECT_EQ(sdl().scaledCopies(), 1);
    // What is left: the halved levels and the copy, well under what the full size took.
    EXPECT_LT(t->storedBytes(), full - t->byteSize() / 2);
    // Back at a size that needs it: decoded again, and it looks as it did.
    s->setScale(1.4f);
    EXPECT_EQ(draw(s.get()), large);
    EXPECT_GE(t->storedBytes(), full);
    EXPECT_TRUE(logs.empty());
}

TEST_F(PictureDrawingTest, ADecodedPictureDrawnSmallerKeepsItsFullSizeUncopiedUntilASizeNeedsIt) {
    makeFrame(96, 96, 2);
    const int w = 128, h = 96;
    const std::vector<std::uint8_t> px = picture(w, h, gradient);
    // The same pixels handed over as pixels: the full size uploaded, its halved levels made
    // from it when a size first needs them.
    Ptr<Sprite> reference = Sprite::createWithTexture(Texture::createFromPixels(px.data(), w, h));
    reference->setPosition(48, 48);
    reference->setScale(0.9f);
    const std::vector<std::uint8_t> small = draw(reference.get());
    reference->setScale(1.4f);
    const std::vector<std::uint8_t> large = draw(reference.get());

    writePng(dir.file("big.png"), px, w, h, true);
    Ptr<Sprite> s = Sprite::create(dir.file("big.png"));
    Texture* t = s->getTexture();
    ASSERT_NE(t, nullptr);
    s->setPosition(48, 48);
    s->setScale(0.9f);
    EXPECT_EQ(draw(s.get()), small);
    // Drawn from its halved levels only: the full size was never made a texture, yet it
    // is counted, since its pixels are kept.
    EXPECT_EQ(sdl().sdlTexture(t), nullptr);
    EXPECT_GE(t->storedBytes(), t->byteSize());
    // A size that needs it takes the kept pixels, not the file (gone by then).
    std::filesystem::remove(dir.file("big.png"));
    s->setScale(1.4f);
    EXPECT_EQ(draw(s.get()), large);
    EXPECT_NE(sdl().sdlTexture(t), nullptr);
    EXPECT_TRUE(logs.empty());
}

}  // namespace
