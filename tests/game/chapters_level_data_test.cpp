// The progress file "activegames.json": its exact text, the round trip through a new
// manager, and what happens with damaged, partial and unwritable files.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <stdexcept>

#include "Classes/QVGameManager.h"
#include "game/support/GameTest.h"
#include "services/FileUtils.h"

namespace {

using qvtest::GameTest;

// These sixteen names stand in the order the manager's table is expected to have: fresh() fills
// its chapters from this list, and both text() and expectTable compare by position. Swapping two
// names, or adding one here alone, makes the exact-text and table comparisons fail.
const char* const kNames[16] = {"Addition", "Subtraction", "Multiplication", "Division", "MixBag1",  "MixBag2",
                                "Decimal",  "Fraction",    "Algebra",        "Measurement", "Roots", "Geometry",
                                "Percentage", "Ratio",     "Exponent",       "Sequence"};

// The defaults describe a level nobody has played: no stars, no score, locked. Member order
// matters, because the tests assign with braces, as in {3, 2000, false} for stars, score and lock.
struct Level {
    int starCount = 0;
    int score = 0;
    bool isLocked = true;
};

// What the table should hold: built from the rules, independent of the code under test.
struct Table {
    // A vector of pairs rather than a map, because chapter order is part of what is checked; a map
    // would sort "Algebra" ahead of "Addition"'s neighbours and change the text.
    std::vector<std::pair<std::string, std::vector<Level>>> chapters;
    int coins = 100;

    // Gives each chapter ten levels, with indexes 0 to 4 open and 5 to 9 locked. Tests start from
    // this table and change only the entries they expect to differ, so an unexpected change
    // anywhere else is caught too.
    static Table fresh() {
        Table t;
        for (const char* name : kNames) {
            std::vector<Level> levels(10);
            for (int j = 0; j < 5; ++j) levels[static_cast<std::size_t>(j)].isLocked = false;
            t.chapters.emplace_back(name, levels);
        }
        return t;
    }
    // Returns a reference, so a test can overwrite a whole level or a single member. Level indexes
    // count from 0. A misspelt chapter name or an index outside 0 to 9 throws and fails the test
    // instead of quietly leaving the expectation unchanged.
    Level& at(const std::string& name, int j) {
        for (auto& c : chapters)
            if (c.first == name) return c.second.at(static_cast<std::size_t>(j));
        throw std::out_of_range(name);
    }
    // The file as the pretty writer lays it out: one member per line, four spaces a level.
    std::string text() const {
        // Turns a nesting depth into spaces: pad(3) gives 12, the indent of "Name" and "Levels".
        auto pad = [](int depth) { return std::string(static_cast<std::size_t>(depth) * 4, ' '); };
        std::string s = "{\n" + pad(1) + "\"chapters\": [\n";
        for (std::size_t i = 0; i < chapters.size(); ++i) {
            s += pad(2) + "{\n";
            s += pad(3) + "\"Name\": \"" + chapters[i].first + "\",\n";
            s += pad(3) + "\"Levels\": [\n";
            const auto& levels = chapters[i].second;
            for (std::size_t j = 0; j < levels.size(); ++j) {
                s += pad(4) + "{\n";
                s += pad(5) + "\"starCount\": " + std::to_string(levels[j].starCount) + ",\n";
                s += pad(5) + "\"score\": " + std::to_string(levels[j].score) + ",\n";
                s += pad(5) + "\"isLocked\": " + (levels[j].isLocked ? "true" : "false") + "\n";
                // JSON allows no comma after the last element, so with ten levels the indexes 0 to
                // 8 get one and index 9 does not. The chapters below follow the same rule.
                s += pad(4) + "}" + (j + 1 < levels.size() ? "," : "") + "\n";
            }
            s += pad(3) + "]\n";
            s += pad(2) + "}" + (i + 1 < chapters.size() ? "," : "") + "\n";
        }
        // The text ends at the closing brace with no newline after it; since files are compared as
        // whole strings, even one extra byte would fail.
        s += pad(1) + "],\n" + pad(1) + "\"coins\": " + std::to_string(coins) + "\n}";
        return s;
    }
};

class LevelDataTest : public GameTest {
protected:
    QVGameManager* manager() { return QVGameManager::sharedManager(); }
    // Chapter and level have to be set before the score, since setCurrentLevelScore is given only
    // the number and relies on them for its place in the table.
    void finish(const std::string& chapter, int level, int score) {
        manager()->currentChapter = chapter;
        manager()->currentLevel = level;
        manager()->setCurrentLevelScore(score);
    }
    // A new manager, as after a sign-out.
    QVGameManager* reopen() {
        // Pending requests are finished while the old manager still exists, and only then is it
        // purged. Use the returned pointer afterwards, not one fetched before this call.
        finishPendingRequests();
        QVGameManager::purgeSharedManager();
        return manager();
    }
    // Compares the manager's table with the expected one by position. The size check is an ASSERT
    // because the loops index both tables; it leaves only this helper, so the calling test still
    // runs on.
    void expectTable(const Table& t) {
        ASSERT_EQ(manager()->chapters.size(), t.chapters.size());
        for (std::size_t i = 0; i < t.chapters.size(); ++i) {
            const auto& have = manager()->chapters[i];
            EXPECT_EQ(have.name, t.chapters[i].first);
            for (std::size_t j = 0; j < 10; ++j) {
                // Adds chapter and index to any failure message, which would otherwise not tell
                // which of the 160 levels differs.
                SCOPED_TRACE(have.name + " level index " + std::to_string(j));
                EXPECT_EQ(have.levels[j].starCount, t.chapters[i].second[j].starCount);
                EXPECT_EQ(have.levels[j].score, t.chapters[i].second[j].score);
                EXPECT_EQ(have.levels[j].isLocked, t.chapters[i].second[j].isLocked);
            }
        }
        EXPECT_EQ(manager()->coins, t.coins);
    }
    std::vector<std::string> filesInDir() const {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(dir_.path()))
            names.push_back(e.path().filename().string());
        // directory_iterator promises no order, so the names are sorted to make comparisons
        // repeatable.
        std::sort(names.begin(), names.end());
        return names;
    }
};

