// The options screen's Facebook log-out: the signout request, the identity reset at once
// while the manager (coins, progress) stays and its games go, the host's Facebook log-out,
// the answer hiding the button or saying the server could not be reached, and offline.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Classes/Challenge.h"
#include "Classes/MenuItems.h"
#include "Classes/QVKeys.h"
#include "Classes/QVOptionScene.h"
#include "game/rank_fixture.h"

namespace qvtest {
namespace {

using kite::ScriptedAnswer;

class OptionsLogout : public RankTest {
protected:
    // Replaces the running screen without a transition, so two frames are enough before the screen
    // is looked up. The result is null if another screen is running, which the callers check.
    QVOptionScene* openOptions() {
        replaceScreenWithoutTransition(QVOptionScene::scene());
        advance(2);
        return screen<QVOptionScene>();
    }
};

TEST_F(OptionsLogout, SignsOutAtOnceKeepingTheManagerAndHidesTheButtonOnTheAnswer) {
    store()->setBool(QVKeys::kIsFacebookLoggedIn, true);
    manager()->coins = 345;
    manager()->challenges.push(Challenge::create("5", "Bo", ""));
    // Kept to show that the log-out resets the identity in place and does not build a new manager,
    // which would lose the coins.
    QVGameManager* before = manager();
    int facebookLogouts = 0;
    // The hook is static and captures a local by reference, so it is cleared at the end of the
    // test.
    QVGameManager::facebookLoginOut = [&facebookLogouts] { ++facebookLogouts; };
    QVOptionScene* s = openOptions();
    ASSERT_NE(s, nullptr);
    ASSERT_TRUE(s->logoutItem->isVisible());
    // Held, so that the state between the tap and the answer can be examined.
    http_.on("signout", ScriptedAnswer(200, R"({"msg":"Logged out"})").held());
    harness_->tap(s->logoutItem);
    // The request still carries K1 although the identity is already reset, so the address has to
    // be built before the key is cleared.
    EXPECT_EQ(sentTo("signout"), std::vector<std::string>{"signout?APIKey=K1"});
    EXPECT_EQ(identity(), (Identity{"0", "", "", "0", ""}));
    // The default passed is true, so a flag that was merely removed would fail: false must really
    // be stored.
    EXPECT_FALSE(store()->getBool(QVKeys::kIsFacebookLoggedIn, true));
    EXPECT_EQ(facebookLogouts, 1);
    EXPECT_EQ(manager(), before);
    EXPECT_EQ(manager()->coins, 345);
    EXPECT_TRUE(manager()->challenges.empty());
    EXPECT_EQ(indicatorText(s->getParent()), "Logging out....");
    EXPECT_TRUE(s->logoutItem->isVisible());  // until the server answers
    std::vector<std::string> events;
    for (const HostCall& c : host_.calls())
        if (c.name == "logFlurryEvent") events.push_back(c.args.at(0));
    EXPECT_EQ(events, std::vector<std::string>{"FB Logout - Options"});
    http_.releaseAll();
    finishPendingRequests();
    advanceSeconds(0.3f);
    EXPECT_FALSE(s->logoutItem->isVisible());
    EXPECT_EQ(indicatorOn(s->getParent()), nullptr);
    EXPECT_TRUE(dialogs().empty());
    QVGameManager::facebookLoginOut = nullptr;
}

TEST_F(OptionsLogout, AnAnswerThatIsNotJsonSaysSoAfterTheLocalLogout) {
    QVOptionScene* s = openOptions();
    ASSERT_NE(s, nullptr);
    for (const ScriptedAnswer& answer : {ScriptedAnswer::failure(), ScriptedAnswer(200, "signed out")}) {
        // The first pass leaves the player signed out while the screen stays open, so the identity
        // is restored and the button brought up to date by hand.
        signIn("700", "1000123", "Ada", kRankKey);
        s->updateLogoutButton();
        http_.on("signout", answer);
        advanceSeconds(0.3f);
        harness_->tap(s->logoutItem);
        finishPendingRequests();
        EXPECT_EQ(dialogs(), std::vector<std::string>{"Network error / Failed to connect to facebook @20000"});
        EXPECT_EQ(identity().key, "0");
        // Only a JSON answer hides the button. Here it stays, even though the key is already "0".
        EXPECT_TRUE(s->logoutItem->isVisible());
        // Closing the dialog lets the next pass tap the button and find exactly one dialog.
        harness_->tap(harness_->findFirst<DialogOk>()->okItem);
        advance(2);
    }
}

TEST_F(OptionsLogout, OfflineChangesNothing) {
    QVOptionScene* s = openOptions();
    ASSERT_NE(s, nullptr);
    // Cut after the screen opened, so it is the tap that meets the missing network. The key stays,
    // which means the network is looked at before the local reset.
    host_.networkConnected = false;
    harness_->tap(s->logoutItem);
    finishPendingRequests();
    EXPECT_TRUE(http_.requests().empty());
    EXPECT_EQ(identity().key, kRankKey);
    EXPECT_EQ(dialogs(), std::vector<std::string>{"Network Error / No Network connection @20000"});
}

}  // namespace
}  // namespace qvtest
