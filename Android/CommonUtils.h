#pragma once
// The general-purpose host calls the screens make: ads, analytics, links, rating and the
// network state. Each forwards synchronously to the active HostServices (JNI on the device,
// the desktop services on a desktop, a recording fake in tests). Outside Android/, include
// this as "Android/CommonUtils.h": Classes/ has a CommonUtils.h of its own.

#include <string>

// Shows or hides the banner. The base screen's ShowAd forwards here.
void ShowAd(bool show);
// Creates the banner; the first screen that wants it calls this once per run.
void addBannerAds();
void logFlurryEvent(const std::string& name);
// Event with up to four name/value pairs; pass empty strings for pairs not needed.
void logFlurryEventWithParameter(const std::string& event, const std::string& name1,
                                 const std::string& value1, const std::string& name2,
                                 const std::string& value2, const std::string& name3,
                                 const std::string& value3, const std::string& name4,
                                 const std::string& value4);
void ChangeFlurryuserId(const std::string& id);
void showRateus();
void loadInterstitialAd();
void showInterstitialAd();
// false when the host says so or cannot be asked: the game then behaves as offline.
bool isNetworkConnected();
void openLink(const std::string& url);
void openFacebookUrl();
void openRateUsUrl();

// Counts eligible events and shows an interstitial on every n-th one, n being the stored
// "interstitial_freq" (default 1; 0 or 1 means every call). The count lives in memory only
// and starts at 0 with the process.
void showInterstitialAdIfRequired();
// The current count, and a way back to the process-start state (tests).
int interstitialCallCount();
void resetInterstitialCounter();
