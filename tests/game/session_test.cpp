// Sign-in and session: guest names from the 48-bit generator, the manager's guest sign-in
// (request, answer, failure, the leaderboard repeat), the hub's sign-in form with its push
// id, resetUser, and logout giving a fresh manager that keeps what was in memory.

#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>
#include <string>

#include "Classes/HostEntries.h"
#include "Classes/QVKeys.h"
#include "game/server_fixture.h"

namespace {

using qvtest::ServerTest;
using RankLoad = QVGameManager::RankLoad;

// Two values differ on purpose from what the tests send or store: the name isn't the generated
// one, and the empty facebookId has to end up stored as "0".
constexpr const char* kGuestAnswer =
    R"({"msg":"Success","user":{"userId":"9001","name":"Guest_000042","APIKey":"G-KEY","facebookId":""}})";

// ---- Guest names -------------------------------------------------------------------

TEST(GuestName, LastSixDigitsOfTheGeneratorValue) {
    // The name keeps the value modulo one million, padded to six digits: 3141592 gives 141592, and
    // 1000000 gives 000000 just as 0 does. The last value, 2147483647, is the largest that lrand48
    // can return.
    struct Case {
        long value;
        const char* name;
    } cases[] = {{42, "Guest_000042"},      {3141592, "Guest_141592"}, {0, "Guest_000000"},
                 {999999, "Guest_999999"},  {1000000, "Guest_000000"}, {2147483647, "Guest_483647"}};
    for (const Case& c : cases) EXPECT_EQ(QVGameManager::guestNameFor(c.value), c.name) << c.value;
}

class SessionTest : public ServerTest {
protected:
    // Replaces the account "K1" that the fixture signed in with the values a sign-out leaves, so
    // that an unchanged identity and a stored one can be told apart.
    void signedOut() { signIn("0", "", "", "0"); }
    // The next guest name the seeded generator gives.
    static std::string nextGuestName(long seed) {
        // Draws one value to learn the name, then seeds again so that the game's next draw repeats
        // it. Call it right before the code that makes the name, since another lrand48 call in
        // between would shift the sequence.
        srand48(seed);
        std::string name = QVGameManager::guestNameFor(lrand48());
        srand48(seed);
        return name;
    }
};

// The name goes to two places, the manager's memory and the store, and both must hold the one that
// was returned.
TEST_F(SessionTest, GuestNameComesFromTheGeneratorAndIsKept) {
    const std::string expected = nextGuestName(2024);
    EXPECT_EQ(manager()->makeGuestName(), expected);
    EXPECT_EQ(manager()->username, expected);
    EXPECT_EQ(store()->getString("userName"), expected);
    EXPECT_TRUE(std::regex_match(expected, std::regex("Guest_[0-9]{6}")));
}

// ---- The manager's guest sign-in ------------------------------------------------------

TEST_F(SessionTest, ManagerGuestSigninSendsTheIosFormAndStoresTheAccount) {
    signedOut();
    auto* friendRecord = new kite::StringDict();
    manager()->friends.push(friendRecord);
    // Gives up the reference from new, which leaves the record to the list alone; emptying the
    // list then frees it.
    friendRecord->release();
    std::vector<std::string> keyWhenRepeated;
    // Reads the key at the moment of the call. That is how the test proves the order: had the
    // leaderboard load been repeated before the account was stored, it would have recorded "0"
    // instead of "G-KEY".
    manager()->repeatRankLoad = [&](RankLoad kind) {
        EXPECT_EQ(kind, RankLoad::SinglePlayerCheck);
        keyWhenRepeated.push_back(QVKeys::apiKey());
    };
    const std::string name = nextGuestName(77);
    http_.on("/api/signin", {200, kGuestAnswer});

    manager()->guestLogin();
    // The friends are dropped and the name is made when the request is sent, before an answer is
    // known.
    EXPECT_TRUE(manager()->friends.empty());
    EXPECT_EQ(manager()->username, name);
    EXPECT_EQ(store()->getString("userName"), name);
    ASSERT_EQ(http_.requests().size(), 1u);
    // With no device token stored, the iOS form falls back to the fixed id 58206; the next test
    // stores a token and sees it sent instead.
    EXPECT_EQ(lastAddress(), "signin?userId=&facebookId=&gender=&name=" + name + "&facebookThumbnail=&iosPushId=58206");
    EXPECT_EQ(http_.lastRequest().tag, "GET test2");
    EXPECT_FALSE(indicatorShown());

    frames(1);
    // The name comes from the answer and replaces the generated one in the identity, while the
    // empty facebookId is stored as "0".
    EXPECT_EQ(identity(), (Identity{"9001", "0", "Guest_000042", "G-KEY", ""}));
    EXPECT_EQ(keyWhenRepeated, std::vector<std::string>{"G-KEY"});  // after the account was stored
    store()->reset();  // flushed
    EXPECT_EQ(identity(), (Identity{"9001", "0", "Guest_000042", "G-KEY", ""}));
    EXPECT_TRUE(dialogs().empty());
}

// Cuts the address at its last "&" to compare the push id alone, because the name in the middle
// comes from an unseeded draw here.
TEST_F(SessionTest, ManagerGuestSigninUsesTheStoredDeviceToken) {
    store()->setString("PushNotificationDeviceToken", "tok77");
    manager()->guestLogin();
    EXPECT_EQ(lastAddress().substr(lastAddress().rfind('&')), "&iosPushId=tok77");
}

// The connection is checked at both ends. Offline at the start, the sign-in returns before it
// touches the friends or makes a name; offline when the answer arrives, a perfectly good account
// is dropped without storing it, without a dialog and without repeating the leaderboard load.
TEST_F(SessionTest, NoNetworkNoSigninAndALateAnswerIsIgnored) {
    signedOut();
    host_.networkConnected = false;
    auto* friendRecord = new kite::StringDict();
    manager()->friends.push(friendRecord);
    friendRecord->release();
    manager()->guestLogin();
    EXPECT_TRUE(http_.requests().empty());
    EXPECT_EQ(manager()->friends.size(), 1u);
    EXPECT_EQ(manager()->username, "");

    // Sent while up, answered while down: dropped.
    host_.networkConnected = true;
    int repeats = 0;
    manager()->repeatRankLoad = [&](RankLoad) { ++repeats; };
    http_.on("/api/signin", {200, kGuestAnswer});
    manager()->guestLogin();
    // Switched off after the send and before the frame that delivers the answer, which is the gap
    // this half of the test is about.
    host_.networkConnected = false;
    frames(1);
    EXPECT_EQ(identity(), (Identity{"0", "", "", "0", ""}));
    EXPECT_EQ(repeats, 0);
    EXPECT_TRUE(dialogs().empty());
}

// An answer that must not sign anybody in, whatever its status code.
struct BadSignin {
    const char* label;
    kite::ScriptedAnswer answer;
};
void PrintTo(const BadSignin& c, std::ostream* os) { *os << c.label; }

class GuestSigninFailure : public SessionTest, public ::testing::WithParamInterface<BadSignin> {};

// The identity must survive whole: the answer has to be checked completely before the first value
// is stored, or a bad one would leave a mix of old and new account.
TEST_P(GuestSigninFailure, ShowsServerErrorOnTopAndKeepsTheIdentity) {
    signedOut();
    int repeats = 0;
    manager()->repeatRankLoad = [&](RankLoad) { ++repeats; };
    // The guest sign-in shows no indicator itself, so one is put up here to see that the failure
    // step takes it down.
    ActivtyIndicator::activityIndicatorOnScene("Loading");
    http_.on("/api/signin", GetParam().answer);
    manager()->guestLogin();
    frames(1);
    EXPECT_EQ(dialogs(), std::vector<std::string>{"Server error / Unable login to Quorvix server"});
    EXPECT_EQ(firstDialog()->getZOrder(), 200000000);
    EXPECT_FALSE(indicatorShown());
    EXPECT_EQ(identity(), (Identity{"0", "", "", "0", ""}));
    EXPECT_EQ(repeats, 0);
}

// The rows go from no answer at all to one that is nearly right. Status 200 and "Success" aren't
// enough: the user must be an object, and the API key in it must be a string, so the number 7 is
// refused.
INSTANTIATE_TEST_SUITE_P(
    Answers, GuestSigninFailure,
    ::testing::Values(BadSignin{"Unreachable", kite::ScriptedAnswer::failure()},
                      BadSignin{"NotJson", {502, "<html>Bad gateway</html>"}},
                      BadSignin{"NoUser", {200, R"({"msg":"Success"})"}},
                      BadSignin{"KeyNotAString", {200, R"({"msg":"Success","user":{"userId":"1","name":"G","APIKey":7}})"}},
                      BadSignin{"UserIsAString", {200, R"({"msg":"Success","user":"Guest"})"}}),
    [](const auto& info) { return std::string(info.param.label); });

// ---- The hub's sign-in form -------------------------------------------------------------

TEST_F(SessionTest, AndroidFormSendsTheStoredPushIdOrAFreshOneNeverStored) {
    // The handler is empty since only the outgoing request matters; no frame is stepped, so it
    // isn't reached in this test.
    struct Target : kite::Object {
        void done(kite::Object*, kite::HttpResponse*) {}
    };
    kite::Ptr<Target> target = kite::Ptr<Target>::adopt(new Target());
    // The hub's form sends the name the manager already has. It doesn't draw a new one as
    // guestLogin does.
    manager()->username = "Guest_000042";

    ASSERT_TRUE(manager()->sendGuestSignin(QVGameManager::GuestSigninForm::Android, target.get(), &Target::done));
    // Copied into a variable because the match results point into the searched string, which has
    // to outlive them.
    const std::string first = lastAddress();
    std::smatch m;
    // The fresh id is random, so its shape of five digits is checked instead of a value.
    ASSERT_TRUE(std::regex_match(
        first, m,
        std::regex("signin\\?userId=&facebookId=&gender=&name=Guest_000042&facebookThumbnail=&androidPushId=([0-9]{5})")))
        << first;
    // A made-up id must not be stored, or it would look like a real push registration to the next
    // sign-in.
    EXPECT_FALSE(store()->has("androidPushId"));

    // The host's push registration is what the next sign-in carries.
    HostEntries::setAndroidPushId("push-reg-1");
    manager()->sendGuestSignin(QVGameManager::GuestSigninForm::Android, target.get(), &Target::done);
    EXPECT_EQ(lastAddress(),
              "signin?userId=&facebookId=&gender=&name=Guest_000042&facebookThumbnail=&androidPushId=push-reg-1");
    store()->reset();  // the entry flushed it
    EXPECT_EQ(store()->getString("androidPushId"), "push-reg-1");
}

// ---- resetUser ------------------------------------------------------------------------

TEST_F(SessionTest, ResetUserStoresTheFiveValuesFlushedAndNothingElse) {
    // A game that is both listed and active shows that changing the account leaves the games in
    // memory alone. logout, in contrast, gets rid of them by replacing the manager.
    Challenge* game = Challenge::create("501", "Bo", "");
    manager()->challenges.push(game);
    manager()->setActiveChallenge(game);
    EXPECT_TRUE(manager()->resetUser("12", "0", "Guest_123456", "KK", ""));
    store()->reset();
    EXPECT_EQ(identity(), (Identity{"12", "0", "Guest_123456", "KK", ""}));
    EXPECT_EQ(manager()->challenges.size(), 1u);
    EXPECT_EQ(manager()->getActiveChallenge(), game);
}

// ---- logout ---------------------------------------------------------------------------

TEST_F(SessionTest, LogoutGivesAFreshManagerWithWhatWasInMemory) {
    // Kept as a plain pointer to compare with later. Nothing is read through it after logout.
    QVGameManager* old = manager();
    // Progress saved earlier...
    old->setCurrentChapter("Fraction");
    // The index into the chapter's levels, so the score set next is found again below as
    // levels[2].
    old->currentLevel = 2;
    old->setCurrentLevelScore(1500);  // saves the file
    // ...and changes since the last save: coins won, a topic bought with coins.
    old->creditCoins(40);
    // Together with the credit above this makes 30 coins more than the file holds. They survive
    // only if logout saves before the manager is replaced.
    ASSERT_TRUE(old->spendCoins(10));
    store()->setBool("isAddittionTopicPurchased", true);
    const int coins = old->coins;
    // This flag and the next are set to the opposite of their initial values, so that a fresh
    // instance can be told from a reused one.
    old->challengeListActive = true;
    old->pollNoticePending = false;
    old->challenges.push(Challenge::create("501", "Bo", ""));
    store()->setString("facebookUrl", "http://pics.test/ada.png");
    store()->setBool("isFacebookLoggedIn", true);
    // sharedManagerIfExists() is asked because it doesn't create a manager, as sharedManager()
    // would. It must find none when the Facebook logout runs, which pins that step between
    // dropping the old instance and making the new one.
    bool managerGoneWhenFacebookLoggedOut = false;
    QVGameManager::facebookLoginOut = [&] { managerGoneWhenFacebookLoggedOut = !QVGameManager::sharedManagerIfExists(); };

    old->logout();
    // The hook is static and captures a local variable by reference, so it has to be cleared
    // before this test returns.
    QVGameManager::facebookLoginOut = nullptr;

    QVGameManager* fresh = QVGameManager::sharedManagerIfExists();
    ASSERT_NE(fresh, nullptr);
    // The comparison of addresses means something because the pending sign-out still holds the old
    // manager, so its memory can't have been given to the new one.
    EXPECT_NE(fresh, old);
    EXPECT_TRUE(managerGoneWhenFacebookLoggedOut);
    // The sign-out went out with the key of the session it ends.
    ASSERT_EQ(requestsTo("signout").size(), 1u);
    EXPECT_EQ(requestsTo("signout")[0].url, std::string(qvtest::kApiBase) + "signout?APIKey=K1");
    EXPECT_EQ(identity(), (Identity{"0", "", "", "0", ""}));
    // A new instance: flags at their initial values, no games...
    EXPECT_FALSE(fresh->challengeListActive);
    EXPECT_TRUE(fresh->pollNoticePending);
    EXPECT_TRUE(fresh->challenges.empty());
    // ...coins and progress from the file, which now holds what was in memory.
    EXPECT_EQ(fresh->coins, coins);
    const auto* fraction = fresh->getChapterDataForChapterName("Fraction");
    ASSERT_NE(fraction, nullptr);
    // The score was saved before the coins changed; finding both shows that the later save kept
    // the progress. 1500 points on this level are worth two stars.
    EXPECT_EQ(fraction->levels[2].score, 1500);
    EXPECT_EQ(fraction->levels[2].starCount, 2);
    // The store reached the disk: the purchase and the logged-out flag survive a reload.
    store()->reset();
    EXPECT_TRUE(store()->getBool("isAddittionTopicPurchased"));
    // The default of true makes a missing entry fail, so the false must really be in the file.
    EXPECT_FALSE(store()->getBool("isFacebookLoggedIn", true));
    EXPECT_EQ(identity(), (Identity{"0", "", "", "0", ""}));

    // The old instance lives on until its sign-out answer has been handled.
    http_.on("/api/signout", {200, R"({"msg":"Success"})"});
    frames(2);
    // Handling the sign-out answer in the old instance must not replace or remove the manager now
    // in use.
    EXPECT_EQ(QVGameManager::sharedManagerIfExists(), fresh);
}

// Covers the plain case, in which logout has nothing new to save, and then repeats it: signing out
// while signed out sends another request, with the key "0" left by the first, and still loses no
// coins.
TEST_F(SessionTest, LogoutReloadsTheSavedFileWhenNothingChangedSince) {
    manager()->coins = 777;
    ASSERT_TRUE(manager()->saveLevelData());
    manager()->logout();
    EXPECT_EQ(manager()->coins, 777);
    // A second sign-out from the fresh manager, now with the key "0".
    manager()->logout();
    ASSERT_EQ(requestsTo("signout").size(), 2u);
    EXPECT_EQ(requestsTo("signout")[1].url, std::string(qvtest::kApiBase) + "signout?APIKey=0");
    EXPECT_EQ(manager()->coins, 777);
}

}  // namespace
