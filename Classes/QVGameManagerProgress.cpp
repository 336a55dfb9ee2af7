// QVGameManager's chapter table: defaults, the star and unlock rules, name lookups, and
// the progress file "activegames.json" with the coin balance.

#include <rapidjson/document.h>
#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>

#include <algorithm>
#include <cstdio>
#include <memory>

#include "Classes/QVChapterList.h"
#include "Classes/QVGameManager.h"
#include "Classes/QVLog.h"
#include "services/DiskWriter.h"
#include "services/FileUtils.h"

// initChapterArray() walks the chapter table and QVChapterList() with one index, so the two counts
// have to agree; a chapter added on one side only stops the build here.
static_assert(QVGameManager::kChapterCount == static_cast<int>(kQVChapterCount));

// ---- Defaults and rules ---------------------------------------------------------

void QVGameManager::initChapterArray() {
    // Everything is locked and zeroed first, and the first five levels are opened afterwards; in
    // the other order this loop would lock them again.
    for (ChapterType& chapter : chapters)
        for (LevelRecord& level : chapter.levels) level = LevelRecord{0, 0, true};
    // The internal name is the key for getChapterDataForChapterName(), for the progress file and
    // for the question file's name. After a rename, progress saved under the old name no longer
    // matches and reLoadLevelData() skips it.
    for (std::size_t i = 0; i < chapters.size(); ++i) chapters[i].name = QVChapterList()[i].internalName;
    // A new player may start any of the first five levels of every chapter.
    for (ChapterType& chapter : chapters)
        for (int j = 0; j < 5; ++j) chapter.levels[static_cast<std::size_t>(j)].isLocked = false;
}

// The thresholds are tested from the highest down and the first one reached decides, so a score
// exactly on a threshold earns its stars.
int QVGameManager::starsForScore(int score) {
    if (score >= kThreeStarScore) return 3;
    if (score >= kTwoStarScore) return 2;
    if (score >= kOneStarScore) return 1;
    return 0;
}

// The name is stored unchecked. One that is not in the table makes getChapterData() return null,
// and setCurrentLevelScore() then records nothing.
void QVGameManager::setCurrentChapter(const std::string& name) { currentChapter = name; }

// An exact, case-sensitive match on the internal name. The pointer leads into the table itself, so
// a write through it changes the progress that the next save stores; callers must expect null for
// an unknown name.
QVGameManager::ChapterType* QVGameManager::getChapterDataForChapterName(const std::string& name) {
    for (ChapterType& chapter : chapters)
        if (chapter.name == name) return &chapter;
    return nullptr;
}

QVGameManager::ChapterType* QVGameManager::getChapterData() {
    return getChapterDataForChapterName(currentChapter);
}

std::string QVGameManager::getChapterName() {
    if (const QVChapterInfo* info = QVChapterInfoForName(currentChapter)) return info->displayName;
    // Reached only when the chapter list does not know the name; any other unknown chapter shows
    // as an empty title.
    if (currentChapter == "TimeSpeedDistance") return "TIME,SPEED,DISTANCE";
    return "";
}

std::string QVGameManager::getChapterNameForselectedChapterId() {
    // With no challenge active the lookup is made with an empty id.
    return QVDisplayNameForCategoryId(activeChallenge ? activeChallenge->categoryId : std::string());
}

// Keeps the best score of the current level in the current chapter, so both must be set before the
// call. Stars, the unlocking of the next level and the save all follow from an improvement.
void QVGameManager::setCurrentLevelScore(int score) {
    ChapterType* chapter = getChapterData();
    if (!chapter || currentLevel < 0 || currentLevel >= kLevelsPerChapter) {
        QVLOG("no level %d in chapter \"%s\"; score %d not recorded", currentLevel, currentChapter.c_str(),
              score);
        return;
    }
    LevelRecord& level = chapter->levels[static_cast<std::size_t>(currentLevel)];
    // Only a higher score counts: after a 50, another 50 or a 40 changes nothing and writes no
    // file. A first result of 0 also ends here, since the default score is 0.
    if (level.score >= score) return;
    level.score = score;
    level.starCount = starsForScore(score);
    // One star opens the next level: a good enough score on index 4 opens index 5. The last level
    // has no successor, hence the bound. Levels are only ever opened here, so a level already open
    // stays so.
    if (score >= kOneStarScore && currentLevel + 1 < kLevelsPerChapter)
        chapter->levels[static_cast<std::size_t>(currentLevel + 1)].isLocked = false;
    saveLevelData();
}

