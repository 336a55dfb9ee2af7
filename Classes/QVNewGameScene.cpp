#include "Classes/QVNewGameScene.h"

using namespace kite;

Scene* QVNewGameScene::scene() { return sceneWithScreen<QVNewGameScene>(); }

QVNewGameScene* QVNewGameScene::create() { return createAutoreleased<QVNewGameScene>(); }

bool QVNewGameScene::init() {
    if (!QuorvixScene::init()) return false;
    addBackground();
    return true;
}

void QVNewGameScene::onScreenBack() {}
