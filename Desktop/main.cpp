// The desktop game: a portrait window running the game with the desktop host services.
// The options are the table of Desktop/DesktopOptions.cpp (`quorvix --help`, the README).
//
// Without --resources the resources are looked for next to the binary (Desktop/
// ResourceLocator.h); when there are none the game says where it looked and exits with 1.
// --config keys are those of config.json; the environment variables QV_GAME_SERVER,
// QV_INIT_SERVICE, QV_SHARE_SERVICE, QV_FACEBOOK_PICTURE_SERVICE and QV_MAKER_SITE do the
// same, the command line winning. Keys: Esc or Backspace is the back key, F2 toggles the
// network, F3 and F4 make the store answer "no account" / "no network" (press again to go
// back), F12 writes a screenshot into the --shots directory (default: screenshots/ in the
// data directory). Pokes and new challenges come from the game server's push sandbox as
// in-window notices.

#include <SDL.h>
#include <SDL_image.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "backends/curl/CurlTransport.h"
#include "backends/sdl/SdlRenderer.h"
#include "backends/sdl/SdlWindowRunner.h"
#include "base/Log.h"
#include "core/Director.h"
#include "core/TextInput.h"
#include "render/Renderer.h"
#include "scene/Scene.h"
#include "services/Audio.h"
#include "services/DiskWriter.h"
#include "services/FileUtils.h"

#include "Classes/HostEntries.h"
#include "Classes/HostServices.h"
#include "Classes/QVSettings.h"
#include "Desktop/DesktopHostServices.h"
#include "Desktop/DesktopOptions.h"
#include "Desktop/ResourceLocator.h"
#include "Desktop/PushFetcher.h"

namespace {

bool applyConfig(const std::string& key, const std::string& value) {
    QVSettings* s = QVSettings::get();
    if (key == "gameServer") s->setGameServer(value);
    else if (key == "initService") s->setInitService(value);
    else if (key == "shareService") s->setShareService(value);
    else if (key == "facebookPictureService") s->setFacebookPictureService(value);
    else if (key == "makerSite") s->setMakerSite(value);
    else return false;
    return true;
}

void applyEnvironmentConfig() {
    const std::pair<const char*, const char*> vars[] = {{"QV_GAME_SERVER", "gameServer"},
                                                        {"QV_INIT_SERVICE", "initService"},
                                                        {"QV_SHARE_SERVICE", "shareService"},
                                                        {"QV_FACEBOOK_PICTURE_SERVICE", "facebookPictureService"},
                                                        {"QV_MAKER_SITE", "makerSite"}};
    for (const auto& [var, key] : vars)
        if (const char* v = std::getenv(var); v && *v) applyConfig(key, v);
}

struct KeyWatch {
    DesktopHostServices* host;
    std::string shots;
    bool shotWanted = false;
};

// Sees every event as SDL queues it, before the window runner handles it.
int watchKeys(void* data, SDL_Event* e) {
    auto* w = static_cast<KeyWatch*>(data);
    if (e->type == SDL_KEYDOWN && e->key.repeat == 0) {
        if (e->key.keysym.sym == SDLK_F2) w->host->toggleNetwork();
        if (e->key.keysym.sym == SDLK_F3) w->host->store().toggleNoAccount();
        if (e->key.keysym.sym == SDLK_F4) w->host->store().toggleNoNetwork();
        if (e->key.keysym.sym == SDLK_F12 && !w->shots.empty()) w->shotWanted = true;
    }
    return 1;
}

// The back key while the sandbox Facebook login is open cancels it, as the back key closes
// Facebook's dialog on a phone, and never reaches the game below (0 drops the event).
int filterKeys(void* data, SDL_Event* e) {
    auto* w = static_cast<KeyWatch*>(data);
    if (e->type != SDL_KEYDOWN || !w->host->loginPanel()) return 1;
    SDL_Keycode key = e->key.keysym.sym;
    bool typing = kite::Director::get()->getTextInputDispatcher()->current() != nullptr;
    bool back = key == SDLK_ESCAPE || key == SDLK_AC_BACK || (key == SDLK_BACKSPACE && !typing);
    if (!back) return 1;
    w->host->cancelLogin();
    return 0;
}

// Draws the running scene and the host's overlay once more and writes them as a PNG into dir.
void writeShot(const std::string& dir) {
    kite::Director* d = kite::Director::get();
    kite::Renderer* r = d->getRenderer();
    kite::Scene* running = d->getRunningScene();
    if (!r || !running) return;
    r->beginFrame(kite::Color4{0, 0, 0, 255});
    running->visit(*r, kite::Affine::identity(), 255);
    if (kite::Node* overlay = d->getOverlay()) overlay->visit(*r, kite::Affine::identity(), 255);
    std::vector<std::uint8_t> px;
    int w = 0, h = 0;
    bool ok = r->readPixels(nullptr, px, w, h);
    r->endFrame();
    if (!ok || w <= 0 || h <= 0) {
        kite::log("quorvix: the frame could not be read for a screenshot");
        return;
    }
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(px.data(), w, h, 32, w * 4, SDL_PIXELFORMAT_RGBA32);
    if (!s) return;
    char name[64];
    std::snprintf(name, sizeof name, "quorvix-%lld.png", static_cast<long long>(std::time(nullptr)));
    std::string path = dir + (dir.empty() || dir.back() == '/' ? "" : "/") + name;
    if (IMG_SavePNG(s, path.c_str()) == 0) std::printf("screenshot written to %s\n", path.c_str());
    else kite::log("quorvix: cannot write %s: %s", path.c_str(), IMG_GetError());
    SDL_FreeSurface(s);
}

}  // namespace

