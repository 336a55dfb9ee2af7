#include "tour/GameTour.h"

#include <unistd.h>

#include <filesystem>
#include <string>

#include "backends/scripted/ScriptedTransport.h"
#include "services/FileUtils.h"
#include "services/KeyValueStore.h"

#include "Classes/HostEntries.h"
#include "Classes/QVGameManager.h"
#include "Classes/QuorvixScene.h"
#include "Classes/ScreenRegistry.h"

namespace qvtour {
namespace {

// Removed when the program ends, so tours leave nothing behind.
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

// The tour never touches the network: every request the game sends fails at the next
// frame, as it would on a phone without a connection.
kite::ScriptedTransport& offline() {
    static kite::ScriptedTransport transport;
    return transport;
}

}  // namespace

QVGameManager* launchGame(const Frame& f) {
    HostEntries::shutdown();
    ScreenRegistry::shared().clear();
    QVGameManager::purgeSharedManager();
    kite::FileUtils* files = kite::FileUtils::get();
    files->setResourceRoot(f.resourcesDir);
    files->setSearchPaths({});
    files->setWritablePath(tourDataDir());
    // Each entry starts as a new player: progress and settings written by the one before
    // are gone.
    std::error_code ec;
    std::filesystem::remove(tourDataDir() + "/" + QVGameManager::kLevelDataFile, ec);
    std::filesystem::remove(tourDataDir() + "/" + kite::KeyValueStore::kFileName, ec);
    kite::KeyValueStore::get()->reset();
    QuorvixScene::isQuitDialogShown = false;
    offline().install();
    HostEntries::rendererInit(f.width, f.height);
    // Screens appear under the banner on a device; show the height a phone reports.
    HostEntries::setAdHeight(static_cast<int>(50.0f * static_cast<float>(f.width) / 320.0f + 0.5f));
    return QVGameManager::sharedManager();
}

TourIdentity& tourIdentity() {
    static TourIdentity identity;
    return identity;
}

void signInTourPlayer(const std::string& userId, const std::string& facebookId, const std::string& name) {
    const bool withFacebook = !facebookId.empty() && facebookId != "0";
    kite::KeyValueStore* store = kite::KeyValueStore::get();
    store->setString("userid", userId);
    store->setString("facebookid",
                     withFacebook && !tourIdentity().facebookId.empty() ? tourIdentity().facebookId : facebookId);
    store->setString("facebookname", name);
    store->setString("apiKey", tourIdentity().apiKey);
}

}  // namespace qvtour
