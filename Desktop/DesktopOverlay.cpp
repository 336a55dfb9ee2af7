/*
 * Builds the banner strip, the notice panel and the interstitial as child nodes of one overlay,
 * stacked so that a notice covers the banner and the interstitial covers both. The banner and
 * notice panels are created once in init() and then resized, shown or hidden, while their labels
 * are replaced as needed. The interstitial is created for each showing and removes itself after a
 * tap on its close button. Sizes come from the director's window size, read at creation.
 */
#include "Desktop/DesktopOverlay.h"

#include <algorithm>

#include "actions/Action.h"
#include "core/Director.h"
#include "render/Label.h"

using namespace kite;

namespace {

constexpr const char* kFont = "Helvetica";
constexpr const char* kBoldFont = "Helvetica-Bold";
constexpr int kBannerZ = 0, kNoticeZ = 1, kInterstitialZ = 2;
constexpr float kNoticeFontSize = 26;
constexpr std::uint8_t kNoticeOpacity = 230;
constexpr float kNoticePadding = 18;
constexpr float kNoticeBottom = 150;
constexpr float kCloseWidth = 170, kCloseHeight = 70, kCloseMargin = 24;

// Centred on its parent's content.
void centre(Node* child, Node* parent, float dy = 0) {
    // Uses the parent's size at this moment, so size the parent first and call again after
    // resizing it. A positive dy moves the child up.
    Size s = parent->getContentSize();
    child->setAnchorPoint(Vec2(0.5f, 0.5f));
    child->setPosition(Vec2(s.width / 2, s.height / 2 + dy));
}

}  // namespace

// ---------------------------------------------------------------------------
// Interstitial

InterstitialPlaceholder* InterstitialPlaceholder::create() {
    auto* p = new InterstitialPlaceholder();
    if (!p->init()) {
        delete p;
        return nullptr;
    }
    p->autorelease();
    return p;
}

bool InterstitialPlaceholder::init() {
    if (!Layer::init()) return false;
    Size win = Director::get()->getWinSize();
    LayerColor* shade = LayerColor::create(Color4{20, 20, 40, 255}, win.width, win.height);
    addChild(shade);
    Label* title = Label::create(kTitle, kBoldFont, 48);
    shade->addChild(title);
    centre(title, shade, 40);
    Label* hint = Label::create(kHint, kFont, 28);
    shade->addChild(hint);
    centre(hint, shade, -30);

    close_ = LayerColor::create(Color4{235, 235, 240, 255}, kCloseWidth, kCloseHeight);
    // Measured from the bottom-left corner: in a 640x960 window the button's origin is (446, 866).
    close_->setPosition(Vec2(win.width - kCloseMargin - kCloseWidth, win.height - kCloseMargin - kCloseHeight));
    close_->setVisible(false);
    shade->addChild(close_);
    Label* x = Label::create(kCloseText, kBoldFont, 30);
    x->setColor(Color3{20, 20, 40});
    close_->addChild(x);
    centre(x, close_);

    // A real interstitial lets the player out only after a moment.
    schedule([this](float) { close_->setVisible(true); }, "close-button", 0, 0, kCloseDelaySeconds);

    setTouchMode(TouchMode::OneByOne);
    setTouchPriority(kTouchPriority);
    setSwallowsTouches(true);
    setTouchEnabled(true);
    return true;
}

// Tests in the button's own coordinates; while the button is hidden no point counts, so early taps
// cannot close the placeholder.
bool InterstitialPlaceholder::onClose(Vec2 world) const {
    if (!close_->isVisible()) return false;
    Vec2 local = close_->convertToNodeSpace(world);
    Size s = close_->getContentSize();
    return Rect(0, 0, s.width, s.height).contains(local);
}

// Claiming the touch, together with swallowing, keeps it from the game even when it lands outside
// the button.
bool InterstitialPlaceholder::touchBegan(Touch*) { return true; }

void InterstitialPlaceholder::touchEnded(Touch* touch) {
    // Only the release point decides. The flag stops a second tap from queuing another removal.
    if (closing_ || !onClose(touch->getLocation())) return;
    closing_ = true;
    // Off the touch dispatch that is delivering this: at the next action update.
    runAction(RemoveSelf::create());
}

// ---------------------------------------------------------------------------
// Overlay

DesktopOverlay* DesktopOverlay::create() {
    auto* o = new DesktopOverlay();
    if (!o->init()) {
        delete o;
        return nullptr;
    }
    o->autorelease();
    return o;
}

