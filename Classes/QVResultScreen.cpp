#include "Classes/QVResultScreen.h"

using namespace kite;

Scene* QVResultScreen::scene() { return sceneWithScreen<QVResultScreen>(); }

QVResultScreen* QVResultScreen::create() { return createAutoreleased<QVResultScreen>(); }

bool QVResultScreen::init() {
    if (!QuorvixScene::init()) return false;
    addBackground();
    return true;
}
