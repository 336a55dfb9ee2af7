#pragma once
// The host services of the desktop build. Network state is a switch (online at start, F2
// toggles it); analytics events are appended as JSON lines to "analytics.jsonl" in the
// data directory. What a phone shows in views of its own is drawn in the desktop overlay
// (DesktopOverlay.h), above the game: the banner placeholder strip at the top of the
// window, whose height the host reports like a device would; the interstitial placeholder,
// over the game until its close button (shown after a moment) is tapped; and short notices.
// Links open with xdg-open where it exists, followed by a short simulated trip to the
// background and back (as on a phone); a notice says what was opened, or would have been
// on a machine without a browser (the rating prompt and the pages without an address
// too). Store requests go to the sandbox store (SandboxStore.h), with "purchasing…" while
// it answers and the coins bought when it has. Facebook is the sandbox social network of
// this machine (SandboxSocial.h): "Log in with Facebook" opens the sandbox login in the
// overlay (SandboxLoginPanel.h), friend lists come from the shared friend graph, and
// invitations show a notice and are recorded; every answer comes at a later frame, through
// the host entries the Android host calls. Twitter is not provided: those calls keep the
// silent defaults.

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/Ptr.h"

#include "Classes/HostServices.h"
#include "Desktop/DesktopOverlay.h"
#include "Desktop/SandboxSocial.h"
#include "Desktop/SandboxStore.h"

class SandboxLoginPanel;

class DesktopHostServices final : public HostServices {
public:
    // Banner placeholder: 50 density-independent pixels of a 320-wide screen.
    static constexpr float kBannerDp = 50;
    static constexpr float kBannerWidthDp = 320;
    static constexpr const char* kAnalyticsFile = "analytics.jsonl";
    // How long the player is "away" after a link opened.
    static constexpr double kLinkTripSeconds = 0.4;

    // dataDir: the writable directory (ends with "/"); socialFile: the sandbox friend graph
    // shared by the desktop players of this machine ("": SandboxSocial::defaultGraphFile()).
    explicit DesktopHostServices(std::string dataDir, std::string socialFile = "");
    ~DesktopHostServices() override;

    // Starts the per-frame work (banner, overlay, link trips) once the director runs, and
    // reports the banner height for a frame of this width.
    void attach(int frameWidth);
    void detach();
    // The overlay in the director (made at the first need after the game's launch, when
    // the window's design size is known); nullptr when not attached.
    DesktopOverlay* overlay();
    // F2: online <-> offline.
    void toggleNetwork();
    bool online() const { return online_; }
    // The store that answers purchase requests (--store, F3, F4).
    SandboxStore& store() { return store_; }
    // Banner height in frame pixels for a frame width.
    static int bannerHeightForWidth(int frameWidth);
    // The sandbox social network (friend graph and this directory's session).
    SandboxSocial& social() { return social_; }
    // The sandbox login on screen (nullptr when none, or once it has answered).
    SandboxLoginPanel* loginPanel() const;
    // Esc while the sandbox login is open: cancels it; false (nothing done) otherwise.
    bool cancelLogin();

    // HostAdsAndAnalytics
    void showAd(bool show) override;
    void addBannerAds() override;
    void loadInterstitialAd() override;
    void showInterstitialAd() override;
    void logFlurryEvent(const std::string& name) override;
    void logFlurryEventWithParameter(const std::string& event, const std::string& name1, const std::string& value1,
                                     const std::string& name2, const std::string& value2, const std::string& name3,
                                     const std::string& value3, const std::string& name4,
                                     const std::string& value4) override;
    void changeFlurryUserId(const std::string& id) override;
    // HostLinksAndRating
    void showRateus() override;
    void openLink(const std::string& url) override;
    void openFacebookUrl() override;
    void openRateUsUrl() override;
    // HostNetwork
    bool isNetworkConnected() override { return online_; }
    // HostStore
    void sendInAppRequest(int kind, const std::string& productId) override;
    // HostSocial: Facebook through the sandbox
    bool hasFacebook() override { return true; }
    void connectToFB(ScreenHandle screen) override;
    void fetchFriendsList(ScreenHandle screen) override;
    void logoutOfFB() override;
    void sendAppRequest(const std::string& facebookId) override;

    // Notice texts.
    static constexpr const char* kPurchasingText = "purchasing…";
    static std::string coinsText(int coins);  // "+1000 coins"
    static std::string openedText(const std::string& what, bool browser);
    static std::string invitedText(const std::string& name);   // "Invitation sent to NAME"
    static std::string loggedInText(const std::string& name);  // "Logged in as NAME (sandbox Facebook)"
    static constexpr const char* kNoNetworkInviteText = "No network: the invitation was not sent";
    // Gender the sandbox profile reports (Facebook gives one; the sandbox asks for none).
    static constexpr const char* kSandboxGender = "";

private:
    void frame();
    void placeBanner();
    void notice(const std::string& text, float seconds = DesktopOverlay::kNoticeSeconds);
    void storeAnswered(const std::string& productId, SandboxStore::Mode mode);
    void appendAnalytics(const std::string& jsonLine);
    void startLinkTrip();
    // true when an opener was started.
    bool spawnOpener(const std::string& url);
    void reapChildren();
    // The host answers at a later frame, never inside the game's call.
    void later(std::function<void()> answer);
    void runAnswers();
    void loginPicked(const std::string& name, ScreenHandle screen);
    void answerProfile(const SandboxSocial::Person& me, ScreenHandle screen);

    std::string dataDir_;
    bool online_ = true;
    bool attached_ = false;
    bool bannerCreated_ = false;
    bool bannerWanted_ = false;
    int bannerPixels_ = 0;
    kite::Ptr<DesktopOverlay> overlay_;
    bool tripPending_ = false;
    std::chrono::steady_clock::time_point tripEnd_;
    std::vector<pid_t> children_;
    SandboxStore store_;
    SandboxSocial social_;
    std::vector<std::function<void()>> answers_;
    kite::Ptr<SandboxLoginPanel> panel_;
};
