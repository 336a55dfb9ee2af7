// Loading a level's questions from the chapter's question file: the game's real question
// banks, and broken files that must cost nothing but the level.

#include <gtest/gtest.h>

#include "Classes/QVChapterList.h"
#include "Classes/QVGameManager.h"
#include "game/support/GameTest.h"
#include "services/FileUtils.h"

namespace {

using qvtest::GameTest;

// Loads levels through the shared game manager and checks the fifteen question slots it fills,
// from full question banks, from fixtures and from broken files. load() sets the chapter, which
// decides the file name, as in "FractionQuestions.json", and passes a level index counted from 0,
// so index 2 is the entry called level 3. The resource root and search paths have to be set first,
// since they decide which file is found. The slots stay in the manager between loads, so some
// tests fill them with a good level first and then check that nothing of it is left.
const std::string kFixtures = std::string(QV_FIXTURES_DIR) + "/game/questions";
const std::string kBroken = std::string(QV_FIXTURES_DIR) + "/game/questions-broken";

class QuestionsTest : public GameTest {
protected:
    QVGameManager* manager() { return QVGameManager::sharedManager(); }
    bool load(const std::string& chapter, int level) {
        manager()->currentChapter = chapter;
        return manager()->loadAllQuestionsForLevel(level);
    }
    // Emptied slots remain in the list as empty strings, so the loop visits them and does not pass
    // for want of entries.
    void expectAllEmpty() {
        for (const auto& q : manager()->questions) {
            EXPECT_EQ(q.question, "");
            EXPECT_EQ(q.answerA, "");
            EXPECT_EQ(q.answerD, "");
            EXPECT_EQ(q.correctAnswer, "");
            EXPECT_EQ(q.imagePath, "");
        }
    }
};

// ---- The game's banks -----------------------------------------------------------

// Looks resources up as the game does: the "BaseResolution" directory first, then the root.
void useResourceRoot(const std::string& root) {
    kite::FileUtils::get()->setResourceRoot(root);
    kite::FileUtils::get()->setSearchPaths({"BaseResolution"});
}

// An empty path means the file was not found. The answer depends on the root and search paths set
// at that moment, so useResourceRoot() comes first.
bool hasBank(const char* chapter) {
    return !kite::FileUtils::get()->fullPathForFilename(std::string(chapter) + "Questions.json").empty();
}

// The generated banks when they are there, otherwise the bank among the fixtures.
std::string bankRoot() {
    // This root stays set even when the fixtures are returned, so the caller has to apply the
    // result with useResourceRoot(). A single bank found is enough to choose the generated ones;
    // gaps among them are then reported by the test.
    useResourceRoot(QV_RESOURCES_DIR);
    for (const auto& c : QVChapterList())
        if (hasBank(c.internalName)) return QV_RESOURCES_DIR;
    return kFixtures;
}

TEST_F(QuestionsTest, EveryLevelOfEveryBankLoadsFifteenPlayableQuestions) {
    const std::string banks = bankRoot();
    const bool generated = banks == QV_RESOURCES_DIR;
    useResourceRoot(banks);
    int chaptersFound = 0;
    for (const auto& chapter : QVChapterList()) {
        if (!hasBank(chapter.internalName)) {
            // The generated banks must be complete; the fixtures hold one chapter.
            EXPECT_FALSE(generated) << chapter.internalName << " has no question file";
            continue;
        }
        ++chaptersFound;
        for (int level = 0; level < 10; ++level) {
            // Adds the chapter and level to a failure message, which would otherwise not tell
            // which of the many loads went wrong.
            SCOPED_TRACE(std::string(chapter.internalName) + " level index " + std::to_string(level));
            ASSERT_TRUE(load(chapter.internalName, level));
            EXPECT_EQ(manager()->currentLevel, level);
            for (const auto& q : manager()->questions) {
                EXPECT_FALSE(q.question.empty());
                for (const std::string* a : {&q.answerA, &q.answerB, &q.answerC, &q.answerD}) EXPECT_FALSE(a->empty());
                // The quiz marks an answer right by exact text: the correct one must be offered once.
                int matches = (q.correctAnswer == q.answerA) + (q.correctAnswer == q.answerB) +
                              (q.correctAnswer == q.answerC) + (q.correctAnswer == q.answerD);
                // The four comparisons add up to the number of equal answers: 0 when the correct
                // text is misspelt, 2 when it is offered twice. Both fail.
                EXPECT_EQ(matches, 1) << q.question;
                // Picture files are looked up only for the generated banks; with the fixtures just
                // the name is loaded.
                if (!q.imagePath.empty() && generated) {
                    EXPECT_TRUE(kite::FileUtils::get()->isFileExist("Geometry Images/" + q.imagePath)) << q.imagePath;
                }
            }
        }
    }
    // Without this the test would pass when no chapter had a file at all.
    EXPECT_GE(chaptersFound, 1);
}

TEST_F(QuestionsTest, LevelThreeOfFractionFillsAllFifteenSlotsFromItsEntry) {
    kite::FileUtils::get()->setResourceRoot(kFixtures);
    ASSERT_TRUE(load("Fraction", 2));
    EXPECT_EQ(manager()->currentLevel, 2);
    for (int i = 0; i < 15; ++i) {
        const auto& q = manager()->questions[static_cast<std::size_t>(i)];
        // The denominator starts at 2. The first question is "3/2 halved?" with C = 3/4, the
        // correct answer; the fifth, i = 4, uses 3/6 and is the one with a picture.
        const int b = i + 2;
        EXPECT_EQ(q.question, "Level 3 question " + std::to_string(i + 1) + ": 3/" + std::to_string(b) + " halved?");
        EXPECT_EQ(q.answerA, "3/" + std::to_string(b));
        EXPECT_EQ(q.answerB, "4/" + std::to_string(b));
        EXPECT_EQ(q.answerC, "3/" + std::to_string(b * 2));
        EXPECT_EQ(q.answerD, "3/" + std::to_string(b + 1));
        EXPECT_EQ(q.correctAnswer, q.answerC);
        EXPECT_EQ(q.imagePath, i == 4 ? "fraction_pie.png" : "");
    }
}

TEST_F(QuestionsTest, FileIsFoundThroughTheSearchPaths) {
    // The root is the test's own directory, so the bank has to come through the search path added
    // next.
    kite::FileUtils::get()->setResourceRoot(dir_.path());
    kite::FileUtils::get()->addSearchPathFront(kFixtures);
    ASSERT_TRUE(load("Fraction", 9));
    // Index 9 is level 10. The numerator is the level's number and the first denominator is 2,
    // which gives 10/2.
    EXPECT_EQ(manager()->questions[0].question, "Level 10 question 1: 10/2 halved?");
}

// ---- Broken files -------------------------------------------------------------------

struct BrokenCase {
    const char* name;
    const char* chapter;
    // The index passed to load(), counted from 0; the cases include 10, one past the last level,
    // and -1.
    int level;
    const char* logged;  // part of the one log line
};

void PrintTo(const BrokenCase& c, std::ostream* os) { *os << c.name; }

class BrokenQuestionsTest : public QuestionsTest, public ::testing::WithParamInterface<BrokenCase> {};

TEST_P(BrokenQuestionsTest, LeaveEmptyQuestionsAndOneLogLine) {
    kite::FileUtils::get()->setResourceRoot(kBroken);
    // The good bank is searched first and the broken files come from the root, so one setup serves
    // both the load that must work and the one that must fail.
    kite::FileUtils::get()->addSearchPathFront(kFixtures);
    // Questions of an earlier level must not survive into the broken one.
    ASSERT_TRUE(load("Fraction", 0));
    // If the slots were already empty here, the check for emptiness after the failed load would
    // prove nothing.
    ASSERT_FALSE(manager()->questions[0].question.empty());
    // Cleared after the good load, so that the counts below belong to the broken one alone.
    clearLog();

    EXPECT_FALSE(load(GetParam().chapter, GetParam().level));
    // The level is taken over even though loading it failed.
    EXPECT_EQ(manager()->currentLevel, GetParam().level);
    expectAllEmpty();
    EXPECT_EQ(logLinesWith(GetParam().logged).size(), 1u);
    // Counts lines that mention a question file at all, so a second message with other wording
    // would be noticed too.
    EXPECT_EQ(logLinesWith("Questions.json").size(), 1u);
}

// An empty chapter leaves the bare file name "Questions.json". A level that is out of range, at
// either end, and a "levels" member of the wrong type end in the same message.
INSTANTIATE_TEST_SUITE_P(
    Files, BrokenQuestionsTest,
    ::testing::Values(BrokenCase{"MissingFile", "Nowhere", 0, "NowhereQuestions.json not found"},
                      BrokenCase{"EmptyChapter", "", 0, "question file Questions.json not found"},
                      BrokenCase{"NotJson", "NotJson", 0, "NotJsonQuestions.json does not parse"},
                      BrokenCase{"RootArray", "RootArray", 0, "RootArrayQuestions.json does not parse"},
                      BrokenCase{"LevelsNotArray", "LevelsNotArray", 0, "LevelsNotArrayQuestions.json has no level 0"},
                      BrokenCase{"LevelBeyondFile", "Fraction", 10, "FractionQuestions.json has no level 10"},
                      BrokenCase{"NegativeLevel", "Fraction", -1, "FractionQuestions.json has no level -1"},
                      BrokenCase{"QuestionsNotArray", "Short", 2, "level 2 has no question list"},
                      BrokenCase{"LevelNotObject", "Short", 3, "level 3 has no question list"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(QuestionsTest, ShortLevelFillsWhatItHasAndEmptiesTheRest) {
    kite::FileUtils::get()->setResourceRoot(kBroken);
    kite::FileUtils::get()->addSearchPathFront(kFixtures);
    // Fills all fifteen slots first, so the empty ones from index 3 on show that the short level
    // cleared them.
    ASSERT_TRUE(load("Fraction", 1));
    clearLog();
    // Three questions instead of fifteen still count as a successful load; the shortage is only
    // logged.
    ASSERT_TRUE(load("Short", 0));
    EXPECT_EQ(manager()->questions[0].question, "short 1");
    EXPECT_EQ(manager()->questions[2].question, "short 3");
    EXPECT_EQ(manager()->questions[2].correctAnswer, "2");
    for (std::size_t i = 3; i < 15; ++i) EXPECT_EQ(manager()->questions[i].question, "") << i;
    EXPECT_EQ(logLinesWith("level 0 has 3 questions").size(), 1u);
}

TEST_F(QuestionsTest, WrongTypedMembersAndEntriesBecomeEmpty) {
    kite::FileUtils::get()->setResourceRoot(kBroken);
    // A wrong type costs no more than its own place: a bad entry empties one slot, a bad member
    // one field, and the load still succeeds.
    ASSERT_TRUE(load("Short", 1));
    const auto& q = manager()->questions;
    EXPECT_EQ(q[0].question, "typed 1");
    EXPECT_EQ(q[1].question, "");  // the entry is a number
    EXPECT_EQ(q[2].question, "");  // 42
    EXPECT_EQ(q[2].answerA, "a");
    EXPECT_EQ(q[2].answerB, "");   // null
    EXPECT_EQ(q[2].answerC, "");   // array
    EXPECT_EQ(q[2].answerD, "d");
    EXPECT_EQ(q[2].correctAnswer, "a");
    EXPECT_EQ(q[2].imagePath, "");  // absent
}

TEST_F(QuestionsTest, LongLevelKeepsTheFirstFifteen) {
    kite::FileUtils::get()->setResourceRoot(kBroken);
    clearLog();
    ASSERT_TRUE(load("Long", 0));
    EXPECT_EQ(manager()->questions[0].question, "long 1");
    // Of 17 questions, indices 0 to 14 are kept and the last two dropped. The log line gives the
    // number found, not the number kept.
    EXPECT_EQ(manager()->questions[14].question, "long 15");
    EXPECT_EQ(logLinesWith("level 0 has 17 questions").size(), 1u);
}

}  // namespace
