#pragma once
// A host that records every call the game makes, with its arguments, and answers the
// queries with scripted values. Install it with HostServices::setActive (GameTest does).
//
// Each call is kept as its name, its arguments and a text such as "ShowAd(false)",
// "logFlurryEvent(Level Completed)" or "sendInAppRequest(4, com.example.coins)".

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

    const std::vector<HostCall>& calls() const { return calls_; }
    // The texts of all calls, in order.
    std::vector<std::string> texts() const;
    // The texts of the calls with this name.
    std::vector<std::string> texts(const std::string& name) const;
    std::size_t count(const std::string& name) const;
    void clear() { calls_.clear(); }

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
    void showRateus() override;
    void openLink(const std::string& url) override;
    void openFacebookUrl() override;
    void openRateUsUrl() override;
    bool isNetworkConnected() override;
    void connectToFB(ScreenHandle screen) override;
    void fetchFriendsList(ScreenHandle screen) override;
    void logoutOfFB() override;
    void sendAppRequest(const std::string& facebookId) override;
    void postGameInfo(const std::string& info) override;
    void twitterLogin() override;
    void tweet(const std::string& text) override;
    bool twitterLoginConformation() override;
    void sendInAppRequest(int kind, const std::string& productId) override;

private:
    void record(const std::string& name, std::vector<std::string> args);
    std::vector<HostCall> calls_;
};

}  // namespace qvtest
