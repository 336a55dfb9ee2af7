// The SDL renderer on an offscreen software frame: quads, batching, scissors, blending and
// render textures, checked through the pixels they leave.

#include <gtest/gtest.h>

#include <cmath>

#include "core/Director.h"
#include "render/ClippingNode.h"
#include "render/Label.h"
#include "render/RenderTest.h"
#include "render/RenderTexture.h"
#include "render/Renderer.h"
#include "render/Sprite.h"
#include "scene/Layer.h"
#include "support/TempDir.h"

#include <SDL_image.h>

namespace {

using namespace kite;
using rendertest::RenderTest;

// Draws quads, nodes and render textures through the renderer of an offscreen frame and checks the
// pixels that come out. makeFrame has to run before r(), which reaches the renderer through the
// frame. Direct drawing goes between begin and end, and end also copies the frame back so that
// at() can see it; the node tests call render instead. at() counts rows from the bottom, as points
// do, while readPixels and the saved screenshot count them from the top.
class SdlRendererTest : public RenderTest {
protected:
    Renderer& r() { return frame->renderer(); }
    // Maps one point to one pixel without an offset, so the rectangles in the tests can be read as
    // pixels. A test that needs another mapping calls setViewport and beginFrame itself.
    void begin(Color4 clear) {
        r().setViewport(Size(static_cast<float>(width), static_cast<float>(height)), Vec2(1, 1), Vec2(0, 0));
        r().beginFrame(clear);
    }
    // The capture follows endFrame so that the copy holds the finished frame; at() shows old
    // pixels until this has run.
    void end() {
        r().endFrame();
        capture();
    }
    // A null texture makes a quad of plain colour. The default blend expects straight colour, not
    // colour already multiplied by alpha.
    void solid(const Rect& rect, Color4 c, BlendFunc b = kBlendAlpha) {
        r().drawQuad(nullptr, Affine::identity(), rect, Rect(0, 0, 1, 1), c, b);
    }
};

TEST_F(SdlRendererTest, RedQuadLandsWhereItWasDrawn) {
    makeFrame(40, 30);
    begin(Color4{0, 0, 0, 255});
    solid(Rect(10, 5, 10, 10), Color4{255, 0, 0, 255});  // y up: rows 5..14 from the bottom
    end();
    EXPECT_EQ(at(15, 10), (Color4{255, 0, 0, 255}));
    // Opposite corner pixels of the quad, followed by one pixel just outside each side: 10 wide
    // from x 10 ends at 19, so 20 must stay black.
    EXPECT_EQ(at(10, 5), (Color4{255, 0, 0, 255}));
    EXPECT_EQ(at(19, 14), (Color4{255, 0, 0, 255}));
    EXPECT_EQ(at(9, 10), (Color4{0, 0, 0, 255}));
    EXPECT_EQ(at(20, 10), (Color4{0, 0, 0, 255}));
    EXPECT_EQ(at(15, 4), (Color4{0, 0, 0, 255}));
    EXPECT_EQ(at(15, 15), (Color4{0, 0, 0, 255}));
}

TEST_F(SdlRendererTest, ViewportScalesAndOffsetsPoints) {
    makeFrame(80, 60);
    // Points are scaled first and then shifted: x 5 becomes 5 × 2 + 10 = 20, the first column
    // outside. Calling begin here would put the scale back to 1.
    r().setViewport(Size(80, 60), Vec2(2, 2), Vec2(10, 0));
    r().beginFrame(Color4{0, 0, 0, 255});
    solid(Rect(0, 0, 5, 5), Color4{0, 255, 0, 255});  // pixels 10..19 × 0..9
    end();
    EXPECT_EQ(at(10, 0).g, 255);
    EXPECT_EQ(at(19, 9).g, 255);
    EXPECT_EQ(at(9, 5).g, 0);
    EXPECT_EQ(at(20, 5).g, 0);
    EXPECT_EQ(at(15, 10).g, 0);
}

TEST_F(SdlRendererTest, ConsecutiveQuadsOfOneTextureAndBlendShareADrawCall) {
    makeFrame(64, 64);
    Texture* t = TextureCache::get()->addImage("pictures/halves_64x32.png");
    Texture* u = TextureCache::get()->addImage("pictures/band_40x24.jpg");
    ASSERT_TRUE(t && u);
    begin(Color4{0, 0, 0, 255});
    // Reset inside the frame, so the counts cover the quads below and nothing from before.
    r().resetStats();
    for (int i = 0; i < 10; ++i)
        r().drawQuad(t, Affine::translation(static_cast<float>(i), 0), Rect(0, 0, 8, 8), Rect(0, 0, 1, 1),
                     Color4{255, 255, 255, 255}, kBlendPremultiplied);
    // Changes the texture but not the blend, and the next quad changes the blend but not the
    // texture: either one alone must start a new draw call.
    r().drawQuad(u, Affine::identity(), Rect(0, 0, 8, 8), Rect(0, 0, 1, 1), Color4{255, 255, 255, 255}, kBlendPremultiplied);
    r().drawQuad(u, Affine::identity(), Rect(0, 0, 8, 8), Rect(0, 0, 1, 1), Color4{255, 255, 255, 255}, kBlendAdditive);
    end();
    EXPECT_EQ(r().stats().quads, 12u);
    // One call for the ten quads of t, one for u premultiplied and one for u additive. The ten
    // differ in their transform, which must not split a batch.
    EXPECT_EQ(r().stats().drawCalls, 3u);
}

TEST_F(SdlRendererTest, PictureDrawnSmallAndTurnedIsAveragedNotSampled) {
    makeFrame(40, 40);
    // One-pixel black and white checks: sampled texel by texel this turns into noise.
    std::vector<std::uint8_t> checks(64 * 64 * 4);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            // White where x + y is odd, so each texel differs from its neighbours in the row and
            // column, and half of them are white: the average is about 127.
            std::uint8_t v = (x + y) % 2 ? 255 : 0;
            std::uint8_t* p = &checks[static_cast<std::size_t>((y * 64 + x) * 4)];
            p[0] = p[1] = p[2] = v;
            p[3] = 255;
        }
    Texture* t = Texture::createFromPixels(checks.data(), 64, 64);
    ASSERT_NE(t, nullptr);
    Sprite* s = Sprite::createWithTexture(t);
    s->setPosition(20, 20);
    // Each pixel covers about 4 × 4 texels, eight black and eight white.
    s->setScale(0.25f);  // 16 x 16 pixels for 64 x 64 texels
    s->setRotation(30);
    render(s);
    // These 7 × 7 pixels reach about 5 pixels from the centre, well inside the turned square with
    // its half side of 8, so no background mixes in. An averaged pixel lies near 127, while a
    // single texel would give 0 or 255, outside both limits.
    for (int y = 17; y <= 23; ++y)
        for (int x = 17; x <= 23; ++x) {
            EXPECT_GT(at(x, y).r, 90) << x << "," << y;
            EXPECT_LT(at(x, y).r, 165) << x << "," << y;
        }
}

