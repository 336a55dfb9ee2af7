/*
 * Builds the title screen and turns its first tap into a timed move to the game-mode screen.
 * init() fills preloadList, lays out the pictures and labels and switches touch on; touchesBegan()
 * then puts up the loading layer and starts two one-shot timers, one leading to preloadimages()
 * and the other to goToNextScene(). loadingLayer is the state that links them: it is null until a
 * tap has been accepted, and once it is set further touches are dropped.
 */
#include "Classes/QVIntroScene.h"

#include "render/Label.h"
#include "render/Sprite.h"
#include "render/Texture.h"
#include "services/Audio.h"
#include "services/KeyValueStore.h"

#include "Android/CommonUtils.h"
#include "Classes/CommonUtils.h"
#include "Classes/LayoutMetrics.h"
#include "Classes/QVGameModeScene.h"
#include "Classes/QVKeys.h"
#include "Classes/QVLog.h"

using namespace kite;

namespace {

// Each group's folder applies to the names after it.
std::vector<std::string> buildPreloadPictures() {
    // The order here is the order of loading, which is why "rankScene/" appears three times;
    // merging its groups would change that order. An empty folder leaves the name bare, so
    // "topbar.png" stays as it is while "home_btn.png" becomes "rankScene/home_btn.png".
    const std::vector<std::pair<const char*, std::vector<const char*>>> groups = {
        {"Intro&home_screen/",
         {"multi_playr_btn_hvr.png", "multi_playr_btn.png", "option_btn_hvr.png", "option_btn.png",
          "single_playr_btn.png"}},
        {"Chapter_select_screen/",
         {"addition_bar.png", "addition.png", "algebra.png", "back_icon.png", "choose_ur_topc_bar.png",
          "decimals.png", "division.png", "dot_hvr.png", "dot.png", "exponents.png", "fractions.png", "geometry.png",
          "measurements.png", "mix_bag_1.png", "mix_bag_2.png", "nxt_icon.png", "percentage.png", "ratio.png",
          "roots.png", "sequences.png", "subtraction.png"}},
        {"", {"topbar.png"}},
        {"rankScene/", {"home_btn.png", "home_btn_hvr.png"}},
        {"multiplayer scene/",
         {"shop_btn.png", "shop_btn_hvr.png", "rank_btn.png", "rank_btn_hvr.png", "new_game_btn.png",
          "new_game_btn_hvr.png", "randm_oponent_btn_hvr.png", "randm_oponent_btn.png", "facebook_btn.png"}},
        {"LevelCompleted/",
         {"Addition_guru_badge.png", "blank_icon.png", "cart_icon_hvr.png", "cart_icon.png",
          "chnge_topic_btn_hvr.png", "chnge_topic_btn.png", "f_brag_btn_hvr.png", "f_brag_btn.png", "fbook_icon.png",
          "menu_btn_hvr.png", "menu_btn.png", "nxt_btn_hvr.png", "rat_us_icon_hvr.png", "rat_us_icon.png",
          "reply_btn_hvr.png", "reply_btn.png", "tweet_btn_hvr.png", "tweet_btn.png", "w_icon.png", "wrong_mark.png",
          "right_mark.png"}},
        {"rankScene/", {"back_btn_hvr.png", "back_btn.png"}},
        {"Level_selection/",
         {"1_stras.png", "2_stras.png", "3_stras.png", "locked_6.png", "locked_7.png", "locked_8.png",
          "locked_9.png", "locked_10.png"}},
        {"rankScene/",
         {"colm_hvr.png", "colm.png", "line.png", "top_subbar.png", "daily_btn_hvr.png", "weekly_btn.png",
          "weekly_btn_hvr.png", "monthly_btn_hvr.png", "title_colm.png", "global_btn_hvr.png", "global_btn.png",
          "frnds_btn.png", "frnds_btn_hvr.png"}},
    };
    std::vector<std::string> names;
    for (const auto& [folder, files] : groups)
        for (const char* f : files) names.push_back(std::string(folder) + f);
    return names;
}

}  // namespace

const std::vector<std::string>& QVIntroScene::preloadPictures() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const std::vector<std::string> names = buildPreloadPictures();
    return names;
}

Scene* QVIntroScene::scene() { return sceneWithScreen<QVIntroScene>(); }

QVIntroScene* QVIntroScene::create() { return createAutoreleased<QVIntroScene>(); }

bool QVIntroScene::init() {
    if (!QuorvixScene::init()) return false;
    // -1 has to be written out: with the key absent, QVKeys::pausedLevel() returns 0, not the
    // "none" value.
    KeyValueStore::get()->setInt(QVKeys::kPausedLevel, -1);

    std::string background = LayoutMetrics::getBGPath();
    // A copy, so adding the background below leaves the shared static list unchanged.
    preloadList = preloadPictures();
    preloadList.push_back(background);

    // Reads "Builddate:unknown" when no date is stored. Its z-order of 1 puts it above the
    // background (-1) and below the loading layer (2).
    Label* buildDate = Label::create("Builddate:" + QVKeys::buildDateString(), "debussy.ttf", 20);
    addChild(buildDate, 1);
    placeAtRight(buildDate, 30, 200);
    buildDate->setRotation(90);

    Sprite* bg = Sprite::create(background);
    addChild(bg, -1);
    placeAtCenter(bg);
    if (LayoutMetrics::filled()) bg->setScale(LayoutMetrics::getScaleFactor());

    Sprite* title = Sprite::create("Intro&home_screen/introsceneBg.png");
    contentLayer->addChild(title);
    placeAtCenter(title, 0, 20);
    Label* tap = Label::create("Tap to continue", "debussy.ttf", 30);
    contentLayer->addChild(tap);
    placeAtBottom(tap, 0, 70);

    setTouchMode(TouchMode::AllAtOnce);
    setTouchEnabled(true);

    float volume = QVKeys::isMuted() ? 0.0f : 1.0f;
    Audio::get()->setEffectsVolume(volume);
    Audio::get()->setMusicVolume(volume);
    return true;
}

void QVIntroScene::touchesBegan(const std::vector<Touch*>&) {
    // The loading layer swallows every later touch; this guard covers touches of the same
    // pass.
    if (loadingLayer) return;
    loadingLayer = QVLoadinglayer::scene();
    // Without a layer no timer starts and the pointer stays null, so the next tap tries again.
    if (!loadingLayer) return;
    addChild(loadingLayer, 2);
    placeAtCenter(loadingLayer);
    // Both delays count from the tap, not from each other: loading is requested at 0.5 s and the
    // move comes at 1.5 s, leaving about one second between them.
    scheduleOnce(selUpdate(&QVIntroScene::preloadLater), kPreloadDelay);
    scheduleOnce(selUpdate(&QVIntroScene::moveOnLater), kMoveOnDelay);
    logFlurryEvent("Start Game");
}

void QVIntroScene::preloadLater(float) { preloadimages(); }

// Runs on time alone; nothing here checks whether the pictures requested by preloadimages() have
// finished loading.
void QVIntroScene::moveOnLater(float) { goToNextScene(); }

void QVIntroScene::preloadimages() {
    TextureCache* cache = TextureCache::get();
    // Decoded on worker threads and uploaded a few per frame, so the tap does not stall.
    for (const std::string& name : preloadList) cache->addImageAsync(name);
}

void QVIntroScene::goToNextScene() { leaveFor(QVGameModeScene::scene(), "the game-mode screen"); }
