#pragma once
// The options screen: the social links (Facebook and Twitter shares, leaderboards), the
// shop, the rating page, the sound switch and the Facebook log-out (shown only to a
// player signed in with Facebook). Back returns to the game-mode screen.

#include "menu/MenuItem.h"
#include "services/HttpClient.h"

#include "Classes/QuorvixScene.h"

class CommonMenuItem;
class MenuIteOpenLink;

class QVOptionScene : public QuorvixScene {
public:
    static constexpr int kAlertZ = 20000;
    static constexpr float kRowPadding = 85;
    static constexpr float kFacebookDelay = 0.05f;
    static constexpr float kLinkDelay = 0.1f;
    static constexpr const char* kSoundOnPicture = "optionScene/sound_icon.png";
    static constexpr const char* kSoundOffPicture = "optionScene/sound_icon_hvr.png";

    static kite::Scene* scene();
    static QVOptionScene* create();
    bool init() override;

    // The banner the first time in the run, and the log-out button's rule.
    void onEnter() override;
    // Back key: goBack at the next action update.
    void onScreenBack() override;

    // Button handlers.
    void goBack(kite::Object* sender);
    void postGameInfo(kite::Object* sender);
    void FBShare();
    void connectToTwitter(kite::Object* sender);
    void twitterShare();
    void goToRankScene(kite::Object* sender);
    void goToShopScren(kite::Object* sender);
    void rateus(kite::Object* sender);
    void rateYourApp();
    void soundButtonAction(kite::Object* sender);
    // Facebook log-out: signout sent, the identity reset at once, the games list emptied.
    void FBLogout(kite::Object* sender);
    // Its answer: the log-out button hides, or "Network error" when the answer is not JSON.
    void LoginOutDone(kite::Object* sender, kite::HttpResponse* response);

    // Shown only when the stored Facebook id is neither empty nor "0".
    void updateLogoutButton();
    // Whether the toggle shows the sound-off picture.
    bool showsSoundOff() const;

    kite::MenuItemToggle* soundToggle = nullptr;
    kite::MenuItemImage* soundOnItem = nullptr;
    kite::MenuItemImage* soundOffItem = nullptr;
    CommonMenuItem* logoutItem = nullptr;

    CommonMenuItem* backButton = nullptr;
    MenuIteOpenLink* facebookButton = nullptr;
    MenuIteOpenLink* twitterButton = nullptr;
    CommonMenuItem* leaderboardButton = nullptr;
    CommonMenuItem* shopButton = nullptr;
    MenuIteOpenLink* rateButton = nullptr;

private:
    void showNoNetwork();
};
