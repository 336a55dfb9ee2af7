#include "Classes/QVTopicSelectionScene.h"

using namespace kite;

Scene* QVTopicSelectionScene::scene() { return sceneWithScreen<QVTopicSelectionScene>(); }

QVTopicSelectionScene* QVTopicSelectionScene::create() { return createAutoreleased<QVTopicSelectionScene>(); }

bool QVTopicSelectionScene::init() {
    if (!QuorvixScene::init()) return false;
    addBackground();
    return true;
}

QVTopicSelectionScene::QVTopicSelectionScene() = default;
void QVTopicSelectionScene::onEnter() { QuorvixScene::onEnter(); }
void QVTopicSelectionScene::onScreenBack() {}
