// 10,000 sprites drawn by the SDL software renderer offscreen, two ways in the same run:
// through the scene graph (director, nodes, SdlRenderer with batching) and as the same
// quads sent straight to SDL_RenderGeometry, one call each.
// Budget: a scene-graph frame takes at most 1.2 × the direct frame (median of each).

#include <benchmark/benchmark.h>

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <vector>

#include "backends/sdl/SdlOffscreen.h"
#include "base/Log.h"
#include "base/Object.h"
#include "core/Director.h"
#include "render/Sprite.h"
#include "render/Texture.h"
#include "scene/Scene.h"
#include "support/BudgetReport.h"

namespace {

using namespace kite;

// Setup builds one scene and, in the same loop, the vertex list that mirrors it, so both
// measurements cover the same sprites in the same order. Each benchmark iteration draws the scene
// through the director, then the vertex list through SDL on the same renderer and texture. The two
// durations go into separate lists, and only their medians form the reported ratio. The texture
// lookup depends on the frame that Setup has already run.
constexpr double kBudgetRatio = 1.2;
constexpr int kSprites = 10000;
constexpr int kFrameW = 768, kFrameH = 1024;
constexpr int kPicture = 16;

// Owns the offscreen frame and a reference to the picture. Design size equals frame size, so one
// scene unit is one pixel and the quads can be computed without any scaling.
struct Setup {
    std::unique_ptr<SdlOffscreen> frame;
    Texture* picture = nullptr;
    std::vector<SDL_Vertex> quads;  // 4 per sprite, in frame pixels, as the scene graph makes them

