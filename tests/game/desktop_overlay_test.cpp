// The desktop host's placeholders for what a phone shows in views of its own, drawn in the
// overlay above the game (headless, with the generated content, at 720 x 1280): the banner
// that stays put while the screens change, the interstitial that covers the game until its
// close button is tapped, and the notices for links, the rating, the store pages and the
// sandbox store's purchases.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/stat.h>

#include "core/Director.h"
#include "core/Transition.h"
#include "render/Label.h"

#include "Classes/CommonUtils.h"
#include "Classes/HostServices.h"
#include "Classes/QVGameManager.h"
#include "Classes/QVGameModeScene.h"
#include "Classes/QVLevelSelectionScene.h"
#include "Classes/QVOptionScene.h"
#include "Classes/QVShopScreen.h"
#include "Desktop/DesktopHostServices.h"
#include "Desktop/DesktopOverlay.h"
#include "Desktop/SandboxStore.h"
#include "game/support/UiTest.h"
#include "support/TempDir.h"

using namespace kite;
using qvtest::UiTest;

namespace {

class DesktopOverlayTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        ASSERT_TRUE(qvtest::haveGameContent()) << "needs the generated game content (make content)";
        launch(Size(720, 1280), qvtest::gameResources());
        advance(1);
        HostServices::setActive(&desktop_);
        desktop_.attach(720);
        QVGameManager* manager = QVGameManager::sharedManager();
        manager->isMultiplayer = false;
        manager->fromOptions = false;
        manager->currentChapter = "Addition";
        const char* path = std::getenv("PATH");
        savedPath_ = path ? path : "";
    }
    void TearDown() override {
        setenv("PATH", savedPath_.c_str(), 1);
        desktop_.detach();
        HostServices::setActive(&host_);
        UiTest::TearDown();
    }

    template <class T>
    T* show() {
        replaceScreenWithoutTransition(T::scene());
        advance(2);
        T* s = screen<T>();
        EXPECT_NE(s, nullptr);
        return s;
    }
    void settle() { advanceSeconds(0.4f); }
    DesktopOverlay* overlay() { return desktop_.overlay(); }
    // Runs until a notice shown now has gone.
    void outlastNotice() { advanceSeconds(DesktopOverlay::kNoticeSeconds + DesktopOverlay::kNoticeFadeSeconds + 0.1f); }

    // PATH holding only a directory with (or without) an xdg-open that does nothing.
    void browser(bool present) {
        std::string dir = bin_.path();
        std::string opener = dir + "/xdg-open";
        if (present) {
            std::ofstream(opener) << "#!/bin/sh\nexit 0\n";
            chmod(opener.c_str(), 0755);
        } else {
            std::remove(opener.c_str());
        }
        setenv("PATH", dir.c_str(), 1);
    }

    DesktopHostServices desktop_{dir_.path() + "/"};
    qvtest::TempDir bin_;
    std::string savedPath_;
};

}  // namespace

// --- The banner ---------------------------------------------------------------------------

TEST_F(DesktopOverlayTest, TheBannerStaysOnScreenThroughEveryFrameOfAScreenChange) {
    show<QVLevelSelectionScene>();
    settle();
    DesktopOverlay* o = overlay();
    ASSERT_NE(o, nullptr);
    ASSERT_TRUE(o->isBannerShown());
    EXPECT_EQ(Director::get()->getOverlay(), o);
    // Its reported height, along the top of the window.
    Size win = Director::get()->getWinSize();
    float points = static_cast<float>(DesktopHostServices::bannerHeightForWidth(720)) * win.height / 1280;
    LayerColor* banner = o->banner();
    EXPECT_NEAR(banner->getContentSize().height, points, 0.01);
    EXPECT_NEAR(banner->getPositionY() + banner->getContentSize().height, win.height, 0.01);
    EXPECT_NE(harness_->findLabel(DesktopOverlay::kBannerText, banner), nullptr);

    // Another screen with the banner, through the game's fade: never gone, never moved.
    replaceScreen(QVOptionScene::scene());
    bool sawTransition = false;
    for (int i = 0; i < 30; ++i) {
        advance(1);
        sawTransition = sawTransition || Director::get()->getRunningScene()->isTransition();
        ASSERT_TRUE(o->isBannerShown()) << "frame " << i;
        ASSERT_EQ(o->banner(), banner);
        ASSERT_NEAR(banner->getPositionY() + banner->getContentSize().height, win.height, 0.01);
        ASSERT_EQ(Director::get()->getOverlay(), o);
    }
    EXPECT_TRUE(sawTransition);
    ASSERT_NE(screen<QVOptionScene>(), nullptr);
    EXPECT_TRUE(o->isBannerShown());

    // A screen without it hides it.
    replaceScreen(QVGameModeScene::scene());
    settle();
    ASSERT_NE(screen<QVGameModeScene>(), nullptr);
    EXPECT_FALSE(o->isBannerShown());
}

