/*
 * Builds the level grid from the manager's chapter table and turns a tap into a resumed quiz, a
 * warning or a new round. Each button carries its level index as its tag, which is all that
 * loadLevel gets back from the menu. A paused round is described in two places, the chapter in the
 * manager and the level in the key-value store, while its quiz waits on the scene stack below. The
 * exits differ in what they do with that quiz: leaveLevelsFor ends it, a plain leaveFor keeps it.
 */
#include "Classes/QVLevelSelectionScene.h"

#include <cstdio>
#include <string>

#include "core/Director.h"
#include "menu/Menu.h"
#include "services/KeyValueStore.h"

#include "Android/CommonUtils.h"
#include "Classes/CommonUtils.h"
#include "Classes/LayoutMetrics.h"
#include "Classes/QVChapterSelectionScene.h"
#include "Classes/QVGameManager.h"
#include "Classes/QVGameModeScene.h"
#include "Classes/QVKeys.h"
#include "Classes/QVLoadingScene.h"
#include "Classes/QVLog.h"
#include "Classes/ScrollableMenu.h"

using namespace kite;

namespace {

constexpr const char* kHeaderBar = "Chapter_select_screen/addition_bar.png";
constexpr const char* kFont = "debussy.ttf";
constexpr float kTitleSize = 40;
constexpr float kScoreSize = 18;
constexpr const char* kHome = "rankScene/home_btn.png";
constexpr const char* kHomePressed = "rankScene/home_btn_hvr.png";
constexpr const char* kBack = "rankScene/back_btn.png";
constexpr const char* kBackPressed = "rankScene/back_btn_hvr.png";
constexpr float kBarButtonInset = 20;

// Buttons per row of the grid: levels 1-3, 4-5, 6-8, 9-10.
constexpr int kRowSizes[] = {3, 2, 3, 2};

}  // namespace

Scene* QVLevelSelectionScene::scene() { return sceneWithScreen<QVLevelSelectionScene>(); }

QVLevelSelectionScene* QVLevelSelectionScene::create() { return createAutoreleased<QVLevelSelectionScene>(); }

std::string QVLevelSelectionScene::levelPicture(int level, bool locked) {
    // The files are numbered from 1 while levels count from 0: level 0 uses locked_1.png or
    // levl_1.png.
    return formatInt(locked ? "Level_selection/locked_%d.png" : "Level_selection/levl_%d.png", level + 1);
}

// The number goes straight into the file name, so callers pass a value that has a picture;
// buildGrid limits it to 0 to 3.
std::string QVLevelSelectionScene::starsPicture(int stars) { return formatInt("Level_selection/%d_stras.png", stars); }

bool QVLevelSelectionScene::init() {
    if (!QuorvixScene::init()) return false;
    int resolutionType = LayoutMetrics::resolutionType();

    background = addBackground();

    QVGameManager* manager = QVGameManager::sharedManager();
    TitledBar bar =
        addTitledTopBar(kHeaderBar, manager ? manager->getChapterName() : std::string(), kFont, kTitleSize);
    headerBar = bar.bar;
    titleLabel = bar.title;
    Menu* barMenu = bar.menu;
    homeButton = CommonMenuItem::create(kHome, kHomePressed, this, selMenu(&QVLevelSelectionScene::goToHomeSceen));
    backButton = CommonMenuItem::create(kBack, kBackPressed, this, selMenu(&QVLevelSelectionScene::goBack));
    // A button that could not be made is skipped and the screen still opens. The insets have
    // opposite signs because both buttons move inwards from their own edge.
    if (homeButton) {
        barMenu->addChild(homeButton);
        placeAtRight(homeButton, -kBarButtonInset, 0);
    }
    if (backButton) {
        barMenu->addChild(backButton);
        placeAtLeft(backButton, kBarButtonInset, 0);
    }

    buildGrid(resolutionType);
    return true;
}

