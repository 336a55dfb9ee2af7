/*
 * Builds the screen with the single-player, multiplayer and options buttons and sends the player
 * on from it. init clears some state in the shared QVGameManager and lays the buttons out from a
 * small table. The handlers log the choice, the two play modes also record theirs in the manager's
 * isMultiplayer, and leaveFor then takes the chosen scene.
 */
#include "Classes/QVGameModeScene.h"

#include "menu/Menu.h"
#include "render/Sprite.h"

#include "Android/CommonUtils.h"
#include "Classes/CommonUtils.h"
#include "Classes/LayoutMetrics.h"
#include "Classes/QVChapterSelectionScene.h"
#include "Classes/QVGameManager.h"
#include "Classes/QVLog.h"
#include "Classes/QVMultiPlayerScene.h"
#include "Classes/QVOptionScene.h"

using namespace kite;

Scene* QVGameModeScene::scene() { return sceneWithScreen<QVGameModeScene>(); }

QVGameModeScene* QVGameModeScene::create() { return createAutoreleased<QVGameModeScene>(); }

bool QVGameModeScene::init() {
    if (!QuorvixScene::init()) return false;
    if (QVGameManager* manager = QVGameManager::sharedManager()) {
        // Making this screen drops the chapter noted earlier. Without a manager the step is
        // skipped and the screen is still built.
        manager->fromOptions = false;
        manager->currentChapter = "";
    }
    int bucket = LayoutMetrics::resolutionType();

    addBackground();

    Sprite* modes = Sprite::create("Intro&home_screen/gamemodeBG1.png");
    contentLayer->addChild(modes);
    placeAtCenter(modes, 0, LayoutMetrics::fitHeight(210));

    singlePlayerButton = CommonMenuItem::create("Intro&home_screen/single_playr_btn.png",
                                                "Intro&home_screen/single_playr_btn_hvr.png", this,
                                                selMenu(&QVGameModeScene::goToSinglePlayer));
    multiPlayerButton = CommonMenuItem::create("Intro&home_screen/multi_playr_btn.png",
                                               "Intro&home_screen/multi_playr_btn.png", this,
                                               selMenu(&QVGameModeScene::goToMultiPlayerMode));
    optionsButton = CommonMenuItem::create("Intro&home_screen/option_btn.png", "Intro&home_screen/option_btn_hvr.png",
                                           this, selMenu(&QVGameModeScene::goToOptionScene));

    Menu* menu = coveringMenu(contentLayer);

    struct Placement {
        CommonMenuItem* item;
        float below;       // points below the centre
        float bucket2Drop; // further down in bucket 2
    } buttons[] = {{singlePlayerButton, 170, 100}, {multiPlayerButton, 290, 120}, {optionsButton, 410, 140}};
    // Offsets are negative because the buttons sit below the centre. In bucket 2 the multiplayer
    // button ends at minus fitHeight(290) minus fitHeight(120), with scale fitScale(1.2); in
    // bucket 0 it is at minus fitHeight(290) with fitScale(1.0). A button that could not be made
    // is left out without moving the others.
    for (const auto& b : buttons) {
        if (!b.item) continue;
        menu->addChild(b.item);
        float dy = -LayoutMetrics::fitHeight(b.below);
        if (bucket == 2) dy -= LayoutMetrics::fitHeight(b.bucket2Drop);
        placeAtCenter(b.item, 0, dy);
        b.item->setScale(LayoutMetrics::fitScale(bucket != 0 ? 1.2f : 1.0f));
    }
    return true;
}

void QVGameModeScene::goToSinglePlayer(Object*) {
    logFlurryEvent("Open Singleplayer");
    // Set before QVChapterSelectionScene::scene() runs, so the next screen is built with the mode
    // already chosen.
    if (QVGameManager* manager = QVGameManager::sharedManager()) manager->isMultiplayer = false;
    leaveFor(QVChapterSelectionScene::scene(), "the chapter selection");
}

void QVGameModeScene::goToMultiPlayerMode(Object*) {
    if (QVGameManager* manager = QVGameManager::sharedManager()) manager->isMultiplayer = true;
    logFlurryEvent("Open Multiplayer");
    leaveFor(QVMultiPlayerScene::scene(), "the multiplayer hub");
}

void QVGameModeScene::goToOptionScene(Object*) {
    logFlurryEvent("Open Options");
    leaveFor(QVOptionScene::scene(), "the options screen");
}
