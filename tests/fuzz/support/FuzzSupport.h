#pragma once
// Shared pieces of the fuzz targets: the input as text, and a game environment made once
// per process (the game tests' own fixture: private writable directory, settings store,
// scripted transport, recording host, silent audio, captured log) that each input reuses.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "game/support/GameTest.h"

class QVGameManager;

namespace qvfuzz {

inline std::string_view textOf(const std::uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

// Aborts with a message: a broken property of a reader is a finding like a crash.
[[noreturn]] void fail(const char* what);
inline void check(bool ok, const char* what) {
    if (!ok) fail(what);
}

// The game tests' fixture, set up once and kept for the whole run.
class GameEnv : public qvtest::GameTest {
public:
    void TestBody() override {}
    using GameTest::clearLog;
    using GameTest::dir_;
    using GameTest::finishPendingRequests;
    using GameTest::host_;
    using GameTest::http_;
    using GameTest::runFrames;
    using GameTest::SetUp;

    // The game state manager, made on first use with its start-up request answered.
    QVGameManager* manager();
    // The file in the writable directory, replaced by these bytes (no fsync: scratch data).
    void putFile(const std::string& name, std::string_view bytes) const;
    // Removes every file a reader moved aside (name containing ".damaged") and empties the
    // captured log, so one input leaves nothing for the next.
    void tidy();
};

// The environment, set up on first use.
GameEnv& gameEnv();

}  // namespace qvfuzz
