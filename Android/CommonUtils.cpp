/*
 * Forwards each call to whatever host HostServices::active() returns at that moment. The lookup is
 * repeated on every call, so a host installed later is picked up at once and no pointer is kept
 * here. The only state is the interstitial counter, which decides when a request to show an ad is
 * really passed on.
 */
#include "Android/CommonUtils.h"

#include "Classes/HostServices.h"
#include "Classes/QVKeys.h"

namespace {
int g_interstitialCounter = 0;
}  // namespace

void ShowAd(bool show) { HostServices::active()->showAd(show); }

void addBannerAds() { HostServices::active()->addBannerAds(); }

void logFlurryEvent(const std::string& name) { HostServices::active()->logFlurryEvent(name); }

void logFlurryEventWithParameter(const std::string& event, const std::string& name1,
                                 const std::string& value1, const std::string& name2,
                                 const std::string& value2, const std::string& name3,
                                 const std::string& value3, const std::string& name4,
                                 const std::string& value4) {
    HostServices::active()->logFlurryEventWithParameter(event, name1, value1, name2, value2, name3,
                                                        value3, name4, value4);
}

void ChangeFlurryuserId(const std::string& id) { HostServices::active()->changeFlurryUserId(id); }

void showRateus() { HostServices::active()->showRateus(); }

void loadInterstitialAd() { HostServices::active()->loadInterstitialAd(); }

void showInterstitialAd() { HostServices::active()->showInterstitialAd(); }

bool isNetworkConnected() { return HostServices::active()->isNetworkConnected(); }

void openLink(const std::string& url) { HostServices::active()->openLink(url); }

void openFacebookUrl() { HostServices::active()->openFacebookUrl(); }

void openRateUsUrl() { HostServices::active()->openRateUsUrl(); }

void showInterstitialAdIfRequired() {
    ++g_interstitialCounter;
    // The count already includes the current call: with a frequency of 3, the first two calls only
    // count and the third shows the ad and starts again from 0. A frequency of 0 or below acts
    // like 1, because the count is at least 1 here.
    if (g_interstitialCounter >= QVKeys::interstitialFrequency()) {
        showInterstitialAd();
        g_interstitialCounter = 0;
    }
}

int interstitialCallCount() { return g_interstitialCounter; }

void resetInterstitialCounter() { g_interstitialCounter = 0; }
