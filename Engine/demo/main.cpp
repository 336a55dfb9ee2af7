// kite_demo [resources dir] [--shots DIR] [--frames N]: the engine demo in a window (closing
// by itself after N frames when asked), or written offscreen as PNG files
// (EngineDemo-<w>x<h>.png) at the two phone sizes.

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "backends/sdl/SdlOffscreen.h"
#include "backends/sdl/SdlWindowRunner.h"
#include "base/Object.h"
#include "core/Director.h"
#include "demo/DemoScene.h"
#include "render/Texture.h"
#include "scene/Scene.h"

namespace {

// Renders the demo once per frame size. A frame that cannot be created ends the run at once, while
// a screenshot that fails to write only turns the result false, so the remaining size is still
// attempted.
bool writeShots(const std::string& dir) {
    struct FrameSize { int w, h; };
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    bool ok = true;
    for (FrameSize f : {FrameSize{720, 1280}, FrameSize{480, 800}}) {
        auto frame = kite::SdlOffscreen::create(f.w, f.h);
        if (!frame) return false;
        kite::Director* d = kite::Director::get();
        d->setRenderer(&frame->renderer());
        demo::configureDirector(f.w, f.h);
        d->runWithScene(demo::createScene());
        // Thirty steps of 1/60 s move the scene on by half a second, so the running actions are
        // caught partway and at the same scene time for both sizes.
        for (int i = 0; i < 30; ++i) d->mainLoop(1.0f / 60);
        std::string path = dir + "/EngineDemo-" + std::to_string(f.w) + "x" + std::to_string(f.h) + ".png";
        if (frame->writeScreenshot(path)) std::printf("wrote %s\n", path.c_str());
        else ok = false;
        // The director and the cached textures go while frame, whose renderer they were working
        // with, still exists; it is destroyed at the end of this pass.
        kite::Director::destroy();
        kite::TextureCache::get()->removeAllTextures();
    }
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    std::string resources, shots;
    long frames = 0;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--shots" && i + 1 < argc) shots = argv[++i];
        else if (a == "--frames" && i + 1 < argc) frames = std::strtol(argv[++i], nullptr, 10);
        else if (resources.empty()) resources = a;
    }
    demo::setUpResources(resources);
    if (!shots.empty()) return writeShots(shots) ? 0 : 1;

    kite::SdlWindowRunner window;
    if (!window.open("Kite engine demo", 540, 960)) return 0;
    demo::configureDirector(540, 960);
    kite::Scene* scene = demo::createScene();
    if (frames > 0)
        scene->schedule([frames, n = 0L](float) mutable {
            // n lives in the mutable lambda and counts its calls: with --frames 3 the third call
            // ends the director.
            if (++n == frames) kite::Director::get()->end();
        }, "demo.frames");
    kite::Director::get()->runWithScene(scene);
    int rc = window.run();
    // Torn down by hand before the return, because window is destroyed only when main leaves.
    kite::Director::destroy();
    kite::TextureCache::get()->removeAllTextures();
    return rc;
}
