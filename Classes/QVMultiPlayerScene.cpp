#include "Classes/QVMultiPlayerScene.h"

#include "Classes/CommonUtils.h"
#include "Classes/QVGameProgressScene.h"
#include "Classes/QVLog.h"

using namespace kite;

Scene* QVMultiPlayerScene::scene() { return sceneWithScreen<QVMultiPlayerScene>(); }

QVMultiPlayerScene* QVMultiPlayerScene::create() { return createAutoreleased<QVMultiPlayerScene>(); }

bool QVMultiPlayerScene::init() {
    if (!QVFacebookCommom::init()) return false;
    return true;
}

void QVMultiPlayerScene::onEnter() { QVFacebookCommom::onEnter(); }
void QVMultiPlayerScene::onExit() { QVFacebookCommom::onExit(); }
void QVMultiPlayerScene::onScreenBack() {}
void QVMultiPlayerScene::onCompleteLogin() {}
void QVMultiPlayerScene::onRefresh() {}
void QVMultiPlayerScene::checkForSessionOut() {}
void QVMultiPlayerScene::checkIfAnyChallengesExists() {}
void QVMultiPlayerScene::goToHomeSceen(Object*) {}
void QVMultiPlayerScene::goToNewGame(Object*) {}
void QVMultiPlayerScene::rankButtonAction(Object*) {}
void QVMultiPlayerScene::goToShopScene(Object*) {}
void QVMultiPlayerScene::action(Object*) {}
void QVMultiPlayerScene::loginAsGuest() {}
void QVMultiPlayerScene::onRavloServerLoginRandomFinished(Object*, HttpResponse*) {}
void QVMultiPlayerScene::randomSelectionRequestForRandomUser(const std::string&) {}
void QVMultiPlayerScene::randomSelectionOnHttpRequestCompleted(Object*, HttpResponse*) {}
void QVMultiPlayerScene::removeNewGamePopup() {}
void QVMultiPlayerScene::addRandomAnswer(const std::string&, const std::string&) {}
