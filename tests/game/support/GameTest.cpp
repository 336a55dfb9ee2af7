/*
 * Gives each game test its own world and takes it apart afterwards. SetUp points the process-wide
 * services at the fixture's own directory, host, transport and log, and TearDown undoes that in an
 * order that lets late answers still find their targets. Frames are run by hand at 1/60 s of game
 * time, and the waiting helpers are built on that loop, so a wait is bounded by a count of frames
 * and not by a clock.
 */
#include "game/support/GameTest.h"

#include <fstream>
#include <sstream>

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
    // The sink holds a pointer to this fixture, so TearDown has to take it away before the fixture
    // is destroyed.
    kite::setLogSink([this](const std::string& line) { log_.push_back(line); });
    kite::FileUtils::get()->reset();
    kite::FileUtils::get()->setWritablePath(dir_.path());
    kite::KeyValueStore::get()->reset();
    kite::Audio::get()->useSilentBackend();
    kite::Audio::get()->clearPlayed();
    QVSettings::get()->reset();
    // The loop runs over pointers to the setters, so each of the five service addresses becomes
    // kNowhere. A new address needs its setter in this list.
    for (auto set : {&QVSettings::setGameServer, &QVSettings::setInitService, &QVSettings::setShareService,
                     &QVSettings::setFacebookPictureService, &QVSettings::setMakerSite})
        (QVSettings::get()->*set)(kNowhere);
    HostServices::setActive(&host_);
    resetInterstitialCounter();
    http_.install();
    // Last, so that the next sharedManager() call starts from the store, settings, host and
    // transport set up above.
    QVGameManager::purgeSharedManager();
}

void GameTest::TearDown() {
    // Answers still due run first (a request keeps its target until then); held ones are
    // abandoned with the transport.
    finishPendingRequests();
    // The manager and the autoreleased objects go while the host is still active; only then is
    // host_, a member of this fixture, detached.
    http_.uninstall();
    QVGameManager::purgeSharedManager();
    kite::drainAutoreleasePool();
    HostServices::setActive(nullptr);
    QVSettings::get()->reset();
    kite::KeyValueStore::get()->reset();
    kite::FileUtils::get()->reset();
    kite::setLogSink(nullptr);
}

void GameTest::runFrames(int n) {
    for (int frame = 0; frame < n; ++frame) kite::Director::get()->mainLoop(1.0f / 60);
}

// done() is asked before each frame and once more after the last. If it holds at the start no
// frame runs; with maxFrames 2 it is asked three times before the answer is false.
bool GameTest::runFramesUntil(const std::function<bool()>& done, int maxFrames) {
    for (int frame = 0; !done(); ++frame) {
        if (frame == maxFrames) return false;
        kite::Director::get()->mainLoop(1.0f / 60);
    }
    return true;
}

// The wait also ends when no answer is ready, so the result is read from the pending count
// afterwards: false means a request is held back or the frames ran out.
bool GameTest::finishPendingRequests(int maxFrames) {
    kite::HttpClient* client = kite::HttpClient::get();
    runFramesUntil([&] { return client->pendingCount() == 0 || http_.readyCount() == 0; }, maxFrames);
    return client->pendingCount() == 0;
}

std::vector<std::string> GameTest::logLinesWith(const std::string& part) const {
    std::vector<std::string> out;
    for (const std::string& l : log_)
        if (l.find(part) != std::string::npos) out.push_back(l);
    return out;
}

// Replaces an existing file. Binary mode keeps the bytes as given, and the stream closes on
// return, so the file can be read at once.
void GameTest::writeFile(const std::string& name, const std::string& content) const {
    std::ofstream out(dir_.file(name), std::ios::binary);
    out << content;
}

std::string GameTest::readFile(const std::string& name) const { return readWholeFile(dir_.file(name)); }

}  // namespace qvtest