// --- The interstitial ---------------------------------------------------------------------

TEST_F(DesktopOverlayTest, TheInterstitialCoversTheGameUntilItsCloseButtonIsTapped) {
    QVLevelSelectionScene* levels = show<QVLevelSelectionScene>();
    ASSERT_NE(levels, nullptr);
    desktop_.showInterstitialAd();
    InterstitialPlaceholder* ad = overlay()->interstitial();
    ASSERT_NE(ad, nullptr);
    EXPECT_NE(harness_->findLabel(InterstitialPlaceholder::kTitle, ad), nullptr);
    EXPECT_FALSE(ad->closeButton()->isVisible());
    desktop_.showInterstitialAd();  // one at a time
    EXPECT_EQ(harness_->findAll<InterstitialPlaceholder>(overlay()).size(), 1u);

    // The level under it does not open, and there is nothing to close yet.
    harness_->tap(levels->levelButtons[0]);
    harness_->tapAt(qvtest::Harness::centreOf(ad->closeButton()));
    advanceSeconds(0.5f);
    EXPECT_EQ(screen<QVLevelSelectionScene>(), levels);
    EXPECT_EQ(overlay()->interstitial(), ad);

    // A screen change below leaves it where it is.
    replaceScreen(QVOptionScene::scene());
    settle();
    ASSERT_NE(screen<QVOptionScene>(), nullptr);
    EXPECT_EQ(overlay()->interstitial(), ad);
    levels = show<QVLevelSelectionScene>();

    advanceSeconds(InterstitialPlaceholder::kCloseDelaySeconds);
    ASSERT_TRUE(ad->closeButton()->isVisible());
    harness_->tapAt(qvtest::Harness::centreOf(ad));  // beside the button: still there
    advance(2);
    EXPECT_EQ(overlay()->interstitial(), ad);

    harness_->tap(ad->closeButton());
    EXPECT_EQ(overlay()->interstitial(), nullptr);
    advance(2);
    EXPECT_TRUE(harness_->findAll<InterstitialPlaceholder>(overlay()).empty());
    // The game has its touches back.
    harness_->tap(levels->levelButtons[0]);
    advanceSeconds(0.5f);
    EXPECT_EQ(screen<QVLevelSelectionScene>(), nullptr);
}

// --- Notices ------------------------------------------------------------------------------

TEST_F(DesktopOverlayTest, ALinkOpenedSaysWhatWasOpenedWithOrWithoutABrowser) {
    show<QVOptionScene>();
    const std::string url = "https://example.com/share?text=I%20scored%20100";

    browser(false);
    desktop_.openLink(url);
    EXPECT_EQ(overlay()->noticeText(), "No browser here: " + url);
    outlastNotice();
    EXPECT_EQ(overlay()->noticeText(), "");
    EXPECT_FALSE(overlay()->notice()->isVisible());

    browser(true);
    desktop_.openLink(url);
    EXPECT_EQ(overlay()->noticeText(), "Opening " + url);
    // The trip to the browser and back leaves the notice up.
    advanceSeconds(static_cast<float>(DesktopHostServices::kLinkTripSeconds) + 0.2f);
    EXPECT_EQ(overlay()->noticeText(), "Opening " + url);
    outlastNotice();
    EXPECT_EQ(overlay()->noticeText(), "");
}

