// The chapter and level selection screens with the generated content: the opening page,
// arrows and dots, dragging the pages, choosing a chapter, the level grid's pictures, stars
// and scores, the lock warning, the paused-level resume and the way home and back.

#include <gtest/gtest.h>

#include <string>
#include <typeinfo>
#include <vector>

#include "core/Director.h"
#include "core/Transition.h"
#include "render/Label.h"
#include "render/Sprite.h"
#include "render/Texture.h"
#include "services/KeyValueStore.h"

#include "Classes/CommonUtils.h"
#include "Classes/QVChapterList.h"
#include "Classes/QVChapterSelectionScene.h"
#include "Classes/QVGameManager.h"
#include "Classes/QVGameModeScene.h"
#include "Classes/QVKeys.h"
#include "Classes/QVLevelSelectionScene.h"
#include "Classes/QVLoadingScene.h"
#include "Classes/QVQuestionBankScene.h"
#include "Classes/ScrollableMenu.h"
#include "game/support/UiTest.h"

using namespace kite;
using qvtest::endsWith;
using qvtest::restingPictureOf;
using qvtest::UiTest;

namespace {

// Opens the chapter and level selection screens in the headless engine, then taps, drags and
// presses back, checking the resulting screen, the scene stack, the host call log and the pause
// state. That state has two halves: the paused chapter in the shared QVGameManager and the paused
// level in the key-value store. Tests normally set the current chapter before a screen is built,
// because the screen takes its content from the manager. After a tap that changes the screen,
// settle() has to run before screen<T>() is asked for the new one. The later fixtures build on
// this one to cover resuming and abandoning a paused quiz.
class SelectionTest : public UiTest {
protected:
    // The base set-up has to come first. If the content is missing, the fatal assertion returns
    // before launch(), and gtest then skips the test body.
    void SetUp() override {
        UiTest::SetUp();
        ASSERT_TRUE(qvtest::haveGameContent()) << "needs the generated game content (make content)";
        launch(Size(720, 1280), qvtest::gameResources());
        advance(1);
        // The manager is shared, so the mode is set explicitly; the home event checked further
        // down names single player mode.
        manager()->isMultiplayer = false;
    }
    static QVGameManager* manager() { return QVGameManager::sharedManager(); }

