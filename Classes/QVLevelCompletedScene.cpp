/*
 * Records the result of a finished level, then shows it and offers the ways onward. initWithScore
 * does the work in a fixed order: it stores the score in the shared manager, sums the saved file
 * for the leaderboard, and only then builds the layout and starts the points counter. The
 * manager's current chapter and level say which level the score belongs to, and the buttons read
 * them again when pressed, so they have to stay unchanged while this screen is up.
 */
#include "Classes/QVLevelCompletedScene.h"

#include <rapidjson/document.h>

#include <algorithm>
#include <cstdio>

#include "actions/Action.h"
#include "core/Director.h"
#include "menu/Menu.h"
#include "services/FileUtils.h"
#include "widgets/ParticleSystem.h"

#include "Android/CommonUtils.h"
#include "Classes/CommonUtils.h"
#include "Classes/LayoutMetrics.h"
#include "Classes/QVChapterCompletedscene.h"
#include "Classes/QVChapterSelectionScene.h"
#include "Classes/QVGameManager.h"
#include "Classes/QVLevelSelectionScene.h"
#include "Classes/QVLoadingScene.h"
#include "Classes/QVLog.h"
#include "Classes/QVShareLinks.h"

using namespace kite;

namespace {

constexpr const char* kBarPicture = "Chapter_select_screen/addition_bar.png";

}  // namespace

// --- Creation -------------------------------------------------------------------------

Scene* QVLevelCompletedScene::scene(int score, int correct, int wrong) {
    // A failed creation is passed on as null, with no empty scene made around it.
    QVLevelCompletedScene* screen = create(score, correct, wrong);
    if (!screen) return nullptr;
    Scene* scene = Scene::create();
    scene->addChild(screen);
    return scene;
}

QVLevelCompletedScene* QVLevelCompletedScene::create(int score, int correct, int wrong) {
    // The new object starts with one reference. On failure release gives it up; on success
    // autorelease hands it to the pool, so the caller has to add or retain the screen to keep it.
    auto* screen = new QVLevelCompletedScene();
    if (!screen->initWithScore(score, correct, wrong)) {
        screen->release();
        return nullptr;
    }
    screen->autorelease();
    return screen;
}

// A rating here is logged with a trailing blank; the shares show the level's score.
QVLevelCompletedScene::QVLevelCompletedScene()
    : QVCompletionScene(Sharing{"Rate Us - Single Player ", &QVShareLinks::scoreShareAddress}) {}

// The thresholds live in the manager alone, so the stars drawn and logged here come from the one
// rule.
int QVLevelCompletedScene::getStarCount(int score) { return QVGameManager::starsForScore(score); }

bool QVLevelCompletedScene::initWithScore(int score, int correct, int wrong) {
    if (!QuorvixScene::init()) return false;
    showInterstitialAdIfRequired();
    showRateus();

    // The counts become part of a picture's file name in buildLayout, so they are held to 0 to 10:
    // a count of 12 shows as 10 and a negative one as 0.
    correctShown = std::clamp(correct, 0, kMaxShownCount);
    wrongShown = std::clamp(wrong, 0, kMaxShownCount);

    QVGameManager* manager = QVGameManager::sharedManager();
    if (manager) {
        // The old best has to be read before setCurrentLevelScore, which may replace it. With a
        // best of 1200 and a round of 900, 1200 >= 900 and the data is saved below; an equal score
        // saves as well. It stays -1 when the chapter or the level index is not valid, and then a
        // score of 0 or more does not trigger that save.
        int bestBefore = -1;
        if (QVGameManager::ChapterType* chapter = manager->getChapterData())
            if (manager->currentLevel >= 0 && manager->currentLevel < QVGameManager::kLevelsPerChapter)
                bestBefore = chapter->levels[static_cast<std::size_t>(manager->currentLevel)].score;
        manager->setCurrentLevelScore(score);
        // A round that sets no new best still earned (or spent) coins: they reach the disk
        // now rather than only when the app goes to the background.
        if (bestBefore >= score) manager->saveLevelData();
    }

    // Read from the file after the score has been recorded and any save above made, so what those
    // steps wrote is part of the sum. When there is no usable file, leaderboardTotal keeps its -1
    // and nothing is submitted.
    int total = 0;
    if (savedScoreTotal(total)) {
        leaderboardTotal = total;
        submitLeaderboardTotal(total);
    }

    levelScore = score;
    countUpTime = 0;
    if (manager) {
        logFlurryEventWithParameter("End " + manager->currentChapter + formatInt(" Level %d ", manager->currentLevel + 1),
                                    "Stars achieved", formatInt("%d Star", getStarCount(levelScore)), "", "", "", "",
                                    "", "");
    }

    buildLayout();
    // An interval of 0 means a call on each frame. A score of 0 never starts the counter, so the
    // label keeps the "No Points" text given by buildLayout.
    if (levelScore != 0) schedule(selUpdate(&QVLevelCompletedScene::countUpPoints), 0);
    return true;
}

