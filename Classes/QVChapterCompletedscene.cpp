/*
 * Lays out the chapter-end screen in one pass and lets the badge animation drive the rest. init
 * logs the visit and calls buildLayout, which creates the badge, the hidden labels and the
 * buttons, and stores where the labels will end up. When the badge's sequence finishes, its
 * callback shows the labels and sends them to those stored places. Replay and next write the
 * chapter and level into the shared QVGameManager first, because the inherited loadAndStartQuiz
 * then loads questions through that manager.
 */
#include "Classes/QVChapterCompletedscene.h"

#include <cstdio>

#include "actions/Action.h"
#include "core/Director.h"
#include "menu/Menu.h"
#include "widgets/ParticleSystem.h"

#include "Android/CommonUtils.h"
#include "Classes/CommonUtils.h"
#include "Classes/LayoutMetrics.h"
#include "Classes/QVChapterList.h"
#include "Classes/QVGameManager.h"
#include "Classes/QVLevelSelectionScene.h"
#include "Classes/QVLoadingScene.h"
#include "Classes/QVLog.h"
#include "Classes/QVShareLinks.h"

using namespace kite;

namespace {

constexpr Color3 kNavy{31, 42, 86};

}  // namespace

// A rating here is logged without a trailing blank; the tweet shows the chapter's medal.
QVChapterCompletedscene::QVChapterCompletedscene()
    : QVCompletionScene(Sharing{"Rate Us - Single Player", &QVShareLinks::medalShareAddress}) {}

Scene* QVChapterCompletedscene::scene() { return sceneWithScreen<QVChapterCompletedscene>(); }

QVChapterCompletedscene* QVChapterCompletedscene::create() { return createAutoreleased<QVChapterCompletedscene>(); }

std::string QVChapterCompletedscene::nextChapterName(const std::string& name) {
    const auto& list = QVChapterList();
    // With 16 chapters, index 3 leads to entry 4, while index 15 gives (15 + 1) % 16 = 0 and wraps
    // round.
    for (std::size_t i = 0; i < list.size(); ++i)
        if (name == list[i].internalName) return list[(i + 1) % list.size()].internalName;
    return list.front().internalName;
}

bool QVChapterCompletedscene::init() {
    if (!QuorvixScene::init()) return false;
    QVGameManager* manager = QVGameManager::sharedManager();
    if (manager) {
        logFlurryEventWithParameter("Chapter End screen", "chapterName", manager->currentChapter, "", "", "", "", "",
                                    "");
        manager->logCoinPurchases = false;
    }
    buildLayout();
    return true;
}

