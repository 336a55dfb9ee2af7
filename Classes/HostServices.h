#pragma once
// The one interface through which the game reaches the host platform: analytics, ads,
// links, rating, network state, Facebook, Twitter and in-app purchases. The game never
// calls a platform directly; it calls the wrappers of Android/CommonUtils.h, which forward
// to the active implementation: JNI on Android (JniHostServices), the desktop services in
// the desktop build, a recording fake in tests.
//
// Calls are synchronous and made on the main thread. Flows the host completes later answer
// through the native entry points (or the desktop equivalents), never through a return
// value here.

#include <cstdint>
#include <string>

class HostServices {
public:
    // A screen handed to the host so that its answer can find the screen again.
    using ScreenHandle = std::int64_t;

    virtual ~HostServices() = default;

    // --- Ads -------------------------------------------------------------------
    // Shows or hides the banner.
    virtual void showAd(bool show) = 0;
    // Creates the banner (once per run).
    virtual void addBannerAds() = 0;
    // Preloads an interstitial.
    virtual void loadInterstitialAd() = 0;
    // Shows an interstitial now.
    virtual void showInterstitialAd() = 0;

    // --- Analytics -------------------------------------------------------------
    virtual void logFlurryEvent(const std::string& name) = 0;
    // Event with up to four name/value pairs; pairs not needed are empty strings.
    virtual void logFlurryEventWithParameter(const std::string& event, const std::string& name1,
                                             const std::string& value1, const std::string& name2,
                                             const std::string& value2, const std::string& name3,
                                             const std::string& value3, const std::string& name4,
                                             const std::string& value4) = 0;
    // The analytics user id.
    virtual void changeFlurryUserId(const std::string& id) = 0;

    // --- Links, rating, network -----------------------------------------------
    virtual void showRateus() = 0;
    // Opens an address in the host's browser or app.
    virtual void openLink(const std::string& url) = 0;
    virtual void openFacebookUrl() = 0;
    // Opens the store page of the game.
    virtual void openRateUsUrl() = 0;
    // Answers at once; false whenever the host cannot be asked.
    virtual bool isNetworkConnected() = 0;

    // --- Facebook --------------------------------------------------------------
    // Starts the login; the host answers with the user's details, a cancel or no network.
    virtual void connectToFB(ScreenHandle screen) = 0;
    // Asks for the friend lists; the host answers with the lists or "no list".
    virtual void fetchFriendsList(ScreenHandle screen) = 0;
    virtual void logoutOfFB() = 0;
    // Invitation to the friend with this Facebook id.
    virtual void sendAppRequest(const std::string& facebookId) = 0;
    // Posts the game's information on the player's wall.
    virtual void postGameInfo(const std::string& info) = 0;

    // --- Twitter ---------------------------------------------------------------
    virtual void twitterLogin() = 0;
    virtual void tweet(const std::string& text) = 0;
    // Whether the player is signed in to Twitter.
    virtual bool twitterLoginConformation() = 0;

    // --- Purchases -------------------------------------------------------------
    // Starts a store purchase of productId; kind is the host's request code (4: coins).
    virtual void sendInAppRequest(int kind, const std::string& productId) = 0;

    // --- The active implementation --------------------------------------------
    // Not owned: the process entry (JNI load hook, desktop main, test fixture) owns it and
    // clears it (nullptr) before destroying it. Without one, active() is a silent host that
    // does nothing and reports no network.
    static void setActive(HostServices* host);
    static HostServices* active();
};
