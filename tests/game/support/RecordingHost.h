#pragma once
// A host that records every call the game makes, with its arguments, and answers the
// queries with scripted values. Install it with HostServices::setActive (GameTest does).
//
// Each call is kept as its name, its arguments and a text such as "ShowAd(false)",
// "logFlurryEvent(Level Completed)" or "sendInAppRequest(4, com.example.coins)". It
// overrides every call of every concern: a host call it does not record is invisible to
// the tests, so a new call gets its one-line override here too.

#include <concepts>
#include <cstddef>
#include <string>
#include <vector>

#include "Classes/HostServices.h"

namespace qvtest {

struct HostCall {
    std::string name;
    std::vector<std::string> args;
    std::string text;  // name(arg1, arg2, ...)
};

class RecordingHost : public HostServices {
public:
    // Scripted answers.
    bool networkConnected = true;
    bool twitterSignedIn = false;
    // Whether the host offers Facebook (not a call, so not recorded). Off by default, as on
    // the desktop: the Facebook tests turn it on.
    bool facebookAvailable = false;

    const std::vector<HostCall>& calls() const { return calls_; }
    // The texts of all calls, in order.
    std::vector<std::string> texts() const;
    // The texts of the calls with this name.
    std::vector<std::string> texts(const std::string& name) const;
    std::size_t count(const std::string& name) const;
    void clear() { calls_.clear(); }

    // HostAdsAndAnalytics
    void showAd(bool show) override { record("ShowAd", show); }
    void addBannerAds() override { record("addBannerAds"); }
    void loadInterstitialAd() override { record("loadInterstitialAd"); }
    void showInterstitialAd() override { record("showInterstitialAd"); }
    void logFlurryEvent(const std::string& name) override { record("logFlurryEvent", name); }
    void logFlurryEventWithParameter(const std::string& event, const std::string& name1,
                                     const std::string& value1, const std::string& name2,
                                     const std::string& value2, const std::string& name3,
                                     const std::string& value3, const std::string& name4,
                                     const std::string& value4) override {
        record("logFlurryEventWithParameter", event, name1, value1, name2, value2, name3, value3, name4, value4);
    }
    void changeFlurryUserId(const std::string& id) override { record("ChangeFlurryuserId", id); }

    // HostLinksAndRating
    void showRateus() override { record("showRateus"); }
    void openLink(const std::string& url) override { record("openLink", url); }
    void openFacebookUrl() override { record("openFacebookUrl"); }
    void openRateUsUrl() override { record("openRateUsUrl"); }

    // HostNetwork
    bool isNetworkConnected() override {
        record("isNetworkConnected");
        return networkConnected;
    }

    // HostStore
    void sendInAppRequest(int kind, const std::string& productId) override {
        record("sendInAppRequest", kind, productId);
    }

    // HostSocial
    bool hasFacebook() override { return facebookAvailable; }
    void connectToFB(ScreenHandle screen) override { record("connectToFB", screen); }
    void fetchFriendsList(ScreenHandle screen) override { record("fetchFriendsList", screen); }
    void logoutOfFB() override { record("logoutOfFB"); }
    void sendAppRequest(const std::string& facebookId) override { record("sendAppRequest", facebookId); }
    void postGameInfo(const std::string& info) override { record("postGameInfo", info); }
    void twitterLogin() override { record("twitterLogin"); }
    void tweet(const std::string& text) override { record("tweet", text); }
    bool twitterLoginConformation() override {
        record("twitterLoginConformation");
        return twitterSignedIn;
    }

private:
    // An argument as the call's text shows it: booleans as true/false, numbers in decimal,
    // strings as they are.
    template <class T>
    static std::string argText(const T& v) {
        if constexpr (std::same_as<T, bool>)
            return v ? "true" : "false";
        else if constexpr (std::integral<T>)
            return std::to_string(v);
        else
            return std::string(v);
    }

    template <class... Args>
    void record(const char* name, const Args&... args) {
        add(name, {argText(args)...});
    }
    void add(const char* name, std::vector<std::string> args);

    std::vector<HostCall> calls_;
};

}  // namespace qvtest