// Offsets measured from the middle go through LayoutMetrics::fitHeight, while those of the two
// title lines are fixed points. Depths rise from the badge (2) through the effect (3) and labels
// (4) to the button menu (5).
void QVChapterCompletedscene::buildLayout() {
    QVGameManager* manager = QVGameManager::sharedManager();
    Size win = Director::get()->getWinSize();
    const float mid = win.height / 2;

    background = addBackground();

    // Both title lines hang from the height left under the banner, 70 and 140 points down, so a
    // taller banner moves them together.
    const float top = win.height - LayoutMetrics::bannerHeightPoints();
    Label* congratulations = Label::create("Congratulations", kFont, 50);
    Label* cleared = Label::create("CHAPTER CLEARED!!!", kFont, 50);
    congratulations->setColor(kNavy);
    cleared->setColor(kNavy);
    contentLayer->addChild(congratulations, 1);
    contentLayer->addChild(cleared, 1);
    congratulations->setPosition(Vec2(win.width / 2, top - 70));
    cleared->setPosition(Vec2(win.width / 2, top - 140));

    // The badge on the left half, its effect behind the labels.
    const Vec2 badgePlace(win.width / 4 + 20, mid + LayoutMetrics::fitHeight(110));
    // A shorter frame than a phone's has a smaller badge, so the labels below it keep clear
    // of the buttons.
    const float badgeScale = LayoutMetrics::fitScale(1);
    badge = Sprite::create(kBadgePicture);
    contentLayer->addChild(badge, 2);
    badge->setPosition(badgePlace);
    ParticleSystem* effect = ParticleSystem::create(kBadgeEffect);
    effect->setAutoRemoveOnFinish(true);
    effect->setPosition(badgePlace);
    contentLayer->addChild(effect, 3);

    // Uses the scale the badge ends at, not the larger one it starts from, so the labels clear it
    // once it has come to rest. For a picture 200 points high at scale 1, half is 100, and the
    // chapter name goes 100 points plus the fitted 40 below the badge's centre.
    const float badgeHalf = badge->getContentSize().height * badgeScale / 2;
    chapterLabel = Label::create(manager ? manager->getChapterName() : std::string(), kFont, 40);
    guruLabel = Label::create("Guru", kFont, 40);
    // Kept in members because the labels move only later, in badgeAnimationDone.
    chapterLabelPlace_ = Vec2(badgePlace.x, badgePlace.y - badgeHalf - LayoutMetrics::fitHeight(40));
    guruLabelPlace_ = Vec2(badgePlace.x, badgePlace.y - badgeHalf - LayoutMetrics::fitHeight(90));
    // Both labels wait hidden at the badge's centre, so they later seem to come out of it.
    for (Label* label : {chapterLabel, guruLabel}) {
        label->setColor(kNavy);
        label->setVisible(false);
        label->setPosition(badgePlace);
        contentLayer->addChild(label, 4);
    }

    badge->setScale(kBadgeStartScale);
    // Shrinking and turning run side by side and end together: two half turns of 0.8 seconds fill
    // the same 1.6 seconds as the scaling. The callback comes after the whole Spawn, so the labels
    // cannot appear while the badge is still moving.
    badge->runAction(Sequence::create(
        Spawn::create(ScaleTo::create(kBadgeSeconds, badgeScale),
                      Sequence::create(RotateBy::create(kBadgeSeconds / 2, 180), RotateBy::create(kBadgeSeconds / 2, 180))),
        CallFunc::create([this] { badgeAnimationDone(); })));

    Menu* menu = coveringMenu(contentLayer, 5);

    // Tweet above the brag, on the right half.
    tweetItem = addLinkButton(menu, "LevelCompleted/tweet_btn.png", selMenu(&QVCompletionScene::twitterButton));
    facebookBragItem =
        addButton(menu, "LevelCompleted/f_brag_btn.png", selMenu(&QVChapterCompletedscene::facebookBragButton));
    const float rightHalf = win.width * 3 / 4 - 10;
    // The add helpers return null when an item could not be made, so each is tested before it is
    // placed.
    if (tweetItem) tweetItem->setPosition(Vec2(rightHalf, mid + LayoutMetrics::fitHeight(160)));
    if (facebookBragItem) facebookBragItem->setPosition(Vec2(rightHalf, mid + LayoutMetrics::fitHeight(60)));

    menuItem = addButton(menu, "LevelCompleted/menu_btn.png", selMenu(&QVChapterCompletedscene::menuButton));
    replayItem = addButton(menu, "LevelCompleted/reply_btn.png", selMenu(&QVChapterCompletedscene::replayButton));
    nextItem = addButton(menu, "LevelCompleted/nxt_btn.png", selMenu(&QVChapterCompletedscene::nextButton));
    placeInRow({menuItem, replayItem, nextItem}, win.width / 2, mid - LayoutMetrics::fitHeight(250), 35);

    shopItem = addButton(menu, kShopPicture, selMenu(&QVCompletionScene::shopButton));
    rateItem = addLinkButton(menu, kRatePicture, selMenu(&QVCompletionScene::rateButton));
    leaderboardItem = addButton(menu, kLeaderboardPicture, selMenu(&QVCompletionScene::leaderboardButton));
    moreGamesItem = addButton(menu, kMoreGamesPicture, selMenu(&QVCompletionScene::moreGamesButton));
    placeInRow({shopItem, rateItem, leaderboardItem, moreGamesItem}, win.width / 2, LayoutMetrics::fitHeight(kIconRowY),
               kIconGap);
}

// Needs buildLayout to have run, since both labels are used without a null test. Each label grows
// for 0.5 seconds and then slides for 0.3, so both settle 0.8 seconds after the badge.
void QVChapterCompletedscene::badgeAnimationDone() {
    struct Place {
        Label* label;
        Vec2 to;
    } places[] = {{chapterLabel, chapterLabelPlace_}, {guruLabel, guruLabelPlace_}};
    for (const Place& p : places) {
        p.label->setVisible(true);
        // Growth starts from the current scale, so without this zero the label would pop up at
        // full size.
        p.label->setScale(0);
        p.label->runAction(Sequence::create(ScaleTo::create(kLabelGrowSeconds, 1), MoveTo::create(kLabelMoveSeconds, p.to)));
    }
}

// --- Navigation -----------------------------------------------------------------------

void QVChapterCompletedscene::menuButton(Object*) { leaveFor(QVLevelSelectionScene::scene(), "the level selection"); }

void QVChapterCompletedscene::replayButton(Object*) {
    QVGameManager* manager = QVGameManager::sharedManager();
    if (!manager) return;
    // Levels count from 0 here; loadAndStartQuiz adds 1 for the title, so the player sees "Level
    // 1".
    manager->currentLevel = 0;
    // The chapter replay is titled with the internal chapter name.
    loadAndStartQuiz(manager->currentChapter, 0);
}

void QVChapterCompletedscene::nextButton(Object*) {
    QVGameManager* manager = QVGameManager::sharedManager();
    if (!manager) return;
    // The chapter must change before the last line: the title is read from the manager there, and
    // the questions are loaded for its current chapter. In the other order the old chapter would
    // start again.
    manager->currentChapter = nextChapterName(manager->currentChapter);
    manager->currentLevel = 0;
    loadAndStartQuiz(manager->getChapterName(), 0);
}

void QVChapterCompletedscene::facebookBragButton(Object*) {
    // Goes through the same delay, network check and event name as the inherited facebookButton,
    // but needs no score or share address.
    openLinkLater(kFacebookShareEvent, [] { openFacebookUrl(); });
}