TEST_F(LevelDataTest, FreshTableIsWrittenInTableOrderWithFourSpaceIndent) {
    ASSERT_TRUE(manager()->saveLevelData());
    EXPECT_EQ(readFile("activegames.json"), Table::fresh().text());
}

TEST_F(LevelDataTest, NewBestIsSavedAtOnceWithStarsUnlockAndCoins) {
    manager()->coins = 250;
    // Index 4 is the last level open at the start, so this score of 2000 has a visible effect on
    // index 5, which goes from locked to open. The coins set just before reach the file through
    // the same save.
    finish("Fraction", 4, 2000);
    Table expected = Table::fresh();
    expected.at("Fraction", 4) = {3, 2000, false};
    expected.at("Fraction", 5).isLocked = false;
    expected.coins = 250;
    EXPECT_EQ(readFile("activegames.json"), expected.text());
}

TEST_F(LevelDataTest, SaveReplacesTheFileAndLeavesNoTemporaryFiles) {
    finish("Addition", 0, 400);
    // The second finish writes over a file that already exists, so replacing is tested as well as
    // creating.
    finish("Addition", 1, 1400);
    Table expected = Table::fresh();
    expected.at("Addition", 0) = {1, 400, false};
    expected.at("Addition", 1) = {2, 1400, false};
    EXPECT_EQ(readFile("activegames.json"), expected.text());
    EXPECT_EQ(filesInDir(), std::vector<std::string>{"activegames.json"});
}

TEST_F(LevelDataTest, ReloadInAFreshManagerReproducesTableAndCoins) {
    Table expected = Table::fresh();
    finish("MixBag2", 5, 999);
    expected.at("MixBag2", 5) = {1, 999, true};  // a score does not open its own level
    expected.at("MixBag2", 6).isLocked = false;
    // Index 9 is the last level of its chapter, so there is no next one to open; only its own
    // stars and score change.
    finish("Sequence", 9, 2500);
    expected.at("Sequence", 9) = {3, 2500, true};
    // With 999 above earning one star and 1000 here earning two, the pair pins the boundary
    // between them.
    finish("Addition", 2, 1000);
    expected.at("Addition", 2) = {2, 1000, false};
    manager()->chapters[3].levels[0].isLocked = true;  // whatever the table holds is what comes back
    expected.at("Division", 0).isLocked = true;
    manager()->coins = 4321;
    expected.coins = 4321;
    ASSERT_TRUE(manager()->saveLevelData());

    reopen();
    expectTable(expected);
}

TEST_F(LevelDataTest, CoinsCreditedAfterTheLastSaveAreGoneAfterSignOut) {
    manager()->coins = 300;
    ASSERT_TRUE(manager()->saveLevelData());
    manager()->logCoinPurchases = true;
    manager()->updateCoinsCount(1000);
    EXPECT_EQ(manager()->coins, 1300);
    // The new manager reads 300, not 1300, so neither the credit nor the purge wrote the file.
    EXPECT_EQ(reopen()->coins, 300);
}