void QVLevelSelectionScene::buildGrid(int resolutionType) {
    Size win = Director::get()->getWinSize();
    bool large = resolutionType != 0;
    float spacing = LayoutMetrics::fitHeight(large ? kRowSpacingLarge : kRowSpacing);
    // The grid is laid out against the background picture's own width, the design width.
    float rightEdge = win.width;

    levelMenu = ScrollableMenu::create();
    levelMenu->setContentSize(win);
    contentLayer->addChild(levelMenu, 0);

    QVGameManager* manager = QVGameManager::sharedManager();
    // Null when there is no manager or no such chapter. The grid is still built, from default
    // records, so the screen opens with locked levels instead of failing.
    QVGameManager::ChapterType* chapter = manager ? manager->getChapterData() : nullptr;
    if (!chapter) QVLOG("no chapter named \"%s\"; every level shows as locked",
                        manager ? manager->currentChapter.c_str() : "");

    int level = 0;
    for (int row = 0; row < 4; ++row) {
        int count = kRowSizes[row];
        // Measured from the right edge, a row of three has its buttons at 590, 380 and 170, a row
        // of two at 460 and 250, which gives the staggered look.
        float x0 = rightEdge - (count == 3 ? kRowOfThreeStart : kRowOfTwoStart);
        // The first row lies one spacing above the middle and the second on it. With a spacing of
        // 190 the rows are at +190, 0, -190 and -380.
        float y = win.height / 2 + spacing - static_cast<float>(row) * spacing;
        // The level index runs on across the rows and advances in the loop header, so a button
        // skipped by continue still uses up its number and the later ones keep theirs.
        for (int column = 0; column < count; ++column, ++level) {
            QVGameManager::LevelRecord record;  // locked, no stars, no score
            if (chapter) record = chapter->levels[static_cast<std::size_t>(level)];
            std::string picture = levelPicture(level, record.isLocked);
            CommonMenuItem* button =
                CommonMenuItem::create(picture, picture, this, selMenu(&QVLevelSelectionScene::loadLevel));
            if (!button) {
                QVLOG("level button %d could not be made", level + 1);
                continue;
            }
            // loadLevel reads the level from this tag, so it has to be the 0-based index.
            button->setTag(level);
            levelMenu->addChild(button);
            button->setPosition(Vec2(x0 + static_cast<float>(column) * kColumnSpacing, y));
            button->setScale(LayoutMetrics::fitScale(large ? kLargeButtonScale : 1.0f));
            levelButtons[level] = button;

            Size size = button->getContentSize();
            // Stars and score are children of the button, so their positions are in its own
            // unscaled coordinates and they grow with it.
            Vec2 centre(size.width / 2, size.height / 2);
            if (!record.isLocked) {
                // Keeps a stored count that is out of range from naming a picture outside 0 to 3:
                // -1 becomes 0 and 5 becomes 3.
                int stars = record.starCount < 0 ? 0 : record.starCount > 3 ? 3 : record.starCount;
                Sprite* starSprite = Sprite::create(starsPicture(stars));
                button->addChild(starSprite, 1);
                starSprite->setPosition(centre - Vec2(0, kStarsDrop));
                levelStars[level] = starSprite;
            }
            Label* score = Label::create(formatInt("%d", record.score), kFont, kScoreSize);
            button->addChild(score, 1);
            score->setPosition(centre - Vec2(0, kScoreDrop));
            // The label is made for locked levels too and only hidden, unlike the stars, so
            // levelScores has an entry wherever there is a button.
            score->setVisible(!record.isLocked);
            levelScores[level] = score;
        }
    }
}

void QVLevelSelectionScene::onEnter() {
    QuorvixScene::onEnter();
    QVGameManager* manager = QVGameManager::sharedManager();
    // The flag belongs to the manager and not to this screen, which is made anew on each visit, so
    // a later visit does not ask again.
    if (manager && !manager->bannerShown) {
        addBannerAds();
        manager->bannerShown = true;
    }
}

void QVLevelSelectionScene::onScreenBack() {
    runLater(this, [this] { goBack(nullptr); });
}

