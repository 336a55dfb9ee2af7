#pragma once
// Where a game from the games list stands: the server is told the game was opened, the
// previous game between the two players is shown with its outcome, and the current game
// is downloaded (the opponent's score and questions). It offers the player's turn or, for
// a finished game, a new one against the same opponent.

#include <rapidjson/document.h>

#include <string>

#include "base/Ptr.h"
#include "render/Label.h"
#include "services/HttpClient.h"

#include "Classes/Dialogs.h"
#include "Classes/QuorvixScene.h"

class Challenge;

class QVResultScreen : public QuorvixScene {
public:
    static constexpr const char* kFont = "debussy.ttf";
    static constexpr int kDialogZ = 5;
    static constexpr int kNoNetworkZ = 20000;

    static kite::Scene* scene();
    static QVResultScreen* create();
    bool init() override;
    // From here on the answers to this screen's requests are dropped.
    void onExit() override;

    void proceedAction();
    void onPlayRequestCompeted(kite::Object* sender, kite::HttpResponse* response);
    void getPreviousChallengeDetails();
    void onPreviousChallengeRequestCompleted(kite::Object* sender, kite::HttpResponse* response);
    void callGetChallengeApi();
    void onGetChallengeRequestCompleted(kite::Object* sender, kite::HttpResponse* response);
    void action(kite::Object* sender);
    void removeBG();
    void newGameButtonaction(kite::Object* sender = nullptr);
    void playUrTurnButtonAction(kite::Object* sender = nullptr);
    void goToHomeSceen(kite::Object* sender = nullptr);

    // The previous game's outcome line for the player's and the opponent's scores.
    static std::string previousResultText(int userScore, int opponentScore);
    // The left panel's name: " (Me)" for a guest whose name is longer than 11 characters.
    static std::string playerNameText();

    kite::Ptr<QVDialog> popUp;
    // The panels, scores and outcome; shown once the current game is in.
    kite::LayerColor* resultLayer = nullptr;

private:
    bool left_ = false;
    float headlineY_ = 0;
    float scoreY_ = 0;
};
