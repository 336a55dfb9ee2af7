// A tapped friend on the real picker: the getfacebookuserdetails lookup byte for byte with
// the request number as its tag, every answer, a stale answer dropped by its tag, "already
// playing", the new game at the topic selection; invitations through the host; leaving.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Classes/QVTopicSelectionScene.h"
#include "game/friend_picker_fixture.h"

using namespace kite;
using namespace qvtest;

namespace {

// Drives the friend picker with taps and direct calls, then checks what leaves for the server or
// the host and what state comes back. A tap on a playable friend sends a lookup, and its answer is
// used only while its tag equals the picker's requestNumber. A used answer becomes the manager's
// active challenge and brings up the topic selection; a refused one leaves the picker showing.
// Answers have to be scripted before the tap or call that sends the request.
class FriendLookup : public PickerTest {
protected:
    // Nia can only be invited, Carl and Bea can be played against. ASSERT_NE needs a void
    // function, so this one uses EXPECT_NE and each test checks the pointer again.
    QVFacebookFriendListScreen* picker() {
        QVFacebookFriendListScreen* p = pickerWith({{"Nia", "n1"}}, {{"Carl", "1000200"}, {"Bea", "1000300"}});
        EXPECT_NE(p, nullptr);
        return p;
    }
    static std::string activeOpponent() {
        Challenge* c = manager()->getActiveChallenge();
        return c ? c->userId : "";
    }
    // Taps the row and lets the answer scripted for the lookup arrive.
    void tapRow(QVFacebookFriendListScreen* p, const std::string& name) {
        FacebookFriendCell* row = rowOf(p, name);
        ASSERT_NE(row, nullptr) << name;
        harness_->tap(row);
    }
};

TEST_F(FriendLookup, TappingAFriendLooksThemUpAndStartsANewGame) {
    QVFacebookFriendListScreen* p = picker();
    ASSERT_NE(p, nullptr);
    // held() keeps the answer back until releaseAll(), which leaves time to look at the request
    // and the indicator.
    http_.on("/api/getfacebookuserdetails", ScriptedAnswer(200, lookupAnswer("900", "Carl C", "pics.test/carl.png")).held());
    tapRow(p, "Carl");
    ASSERT_EQ(sentTo("getfacebookuserdetails"),
              (std::vector<std::string>{"getfacebookuserdetails?facebookId=1000200&APIKey=K1"}));
    // A new picker's requestNumber is still 0, and the tag is that number as text.
    EXPECT_EQ(http_.lastRequest().tag, "0");
    EXPECT_EQ(http_.lastRequest().method, "GET");
    ASSERT_NE(indicatorOn(p), nullptr);
    EXPECT_EQ(indicatorOn(p)->indicatorLabel->getString(), "Selecting Carl");
    EXPECT_TRUE(hostCalls("sendAppRequest").empty());

    http_.releaseAll();
    advance(1);
    Challenge* active = manager()->getActiveChallenge();
    ASSERT_NE(active, nullptr);
    // The opponent is 900 from the answer, not the Facebook id 1000200 that was sent, and the name
    // is the answer's "Carl C" rather than the row's "Carl".
    EXPECT_EQ(active->userId, "900");
    EXPECT_EQ(active->name, "Carl C");
    EXPECT_EQ(active->thumbnail, "pics.test/carl.png");
    advanceSeconds(0.5f);
    EXPECT_NE(screen<QVTopicSelectionScene>(), nullptr);
    EXPECT_TRUE(dialogs().empty());
}

TEST_F(FriendLookup, AStaleAnswerIsDroppedByItsTag) {
    QVFacebookFriendListScreen* p = picker();
    ASSERT_NE(p, nullptr);
    p->requestNumber = 3;
    http_.on("/api/getfacebookuserdetails", ScriptedAnswer(200, lookupAnswer("900", "Carl C")).held());
    tapRow(p, "Carl");
    ASSERT_EQ(http_.lastRequest().tag, "3");
    // A later lookup is what counts now: the earlier answer finds another number.
    p->requestNumber = 4;
    http_.releaseAll();
    advance(2);
    // The answer tagged 3 meets requestNumber 4: no challenge, no scene change and no dialog, just
    // one log line.
    EXPECT_EQ(activeOpponent(), "");
    EXPECT_EQ(screen<QVFacebookFriendListScreen>(), p);
    EXPECT_TRUE(dialogs().empty());
    EXPECT_EQ(logLinesWith("a lookup answer for another request is dropped").size(), 1u);

    // The answer to the current number is used.
    p->sendPlayRequestInvitation("1000200", "Carl");
    // The call itself doesn't advance requestNumber, so the tag is 4 and still matches when the
    // answer, held like the first, is released.
    EXPECT_EQ(http_.lastRequest().tag, "4");
    http_.releaseAll();
    advance(1);
    EXPECT_EQ(activeOpponent(), "900");
}

// The running game is known by the server's user id 900, which the picker learns only from the
// lookup, so the refusal can come only after the answer.
TEST_F(FriendLookup, AFriendWithAGameAlreadyIsNotChallengedAgain) {
    PolledGame game;
    game.userId = "900";
    game.turnId = "700";
    // Scripted before picker(), because the poll that reads it runs while the picker opens.
    http_.on("/api/getgames", {200, gamesAnswer({game})});
    QVFacebookFriendListScreen* p = picker();
    ASSERT_NE(p, nullptr);
    ASSERT_NE(manager()->getChallengeForUserId("900"), nullptr);  // the poll after the list
    Challenge* before = manager()->getActiveChallenge();
    http_.on("/api/getfacebookuserdetails", {200, lookupAnswer("900", "Carl C")});
    tapRow(p, "Carl");
    settle();
    advance(1);
    EXPECT_EQ(dialogs(), (std::vector<std::string>{"Quorvix Quest / You are already playing against this player @5"}));
    EXPECT_EQ(manager()->getActiveChallenge(), before);
    advanceSeconds(0.5f);
    EXPECT_EQ(screen<QVFacebookFriendListScreen>(), p);
    EXPECT_EQ(indicatorOn(p), nullptr);
}

TEST_F(FriendLookup, EveryFailingAnswerHasItsDialogAndThePlayerStays) {
    struct Case {
        ScriptedAnswer answer;
        const char* dialog;
    };
    // The msg text picks the dialog for readable answers; a failed transfer and a body that isn't
    // JSON share the network one. In the last row "Success" is not enough: its user holds nothing
    // but a numeric userId, and the request counts as failed.
    const Case cases[] = {
        {{200, R"({"msg":"Facebook user not exists"})"}, "Quorvix / Facebook User  not exit @5"},
        {{200, R"({"msg":"Invalid APIKey"})"}, "Quorvix / Failed to send play request @5"},
        {{200, R"({"msg":"APIKey session out!!!"})"}, "Failed / Sever Error @5"},
        {ScriptedAnswer::failure(), "Quorvix / Network Error @5"},
        {{200, "<html>busy</html>"}, "Quorvix / Network Error @5"},
        {{200, R"({"msg":"Success","user":{"userId":900}})"}, "Quorvix / Failed to send play request @5"},
    };
    QVFacebookFriendListScreen* p = picker();
    ASSERT_NE(p, nullptr);
    const Identity signedIn = identity();
    for (const Case& c : cases) {
        // Dialogs of the previous case would otherwise still be counted in dialogs().
        for (DialogOk* d : harness_->findAll<DialogOk>()) d->removeFromParent(true);
        http_.on("/api/getfacebookuserdetails", c.answer);
        p->sendPlayRequestInvitation("1000200", "Carl");
        settle();
        advanceSeconds(0.3f);
        EXPECT_EQ(dialogs(), (std::vector<std::string>{c.dialog})) << c.answer.body;
        EXPECT_EQ(indicatorOn(p), nullptr) << c.answer.body;
        EXPECT_EQ(screen<QVFacebookFriendListScreen>(), p);
    }
    // No identity is reset by the picker.
    EXPECT_EQ(identity(), signedIn);
}

TEST_F(FriendLookup, SignedOutTheLookupStillStartsTheGameAfterSayingSo) {
    QVFacebookFriendListScreen* p = picker();
    ASSERT_NE(p, nullptr);
    http_.on("/api/getfacebookuserdetails", {200, lookupAnswer("900", "Carl C")});
    // Set only once the picker is open, so opening it still ran signed in. "0" is also what the
    // key reads as when none is stored.
    store()->setString("apiKey", "0");
    p->sendPlayRequestInvitation("1000200", "Carl");
    settle();
    // On the picker, under the topic selection pushed over it.
    ASSERT_EQ(dialogsOn(p).size(), 1u);
    EXPECT_EQ(dialogsOn(p)[0]->titleLabel->getString() + " / " + dialogsOn(p)[0]->messageLabel->getString(),
              "Failed / Invalid ApiKey");
    EXPECT_EQ(activeOpponent(), "900");
}

TEST_F(FriendLookup, InvitationsGoToTheHostAndNothingToTheServer) {
    QVFacebookFriendListScreen* p = picker();
    ASSERT_NE(p, nullptr);
    harness_->tap(p->inviteTab);
    advance(1);
    // Opening the picker and changing tabs may have made calls of their own; only those of the tap
    // should count.
    host_.clear();
    http_.clear();
    tapRow(p, "Nia");
    advance(1);
    EXPECT_EQ(hostCalls("sendAppRequest"), (std::vector<std::string>{"n1"}));
    EXPECT_TRUE(http_.requests().empty());
    EXPECT_EQ(indicatorOn(p), nullptr);
    // The row gives way under the finger and comes back.
    FacebookFriendCell* row = rowOf(p, "Nia");
    ASSERT_NE(row, nullptr);
    advanceSeconds(0.2f);
    EXPECT_FLOAT_EQ(row->getScale(), 1.0f);
}

TEST_F(FriendLookup, LeavingGoesBackToANewHubWhenTheHubOpenedIt) {
    QVFacebookFriendListScreen* p = picker();
    ASSERT_NE(p, nullptr);
    // Set to false first, so finding it true later proves that leaving sets it.
    manager()->pollNoticePending = false;
    harness_->pressBack();
    advanceSeconds(0.5f);
    EXPECT_NE(screen<QVMultiPlayerScene>(), nullptr);
    EXPECT_EQ(manager()->friendScreenOrigin, 0);
    EXPECT_TRUE(manager()->pollNoticePending);
    EXPECT_FALSE(manager()->friendPickerForChallenge);
}

TEST_F(FriendLookup, TheHubOpensThePickerAfterTheFacebookSignIn) {
    QVMultiPlayerScene* hub = openHub();
    ASSERT_NE(hub, nullptr);
    // The stored account is this Facebook user's: no server sign-in is needed.
    store()->setString("userid", "1000123");
    hub->goToNewGame(nullptr);
    advance(2);
    ASSERT_NE(hub->newGamePopup, nullptr);
    Node* facebook = harness_->findByTag(QVMultiPlayerScene::kFacebookOpponentTag);
    ASSERT_NE(facebook, nullptr);
    harness_->tap(facebook);
    advanceSeconds(0.3f);
    HostEntries::getUserInfo("Ada", "1000123", "female", "", "", "", "", handleOf("connectToFB"));
    advanceSeconds(0.5f);
    QVFacebookFriendListScreen* p = screen<QVFacebookFriendListScreen>();
    ASSERT_NE(p, nullptr);
    // 1 marks the hub as the opener; leaving the picker puts it back to 0.
    EXPECT_EQ(manager()->friendScreenOrigin, 1);
    EXPECT_EQ(hostCalls("fetchFriendsList").size(), 1u);
}

}  // namespace
