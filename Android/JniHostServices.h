#pragma once
// The host services of the Android build: every call goes to the Java host through JNI.
//
// Convention: the calling thread's environment comes from the VM stored by the load hook
// (attaching the thread when needed); the class is looked up by its path, then the static
// method (or, for instance calls, an instance allocated without running a constructor and
// its method); strings become Java strings for the call and are released right after it,
// as are the class and the instance. A missing class or method skips the call with one log
// line, and the boolean queries then answer false.
//
// The process entry (the load hook) owns the instance and installs it with
// HostServices::setActive.

#include "Classes/HostServices.h"

class JniHostServices final : public HostServices {
public:
    // Host classes, as the class lookup takes them.
    static constexpr const char* kUtilityClass = "com.quibbix.Utils/Utility";
    static constexpr const char* kFacebookClass = "com.quibbix.quorvixquest.android/FBConnect";
    static constexpr const char* kPurchaseClass = "com.quibbix.quorvixquest.android/InAppPurchaseHelper";
    static constexpr const char* kTwitterClass = "com.vexlo.quorvix/Quorvix";
    static constexpr const char* kWallPostClass = "com.vexlo.quorvix.android/FBConnect";

    // The Java host provides every concern.

    // HostAdsAndAnalytics (Utility)
    void showAd(bool show) override;
    void addBannerAds() override;
    void loadInterstitialAd() override;
    void showInterstitialAd() override;
    void logFlurryEvent(const std::string& name) override;
    void logFlurryEventWithParameter(const std::string& event, const std::string& name1,
                                     const std::string& value1, const std::string& name2,
                                     const std::string& value2, const std::string& name3,
                                     const std::string& value3, const std::string& name4,
                                     const std::string& value4) override;
    void changeFlurryUserId(const std::string& id) override;

    // HostLinksAndRating (Utility)
    void showRateus() override;
    void openLink(const std::string& url) override;
    void openFacebookUrl() override;
    void openRateUsUrl() override;

    // HostNetwork (Utility)
    bool isNetworkConnected() override;

    // HostStore (InAppPurchaseHelper)
    void sendInAppRequest(int kind, const std::string& productId) override;

    // HostSocial (the Facebook and Twitter classes)
    bool hasFacebook() override { return true; }
    void connectToFB(ScreenHandle screen) override;
    void fetchFriendsList(ScreenHandle screen) override;
    void logoutOfFB() override;
    void sendAppRequest(const std::string& facebookId) override;
    void postGameInfo(const std::string& info) override;
    void twitterLogin() override;
    void tweet(const std::string& text) override;
    bool twitterLoginConformation() override;
};