int main(int argc, char** argv) {
    DesktopParse parsed = parseDesktopOptions(argc, argv);
    if (parsed.outcome == DesktopParse::Outcome::Help) {
        std::fputs(parsed.message.c_str(), stdout);
        return 0;
    }
    if (parsed.outcome == DesktopParse::Outcome::Error) {
        std::fprintf(stderr, "quorvix: %s\n", parsed.message.c_str());
        return 2;
    }
    DesktopOptions& o = parsed.options;

    kite::FileUtils* files = kite::FileUtils::get();
    if (o.resources.empty()) {
        std::vector<std::string> places = ResourceLocator::candidates(ResourceLocator::executableDir(), QV_RESOURCES_DIR);
        o.resources = ResourceLocator::firstWithResources(places);
        if (o.resources.empty()) {
            std::fprintf(stderr, "quorvix: no game resources in %s; build them (make content) or pass --resources DIR\n",
                         ResourceLocator::listed(places).c_str());
            return 1;
        }
    } else if (!ResourceLocator::holdsResources(o.resources)) {
        std::fprintf(stderr, "quorvix: no game resources in %s (it needs config.json and BaseResolution/)\n",
                     o.resources.c_str());
        return 1;
    }
    files->setResourceRoot(o.resources);
    files->setDataDirName("quorvixquest");
    if (!o.data.empty()) files->setWritablePath(o.data);
    applyEnvironmentConfig();
    for (const auto& [key, value] : o.config)
        if (!applyConfig(key, value)) {
            std::fprintf(stderr, "unknown --config key %s\n", key.c_str());
            return 2;
        }

    // Requests made before the first frame wait for it: libcurl's loading beside that
    // frame delayed it by more than the requests gain.
    kite::CurlTransport::holdLibraryLoad(true);
    // Saves go to their own thread, so no frame waits for the disk.
    kite::DiskWriter::get()->start();
    // The splash decodes while the window opens (the window's software renderer keeps
    // halved copies of every picture).
    HostEntries::prepareLaunch(o.width, o.height, kite::SdlRenderer::kMipLevels);
    kite::SdlWindowRunner runner;
    if (!runner.open("Quorvix Quest", o.width, o.height)) return 0;

    DesktopHostServices host(files->getWritablePath(), o.social);
    HostServices::setActive(&host);
    if (o.store != SandboxStore::Mode::Complete) host.store().setMode(o.store);
    // Without --shots, F12 still writes: into screenshots/ in the data directory.
    if (o.shots.empty()) {
        o.shots = files->getWritablePath();
        if (!o.shots.empty() && o.shots.back() != '/') o.shots += '/';
        o.shots += "screenshots";
    }
    std::error_code made;
    std::filesystem::create_directories(o.shots, made);
    KeyWatch watch{&host, o.shots};
    SDL_AddEventWatch(watchKeys, &watch);
    SDL_SetEventFilter(filterKeys, &watch);

    kite::Director* director = kite::Director::get();
    kite::Size frame = director->getFrameSize();
    host.attach(static_cast<int>(frame.width));
    if (o.fromNotification) HostEntries::callMultiPlayerOnNotification();
    HostEntries::rendererInit(static_cast<int>(frame.width), static_cast<int>(frame.height));
    PushFetcher push(PushFetcher::overlayNotice(host));
    push.start();
    director->addFrameStartTask("desktop-shots", [&watch] {
        if (!watch.shotWanted) return;
        watch.shotWanted = false;
        writeShot(watch.shots);
    });

    const bool marker = o.firstFrameMarker;
    runner.onFirstPresent([marker] {
        if (marker) {
            std::printf("quorvix: first frame presented\n");
            std::fflush(stdout);
        }
        // The audio library's loading and the device probe take longer than everything
        // else before the first frame, and the first sound comes later still (what is asked
        // meanwhile plays once the device is open).
        kite::Audio::get()->openInBackground();
        kite::CurlTransport::holdLibraryLoad(false);
    });

    int rc = runner.run();
    kite::CurlTransport::holdLibraryLoad(false);  // the window closed before its first frame
    push.stop();

    SDL_SetEventFilter(nullptr, nullptr);
    SDL_DelEventWatch(watchKeys, &watch);
    director->removeFrameStartTask("desktop-shots");
    host.detach();
    HostServices::setActive(nullptr);
    HostEntries::shutdown();
    kite::DiskWriter::get()->stop();  // what the game saved is on disk before it ends
    kite::Director::destroy();
    kite::Audio::get()->shutdown();
    return rc;
}