TEST_F(SdlRendererTest, TextureMadeBeforeTheRendererIsUploadedWhenFirstDrawn) {
    std::vector<std::uint8_t> green(4 * 4 * 4, 0);
    // Byte 1 of each pixel is green and byte 3 alpha; red and blue keep the 0 of the constructor.
    // The last i is 61, so i + 2 ends at 63, the last byte.
    for (std::size_t i = 1; i < green.size(); i += 4) green[i] = green[i + 2] = 255;  // g and a
    Ptr<Texture> t = Texture::createFromPixels(green.data(), 4, 4);  // no renderer yet
    ASSERT_TRUE(t);
    EXPECT_EQ(t->getOwner(), nullptr);
    makeFrame(10, 10);
    begin(Color4{0, 0, 0, 255});
    r().drawQuad(t.get(), Affine::identity(), Rect(0, 0, 4, 4), Rect(0, 0, 1, 1), Color4{255, 255, 255, 255},
                 kBlendPremultiplied);
    end();
    EXPECT_EQ(at(1, 1), (Color4{0, 255, 0, 255}));
    // Drawing is what put the texture into this renderer; creating it had left it without an
    // owner.
    EXPECT_TRUE(t->isHeldBy(&r()));
}

TEST_F(SdlRendererTest, ScissorsClipAndNest) {
    makeFrame(50, 50);
    begin(Color4{0, 0, 0, 255});
    r().pushScissor(Rect(10, 10, 30, 30));
    r().pushScissor(Rect(20, 0, 40, 25));  // intersects to x 20..39, y 10..24
    solid(Rect(0, 0, 50, 50), Color4{0, 0, 255, 255});
    // Popping goes back to the outer rectangle, 10..39 both ways, not to the whole frame.
    r().popScissor();
    solid(Rect(0, 30, 50, 20), Color4{255, 0, 0, 255});  // only y 30..39, x 10..39
    r().popScissor();
    solid(Rect(0, 45, 5, 5), Color4{0, 255, 0, 255});  // unclipped again
    end();
    EXPECT_EQ(at(20, 10).b, 255);
    // The inner rectangle alone would reach column 59; the outer one cuts it at 39. Rows end at 24
    // because of the inner one.
    EXPECT_EQ(at(39, 24).b, 255);
    EXPECT_EQ(at(19, 15).b, 0);
    EXPECT_EQ(at(40, 15).b, 0);
    EXPECT_EQ(at(30, 9).b, 0);
    EXPECT_EQ(at(30, 25).b, 0);
    EXPECT_EQ(at(10, 30).r, 255);
    EXPECT_EQ(at(39, 39).r, 255);
    EXPECT_EQ(at(9, 35).r, 0);
    EXPECT_EQ(at(30, 40).r, 0);
    EXPECT_EQ(at(2, 47).g, 255);
}