    // Opens T directly, without the route a player would take, and runs two frames so that it is
    // in place. The host log is cleared last, so later counts cover only what the test itself
    // does. The null check is an EXPECT because gtest's ASSERT macros cannot be used in a function
    // that returns a value; callers therefore assert on the result themselves.
    template <class T>
    T* show() {
        replaceScreenWithoutTransition(T::scene());
        advance(2);
        T* s = screen<T>();
        EXPECT_NE(s, nullptr);
        host_.clear();
        return s;
    }
    // Through a replace (0.1 s fade) or a push or pop (at most 0.25 s).
    void settle() { advanceSeconds(0.4f); }
    QVChapterSelectionScene* chapters() { return show<QVChapterSelectionScene>(); }
    // The chapter is written before the scene is built: levels("Fraction") gives a screen titled
    // FRACTIONS. It also overwrites whatever current chapter a test had set before.
    QVLevelSelectionScene* levels(const std::string& chapter) {
        manager()->currentChapter = chapter;
        return show<QVLevelSelectionScene>();
    }
    // Tags run from 1 across both pages, so tag 14 is looked up in the second page's menu. The
    // result is null if the tag is absent or the child is of another type. A button on the second
    // page can be tapped only after the page has been turned.
    CommonMenuItem* chapterButton(QVChapterSelectionScene* s, int tag) {
        ScrollableMenu* menu = tag <= QVChapterSelectionScene::kChaptersPerPage ? s->firstPageMenu : s->secondPageMenu;
        return dynamic_cast<CommonMenuItem*>(menu->getChildByTag(tag));
    }
};

// --- Chapter selection ----------------------------------------------------------------

struct OpeningCase {
    const char* chapter;
    // Horizontal content offset: 0 shows the first page, and -768 moves the content one page width
    // to the left to show the second.
    float offset;
    int page;
};

class ChapterOpening : public SelectionTest, public ::testing::WithParamInterface<OpeningCase> {};

// Reads the offset, the dots and the arrows right after opening, with no input, so the page must
// follow from the current chapter alone.
TEST_P(ChapterOpening, OpensOnThePageOfTheCurrentChapter) {
    manager()->currentChapter = GetParam().chapter;
    QVChapterSelectionScene* s = chapters();
    ASSERT_NE(s, nullptr);
    EXPECT_FLOAT_EQ(s->scrollView->getContentOffset().x, GetParam().offset);
    EXPECT_EQ(s->litPage(), GetParam().page);
    bool second = GetParam().page == 2;
    // Only the arrow that leads to the other page may be offered, and the hidden one must be
    // disabled as well as invisible.
    EXPECT_EQ(s->backArrow->isVisible(), second);
    EXPECT_EQ(s->backArrow->isEnabled(), second);
    EXPECT_EQ(s->nextArrow->isVisible(), !second);
    EXPECT_EQ(s->nextArrow->isEnabled(), !second);
}

// The empty name is the state that the home button leaves behind, and it opens the first page like
// an early chapter does.
INSTANTIATE_TEST_SUITE_P(Chapters, ChapterOpening,
                         ::testing::Values(OpeningCase{"", 0, 1}, OpeningCase{"Addition", 0, 1},
                                           OpeningCase{"Fraction", 0, 1}, OpeningCase{"Algebra", -768, 2},
                                           OpeningCase{"Percentage", -768, 2}, OpeningCase{"Sequence", -768, 2}));

// Button tags count from 1 while the chapter list is indexed from 0, hence the tag - 1 in the
// lookup.
TEST_F(SelectionTest, ChapterButtonsCarryTheirPositionAndPicturesInListOrder) {
    QVChapterSelectionScene* s = chapters();
    ASSERT_NE(s, nullptr);
    for (int tag = 1; tag <= 16; ++tag) {
        CommonMenuItem* button = chapterButton(s, tag);
        ASSERT_NE(button, nullptr) << tag;
        EXPECT_TRUE(endsWith(restingPictureOf(button), QVChapterList()[static_cast<std::size_t>(tag - 1)].buttonPicture))
            << restingPictureOf(button);
    }
    // Page 2 sits one page width to the right, both 60 points up.
    EXPECT_EQ(s->firstPage->getPosition(), Vec2(0, 60));
    // An x of 768 is the counterpart of the -768 scroll offset: together they put the second page
    // at the left edge of the view.
    EXPECT_EQ(s->secondPage->getPosition(), Vec2(768, 60));
    // Bucket 0: rows 200 apart, buttons at their own size.
    EXPECT_FLOAT_EQ(chapterButton(s, 1)->getPositionY() - chapterButton(s, 3)->getPositionY(), 200);
    EXPECT_FLOAT_EQ(chapterButton(s, 1)->getScale(), 1);
    EXPECT_EQ(host_.count("ShowAd"), 0u);
    advanceSeconds(0.1f);
    EXPECT_FALSE(s->needToAddBanner());
}

// No time is advanced between a tap and its checks, so the arrows must set the offset directly
// rather than start a scroll that ends later. The dots and both arrows must agree with the new
// page at the same moment.
TEST_F(SelectionTest, ArrowsTurnThePageAtOnce) {
    QVChapterSelectionScene* s = chapters();
    ASSERT_NE(s, nullptr);
    harness_->tap(s->nextArrow);
    EXPECT_FLOAT_EQ(s->scrollView->getContentOffset().x, -768);
    EXPECT_EQ(s->litPage(), 2);
    EXPECT_FALSE(s->nextArrow->isVisible());
    EXPECT_FALSE(s->nextArrow->isEnabled());
    EXPECT_TRUE(s->backArrow->isVisible());
    harness_->tap(s->backArrow);
    EXPECT_FLOAT_EQ(s->scrollView->getContentOffset().x, 0);
    EXPECT_EQ(s->litPage(), 1);
    EXPECT_FALSE(s->backArrow->isVisible());
    EXPECT_TRUE(s->nextArrow->isVisible());
}

// Follows one slow drag from press to snap. The menu keeps the touch for the first 11 points and
// then hands it to the scroll view, so 300 points of finger travel move the content 300 - 11 = 289
// points.
TEST_F(SelectionTest, DraggingThePagesHidesBothArrowsUntilThePagesSettle) {
    QVChapterSelectionScene* s = chapters();
    ASSERT_NE(s, nullptr);
    // Starting on a chapter button: the drag goes to the pages and opens nothing.
    Vec2 start = qvtest::Harness::centreOf(chapterButton(s, 2));
    harness_->touchDown(start);
    // One point per frame keeps the release speed low, so the view snaps to a page instead of
    // gliding on. By the 20th point the view has long taken over the touch, so both arrows must be
    // gone.
    for (int i = 1; i <= 300; ++i) {
        harness_->touchMove(start - Vec2(static_cast<float>(i), 0));
        if (i == 20) {
            EXPECT_FALSE(s->backArrow->isVisible());
            EXPECT_FALSE(s->nextArrow->isVisible());
        }
        harness_->advance(1);
    }
    harness_->touchUp(start - Vec2(300, 0));
    // 289 points in: the dots are left as they were.
    EXPECT_EQ(s->litPage(), 1);
    // The arrows return 0.2 s after the settling begins, so at 0.15 s they must still be hidden.
    // The further 0.5 s covers both that delay and the 0.3 s page snap.
    advanceSeconds(0.15f);
    EXPECT_FALSE(s->backArrow->isVisible());
    EXPECT_FALSE(s->nextArrow->isVisible());
    advanceSeconds(0.5f);
    EXPECT_FLOAT_EQ(s->scrollView->getContentOffset().x, -768);
    EXPECT_EQ(s->litPage(), 2);
    EXPECT_TRUE(s->backArrow->isVisible());
    EXPECT_FALSE(s->nextArrow->isVisible());
    // The same screen object is still showing and no event was logged, so the press on the chapter
    // button was cancelled by the drag.
    EXPECT_EQ(screen<QVChapterSelectionScene>(), s);
    EXPECT_EQ(host_.count("logFlurryEvent"), 0u);
}

// The order of the steps matters, because the dots depend on what was lit before. After -651 and
// -650 have left page 2 lit, offset 0 does not change it, while -1 lights page 1. Sorting the
// table or running its steps separately would change the expected pages.
TEST_F(SelectionTest, DotsFollowTheContentWhileItScrolls) {
    QVChapterSelectionScene* s = chapters();
    ASSERT_NE(s, nullptr);
    struct Step {
        float offset;
        int page;
    } steps[] = {{-700, 2}, {-400, 2}, {-289, 1}, {-651, 2}, {-650, 2}, {0, 2}, {-1, 1}};
    for (const Step& step : steps) {
        // Set without animation, so the dots have to react to the offset change itself; no frame
        // runs before the check.
        s->scrollView->setContentOffset(Vec2(step.offset, 0));
        EXPECT_EQ(s->litPage(), step.page) << step.offset;
    }
}

TEST_F(SelectionTest, AChapterButtonOpensItsLevels) {
    QVChapterSelectionScene* s = chapters();
    ASSERT_NE(s, nullptr);
    // Chapter 14 lies on the second page, which must be in view before its button can be tapped.
    harness_->tap(s->nextArrow);
    harness_->tap(chapterButton(s, 14));
    EXPECT_EQ(manager()->currentChapter, "Ratio");
    // Checked before settle(), so the chapter and the event must be set by the tap and not by the
    // screen that opens. Comparing the whole list also fails on a repeated event.
    EXPECT_EQ(host_.texts("logFlurryEvent"), std::vector<std::string>{"logFlurryEvent(Open Ratio)"});
    settle();
    QVLevelSelectionScene* l = screen<QVLevelSelectionScene>();
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->titleLabel->getString(), "RATIO");
}

