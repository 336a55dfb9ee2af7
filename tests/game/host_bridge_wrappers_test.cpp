// The host-bridge wrappers: each forwards exactly one call with its arguments to the active
// host; the interstitial counter; the silent host of a process that installed none.

#include <gtest/gtest.h>

#include <functional>

#include "Android/CommonUtils.h"
#include "Classes/HostServices.h"
#include "game/support/GameTest.h"
#include "services/KeyValueStore.h"

namespace {

using qvtest::GameTest;

// Sends calls through the free functions and through the object HostServices::active() returns,
// then checks what the host received. The inherited host_ keeps each call as a name with string
// arguments, and texts() renders it as name(arguments), so most tests clear it, act, and compare
// the list. The interstitial tests depend on two further pieces of state, the stored key
// interstitial_freq and a call counter read by interstitialCallCount(), and both have to be set up
// before calls are counted.
class HostBridgeTest : public GameTest {};

// One row of the forwarding table: `recorded` is the exact text host_ must hold after `call` has
// run, and `name` only labels a failure.
struct WrapperCase {
    const char* name;
    std::function<void()> call;
    const char* recorded;
};

TEST_F(HostBridgeTest, EachWrapperForwardsOneCallWithItsArguments) {
    const WrapperCase cases[] = {
        {"ShowAd on", [] { ShowAd(true); }, "ShowAd(true)"},
        {"ShowAd off", [] { ShowAd(false); }, "ShowAd(false)"},
        {"addBannerAds", [] { addBannerAds(); }, "addBannerAds()"},
        {"logFlurryEvent", [] { logFlurryEvent("Level Completed"); }, "logFlurryEvent(Level Completed)"},
        {"ChangeFlurryuserId", [] { ChangeFlurryuserId("4711"); }, "ChangeFlurryuserId(4711)"},
        {"showRateus", [] { showRateus(); }, "showRateus()"},
        {"loadInterstitialAd", [] { loadInterstitialAd(); }, "loadInterstitialAd()"},
        {"showInterstitialAd", [] { showInterstitialAd(); }, "showInterstitialAd()"},
        {"isNetworkConnected", [] { isNetworkConnected(); }, "isNetworkConnected()"},
        {"openLink", [] { openLink("http://127.0.0.1:8080/appsharer/index.php?feed=Tweet"); },
         "openLink(http://127.0.0.1:8080/appsharer/index.php?feed=Tweet)"},
        {"openFacebookUrl", [] { openFacebookUrl(); }, "openFacebookUrl()"},
        {"openRateUsUrl", [] { openRateUsUrl(); }, "openRateUsUrl()"},
    };
    for (const WrapperCase& c : cases) {
        // Clearing in each pass is what makes the one-element comparison prove a single call; an
        // entry left from the previous row would lengthen the list.
        host_.clear();
        c.call();
        EXPECT_EQ(host_.texts(), std::vector<std::string>{c.recorded}) << c.name;
    }
}

TEST_F(HostBridgeTest, EventWithParametersPassesExactlyNineStrings) {
    host_.clear();
    // The six unused places are filled with empty strings, and the host must receive them too:
    // three texts and six empties make nine arguments.
    logFlurryEventWithParameter("Home Page", "Source", "Multiplayer home page", "", "", "", "", "", "");
    // Asserted rather than expected, because the next line indexes the first entry and needs it to
    // exist.
    ASSERT_EQ(host_.calls().size(), 1u);
    const auto& call = host_.calls()[0];
    EXPECT_EQ(call.name, "logFlurryEventWithParameter");
    EXPECT_EQ(call.args, (std::vector<std::string>{"Home Page", "Source", "Multiplayer home page", "", "", "", "",
                                                   "", ""}));
}

TEST_F(HostBridgeTest, StringsPassThroughUnchanged) {
    // A hex escape runs on while hex digits follow, so a letter from a to f must not stand
    // directly after one of these; the t and the spaces here end the escape.
    const std::string text = "Quiz \xc3\xa9t\xc3\xa9 \xf0\x9f\x98\x80 & more";  // UTF-8, outside the BMP too
    host_.clear();
    logFlurryEvent(text);
    openLink(text);
    ASSERT_EQ(host_.calls().size(), 2u);
    EXPECT_EQ(host_.calls()[0].args[0], text);
    EXPECT_EQ(host_.calls()[1].args[0], text);
}

TEST_F(HostBridgeTest, NetworkStateIsTheHostsAnswer) {
    host_.networkConnected = true;
    EXPECT_TRUE(isNetworkConnected());
    host_.networkConnected = false;
    EXPECT_FALSE(isNetworkConnected());
}

TEST_F(HostBridgeTest, WithoutAHostCallsAreDroppedAndTheGameIsOffline) {
    HostServices::setActive(nullptr);
    // After a null host active() still has to return an object, so callers can use it without a
    // null check.
    HostServices* silent = HostServices::active();
    ASSERT_NE(silent, nullptr);
    EXPECT_FALSE(isNetworkConnected());
    EXPECT_FALSE(silent->twitterLoginConformation());
    // One call of each concern.
    ShowAd(true);
    logFlurryEvent("x");
    showInterstitialAdIfRequired();
    openLink("http://127.0.0.1:9/");
    silent->sendInAppRequest(4, "com.quibbix.quorvixquest.1000coinsnew1");
    silent->connectToFB(1);
    // Nothing clears host_ in this test, so the list must have been empty from the start as well
    // as during the calls above.
    EXPECT_TRUE(host_.calls().empty());
    // The true answer below can only come from host_, since the silent host answered false.
    HostServices::setActive(&host_);
    EXPECT_TRUE(isNetworkConnected());
}

TEST_F(HostBridgeTest, FeatureCallsReachTheHostWithTheirArguments) {
    HostServices* h = HostServices::active();
    host_.clear();
    // The id needs more than 32 bits: cut to its low half, 0x12345678, it would be recorded as
    // 305419896 instead of 140733498807928.
    h->connectToFB(0x7fff12345678);
    h->fetchFriendsList(-2);
    h->logoutOfFB();
    h->sendAppRequest("100004");
    h->postGameInfo("scored 2000");
    h->twitterLogin();
    h->tweet("hello");
    h->sendInAppRequest(4, "com.quibbix.quorvixquest.2500coinsnew1");
    EXPECT_EQ(host_.texts(), (std::vector<std::string>{
                                 "connectToFB(140733498807928)", "fetchFriendsList(-2)", "logoutOfFB()",
                                 "sendAppRequest(100004)", "postGameInfo(scored 2000)", "twitterLogin()", "tweet(hello)",
                                 "sendInAppRequest(4, com.quibbix.quorvixquest.2500coinsnew1)"}));
    host_.twitterSignedIn = true;
    EXPECT_TRUE(h->twitterLoginConformation());
}

// ---- Interstitial counter ------------------------------------------------------------

// Calls showInterstitialAdIfRequired `calls` times; returns the 1-based calls that showed one.
std::vector<int> shownOn(qvtest::RecordingHost& host, int calls) {
    std::vector<int> shown;
    for (int i = 1; i <= calls; ++i) {
        // Comparing the count before and after ties an interstitial to this very call and leaves
        // earlier records untouched.
        std::size_t before = host.count("showInterstitialAd");
        showInterstitialAdIfRequired();
        if (host.count("showInterstitialAd") > before) shown.push_back(i);
    }
    return shown;
}

TEST_F(HostBridgeTest, InterstitialFrequencyDecidesWhichCallsShowOne) {
    // With frequency n the multiples of n show one: 3 gives calls 3 and 6, while 7 is never
    // reached in six calls. An absent key, 0 and negative values behave like 1.
    struct Case {
        const char* name;
        bool stored;
        int freq;
        std::vector<int> shown;
    } cases[] = {
        {"absent", false, 0, {1, 2, 3, 4, 5, 6}},
        {"one", true, 1, {1, 2, 3, 4, 5, 6}},
        {"zero", true, 0, {1, 2, 3, 4, 5, 6}},
        {"negative", true, -3, {1, 2, 3, 4, 5, 6}},
        {"two", true, 2, {2, 4, 6}},
        {"three", true, 3, {3, 6}},
        {"seven", true, 7, {}},
    };
    for (const Case& c : cases) {
        // The key is removed even for rows that set it, so the absent row cannot read a value
        // stored earlier.
        kite::KeyValueStore::get()->remove("interstitial_freq");
        if (c.stored) kite::KeyValueStore::get()->setInt("interstitial_freq", c.freq);
        // Each row has to count from zero; the row with frequency 7 shows nothing and so leaves 6
        // calls counted behind it.
        resetInterstitialCounter();
        host_.clear();
        EXPECT_EQ(shownOn(host_, 6), c.shown) << c.name;
    }
}

TEST_F(HostBridgeTest, CounterStartsAtZeroAndResetsAfterAnInterstitial) {
    kite::KeyValueStore::get()->setInt("interstitial_freq", 3);
    // No reset is called here, so the test relies on the counter being zero when its body starts.
    EXPECT_EQ(interstitialCallCount(), 0);
    showInterstitialAdIfRequired();
    showInterstitialAdIfRequired();
    EXPECT_EQ(interstitialCallCount(), 2);
    showInterstitialAdIfRequired();
    EXPECT_EQ(interstitialCallCount(), 0);
    // A lower frequency stored meanwhile takes effect on the next call.
    showInterstitialAdIfRequired();
    // One call has been counted since the reset, so with frequency 2 the next call is the second
    // and shows an interstitial; with 3 it would not.
    kite::KeyValueStore::get()->setInt("interstitial_freq", 2);
    // Drops the interstitial recorded by the third call, so that the count of one below means the
    // new one.
    host_.clear();
    showInterstitialAdIfRequired();
    EXPECT_EQ(host_.count("showInterstitialAd"), 1u);
}

}  // namespace