TEST_F(SdlRendererTest, ClippingNodeShowsChildrenOnlyInsideItsRectangle) {
    makeFrame(100, 100);
    Node* root = Node::create();
    ClippingNode* clip = ClippingNode::create(Size(40, 30));
    clip->setPosition(20, 30);
    root->addChild(clip);
    LayerColor* big = LayerColor::create(Color4{255, 255, 0, 255}, 100, 100);
    // On the frame the layer spans x -30..69 and y -20..79, more than the window of x 20..59 and y
    // 30..59 on all sides, so the edges checked below are made by the clipping.
    big->setPosition(-50, -50);
    clip->addChild(big);
    LayerColor* after = LayerColor::create(Color4{0, 0, 255, 255}, 10, 10);
    after->setPosition(85, 85);
    root->addChild(after);
    render(root);
    EXPECT_EQ(at(20, 30), (Color4{255, 255, 0, 255}));
    EXPECT_EQ(at(59, 59), (Color4{255, 255, 0, 255}));
    EXPECT_EQ(at(19, 40), (Color4{0, 0, 0, 255}));
    EXPECT_EQ(at(60, 40), (Color4{0, 0, 0, 255}));
    EXPECT_EQ(at(40, 29), (Color4{0, 0, 0, 255}));
    EXPECT_EQ(at(40, 60), (Color4{0, 0, 0, 255}));
    EXPECT_EQ(at(90, 90), (Color4{0, 0, 255, 255}));  // the scissor ended with the clipping node
    // Moving the clipping node moves the window.
    clip->setPosition(50, 0);
    render(root);
    // The layer now spans x 0..99 and y -50..49 and would cover this pixel. The window, now x
    // 50..89 and y 0..29, keeps it black.
    EXPECT_EQ(at(20, 40), (Color4{0, 0, 0, 255}));
    EXPECT_EQ(at(60, 10), (Color4{255, 255, 0, 255}));
}

TEST_F(SdlRendererTest, AdditiveBlendAddsOnTheFrame) {
    makeFrame(20, 20);
    begin(Color4{100, 0, 50, 255});
    solid(Rect(0, 0, 10, 20), Color4{0, 200, 100, 128}, kBlendAdditive);  // source alpha, one
    solid(Rect(10, 0, 10, 20), Color4{0, 200, 100, 128}, kBlendAlpha);
    end();
    Color4 add = at(5, 10), over = at(15, 10);
    EXPECT_NEAR(add.r, 100, 1);
    EXPECT_NEAR(add.g, 100, 2);   // 200 × 128/255
    EXPECT_NEAR(add.b, 100, 2);   // 50 + 100 × 128/255
    EXPECT_NEAR(over.r, 50, 2);   // 100 × (1 − 0.5)
    EXPECT_NEAR(over.g, 100, 2);
    // 50 × 0.5 + 100 × 0.5 = 75, against 100 on the other half: the additive blend does not dim
    // what is already on the frame.
    EXPECT_NEAR(over.b, 75, 2);
}

