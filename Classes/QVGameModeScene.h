#pragma once
// The game-mode screen, the home of the game: single player, multiplayer and options.

#include "Classes/QuorvixScene.h"

class CommonMenuItem;

class QVGameModeScene : public QuorvixScene {
public:
    static kite::Scene* scene();
    static QVGameModeScene* create();
    bool init() override;

    // Button handlers.
    void goToSinglePlayer(kite::Object* sender);
    void goToMultiPlayerMode(kite::Object* sender);
    void goToOptionScene(kite::Object* sender);

    bool needToAddBanner() override { return false; }

    CommonMenuItem* singlePlayerButton = nullptr;
    CommonMenuItem* multiPlayerButton = nullptr;
    CommonMenuItem* optionsButton = nullptr;
};