TEST_F(LevelDataTest, FileIsMatchedToTheTableByName) {
    // The file names two of the sixteen chapters, in the reverse of table order. Loading by
    // position would put the 1500 of "Sequence" into "Addition".
    writeFile("activegames.json", R"({
        "chapters": [
            {"Name": "Sequence", "Levels": [{"starCount": 2, "score": 1500, "isLocked": false}]},
            {"Name": "Addition", "Levels": [{"starCount": 1, "score": 700, "isLocked": false},
                                            {"starCount": 0, "score": 0, "isLocked": true}]}
        ],
        "coins": 55
    })");
    Table expected = Table::fresh();
    expected.at("Sequence", 0) = {2, 1500, false};
    expected.at("Addition", 0) = {1, 700, false};
    // Index 1 is open by default, so this shows that a lock stored in the file wins over the
    // default. Levels and chapters the file leaves out keep theirs.
    expected.at("Addition", 1).isLocked = true;
    expected.coins = 55;
    expectTable(expected);
}

TEST_F(LevelDataTest, PartialFileLoadsWhatFitsAndSkipsTheRest) {
    std::string levels12;
    // Twelve levels for a table that holds ten: scores 300 to 309 are loaded, and 310 and 311 have
    // no place.
    for (int j = 0; j < 12; ++j)
        levels12 += std::string(j ? "," : "") + "{\"starCount\": 1, \"score\": " + std::to_string(300 + j) +
                    ", \"isLocked\": false}";
    writeFile("activegames.json", R"({
        "chapters": [
            {"Name": "Atlantis", "Levels": [{"starCount": 3, "score": 2000, "isLocked": false}]},
            {"Name": "Roots", "Levels": [)" + levels12 + R"(]},
            {"Name": "Ratio", "Levels": [
                {"starCount": "2", "score": 1200, "isLocked": false},
                {"starCount": 2, "score": 12.5, "isLocked": 0},
                {"starCount": 7, "score": -4, "isLocked": null},
                "not a level",
                {"score": 1999}
            ]},
            {"Name": 12, "Levels": []},
            {"Levels": [{"starCount": 3}]},
            {"Name": "Geometry", "Levels": {"starCount": 3}},
            "not a chapter"
        ],
        "coins": 80
    })");
    clearLog();
    Table expected = Table::fresh();
    for (int j = 0; j < 10; ++j) expected.at("Roots", j) = {1, 300 + j, false};
    expected.at("Ratio", 0) = {0, 1200, false};   // stars of the wrong type skipped
    expected.at("Ratio", 1) = {2, 0, false};      // score and lock of the wrong type skipped
    expected.at("Ratio", 2) = {0, -4, false};     // impossible star count skipped
    // The string at index 3 is skipped but still takes up its position, so 1999 lands at index 4
    // and not at 3.
    expected.at("Ratio", 4) = {0, 1999, false};   // members that are absent keep their default
    expected.coins = 80;
    expectTable(expected);
    // Many entries were skipped, yet the log gets a single line for the whole file.
    EXPECT_EQ(logLinesWith("did not fit").size(), 1u);
    // Nothing was moved aside: this file was readable.
    EXPECT_TRUE(kite::FileUtils::exists(dir_.file("activegames.json")));
    EXPECT_FALSE(kite::FileUtils::exists(dir_.file("activegames.json.damaged")));
}

TEST_F(LevelDataTest, MissingOrWrongTypedCoinsGiveTheStartingBalance) {
    // The empty tail leaves "coins" out altogether; the others give a string, a fraction, null and
    // a negative number. The score of 450 must still load each time, so bad coins do not discard
    // the rest of the file.
    for (const char* tail : {"", R"(, "coins": "500")", R"(, "coins": 12.5)", R"(, "coins": null)", R"(, "coins": -5)"}) {
        writeFile("activegames.json", std::string(R"({"chapters": [{"Name": "Addition", "Levels": [{"score": 450}]}])") +
                                          tail + "}");
        QVGameManager* m = reopen();
        EXPECT_EQ(m->coins, 100) << tail;
        EXPECT_EQ(m->chapters[0].levels[0].score, 450) << tail;
    }
}

struct DamagedCase {
    const char* name;
    std::string content;
};

// GoogleTest finds this through the parameter's namespace and prints just the case name, keeping
// raw contents such as NUL bytes out of the test output.
void PrintTo(const DamagedCase& c, std::ostream* os) { *os << c.name; }

class DamagedLevelDataTest : public LevelDataTest, public ::testing::WithParamInterface<DamagedCase> {};

