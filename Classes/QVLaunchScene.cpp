/*
 * Shows a splash picture centred on a white layer while a one-shot timer runs, then replaces
 * itself with the next screen. The multiplayer flag is static and read only when the timer fires,
 * so a value set while the splash is up still decides where moveOn goes.
 */
#include "Classes/QVLaunchScene.h"

#include "render/Sprite.h"
#include "services/Audio.h"

#include "Classes/CommonUtils.h"
#include "Classes/QVIntroScene.h"
#include "Classes/QVKeys.h"
#include "Classes/QVLog.h"
#include "Classes/QVMultiPlayerScene.h"

using namespace kite;

bool QVLaunchScene::isNeedtoGoToMultiplayer = false;

Scene* QVLaunchScene::scene() { return sceneWithScreen<QVLaunchScene>(); }

QVLaunchScene* QVLaunchScene::create() { return createAutoreleased<QVLaunchScene>(); }

bool QVLaunchScene::init() {
    if (!QuorvixScene::init()) return false;
    Size win = Director::get()->getWinSize();
    LayerColor* white = LayerColor::create(Color4{255, 255, 255, 255}, win.width, win.height);
    contentLayer->addChild(white);
    placeAtCenter(white);
    Sprite* splash = Sprite::create(kSplashPicture);
    white->addChild(splash, 1);
    placeAtCenter(splash);

    scheduleOnce(selUpdate(&QVLaunchScene::moveOn), kSplashSeconds);

    // Muting works through the volumes, 0 or 1 for effects and music alike, so the stored setting
    // is applied before this screen hands over to another.
    float volume = QVKeys::isMuted() ? 0.0f : 1.0f;
    Audio::get()->setEffectsVolume(volume);
    Audio::get()->setMusicVolume(volume);
    return true;
}

void QVLaunchScene::moveOn(float) {
    if (isNeedtoGoToMultiplayer)
        onNotification();
    else
        repalceScene();
}

void QVLaunchScene::repalceScene() { leaveFor(QVIntroScene::scene(), "the title screen"); }

void QVLaunchScene::onNotification() { leaveFor(QVMultiPlayerScene::scene(), "the multiplayer hub"); }
