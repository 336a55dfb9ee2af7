// The multiplayer hub as tour entries: the games list with a game of every row kind (the
// player's turn, a new challenge with a long name, waiting for the opponent, declined by
// the opponent, declined by the player), the new-game pop-up, the session-expired dialog
// and the signed-out list after it; and the list offline, its rows kept under "No Network
// Connection". The games are put in the list as a poll would leave
// them; the tour itself is offline.

#include <string>

#include "core/Director.h"
#include "services/KeyValueStore.h"

#include "Classes/Challenge.h"
#include "Classes/Dialogs.h"
#include "Classes/QVGameManager.h"
#include "Classes/QVGameProgressScene.h"
#include "Classes/QVMultiPlayerScene.h"
#include "Classes/QuorvixScene.h"
#include "tour/GameTour.h"
#include "tour/Tour.h"

namespace {

using qvtour::launchGame;

QVMultiPlayerScene* hub() {
    kite::Scene* running = kite::Director::get()->getRunningScene();
    if (!running || running->getChildren().empty()) return nullptr;
    return dynamic_cast<QVMultiPlayerScene*>(running->getChildren().front());
}

kite::Scene* setUpHub(const qvtour::Frame& f) {
    launchGame(f);
    qvtour::signInTourPlayer("700", "0", "Guest_000042");
    replaceScreenWithoutTransition(QVMultiPlayerScene::scene());
    return nullptr;
}

struct Game {
    std::string userId, name, win, loss, turnId, previous, userStatus, opponentStatus;
};

// One game of every row kind, in the order a poll might list them.
void showGamesOfEveryKind() {
    // The hub comes on stage at the first frame after its set-up.
    kite::Director::get()->mainLoop(1.0f / 60);
    QVGameManager* manager = QVGameManager::sharedManager();
    QVMultiPlayerScene* h = hub();
    if (!manager || !h || !h->gameProgressScene) return;
    const Game games[] = {
        {"11", "Mia", "3", "2", "700", "31", "1", "1"},
        {"12", "Maximilian Fitzgerald-Wellington", "0", "0", "700", "", "1", "1"},
        {"13", "Olivia", "1", "4", "13", "33", "1", "1"},
        {"14", "Liam", "2", "2", "700", "34", "1", "0"},
        {"15", "Emma", "5", "1", "700", "35", "0", "1"},
    };
    manager->challenges.clear();
    for (const Game& g : games) {
        Challenge* c = Challenge::create(g.userId, g.name, "pics.test/" + g.userId + ".png");
        c->win = g.win;
        c->loss = g.loss;
        c->turnId = g.turnId;
        c->previousChallengeId = g.previous;
        c->userStatus = g.userStatus;
        c->opponentStatus = g.opponentStatus;
        c->challengeStatus.assign(1, '2');  // not = "2": GCC 12 warns falsely (-Wrestrict) at -O3
        c->challengeId = "c" + g.userId;
        manager->challenges.push(c);
    }
    h->gameProgressScene->reloadTableView();
}

void openNewGamePopup() {
    if (QVMultiPlayerScene* h = hub()) h->goToNewGame(nullptr);
}

void expireTheSession() {
    QVMultiPlayerScene* h = hub();
    if (!h || !h->gameProgressScene) return;
    if (h->newGamePopup) {
        h->newGamePopup->removeFromParent(true);
        h->newGamePopup = nullptr;
    }
    h->gameProgressScene->checkForSessionOut();
}

void acknowledgeTheExpiredSession() {
    QVMultiPlayerScene* h = hub();
    if (!h) return;
    for (kite::Node* child : h->getChildren())
        if (auto* dialog = dynamic_cast<DialogOk*>(child)) dialog->Cancel(dialog->okItem);
}

// The games list offline: the games of the last good answer stay, and the poll that failed
// (the tour answers none) shows "No Network Connection" over them.
void showOfflineOverTheLastGoodGames() {
    showGamesOfEveryKind();
    QVGameManager* manager = QVGameManager::sharedManager();
    QVMultiPlayerScene* h = hub();
    if (!manager || !h || !h->gameProgressScene) return;
    manager->gameProgressScene = h->gameProgressScene;
    manager->challengeListActive = true;
    manager->Refresh();
}

qvtour::Registration offlineListEntry({"QVGameProgressScene",
                                       setUpHub,
                                       {{"offline", showOfflineOverTheLastGoodGames, 0.5f}}});

qvtour::Registration hubEntry({"QVMultiPlayerScene",
                               setUpHub,
                               {{"", showGamesOfEveryKind, 0.5f},
                                {"newgame", openNewGamePopup, 0.5f},
                                {"sessionexpired", expireTheSession, 0.5f},
                                {"signedout", acknowledgeTheExpiredSession, 0.5f}}});

}  // namespace
