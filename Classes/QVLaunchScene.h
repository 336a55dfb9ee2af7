#pragma once
// The launch screen: the maker's splash picture on white for one second, then the title
// screen (or the multiplayer hub when the app was opened from a notification).

#include "Classes/QuorvixScene.h"

class QVLaunchScene : public QuorvixScene {
public:
    static constexpr float kSplashSeconds = 1.0f;
    static constexpr const char* kSplashPicture = "Intro&home_screen/QBX Preloader_New_iPadHD_Vertical.png";

    // A plain scene holding a new launch screen.
    static kite::Scene* scene();
    static QVLaunchScene* create();
    bool init() override;

    // To the title screen (fade, 0.1 s).
    void repalceScene();
    // To the multiplayer hub.
    void onNotification();

    bool needToAddBanner() override { return false; }
    // The back key does nothing here.
    void onScreenBack() override {}

    // Set by the host's notification entry before this screen moves on.
    static bool isNeedtoGoToMultiplayer;

private:
    void moveOn(float dt);
};
