#pragma once
// Where a game from the games list stands: the server is told the game was opened, the
// previous game between the two players is shown with its outcome, and the current game
// is downloaded (the opponent's score and questions). It offers the player's turn or, for
// a finished game, a new one against the same opponent.

#include <string>

#include "render/Label.h"
#include "services/HttpClient.h"

#include "Classes/QuorvixScene.h"

class QVDialog;

// Percent groups become their bytes, "+" a blank, every other byte stays.
std::string urlDecode(const std::string& text);

class QVResultScreen : public QuorvixScene {
public:
    static constexpr const char* kFont = "debussy.ttf";
    static constexpr int kDialogZ = 5;
    static constexpr int kNoNetworkZ = 20000;

    static kite::Scene* scene();
    static QVResultScreen* create();
    bool init() override;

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
    static std::string playerNameText(const std::string& name, const std::string& facebookId);

    QVDialog* popUp = nullptr;
    kite::LayerColor* resultLayer = nullptr;
};
