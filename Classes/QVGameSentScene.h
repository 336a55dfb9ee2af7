#pragma once
// The end of a multiplayer turn: the turn goes to the server at once, as a new challenge
// (then the opponent is poked) or as the answer to the opponent's challenge (the winner is
// decided here from both scores, then the local result shows). The game configuration
// carries the six questions to the opponent as compact JSON.

#include <string>

#include "menu/MenuItem.h"
#include "render/Label.h"
#include "services/HttpClient.h"

#include "Classes/QuorvixScene.h"

class Challenge;

class QVGameSentScene : public QuorvixScene {
public:
    static constexpr const char* kFont = "debussy.ttf";
    static constexpr int kDialogZ = 5;
    static constexpr const char* kPokeSuffix = " challenged  you";

    static kite::Scene* scene();
    static QVGameSentScene* create();
    bool init() override;
    // From here on answers to this screen's requests are ignored.
    void onExit() override;
    // A local result that was ready before the screen had appeared is shown now.
    void onEnterTransitionDidFinish() override;

    // --- Sending ------------------------------------------------------------------------
    void submitButtonAction();
    void submitChallengePost();
    void submitchallengeDone(kite::Object* sender, kite::HttpResponse* response);
    void respondChallengePost();
    void respondChallengedone(kite::Object* sender, kite::HttpResponse* response);
    void pokeOpponent();
    void pokeActionDone(kite::Object* sender, kite::HttpResponse* response);
    // The questions 0..5 of the active challenge as compact JSON (removes the indicator).
    std::string createChallengeConfig();
    static std::string challengeConfigFor(const Challenge& challenge);
    std::string createCommaSeparatedUserConfig();
    // The winner of an answered game: the player's own id, "0" for a draw, the opponent's.
    static std::string wonByFor(int score, int opponentScore, const std::string& ownId,
                                const std::string& opponentId);

    // --- Buttons ------------------------------------------------------------------------
    void goBack(kite::Object* sender = nullptr);
    void goToHomeSceen(kite::Object* sender = nullptr);
    void challengeWithOtherFrds(kite::Object* sender = nullptr);
    // To the local result.
    void action();

    kite::MenuItemImage* challengeMoreItem = nullptr;
    kite::Label* scoreLabel = nullptr;

private:
    void showNoNetwork();
    bool onStage() const;
    bool left_ = false;
    bool entered_ = false;
    bool resultPending_ = false;
};