bool QVLevelCompletedScene::savedScoreTotal(int& total) {
    // The result tells a usable file from a missing, unreadable or malformed one; it does not say
    // that scores were found. An object without a "chapters" array returns true with a total of 0,
    // and that 0 is submitted.
    total = 0;
    std::string path = QVGameManager::levelDataPath();
    if (!FileUtils::exists(path)) return false;
    std::string text;
    if (!FileUtils::get()->readFile(path, text)) return false;
    rapidjson::Document doc;
    doc.Parse<rapidjson::kParseIterativeFlag>(text.data(), text.size());  // deep nesting cannot exhaust the stack
    if (doc.HasParseError() || !doc.IsObject()) {
        QVLOG("%s does not parse; no leaderboard total", QVGameManager::kLevelDataFile);
        return false;
    }
    auto chapters = doc.FindMember("chapters");
    if (chapters == doc.MemberEnd() || !chapters->value.IsArray()) return true;
    rapidjson::SizeType counted = 0;
    for (const rapidjson::Value& chapter : chapters->value.GetArray()) {
        // The counter moves before the entry is checked, so a malformed chapter still uses up its
        // place. Entries past kChapterCount are ignored however many were skipped before them.
        if (counted++ >= static_cast<rapidjson::SizeType>(QVGameManager::kChapterCount)) break;
        if (!chapter.IsObject()) continue;
        auto levels = chapter.FindMember("Levels");
        if (levels == chapter.MemberEnd() || !levels->value.IsArray()) continue;
        for (const rapidjson::Value& level : levels->value.GetArray()) {
            if (!level.IsObject()) continue;
            auto s = level.FindMember("score");
            // IsInt accepts only whole numbers that fit an int. A score stored as 1200.0 or as
            // text is left out of the sum, and the other levels still count.
            if (s != level.MemberEnd() && s->value.IsInt()) total += s->value.GetInt();
        }
    }
    return true;
}

void QVLevelCompletedScene::submitLeaderboardTotal(int total) {
    // The manager compares the total with the player's listed row and submits it when
    // higher, silently.
    if (QVGameManager* manager = QVGameManager::sharedManager()) manager->loadRankList(total);
}

// --- Layout ---------------------------------------------------------------------------

