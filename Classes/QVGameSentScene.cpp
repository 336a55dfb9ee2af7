#include "Classes/QVGameSentScene.h"

using namespace kite;

Scene* QVGameSentScene::scene() { return sceneWithScreen<QVGameSentScene>(); }

QVGameSentScene* QVGameSentScene::create() { return createAutoreleased<QVGameSentScene>(); }

bool QVGameSentScene::init() {
    if (!QuorvixScene::init()) return false;
    addBackground();
    return true;
}
