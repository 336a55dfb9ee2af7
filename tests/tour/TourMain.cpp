// screenshot_tour <shots dir> <resources dir>: renders every registered tour entry offscreen
// at each frame size and writes the pictures.

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>

#include "backends/sdl/SdlOffscreen.h"
#include "core/Director.h"
#include "render/Texture.h"
#include "scene/Scene.h"
#include "tour/Tour.h"

namespace {

struct FrameSize {
    int w, h;
};
// Three phones (9:16 at each bucket), a tablet (3:4) and a tall phone (9:19.5).
constexpr FrameSize kSizes[] = {{720, 1280}, {540, 960}, {480, 800}, {720, 960}, {432, 936}};

std::string fileName(const qvtour::Entry& e, const qvtour::Frame& f, const std::string& state) {
    std::string n = e.name + "-" + std::to_string(f.width) + "x" + std::to_string(f.height);
    if (!state.empty()) n += "-" + state;
    return n + ".png";
}

void settle(float seconds) {
    int frames = static_cast<int>(seconds * 60 + 0.5f);
    for (int i = 0; i < std::max(1, frames); ++i) kite::Director::get()->mainLoop(1.0f / 60);
}

// One entry at one size, each state in turn on the same screen. Returns pictures failed.
int shoot(const qvtour::Entry& e, const qvtour::Frame& f, const std::string& dir) {
    auto frame = kite::SdlOffscreen::create(f.width, f.height);
    if (!frame) return 1;
    kite::Director* d = kite::Director::get();
    d->setRenderer(&frame->renderer());
    qvtour::configureDirector(f);
    int failed = 0;
    if (kite::Scene* s = e.setUp(f)) d->runWithScene(s);
    std::vector<qvtour::State> states = e.states;
    if (states.empty()) states.push_back({});
    for (const qvtour::State& st : states) {
        if (st.apply) st.apply();
        settle(st.settleSeconds);
        std::string path = dir + "/" + fileName(e, f, st.name);
        if (frame->writeScreenshot(path)) std::printf("wrote %s\n", path.c_str());
        else ++failed;
    }
    // The scene graph goes before the renderer that holds its textures.
    kite::Director::destroy();
    kite::TextureCache::get()->removeAllTextures();
    return failed;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s <shots dir> <resources dir>\n", argv[0]);
        return 2;
    }
    std::string dir = argv[1], resources = argv[2];
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    int failed = 0;
    for (const qvtour::Entry& e : qvtour::entries())
        for (FrameSize s : kSizes) {
            qvtour::Frame f{s.w, s.h, qvtour::contentScaleForHeight(s.h), resources};
            failed += shoot(e, f, dir);
        }
    if (failed) std::fprintf(stderr, "screenshot_tour: %d pictures could not be written\n", failed);
    return failed ? 1 : 0;
}
