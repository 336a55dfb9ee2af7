#pragma once
// What the benchmarks of the game share: where the generated content is, a private writable
// directory, the set-up before a cold launch of the game and the tear-down after it.

#include <string>

namespace qvbench {

// The generated resources: QV_RESOURCES_DIR from the environment, else the build's own.
std::string resourcesDir();
// Whether the generated content is there (the benchmarks of the game skip without it).
bool haveGameContent();

// A writable directory of this process, removed with the object.
class TempDataDir {
public:
    explicit TempDataDir(const std::string& tag);
    ~TempDataDir();
    TempDataDir(const TempDataDir&) = delete;
    TempDataDir& operator=(const TempDataDir&) = delete;
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// Files, settings and addresses as a fresh install would have them before the host's
// renderer init, writing into `dataDir`. HTTP goes through a scripted transport that
// answers nothing: every request the game sends (the start-up one among them) fails at the
// next frame, and none touches the network.
void prepareGameLaunch(const std::string& dataDir);

// Everything a launch built, gone: the director, the game state, the HTTP client's
// transfers and every cached picture, so the next launch starts cold. The scene graph goes
// while the renderer that drew it still exists.
void tearDownGame();

}  // namespace qvbench
