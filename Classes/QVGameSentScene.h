#pragma once
// The end of a multiplayer turn: the turn goes to the server at once, as a new challenge
// (then the opponent is poked) or as the answer to the opponent's challenge (the winner is
// decided here from both scores, then the local result shows). The game configuration
// carries the six questions to the opponent as compact JSON. The finished turn is kept by
// the manager, with an id of its own, until the server acknowledges it: a failed send
// leaves a "SEND AGAIN" button here, and the hub sends it by itself.

#include <string>

#include "menu/MenuItem.h"
#include "render/Label.h"
#include "services/HttpClient.h"

#include "Classes/Challenge.h"
#include "Classes/QuorvixScene.h"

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

    // A failed send's OK: the retry button shows. The retry: the kept turn sent again.
    void offerRetry(kite::Object* sender = nullptr);
    void retrySend(kite::Object* sender = nullptr);

    kite::MenuItemImage* challengeMoreItem = nullptr;
    kite::Label* scoreLabel = nullptr;
    kite::MenuItem* retryItem = nullptr;  // "SEND AGAIN", shown after a failed send
    // The turn this screen sends, kept by the manager until the server has it.
    const KeptTurn& keptTurn() const { return turn_; }

private:
    void showNoNetwork();
    void showSendFailure(const std::string& title, const std::string& message);
    // The kept turn as a submitchallenge of its form; done runs on the answer.
    bool sendTurn(void (QVGameSentScene::*done)(kite::Object*, kite::HttpResponse*));
    KeptTurn turn_;
    bool onStage() const;
    bool left_ = false;
    bool entered_ = false;
    bool resultPending_ = false;
};
