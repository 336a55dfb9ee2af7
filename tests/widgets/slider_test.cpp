/*
 * Checks a Slider's value range, fill, thumb and touch handling, using plain sprites built in
 * memory as its pictures. The fixture places one slider of known size in a running scene, so
 * positions follow from one formula: fraction f lies at x = 10 + 180 * f in the slider's own
 * coordinates. A value is clamped to the range first, and the fraction taken from it then sets
 * both the width of the fill and the place of the thumb. Touch tests go the other way, from world
 * points to a value.
 */
#include "widgets/Slider.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "base/Log.h"
#include "core/Director.h"
#include "render/Texture.h"
#include "scene/Scene.h"
#include "support/Harness.h"

using namespace kite;

namespace {

// Four bytes per pixel, all 255. Only the size matters to these tests.
Sprite* solid(int w, int h) {
    std::vector<unsigned char> px(static_cast<std::size_t>(w * h * 4), 255);
    return Sprite::createWithTexture(Texture::createFromPixels(px.data(), w, h));
}

class SliderTest : public ::testing::Test {
protected:
    SliderTest() : h({768, 1024}) {}

    // Track 200 x 20, fill 180 x 10 (so it starts 10 points in), thumb 30 x 30.
    Slider* makeSlider(bool withThumb = true) {
        // The fill sits in the middle of the track: (200 - 180) / 2 = 10 points are left at each
        // end, and half the track's height gives y = 10 for the thumb.
        Slider* s = Slider::createWithSprites(solid(200, 20), solid(180, 10), withThumb ? solid(30, 30) : nullptr);
        s->setPosition(384, 500);  // centre
        Scene* scene = Scene::create();
        scene->addChild(s);
        h.director()->runWithScene(scene);
        // The scene is entered during this frame; tests then start with the slider already
        // running.
        h.advance(1);
        return s;
    }

    // World point at a fraction along the fill.
    Vec2 along(Slider* s, float f) { return s->convertToWorldSpace(Vec2(10 + 180 * f, 10)); }

    qvtest::Harness h;
};

}  // namespace

struct ClampCase {
    const char* name;
    float min, max, value, expectValue, expectFraction;
};

class SliderClamp : public SliderTest, public ::testing::WithParamInterface<ClampCase> {};

TEST_P(SliderClamp, ValueStaysInRange) {
    Slider* s = makeSlider();
    const ClampCase& c = GetParam();
    // The maximum goes first because the range starts as 0 to 1: a minimum of 10 set against that
    // would drag the maximum along.
    s->setMaximumValue(c.max);
    s->setMinimumValue(c.min);
    s->setValue(c.value);
    EXPECT_FLOAT_EQ(s->getValue(), c.expectValue);
    // The fraction is the value's place between the ends: 15 in 10 to 20 gives 5 / 10 = 0.5. For
    // the range 5 to 5 that would be 0 / 0, and 0 is expected instead.
    EXPECT_FLOAT_EQ(s->getFraction(), c.expectFraction);
}

