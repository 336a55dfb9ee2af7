#include "Classes/GameProgressCell.h"

#include "Classes/Challenge.h"

using namespace kite;

GameRowKind gameRowKindOf(const Challenge& c) {
    if (c.opponentStatus == "0") return GameRowKind::OpponentDeclined;
    if (c.userStatus == "0") return GameRowKind::PlayerDeclined;
    if (c.turnId == c.userId) return GameRowKind::OpponentTurn;
    if (c.previousChallengeId.empty()) return GameRowKind::NewChallenge;
    return GameRowKind::PlayerTurn;
}

Sprite* createProfilePicture(const std::string&, const std::string& placeholder) { return Sprite::create(placeholder); }

GameProgressCell* GameProgressCell::create(const std::string& name, const std::string& win, const std::string& loss,
                                           GameRowKind kind, const std::string& thumbnail, bool evenRow,
                                           const std::string& userId) {
    auto* cell = new GameProgressCell();
    if (!cell->init(name, win, loss, kind, thumbnail, evenRow, userId)) {
        cell->release();
        return nullptr;
    }
    cell->autorelease();
    return cell;
}

bool GameProgressCell::init(const std::string&, const std::string&, const std::string&, GameRowKind k,
                            const std::string&, bool, const std::string& id) {
    if (!TableViewCell::init()) return false;
    userId = id;
    kind = k;
    return true;
}

void GameProgressCell::playOrPokeButtonAction(Object*) {}
void GameProgressCell::declinedButtonAction(Object*) {}
void GameProgressCell::discardButtonAction(Object*) {}
void GameProgressCell::discardButtonActionDone(Object*, HttpResponse*) {}
void GameProgressCell::pokeActionDone(Object*, HttpResponse*) {}
bool GameProgressCell::listIsRefreshing() const { return false; }