    Setup() {
        Director::destroy();
        setLogSink([](const std::string&) {});
        frame = SdlOffscreen::create(kFrameW, kFrameH);
        Director* d = Director::get();
        d->setFrameSize(Size(kFrameW, kFrameH));
        d->setDesignResolutionSize(kFrameW, kFrameH, ResolutionPolicy::ShowAll);
        d->setRenderer(&frame->renderer());

        // A soft-edged round picture: every sprite blends.
        std::vector<std::uint8_t> px(kPicture * kPicture * 4);
        for (int y = 0; y < kPicture; ++y)
            for (int x = 0; x < kPicture; ++x) {
                std::uint8_t* p = &px[static_cast<std::size_t>((y * kPicture + x) * 4)];
                float dx = static_cast<float>(x) - 7.5f, dy = static_cast<float>(y) - 7.5f;
                // Opaque inside, fading over the last pixel of an 8-pixel radius. Pixel (7,7) is
                // 0.71 from the centre and clamps to alpha 1; (0,7) is 7.52 away and gets 0.48,
                // stored as 123; the corner (0,0) gets 0.
                float a = std::clamp(8.0f - std::sqrt(dx * dx + dy * dy), 0.0f, 1.0f);
                p[0] = static_cast<std::uint8_t>(80 + x * 10);
                p[1] = static_cast<std::uint8_t>(200 - y * 8);
                p[2] = 220;
                p[3] = static_cast<std::uint8_t>(a * 255);
            }
        picture = Texture::createFromPixels(px.data(), kPicture, kPicture);
        picture->retain();

        Scene* scene = Scene::create();
        const SDL_Color white{255, 255, 255, 255};
        for (int i = 0; i < kSprites; ++i) {
            // A loose grid with some overlap, covering the whole frame.
            float x = static_cast<float>((i * 37) % (kFrameW - kPicture)) + kPicture / 2.0f;
            // The modulo keeps the whole sprite inside the frame: the lower edge is at most 1007,
            // the upper at most 1023.
            float y = static_cast<float>((i * 53 + (i / 97) * 11) % (kFrameH - kPicture)) + kPicture / 2.0f;
            Sprite* s = Sprite::createWithTexture(picture);
            s->setPosition(x, y);
            scene->addChild(s);
            // Scene positions are sprite centres with y pointing up, while SDL's y points down,
            // hence the flip. For i = 100 the centre is (700, 279), giving left 692, right 708,
            // top 737 and bottom 753.
            float l = std::round(x - kPicture / 2.0f), r = l + kPicture;
            float top = std::round(static_cast<float>(kFrameH) - (y + kPicture / 2.0f)), bottom = top + kPicture;
            // Corners run clockwise from the top left; kQuad relies on this order.
            quads.push_back({{l, top}, white, {0, 0}});
            quads.push_back({{r, top}, white, {1, 0}});
            quads.push_back({{r, bottom}, white, {1, 1}});
            quads.push_back({{l, bottom}, white, {0, 1}});
        }
        d->runWithScene(scene);
        d->mainLoop(1 / 60.f);  // scene entered, pictures uploaded
    }
    // The frame owns the renderer, so it goes only after the director, the picture reference and
    // the autorelease pool have been dealt with.
    ~Setup() {
        Director::get()->setRenderer(nullptr);
        Director::destroy();
        if (picture) picture->release();
        drainAutoreleasePool();
        frame.reset();
        setLogSink(nullptr);
    }
};

// Sorts the caller's vector in place. An even count yields the upper middle value: of four, the
// third.
double median(std::vector<double>& v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void BM_SceneGraphVsDirect10000Sprites(benchmark::State& state) {
    Setup s;
    Director* d = Director::get();
    SdlRenderer& renderer = s.frame->renderer();
    SDL_Renderer* sdl = renderer.sdl();
    SDL_Texture* tex = renderer.sdlTexture(s.picture);
    if (!tex) {
        state.SkipWithError("the picture is not on the SDL renderer");
        return;
    }
    // Two triangles sharing the diagonal from top left to bottom right.
    static constexpr int kQuad[6] = {0, 1, 2, 0, 2, 3};
    std::vector<double> scene, direct;
    std::uint64_t sceneCalls = 0, frames = 0;
    for (auto _ : state) {
        // Alternate the two so both see the same machine state.
        renderer.resetStats();
        auto t0 = std::chrono::steady_clock::now();
        d->drawScene();
        auto t1 = std::chrono::steady_clock::now();
        sceneCalls += renderer.stats().drawCalls;

        // Clears any target or clip still set on the shared renderer, so the direct pass covers
        // the full frame. This setup counts towards the direct time, which starts at t1.
        SDL_SetRenderTarget(sdl, nullptr);
        SDL_RenderSetClipRect(sdl, nullptr);
        SDL_SetRenderDrawColor(sdl, 0, 0, 0, 255);
        SDL_RenderClear(sdl);
        SDL_SetTextureBlendMode(tex, SDL_BLENDMODE_BLEND);
        for (int i = 0; i < kSprites; ++i) SDL_RenderGeometry(sdl, tex, &s.quads[static_cast<std::size_t>(i) * 4], 4, kQuad, 6);
        // SDL may queue geometry; flushing makes the drawing happen before t2 is taken.
        SDL_RenderFlush(sdl);
        auto t2 = std::chrono::steady_clock::now();

        scene.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
        direct.push_back(std::chrono::duration<double, std::milli>(t2 - t1).count());
        ++frames;
    }
    double sceneMs = median(scene), directMs = median(direct);
    // A scene median of 12 ms against 10 ms direct gives 1.2, exactly the budget. The guard avoids
    // dividing by zero when nothing was timed.
    double ratio = directMs > 0 ? sceneMs / directMs : 0;
    state.counters["sprites"] = kSprites;
    state.counters["scene_ms"] = sceneMs;
    state.counters["direct_ms"] = directMs;
    qvbench::record(state, "ratio", ratio, {kBudgetRatio, "x direct"});
    state.counters["scene_draw_calls"] = frames ? static_cast<double>(sceneCalls) / static_cast<double>(frames) : 0;
    state.counters["direct_draw_calls"] = kSprites;
}
BENCHMARK(BM_SceneGraphVsDirect10000Sprites)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

QV_BENCH_MAIN();
