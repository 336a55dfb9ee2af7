// The level-completed and chapter-completed screens: what a result records and shows
// (stars, best score, unlock, counts, the points count-up), where their buttons lead (next
// level, replay, next chapter and their messages, the same message from every screen that
// starts a level whose question file is too short), the links they open and the events
// they log, and the badge animation.

#include <gtest/gtest.h>

#include <fstream>
#include <initializer_list>
#include <typeinfo>
#include <utility>
#include <vector>

#include "services/FileUtils.h"
#include "services/KeyValueStore.h"
#include "widgets/ParticleSystem.h"

#include "Classes/GameApp.h"
#include "Classes/LayoutMetrics.h"
#include "Classes/QVChapterCompletedscene.h"
#include "Classes/QVKeys.h"
#include "Classes/QVLevelCompletedScene.h"
#include "Classes/QVLevelSelectionScene.h"
#include "Classes/QVLoadingScene.h"
#include "Classes/QVSettings.h"
#include "game/quiz_fixture.h"

using namespace kite;
using qvtest::endsWith;
using qvtest::QuizTest;

namespace {

// Fixture for the level result screen, and the base of the chapter, short-file, second-tap and
// layout fixtures below. Levels are 0-based in the manager and in these helpers but 1-based in
// text: currentLevel 4 is the one titled "LEVEL 5".
class LevelCompleted : public QuizTest {
protected:
    // Returns a reference into the current chapter's own table, so a test can set a record before
    // the screen is built and read the same record afterwards. Keep i from 0 to 9; a caller that
    // wants the next level must check for the last one first.
    QVGameManager::LevelRecord& level(int i) {
        return manager()->getChapterData()->levels[static_cast<std::size_t>(i)];
    }
    // Builds the screen for a finished round and runs one frame. It gives nullptr when the scene
    // could not be made or another kind of screen is on top, so callers assert on the result
    // before using it. Records, coins and the current level must be set before the call, because
    // creation reads and saves them.
    QVLevelCompletedScene* showResult(int score, int correct, int wrong) {
        // Cleared before creation, not after, because creating the screen already calls the host:
        // the ad test counts those calls. The tests without network set networkConnected before
        // this call and rely on it surviving the clear.
        host_.clear();
        Scene* scene = QVLevelCompletedScene::scene(score, correct, wrong);
        if (!scene) return nullptr;
        replaceScreenWithoutTransition(scene);
        advance(1);
        return screen<QVLevelCompletedScene>();
    }
    // Texts of the one-button dialogs on screen.
    std::vector<std::string> messages() const {
        // Only the message label is collected, so a test that compares the whole vector also
        // proves how many dialogs are open.
        std::vector<std::string> out;
        for (DialogOk* d : harness_->findAll<DialogOk>()) out.push_back(d->messageLabel->getString());
        return out;
    }
    std::string currentScreenName() const {
        Scene* running = Director::get()->getRunningScene();
        // While a fade runs, the running scene is the transition itself. Its incoming scene is
        // taken instead, so the name is that of the destination even before the fade ends.
        if (auto* t = dynamic_cast<TransitionScene*>(running)) running = t->getInScene();
        if (!running || running->getChildren().empty()) return "";
        const kite::Node* screen = running->getChildren().front();
        // Dereferencing inside typeid gives the dynamic class of the node, not kite::Node. The
        // screen has to be the first child of its scene for this to name the right thing.
        return qvtest::Harness::className(typeid(*screen));
    }
    std::vector<std::string> links() const { return host_.texts("openLink"); }
    int filledStarCount(QVLevelCompletedScene* done) const {
        int n = 0;
        // A star that was not earned is a null entry in filledStars; the comparison adds 1 for the
        // others. Tests that use filledStars[k] directly must know the star was earned.
        for (Sprite* s : done->filledStars) n += s != nullptr;
        return n;
    }
};

// --- What a result records and shows --------------------------------------------------

TEST_F(LevelCompleted, LowerScoreShowsItsOwnStarsAndKeepsTheStoredBest) {
    manager()->currentLevel = 4;
    // The stored best is three stars at 2100. The new 1500 is worth two stars, so the screen and
    // the table must disagree: two stars shown, three kept.
    level(4) = {3, 2100, false};
    level(5).isLocked = true;
    QVLevelCompletedScene* done = showResult(1500, 6, 4);
    ASSERT_NE(done, nullptr);
    EXPECT_EQ(filledStarCount(done), 2);
    EXPECT_EQ(done->pointsLabel->getString(), "No Points");
    advanceSeconds(0.5f);
    // atoi reads the leading digits and stops at the space before "POINTS"; the starting text "No
    // Points" would read as 0. The count takes about a second, so after half of it 1500 points
    // stand near 750, and the bounds of 600 and 900 leave room for frame timing.
    int midway = std::atoi(done->pointsLabel->getString().c_str());
    EXPECT_GT(midway, 600);
    EXPECT_LT(midway, 900);
    // Brings the total to 1.1 s, just past the end of the count, when the exact score has to be on
    // the label.
    advanceSeconds(0.6f);
    EXPECT_EQ(done->pointsLabel->getString(), "1500  POINTS");
    EXPECT_EQ(level(4).score, 2100);
    EXPECT_EQ(level(4).starCount, 3);
    EXPECT_TRUE(level(5).isLocked);  // only a new best changes the table
    // The file is saved after this round too, and it must hold the old best and not the 1500 just
    // shown.
    EXPECT_NE(readFile(QVGameManager::kLevelDataFile).find("\"score\": 2100"), std::string::npos);
    EXPECT_EQ(done->titleLabel->getString(), "ADDITION : LEVEL 5");
}

// The pairs lie on both sides of each threshold: 299 and 300, 999 and 1000, 1999 and 2000. A
// comparison that is off by one in the star rule fails in exactly one of them.
TEST_F(LevelCompleted, FirstResultAtEachStarThresholdStoresItsStarsAndUnlocksFrom300) {
    const struct {
        int score, stars;
    } cases[] = {{299, 0}, {300, 1}, {999, 1}, {1000, 2}, {1999, 2}, {2000, 3}};
    for (const auto& c : cases) {
        manager()->currentLevel = 2;
        // Both records are put back for every case. Otherwise the 300 case would leave the next
        // level open, and the unlock check of the later cases would prove nothing.
        level(2) = {0, 0, false};
        level(3) = {0, 0, true};
        QVLevelCompletedScene* done = showResult(c.score, 5, 5);
        ASSERT_NE(done, nullptr) << c.score;
        EXPECT_EQ(filledStarCount(done), c.stars) << c.score;
        EXPECT_EQ(level(2).score, c.score);
        EXPECT_EQ(level(2).starCount, c.stars) << c.score;
        // The unlock goes with the first star: at 299 points the next level stays locked, from 300
        // on it is open.
        EXPECT_EQ(level(3).isLocked, c.score < 300) << c.score;
        advanceSeconds(1.1f);
        EXPECT_EQ(done->pointsLabel->getString(), std::to_string(c.score) + "  POINTS");
    }
}

TEST_F(LevelCompleted, NewBestStoresScoreStarsUnlockAndTheSavedFile) {
    manager()->currentLevel = 4;
    // The total is the sum over the saved levels: 1200 from this round plus these 300 make 1500.
    // The expected value holds only while the other levels start at 0.
    level(7).score = 300;  // counts in the leaderboard total
    QVLevelCompletedScene* done = showResult(1200, 8, 2);
    ASSERT_NE(done, nullptr);
    EXPECT_EQ(level(4).score, 1200);
    EXPECT_EQ(level(4).starCount, 2);
    EXPECT_FALSE(level(5).isLocked);
    std::string saved = readFile(QVGameManager::kLevelDataFile);
    EXPECT_NE(saved.find("\"score\": 1200"), std::string::npos);
    EXPECT_EQ(done->leaderboardTotal, 1500);
    int total = 0;
    // The total is read back from the saved file, so it must match what the screen computed for
    // the leaderboard when it was created.
    ASSERT_TRUE(QVLevelCompletedScene::savedScoreTotal(total));
    EXPECT_EQ(total, 1500);
}

TEST_F(LevelCompleted, RoundWithoutANewBestStillSavesItsCoins) {
    manager()->currentLevel = 1;
    level(1) = {3, 2400, false};
    // 600 points do not beat the stored 2400, so the record gives no sign of a save. The coins are
    // the one changed value that shows the file was written anyway.
    manager()->coins = 137;
    ASSERT_NE(showResult(600, 3, 7), nullptr);
    EXPECT_NE(readFile(QVGameManager::kLevelDataFile).find("\"coins\": 137"), std::string::npos);
}

TEST_F(LevelCompleted, NoLevelDataFileGivesNoLeaderboardTotal) {
    // Starts at a value no total can have, so the check for 0 shows that a failed read overwrites
    // the argument and does not leave it as it was. The test needs a start without a saved level
    // file.
    int total = -5;
    EXPECT_FALSE(QVLevelCompletedScene::savedScoreTotal(total));
    EXPECT_EQ(total, 0);
}

TEST_F(LevelCompleted, CreationShowsTheAdsAndLogsTheEnd) {
    manager()->currentLevel = 2;
    ASSERT_NE(showResult(2300, 10, 0), nullptr);
    EXPECT_EQ(host_.count("showInterstitialAd"), 1u);
    EXPECT_EQ(host_.count("showRateus"), 1u);
    // The event name is part of the contract: it carries the 1-based level (currentLevel 2 gives
    // 3) and ends in a space. Each row is the name followed by its parameter slots, with unused
    // slots as empty strings.
    EXPECT_EQ(eventsNamed("End Addition Level 3 "),
              (std::vector<std::vector<std::string>>{
                  {"End Addition Level 3 ", "Stars achieved", "3 Star", "", "", "", "", "", ""}}));
}

TEST_F(LevelCompleted, StarsGrowOneAfterAnotherWithTheirEffect) {
    QVLevelCompletedScene* done = showResult(2500, 10, 0);
    ASSERT_NE(done, nullptr);
    ASSERT_EQ(filledStarCount(done), 3);
    for (int k = 0; k < 3; ++k) {
        EXPECT_TRUE(endsWith(qvtest::pictureOf(done->filledStars[k]), "LevelCompleted/star_" + std::to_string(k + 1) + "_hvr.png"));
        EXPECT_EQ(done->filledStars[k]->getPosition(), done->starOutlines[k]->getPosition());
    }
    EXPECT_GT(done->starOutlines[1]->getPositionY(), done->starOutlines[0]->getPositionY());
    // Star k starts growing 0.15 + 0.5 k seconds in and is full 0.15 s later, its effect with it.
    float t = 0;
    // t is the time already run, so each pass advances only the difference. Star 0 is checked at
    // 0.11 s and 0.34 s, then star 1 at 0.61 s, which is 0.65 - 0.04 and takes a step of 0.27 s.
    for (int k = 0; k < 3; ++k) {
        const float start = 0.15f + 0.5f * static_cast<float>(k);
        advanceSeconds(start - 0.04f - t);
        // An effect has no link to its star, so it is found by sharing the position of the
        // outline. It counts only when its particle file was loaded, so a missing file fails the
        // check as well.
        auto effectOnStar = [&] {
            for (ParticleSystem* p : harness_->findAll<ParticleSystem>())
                if (p->getPosition() == done->starOutlines[k]->getPosition() && p->isLoaded()) return true;
            return false;
        };
        EXPECT_LT(done->filledStars[k]->getScale(), 0.01f) << k;
        EXPECT_FALSE(effectOnStar()) << k;
        // 0.04 s up to the start, 0.15 s of growth and 0.04 s to spare. The margins on both sides
        // absorb frame rounding and the one frame that showResult has already run.
        advanceSeconds(0.23f);
        EXPECT_FLOAT_EQ(done->filledStars[k]->getScale(), 1) << k;
        EXPECT_TRUE(effectOnStar()) << k;
        t = start + 0.19f;
    }
}

TEST_F(LevelCompleted, ZeroPointsShowsNoPointsAndNoStars) {
    QVLevelCompletedScene* done = showResult(0, 0, 10);
    ASSERT_NE(done, nullptr);
    EXPECT_EQ(filledStarCount(done), 0);
    // Well past the end of a normal count-up, to show that the label does not turn into "0
    // POINTS" later.
    advanceSeconds(2.0f);
    EXPECT_EQ(done->pointsLabel->getString(), "No Points");
    EXPECT_TRUE(harness_->findAll<ParticleSystem>().empty());
}

TEST_F(LevelCompleted, CountsAboveTenShowAsTen) {
    // Counts are drawn with one picture per number, so 14 and 12 are both cut to 10 before the
    // picture is chosen.
    QVLevelCompletedScene* done = showResult(0, 14, 12);
    ASSERT_NE(done, nullptr);
    EXPECT_EQ(done->correctShown, 10);
    EXPECT_EQ(done->wrongShown, 10);
    bool right = false, wrong = false;
    // The match is on the end of the path, so "no_10.png" cannot be satisfied by "no_10_red.png":
    // the white and the red number are proved separately.
    for (Sprite* s : harness_->findAll<Sprite>(done)) {
        right = right || endsWith(qvtest::pictureOf(s), "LevelCompleted/no_10.png");
        wrong = wrong || endsWith(qvtest::pictureOf(s), "LevelCompleted/no_10_red.png");
    }
    EXPECT_TRUE(right);
    EXPECT_TRUE(wrong);
}

// --- Next level ------------------------------------------------------------------------

struct NextCase {
    // Becomes the last part of the test's name, so it may hold only letters and digits and must
    // differ from the other rows.
    const char* name;
    int level;          // 0-based level just played
    int score;
    bool nextLocked;    // before the result
    bool hadStar;       // the level held a star from an earlier round
    const char* message;  // nullptr: moves on
};

// The parameter comes in through WithParamInterface because LevelCompleted already derives from
// the gtest base class. TestWithParam would bring in a second one.
class NextLevel : public LevelCompleted, public ::testing::WithParamInterface<NextCase> {};

TEST_P(NextLevel, FollowsTheStarAndLockRules) {
    const NextCase& c = GetParam();
    manager()->currentLevel = c.level;
    // The tenth level has index 9 and no record after it, so nextLocked has no effect in its rows.
    if (c.level + 1 < 10) level(c.level + 1).isLocked = c.nextLocked;
    // 400 points are more than the rows with an earlier star score now, so the star survives the
    // new result.
    if (c.hadStar) level(c.level) = {1, 400, false};
    QVLevelCompletedScene* done = showResult(c.score, 3, 7);
    ASSERT_NE(done, nullptr);
    harness_->tap(done->nextItem);
    advance(2);
    if (c.message) {
        // When a rule stops the move, three things hold together: one message, the same screen
        // object and an unchanged current level. A level number raised before the check would show
        // up here.
        EXPECT_EQ(messages(), std::vector<std::string>{c.message});
        EXPECT_EQ(screen<QVLevelCompletedScene>(), done);
        EXPECT_EQ(manager()->currentLevel, c.level);
        return;
    }
    EXPECT_TRUE(messages().empty());
    finishTransition();
    // After the tenth level there is no next level to load: the chapter screen comes up and the
    // level index goes back to 0.
    if (c.level == 9) {
        EXPECT_EQ(currentScreenName(), "QVChapterCompletedscene");
        EXPECT_EQ(manager()->currentLevel, 0);
        return;
    }
    auto* loading = screen<QVLoadingScene>();
    ASSERT_NE(loading, nullptr);
    EXPECT_EQ(loading->titleLabel->getString(), "ADDITION");
    // One is added for the next level and one because the text counts from 1: after index 6 the
    // loading screen says "Level 8".
    EXPECT_EQ(loading->subtitleLabel->getString(), "Level " + std::to_string(c.level + 2));
    EXPECT_EQ(loading->noteLabel->getString(), "");
    EXPECT_EQ(manager()->currentLevel, c.level + 1);
    // The questions are already loaded when the loading screen appears; that screen only waits and
    // then hands over to the question screen.
    EXPECT_FALSE(manager()->questions[0].question.empty());
    // Longer than the loading screen stays, so the change to the question screen has started and
    // finishTransition can complete it.
    advanceSeconds(3.2f);
    finishTransition();
    EXPECT_NE(screen<QVQuestionBankScene>(), nullptr);
}

// Up to the ninth level the lock of the next level decides: without a star the player still moves
// on if that level was open before. On the tenth there is no next lock, so a star, new or earlier,
// decides. Texts are compared exactly, and those of the ninth and tenth levels differ in one
// capital letter.
INSTANTIATE_TEST_SUITE_P(
    Rules, NextLevel,
    ::testing::Values(
        NextCase{"NoStarNextLocked", 3, 0, true, false, "Earn atleast one Star in this level to play next level"},
        NextCase{"NoStarNextLockedLevel8", 7, 250, true, false, "Earn atleast one Star in this level to play next level"},
        NextCase{"NoStarNextLockedLevel9", 8, 0, true, false, "Earn atleast One Star In this Level To Complete Chapter"},
        NextCase{"NoStarNextOpenFromBefore", 3, 0, false, false, nullptr},
        NextCase{"StarOpensTheNext", 6, 400, true, false, nullptr},
        NextCase{"TenthWithoutAStar", 9, 120, false, false, "Earn atleast One Star In this Level to Complete Chapter"},
        NextCase{"TenthWithAStar", 9, 350, false, false, nullptr},
        NextCase{"TenthWithAnEarlierStar", 9, 0, false, true, nullptr}),
    [](const ::testing::TestParamInfo<NextCase>& info) { return info.param.name; });

// --- Other buttons ---------------------------------------------------------------------

TEST_F(LevelCompleted, ReplayPlaysTheSameLevelAgainWithoutReloading) {
    manager()->currentLevel = 4;
    // A text that no question file contains. If Replay loaded the level again, this entry would be
    // overwritten and the check at the end would fail.
    manager()->questions[0].question = "Kept from this round?";
    QVLevelCompletedScene* done = showResult(900, 5, 5);
    ASSERT_NE(done, nullptr);
    harness_->tap(done->replayItem);
    EXPECT_EQ(eventsNamed("Replay"),
              (std::vector<std::vector<std::string>>{{"Replay", "chapterName", "Addition", "Level", "Level 5", "", "", "", ""}}));
    advance(2);
    finishTransition();
    auto* loading = screen<QVLoadingScene>();
    ASSERT_NE(loading, nullptr);
    EXPECT_EQ(loading->titleLabel->getString(), "ADDITION");
    EXPECT_EQ(loading->subtitleLabel->getString(), "Level 5");
    EXPECT_EQ(manager()->questions[0].question, "Kept from this round?");
    EXPECT_EQ(manager()->currentLevel, 4);
}

TEST_F(LevelCompleted, NavigationButtonsAndTheirEvents) {
    manager()->currentLevel = 4;
    QVLevelCompletedScene* done = showResult(900, 5, 5);
    ASSERT_NE(done, nullptr);
    // Each button that covers the screen, and back from what it opened.
    for (MenuItem* item : {static_cast<MenuItem*>(done->shopItem), static_cast<MenuItem*>(done->leaderboardItem)}) {
        harness_->tap(item);
        advanceSeconds(0.5f);
        // The test does not require that a button opens a screen of its own. Only when something
        // covers the result is it popped, since a pop without a cover would remove the result
        // screen itself.
        if (screen<QVLevelCompletedScene>() != done) {
            popScreen();
            advanceSeconds(0.5f);
        }
        // The same object has to be back, not a new one built from the old score, because the loop
        // and the lines after it go on using its buttons.
        ASSERT_EQ(screen<QVLevelCompletedScene>(), done);
    }
    EXPECT_EQ(plainEvents(), (std::vector<std::string>{"Open Shop - Single Player", "Leaderboard - Single Player"}));
    harness_->tap(done->changeTopicItem);
    // The level in this event is the index itself with a space in front: currentLevel 4 gives "
    // Level 4", while the Replay event writes "Level 5" for the same level.
    EXPECT_EQ(eventsNamed("Click On change topic"),
              (std::vector<std::vector<std::string>>{
                  {"Click On change topic", "chapterName", "Addition", "Level", " Level 4", "", "", "", ""}}));
    advance(2);
    finishTransition();
    EXPECT_EQ(currentScreenName(), "QVChapterSelectionScene");
}

TEST_F(LevelCompleted, BackKeyAndMenuGoToTheLevelList) {
    QVLevelCompletedScene* done = showResult(900, 5, 5);
    ASSERT_NE(done, nullptr);
    harness_->pressBack();
    EXPECT_EQ(screen<QVLevelCompletedScene>(), done);  // at the next update
    advance(2);
    finishTransition();
    EXPECT_EQ(currentScreenName(), "QVLevelSelectionScene");

    // The first screen was replaced by the level list, so the old pointer must not be used again.
    // A second result is built to try the menu button from the same start.
    done = showResult(900, 5, 5);
    ASSERT_NE(done, nullptr);
    harness_->tap(done->menuItem);
    advance(2);
    finishTransition();
    EXPECT_EQ(currentScreenName(), "QVLevelSelectionScene");
}

TEST_F(LevelCompleted, ShareRateAndMoreGamesOpenTheirAddresses) {
    // Both addresses come from the settings, so the expected links below can be written out in
    // full without depending on the real ones.
    QVSettings::get()->setShareService("https://share.example");
    QVSettings::get()->setMakerSite("https://maker.example");
    manager()->lastLevelScore = 1500;
    QVLevelCompletedScene* done = showResult(1500, 7, 3);
    ASSERT_NE(done, nullptr);

    harness_->tap(done->facebookItem);
    EXPECT_TRUE(links().empty());  // 0.1 s later
    EXPECT_FALSE(done->canTouch);  // locked until the app comes back
    advanceSeconds(0.15f);
    EXPECT_EQ(links(), std::vector<std::string>{
                           "openLink(https://share.example/appsharer/index.php?appID=com.quibbix.quorvixquest.score&feed=FB&source=android&score=1500)"});
    harness_->tap(done->twitterItem);  // ignored while the screen is locked
    advanceSeconds(0.15f);
    EXPECT_EQ(links().size(), 1u);

    // The test takes the host's part here: nothing in it returns from the opened page, so the lock
    // is lifted by hand before each further tap.
    done->canTouch = true;  // back from the host
    harness_->tap(done->twitterItem);
    advanceSeconds(0.15f);
    done->canTouch = true;
    harness_->tap(done->rateItem);
    advanceSeconds(0.15f);
    done->canTouch = true;
    harness_->tap(done->moreGamesItem);
    // One frame is enough for this button, as its link opens without the 0.1 s delay of the
    // others.
    advance(1);
    // The host's record is not cleared between taps, so the first Facebook link is still at the
    // front. The list also proves that the ignored Twitter tap did not open its link later.
    EXPECT_EQ(links(),
              (std::vector<std::string>{
                  "openLink(https://share.example/appsharer/index.php?appID=com.quibbix.quorvixquest.score&feed=FB&source=android&score=1500)",
                  "openLink(https://share.example/appsharer/index.php?appID=com.quibbix.quorvixquest.score&feed=Tweet&source=android&score=1500)",
                  "openLink(https://maker.example?utm_source=game&utm_medium=quorvix_quest_android&utm_campaign=android_more_games)"}));
    EXPECT_EQ(host_.count("openRateUsUrl"), 1u);
    EXPECT_EQ(plainEvents(), (std::vector<std::string>{"Facebook Share -Single Player ", "Twitter Share - Single Player",
                                                       "Rate Us - Single Player ", "MoreGames"}));
}

TEST_F(LevelCompleted, WithoutNetworkLinksShowTheNetworkErrorAndUnlock) {
    host_.networkConnected = false;
    QVLevelCompletedScene* done = showResult(1500, 7, 3);
    ASSERT_NE(done, nullptr);
    MenuItem* items[] = {done->rateItem, done->facebookItem, done->twitterItem, done->moreGamesItem};
    // Every button runs through the same cycle on one screen, so a lock or a dialog left behind by
    // one of them makes the next pass fail.
    for (MenuItem* item : items) {
        harness_->tap(item);
        advanceSeconds(0.5f);
        // The tap locks the screen as it does with a network, but no app will come back to unlock
        // it. The error path has to release both the screen and the button itself.
        EXPECT_TRUE(done->canTouch);
        EXPECT_TRUE(item->isEnabled());
        std::vector<DialogOk*> dialogs = harness_->findAll<DialogOk>();
        ASSERT_EQ(dialogs.size(), 1u);
        EXPECT_EQ(dialogs[0]->titleLabel->getString(), "Network Error");
        EXPECT_EQ(dialogs[0]->messageLabel->getString(), "No Network connection");
        // The dialog must be closed before the next button, or the count of exactly one dialog
        // would find two.
        harness_->tap(dialogs[0]->okItem);
        advance(2);
    }
    EXPECT_TRUE(links().empty());
    EXPECT_EQ(host_.count("openRateUsUrl"), 0u);
    // The button events are logged only when something really opens, so a failed attempt leaves
    // none.
    EXPECT_TRUE(plainEvents().empty());
}

// --- Chapter completed -----------------------------------------------------------------

class ChapterCompleted : public LevelCompleted {
protected:
    // Counterpart of showResult for the chapter screen. The scene takes no arguments and reads the
    // chapter from the manager, so currentChapter has to be set first. It gives nullptr under the
    // same conditions.
    QVChapterCompletedscene* showCleared() {
        host_.clear();
        Scene* scene = QVChapterCompletedscene::scene();
        if (!scene) return nullptr;
        replaceScreenWithoutTransition(scene);
        advance(1);
        return screen<QVChapterCompletedscene>();
    }
};

// Needs no fixture, as the order comes from a static function of the name alone. The last chapter,
// "Sequence", wraps to "Addition", and a name that is not in the list gives "Addition" too.
TEST(ChapterOrder, NextChapterFollowsTheListAndWrapsAround) {
    const std::pair<const char*, const char*> cases[] = {
        {"Addition", "Subtraction"}, {"MixBag2", "Decimal"}, {"Geometry", "Percentage"},
        {"Exponent", "Sequence"},    {"Sequence", "Addition"}, {"Unknown", "Addition"},
    };
    for (const auto& [from, to] : cases) EXPECT_EQ(QVChapterCompletedscene::nextChapterName(from), to) << from;
}

TEST_F(ChapterCompleted, BadgeSpinsInThenTheNameAndGuruAppearUnderIt) {
    manager()->currentChapter = "Fraction";
    // Set on purpose so that the check further down can see the screen switch it off.
    manager()->logCoinPurchases = true;
    QVChapterCompletedscene* cleared = showCleared();
    ASSERT_NE(cleared, nullptr);
    EXPECT_EQ(eventsNamed("Chapter End screen"),
              (std::vector<std::vector<std::string>>{{"Chapter End screen", "chapterName", "Fraction", "", "", "", "", "", ""}}));
    EXPECT_FALSE(manager()->logCoinPurchases);
    EXPECT_NE(harness_->findLabel("Congratulations"), nullptr);
    EXPECT_NE(harness_->findLabel("CHAPTER CLEARED!!!"), nullptr);
    // The badge starts at three times its size. One frame of the animation has already run, hence
    // the tolerance.
    EXPECT_NEAR(cleared->badge->getScale(), 3, 0.05f);
    EXPECT_FALSE(cleared->chapterLabel->isVisible());
    EXPECT_FALSE(cleared->guruLabel->isVisible());
    EXPECT_FALSE(harness_->findAll<ParticleSystem>().empty());
    // The spin is one full turn at an even rate in about 1.6 s, so after 0.8 s it stands at 180
    // degrees. The next step brings the time to 1.65 s, just past the end.
    advanceSeconds(0.8f);
    EXPECT_NEAR(cleared->badge->getRotation(), 180, 3);
    advanceSeconds(0.85f);
    EXPECT_FLOAT_EQ(cleared->badge->getScale(), 1);
    EXPECT_NEAR(cleared->badge->getRotation(), 360, 0.01f);
    EXPECT_TRUE(cleared->chapterLabel->isVisible());
    // The label shows the chapter's display name, which is not simply the internal name in
    // capitals: "Fraction" becomes "FRACTIONS".
    EXPECT_EQ(cleared->chapterLabel->getString(), "FRACTIONS");
    EXPECT_EQ(cleared->guruLabel->getString(), "Guru");
    // The labels become visible when the badge lands and then grow. The extra 0.9 s lets them
    // reach full size before their places are compared.
    advanceSeconds(0.9f);
    EXPECT_FLOAT_EQ(cleared->chapterLabel->getScale(), 1);
    Vec2 badge = cleared->badge->getPosition();
    // The y axis points up, so the lower edge of the badge is its centre minus half its height.
    // The unscaled content height can be used because the badge is at scale 1 by now.
    float half = cleared->badge->getContentSize().height / 2;
    EXPECT_NEAR(cleared->chapterLabel->getPositionX(), badge.x, 0.5f);
    EXPECT_LT(cleared->chapterLabel->getPositionY(), badge.y - half);
    EXPECT_LT(cleared->guruLabel->getPositionY(), cleared->chapterLabel->getPositionY());
}

TEST_F(ChapterCompleted, NextChapterAfterSequenceIsAdditionFromLevelOne) {
    // The last level of the last chapter, so both values must change: the chapter wraps round and
    // the level goes from 9 back to 0.
    useLevel("Sequence", 9);
    QVChapterCompletedscene* cleared = showCleared();
    ASSERT_NE(cleared, nullptr);
    harness_->tap(cleared->nextItem);
    advance(2);
    finishTransition();
    EXPECT_EQ(manager()->currentChapter, "Addition");
    EXPECT_EQ(manager()->currentLevel, 0);
    auto* loading = screen<QVLoadingScene>();
    ASSERT_NE(loading, nullptr);
    EXPECT_EQ(loading->titleLabel->getString(), "ADDITION");
    EXPECT_EQ(loading->subtitleLabel->getString(), "Level 1");
    // A copy, because the reload on the next line overwrites the table. Equal texts then show that
    // the button had loaded level 0 of the new chapter and had not just set the numbers.
    QVGameManager::Questions first = manager()->questions[0];
    ASSERT_TRUE(manager()->loadAllQuestionsForLevel(0));
    EXPECT_EQ(manager()->questions[0].question, first.question);
}

TEST_F(ChapterCompleted, ReplayStartsLevelOneTitledWithTheInternalName) {
    useLevel("Fraction", 9);
    QVChapterCompletedscene* cleared = showCleared();
    ASSERT_NE(cleared, nullptr);
    harness_->tap(cleared->replayItem);
    advance(2);
    finishTransition();
    EXPECT_EQ(manager()->currentChapter, "Fraction");
    EXPECT_EQ(manager()->currentLevel, 0);
    auto* loading = screen<QVLoadingScene>();
    ASSERT_NE(loading, nullptr);
    // Replay hands the internal name to the loading screen as it is, while the Next button gives
    // the title in capitals.
    EXPECT_EQ(loading->titleLabel->getString(), "Fraction");
    EXPECT_EQ(loading->subtitleLabel->getString(), "Level 1");
}

TEST_F(ChapterCompleted, TweetBragAndRate) {
    QVSettings::get()->setShareService("https://share.example");
    // This screen is given no score, so the one in the shared link comes from the last level
    // played.
    manager()->lastLevelScore = 2200;
    QVChapterCompletedscene* cleared = showCleared();
    ASSERT_NE(cleared, nullptr);
    harness_->tap(cleared->tweetItem);
    advanceSeconds(0.15f);
    cleared->canTouch = true;
    harness_->tap(cleared->facebookBragItem);
    advanceSeconds(0.15f);
    // The lock is not lifted by hand here: unlike the tweet, the Facebook button leaves the screen
    // usable, and the rate tap goes through.
    harness_->tap(cleared->rateItem);
    advanceSeconds(0.15f);
    // Only the tweet uses a plain link; the other two buttons have host calls of their own,
    // counted below. The appID ends in "medal" here and in "score" on the level screen.
    EXPECT_EQ(links(), std::vector<std::string>{
                           "openLink(https://share.example/appsharer/index.php?appID=com.quibbix.quorvixquest.medal&feed=Tweet&source=android&score=2200)"});
    EXPECT_EQ(host_.count("openFacebookUrl"), 1u);
    EXPECT_EQ(host_.count("openRateUsUrl"), 1u);
    EXPECT_EQ(plainEvents(), (std::vector<std::string>{"Twitter Share - Single Player", "Facebook Share -Single Player ",
                                                       "Rate Us - Single Player"}));
}

TEST_F(ChapterCompleted, WithoutNetworkTheLinkButtonsShowTheNetworkError) {
    host_.networkConnected = false;
    QVChapterCompletedscene* cleared = showCleared();
    ASSERT_NE(cleared, nullptr);
    MenuItem* items[] = {cleared->tweetItem, cleared->facebookBragItem, cleared->rateItem, cleared->moreGamesItem};
    for (MenuItem* item : items) {
        harness_->tap(item);
        advanceSeconds(0.5f);
        // As on the level screen, the failed attempt has to give the lock back, or the buttons
        // after it would ignore their taps.
        EXPECT_TRUE(cleared->canTouch);
        std::vector<DialogOk*> dialogs = harness_->findAll<DialogOk>();
        ASSERT_EQ(dialogs.size(), 1u);
        EXPECT_EQ(dialogs[0]->messageLabel->getString(), "No Network connection");
        harness_->tap(dialogs[0]->okItem);
        advance(2);
    }
    EXPECT_TRUE(links().empty());
    EXPECT_EQ(host_.count("openFacebookUrl"), 0u);
    EXPECT_EQ(host_.count("openRateUsUrl"), 0u);
}

TEST_F(ChapterCompleted, BackKeyAsksToQuit) {
    QVChapterCompletedscene* cleared = showCleared();
    ASSERT_NE(cleared, nullptr);
    harness_->pressBack();
    // The back key is handled at the next update, so the dialog is not there directly after the
    // key press.
    advance(2);
    EXPECT_TRUE(QuorvixScene::isQuitDialogShown);
}

// --- A level whose round cannot be made -----------------------------------------------

// Every screen that starts a level, with the question file of "Ratio" cut to seven
// questions a level in a resource directory of its own, searched before the game's.
enum class Starter {
    // Each value names a screen and the button tapped on it; the test's switch brings that screen
    // up and picks the button.
    LevelList,
    LevelCompletedNext,
    LevelCompletedReplay,
    ChapterCompletedNext,
    ChapterCompletedReplay,
};

struct ShortFileCase {
    const char* name;
    Starter starter;
};

class ShortQuestionFile : public ChapterCompleted, public ::testing::WithParamInterface<ShortFileCase> {
protected:
    // The base fixture is set up first so that this directory ends up in front of any search path
    // it adds. The file name is the chapter name followed by "Questions.json".
    void SetUp() override {
        ChapterCompleted::SetUp();
        std::string levels;
        // Every level is short, not only the first, so no starter can reach a level that loads.
        for (int l = 0; l < QVGameManager::kLevelsPerChapter; ++l) {
            std::string questions;
            for (int q = 0; q < kQuestionsInFile; ++q) {
                // Gives each question its own number: level index 2, question 3 becomes "23 : 1 =
                // ?" with the answer 23.
                const std::string n = std::to_string(l * 10 + q);
                // The comma goes in front of every entry but the first, for questions here and for
                // levels below, so the JSON has none at the end of a list.
                questions += std::string(q ? "," : "") + "{\"question\": \"" + n + " : 1 = ?\", \"Answer-A\": \"" + n +
                             "\", \"Answer-B\": \"1\", \"Answer-C\": \"2\", \"Answer-D\": \"3\", " +
                             "\"CorrectAnswer\": \"" + n + "\", \"ImagePath\": \"\"}";
            }
            levels += std::string(l ? "," : "") + "{\"Questions\": [" + questions + "]}";
        }
        // The stream is a temporary that closes at the end of this statement, so the whole file is
        // on disk before the directory joins the search path.
        std::ofstream(resources_.file("RatioQuestions.json")) << "{\"Levels\": [" << levels << "]}";
        FileUtils::get()->addSearchPathFront(resources_.path());
    }
    // Fewer than a round needs. The file itself is valid JSON, so loading fails on the missing
    // question and not on parsing.
    static constexpr int kQuestionsInFile = 7;
    // A member, because the game reads the file when the button is tapped, long after SetUp has
    // returned.
    qvtest::TempDir resources_;
};

TEST_P(ShortQuestionFile, ShowsTheOneButtonMessageAndStays) {
    // The switch fills these two, and everything after it is the same for all five starters. That
    // shared part is what keeps the screens' behaviour equal.
    QuorvixScene* from = nullptr;
    MenuItem* tapped = nullptr;
    switch (GetParam().starter) {
        case Starter::LevelList: {
            manager()->currentChapter = "Ratio";
            replaceScreenWithoutTransition(QVLevelSelectionScene::scene());
            advance(2);
            auto* levels = screen<QVLevelSelectionScene>();
            ASSERT_NE(levels, nullptr);
            from = levels;
            // The first level's button, which can be played without any earlier result.
            tapped = levels->levelButtons[0];
            break;
        }
        case Starter::LevelCompletedNext:
        case Starter::LevelCompletedReplay: {
            useLevel("Ratio", 0);
            // 2000 points earn three stars and open the second level, so Next gets past the star
            // and lock rules and fails on the question file, not on a message about stars.
            QVLevelCompletedScene* done = showResult(2000, 10, 0);
            ASSERT_NE(done, nullptr);
            from = done;
            tapped = GetParam().starter == Starter::LevelCompletedNext ? done->nextItem : done->replayItem;
            break;
        }
        case Starter::ChapterCompletedNext:
        case Starter::ChapterCompletedReplay: {
            // The chapter after "Percentage" is "Ratio".
            manager()->currentChapter = GetParam().starter == Starter::ChapterCompletedNext ? "Percentage" : "Ratio";
            QVChapterCompletedscene* cleared = showCleared();
            ASSERT_NE(cleared, nullptr);
            from = cleared;
            tapped = GetParam().starter == Starter::ChapterCompletedNext ? cleared->nextItem : cleared->replayItem;
            break;
        }
    }
    advanceSeconds(0.2f);  // the screen has appeared
    ASSERT_TRUE(from->canTouch);
    // Setting up the screen may have tried the short file already. With the log emptied here, the
    // "is missing" line below can only come from the tap.
    clearLog();
    harness_->tap(tapped);
    advance(2);
    auto dialogs = harness_->findAll<DialogOk>();
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(dialogs[0]->titleLabel->getString(), "Quorvix");
    EXPECT_EQ(dialogs[0]->messageLabel->getString(), "The questions of this level could not be loaded");
    // The dialog is a child of the tapped screen and not of the scene, so it goes away together
    // with that screen.
    EXPECT_EQ(dialogs[0]->getParent(), from);
    EXPECT_EQ(dialogs[0]->getZOrder(), 20);
    EXPECT_FALSE(logLinesWith("is missing").empty());  // the quiz named the question it lacked
    advanceSeconds(0.5f);
    // No fade was started and, by the next check, nothing was pushed: the failed start left the
    // scene stack as it was.
    EXPECT_EQ(Director::get()->getRunningScene(), from->getParent());
    EXPECT_EQ(Director::get()->sceneStack().size(), 1u);
    EXPECT_TRUE(from->canTouch);

    // Its button closes it and the screen works as before.
    harness_->tap(dialogs[0]->okItem);
    advance(2);
    EXPECT_TRUE(harness_->findAll<DialogOk>().empty());
    EXPECT_TRUE(from->canTouch);
}

// A new Starter value needs a case in the switch and a row here; without the row it is never run.
INSTANTIATE_TEST_SUITE_P(Screens, ShortQuestionFile,
                         ::testing::Values(ShortFileCase{"LevelList", Starter::LevelList},
                                           ShortFileCase{"LevelCompletedNext", Starter::LevelCompletedNext},
                                           ShortFileCase{"LevelCompletedReplay", Starter::LevelCompletedReplay},
                                           ShortFileCase{"ChapterCompletedNext", Starter::ChapterCompletedNext},
                                           ShortFileCase{"ChapterCompletedReplay", Starter::ChapterCompletedReplay}),
                         [](const ::testing::TestParamInfo<ShortFileCase>& info) {
                             return std::string(info.param.name);
                         });

// --- Quick second taps ----------------------------------------------------------------

// A second tap on a button that leads away, in the same frame or while the fade runs.
struct SecondTapCase {
    const char* name;
    // With 0 both taps arrive before the scene is updated; with 1 the first tap has been acted on
    // for one frame and the fade away is under way.
    int framesBetween;
};

class SecondTap : public ChapterCompleted, public ::testing::WithParamInterface<SecondTapCase> {
protected:
    // Taps the same item twice, then lets any move finish. A second move, if one had been started,
    // would have taken effect by the time the caller looks.
    void tapTwice(MenuItem* item) {
        harness_->tap(item);
        advance(GetParam().framesBetween);
        harness_->tap(item);
        advance(2);
        finishTransition();
    }
};

TEST_P(SecondTap, NextLevelMovesOnOnceAndNeverIntoALockedLevel) {
    // Index 3 is shown as level 4, so the result opens index 4, the "Level 5" of the texts, while
    // level(5) is the sixth and stays locked. If the second tap counted, the index would go on
    // from 4 to 5.
    manager()->currentLevel = 3;
    level(5).isLocked = true;
    QVLevelCompletedScene* done = showResult(500, 5, 5);  // opens level 5 only
    ASSERT_NE(done, nullptr);
    tapTwice(done->nextItem);
    auto* loading = screen<QVLoadingScene>();
    ASSERT_NE(loading, nullptr);
    EXPECT_EQ(manager()->currentLevel, 4);
    EXPECT_EQ(loading->subtitleLabel->getString(), "Level 5");
    EXPECT_TRUE(level(5).isLocked);
}

TEST_P(SecondTap, NextChapterMovesOnOnce) {
    useLevel("Addition", 9);
    QVChapterCompletedscene* cleared = showCleared();
    ASSERT_NE(cleared, nullptr);
    tapTwice(cleared->nextItem);
    // A second step would have gone on from "Subtraction" to the chapter after it.
    EXPECT_EQ(manager()->currentChapter, "Subtraction");
    auto* loading = screen<QVLoadingScene>();
    ASSERT_NE(loading, nullptr);
    EXPECT_EQ(loading->titleLabel->getString(), "SUBTRACTION");
}

TEST_P(SecondTap, ShopOpensOnceAndTheScreenWorksAgainAfterIt) {
    QVLevelCompletedScene* done = showResult(900, 5, 5);
    ASSERT_NE(done, nullptr);
    // The taps are written out here instead of using tapTwice, because the shop lies over the
    // result screen and the test needs that screen again afterwards.
    harness_->tap(done->shopItem);
    advance(GetParam().framesBetween);
    harness_->tap(done->shopItem);
    advanceSeconds(0.5f);
    EXPECT_EQ(plainEvents(), std::vector<std::string>{"Open Shop - Single Player"});
    // A single pop has to bring the result back. Had the shop opened twice, the second one would
    // still be on top and the next check would fail.
    popScreen();
    advanceSeconds(0.5f);
    ASSERT_EQ(screen<QVLevelCompletedScene>(), done);
    EXPECT_TRUE(done->canTouch);
    // Uses another button to prove that the guard against double taps is lifted on return and does
    // not block the screen for good.
    harness_->tap(done->replayItem);
    advance(2);
    finishTransition();
    EXPECT_NE(screen<QVLoadingScene>(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Taps, SecondTap, ::testing::Values(SecondTapCase{"SameFrame", 0}, SecondTapCase{"NextFrame", 1}),
                         [](const ::testing::TestParamInfo<SecondTapCase>& info) { return info.param.name; });

// --- Layout on each phone size ---------------------------------------------------------

struct Part {
    // Used only in failure messages, so that a clash names the two parts.
    std::string name;
    Rect rect;
};

class CompletionLayout : public ChapterCompleted, public ::testing::WithParamInterface<Size> {
protected:
    // gtest sets the parameter before it builds the fixture, so GetParam is already valid if the
    // base class asks for the size during set-up.
    Size frameSize() const override { return GetParam(); }

    // Every part on the window and none over another.
    void expectApartOnScreen(const std::vector<Part>& parts) const {
        Size win = Director::get()->getWinSize();
        const Rect window(0, 0, win.width, win.height);
        for (std::size_t i = 0; i < parts.size(); ++i) {
            EXPECT_TRUE(inside(parts[i].rect, window)) << parts[i].name << " " << describe(parts[i].rect);
            // Starting at i + 1 compares each pair once and no part with itself: 19 parts make 171
            // pairs.
            for (std::size_t j = i + 1; j < parts.size(); ++j)
                EXPECT_FALSE(overlap(parts[i].rect, parts[j].rect))
                    << parts[i].name << " " << describe(parts[i].rect) << " / " << parts[j].name << " "
                    << describe(parts[j].rect);
        }
    }
    // Null nodes are skipped without a failure, so callers must check the number of parts
    // afterwards; that check is what finds a missing button. The rectangles are in window
    // coordinates and can be compared across different parents.
    static void addItems(std::vector<Part>& parts, std::initializer_list<std::pair<const char*, const Node*>> items) {
        for (const auto& [name, node] : items)
            if (node) parts.push_back({name, windowRect(node)});
    }
};

TEST_P(CompletionLayout, LevelCompletedPartsKeepApartOnScreen) {
    // The banner is up before the screen is created, so the layout is made with the banner's space
    // taken.
    showBanner();
    useLevel("Multiplication", 5);  // the longest chapter name in the title
    // Picked to fill the screen: three stars, a four-digit score and the pictures for 10 and 0.
    QVLevelCompletedScene* done = showResult(2350, 10, 0);
    ASSERT_NE(done, nullptr);
    advanceSeconds(2.0f);  // stars grown, points counted up
    ASSERT_EQ(done->pointsLabel->getString(), "2350  POINTS");
    std::vector<Part> parts{{"title", windowRect(done->titleLabel)}, {"points", windowRect(done->pointsLabel)}};
    for (int k = 0; k < 3; ++k) {
        parts.push_back({"star " + std::to_string(k + 1), windowRect(done->starOutlines[k])});
        ASSERT_NE(done->filledStars[k], nullptr);
        // A grown star covers its outline exactly, so only the outline goes into the list. With
        // both in it, the overlap check would fail on every star.
        EXPECT_EQ(windowRect(done->filledStars[k]), windowRect(done->starOutlines[k]));
    }
    for (Sprite* s : harness_->findAll<Sprite>(done)) {
        const std::string path = qvtest::pictureOf(s);
        for (const char* mark : {"right_mark.png", "wrong_mark.png", "no_10.png", "no_0_red.png"})
            if (endsWith(path, std::string("LevelCompleted/") + mark)) parts.push_back({mark, windowRect(s)});
    }
    // Title and points, three stars, and the two marks with their two numbers: 2 + 3 + 4. The
    // sprites are found by picture, so a renamed file shows up here as a wrong count.
    ASSERT_EQ(parts.size(), 9u);
    addItems(parts, {{"menu", done->menuItem},
                     {"replay", done->replayItem},
                     {"next", done->nextItem},
                     {"change topic", done->changeTopicItem},
                     {"shop", done->shopItem},
                     {"rate", done->rateItem},
                     {"facebook", done->facebookItem},
                     {"twitter", done->twitterItem},
                     {"leaderboard", done->leaderboardItem},
                     {"more games", done->moreGamesItem}});
    // The nine parts above plus ten buttons.
    ASSERT_EQ(parts.size(), 19u);
    expectApartOnScreen(parts);
    // The title sits on its bar, under the banner.
    const Rect bar = windowRect(done->titleLabel->getParent());
    EXPECT_TRUE(inside(windowRect(done->titleLabel), bar));
    // The banner height is in pixels and is converted to design points before it is taken off the
    // top of the window. What remains is the banner's lower edge, and half a point is allowed for
    // rounding.
    EXPECT_LE(bar.maxY(), Director::get()->getWinSize().height - LayoutMetrics::adHeight * LayoutMetrics::designPointsPerPixel() + 0.5f);
    // The bar is not one of the parts, because the title lies inside it and would count as an
    // overlap. It is therefore checked against the stars on its own.
    for (int k = 0; k < 3; ++k) EXPECT_FALSE(overlap(bar, windowRect(done->starOutlines[k]))) << k;
}

TEST_P(CompletionLayout, ChapterCompletedPartsKeepApartOnScreen) {
    showBanner();
    manager()->currentChapter = "Multiplication";  // the longest chapter name
    QVChapterCompletedscene* cleared = showCleared();
    ASSERT_NE(cleared, nullptr);
    // The badge needs about 1.65 s and the labels up to 0.9 s more, so after 3 s nothing moves any
    // longer.
    advanceSeconds(3.0f);  // badge, then the two labels in their places
    std::vector<Part> parts;
    for (const char* text : {"Congratulations", "CHAPTER CLEARED!!!"})
        if (Node* l = harness_->findLabel(text)) parts.push_back({text, windowRect(l)});
    ASSERT_EQ(parts.size(), 2u);
    addItems(parts, {{"badge", cleared->badge},
                     {"chapter", cleared->chapterLabel},
                     {"guru", cleared->guruLabel},
                     {"tweet", cleared->tweetItem},
                     {"brag", cleared->facebookBragItem},
                     {"menu", cleared->menuItem},
                     {"replay", cleared->replayItem},
                     {"next", cleared->nextItem},
                     {"shop", cleared->shopItem},
                     {"rate", cleared->rateItem},
                     {"leaderboard", cleared->leaderboardItem},
                     {"more games", cleared->moreGamesItem}});
    // The two headings plus twelve named nodes. A new part on the screen has to be added to the
    // list and to this number.
    ASSERT_EQ(parts.size(), 14u);
    expectApartOnScreen(parts);
    // The badge keeps to the left half and the two share buttons to the right, the tweet button
    // wholly above the Facebook one.
    const float half = Director::get()->getWinSize().width / 2;
    EXPECT_LE(windowRect(cleared->badge).maxX(), half);
    EXPECT_GE(windowRect(cleared->tweetItem).minX(), half);
    EXPECT_GE(windowRect(cleared->facebookBragItem).minX(), half);
    EXPECT_GT(windowRect(cleared->tweetItem).minY(), windowRect(cleared->facebookBragItem).maxY());
}

// The first two sizes have the same 9:16 shape at different scales; 480x800 is relatively wider,
// so it tests the arrangement and not only the scaling.
INSTANTIATE_TEST_SUITE_P(Phones, CompletionLayout, ::testing::Values(Size(720, 1280), Size(540, 960), Size(480, 800)),
                         [](const ::testing::TestParamInfo<Size>& info) {
                             // The sizes are whole numbers, so the casts lose nothing; they keep
                             // decimal points, which gtest does not accept in names, out of
                             // "720x1280".
                             return std::to_string(static_cast<int>(info.param.width)) + "x" +
                                    std::to_string(static_cast<int>(info.param.height));
                         });

}  // namespace