TEST_F(SdlRendererTest, AdditiveBlendIntoARenderTargetAddsCoverageToo) {
    makeFrame(20, 20);
    RenderTexture* rt = RenderTexture::create(10, 10);
    ASSERT_NE(rt->getTexture(), nullptr);
    LayerColor* black = LayerColor::create(Color4{0, 0, 0, 128}, 10, 10);
    black->setBlendFunc(kBlendAdditive);
    LayerColor* red = LayerColor::create(Color4{255, 0, 0, 255}, 5, 10);
    red->setBlendFunc(kBlendAdditive);
    // Starting from nothing, coverage included, so the alpha read back comes from the additive
    // layers alone.
    rt->beginWithClear(Color4{0, 0, 0, 0});
    rt->renderNode(black);
    rt->renderNode(black);
    rt->renderNode(red);
    rt->end();
    std::vector<std::uint8_t> px;
    int w = 0, h = 0;
    ASSERT_TRUE(r().readPixels(rt->getTexture(), px, w, h));
    ASSERT_EQ(w, 10);
    ASSERT_EQ(h, 10);
    // Right half: black twice, alpha 0.5 × 0.5 each time.
    const std::uint8_t* right = &px[(5 * 10 + 8) * 4];
    EXPECT_EQ(right[0], 0);
    EXPECT_NEAR(right[3], 128, 3);
    // Left half: red added on top; full coverage.
    const std::uint8_t* left = &px[(5 * 10 + 1) * 4];
    // Red is full because black added no colour. Alpha would pass 255 with the 128 already there
    // and stops at 255.
    EXPECT_EQ(left[0], 255);
    EXPECT_EQ(left[3], 255);
}

TEST_F(SdlRendererTest, RenderTextureSizeFollowsTheContentScale) {
    struct Case {
        float scale;
        int pixelsW, pixelsH;
    };
    // Pixel sizes round up: 104 × 0.62890625 is about 65.4 and gives 66, and 34 × 0.62890625 is
    // about 21.4 and gives 22.
    for (Case c : {Case{1, 104, 34}, Case{2, 208, 68}, Case{0.62890625f, 66, 22}}) {
        // The new frame sets the content scale, so it has to come before the render texture of the
        // same pass.
        makeFrame(32, 32, c.scale);
        RenderTexture* rt = RenderTexture::create(104, 34);
        ASSERT_NE(rt->getTexture(), nullptr);
        // The size in points stays exactly as asked, although 66 pixels at the last scale would be
        // nearly 105 points.
        EXPECT_EQ(rt->getTexture()->getContentSize(), Size(104, 34)) << c.scale;
        EXPECT_EQ(rt->getContentSize(), Size(104, 34));
        EXPECT_EQ(rt->getTexture()->getPixelsWide(), c.pixelsW) << c.scale;
        EXPECT_EQ(rt->getTexture()->getPixelsHigh(), c.pixelsH) << c.scale;
    }
}

