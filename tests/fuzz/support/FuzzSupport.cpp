/*
 * Backs the fuzz targets with an abort for broken properties and one fixture shared by all inputs,
 * whose files and manager carry over from one input to the next unless replaced or removed.
 */
#include "fuzz/support/FuzzSupport.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "Classes/QVGameManager.h"
#include "Classes/RequestFailure.h"

namespace qvfuzz {

void fail(const char* what) {
    std::fprintf(stderr, "fuzz: property broken: %s\n", what);
    std::abort();
}

QVGameManager* GameEnv::manager() {
    // Asked before sharedManager() below, which would make the answer true every time.
    const bool made = QVGameManager::sharedManagerIfExists() != nullptr;
    // The manager's notices wired as GameApp wires them, so its failures show their dialogs.
    if (!made) RequestFailure::fillPlayerNotices();
    QVGameManager* m = QVGameManager::sharedManager();
    if (!made) finishPendingRequests();
    return m;
}

void GameEnv::putFile(const std::string& name, std::string_view bytes) const {
    // Truncation keeps the tail of a longer earlier input out of a shorter one.
    std::ofstream out(dir_.file(name), std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

void GameEnv::tidy() {
    // With an error code, an unopenable directory yields no entries and a failed removal is passed
    // over, neither throwing.
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(dir_.path(), ec))
        if (entry.path().filename().string().find(".damaged") != std::string::npos)
            std::filesystem::remove(entry.path(), ec);
    clearLog();
}

GameEnv& gameEnv() {
    // Never destroyed: the process ends with the run.
    static GameEnv* env = [] {
        auto* e = new GameEnv();
        // Called by hand, as no test runner drives this fixture.
        e->SetUp();
        return e;
    }();
    return *env;
}

}  // namespace qvfuzz
