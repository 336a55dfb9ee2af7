/*
 * Prepares the engine's process-wide singletons for a cold launch of the game and takes them down
 * again afterwards. Since that state is shared by the whole process, launches cannot overlap:
 * prepareGameLaunch, the launch and tearDownGame have to follow one another. The data directory
 * must outlive tearDownGame, which finishes the disk writer before anything else may remove the
 * files.
 */
#include "support/GameBench.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "base/Object.h"
#include "core/Director.h"
#include "backends/scripted/ScriptedTransport.h"
#include "render/Texture.h"
#include "services/DiskWriter.h"
#include "services/FileUtils.h"
#include "services/HttpClient.h"
#include "services/KeyValueStore.h"

#include "Classes/HostEntries.h"
#include "Classes/QVGameManager.h"
#include "Classes/QVSettings.h"
#include "Classes/ScreenRegistry.h"

namespace qvbench {

std::string resourcesDir() {
    const char* env = std::getenv("QV_RESOURCES_DIR");
    // An empty variable counts as unset; the fallback is the build's macro of the same name.
    return env && *env ? env : QV_RESOURCES_DIR;
}

bool haveGameContent() { return std::filesystem::exists(resourcesDir() + "/BaseResolution/bg.png"); }

TempDataDir::TempDataDir(const std::string& tag) {
    // The process id keeps two programs using one tag apart. Within a process the tag alone tells
    // directories apart, so objects alive together need different tags.
    path_ = (std::filesystem::temp_directory_path() / ("quorvix-" + tag + "-" + std::to_string(::getpid()))).string();
    std::error_code ec;
    std::filesystem::create_directories(path_, ec);
}

TempDataDir::~TempDataDir() {
    // With an error_code a failed removal is ignored instead of throwing out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

namespace {
// Answers nothing: every request fails at the next frame, and none reaches the network.
kite::ScriptedTransport& offline() {
    static kite::ScriptedTransport transport;
    return transport;
}
}  // namespace

void prepareGameLaunch(const std::string& dataDir) {
    // The files are written as the hosts write them: on the disk writer's thread.
    kite::DiskWriter::get()->start();
    kite::FileUtils* files = kite::FileUtils::get();
    files->reset();
    files->setResourceRoot(resourcesDir());
    files->setWritablePath(dataDir);
    kite::KeyValueStore::get()->reset();
    QVSettings* settings = QVSettings::get();
    for (auto set : {&QVSettings::setGameServer, &QVSettings::setInitService, &QVSettings::setShareService,
                     &QVSettings::setFacebookPictureService, &QVSettings::setMakerSite})
        (settings->*set)("http://127.0.0.1:9");
    offline().install();
}

void tearDownGame() {
    HostEntries::shutdown();
    // Before the data directory goes.
    kite::DiskWriter::get()->finish();
    ScreenRegistry::shared().clear();
    QVGameManager::purgeSharedManager();
    kite::HttpClient::get()->shutdown();
    kite::Director::destroy();
    kite::TextureCache::get()->removeAllTextures();
    kite::drainAutoreleasePool();
}

}  // namespace qvbench
