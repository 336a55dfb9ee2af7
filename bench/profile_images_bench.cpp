// Profile pictures arriving under a list: fifty rows ask for ten distinct pictures (each
// friend appears in five rows), the ten answers arrive together, and the frames that write
// and decode them are timed. Budgets: ten downloads, and no frame over 2 ms from the
// moment the answers arrive until every row shows its picture. The pictures are 200 x 200
// JPEGs, the size and kind the Facebook picture service returns.
//
// A frame's cost is the main thread's CPU time in it: on a shared machine the wall time of
// one frame in a few hundred also measures when the scheduler looked away (it is shown as
// worst_frame_wall_ms).

#include <benchmark/benchmark.h>

#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include <time.h>

#include "backends/headless/HeadlessRenderer.h"
#include "backends/scripted/ScriptedTransport.h"
#include "base/Log.h"
#include "core/Director.h"
#include "render/Texture.h"
#include "scene/Scene.h"
#include "services/FileUtils.h"
#include "services/HttpClient.h"
#include "support/BudgetReport.h"
#include "support/GameBench.h"

#include "Classes/QVProfileImageManager.h"
#include "Classes/UrlSprite.h"

namespace {

constexpr int kRows = 50;
constexpr int kPictures = 10;
constexpr double kFrameBudgetMs = 2.0;
constexpr const char* kPlaceholder = "GameProgressscene/img_thumb.png";

// A photo-like 200 x 200 JPEG: smooth gradients with noise, so it compresses as a face
// picture does rather than as a flat colour.
std::string photoJpeg(unsigned seed) {
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 200, 200, 24, SDL_PIXELFORMAT_RGB24);
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> noise(-18, 18);
    SDL_LockSurface(s);
    for (int y = 0; y < 200; ++y) {
        auto* row = static_cast<Uint8*>(s->pixels) + y * s->pitch;
        for (int x = 0; x < 200; ++x) {
            int base[3] = {(x + static_cast<int>(seed) * 40) % 256, (y * 2) % 256, ((x + y) / 2) % 256};
            for (int c = 0; c < 3; ++c) row[x * 3 + c] = static_cast<Uint8>(std::clamp(base[c] + noise(rng), 0, 255));
        }
    }
    SDL_UnlockSurface(s);
    std::vector<char> buf(1 << 20);
    SDL_RWops* rw = SDL_RWFromMem(buf.data(), static_cast<int>(buf.size()));
    IMG_SaveJPG_RW(s, rw, 0, 85);
    const Sint64 size = SDL_RWtell(rw);
    SDL_RWclose(rw);
    SDL_FreeSurface(s);
    return std::string(buf.data(), static_cast<std::size_t>(std::max<Sint64>(size, 0)));
}

double threadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

std::string address(int i) { return "http://pics.test/friend" + std::to_string(i) + "/picture"; }

struct Stage {
    Stage() : dir("profile-images-bench") {
        kite::setLogSink([](const std::string&) {});
        kite::FileUtils* files = kite::FileUtils::get();
        files->setResourceRoot(qvbench::resourcesDir());
        files->setSearchPaths({"BaseResolution"});
        files->setWritablePath(dir.path());
        kite::Director* d = kite::Director::get();
        d->setFrameSize(kite::Size(720, 1280));
        d->setDesignResolutionSize(768, 1365, kite::ResolutionPolicy::ShowAll);
        d->setRenderer(&renderer);
        scene = kite::Scene::create();
        d->runWithScene(scene.get());
        d->mainLoop(1 / 60.f);
        http.install();
        for (int i = 0; i < kPictures; ++i) pictures.push_back(photoJpeg(static_cast<unsigned>(i)));
    }
    ~Stage() {
        http.uninstall();
        scene = nullptr;
        kite::Director::destroy();
        kite::drainAutoreleasePool();
        kite::setLogSink(nullptr);
    }
    // Back to an empty cache: no files, no textures, no downloads, no rows.
    void clear() {
        scene->removeAllChildren();
        QVProfileImageManager::sharedMMProfileImageManager()->reset();
        kite::TextureCache::get()->removeAllTextures();
        for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
            std::filesystem::remove_all(entry.path());
        http.clear();
        kite::drainAutoreleasePool();
    }

    qvbench::TempDataDir dir;
    kite::HeadlessRenderer renderer;
    kite::ScriptedTransport http;
    kite::Ptr<kite::Scene> scene;
    std::vector<std::string> pictures;
};

void BM_FiftyRowsTenPictures(benchmark::State& state) {
    Stage stage;
    QVProfileImageManager* images = QVProfileImageManager::sharedMMProfileImageManager();
    kite::Director* d = kite::Director::get();
    using Clock = std::chrono::steady_clock;
    double worstMs = 0, worstWallMs = 0, worstDecodeFrames = 0;
    std::size_t downloads = 0, rowsShowing = 0;
    for (auto _ : state) {
        state.PauseTiming();
        stage.clear();
        for (int i = 0; i < kPictures; ++i) stage.http.on(address(i), kite::ScriptedAnswer(200, stage.pictures[static_cast<std::size_t>(i)]).held());
        std::vector<UrlSprite*> rows;
        for (int r = 0; r < kRows; ++r) {
            UrlSprite* row = UrlSprite::create(address(r % kPictures), kPlaceholder);
            row->setPosition(kite::Vec2(100, 30.f + 26.f * static_cast<float>(r)));
            stage.scene->addChild(row);
            rows.push_back(row);
        }
        d->mainLoop(1 / 60.f);
        downloads = stage.http.requests().size();
        stage.http.releaseAll();  // every answer arrives at the next frame
        state.ResumeTiming();

        int frames = 0;
        do {
            const Clock::time_point start = Clock::now();
            const double cpuStart = threadCpuMs();
            d->mainLoop(1 / 60.f);
            worstMs = std::max(worstMs, threadCpuMs() - cpuStart);
            worstWallMs = std::max(worstWallMs, std::chrono::duration<double, std::milli>(Clock::now() - start).count());
            ++frames;
        } while ((kite::HttpClient::get()->pendingCount() > 0 || images->picturesToDecode() > 0) && frames < 600);
        worstDecodeFrames = std::max(worstDecodeFrames, static_cast<double>(frames));

        state.PauseTiming();
        rowsShowing = static_cast<std::size_t>(
            std::count_if(rows.begin(), rows.end(), [](UrlSprite* r) { return r->showsPicture(); }));
        state.ResumeTiming();
    }
    state.counters["rows_showing"] = static_cast<double>(rowsShowing);
    state.counters["frames_to_settle"] = worstDecodeFrames;
    state.counters["worst_frame_wall_ms"] = worstWallMs;
    state.counters["jpeg_bytes"] = static_cast<double>(stage.pictures[0].size());
    qvbench::record(state, "downloads", static_cast<double>(downloads), {static_cast<double>(kPictures), "requests"});
    qvbench::record(state, "rows_with_picture", static_cast<double>(rowsShowing),
                    {static_cast<double>(kRows), "rows", qvbench::Better::Higher});
    qvbench::record(state, "worst_frame_ms", worstMs, {kFrameBudgetMs, "ms"});
}
BENCHMARK(BM_FiftyRowsTenPictures)->Unit(benchmark::kMillisecond)->Iterations(30);

}  // namespace

QV_BENCH_MAIN();
