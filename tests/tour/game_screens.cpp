// The start screens of the game as tour entries: launch, title (and its loading state after
// the tap), game mode (and its exit confirmation). Each launches the game as the host does,
// with a private data directory and a silent host.

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/Director.h"
#include "core/TouchDispatcher.h"
#include "services/FileUtils.h"
#include "services/KeyValueStore.h"

#include "Classes/GameApp.h"
#include "Classes/HostEntries.h"
#include "Classes/QVGameManager.h"
#include "Classes/QVGameModeScene.h"
#include "Classes/QVIntroScene.h"
#include "Classes/QuorvixScene.h"
#include "Classes/ScreenRegistry.h"
#include "tour/Tour.h"

namespace {

// A private writable directory for the tour's runs, removed when the program ends.
struct TourDataDir {
    std::string path;
    TourDataDir() {
        path = (std::filesystem::temp_directory_path() / ("quorvix-tour-" + std::to_string(::getpid()))).string();
        std::error_code ec;
        std::filesystem::create_directories(path, ec);
    }
    ~TourDataDir() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
};

const std::string& tourDataDir() {
    static TourDataDir dir;
    return dir.path;
}

// A fresh game for the frame (the tour has made a new director for it).
void launchGame(const qvtour::Frame& f) {
    HostEntries::shutdown();
    ScreenRegistry::shared().clear();
    QVGameManager::purgeSharedManager();
    kite::FileUtils* files = kite::FileUtils::get();
    files->setResourceRoot(f.resourcesDir);
    files->setSearchPaths({});
    files->setWritablePath(tourDataDir());
    kite::KeyValueStore::get()->reset();
    QuorvixScene::isQuitDialogShown = false;
    HostEntries::rendererInit(f.width, f.height);
    // Screens appear under the banner on a device; show the height a phone reports.
    HostEntries::setAdHeight(static_cast<int>(50.0f * static_cast<float>(f.width) / 320.0f + 0.5f));
}

kite::Scene* setUpLaunch(const qvtour::Frame& f) {
    launchGame(f);
    return nullptr;
}

template <class Screen>
kite::Scene* setUpScreen(const qvtour::Frame& f) {
    launchGame(f);
    replaceScreenWithoutTransition(Screen::scene());
    return nullptr;
}

void tapCentre() {
    kite::Director* d = kite::Director::get();
    kite::Size win = d->getWinSize();
    kite::Vec2 centre(win.width / 2, win.height / 2);
    d->getTouchDispatcher()->touchesBegan({{0, centre}});
    d->getTouchDispatcher()->touchesEnded({{0, centre}});
}

qvtour::Registration launchEntry({"QVLaunchScene", setUpLaunch, {{"", nullptr, 0.5f}}});
qvtour::Registration introEntry({"QVIntroScene", setUpScreen<QVIntroScene>,
                                 {{"", nullptr, 0.5f}, {"loading", tapCentre, 0.5f}}});
qvtour::Registration modeEntry({"QVGameModeScene", setUpScreen<QVGameModeScene>,
                                {{"", nullptr, 0.5f}, {"quit", HostEntries::handleBackButton, 0.5f}}});

}  // namespace
