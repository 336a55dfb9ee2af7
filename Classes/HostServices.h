#pragma once
// How the game reaches the host platform. The game never calls a platform directly; it calls
// the wrappers of Android/CommonUtils.h (and a few feature screens call HostServices::active()),
// which reach the active implementation: JNI on Android (JniHostServices), the desktop
// services in the desktop build, a recording host in tests.
//
// The calls are grouped by concern, one small interface each. Every call has a do-nothing
// default that is the behaviour of a host without that service: nothing is shown, nothing is
// sent, queries answer false (so the game behaves as offline). An implementation overrides
// only the calls it provides; a new host call is one virtual with its default in its
// concern, plus an override in each implementation that provides it.
//
// Calls are synchronous and made on the main thread. Flows the host completes later answer
// through the native entry points (Classes/HostEntries.h, Classes/StoreEntries.h), never
// through a return value here.

#include <cstdint>
#include <string>

// Banner and interstitial ads, analytics events.
class HostAdsAndAnalytics {
public:
    virtual ~HostAdsAndAnalytics() = default;

    // Shows or hides the banner.
    virtual void showAd(bool /*show*/) {}
    // Creates the banner (once per run).
    virtual void addBannerAds() {}
    // Preloads an interstitial.
    virtual void loadInterstitialAd() {}
    // Shows an interstitial now.
    virtual void showInterstitialAd() {}

    virtual void logFlurryEvent(const std::string& /*name*/) {}
    // Event with up to four name/value pairs; pairs not needed are empty strings.
    virtual void logFlurryEventWithParameter(const std::string& /*event*/, const std::string& /*name1*/,
                                             const std::string& /*value1*/, const std::string& /*name2*/,
                                             const std::string& /*value2*/, const std::string& /*name3*/,
                                             const std::string& /*value3*/, const std::string& /*name4*/,
                                             const std::string& /*value4*/) {}
    // The analytics user id.
    virtual void changeFlurryUserId(const std::string& /*id*/) {}
};

// Pages the host opens in its browser or store app, and the rating prompt.
class HostLinksAndRating {
public:
    virtual ~HostLinksAndRating() = default;

    // The host's rate-us prompt.
    virtual void showRateus() {}
    // Opens an address in the host's browser or app.
    virtual void openLink(const std::string& /*url*/) {}
    virtual void openFacebookUrl() {}
    // Opens the store page of the game.
    virtual void openRateUsUrl() {}
};

class HostNetwork {
public:
    virtual ~HostNetwork() = default;

    // Answers at once; false whenever the host cannot be asked.
    virtual bool isNetworkConnected() { return false; }
};

// In-app purchases. The store answers through Classes/StoreEntries.h.
class HostStore {
public:
    virtual ~HostStore() = default;

    // Starts a store purchase of productId; kind is the host's request code (4: coins).
    virtual void sendInAppRequest(int /*kind*/, const std::string& /*productId*/) {}
};

// The player's social accounts and messages: Facebook and Twitter, and the calls about push
// notices when the game makes any. Calls that the host answers later take the asking
// screen's handle (Classes/ScreenRegistry.h).
class HostSocial {
public:
    // A screen handed to the host so that its answer can find the screen again.
    using ScreenHandle = std::int64_t;

    virtual ~HostSocial() = default;

    // --- Facebook --------------------------------------------------------------
    // Whether this host signs players in with Facebook at all. Not a call to the host: what
    // the implementation provides. Without it the Facebook buttons say it is not available
    // instead of starting a login nobody would answer.
    virtual bool hasFacebook() { return false; }
    // Starts the login; the host answers with the user's details, a cancel or no network.
    virtual void connectToFB(ScreenHandle /*screen*/) {}
    // Asks for the friend lists; the host answers with the lists or "no list".
    virtual void fetchFriendsList(ScreenHandle /*screen*/) {}
    virtual void logoutOfFB() {}
    // Invitation to the friend with this Facebook id.
    virtual void sendAppRequest(const std::string& /*facebookId*/) {}
    // Posts the game's information on the player's wall.
    virtual void postGameInfo(const std::string& /*info*/) {}

    // --- Twitter ---------------------------------------------------------------
    virtual void twitterLogin() {}
    virtual void tweet(const std::string& /*text*/) {}
    // Whether the player is signed in to Twitter.
    virtual bool twitterLoginConformation() { return false; }
};

// Every concern in one object: what a host installs and what the game asks. On its own, with
// no overrides, it is the silent host of a process that installed none.
class HostServices : public HostAdsAndAnalytics,
                     public HostLinksAndRating,
                     public HostNetwork,
                     public HostStore,
                     public HostSocial {
public:
    // Not owned: the process entry (JNI load hook, desktop main, test fixture) owns it and
    // clears it (nullptr) before destroying it. Without one, active() is the silent host.
    static void setActive(HostServices* host);
    static HostServices* active();
};