bool DesktopOverlay::init() {
    if (!Node::init()) return false;
    Size win = Director::get()->getWinSize();
    setContentSize(win);

    banner_ = LayerColor::create(Color4{90, 90, 90, 255}, win.width, 0);
    banner_->setVisible(false);
    addChild(banner_, kBannerZ);

    notice_ = LayerColor::create(Color4{30, 30, 30, kNoticeOpacity}, 0, 0);
    // Lets the label fade together with its panel.
    notice_->setCascadeOpacityEnabled(true);
    notice_->setVisible(false);
    addChild(notice_, kNoticeZ);
    return true;
}

void DesktopOverlay::showBanner(float heightPoints) {
    if (heightPoints <= 0) {
        hideBanner();
        return;
    }
    Size win = getContentSize();
    // Repeated calls with an unchanged height skip the layout; if label creation failed, the next
    // call tries again.
    if (!bannerLabel_ || banner_->getContentSize().height != heightPoints) {
        banner_->setContentSize(Size(win.width, heightPoints));
        banner_->setPosition(Vec2(0, win.height - heightPoints));
        if (bannerLabel_) bannerLabel_->removeFromParent();
        bannerLabel_ = Label::create(kBannerText, kFont, heightPoints * 0.4f);
        if (bannerLabel_) {
            banner_->addChild(bannerLabel_);
            centre(bannerLabel_, banner_);
        }
    }
    if (!banner_->isVisible()) banner_->setVisible(true);
}

void DesktopOverlay::hideBanner() {
    if (banner_->isVisible()) banner_->setVisible(false);
}

bool DesktopOverlay::isBannerShown() const { return banner_->isVisible(); }

void DesktopOverlay::showInterstitial() {
    if (interstitial()) return;
    if (InterstitialPlaceholder* p = InterstitialPlaceholder::create()) addChild(p, kInterstitialZ);
}

InterstitialPlaceholder* DesktopOverlay::interstitial() const {
    // A placeholder that is closing may still be a child here; skipping it lets showInterstitial()
    // add a new one.
    for (Node* child : getChildren())
        if (auto* p = dynamic_cast<InterstitialPlaceholder*>(child); p && !p->isClosing()) return p;
    return nullptr;
}

void DesktopOverlay::showNotice(const std::string& text, float seconds) {
    Size win = getContentSize();
    // Otherwise the previous notice's pending fade and hide would cut the new one short.
    notice_->stopAllActions();
    if (noticeLabel_) noticeLabel_->removeFromParent();
    // Two paddings lie inside the panel and two remain outside: a 640-wide window gives 568 for
    // text, a panel of at most 604 and 18 free on each side.
    float maxWidth = win.width - 4 * kNoticePadding;
    noticeLabel_ = Label::create(text, kFont, kNoticeFontSize);
    if (noticeLabel_ && noticeLabel_->getContentSize().width > maxWidth) {
        // Long addresses wrap (between characters when they have no spaces).
        noticeLabel_ = Label::create(text, kFont, kNoticeFontSize, Size(maxWidth, 0), HAlign::Center);
    }
    Size textSize = noticeLabel_ ? noticeLabel_->getContentSize() : Size();
    Size panel(textSize.width + 2 * kNoticePadding, textSize.height + 2 * kNoticePadding);
    notice_->setContentSize(panel);
    notice_->setPosition(Vec2((win.width - panel.width) / 2, kNoticeBottom));
    if (noticeLabel_) {
        notice_->addChild(noticeLabel_);
        centre(noticeLabel_, notice_);
    }
    // A notice that ran its course was left fully faded, so the opacity must be restored.
    notice_->setOpacity(kNoticeOpacity);
    notice_->setVisible(true);
    // Fading follows the wait, so the default notice is gone after 2.5 + 0.3 seconds. Hide makes
    // noticeText() report nothing afterwards.
    if (seconds > 0)
        notice_->runAction(Sequence::create(DelayTime::create(seconds), FadeOut::create(kNoticeFadeSeconds), Hide::create()));
}

void DesktopOverlay::hideNotice() {
    notice_->stopAllActions();
    notice_->setVisible(false);
}

std::string DesktopOverlay::noticeText() const {
    // The label outlives its notice, so visibility has to be checked as well.
    if (!notice_->isVisible() || !noticeLabel_) return "";
    return noticeLabel_->getString();
}