TEST_F(SelectionTest, HomeForgetsThePausedLevelAndTheChapter) {
    manager()->currentChapter = "Roots";
    // Any level from 0 up means that a level is paused; -1 means none, which is what the home
    // button must leave.
    KeyValueStore::get()->setInt(QVKeys::kPausedLevel, 4);
    QVChapterSelectionScene* s = chapters();
    ASSERT_NE(s, nullptr);
    harness_->tap(s->homeButton);
    EXPECT_EQ(QVKeys::pausedLevel(), -1);
    EXPECT_EQ(manager()->currentChapter, "");
    // The whole text is compared, so the unused parameter places appear as the run of empty
    // entries at the end.
    EXPECT_EQ(host_.texts("logFlurryEventWithParameter"),
              std::vector<std::string>{"logFlurryEventWithParameter(Home Page, Source, Topic selection page in Single "
                                       "player mode, , , , , , )"});
    settle();
    EXPECT_NE(screen<QVGameModeScene>(), nullptr);
}

TEST_F(SelectionTest, TheTitlesPreloadStaysInTheCacheWhenTheChaptersOpen) {
    QVGameModeScene* mode = show<QVGameModeScene>();
    ASSERT_NE(mode, nullptr);
    // What the title's preload leaves: a picture nobody shows yet, and a chapter button.
    Ptr<Texture> stray = TextureCache::get()->addImage("Intro&home_screen/introsceneBg.png");
    ASSERT_NE(stray, nullptr);
    // The path is copied while the texture is still held, since it is the key for the lookup after
    // the reference is dropped.
    const std::string strayPath = stray->getPath();
    stray.reset();
    // Kept as a plain pointer without a reference of its own: only the cache keeps this texture
    // until the chapter screen uses it, and its address is compared at the end.
    Texture* button = TextureCache::get()->addImage(QVChapterList()[0].buttonPicture);
    ASSERT_NE(button, nullptr);
    advance(1);
    // Goes through the title's own button rather than show(), so that the real change of screens
    // runs between the preload and the check.
    harness_->tap(mode->singlePlayerButton);
    settle();
    auto* s = screen<QVChapterSelectionScene>();
    ASSERT_NE(s, nullptr);
    // Nothing is purged by the screen (the cache keeps within its budget), so the button
    // shows the very texture that was loaded before rather than a second decode.
    EXPECT_NE(TextureCache::get()->textureForKey(strayPath), nullptr);
    const std::string shown = restingPictureOf(chapterButton(s, 1));
    ASSERT_FALSE(shown.empty());
    EXPECT_TRUE(endsWith(shown, QVChapterList()[0].buttonPicture)) << shown;
    auto* picture = dynamic_cast<Sprite*>(chapterButton(s, 1)->getNormalImage());
    ASSERT_NE(picture, nullptr);
    // Equal addresses show that the button reuses the loaded texture; an equal path alone could
    // also come from a second copy.
    EXPECT_EQ(picture->getTexture(), button);
}

