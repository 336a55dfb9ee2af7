#pragma once
// The multiplayer hub: the games in progress (a games list embedded as a child), the
// new-game pop-up with its two ways to find an opponent (a Facebook friend, or a random
// player from the server after a guest sign-in when there is no account), the leaderboard,
// the shop and home. A poke from the host refreshes the games.

#include <string>

#include "base/Ptr.h"
#include "services/HttpClient.h"

#include "Classes/QVFacebookCommom.h"

class QVDialog;
class QVGameProgressScene;

class QVMultiPlayerScene : public QVFacebookCommom, public RefreshScene {
public:
    // The new-game pop-up's buttons.
    static constexpr int kFacebookOpponentTag = 1;
    static constexpr int kRandomOpponentTag = 2;
    // Over its own screen, the pop-up included; above the pop-up's buttons too.
    static constexpr int kNoNetworkZ = 20000;
    // The random opponent's answers.
    static constexpr int kRandomAnswerZ = 5;
    // Over the games list's rows (-10) and the hub's buttons (-128).
    static constexpr int kPopupTouchPriority = -200;
    // The vertical distance between the title bar and the button bar.
    static constexpr float kButtonBarDrop = 110;

    static kite::Scene* scene();
    static QVMultiPlayerScene* create();
    bool init() override;

    // The banner the first time in the run.
    void onEnter() override;
    // The games list stops taking poll answers.
    void onExit() override;
    // Back key: home at the next action update.
    void onScreenBack() override;

    // QVFacebookCommom: the Facebook sign-in with the game server succeeded.
    void onCompleteLogin() override;
    // RefreshScene: a poke arrived; the games are polled again.
    void onRefresh() override;
    void checkForSessionOut() override;
    void checkIfAnyChallengesExists() override;

    // Buttons.
    void goToHomeSceen(kite::Object* sender);
    void goToNewGame(kite::Object* sender);
    void rankButtonAction(kite::Object* sender);
    void goToShopScene(kite::Object* sender);
    // The pop-up's buttons, by tag: Facebook friend, random opponent, close.
    void action(kite::Object* sender);

    // Guest sign-in for a player without an account; its answer asks for a random opponent.
    void loginAsGuest();
    void onRavloServerLoginRandomFinished(kite::Object* sender, kite::HttpResponse* response);

    // A random opponent (a guest sign-in first when the user id is "0").
    void randomSelectionRequestForRandomUser(const std::string& gender);
    void randomSelectionOnHttpRequestCompleted(kite::Object* sender, kite::HttpResponse* response);

    // The open new-game pop-up, or null.
    kite::Ptr<QVDialog> newGamePopup;
    QVGameProgressScene* gameProgressScene = nullptr;

    kite::MenuItem* homeButton = nullptr;
    kite::MenuItem* newGameButton = nullptr;
    kite::MenuItem* rankButton = nullptr;
    kite::MenuItem* shopButton = nullptr;

private:
    void removeNewGamePopup();
    void addRandomAnswer(const std::string& title, const std::string& message);
};