bool QVGameManager::isLevelLocked(int level, const std::string& name) {
    // The index just past the last level reads as open for any chapter name, known or not, because
    // this test comes before the lookup. Every other index out of range, and every unknown
    // chapter, reads as locked.
    if (level == kLevelsPerChapter) return false;
    ChapterType* chapter = getChapterDataForChapterName(name);
    if (!chapter || level < 0 || level >= kLevelsPerChapter) return true;
    return chapter->levels[static_cast<std::size_t>(level)].isLocked;
}

// Answers for the one level given, not for the whole chapter: true once that level has a star. An
// unknown chapter or an index out of range reads as not cleared.
bool QVGameManager::isChapterCleared(int level, const std::string& name) {
    ChapterType* chapter = getChapterDataForChapterName(name);
    if (!chapter || level < 0 || level >= kLevelsPerChapter) return false;
    return chapter->levels[static_cast<std::size_t>(level)].starCount >= 1;
}

// ---- Progress file ------------------------------------------------------------

std::string QVGameManager::levelDataPath() {
    return kite::FileUtils::get()->getWritablePath() + kLevelDataFile;
}

// Levels are written without a number: their position in "Levels" is their index, and
// reLoadLevelData() relies on that order. Chapters carry their name and may stand in any order.
std::string QVGameManager::levelDataText() const {
    rapidjson::StringBuffer buffer;
    rapidjson::PrettyWriter<rapidjson::StringBuffer> writer(buffer);
    writer.SetIndent(' ', 4);
    writer.StartObject();
    writer.Key("chapters");
    writer.StartArray();
    for (const ChapterType& chapter : chapters) {
        writer.StartObject();
        writer.Key("Name");
        writer.String(chapter.name.c_str(), static_cast<rapidjson::SizeType>(chapter.name.size()));
        writer.Key("Levels");
        writer.StartArray();
        for (const LevelRecord& level : chapter.levels) {
            writer.StartObject();
            writer.Key("starCount");
            writer.Int(level.starCount);
            writer.Key("score");
            writer.Int(level.score);
            writer.Key("isLocked");
            writer.Bool(level.isLocked);
            writer.EndObject();
        }
        writer.EndArray();
        writer.EndObject();
    }
    writer.EndArray();
    writer.Key("coins");
    writer.Int(coins);
    writer.EndObject();
    return std::string(buffer.GetString(), buffer.GetSize());
}

bool QVGameManager::saveLevelData(std::function<void(bool saved)> saved) {
    // Written aside and renamed over the old file, so a crash mid-save keeps the old one;
    // on the disk writer's thread, and on disk before the game shows its next screen.
    const std::uint64_t save = ++levelDataSaves_;
    auto answered = std::make_shared<bool>(false);
    std::weak_ptr<int> alive = alive_;
    kite::DiskWriter::get()->write(levelDataPath(), levelDataText(),
                                   [this, alive, save, answered, saved = std::move(saved)](bool ok) {
                                       *answered = true;
                                       if (!alive.expired()) levelDataWritten(save, ok);
                                       if (saved) saved(ok);
                                   });
    // Answered already only when it ran at once; then the rewrite a failure makes has run too.
    return !*answered || !levelDataDirty_;
}

void QVGameManager::levelDataWritten(std::uint64_t save, bool ok) {
    levelDataAnswered_ = std::max(levelDataAnswered_, save);
    if (save != levelDataSaves_) return;  // a newer save is on its way: its answer tells
    if (ok) {
        levelDataDirty_ = false;
        levelDataFailures_ = 0;
        return;
    }
    levelDataDirty_ = true;
    if (++levelDataFailures_ == 1) QVLOG("could not write %s; progress kept in memory only", kLevelDataFile);
    // A manager signed out is no longer the game's: the next one reads the file.
    if (sharedManagerIfExists() != this) return;
    if (levelDataFailures_ == 1) {
        // At once, held: a purchase or finished level keeps its screen for this rewrite.
        saveLevelData();
        return;
    }
    // Failing still (disk full, directory gone): later frame starts try again, further and
    // further apart, so a failing disk is not written every frame.
    if (levelDataRetryQueued_) return;
    levelDataRetryQueued_ = true;
    std::weak_ptr<int> alive = alive_;
    kite::DiskWriter::get()->afterFrames(1 << std::min(8, levelDataFailures_ - 2), [this, alive] {
        if (alive.expired()) return;
        levelDataRetryQueued_ = false;
        // A save queued meanwhile answers for itself.
        if (!levelDataDirty_ || levelDataAnswered_ != levelDataSaves_ || sharedManagerIfExists() != this) return;
        saveLevelData();
    });
}