TEST_F(SdlRendererTest, RenderTextureHoldsWhatWasDrawnAndShowsItUpright) {
    makeFrame(40, 40, 2);
    RenderTexture* rt = RenderTexture::create(20, 20);  // 40 × 40 pixels
    LayerColor* red = LayerColor::create(Color4{255, 0, 0, 255}, 20, 10);  // lower half
    LayerColor* half = LayerColor::create(Color4{0, 0, 255, 128}, 10, 10);
    half->setPosition(0, 10);  // upper left: half-transparent blue
    rt->beginWithClear(Color4{0, 0, 0, 0});
    rt->renderNode(red);
    rt->renderNode(half);
    rt->end();
    std::vector<std::uint8_t> px;
    int w = 0, h = 0;
    ASSERT_TRUE(r().readPixels(rt->getTexture(), px, w, h));
    ASSERT_EQ(w, 40);
    // Takes pixel columns and rows from the top, at two pixels per point: row 35 is about 2.5
    // points above the bottom, inside the red layer, and row 5 is about 17 points up, in the upper
    // half.
    auto texel = [&](int x, int yFromTop) { return &px[static_cast<std::size_t>(yFromTop * w + x) * 4]; };
    EXPECT_EQ(texel(20, 35)[0], 255);  // bottom rows red
    EXPECT_EQ(texel(20, 35)[3], 255);
    EXPECT_EQ(texel(30, 5)[3], 0);     // top right untouched
    // Half-transparent blue is kept as straight colour: full blue, half coverage.
    EXPECT_EQ(texel(5, 5)[2], 255);
    EXPECT_NEAR(texel(5, 5)[3], 128, 2);

    // Shown on a white frame: no dark fringe from premultiplied colour.
    rt->setAnchorPoint(Vec2(0, 0));
    render(rt, Color4{255, 255, 255, 255});
    EXPECT_EQ(at(10, 5), (Color4{255, 0, 0, 255}));
    Color4 blueOverWhite = at(5, 15);
    EXPECT_NEAR(blueOverWhite.r, 127, 3);
    EXPECT_NEAR(blueOverWhite.g, 127, 3);
    // Blue is the telling channel: 128 from the layer and 127 from the white make 255. Multiplying
    // by alpha twice would leave about 64 + 127 = 191.
    EXPECT_EQ(blueOverWhite.b, 255);
    EXPECT_EQ(at(15, 15), (Color4{255, 255, 255, 255}));
}

TEST_F(SdlRendererTest, RenderTextureKeepsContentsAcrossBegins) {
    makeFrame(20, 20);
    RenderTexture* rt = RenderTexture::create(10, 10);
    LayerColor* a = LayerColor::create(Color4{0, 255, 0, 128}, 10, 10);
    rt->beginWithClear(Color4{0, 0, 0, 0});
    rt->renderNode(a);
    rt->end();
    // Plain begin does not clear, so this cover lands on the first one. With a clear in between,
    // alpha would come back as 128.
    rt->begin();
    rt->renderNode(a);
    rt->end();
    std::vector<std::uint8_t> px;
    int w = 0, h = 0;
    ASSERT_TRUE(r().readPixels(rt->getTexture(), px, w, h));
    // Two half covers: 1 − 0.5² = 0.75 coverage, still pure green.
    EXPECT_NEAR(px[3], 191, 3);
    EXPECT_NEAR(px[1], 255, 2);
    // Works outside a begin and end pair, and replaces colour and coverage instead of blending
    // over them.
    rt->clear(Color4{255, 0, 0, 255});
    ASSERT_TRUE(r().readPixels(rt->getTexture(), px, w, h));
    EXPECT_EQ(px[0], 255);
    EXPECT_EQ(px[1], 0);
    EXPECT_EQ(px[3], 255);
}

TEST_F(SdlRendererTest, LabelOutlineInARenderTextureIsLabelSizePlusTwiceTheWidth) {
    makeFrame(300, 100, 2);
    Label* l = Label::create("Outline", "fonts/DejaVuSans.ttf", 30);
    Size ts = l->getTexture()->getContentSize();
    const float s = 2;
    // A fractional size is cut down to whole points: 100.5 + 4 = 104.5 gives 104.
    RenderTexture* rt = RenderTexture::create(std::floor(ts.width + 2 * s), std::floor(ts.height + 2 * s));
    EXPECT_EQ(rt->getContentSize(), Size(std::floor(ts.width + 2 * s), std::floor(ts.height + 2 * s)));
    l->setColor(colors::black);
    // Black added to black stays black, so the overlapping copies raise nothing but the coverage.
    l->setBlendFunc(kBlendAdditive);
    rt->beginWithClear(Color4{0, 0, 0, 0});
    // Steps of 50 degrees, from 0 to 350, give eight copies on a circle of radius s.
    for (int a = 0; a < 360; a += 50) {
        float rad = degToRad(static_cast<float>(a));
        // sin and cos move the copy by up to 2 points either way; the added s turns that range
        // from -2..2 into 0..4, which is the margin the texture was given.
        l->setPosition(ts.width / 2 + s + s * std::sin(rad), ts.height / 2 + s + s * std::cos(rad));
        rt->renderNode(l);
    }
    rt->end();
    // Shown over white the outline is dark where the letters were.
    rt->setPosition(150, 50);
    render(rt, Color4{255, 255, 255, 255});
    int dark = 0, minX = width, maxX = -1;
    for (int x = 0; x < width; ++x)
        for (int y = 0; y < height; ++y)
            if (at(x, y).r < 64) {
                ++dark;
                minX = std::min(minX, x);
                maxX = std::max(maxX, x);
            }
    // Also guards the limits below: with nothing dark, minX = 300 and maxX = -1 would pass the
    // first two.
    EXPECT_GT(dark, 200);
    // The outline spans the label plus the outline width on each side, centred where it was put.
    const float halfW = rt->getContentSize().width / 2;
    // The first two limits keep the ink from being too wide, the last two from being too narrow or
    // off centre.
    EXPECT_GE(minX, static_cast<int>(150 - halfW) - 1);
    EXPECT_LE(maxX, static_cast<int>(150 + halfW) + 1);
    EXPECT_LT(minX, static_cast<int>(150 - ts.width / 2) + 4);
    EXPECT_GT(maxX, static_cast<int>(150 + ts.width / 2) - 4);
}