// --- Buttons --------------------------------------------------------------------------

bool QVLevelSelectionScene::coversPausedQuiz() { return SceneDirector::getLastButOneScene() != nullptr; }

void QVLevelSelectionScene::leaveLevelsFor(Scene* next, const char* name) {
    // Another level or Home ends the paused round: the quiz below goes with its pictures,
    // and nothing is left paused to come back to.
    if (next && coversPausedQuiz()) {
        // Chapter and level are cleared together, because loadLevel resumes only when both match.
        // With a null next scene neither is touched, so a failed change of screen does not lose
        // the paused round.
        if (QVGameManager* manager = QVGameManager::sharedManager()) manager->pausedChapter = "";
        KeyValueStore::get()->setInt(QVKeys::kPausedLevel, -1);
    }
    leaveAllFor(next, name);
}

void QVLevelSelectionScene::loadLevel(Object* sender) {
    auto* button = dynamic_cast<Node*>(sender);
    // A sender that is not a node gives -1, which the range check below rejects before the value
    // is used as an index.
    int level = button ? button->getTag() : -1;
    QVGameManager* manager = QVGameManager::sharedManager();
    if (!manager || level < 0 || level >= kLevelCount) {
        QVLOG("no level for button tag %d", level);
        return;
    }

    // The level left paused in this chapter: back to its quiz, which waits below with its
    // pause dialog open.
    if (!manager->pausedChapter.empty() && manager->pausedChapter == manager->currentChapter &&
        QVKeys::pausedLevel() == level) {
        // Checked ahead of the lock and of loading any questions: the waiting quiz is uncovered as
        // it was left. If nothing lies below, the level goes on as a fresh start.
        if (coversPausedQuiz()) {
            uncover();
            return;
        }
        QVLOG("level %d of %s was left paused but its quiz is gone; starting it again", level + 1,
              manager->currentChapter.c_str());
    }

    if (manager->isLevelLocked(level, manager->currentChapter)) {
        DialogOk* warning = DialogOk::create(kLockWarningTitle, kLockWarningText, nullptr, nullptr);
        if (warning) addChild(warning, kLockWarningZ, kLockWarningTag);
        return;
    }

    // A question file that is missing or too short makes no round: the same message as the
    // completion screens give.
    Scene* loading = nullptr;
    // The questions are loaded first because sceneWithQuiz creates the quiz scene at once, before
    // the loading screen is shown. Either step can fail, and both failures leave loading null.
    if (manager->loadAllQuestionsForLevel(level))
        loading = QVLoadingScene::sceneWithQuiz(manager->getChapterName(), formatInt("Level  %d", level + 1), "");
    if (!loading) {
        QVLOG("level %d of %s could not be started", level + 1, manager->currentChapter.c_str());
        QVLoadingScene::addNoQuizDialog(this);
        return;
    }
    leaveLevelsFor(loading, "the loading screen");
}

void QVLevelSelectionScene::goToHomeSceen(Object*) {
    // Cleared here in any case, as leaveLevelsFor resets the paused level only when a quiz lies
    // below.
    KeyValueStore::get()->setInt(QVKeys::kPausedLevel, -1);
    if (QVGameManager* manager = QVGameManager::sharedManager()) manager->currentChapter = "";
    leaveLevelsFor(QVGameModeScene::scene(), "the game-mode screen");
    logFlurryEventWithParameter("Home Page", "Source", "Topic selection page in Single player mode", "", "", "", "",
                                "", "");
}

void QVLevelSelectionScene::goBack(Object*) {
    // Back only changes the chapter: the paused quiz stays below, to be resumed from its
    // chapter and level, and the chapter selection's Home releases it.
    if (coversPausedQuiz()) {
        leaveFor(QVChapterSelectionScene::scene(), "the chapter selection");
        return;
    }
    // Nothing is waiting below at this point, so no paused state is cleared and the call comes
    // down to leaveAllFor.
    leaveLevelsFor(QVChapterSelectionScene::scene(), "the chapter selection");
}
