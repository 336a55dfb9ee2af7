#pragma once
// Base fixture of the game tests: a fresh writable directory and settings store per test,
// service addresses that go nowhere unless a test points them at its own server, a
// recording host, silent audio, the log captured, and a fresh game state manager.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "game/support/RecordingHost.h"
#include "support/TempDir.h"

namespace qvtest {

class GameTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Runs director frames until done() is true or timeoutSeconds have passed; true when
    // done() became true.
    bool runFramesUntil(const std::function<bool()>& done, double timeoutSeconds = 10);
    // Runs frames until no HTTP request is waiting for its answer.
    bool finishPendingRequests(double timeoutSeconds = 10);
    // Log lines written since SetUp (or the last clearLog) that contain `part`.
    std::vector<std::string> logLinesWith(const std::string& part) const;
    void clearLog() { log_.clear(); }
    // Writes a file into the writable directory.
    void writeFile(const std::string& name, const std::string& content) const;
    std::string readFile(const std::string& name) const;

    TempDir dir_;
    RecordingHost host_;

private:
    std::vector<std::string> log_;
};

// A base address where nothing listens: requests sent there fail at once.
inline constexpr const char* kNowhere = "http://127.0.0.1:9";

}  // namespace qvtest
