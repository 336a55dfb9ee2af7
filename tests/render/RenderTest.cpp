/*
 * Gives each render test a fresh Director and file search path, and clears the shared caches
 * afterwards so that no test sees another's textures, fonts or log lines. A test calls makeFrame
 * first, since render and capture draw on and read from that frame. render draws one node tree and
 * ends in capture, which fills pixels; at reads that buffer, and inkColumns and inkRows scan it
 * through at.
 */
#include "render/RenderTest.h"

#include "base/Log.h"
#include "base/Object.h"
#include "core/Director.h"
#include "render/BitmapFont.h"
#include "render/FontCache.h"
#include "render/Renderer.h"
#include "render/Texture.h"
#include "scene/Node.h"
#include "services/FileUtils.h"

namespace rendertest {

using namespace kite;

std::string fixture(const std::string& rel) { return std::string(QV_FIXTURES_DIR) + "/" + rel; }

void RenderTest::SetUp() {
    Director::destroy();
    FileUtils::get()->reset();
    FileUtils::get()->setSearchPaths({QV_FIXTURES_DIR});
    setLogSink([this](const std::string& line) { logs.push_back(line); });
}

void RenderTest::TearDown() {
    drainAutoreleasePool();
    // The Director holds only a plain pointer to the frame's renderer, so it must let go of it
    // before frame.reset() destroys it.
    Director::get()->setRenderer(nullptr);
    Director::destroy();
    TextureCache::get()->removeAllTextures();
    TextureCache::get()->useDefaultUnusedBudget();
    BitmapFont::clearCache();
    FontCache::get()->clear();
    FontCache::get()->forgetSystemFonts();
    frame.reset();
    // The sink captured this fixture, so it has to be gone before the fixture is destroyed.
    setLogSink(nullptr);
}

void RenderTest::setContentScale(float s) { Director::get()->setContentScaleFactor(s); }

void RenderTest::makeFrame(int w, int h, float contentScale) {
    Director::get()->setRenderer(nullptr);  // before its renderer goes
    frame.reset();
    frame = SdlOffscreen::create(w, h);
    ASSERT_TRUE(frame);
    Director* d = Director::get();
    d->setFrameSize(Size(static_cast<float>(w), static_cast<float>(h)));
    d->setDesignResolutionSize(static_cast<float>(w), static_cast<float>(h), ResolutionPolicy::ShowAll);
    d->setContentScaleFactor(contentScale);
    d->setRenderer(&frame->renderer());
    width = w;
    height = h;
}

void RenderTest::render(Node* node, Color4 clear) {
    Renderer& r = frame->renderer();
    r.setViewport(Size(static_cast<float>(width), static_cast<float>(height)), Vec2(1, 1), Vec2(0, 0));
    r.beginFrame(clear);
    node->visit(r, Affine::identity(), 255);
    r.endFrame();
    capture();
}

void RenderTest::capture() {
    int w = 0, h = 0;
    ASSERT_TRUE(frame->renderer().readPixels(nullptr, pixels, w, h));
    ASSERT_EQ(w, width);
    ASSERT_EQ(h, height);
}

Color4 RenderTest::at(int x, int y) const {
    // The buffer's first row is the top of the picture, so y is flipped. In a 96 x 64 frame, at(2,
    // 0) reads row 63: (63 * 96 + 2) * 4 = byte 24200.
    std::size_t i = (static_cast<std::size_t>(height - 1 - y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 4;
    return Color4{pixels[i], pixels[i + 1], pixels[i + 2], pixels[i + 3]};
}

RenderTest::Span RenderTest::inkColumns(int minBrightness) const {
    Span s;
    for (int x = 0; x < width; ++x)
        for (int y = 0; y < height; ++y) {
            Color4 c = at(x, y);
            // A pixel counts by its strongest channel, so pure red is as bright as white. One hit
            // settles the column; gaps between min and max are not reported.
            if (std::max({c.r, c.g, c.b}) >= minBrightness) {
                if (s.min < 0) s.min = x;
                s.max = x;
                break;
            }
        }
    return s;
}

RenderTest::Span RenderTest::inkRows(int minBrightness) const {
    Span s;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            Color4 c = at(x, y);
            if (std::max({c.r, c.g, c.b}) >= minBrightness) {
                if (s.min < 0) s.min = y;
                s.max = y;
                break;
            }
        }
    return s;
}

int RenderTest::logCount(const std::string& containing) const {
    int n = 0;
    for (auto& l : logs)
        if (l.find(containing) != std::string::npos) ++n;
    return n;
}

}  // namespace rendertest