// --- Level selection ----------------------------------------------------------------

TEST_F(SelectionTest, AFreshChapterShowsFiveOpenLevelsWithNoStarsAndFiveLocks) {
    // No score has been stored by this test, so the lock state comes from the starting rule alone:
    // indices 0 to 4 are open.
    QVLevelSelectionScene* l = levels("Fraction");
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->titleLabel->getString(), "FRACTIONS");
    for (int i = 0; i < 10; ++i) {
        SCOPED_TRACE(i + 1);
        ASSERT_NE(l->levelButtons[i], nullptr);
        // Level tags start at 0, unlike the chapter tags, while the picture names start at 1:
        // index 4 shows levl_5 and index 5 shows locked_6.
        EXPECT_EQ(l->levelButtons[i]->getTag(), i);
        bool open = i < 5;
        std::string picture = (open ? "Level_selection/levl_" : "Level_selection/locked_") + std::to_string(i + 1) + ".png";
        EXPECT_TRUE(endsWith(restingPictureOf(l->levelButtons[i]), picture)) << restingPictureOf(l->levelButtons[i]);
        if (open) {
            ASSERT_NE(l->levelStars[i], nullptr);
            EXPECT_TRUE(endsWith(l->levelStars[i]->getTexture()->getPath(), "Level_selection/0_stras.png"));
            EXPECT_TRUE(l->levelScores[i]->isVisible());
            EXPECT_EQ(l->levelScores[i]->getString(), "0");
        } else {
            // A locked level has no star sprite at all, but its score label exists and is merely
            // hidden. Code that walks the grid must check the stars for null.
            EXPECT_EQ(l->levelStars[i], nullptr);
            EXPECT_FALSE(l->levelScores[i]->isVisible());
        }
    }
}

TEST_F(SelectionTest, APlayedChapterShowsStarsScoresAndTheLevelsItOpened) {
    // Chapter and level both have to be set before a score is stored, because
    // setCurrentLevelScore() takes only the score and relies on the manager's current position.
    manager()->currentChapter = "Geometry";
    const int scores[] = {2350, 1240, 480, 120, 2010, 300};
    for (int level = 0; level < 6; ++level) {
        manager()->currentLevel = level;
        manager()->setCurrentLevelScore(scores[level]);
    }
    QVLevelSelectionScene* l = levels("Geometry");
    ASSERT_NE(l, nullptr);
    // One entry more than the scores: index 6 was never played, but it is open because index 5
    // earned a star with 300 points. Index 3 earned none with 120, yet index 4 is open anyway,
    // being one of the first five.
    const int stars[] = {3, 2, 1, 0, 3, 1, 0};
    const char* shownScores[] = {"2350", "1240", "480", "120", "2010", "300", "0"};
    for (int i = 0; i < 7; ++i) {
        SCOPED_TRACE(i + 1);
        EXPECT_TRUE(endsWith(restingPictureOf(l->levelButtons[i]), "Level_selection/levl_" + std::to_string(i + 1) + ".png"));
        ASSERT_NE(l->levelStars[i], nullptr);
        EXPECT_TRUE(endsWith(l->levelStars[i]->getTexture()->getPath(),
                             "Level_selection/" + std::to_string(stars[i]) + "_stras.png"));
        EXPECT_EQ(l->levelScores[i]->getString(), shownScores[i]);
        EXPECT_TRUE(l->levelScores[i]->isVisible());
        // Stars 12 and the score 50 points below the button's centre.
        Size size = l->levelButtons[i]->getContentSize();
        EXPECT_FLOAT_EQ(l->levelStars[i]->getPositionY(), size.height / 2 - 12);
        EXPECT_FLOAT_EQ(l->levelScores[i]->getPositionY(), size.height / 2 - 50);
    }
    // Index 6 has no star yet, so the chain of opened levels ends there and indices 7 to 9 stay
    // locked.
    for (int i = 7; i < 10; ++i) {
        EXPECT_TRUE(endsWith(restingPictureOf(l->levelButtons[i]), "Level_selection/locked_" + std::to_string(i + 1) + ".png"));
        EXPECT_EQ(l->levelStars[i], nullptr);
    }
}

