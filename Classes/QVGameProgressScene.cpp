#include "Classes/QVGameProgressScene.h"

#include "Classes/GameProgressCell.h"

using namespace kite;

Scene* QVGameProgressScene::scene() { return sceneWithScreen<QVGameProgressScene>(); }

QVGameProgressScene* QVGameProgressScene::create() { return createAutoreleased<QVGameProgressScene>(); }

bool QVGameProgressScene::init() { return QuorvixScene::init(); }
void QVGameProgressScene::onEnterTransitionDidFinish() { QuorvixScene::onEnterTransitionDidFinish(); }
void QVGameProgressScene::onExit() { QuorvixScene::onExit(); }
void QVGameProgressScene::updateGame(float) {}
void QVGameProgressScene::loadGuestDetalisIfSessionExpired(Object*) {}
void QVGameProgressScene::checkForSessionOut() {}
void QVGameProgressScene::showStatus(const std::string&, bool) {}
void QVGameProgressScene::hideStatus() {}
void QVGameProgressScene::showMessage(const std::string&) {}
void QVGameProgressScene::hideMessage() {}
void QVGameProgressScene::hideSignedOut() {}
void QVGameProgressScene::reloadTableView() {}
void QVGameProgressScene::removeActivityIndicator() {}
Size QVGameProgressScene::cellSizeForTable(TableView*) { return Size(kCellWidth, kCellHeight); }
TableViewCell* QVGameProgressScene::tableCellAtIndex(TableView*, unsigned) { return nullptr; }
unsigned QVGameProgressScene::numberOfCellsInTableView(TableView*) { return 0; }
bool QVGameProgressScene::isRefreshing() const { return false; }
Challenge* QVGameProgressScene::challengeFor(const std::string&) const { return nullptr; }