TEST_F(DesktopOverlayTest, TheRatingAndThePagesWithoutAnAddressSayWhatWouldOpen) {
    show<QVOptionScene>();
    struct Case {
        void (DesktopHostServices::*call)();
        const char* text;
    } cases[] = {{&DesktopHostServices::showRateus, "Rating prompt: the player would be asked to rate the game"},
                 {&DesktopHostServices::openFacebookUrl, "Would open the game's Facebook page"},
                 {&DesktopHostServices::openRateUsUrl, "Would open the game's store page"}};
    for (const Case& c : cases) {
        (desktop_.*c.call)();
        EXPECT_EQ(overlay()->noticeText(), c.text);
        outlastNotice();
    }
}

TEST_F(DesktopOverlayTest, ANewNoticeReplacesTheOneShownAndALongOneWrapsInsideTheWindow) {
    show<QVOptionScene>();
    browser(false);
    desktop_.openLink("https://example.com/a");
    advanceSeconds(DesktopOverlay::kNoticeSeconds - 0.5f);
    std::string longUrl = "https://example.com/" + std::string(300, 'x');
    desktop_.openLink(longUrl);
    EXPECT_EQ(overlay()->noticeText(), "No browser here: " + longUrl);
    // The new one has its own time on screen.
    advanceSeconds(1.0f);
    EXPECT_EQ(overlay()->noticeText(), "No browser here: " + longUrl);
    Rect box = overlay()->notice()->getBoundingBox();
    Size win = Director::get()->getWinSize();
    EXPECT_GE(box.minX(), 0);
    EXPECT_LE(box.maxX(), win.width);
    EXPECT_GT(box.size.height, 2 * 26.0f) << "wrapped onto several lines";
}

struct StoreCase {
    const char* mode;
    const char* after;  // the notice once the store has answered
};

class DesktopStoreNotices : public DesktopOverlayTest, public ::testing::WithParamInterface<StoreCase> {};

TEST_P(DesktopStoreNotices, SayPurchasingUntilTheStoreAnswersThenWhatWasBought) {
    SandboxStore::Mode mode;
    ASSERT_TRUE(SandboxStore::parseMode(GetParam().mode, mode));
    desktop_.store().setMode(mode);
    QVShopScreen* shop = show<QVShopScreen>();
    ASSERT_NE(shop, nullptr);
    harness_->tap(shop->buyButtons[1]);
    advanceSeconds(0.3f);
    ASSERT_EQ(desktop_.store().pendingCount(), 1u);
    EXPECT_EQ(overlay()->noticeText(), DesktopHostServices::kPurchasingText);
    // It stays for as long as the store takes.
    advanceSeconds(static_cast<float>(SandboxStore::kAnswerSeconds) - 0.5f);
    EXPECT_EQ(overlay()->noticeText(), DesktopHostServices::kPurchasingText);
    advanceSeconds(0.5f);
    EXPECT_EQ(desktop_.store().pendingCount(), 0u);
    EXPECT_EQ(overlay()->noticeText(), GetParam().after);
}

INSTANTIATE_TEST_SUITE_P(Modes, DesktopStoreNotices,
                         ::testing::Values(StoreCase{"complete", "+2500 coins"}, StoreCase{"noaccount", ""},
                                           StoreCase{"nonetwork", ""}),
                         [](const ::testing::TestParamInfo<StoreCase>& info) { return std::string(info.param.mode); });

TEST(DesktopNoticeTexts, NameTheAmountAndWhatOpened) {
    EXPECT_EQ(DesktopHostServices::coinsText(1000), "+1000 coins");
    EXPECT_EQ(DesktopHostServices::openedText("https://a.example/", true), "Opening https://a.example/");
    EXPECT_EQ(DesktopHostServices::openedText("https://a.example/", false), "No browser here: https://a.example/");
    EXPECT_STREQ(DesktopHostServices::kPurchasingText, "purchasing…");
}