TEST_F(SelectionTest, TheGridIsStaggeredInRowsOfThreeAndTwo) {
    QVLevelSelectionScene* l = levels("Addition");
    ASSERT_NE(l, nullptr);
    float middle = Director::get()->getWinSize().height / 2;
    // The y values are relative to the middle of the window, with rows 190 apart. Columns are 210
    // apart, and the rows of two start 130 to the right of the rows of three: 178 + 130 = 308.
    struct Place {
        float x, y;
    } places[] = {{178, 190}, {388, 190}, {598, 190}, {308, 0},     {518, 0},
                  {178, -190}, {388, -190}, {598, -190}, {308, -380}, {518, -380}};
    for (int i = 0; i < 10; ++i) {
        EXPECT_FLOAT_EQ(l->levelButtons[i]->getPositionX(), places[i].x) << i + 1;
        EXPECT_FLOAT_EQ(l->levelButtons[i]->getPositionY(), middle + places[i].y) << i + 1;
        EXPECT_FLOAT_EQ(l->levelButtons[i]->getScale(), 1);
    }
}

TEST_F(SelectionTest, ALockedLevelShowsTheWarningEveryTimeItIsTapped) {
    QVLevelSelectionScene* l = levels("Addition");
    ASSERT_NE(l, nullptr);
    advanceSeconds(0.1f);
    // The second round proves that closing the warning leaves the screen able to show it again.
    // Index 7 is level 8, which is locked in a chapter with no scores.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        harness_->tap(l->levelButtons[7]);
        auto* warning = dynamic_cast<DialogOk*>(l->getChildByTag(QVLevelSelectionScene::kLockWarningTag));
        ASSERT_NE(warning, nullptr);
        EXPECT_EQ(warning->getZOrder(), 1);
        EXPECT_EQ(warning->titleLabel->getString(), "Quorvix Quest");
        EXPECT_EQ(warning->messageLabel->getString(), "Earn atleast one star in previous level to play this level.");
        advanceSeconds(0.5f);
        harness_->tap(warning->okItem);
        advance(2);
        // The old dialog must really be gone, otherwise the lookup by tag in the next round could
        // find it instead of a new one.
        EXPECT_EQ(l->getChildByTag(QVLevelSelectionScene::kLockWarningTag), nullptr);
    }
    EXPECT_EQ(screen<QVLevelSelectionScene>(), l);
}

// Tapping index 2 must give "Level  3" on the loading screen, as levels are stored from 0 and
// shown from 1.
TEST_F(SelectionTest, AnOpenLevelStartsThroughTheLoadingScreen) {
    QVLevelSelectionScene* l = levels("Fraction");
    ASSERT_NE(l, nullptr);
    harness_->tap(l->levelButtons[2]);
    EXPECT_EQ(manager()->currentLevel, 2);
    // Checked before any time passes: the questions are picked by the tap itself, ahead of the
    // loading screen.
    EXPECT_FALSE(manager()->questions[0].question.empty());
    settle();
    auto* loading = screen<QVLoadingScene>();
    ASSERT_NE(loading, nullptr);
    EXPECT_EQ(loading->titleLabel->getString(), "FRACTIONS");
    EXPECT_EQ(loading->subtitleLabel->getString(), "Level  3");
    EXPECT_EQ(loading->noteLabel->getString(), "");
    // The loading screen already holds the scene it will lead to, with the quiz as that scene's
    // first child.
    ASSERT_NE(loading->nextScene.get(), nullptr);
    EXPECT_NE(dynamic_cast<QVQuestionBankScene*>(loading->nextScene->getChildren().front()), nullptr);
}