TEST_F(SdlRendererTest, ScreenshotIsAPngOfTheFrame) {
    makeFrame(30, 20);
    begin(Color4{0, 0, 0, 255});
    solid(Rect(0, 0, 30, 10), Color4{0, 255, 0, 255});  // bottom half
    end();
    qvtest::TempDir dir;
    ASSERT_TRUE(frame->writeScreenshot(dir.file("shot.png")));
    SDL_Surface* png = IMG_Load(dir.file("shot.png").c_str());
    ASSERT_NE(png, nullptr);
    // The loaded picture may have another pixel layout; after the conversion byte 1 is green and
    // byte 3 alpha.
    SDL_Surface* rgba = SDL_ConvertSurfaceFormat(png, SDL_PIXELFORMAT_RGBA32, 0);
    ASSERT_NE(rgba, nullptr);
    EXPECT_EQ(rgba->w, 30);
    EXPECT_EQ(rgba->h, 20);
    auto* top = static_cast<std::uint8_t*>(rgba->pixels);
    // Row 19 is the last of 20. Stepping by pitch and not by 30 × 4 allows for padding at the end
    // of a row.
    auto* bottom = top + 19 * rgba->pitch;
    // The picture's first row is the top of the frame, which stayed black because the quad filled
    // the bottom half.
    EXPECT_EQ(top[1], 0);
    EXPECT_EQ(bottom[1], 255);
    EXPECT_EQ(bottom[3], 255);
    SDL_FreeSurface(rgba);
    SDL_FreeSurface(png);
    // A path that cannot be written gives false and one log line with the path in it.
    EXPECT_FALSE(frame->writeScreenshot("/no/such/dir/shot.png"));
    EXPECT_EQ(logCount("/no/such/dir/shot.png"), 1);
}

TEST_F(SdlRendererTest, TexturesOutliveTheirRendererSafely) {
    makeFrame(16, 16);
    // Ptr holds a reference, because both textures are still used after the frame is gone.
    Ptr<Texture> t = TextureCache::get()->addImage("pictures/halves_64x32.png");
    Ptr<RenderTexture> rt = RenderTexture::create(8, 8);
    render(Sprite::createWithTexture(t.get()));  // a picture is stored where it is first drawn
    ASSERT_TRUE(t->isHeldBy(&frame->renderer()));
    // The Director lets go of the renderer before frame.reset() ends it, so it is not left
    // pointing at a dead one.
    Director::get()->setRenderer(nullptr);
    frame.reset();
    // Owner and backend handle are both cleared when the renderer goes, so nothing in the texture
    // still refers to it.
    EXPECT_EQ(t->getOwner(), nullptr);
    EXPECT_EQ(t->backendHandle, nullptr);
    EXPECT_EQ(rt->getTexture()->getOwner(), nullptr);
    rt->begin();  // no renderer: nothing happens
    EXPECT_FALSE(rt->isDrawing());
    // An end without a running begin has to do no harm, since callers may pair the two without
    // asking isDrawing.
    rt->end();
}

}  // namespace