TEST_P(DamagedLevelDataTest, IsKeptAsideAndPlayStartsFromTheDefaults) {
    writeFile("activegames.json", GetParam().content);
    // The log is cleared before expectTable fetches the manager, so the single line counted below
    // comes from this load.
    clearLog();
    expectTable(Table::fresh());
    EXPECT_EQ(logLinesWith("activegames.json is damaged; kept as activegames.json.damaged").size(), 1u);
    EXPECT_FALSE(kite::FileUtils::exists(dir_.file("activegames.json")));
    EXPECT_EQ(readFile("activegames.json.damaged"), GetParam().content);

    // Playing on writes a new file and leaves the damaged one alone.
    finish("Percentage", 0, 500);
    EXPECT_TRUE(kite::FileUtils::exists(dir_.file("activegames.json")));
    EXPECT_EQ(readFile("activegames.json.damaged"), GetParam().content);
}

// An empty file counts as damaged, unlike a missing one. Some cases hold valid JSON with the wrong
// root, and "TwoDocuments" starts with a good object, whose 5 coins must not be taken. "Binary"
// passes its length, 8 bytes plus 3 NULs, because a plain C string would end at the first NUL. The
// names become part of the test names, so they must stay unique and free of spaces and
// punctuation.
INSTANTIATE_TEST_SUITE_P(
    Files, DamagedLevelDataTest,
    ::testing::Values(DamagedCase{"Truncated", R"({"chapters": [{"Name": "Addition", "Levels": [{"starCount": 3,)"},
                      DamagedCase{"Empty", ""},
                      DamagedCase{"RootArray", R"([{"Name": "Addition"}])"},
                      DamagedCase{"RootString", R"("coins")"},
                      DamagedCase{"Binary", std::string("\x89PNG\r\n\x1a\n\0\0\0", 11)},
                      DamagedCase{"TwoDocuments", R"({"coins": 5}{"coins": 6})"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(LevelDataTest, ASecondDamagedFileDoesNotReplaceTheFirst) {
    writeFile("activegames.json", "first damage");
    // Fetching the manager is what loads the file and moves the first damage aside, which frees
    // the name for the second.
    manager();
    reopen();  // nothing to load now
    writeFile("activegames.json", "second damage");
    reopen();
    EXPECT_EQ(readFile("activegames.json.damaged"), "first damage");
    EXPECT_EQ(readFile("activegames.json.damaged.1"), "second damage");
    EXPECT_EQ(manager()->coins, 100);
}

TEST_F(LevelDataTest, UnwritableFileIsReportedInTheLogAndTheTableStays) {
    manager()->coins = 640;
    // A directory where the file should be: it cannot be replaced.
    std::filesystem::create_directory(dir_.file("activegames.json"));
    clearLog();
    EXPECT_FALSE(manager()->saveLevelData());
    EXPECT_EQ(logLinesWith("could not write activegames.json").size(), 1u);
    EXPECT_EQ(manager()->coins, 640);
    // The failed save must not clear the directory out of its way.
    EXPECT_TRUE(std::filesystem::is_directory(dir_.file("activegames.json")));
}

// A failed save is not forgotten: once the file can be written again, a frame start writes
// what is in memory then, with no other save needed; each answer is the write's own.
TEST_F(LevelDataTest, AFailedSaveIsWrittenAgainAtAFrameStartOnceTheFileCanBe) {
    manager()->coins = 640;
    // A non-empty directory in the file's place: the rename over it fails.
    std::filesystem::create_directories(dir_.file("activegames.json") + "/blocker");
    clearLog();
    std::vector<bool> answers;
    EXPECT_FALSE(manager()->saveLevelData([&](bool saved) { answers.push_back(saved); }));
    // The callback has already run when saveLevelData returns, so the answer can be checked
    // without running a frame.
    EXPECT_EQ(answers, std::vector<bool>{false});
    runFrames(5);  // the rewrites fail too
    EXPECT_TRUE(std::filesystem::is_directory(dir_.file("activegames.json")));
    EXPECT_EQ(logLinesWith("could not write activegames.json").size(), 1u) << "logged once, not per rewrite";

    std::filesystem::remove_all(dir_.file("activegames.json"));
    // Changed with no save call: finding 700 in the file rather than 640 proves that the rewrite
    // takes the current table, not the text that failed earlier.
    manager()->coins = 700;
    ASSERT_TRUE(runFramesUntil([&] { return std::filesystem::is_regular_file(dir_.file("activegames.json")); }));
    Table t = Table::fresh();
    t.coins = 700;
    EXPECT_EQ(readFile("activegames.json"), t.text());
    EXPECT_TRUE(manager()->saveLevelData([&](bool saved) { answers.push_back(saved); }));
    // Just two answers after all those frames: the rewrites, failed or successful, did not call
    // the first callback again, and the true belongs to the second save.
    EXPECT_EQ(answers, (std::vector<bool>{false, true}));
}

}  // namespace