TEST_F(SelectionTest, BannerOnceBackAndHome) {
    QVLevelSelectionScene* l = levels("Ratio");
    ASSERT_NE(l, nullptr);
    // The flag lives in the manager and not in the screen, so it outlasts the screen that set it.
    EXPECT_TRUE(manager()->bannerShown);
    levels("Ratio");
    EXPECT_EQ(host_.count("addBannerAds"), 0u);  // the first visit asked already

    harness_->pressBack();
    advance(1);
    settle();
    EXPECT_NE(screen<QVChapterSelectionScene>(), nullptr);

    l = levels("Ratio");
    // Stored only after the screen is open, so the home button's tap has to clear it; clearing at
    // opening would not be enough.
    KeyValueStore::get()->setInt(QVKeys::kPausedLevel, 2);
    harness_->tap(l->homeButton);
    EXPECT_EQ(QVKeys::pausedLevel(), -1);
    EXPECT_EQ(manager()->currentChapter, "");
    settle();
    EXPECT_NE(screen<QVGameModeScene>(), nullptr);
}

// --- Resuming the paused level ----------------------------------------------------

struct ResumeCase {
    // Used as the suffix of the gtest name, so it has to be unique within the suite and made of
    // letters and digits.
    const char* name;
    const char* pausedChapter;
    // Counted from 0, with -1 for nothing paused.
    int pausedLevel;
    const char* chapter;
    // Index into the level buttons; like every index used here, it must be an open level, or the
    // tap would bring up the lock warning.
    int tapped;
    bool resumes;
};

class PausedLevel : public SelectionTest, public ::testing::WithParamInterface<ResumeCase> {};

// The level list pushed over a stand-in for the paused quiz.
TEST_P(PausedLevel, OnlyTheSameLevelOfTheSameChapterGoesBackToThePausedQuiz) {
    const ResumeCase& c = GetParam();
    // Held by a reference so that it can be compared after a resume, and so that its count shows
    // whether the stack has let it go.
    Ptr<Scene> below = Scene::create();
    replaceScreenWithoutTransition(below.get());
    advance(1);
    // Both halves of the pause are written before the list opens, and the current chapter
    // separately, since the two chapters may differ.
    manager()->pausedChapter = c.pausedChapter;
    KeyValueStore::get()->setInt(QVKeys::kPausedLevel, c.pausedLevel);
    manager()->currentChapter = c.chapter;
    // Pushed and not replaced, so the stack is two deep and a resume has a scene to return to.
    pushScreen(QVLevelSelectionScene::scene());
    settle();
    auto* l = screen<QVLevelSelectionScene>();
    ASSERT_NE(l, nullptr);
    harness_->tap(l->levelButtons[c.tapped]);
    settle();
    if (c.resumes) {
        // A resume uncovers the very same scene object and leaves it alone on the stack.
        EXPECT_EQ(Director::get()->getRunningScene(), below.get());
        EXPECT_EQ(Director::get()->sceneStack().size(), 1u);
    } else {
        // Another level ends the paused round: what was below goes, and nothing is paused.
        EXPECT_NE(screen<QVLoadingScene>(), nullptr);
        EXPECT_EQ(Director::get()->sceneStack().size(), 1u);
        // A count of 1 is this test's own reference, so neither the stack nor the loading screen
        // still holds the scene.
        EXPECT_EQ(below->refCount(), 1u);
        EXPECT_EQ(manager()->currentLevel, c.tapped);
        EXPECT_EQ(manager()->pausedChapter, "");
        EXPECT_EQ(QVKeys::pausedLevel(), -1);
    }
}

// The last two cases keep the two halves of the pause apart. NothingPaused has the right chapter
// but level -1, and NoPausedChapter taps the stored level 0 but has no chapter. Since 0 is a valid
// level, a match on the level alone must not resume.
INSTANTIATE_TEST_SUITE_P(Rule, PausedLevel,
                         ::testing::Values(ResumeCase{"SameLevel", "Ratio", 2, "Ratio", 2, true},
                                           ResumeCase{"NextLevel", "Ratio", 2, "Ratio", 3, false},
                                           ResumeCase{"OtherChapter", "Ratio", 2, "Roots", 2, false},
                                           ResumeCase{"NothingPaused", "Ratio", -1, "Ratio", 0, false},
                                           ResumeCase{"NoPausedChapter", "", 0, "Ratio", 0, false}),
                         [](const ::testing::TestParamInfo<ResumeCase>& info) { return std::string(info.param.name); });

