#include "Classes/HostServices.h"

namespace {

// The host of a process that has not installed one: every call is dropped, and the game
// behaves as if it were offline.
class SilentHostServices final : public HostServices {
public:
    void showAd(bool) override {}
    void addBannerAds() override {}
    void loadInterstitialAd() override {}
    void showInterstitialAd() override {}
    void logFlurryEvent(const std::string&) override {}
    void logFlurryEventWithParameter(const std::string&, const std::string&, const std::string&,
                                     const std::string&, const std::string&, const std::string&,
                                     const std::string&, const std::string&,
                                     const std::string&) override {}
    void changeFlurryUserId(const std::string&) override {}
    void showRateus() override {}
    void openLink(const std::string&) override {}
    void openFacebookUrl() override {}
    void openRateUsUrl() override {}
    bool isNetworkConnected() override { return false; }
    void connectToFB(ScreenHandle) override {}
    void fetchFriendsList(ScreenHandle) override {}
    void logoutOfFB() override {}
    void sendAppRequest(const std::string&) override {}
    void postGameInfo(const std::string&) override {}
    void twitterLogin() override {}
    void tweet(const std::string&) override {}
    bool twitterLoginConformation() override { return false; }
    void sendInAppRequest(int, const std::string&) override {}
};

HostServices* g_active = nullptr;

}  // namespace

void HostServices::setActive(HostServices* host) { g_active = host; }

HostServices* HostServices::active() {
    static SilentHostServices silent;
    return g_active ? g_active : &silent;
}
