#include "game/support/GameTest.h"

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "Android/CommonUtils.h"
#include "Classes/HostServices.h"
#include "Classes/QVGameManager.h"
#include "Classes/QVSettings.h"
#include "base/Log.h"
#include "base/Object.h"
#include "core/Director.h"
#include "services/Audio.h"
#include "services/FileUtils.h"
#include "services/HttpClient.h"
#include "services/KeyValueStore.h"

namespace qvtest {

void GameTest::SetUp() {
    ASSERT_FALSE(dir_.path().empty());
    kite::setLogSink([this](const std::string& line) { log_.push_back(line); });
    kite::FileUtils::get()->reset();
    kite::FileUtils::get()->setWritablePath(dir_.path());
    kite::KeyValueStore::get()->reset();
    kite::Audio::get()->useSilentBackend();
    kite::Audio::get()->clearPlayed();
    QVSettings::get()->reset();
    for (auto set : {&QVSettings::setGameServer, &QVSettings::setInitService, &QVSettings::setShareService,
                     &QVSettings::setFacebookPictureService, &QVSettings::setMakerSite})
        (QVSettings::get()->*set)(kNowhere);
    HostServices::setActive(&host_);
    resetInterstitialCounter();
    QVGameManager::purgeSharedManager();
}

void GameTest::TearDown() {
    finishPendingRequests();
    QVGameManager::purgeSharedManager();
    kite::drainAutoreleasePool();
    HostServices::setActive(nullptr);
    QVSettings::get()->reset();
    kite::KeyValueStore::get()->reset();
    kite::FileUtils::get()->reset();
    kite::setLogSink(nullptr);
}

bool GameTest::runFramesUntil(const std::function<bool()>& done, double timeoutSeconds) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
    auto* director = kite::Director::get();
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        director->mainLoop(1.0f / 60);
        // Answers arrive from the transfer threads; give them a moment between frames.
        if (!done()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

bool GameTest::finishPendingRequests(double timeoutSeconds) {
    return runFramesUntil([] { return kite::HttpClient::get()->pendingCount() == 0; }, timeoutSeconds);
}

std::vector<std::string> GameTest::logLinesWith(const std::string& part) const {
    std::vector<std::string> out;
    for (const std::string& l : log_)
        if (l.find(part) != std::string::npos) out.push_back(l);
    return out;
}

void GameTest::writeFile(const std::string& name, const std::string& content) const {
    std::ofstream out(dir_.file(name), std::ios::binary);
    out << content;
}

std::string GameTest::readFile(const std::string& name) const { return readWholeFile(dir_.file(name)); }

}  // namespace qvtest
