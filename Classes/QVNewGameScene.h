#pragma once
// The difficulty of a new multiplayer game and the match-up: the player's panel and the
// opponent's either side of "VS". A difficulty downloads the game's six questions through
// the manager; once they are in, the loading screen prepares their pictures and hands over
// to the quiz in multiplayer mode.

#include <string>

#include "render/Label.h"

#include "Classes/QuorvixScene.h"

class QVNewGameScene : public QuorvixScene {
public:
    static constexpr const char* kFont = "debussy.ttf";
    static constexpr const char* kPanelPicture = "multiplayer scene/colm.png";
    static constexpr const char* kThumbPicture = "multiplayer scene/img_thumb.png";

    static kite::Scene* scene();
    static QVNewGameScene* create();
    bool init() override;

    // Back key: goBack at the next action update.
    void onScreenBack() override;

    // --- Handlers -----------------------------------------------------------------------
    void loadDifficulty(kite::Object* sender);
    void loadQuestionsFromServer();
    void next();
    void goToHomeSceen(kite::Object* sender = nullptr);
    void goBack(kite::Object* sender = nullptr);

    // "Easy", "Medium" or "Hard" for the active challenge's difficultyId.
    static std::string difficultyText(const std::string& difficultyId);

    kite::Label* playerNameLabel = nullptr;
    kite::Label* opponentNameLabel = nullptr;
};
