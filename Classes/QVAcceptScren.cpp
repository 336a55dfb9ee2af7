#include "Classes/QVAcceptScren.h"

using namespace kite;

Scene* QVAcceptScren::scene() { return sceneWithScreen<QVAcceptScren>(); }

QVAcceptScren* QVAcceptScren::create() { return createAutoreleased<QVAcceptScren>(); }

bool QVAcceptScren::init() {
    if (!QuorvixScene::init()) return false;
    addBackground();
    return true;
}
