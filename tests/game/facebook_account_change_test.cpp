// A Facebook account that comes or goes through the real screens: a Facebook sign-in that
// fails or is abandoned leaves the identity stored before it (never an account with an empty
// key taken as linked), and every friend-list intake and Facebook log-out sets the friend
// list and the friend file, so a second account never inherits the first one's friends.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Classes/HostEntries.h"
#include "Classes/MenuItems.h"
#include "Classes/QVFacebookFriendListScreen.h"
#include "Classes/QVGameModeScene.h"
#include "Classes/QVKeys.h"
#include "Classes/QVMultiPlayerScene.h"
#include "Classes/QVOptionScene.h"
#include "game/friend_picker_fixture.h"

namespace qvtest {
namespace {

using kite::ScriptedAnswer;

constexpr const char* kPicture = "https://graph.test/1000123/picture";
constexpr const char* kEmptyFriendFile = "{\n    \"FrindList\": []\n}";

class FacebookAccountChange : public PickerTest {
protected:
    // A hub opened afresh and its Facebook opponent tapped: the host is asked to log in.
    void tapFacebookOpponent() {
        QVMultiPlayerScene* h = openHub();
        ASSERT_NE(h, nullptr);
        settle();
        harness_->tap(h->newGameButton);
        ASSERT_NE(h->newGamePopup, nullptr);
        http_.clear();
        host_.clear();
        harness_->tap(h->newGamePopup->firstButton);
        advanceSeconds(0.5f);
        ASSERT_EQ(host_.count("connectToFB"), 1u);
    }
    // The host's answer: Ada's Facebook profile.
    void hostLogsInAda() {
        HostEntries::getUserInfo("Ada Lovelace", "1000123", "female", kPicture, "push-x", "e1", "e2",
                                 handleOf("connectToFB"));
        advance(1);
    }
    std::string friendFile() const { return readFile("FacebookFrdList.json"); }
    std::vector<std::string> friendIds() const {
        std::vector<std::string> out;
        for (const auto& r : manager()->friends) out.push_back(r->get("id"));
        return out;
    }
    static Identity guest() { return {"77", "0", "Guest_000077", "KG", ""}; }
    void closeDialogs() {
        for (DialogOk* d : harness_->findAll<DialogOk>()) harness_->tap(d->okItem);
        advance(2);
    }
};

// ---- A sign-in that does not finish -----------------------------------------------------

TEST_F(FacebookAccountChange, FailedSigninPutsTheGuestBackAndTheNextLoginSignsIn) {
    for (const char* body : {"<html>502</html>", R"({"user":{"userId":"9"}})", R"({"user":{"userId":"0","name":"a","APIKey":"K"}})"}) {
        SCOPED_TRACE(body);
        signIn("77", "0", "Guest_000077", "KG");
        tapFacebookOpponent();
        http_.queue("/api/signin", {200, body});
        hostLogsInAda();
        ASSERT_EQ(sentTo("signin").size(), 1u);
        settle();
        EXPECT_EQ(dialogs(), std::vector<std::string>{"Server error / Unable login to Quorvix server @200000000"});
        EXPECT_EQ(identity(), guest());
        closeDialogs();

        // Not "already linked": the next login asks the server again, as the guest.
        tapFacebookOpponent();
        http_.queue("/api/signin", {200, body});
        hostLogsInAda();
        ASSERT_EQ(sentTo("signin").size(), 1u);
        EXPECT_EQ(sentTo("signin")[0].rfind("signin?userId=77&facebookId=1000123&", 0), 0u) << sentTo("signin")[0];
        settle();
        EXPECT_EQ(screen<QVFacebookFriendListScreen>(), nullptr);
        EXPECT_EQ(identity(), guest());
        closeDialogs();
    }
}

TEST_F(FacebookAccountChange, AnswerAfterTheHubLeftPutsTheGuestBack) {
    signIn("77", "0", "Guest_000077", "KG");
    tapFacebookOpponent();
    http_.on("/api/signin", ScriptedAnswer(200, R"({"msg":"Success","user":{"userId":"900","name":"a","APIKey":"KF"}})").held());
    hostLogsInAda();
    ASSERT_EQ(sentTo("signin").size(), 1u);
    EXPECT_EQ(identity(), (Identity{"1000123", "0", "", "", kPicture}));  // the interim account
    replaceScreenWithoutTransition(QVGameModeScene::scene());
    advance(2);
    http_.releaseAll();
    settle();
    EXPECT_EQ(identity(), guest());
    EXPECT_TRUE(dialogs().empty());
}

TEST_F(FacebookAccountChange, AnEmptyStoredKeyIsNoAccount) {
    // What an abandoned sign-in of an earlier run left: the Facebook id and no key.
    signIn("1000123", "0", "", "");
    tapFacebookOpponent();
    http_.on("/api/signin", {200, R"({"msg":"Success","user":{"userId":"900","name":"a","APIKey":"KF"}})"});
    hostLogsInAda();
    ASSERT_EQ(sentTo("signin").size(), 1u);
    settle();
    EXPECT_EQ(identity(), (Identity{"900", "1000123", "Ada Lovelace", "KF", kPicture}));
}

// ---- The friend list of the account signed in -----------------------------------------------

TEST_F(FacebookAccountChange, EveryIntakeSetsTheFriendsAndTheFileEvenToNone) {
    ASSERT_NE(pickerWith({{"Nia", "n1"}}, {{"Ian", "i1"}, {"Iva", "i2"}}), nullptr);
    EXPECT_EQ(friendIds(), (std::vector<std::string>{"i1", "i2"}));
    EXPECT_EQ(friendFile(), "{\n    \"FrindList\": [\n        {\n            \"id\": \"i1\"\n        },\n"
                            "        {\n            \"id\": \"i2\"\n        }\n    ]\n}");

    // Another account whose friends have no game: its list is empty, and so is the file.
    ASSERT_NE(pickerWith({{"Noa", "n2"}}, {}), nullptr);
    EXPECT_TRUE(friendIds().empty());
    EXPECT_EQ(friendFile(), kEmptyFriendFile);

    // Back to two friends, then an account the host says has no friends at all.
    ASSERT_NE(pickerWith({}, {{"Ian", "i1"}}), nullptr);
    EXPECT_EQ(friendIds(), std::vector<std::string>{"i1"});
    QVFacebookFriendListScreen* picker = openPicker();
    ASSERT_NE(picker, nullptr);
    HostEntries::addDialogIfFreindlistIsNull(handleOf("fetchFriendsList"));
    advance(2);
    EXPECT_TRUE(friendIds().empty());
    EXPECT_EQ(friendFile(), kEmptyFriendFile);
}

TEST_F(FacebookAccountChange, TheOptionsLogoutEmptiesTheFriendsAndTheFile) {
    ASSERT_NE(pickerWith({}, {{"Ian", "i1"}}), nullptr);
    ASSERT_EQ(friendIds(), std::vector<std::string>{"i1"});
    store()->setBool(QVKeys::kIsFacebookLoggedIn, true);
    replaceScreenWithoutTransition(QVOptionScene::scene());
    advance(2);
    QVOptionScene* options = screen<QVOptionScene>();
    ASSERT_NE(options, nullptr);
    ASSERT_TRUE(options->logoutItem->isVisible());
    http_.on("/api/signout", {200, R"({"msg":"Logged out"})"});
    harness_->tap(options->logoutItem);
    EXPECT_TRUE(friendIds().empty());
    EXPECT_EQ(friendFile(), kEmptyFriendFile);
    settle();
    // A manager made afresh reads no friends either.
    QVGameManager::purgeSharedManager();
    ASSERT_NE(manager(), nullptr);
    EXPECT_TRUE(friendIds().empty());
}

TEST_F(FacebookAccountChange, SignOutLeavesNoFriendsForTheNextAccount) {
    ASSERT_NE(pickerWith({}, {{"Ian", "i1"}}), nullptr);
    replaceScreenWithoutTransition(QVGameModeScene::scene());
    advance(2);
    manager()->logout();
    settle();
    ASSERT_NE(manager(), nullptr);
    EXPECT_TRUE(friendIds().empty());
    EXPECT_EQ(friendFile(), kEmptyFriendFile);
}

}  // namespace
}  // namespace qvtest
