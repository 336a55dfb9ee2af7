#pragma once
// The game the player is about to answer: its topic and difficulty, and the way on to the
// loading screen and the quiz with the opponent's six questions.

#include <string>

#include "render/Label.h"

#include "Classes/QuorvixScene.h"

class QVAcceptScren : public QuorvixScene {
public:
    static constexpr const char* kFont = "debussy.ttf";

    static kite::Scene* scene();
    static QVAcceptScren* create();
    bool init() override;

    void continueButtonAction(kite::Object* sender = nullptr);

    // "Easy" for "1", "Medium" for "2", "Hard" otherwise.
    static std::string difficultyText(const std::string& difficultyId);

    kite::Label* topicLabel = nullptr;
    kite::Label* difficultyLabel = nullptr;
};
