#pragma once
// The outcome right after the player has answered a game: both scores and who won, and a
// new game against the same opponent.

#include <string>

#include "render/Label.h"

#include "Classes/QuorvixScene.h"

class QVLocalResultScene : public QuorvixScene {
public:
    static constexpr const char* kFont = "debussy.ttf";

    static kite::Scene* scene();
    static QVLocalResultScene* create();
    bool init() override;

    void newGameButtonAction(kite::Object* sender = nullptr);
    void goToHomeSceen(kite::Object* sender = nullptr);

    // "Match Draw ", "You Lost" or the winner's text.
    static std::string resultText(int score, int opponentScore);

    kite::Label* resultLabel = nullptr;
};
