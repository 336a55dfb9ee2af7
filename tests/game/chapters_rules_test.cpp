// The chapter table: defaults, names, stars, unlocking and the lookups screens use.

#include <gtest/gtest.h>

#include "Classes/QVChapterList.h"
#include "Classes/QVGameManager.h"
#include "game/support/GameTest.h"
#include "services/FileUtils.h"

namespace {

using qvtest::GameTest;

// The chapters in play order: internal name, display name, selection picture.
const std::vector<std::array<std::string, 3>> kExpectedChapters = {
    {"Addition", "ADDITION", "Chapter_select_screen/addition.png"},
    {"Subtraction", "SUBTRACTION", "Chapter_select_screen/subtraction.png"},
    {"Multiplication", "MULTIPLICATION", "Chapter_select_screen/multiplication.png"},
    {"Division", "DIVISION", "Chapter_select_screen/division.png"},
    {"MixBag1", "MIXED BAG 1", "Chapter_select_screen/mix_bag_1.png"},
    {"MixBag2", "MIXED BAG 2", "Chapter_select_screen/mix_bag_2.png"},
    {"Decimal", "DECIMALS", "Chapter_select_screen/decimals.png"},
    {"Fraction", "FRACTIONS", "Chapter_select_screen/fractions.png"},
    {"Algebra", "ALGEBRA", "Chapter_select_screen/algebra.png"},
    {"Measurement", "MEASUREMENTS", "Chapter_select_screen/measurements.png"},
    {"Roots", "ROOTS", "Chapter_select_screen/roots.png"},
    {"Geometry", "GEOMETRY", "Chapter_select_screen/geometry.png"},
    {"Percentage", "PERCENTAGE", "Chapter_select_screen/percentage.png"},
    {"Ratio", "RATIO", "Chapter_select_screen/ratio.png"},
    {"Exponent", "EXPONENTS", "Chapter_select_screen/exponents.png"},
    {"Sequence", "SEQUENCES", "Chapter_select_screen/sequences.png"},
};

// Fixture for the rules of play. Tests record results through finish() and read them back through
// level() or the manager's own lookups. Level numbers are 0-based indexes here, so index 9 is the
// tenth level.
class ChapterTest : public GameTest {
protected:
    QVGameManager* manager() { return QVGameManager::sharedManager(); }
    // Plays `level` (0-based) of `chapter` to `score`.
    void finish(const std::string& chapter, int level, int score) {
        // Assigns the field directly, so a test can also name a chapter that does not exist and
        // see how the score is handled.
        manager()->currentChapter = chapter;
        manager()->currentLevel = level;
        manager()->setCurrentLevelScore(score);
    }
    // The chapter must exist, because the lookup returns null for an unknown name and the result
    // is dereferenced unchecked. The reference points into the manager's table; a bad index
    // throws.
    const QVGameManager::LevelRecord& level(const std::string& chapter, int index) {
        return manager()->getChapterDataForChapterName(chapter)->levels.at(static_cast<std::size_t>(index));
    }
};

TEST_F(ChapterTest, ChapterListHasTheSixteenChaptersInOrder) {
    const auto& list = QVChapterList();
    // Stops the test on a wrong size, since the loop indexes the expected list by the position in
    // the real one.
    ASSERT_EQ(list.size(), kExpectedChapters.size());
    for (std::size_t i = 0; i < list.size(); ++i) {
        EXPECT_EQ(list[i].internalName, kExpectedChapters[i][0]);
        EXPECT_EQ(list[i].displayName, kExpectedChapters[i][1]);
        EXPECT_EQ(list[i].buttonPicture, kExpectedChapters[i][2]);
    }
}

TEST_F(ChapterTest, FreshTableOpensLevelsOneToFiveOfEveryChapter) {
    const auto& chapters = manager()->chapters;
    ASSERT_EQ(chapters.size(), 16u);
    for (std::size_t i = 0; i < chapters.size(); ++i) {
        EXPECT_EQ(chapters[i].name, kExpectedChapters[i][0]);
        for (int j = 0; j < 10; ++j) {
            const auto& l = chapters[i].levels[static_cast<std::size_t>(j)];
            EXPECT_EQ(l.starCount, 0);
            EXPECT_EQ(l.score, 0);
            // The first locked index is 5, which the message reports as level 6. The table and
            // isLevelLocked() are checked side by side so that they cannot drift apart.
            EXPECT_EQ(l.isLocked, j >= 5) << chapters[i].name << " level " << j + 1;
            EXPECT_EQ(manager()->isLevelLocked(j, chapters[i].name), j >= 5);
        }
    }
}

TEST_F(ChapterTest, InitChapterArrayRestoresTheDefaults) {
    finish("Roots", 2, 2500);
    // Resets the table in memory, score and stars included, without a new manager.
    manager()->initChapterArray();
    EXPECT_EQ(level("Roots", 2).score, 0);
    EXPECT_EQ(level("Roots", 2).starCount, 0);
    EXPECT_TRUE(level("Roots", 5).isLocked);
}

TEST_F(ChapterTest, StarsFollowTheScoreThresholds) {
    struct Case {
        // The values sit on both sides of each threshold: 299 and 300, 999 and 1000, 1999 and
        // 2000. Each threshold itself belongs to the higher star count.
        int score, stars;
    } cases[] = {{-5, 0}, {0, 0}, {299, 0}, {300, 1}, {999, 1}, {1000, 2}, {1999, 2}, {2000, 3}, {2500, 3}};
    for (const Case& c : cases) {
        EXPECT_EQ(QVGameManager::starsForScore(c.score), c.stars) << c.score;
        // Recorded through a fresh table each time so that only the new score counts.
        manager()->initChapterArray();
        finish("Algebra", 3, c.score);
        EXPECT_EQ(level("Algebra", 3).starCount, c.stars) << c.score;
    }
}

TEST_F(ChapterTest, BelowThreeHundredRecordsScoreButKeepsNextLevelLocked) {
    // Index 5 is used because the level after it starts locked. After a lower index the next level
    // would be open already and the test would prove nothing.
    finish("Decimal", 5, 299);
    EXPECT_EQ(level("Decimal", 5).score, 299);
    EXPECT_EQ(level("Decimal", 5).starCount, 0);
    EXPECT_TRUE(level("Decimal", 6).isLocked);
    EXPECT_TRUE(manager()->isLevelLocked(6, "Decimal"));

    // One point more is a new best and reaches the first star, which opens index 6.
    finish("Decimal", 5, 300);
    EXPECT_EQ(level("Decimal", 5).score, 300);
    EXPECT_EQ(level("Decimal", 5).starCount, 1);
    EXPECT_FALSE(level("Decimal", 6).isLocked);
    // A pass opens one level, not the rest of the chapter.
    EXPECT_TRUE(level("Decimal", 7).isLocked);
    // Other chapters are untouched.
    EXPECT_TRUE(level("Fraction", 6).isLocked);
}

TEST_F(ChapterTest, LowerOrEqualScoreChangesNothingAndWritesNothing) {
    finish("Ratio", 1, 1200);
    const std::string file = dir_.file("activegames.json");
    ASSERT_TRUE(kite::FileUtils::exists(file));
    // With the file from the first result gone, any later save would bring it back, so its absence
    // at the end shows that nothing was written.
    std::remove(file.c_str());

    finish("Ratio", 1, 900);
    // The equal score is tried as well as the lower one: a result has to beat the stored score to
    // count.
    finish("Ratio", 1, 1200);
    EXPECT_EQ(level("Ratio", 1).score, 1200);
    EXPECT_EQ(level("Ratio", 1).starCount, 2);
    EXPECT_FALSE(kite::FileUtils::exists(file));
}

TEST_F(ChapterTest, StarsNeverGoDownAndAPassedLevelKeepsTheNextOpen) {
    finish("Geometry", 4, 2100);
    // On its own 50 points would earn no star and open nothing. The earlier 2100 has to keep both
    // its three stars and the open level.
    finish("Geometry", 4, 50);
    EXPECT_EQ(level("Geometry", 4).starCount, 3);
    EXPECT_FALSE(level("Geometry", 5).isLocked);
}

TEST_F(ChapterTest, NewBestOnTheLastLevelUnlocksNothing) {
    // Index 9 has no level after it, so the unlock step must stop at the end of the chapter.
    finish("Sequence", 9, 2500);
    EXPECT_EQ(level("Sequence", 9).score, 2500);
    EXPECT_EQ(level("Sequence", 9).starCount, 3);
    for (const auto& chapter : manager()->chapters) {
        if (chapter.name != "Sequence") {
            EXPECT_EQ(chapter.levels[0].score, 0);
        }
    }
    EXPECT_EQ(level("Subtraction", 0).score, 0);  // nothing spilled into the next chapter
    EXPECT_TRUE(manager()->isChapterCleared(9, "Sequence"));
}

TEST_F(ChapterTest, ScoreForAnUnknownChapterOrLevelIsIgnored) {
    finish("NoSuchChapter", 2, 1500);
    // Index 10 is one past the last level and -1 is before the first. Both have to be rejected
    // before the table is touched.
    finish("Addition", 10, 1500);
    finish("Addition", -1, 1500);
    for (const auto& chapter : manager()->chapters)
        for (const auto& l : chapter.levels) EXPECT_EQ(l.score, 0);
    // An ignored score does not trigger a save either.
    EXPECT_FALSE(kite::FileUtils::exists(dir_.file("activegames.json")));
}

TEST_F(ChapterTest, LevelTenIsNeverLockedUnknownLevelsAre) {
    for (const auto& c : kExpectedChapters) EXPECT_FALSE(manager()->isLevelLocked(10, c[0]));
    // Index 10 is answered before the chapter is looked up, so even an unknown name gives "not
    // locked". A caller asking about the level after the last one must not take this as proof that
    // such a level exists.
    EXPECT_FALSE(manager()->isLevelLocked(10, "NoSuchChapter"));
    EXPECT_TRUE(manager()->isLevelLocked(11, "Addition"));
    EXPECT_TRUE(manager()->isLevelLocked(-1, "Addition"));
    // For an ordinary index, a chapter that cannot be found counts as locked.
    EXPECT_TRUE(manager()->isLevelLocked(0, "NoSuchChapter"));
}

TEST_F(ChapterTest, ChapterClearedExactlyWhenTheTenthLevelHasAStar) {
    for (const auto& c : kExpectedChapters) EXPECT_FALSE(manager()->isChapterCleared(9, c[0]));
    // A score of 299 is recorded but earns no star, so the chapter stays uncleared; 300 earns the
    // first star and clears it.
    finish("Exponent", 9, 299);
    EXPECT_FALSE(manager()->isChapterCleared(9, "Exponent"));
    finish("Exponent", 9, 300);
    EXPECT_TRUE(manager()->isChapterCleared(9, "Exponent"));
    EXPECT_FALSE(manager()->isChapterCleared(9, "Percentage"));
    // The index passed in matters: 10 gives false although the chapter has just been cleared at
    // index 9.
    EXPECT_FALSE(manager()->isChapterCleared(10, "Exponent"));
    EXPECT_FALSE(manager()->isChapterCleared(9, "exponent"));
}

TEST_F(ChapterTest, ChapterLookupIsExactAndCaseSensitive) {
    for (std::size_t i = 0; i < kExpectedChapters.size(); ++i)
        EXPECT_EQ(manager()->getChapterDataForChapterName(kExpectedChapters[i][0]), &manager()->chapters[i]);
    // No lower-casing and no trimming: a wrong first letter, a trailing space and an empty name
    // all give null, so callers have to check the result.
    EXPECT_EQ(manager()->getChapterDataForChapterName("addition"), nullptr);
    EXPECT_EQ(manager()->getChapterDataForChapterName("Addition "), nullptr);
    EXPECT_EQ(manager()->getChapterDataForChapterName(""), nullptr);

    manager()->setCurrentChapter("Measurement");
    EXPECT_EQ(manager()->currentChapter, "Measurement");
    // Measurement is the tenth chapter, hence index 9. The addresses are compared because the
    // lookup returns the manager's own entry, not a copy, and changes made through it reach the
    // table.
    EXPECT_EQ(manager()->getChapterData(), &manager()->chapters[9]);
    manager()->setCurrentChapter("Unknown");
    // An unknown name does not leave the earlier chapter in effect: the lookup now finds nothing.
    EXPECT_EQ(manager()->getChapterData(), nullptr);
}

TEST_F(ChapterTest, DisplayNameOfTheCurrentChapter) {
    for (const auto& c : kExpectedChapters) {
        manager()->currentChapter = c[0];
        EXPECT_EQ(manager()->getChapterName(), c[1]);
    }
    // This name has a display text although it is not one of the sixteen chapters.
    manager()->currentChapter = "TimeSpeedDistance";
    EXPECT_EQ(manager()->getChapterName(), "TIME,SPEED,DISTANCE");
    // Display names are not accepted as input, and anything unknown gives an empty string rather
    // than a default.
    for (const char* other : {"", "ADDITION", "Mixed Bag 1", "4"}) {
        manager()->currentChapter = other;
        EXPECT_EQ(manager()->getChapterName(), "") << other;
    }
}

// The topic comes from the challenge's categoryId, compared as a whole string: "04" is not "4" and
// "1111" is not "111". Anything unmatched gives "Mixed Bag 1". The mixed bags are spelt here in
// mixed case, unlike the capitals of the chapter list, so the two sets of names cannot be compared
// directly.
TEST_F(ChapterTest, DisplayNameOfTheActiveChallengesTopic) {
    struct Case {
        const char* id;
        const char* name;
    } cases[] = {{"4", "ADDITION"},     {"5", "SUBTRACTION"}, {"7", "MULTIPLICATION"}, {"8", "DIVISION"},
                 {"10", "FRACTIONS"},   {"11", "DECIMALS"},   {"12", "ALGEBRA"},       {"14", "PERCENTAGE"},
                 {"15", "RATIO"},       {"16", "GEOMETRY"},   {"17", "EXPONENTS"},     {"18", "ROOTS"},
                 {"19", "SEQUENCES"},   {"20", "MEASUREMENTS"}, {"111", "Mixed Bag 2"}, {"9", "Mixed Bag 1"},
                 {"", "Mixed Bag 1"},   {"1", "Mixed Bag 1"}, {"04", "Mixed Bag 1"},   {"1111", "Mixed Bag 1"}};
    Challenge* challenge = Challenge::create();
    manager()->activeChallenge = challenge;
    for (const Case& c : cases) {
        // Changes the challenge that the manager already holds, so each call must read the id
        // afresh.
        challenge->categoryId = c.id;
        EXPECT_EQ(manager()->getChapterNameForselectedChapterId(), c.name) << c.id;
    }
    // Having no active challenge is allowed and gives the same default as an unknown id.
    manager()->activeChallenge = nullptr;
    EXPECT_EQ(manager()->getChapterNameForselectedChapterId(), "Mixed Bag 1");
}

}  // namespace
