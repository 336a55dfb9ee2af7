#include "Classes/QVLocalResultScene.h"

using namespace kite;

Scene* QVLocalResultScene::scene() { return sceneWithScreen<QVLocalResultScene>(); }

QVLocalResultScene* QVLocalResultScene::create() { return createAutoreleased<QVLocalResultScene>(); }

bool QVLocalResultScene::init() {
    if (!QuorvixScene::init()) return false;
    addBackground();
    return true;
}