void QVLevelCompletedScene::buildLayout() {
    QVGameManager* manager = QVGameManager::sharedManager();
    Size win = Director::get()->getWinSize();
    // Type 0 is the largest bucket; the other types get the shifted offsets used further down.
    const bool smallBucket = LayoutMetrics::resolutionType() != 0;

    addBackground();

    Sprite* bar = addTopBar(kBarPicture, 2);

    // On a frame shorter than a phone's the stars shrink and the rows close up; should the
    // middle star still reach the top bar, the whole middle of the screen moves down by as
    // much (there is room above the icon row).
    const float starScale = LayoutMetrics::fitScale(1);
    // Added to starY for each star: only the middle one is raised, which makes the arch.
    const float starLift[3] = {0, LayoutMetrics::fitHeight(40), 0};
    float drop = 0;
    if (Sprite* middleStar = Sprite::create("LevelCompleted/star_2.png")) {
        // The top edge of the middle star as it would be without any drop: row height, plus its
        // lift, plus half its scaled height. It repeats the formula of starY below, because the
        // drop has to be known before mid is; a change to one has to be made in the other.
        float starTop = win.height / 2 + LayoutMetrics::fitHeight(275) - LayoutMetrics::fitHeight(smallBucket ? 40 : 0) +
                        starLift[1] + middleStar->getContentSize().height * starScale / 2;
        float barBottom = bar->getBoundingBox().minY();
        // Only an overlap moves the layout. A star top at 855 against a bar bottom at 840 gives a
        // drop of 15; a star that ends below the bar leaves it at 0.
        if (starTop > barBottom) drop = starTop - barBottom;
    }
    // Stars, counts, points and the two button rows are measured from mid, so they move down
    // together and keep their distances.
    const float mid = win.height / 2 - drop;
    std::string chapterName = manager ? manager->getChapterName() : std::string();
    int level = manager ? manager->currentLevel + 1 : 1;
    char title[160];
    // The buffer size bounds the text: a very long chapter name is cut short and does not run past
    // the array. Without a manager the name is empty and the level shows as 1.
    std::snprintf(title, sizeof title, "%s : LEVEL %d", chapterName.c_str(), level);
    titleLabel = Label::create(title, kFont, 35);
    bar->addChild(titleLabel);
    placeAtCenter(titleLabel);

    // Stars in an arch, the middle one higher; high enough that in the smaller buckets,
    // where the stars come down and the counts go up, the two rows still keep apart.
    const float starY = mid + LayoutMetrics::fitHeight(275) - LayoutMetrics::fitHeight(smallBucket ? 40 : 0);
    const float starX[3] = {-190, 0, 190};
    const int stars = getStarCount(levelScore);
    for (int k = 0; k < 3; ++k) {
        Sprite* outline = Sprite::create(formatInt("LevelCompleted/star_%d.png", k + 1));
        contentLayer->addChild(outline, 1);
        outline->setPosition(Vec2(win.width / 2 + starX[k], starY + starLift[k]));
        outline->setScale(starScale);
        starOutlines[k] = outline;
        // The outline is drawn for all three places, the filled star only for those earned. With 2
        // stars the third pass stops here and filledStars[2] stays null.
        if (k >= stars) continue;
        Sprite* filled = Sprite::create(formatInt("LevelCompleted/star_%d_hvr.png", k + 1));
        contentLayer->addChild(filled, 2);
        filled->setPosition(outline->getPosition());
        // Starts invisible at scale 0; the last step of the sequence below grows it to the
        // outline's size.
        filled->setScale(0);
        Vec2 centre = outline->getPosition();
        Node* layer = contentLayer;
        // The delays are 0.15, 0.65 and 1.15 seconds, so the stars appear one after another and
        // the third is full size at about 1.3 seconds. The effect is created just before the
        // growth begins. The lambda runs after this method has returned, which is why it takes the
        // layer and the position by value.
        filled->runAction(Sequence::create(DelayTime::create(kFirstStarDelay + kStarInterval * static_cast<float>(k)),
                                           CallFunc::create([layer, centre] {
                                               ParticleSystem* effect = ParticleSystem::create(kStarEffect);
                                               // The effect takes itself off the layer when it
                                               // ends, so no pointer to it is kept.
                                               effect->setAutoRemoveOnFinish(true);
                                               effect->setPosition(centre);
                                               layer->addChild(effect, 3);
                                           }),
                                           ScaleTo::create(kStarGrowSeconds, starScale)));
        filledStars[k] = filled;
    }

    // Right and wrong counts.
    const float lift = LayoutMetrics::fitHeight(smallBucket ? 30 : 0);
    const float marksY = mid + LayoutMetrics::fitHeight(60) + lift;
    struct Mark {
        const char* mark;
        std::string count;
        // Offset of the mark from the middle of the screen. Its count stands 90 further right: the
        // right mark at -150 has its number at -60, the wrong mark at 110 has its number at 200.
        float x;
    } marks[] = {{"LevelCompleted/right_mark.png", formatInt("LevelCompleted/no_%d.png", correctShown), -150},
                 {"LevelCompleted/wrong_mark.png", formatInt("LevelCompleted/no_%d_red.png", wrongShown), 110}};
    for (const Mark& m : marks) {
        Sprite* mark = Sprite::create(m.mark);
        contentLayer->addChild(mark, 1);
        mark->setPosition(Vec2(win.width / 2 + m.x, marksY));
        Sprite* count = Sprite::create(m.count);
        contentLayer->addChild(count, 1);
        count->setPosition(Vec2(win.width / 2 + m.x + 90, marksY));
    }

    pointsLabel = Label::create("No Points", kFont, 47);
    pointsLabel->setColor(Color3{31, 42, 86});
    contentLayer->addChild(pointsLabel, 1);
    pointsLabel->setPosition(Vec2(win.width / 2, mid - LayoutMetrics::fitHeight(40) + lift));

    // At depth 4 the menu lies above the outlines (1), the filled stars (2) and their effects (3).
    Menu* menu = coveringMenu(contentLayer, 4);
    menuItem = addButton(menu, "LevelCompleted/menu_btn.png", selMenu(&QVLevelCompletedScene::menuButton));
    replayItem = addButton(menu, "LevelCompleted/reply_btn.png", selMenu(&QVLevelCompletedScene::replayButton));
    nextItem = addButton(menu, "LevelCompleted/nxt_btn.png", selMenu(&QVLevelCompletedScene::nextButton));
    const float rowY = mid - LayoutMetrics::fitHeight(190);
    // Placed by index at -170, 0 and 170 from the middle, so a button that could not be made
    // leaves a gap and the others keep their places.
    CommonMenuItem* row[] = {menuItem, replayItem, nextItem};
    for (int i = 0; i < 3; ++i)
        if (row[i]) row[i]->setPosition(Vec2(win.width / 2 + 170.0f * static_cast<float>(i - 1), rowY));

    changeTopicItem =
        addButton(menu, "LevelCompleted/chnge_topic_btn.png", selMenu(&QVLevelCompletedScene::changeTopicButton));
    if (changeTopicItem)
        changeTopicItem->setPosition(
            Vec2(win.width / 2, rowY - LayoutMetrics::fitHeight(135) - LayoutMetrics::fitHeight(smallBucket ? 10 : 0)));

    shopItem = addButton(menu, kShopPicture, selMenu(&QVCompletionScene::shopButton));
    rateItem = addLinkButton(menu, kRatePicture, selMenu(&QVCompletionScene::rateButton));
    facebookItem = addLinkButton(menu, "LevelCompleted/fbook_icon.png", selMenu(&QVCompletionScene::facebookButton));
    twitterItem = addLinkButton(menu, "LevelCompleted/twtr_icon.png", selMenu(&QVCompletionScene::twitterButton));
    leaderboardItem = addButton(menu, kLeaderboardPicture, selMenu(&QVCompletionScene::leaderboardButton));
    moreGamesItem = addButton(menu, kMoreGamesPicture, selMenu(&QVCompletionScene::moreGamesButton));
    // This row is placed by kIconRowY and not from mid, so it stays put when the middle of the
    // screen is moved down.
    placeInRow({shopItem, rateItem, facebookItem, twitterItem, leaderboardItem, moreGamesItem}, win.width / 2,
               LayoutMetrics::fitHeight(kIconRowY), kIconGap);
}