// Through the real quiz: level 3 of "Ratio" started from the level list, played a little
// and paused through its confirmation, which pushes the level list over it.
class PausedQuiz : public SelectionTest {
protected:
    // Starts a level, waits out the loading screen, opens the pause dialog with the back key and
    // confirms it. Returns the quiz, or null if the quiz or its dialog did not appear. The list
    // passed in is replaced on the way, so callers must fetch the current one with
    // screen<QVLevelSelectionScene>() afterwards. The returned pointer carries no reference of its
    // own.
    QVQuestionBankScene* playAndPause(QVLevelSelectionScene* l, int level) {
        harness_->tap(l->levelButtons[level]);
        settle();
        advanceSeconds(3.5f);  // the loading bar fills
        settle();
        auto* quiz = screen<QVQuestionBankScene>();
        if (!quiz) return nullptr;
        harness_->pressBack();
        advance(2);
        auto* pause = dynamic_cast<Dialog*>(quiz->getChildByTag(QVQuestionBankScene::kPauseDialogTag));
        if (!pause) return nullptr;
        advanceSeconds(0.3f);
        harness_->tap(pause->confirmItem);
        settle();
        return quiz;
    }
    // The running scene counts too: 2 with a list over the paused quiz, 1 for a screen on its own.
    static std::size_t depth() { return Director::get()->sceneStack().size(); }
};

TEST_F(PausedQuiz, TappingTheSameLevelBringsThePausedQuizBack) {
    QVLevelSelectionScene* l = levels("Ratio");
    ASSERT_NE(l, nullptr);
    QVQuestionBankScene* quiz = playAndPause(l, 2);
    ASSERT_NE(quiz, nullptr);
    // The earlier pointer belongs to the list that started the level; the one showing now was
    // pushed by the pause.
    l = screen<QVLevelSelectionScene>();
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(QVKeys::pausedLevel(), 2);
    EXPECT_EQ(depth(), 2u);
    // Read while the quiz is covered. The same value after the resume shows that the clock did not
    // run under the list or during the change of screens.
    const int frozenAt = quiz->round().timeLeft();

    harness_->tap(l->levelButtons[2]);
    settle();
    EXPECT_EQ(screen<QVQuestionBankScene>(), quiz);
    EXPECT_EQ(depth(), 1u);
    // Coming back does not restart the round: the dialog is still open and the round stays paused
    // behind it.
    EXPECT_NE(quiz->getChildByTag(QVQuestionBankScene::kPauseDialogTag), nullptr);
    EXPECT_TRUE(quiz->isRoundPaused());
    EXPECT_EQ(quiz->round().timeLeft(), frozenAt);
}

// Every way off the paused level list but the resume.
struct AbandonCase {
    const char* name;
    // A plain function pointer, so the lambdas in the table cannot capture anything and are given
    // the harness and the current list instead.
    void (*leave)(qvtest::Harness& h, QVLevelSelectionScene* l);
    // Class name of the running scene's first child once the change has settled.
    const char* screenAfter;
};

class AbandonedPause : public PausedQuiz, public ::testing::WithParamInterface<AbandonCase> {};

