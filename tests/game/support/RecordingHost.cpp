#include "game/support/RecordingHost.h"

namespace qvtest {

void RecordingHost::record(const std::string& name, std::vector<std::string> args) {
    HostCall call{name, std::move(args), name + "("};
    for (std::size_t i = 0; i < call.args.size(); ++i) {
        if (i) call.text += ", ";
        call.text += call.args[i];
    }
    call.text += ")";
    calls_.push_back(std::move(call));
}

std::vector<std::string> RecordingHost::texts() const {
    std::vector<std::string> out;
    for (const HostCall& c : calls_) out.push_back(c.text);
    return out;
}

std::vector<std::string> RecordingHost::texts(const std::string& name) const {
    std::vector<std::string> out;
    for (const HostCall& c : calls_)
        if (c.name == name) out.push_back(c.text);
    return out;
}

std::size_t RecordingHost::count(const std::string& name) const {
    std::size_t n = 0;
    for (const HostCall& c : calls_)
        if (c.name == name) ++n;
    return n;
}

void RecordingHost::showAd(bool show) { record("ShowAd", {show ? "true" : "false"}); }
void RecordingHost::addBannerAds() { record("addBannerAds", {}); }
void RecordingHost::loadInterstitialAd() { record("loadInterstitialAd", {}); }
void RecordingHost::showInterstitialAd() { record("showInterstitialAd", {}); }
void RecordingHost::logFlurryEvent(const std::string& name) { record("logFlurryEvent", {name}); }
void RecordingHost::logFlurryEventWithParameter(const std::string& event, const std::string& name1,
                                                const std::string& value1, const std::string& name2,
                                                const std::string& value2, const std::string& name3,
                                                const std::string& value3, const std::string& name4,
                                                const std::string& value4) {
    record("logFlurryEventWithParameter", {event, name1, value1, name2, value2, name3, value3, name4, value4});
}
void RecordingHost::changeFlurryUserId(const std::string& id) { record("ChangeFlurryuserId", {id}); }
void RecordingHost::showRateus() { record("showRateus", {}); }
void RecordingHost::openLink(const std::string& url) { record("openLink", {url}); }
void RecordingHost::openFacebookUrl() { record("openFacebookUrl", {}); }
void RecordingHost::openRateUsUrl() { record("openRateUsUrl", {}); }
bool RecordingHost::isNetworkConnected() {
    record("isNetworkConnected", {});
    return networkConnected;
}
void RecordingHost::connectToFB(ScreenHandle screen) { record("connectToFB", {std::to_string(screen)}); }
void RecordingHost::fetchFriendsList(ScreenHandle screen) { record("fetchFriendsList", {std::to_string(screen)}); }
void RecordingHost::logoutOfFB() { record("logoutOfFB", {}); }
void RecordingHost::sendAppRequest(const std::string& facebookId) { record("sendAppRequest", {facebookId}); }
void RecordingHost::postGameInfo(const std::string& info) { record("postGameInfo", {info}); }
void RecordingHost::twitterLogin() { record("twitterLogin", {}); }
void RecordingHost::tweet(const std::string& text) { record("tweet", {text}); }
bool RecordingHost::twitterLoginConformation() {
    record("twitterLoginConformation", {});
    return twitterSignedIn;
}
void RecordingHost::sendInAppRequest(int kind, const std::string& productId) {
    record("sendInAppRequest", {std::to_string(kind), productId});
}

}  // namespace qvtest