void QVLevelCompletedScene::countUpPoints(float dt) {
    countUpTime += dt;
    // The share shown equals the seconds passed, so a large score takes about one second whatever
    // its size: 1500 points show 750 after half a second.
    int shown = static_cast<int>(static_cast<float>(levelScore) * countUpTime);
    // The count has to pass the score, not just reach it, before the final text replaces the bare
    // number. For 10 points the product must reach 11, which takes 1.1 seconds. Unscheduling here
    // ends the updates.
    if (shown > levelScore) {
        unschedule(selUpdate(&QVLevelCompletedScene::countUpPoints));
        pointsLabel->setString(formatInt("%d  POINTS", levelScore));
        return;
    }
    pointsLabel->setString(formatInt("%d", shown));
}

// --- Navigation -----------------------------------------------------------------------

void QVLevelCompletedScene::onScreenBack() {
    // Deferred, so the screen is not replaced while the back key is still being handled.
    runLater(this, [this] { goToLevelList(); });
}

void QVLevelCompletedScene::goToLevelList() { leaveFor(QVLevelSelectionScene::scene(), "the level selection"); }

void QVLevelCompletedScene::menuButton(Object*) { goToLevelList(); }

void QVLevelCompletedScene::replayButton(Object*) {
    QVGameManager* manager = QVGameManager::sharedManager();
    if (!manager) return;
    logFlurryEventWithParameter("Replay", "chapterName", manager->currentChapter, "Level",
                                formatInt("Level %d", manager->currentLevel + 1), "", "", "", "");
    // The manager still holds this level's questions.
    startQuiz(manager->getChapterName(), manager->currentLevel + 1);
}

void QVLevelCompletedScene::nextButton(Object*) {
    QVGameManager* manager = QVGameManager::sharedManager();
    if (!manager) return;
    // A 0-based index, copied so that it keeps its value when the manager's own is reset below.
    // For the same reason level + 1 is the index of the following level, not the number of this
    // one.
    const int level = manager->currentLevel;
    const std::string& chapter = manager->currentChapter;
    // Both conditions are needed: a round without stars does not hold the player back if the next
    // level was already opened by an earlier, better round.
    if (getStarCount(levelScore) == 0 && manager->isLevelLocked(level + 1, chapter)) {
        showMessage(level <= 7 ? "Earn atleast one Star in this level to play next level"
                               : "Earn atleast One Star In this Level To Complete Chapter");
        return;
    }
    // The last level has no successor, so it leads to the chapter-completed screen, and only when
    // the manager counts the chapter as cleared.
    if (level == QVGameManager::kLevelsPerChapter - 1) {
        if (!manager->isChapterCleared(level, chapter)) {
            showMessage("Earn atleast One Star In this Level to Complete Chapter");
            return;
        }
        // The chapter is finished, so the manager goes back to the first level before the next
        // screen is built.
        manager->currentLevel = 0;
        leaveFor(QVChapterCompletedscene::scene(), "the chapter-completed screen");
        return;
    }
    // After level 3, which has index 2, this passes 3, the index of level 4.
    loadAndStartQuiz(manager->getChapterName(), level + 1);
}

void QVLevelCompletedScene::changeTopicButton(Object*) {
    QVGameManager* manager = QVGameManager::sharedManager();
    if (!manager) return;
    logFlurryEventWithParameter("Click On change topic", "chapterName", manager->currentChapter, "Level",
                                formatInt(" Level %d", manager->currentLevel), "", "", "", "");
    leaveFor(QVChapterSelectionScene::scene(), "the chapter selection");
}