TEST_P(AbandonedPause, ReleasesThePausedQuizWithItsScene) {
    const AbandonCase& c = GetParam();
    QVLevelSelectionScene* l = levels("Ratio");
    ASSERT_NE(l, nullptr);
    // Twice over: each pause-then-leave must give the quiz back, never add one up.
    for (int round = 0; round < 2; ++round) {
        // The first round ended on another screen, so the second has to open a new level list to
        // start from.
        if (round == 1) {
            l = levels("Ratio");
            ASSERT_NE(l, nullptr);
        }
        QVQuestionBankScene* quiz = playAndPause(l, 2);
        ASSERT_NE(quiz, nullptr);
        // Holding the scene rather than the quiz lets its count tell whether the stack released
        // it, and keeps the quiz readable for the checks below.
        Ptr<Scene> quizScene(static_cast<Scene*>(quiz->getParent()));
        l = screen<QVLevelSelectionScene>();
        ASSERT_NE(l, nullptr);
        ASSERT_EQ(depth(), 2u);

        c.leave(*harness_, l);
        settle();
        EXPECT_EQ(depth(), 1u) << round;
        // Looked up as a plain node and compared by class name, so one test body serves ways out
        // that end on different screens.
        const Node* screen = Director::get()->getRunningScene()->getChildren().front();
        EXPECT_EQ(qvtest::Harness::className(typeid(*screen)), c.screenAfter);
        // Only this test holds the quiz's scene now, and its round is stopped for good.
        EXPECT_EQ(quizScene->refCount(), 1u) << round;
        EXPECT_EQ(quiz->getNumberOfRunningActions(), 0u);
        EXPECT_EQ(manager()->pausedChapter, "");
        EXPECT_EQ(QVKeys::pausedLevel(), -1);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Ways, AbandonedPause,
    ::testing::Values(AbandonCase{"AnotherLevel",
                                  [](qvtest::Harness& h, QVLevelSelectionScene* l) { h.tap(l->levelButtons[3]); },
                                  "QVLoadingScene"},
                      AbandonCase{"Home", [](qvtest::Harness& h, QVLevelSelectionScene* l) { h.tap(l->homeButton); },
                                  "QVGameModeScene"},
                      AbandonCase{"HomeOnTheChapterSelection",
                                  [](qvtest::Harness& h, QVLevelSelectionScene* l) {
                                      // Two changes of screen in one case. The first must finish
                                      // before the chapter selection can be found, and the lambda
                                      // has no access to settle(), so it advances the clock
                                      // itself.
                                      h.tap(l->backButton);
                                      h.advanceSeconds(0.4f);
                                      auto* chapters = h.findFirst<QVChapterSelectionScene>();
                                      // A failure here returns only from the lambda; the test body
                                      // goes on to its own checks.
                                      ASSERT_NE(chapters, nullptr);
                                      h.tap(chapters->homeButton);
                                  },
                                  "QVGameModeScene"}),
    [](const ::testing::TestParamInfo<AbandonCase>& info) { return std::string(info.param.name); });

// Back (button or key) over the paused quiz only changes the chapter: the quiz waits below
// the chapter selection, and the same chapter's level brings it back with its dialog open.
// Cycle after cycle the stack stays two screens deep at most.
TEST_F(PausedQuiz, BackKeepsThePauseForTheSameChapterAndLevel) {
    QVLevelSelectionScene* l = levels("Ratio");
    ASSERT_NE(l, nullptr);
    QVQuestionBankScene* quiz = playAndPause(l, 2);
    ASSERT_NE(quiz, nullptr);
    // Keeps the quiz alive across the cycles, so that an equal address later on means the same
    // object and not a new one in its place.
    Ptr<QVQuestionBankScene> keep(quiz);
    const int frozenAt = quiz->round().timeLeft();
    for (int cycle = 0; cycle < 6; ++cycle) {
        l = screen<QVLevelSelectionScene>();
        ASSERT_NE(l, nullptr) << cycle;
        // Even cycles use the button on the screen and odd ones the back key, so each way is tried
        // three times.
        if (cycle % 2 == 0) {
            harness_->tap(l->backButton);
        } else {
            harness_->pressBack();
            advance(1);
        }
        settle();
        auto* chapters = screen<QVChapterSelectionScene>();
        ASSERT_NE(chapters, nullptr) << cycle;
        // Still two deep: the chapter selection takes the place of the level list instead of being
        // stacked on it. Stacking it would add a scene with each cycle.
        EXPECT_EQ(depth(), 2u) << cycle;
        EXPECT_EQ(manager()->pausedChapter, "Ratio");
        EXPECT_EQ(QVKeys::pausedLevel(), 2);

        // Ratio is the 14th chapter, on the second page.
        harness_->tap(chapters->nextArrow);
        CommonMenuItem* ratio = chapterButton(chapters, 14);
        ASSERT_NE(ratio, nullptr);
        harness_->tap(ratio);
        settle();
        l = screen<QVLevelSelectionScene>();
        ASSERT_NE(l, nullptr) << cycle;
        // The new level list in turn replaces the chapter selection, so the paused quiz is still
        // directly below it.
        EXPECT_EQ(depth(), 2u) << cycle;

        harness_->tap(l->levelButtons[2]);
        settle();
        ASSERT_EQ(screen<QVQuestionBankScene>(), quiz) << cycle;
        EXPECT_EQ(depth(), 1u) << cycle;
        auto* pause = dynamic_cast<Dialog*>(quiz->getChildByTag(QVQuestionBankScene::kPauseDialogTag));
        ASSERT_NE(pause, nullptr) << cycle;
        EXPECT_TRUE(quiz->isRoundPaused());
        // Compared with the value from before the first cycle, so even a small loss of time per
        // cycle would show.
        EXPECT_EQ(quiz->round().timeLeft(), frozenAt);
        // Paused again, for the next cycle.
        harness_->tap(pause->confirmItem);
        // Confirming the dialog pushes a new level list over the quiz, which is where the next
        // cycle begins.
        settle();
    }
    // Checked once after the loop, so it covers the log of the whole run of cycles.
    EXPECT_TRUE(logLinesWith("its quiz is gone").empty());
}

}  // namespace