// NaN compares false with everything, so a clamp made of plain comparisons can let it through; the
// slider must end at its minimum.
INSTANTIATE_TEST_SUITE_P(
    Values, SliderClamp,
    ::testing::Values(ClampCase{"inside", 0, 1, 0.25f, 0.25f, 0.25f}, ClampCase{"below", 0, 1, -3, 0, 0},
                      ClampCase{"above", 0, 1, 7, 1, 1}, ClampCase{"offsetRange", 10, 20, 15, 15, 0.5f},
                      ClampCase{"offsetBelow", 10, 20, 0, 10, 0},
                      ClampCase{"loadingStart", 0, 1, 0.002f, 0.002f, 0.002f},
                      ClampCase{"notANumber", 0, 1, std::numeric_limits<float>::quiet_NaN(), 0, 0},
                      ClampCase{"emptyRange", 5, 5, 9, 5, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SliderTest, NarrowingTheRangeClampsTheValueAgain) {
    Slider* s = makeSlider();
    s->setMaximumValue(100);
    s->setValue(80);
    // The value drops from 80 to 50 here, with no new call to setValue.
    s->setMaximumValue(50);
    EXPECT_FLOAT_EQ(s->getValue(), 50);
    s->setMinimumValue(70);  // above the maximum: the maximum follows
    EXPECT_FLOAT_EQ(s->getMaximumValue(), 70);
    EXPECT_FLOAT_EQ(s->getValue(), 70);
}

TEST_F(SliderTest, CroppedFillShowsTheFraction) {
    Slider* s = makeSlider();
    EXPECT_EQ(s->getContentSize(), Size(200, 20));
    for (float f : {0.0f, 0.25f, 0.5f, 1.0f}) {
        // At 0.25 the picture is cut to 45 points, the fill ends at x = 55 and the thumb stands at
        // (55, 10). Its scale stays 1, so the picture is cropped and not squeezed.
        s->setValue(f);
        Sprite* fill = s->getFill();
        EXPECT_FLOAT_EQ(fill->getTextureRect().size.width, 180 * f) << f;
        EXPECT_FLOAT_EQ(fill->getTextureRect().size.height, 10) << f;
        EXPECT_FLOAT_EQ(fill->getScaleX(), 1) << f;
        // The left end never moves.
        EXPECT_FLOAT_EQ(fill->getBoundingBox().minX(), 10) << f;
        EXPECT_FLOAT_EQ(fill->getBoundingBox().maxX(), 10 + 180 * f) << f;
        EXPECT_EQ(s->getThumbPosition(), Vec2(10 + 180 * f, 10)) << f;
        EXPECT_EQ(s->getThumb()->getPosition(), s->getThumbPosition()) << f;
    }
}

TEST_F(SliderTest, ScaledFillShowsTheFraction) {
    Slider* s = makeSlider();
    s->setFillMode(Slider::FillMode::Scale);
    s->setValue(0.4f);
    Sprite* fill = s->getFill();
    EXPECT_FLOAT_EQ(fill->getTextureRect().size.width, 180);
    EXPECT_FLOAT_EQ(fill->getScaleX(), 0.4f);
    EXPECT_FLOAT_EQ(fill->getBoundingBox().minX(), 10);
    EXPECT_FLOAT_EQ(fill->getBoundingBox().maxX(), 10 + 72);
    // Changing the mode must undo the scale and crop at once for the value already set: 0.4 * 180
    // = 72.
    s->setFillMode(Slider::FillMode::Crop);
    EXPECT_FLOAT_EQ(fill->getScaleX(), 1);
    EXPECT_FLOAT_EQ(fill->getTextureRect().size.width, 72);
}

TEST_F(SliderTest, ThumbCanBeHiddenOrAbsent) {
    Slider* s = makeSlider();
    EXPECT_TRUE(s->isThumbVisible());
    s->setThumbVisible(false);
    EXPECT_FALSE(s->isThumbVisible());
    EXPECT_FALSE(s->getThumb()->isVisible());

    Slider* bar = Slider::createWithSprites(solid(200, 20), solid(180, 10), nullptr);
    h.runningScene()->addChild(bar);
    EXPECT_EQ(bar->getThumb(), nullptr);
    // With no thumb there is nothing to show, so the answer is false even though nobody hid it.
    EXPECT_FALSE(bar->isThumbVisible());
    bar->setValue(0.5f);
    EXPECT_FLOAT_EQ(bar->getFill()->getTextureRect().size.width, 90);
}

TEST_F(SliderTest, MissingPicturesGiveAnEmptyButWorkingSlider) {
    std::vector<std::string> lines;
    setLogSink([&](const std::string& l) { lines.push_back(l); });
    Slider* s = Slider::create("nope/track.png", "nope/fill.png", "");
    // The sink refers to the local lines, so it is removed before that vector goes out of scope.
    setLogSink(nullptr);
    EXPECT_EQ(lines.size(), 2u);
    s->setValue(0.5f);
    EXPECT_FLOAT_EQ(s->getValue(), 0.5f);
    EXPECT_EQ(s->getContentSize(), Size(0, 0));
}

TEST_F(SliderTest, DraggingMovesTheValueWhenEnabled) {
    Slider* s = makeSlider();
    std::vector<float> seen;
    s->setOnValueChanged([&](Slider*, float v) { seen.push_back(v); });

    h.drag(along(s, 0), along(s, 0.5f), 2);  // not enabled: nothing
    EXPECT_FLOAT_EQ(s->getValue(), 0);
    EXPECT_TRUE(seen.empty());

    s->setTouchEnabled(true);
    // Touching down at 0 leaves the value at 0 and reports nothing; the two moves then land on
    // 0.25 and 0.5.
    h.drag(along(s, 0), along(s, 0.5f), 2);
    EXPECT_NEAR(s->getValue(), 0.5f, 1e-5);
    ASSERT_EQ(seen.size(), 2u);  // the quarter, then the half; the end adds no change
    EXPECT_NEAR(seen[0], 0.25f, 1e-5);

    // Past the end clamps; a tap on the track jumps there.
    h.drag(along(s, 0.5f), along(s, 3.0f), 1);
    EXPECT_FLOAT_EQ(s->getValue(), 1);
    h.tapAt(along(s, 0.1f));
    EXPECT_NEAR(s->getValue(), 0.1f, 1e-5);
    // Well away from the slider nothing happens.
    h.tapAt(s->convertToWorldSpace(Vec2(100, 200)));
    EXPECT_NEAR(s->getValue(), 0.1f, 1e-5);

    // Turning touch off keeps the value last set, and the tap at 0.9 must not change it.
    s->setTouchEnabled(false);
    h.tapAt(along(s, 0.9f));
    EXPECT_NEAR(s->getValue(), 0.1f, 1e-5);
}