void QVGameManager::keepDamagedLevelData(const std::string& path) {
    std::string aside = path + kDamagedSuffix;
    // Tries the plain suffix, then ".1", ".2" and so on up to ".999", so earlier damaged copies
    // are kept. The test after the loop catches the case where even ".999" is taken, which the
    // rename could otherwise overwrite.
    for (int n = 1; kite::FileUtils::exists(aside) && n < 1000; ++n)
        aside = path + kDamagedSuffix + "." + std::to_string(n);
    if (kite::FileUtils::exists(aside) || std::rename(path.c_str(), aside.c_str()) != 0) {
        QVLOG("%s is damaged and could not be moved aside; starting from the defaults", kLevelDataFile);
        return;
    }
    // Without a slash find_last_of() gives npos, and npos + 1 wraps to 0, so the whole name is
    // logged.
    std::string shortName = aside.substr(aside.find_last_of('/') + 1);
    QVLOG("%s is damaged; kept as %s, starting from the defaults", kLevelDataFile, shortName.c_str());
}

void QVGameManager::reLoadLevelData() {
    coins = kStartingCoins;
    std::string path = levelDataPath();
    if (!kite::FileUtils::exists(path)) return;  // first start: defaults and 100 coins

    std::string text;
    rapidjson::Document doc;
    // Iterative: a file nested a hundred thousand deep must not exhaust the stack.
    if (kite::FileUtils::get()->readFile(path, text))
        doc.Parse<rapidjson::kParseIterativeFlag>(text.data(), text.size());
    if (text.empty() || doc.HasParseError() || !doc.IsObject()) {
        keepDamagedLevelData(path);
        return;
    }

    // Matched to the table by chapter name; whatever does not fit is skipped member by
    // member, so one bad entry costs only itself.
    int ignored = 0;
    auto chaptersIt = doc.FindMember("chapters");
    if (chaptersIt != doc.MemberEnd() && chaptersIt->value.IsArray()) {
        for (const rapidjson::Value& entry : chaptersIt->value.GetArray()) {
            if (!entry.IsObject()) { ++ignored; continue; }
            auto name = entry.FindMember("Name");
            ChapterType* chapter = nullptr;
            if (name != entry.MemberEnd() && name->value.IsString())
                chapter = getChapterDataForChapterName(
                    std::string(name->value.GetString(), name->value.GetStringLength()));
            auto levels = entry.FindMember("Levels");
            if (!chapter || levels == entry.MemberEnd() || !levels->value.IsArray()) { ++ignored; continue; }
            rapidjson::SizeType j = 0;
            for (const rapidjson::Value& stored : levels->value.GetArray()) {
                if (j >= static_cast<rapidjson::SizeType>(kLevelsPerChapter) || !stored.IsObject()) {
                    ++ignored;
                    ++j;
                    continue;
                }
                LevelRecord& level = chapter->levels[j++];
                auto stars = stored.FindMember("starCount");
                if (stars != stored.MemberEnd() && stars->value.IsInt() && stars->value.GetInt() >= 0 &&
                    stars->value.GetInt() <= 3)
                    level.starCount = stars->value.GetInt();
                else if (stars != stored.MemberEnd()) ++ignored;
                auto score = stored.FindMember("score");
                if (score != stored.MemberEnd() && score->value.IsInt())
                    level.score = score->value.GetInt();
                else if (score != stored.MemberEnd()) ++ignored;
                auto locked = stored.FindMember("isLocked");
                if (locked != stored.MemberEnd() && locked->value.IsBool())
                    level.isLocked = locked->value.GetBool();
                else if (locked != stored.MemberEnd()) ++ignored;
            }
        }
    } else {
        ++ignored;
    }
    auto coinsIt = doc.FindMember("coins");
    // A balance below zero is no balance the game can hold: it stays at the default.
    if (coinsIt != doc.MemberEnd() && coinsIt->value.IsInt() && coinsIt->value.GetInt() >= 0)
        coins = coinsIt->value.GetInt();
    else
        ++ignored;
    if (ignored > 0) QVLOG("%s: %d entries did not fit and were skipped", kLevelDataFile, ignored);
}
