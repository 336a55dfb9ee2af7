// The level-data file (progress and coins): any bytes as activegames.json give a chapter
// table of 0..3 stars a level and coins that are never negative (a damaged file is moved
// aside), and the file the game writes back reads back to the same table.

#include <cstdint>
#include <string>

#include "Classes/QVGameManager.h"
#include "fuzz/support/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using qvfuzz::check;
    qvfuzz::GameEnv& env = qvfuzz::gameEnv();
    QVGameManager* manager = env.manager();
    check(manager != nullptr, "the manager exists");

    env.putFile(QVGameManager::kLevelDataFile, qvfuzz::textOf(data, size));
    manager->initChapterArray();
    manager->reLoadLevelData();
    check(manager->coins >= 0, "coins are never negative");
    for (const QVGameManager::ChapterType& chapter : manager->chapters)
        for (const QVGameManager::LevelRecord& level : chapter.levels) {
            check(level.starCount >= 0 && level.starCount <= 3, "zero to three stars");
        }

    // What the game would save reads back to the same table.
    const std::string saved = manager->levelDataText();
    const int coins = manager->coins;
    env.putFile(QVGameManager::kLevelDataFile, saved);
    manager->initChapterArray();
    manager->reLoadLevelData();
    check(manager->coins == coins, "the coins survive a save");
    check(manager->levelDataText() == saved, "the table survives a save");
    env.tidy();
    return 0;
}
