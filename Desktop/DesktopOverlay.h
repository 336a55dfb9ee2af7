#pragma once
// What the desktop shows where a phone shows views of its own, above the game: the banner
// strip, the interstitial and short notices (a link opened, a purchase on its way). Engine
// nodes in the director's overlay (Director::setOverlay), so the game's screen changes
// neither hide nor move them, and the headless tests see them like any node.

#include <string>

#include "scene/Layer.h"

namespace kite {
class Label;
class LayerColor;
}  // namespace kite

// The interstitial placeholder: covers the window and takes every touch, ahead of every
// layer and menu of the game; a close button appears after a short delay and a tap on it
// closes the placeholder.
class InterstitialPlaceholder : public kite::Layer {
public:
    static constexpr int kTouchPriority = -100000;
    static constexpr float kCloseDelaySeconds = 2.0f;
    static constexpr const char* kTitle = "Advertisement";
    static constexpr const char* kHint = "(desktop placeholder)";
    static constexpr const char* kCloseText = "Close";

    static InterstitialPlaceholder* create();
    bool init() override;
    bool touchBegan(kite::Touch* touch) override;
    void touchEnded(kite::Touch* touch) override;

    // The close button (hidden until the delay has passed).
    kite::LayerColor* closeButton() const { return close_; }
    bool isClosing() const { return closing_; }

private:
    bool onClose(kite::Vec2 world) const;
    kite::LayerColor* close_ = nullptr;
    bool closing_ = false;
};

class DesktopOverlay : public kite::Node {
public:
    static constexpr float kNoticeSeconds = 2.5f;
    static constexpr float kNoticeFadeSeconds = 0.3f;
    static constexpr const char* kBannerText = "Banner ad (desktop placeholder)";

    static DesktopOverlay* create();
    bool init() override;

    // The banner strip along the top of the window, heightPoints tall (0 or less: hidden).
    void showBanner(float heightPoints);
    void hideBanner();
    bool isBannerShown() const;
    kite::LayerColor* banner() const { return banner_; }

    // Covers the game until the player closes it; nothing when one is shown already.
    void showInterstitial();
    // The placeholder on screen (nullptr when none, or once it is closing).
    InterstitialPlaceholder* interstitial() const;

    // A short notice near the bottom, gone after `seconds` (0 or less: until the next one);
    // a new notice replaces the one shown.
    void showNotice(const std::string& text, float seconds = kNoticeSeconds);
    void hideNotice();
    // The text of the notice shown ("" for none).
    std::string noticeText() const;
    kite::LayerColor* notice() const { return notice_; }

private:
    // Both made once and shown or hidden (the overlay holds them as children).
    kite::LayerColor* banner_ = nullptr;
    kite::Label* bannerLabel_ = nullptr;
    kite::LayerColor* notice_ = nullptr;
    kite::Label* noticeLabel_ = nullptr;
};
