// Pictures: decoding, sizes in points, the texture cache, sprites on screen.

#include <gtest/gtest.h>

#include <ostream>

#include "base/Object.h"
#include "core/Director.h"
#include "render/RenderTest.h"
#include "render/Sprite.h"
#include "render/Texture.h"
#include "scene/Scene.h"
#include "services/FileUtils.h"

namespace {

using namespace kite;
using rendertest::RenderTest;

// Pixels are read with at(x, y), which counts from the bottom-left corner of the frame, so a
// larger y is higher on screen. The picture used most below is 64x32, with a red left half and a
// blue right half.
class SpriteTest : public RenderTest {};

struct SizeCase {
    const char* name;
    const char* file;
    float scale;
    Size points;
};

// Test names show the case name, not the bytes of the case.
void PrintTo(const SizeCase& c, std::ostream* os) { *os << c.name; }

class SpriteSize : public RenderTest, public ::testing::WithParamInterface<SizeCase> {};

// The scale is set before the sprite is created, so the picture is loaded under it. Points are
// pixels divided by scale: 64x32 at scale 2 gives 32x16, while a scale below one enlarges, with 64
// / 0.62890625 giving about 101.8 points.
TEST_P(SpriteSize, IsPixelsOverContentScale) {
    setContentScale(GetParam().scale);
    Sprite* s = Sprite::create(GetParam().file);
    ASSERT_NE(s->getTexture(), nullptr);
    EXPECT_FLOAT_EQ(s->getContentSize().width, GetParam().points.width);
    EXPECT_FLOAT_EQ(s->getContentSize().height, GetParam().points.height);
    // The sprite shows its whole texture, so both must report the same size.
    EXPECT_EQ(s->getTexture()->getContentSize(), s->getContentSize());
    EXPECT_EQ(s->getAnchorPoint(), Vec2(0.5f, 0.5f));
    EXPECT_TRUE(logs.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SpriteSize,
    ::testing::Values(SizeCase{"PngAtOne", "pictures/halves_64x32.png", 1.0f, Size(64, 32)},
                      SizeCase{"PngAtTwo", "pictures/halves_64x32.png", 2.0f, Size(32, 16)},
                      SizeCase{"PngAtLowBucket", "pictures/halves_64x32.png", 0.62890625f, Size(64 / 0.62890625f, 32 / 0.62890625f)},
                      SizeCase{"JpegAtOne", "pictures/band_40x24.jpg", 1.0f, Size(40, 24)},
                      SizeCase{"JpegAtTwo", "pictures/band_40x24.jpg", 2.0f, Size(20, 12)}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SpriteTest, DecodesToStraightRgba) {
    std::string full = rendertest::fixture("pictures/halves_64x32.png");
    Texture* t = Texture::createFromFile(full);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->getPixelsWide(), 64);
    EXPECT_EQ(t->getPixelsHigh(), 32);
    EXPECT_EQ(t->getPath(), full);
    // The frame matches the picture pixel for pixel once the anchor is at the corner, so the two
    // samples below fall near opposite corners, one in each half.
    makeFrame(64, 32);
    Sprite* s = Sprite::createWithTexture(t);
    s->setAnchorPoint(Vec2(0, 0));
    render(s);
    EXPECT_EQ(at(5, 5), (Color4{255, 0, 0, 255}));
    EXPECT_EQ(at(60, 28), (Color4{0, 0, 255, 255}));
}

TEST_F(SpriteTest, MissingOrBrokenPictureGivesEmptySpriteAndOneLine) {
    struct Case {
        const char* file;
    };
    for (Case c : {Case{"pictures/no_such.png"}, Case{"pictures/not_a_picture.png"}}) {
        // Cleared for each case, because the check below wants exactly one line per failed load.
        logs.clear();
        Sprite* s = Sprite::create(c.file);
        // Failure doesn't give a null sprite: it shows as a null texture and a zero size, so
        // callers can place the result without checking it.
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->getTexture(), nullptr);
        EXPECT_EQ(s->getContentSize(), Size());
        EXPECT_EQ(logs.size(), 1u) << c.file;
        EXPECT_EQ(logCount(c.file), 1) << c.file;
    }
    logs.clear();
    EXPECT_EQ(Texture::createFromFile("/no/such/dir/picture.png"), nullptr);
    EXPECT_EQ(logCount("/no/such/dir/picture.png"), 1);
    // An empty sprite draws nothing and does not disturb what is around it.
    makeFrame(20, 20);
    Sprite* empty = Sprite::create("pictures/no_such.png");
    empty->setPosition(10, 10);
    // The background is a dark grey instead of black, so a sprite that painted black where its
    // picture should be would be noticed.
    render(empty, Color4{9, 9, 9, 255});
    EXPECT_EQ(at(10, 10), (Color4{9, 9, 9, 255}));
}

TEST_F(SpriteTest, SetTextureWithFileKeepsThePictureWhenTheNewOneIsMissing) {
    Sprite* s = Sprite::create("pictures/halves_64x32.png");
    s->setPosition(7, 9);
    EXPECT_TRUE(s->setTextureWithFile("pictures/band_40x24.jpg"));
    EXPECT_EQ(s->getContentSize(), Size(40, 24));
    // Kept to compare by pointer: after the failed call the sprite must hold this very texture,
    // not another load of the same file.
    Texture* band = s->getTexture();
    EXPECT_FALSE(s->setTextureWithFile("pictures/gone.png"));
    EXPECT_EQ(s->getTexture(), band);
    EXPECT_EQ(s->getPosition(), Vec2(7, 9));
}

// Images are asked for by relative name but looked up by full path, which shows that the resolved
// path is the key.
TEST_F(SpriteTest, CacheSharesTexturesAndDropsUnusedOnes) {
    TextureCache* cache = TextureCache::get();
    Texture* a = cache->addImage("pictures/halves_64x32.png");
    Texture* again = cache->addImage("pictures/halves_64x32.png");
    EXPECT_EQ(a, again);
    EXPECT_EQ(cache->textureForKey(rendertest::fixture("pictures/halves_64x32.png")), a);
    Texture* b = cache->addImage("pictures/band_40x24.jpg");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(cache->count(), 2u);
    Ptr<Sprite> user = Sprite::createWithTexture(a);
    // The autorelease pool must be emptied first, as references waiting in it would still count as
    // use. After that, the sprite held by user is what keeps the first texture in use, and the
    // second has no user left.
    drainAutoreleasePool();
    cache->removeUnusedTextures();
    EXPECT_EQ(cache->count(), 1u);
    EXPECT_EQ(cache->textureForKey(rendertest::fixture("pictures/halves_64x32.png")), a);
    // Releasing the sprite releases its texture too, so the next sweep takes the count from 1 to
    // 0.
    user.reset();
    cache->removeUnusedTextures();
    EXPECT_EQ(cache->count(), 0u);
    EXPECT_EQ(cache->addImage("pictures/nothing.png"), nullptr);
    // A failed load must leave no entry behind.
    EXPECT_EQ(cache->count(), 0u);
}

TEST_F(SpriteTest, TextureRectAndFlipsPickThePartShown) {
    makeFrame(64, 32);
    Texture* t = TextureCache::get()->addImage("pictures/halves_64x32.png");
    // The right half only (blue), stretched over the frame.
    Sprite* right = Sprite::createWithTexture(t, Rect(32, 0, 32, 32));
    EXPECT_EQ(right->getContentSize(), Size(32, 32));
    right->setAnchorPoint(Vec2(0, 0));
    // Doubling the 32 point width fills the 64 pixel frame. Frame column 2 then shows picture
    // column 32 + 2 / 2 = 33, which is blue; with the rectangle ignored it would be red.
    right->setScaleX(2);
    render(right);
    EXPECT_EQ(at(2, 16), (Color4{0, 0, 255, 255}));
    EXPECT_EQ(at(61, 16), (Color4{0, 0, 255, 255}));

    Sprite* whole = Sprite::createWithTexture(t);
    whole->setAnchorPoint(Vec2(0, 0));
    // The flip mirrors the picture within its own box, so frame column 5 shows picture column 63 -
    // 5 = 58, in the blue half.
    whole->setFlipX(true);
    render(whole);
    EXPECT_EQ(at(5, 16), (Color4{0, 0, 255, 255}));
    EXPECT_EQ(at(60, 16), (Color4{255, 0, 0, 255}));
}

TEST_F(SpriteTest, ColourAndOpacityTintThePicture) {
    makeFrame(64, 32);
    Sprite* s = Sprite::create("pictures/halves_64x32.png");
    s->setAnchorPoint(Vec2(0, 0));
    // Each channel is multiplied by the tint over 255. Red keeps 255 × 255 / 255 = 255, and blue
    // drops to 255 × 0 / 255 = 0.
    s->setColor(Color3{255, 128, 0});
    render(s, Color4{0, 0, 0, 255});
    EXPECT_EQ(at(5, 5), (Color4{255, 0, 0, 255}));  // red × orange
    EXPECT_EQ(at(60, 5), (Color4{0, 0, 0, 255}));   // blue × orange
    // White removes the tint, leaving opacity alone to be tested. Over white, green becomes 0 ×
    // 128/255 + 255 × 127/255 = 127, while red stays full; the tolerance of 2 allows for rounding.
    s->setColor(colors::white);
    s->setOpacity(128);
    render(s, Color4{255, 255, 255, 255});
    Color4 c = at(5, 5);
    EXPECT_EQ(c.r, 255);
    EXPECT_NEAR(c.g, 127, 2);
    EXPECT_NEAR(c.b, 127, 2);
}

TEST_F(SpriteTest, RotationTurnsClockwiseOnScreen) {
    makeFrame(100, 100);
    Sprite* s = Sprite::create("pictures/halves_64x32.png");
    s->setPosition(50, 50);
    // Turned about its centre, the picture covers y from 18 to 82. Unturned it would cover only 34
    // to 66, so both samples below would miss it.
    s->setRotation(90);  // red (left) half ends up on top
    render(s);
    EXPECT_EQ(at(50, 75).r, 255);
    EXPECT_EQ(at(50, 25).b, 255);
}

TEST_F(SpriteTest, DirectorDrawsTheRunningSceneUpright) {
    makeFrame(120, 80);
    Scene* scene = Scene::create();
    Sprite* s = Sprite::create("pictures/halves_64x32.png");
    s->setAnchorPoint(Vec2(0, 0));
    s->setPosition(0, 0);  // bottom-left corner of the window
    scene->addChild(s);
    Director::get()->runWithScene(scene);
    Director::get()->mainLoop(1.0f / 60);
    // The director draws here instead of render(), so the finished frame is captured before at()
    // reads it.
    capture();
    EXPECT_EQ(at(2, 2), (Color4{255, 0, 0, 255}));
    EXPECT_EQ(at(62, 30), (Color4{0, 0, 255, 255}));
    EXPECT_EQ(at(2, 40), (Color4{0, 0, 0, 255}));  // above the sprite: the clear colour
}

TEST_F(SpriteTest, PictureMovesToANewRenderer) {
    makeFrame(64, 32);
    // Held by a Ptr because the same sprite must outlive the change of frame.
    Ptr<Sprite> s = Sprite::create("pictures/halves_64x32.png");
    s->setAnchorPoint(Vec2(0, 0));
    render(s.get());
    EXPECT_EQ(at(5, 5), (Color4{255, 0, 0, 255}));
    // A new surface (as after losing the drawing context): the picture is loaded again.
    makeFrame(64, 32);
    render(s.get());
    EXPECT_EQ(at(5, 5), (Color4{255, 0, 0, 255}));
    // By now frame is the second one, so this checks that the texture belongs to the new renderer
    // and not the old.
    EXPECT_TRUE(s->getTexture()->isHeldBy(&frame->renderer()));
}

}  // namespace
