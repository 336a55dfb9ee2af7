#pragma once
// Base fixture of the game tests: a fresh writable directory and settings store per test,
// HTTP through the scripted transport (http_: nothing reaches the network; a request
// nothing is scripted for fails at the next frame), service addresses at kNowhere, a
// recording host, silent audio, the log captured, and a fresh game state manager.
//
//   http_.on("/games/init", {200, R"({"result":{"interstitial_freq":3}})"});
//   QVGameManager::sharedManager();        // sends its start-up request
//   ASSERT_TRUE(finishPendingRequests());  // frames until every handler ran
//   EXPECT_EQ(http_.lastRequest().url, std::string(kNowhere) + "/games/init?game_id=quorvix_quest");

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "backends/scripted/ScriptedTransport.h"
#include "game/support/RecordingHost.h"
#include "support/TempDir.h"

namespace qvtest {

class GameTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Runs n director frames.
    void runFrames(int n);
    // Runs director frames until done() is true, at most maxFrames; true when done() became
    // true. No wall clock: frames are as fast as the code under test.
    bool runFramesUntil(const std::function<bool()>& done, int maxFrames = 600);
    // Runs frames until no HTTP request is waiting for its answer (a handler's follow-up
    // request included); stops early when all that is left waits for http_.release().
    bool finishPendingRequests(int maxFrames = 100);
    // Log lines written since SetUp (or the last clearLog) that contain `part`.
    std::vector<std::string> logLinesWith(const std::string& part) const;
    void clearLog() { log_.clear(); }
    // Writes a file into the writable directory.
    void writeFile(const std::string& name, const std::string& content) const;
    std::string readFile(const std::string& name) const;

    TempDir dir_;
    RecordingHost host_;
    kite::ScriptedTransport http_;

private:
    std::vector<std::string> log_;
};

// The base address of every outside service in the game tests. Nothing listens there, and
// with the scripted transport nothing goes there either: scripts match it.
inline constexpr const char* kNowhere = "http://127.0.0.1:9";

}  // namespace qvtest
