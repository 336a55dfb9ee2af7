#pragma once
// The free-coins screen: 50 coins, once each on this device, for sharing the game on
// Facebook, sharing it on Twitter and opening the store's rating page. The reward is given
// at the tap; a reward already taken shows its "disabled" picture instead of a button.
//
// The one-time flag is stored and flushed when the reward is given, and the progress file
// with the new balance is written at the same moment, so the coins can never be lost while
// the flag says they were taken.

#include "menu/MenuItem.h"
#include "render/Sprite.h"

#include "Classes/QuorvixScene.h"

class QVFreeCoin : public QuorvixScene {
public:
    static constexpr int kReward = 50;
    static constexpr int kAlertZ = 20000;
    // Rows above the centre, at it and below it.
    static constexpr float kRowSpacing = 162;
    static constexpr float kActionDelay = 0.1f;
    static constexpr float kDisabledPictureDelay = 0.5f;

    static constexpr const char* kFacebookPicture = "Shop_screen/share_on_fb.png";
    static constexpr const char* kFacebookPressed = "Shop_screen/share_on_fb_hvr.png";
    static constexpr const char* kFacebookUsed = "Shop_screen/share_on_fb_disabled.png";
    static constexpr const char* kTwitterPicture = "Shop_screen/share_on_tw.png";
    static constexpr const char* kTwitterPressed = "Shop_screen/share_on_colm_tw_hvr.png";
    static constexpr const char* kTwitterUsed = "Shop_screen/share_on_tw_disabled.png";
    static constexpr const char* kRatePicture = "Shop_screen/rate_ths_app_colm.png";
    static constexpr const char* kRatePressed = "Shop_screen/rate_ths_app_colm_hvr.png";
    static constexpr const char* kRateUsed = "Shop_screen/rate_ths_app_disabled.png";

    static kite::Scene* scene();
    static QVFreeCoin* create();
    bool init() override;

    // Back key: closeButton at the next action update.
    void onScreenBack() override;
    void closeButton(kite::Object* sender);

    void postOnFB(kite::Object* sender);
    void FBShare();
    void disableFBShare();
    void postOnTwitter(kite::Object* sender);
    void twitterShare();
    void disableTwitterShare();
    void rateUs(kite::Object* sender);
    void rateYourApp();
    void disableRateUs();

    // The reward buttons; null when that reward was taken before this visit.
    kite::MenuItemImage* fbButton = nullptr;
    kite::MenuItemImage* twitterButton = nullptr;
    kite::MenuItemImage* rateButton = nullptr;
    // The pictures shown instead of taken rewards.
    kite::Sprite* fbUsedPicture = nullptr;
    kite::Sprite* twitterUsedPicture = nullptr;
    kite::Sprite* rateUsedPicture = nullptr;

private:
    kite::MenuItemImage* rewardButton(const char* normal, const char* pressed, void (QVFreeCoin::*handler)(kite::Object*));
    void showNoNetwork();
    // Credits the reward, writes the progress file and then stores the flag.
    void grantReward(const char* flagKey);
};
