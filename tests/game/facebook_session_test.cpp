// The Facebook session of the screens built on QVFacebookCommom, driven as the host drives
// it (the recording host's calls give the screen handles, the host entries answer) with the
// scripted transport for the game server: the sign-in decision, the exact Facebook signin,
// its answers, the friend-list intake and the friend file, validation with
// getfacebookusers, cancel and no network, and the friend file at start.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "services/FileUtils.h"

#include "Classes/BlockingLayers.h"
#include "Classes/HostEntries.h"
#include "Classes/QVFacebookCommom.h"
#include "Classes/QVGameManager.h"
#include "Classes/ScreenRegistry.h"
#include "game/server_fixture.h"

using namespace kite;
namespace fs = std::filesystem;

namespace {

// A screen of the Facebook family that writes down its hooks.
class ProbeScreen : public QVFacebookCommom {
public:
    // The autorelease pool owns the new screen at first, so the caller has to keep it with a Ptr
    // or add it to a parent.
    static ProbeScreen* create() { return createAutoreleased<ProbeScreen>(); }
    // The hook is noted before the base runs, so a test sees "login" first. The base step then
    // asks the host for the friend list, which is what lets one login lead to a fetchFriendsList
    // call.
    void onCompleteLogin() override {
        hooks.push_back("login");
        if (continueToFriends) QVFacebookCommom::onCompleteLogin();
    }
    // The base is not called, so the flow ends here with a note and the lists stay as the intake
    // or the validation left them.
    void onCompleteLoadingFriendList() override { hooks.push_back("loaded"); }
    void FacebookCancel() override {
        hooks.push_back("cancel");
        QVFacebookCommom::FacebookCancel();
    }
    std::vector<std::string> hooks;
    // Cleared by a test that wants the sign-in alone: the login hook is then noted without asking
    // for friends.
    bool continueToFriends = true;
};

// Order and repeats are kept, so comparing the result also checks how a list is sorted and whether
// a friend stands in it twice.
std::vector<std::string> ids(const Array<StringDict>& records) {
    std::vector<std::string> out;
    for (const auto& r : records) out.push_back(r->get("id"));
    return out;
}

using Ids = std::vector<std::string>;

constexpr const char* kPicture = "https://graph.test/1000123/picture";

// Puts one probe screen on the scene and plays the host's part. Each host answer needs the handle
// that the screen passed with its request, so a request has to be made before handleOf can find
// it.
class FacebookSession : public qvtest::ServerTest {
protected:
    // The base comes first because the host and the scene used below belong to it. The host's
    // calls are cleared last, after the screen has had a frame, so the counts in a test start at
    // zero.
    void SetUp() override {
        ServerTest::SetUp();
        host_.facebookAvailable = true;
        screen_ = ProbeScreen::create();
        scene_->addChild(screen_.get());
        frames(1);
        host_.clear();
    }
    // The screen is let go before the base takes down what it stands on.
    void TearDown() override {
        screen_ = nullptr;
        ServerTest::TearDown();
    }

    // The handle of the last host call of that name.
    std::int64_t handleOf(const std::string& call) const {
        // Searched from the newest call back, because a screen that asks twice gets its answer
        // through the later handle. The handle is the first argument, passed as decimal text.
        for (auto it = host_.calls().rbegin(); it != host_.calls().rend(); ++it)
            if (it->name == call) return std::stoll(it->args.at(0));
        // ASSERT and FAIL return without a value and cannot be used in a function that returns
        // one, so the failure is added by hand. The 0 after it just lets the caller go on.
        ADD_FAILURE() << "no " << call << " call";
        return 0;
    }
    // The login asked for and answered with Ada's profile; the next frame decides.
    void loginAs(const std::string& name = "Ada Lovelace", const std::string& id = "1000123") {
        // The login has to come first: it makes the connectToFB call whose handle the next line
        // reads. The picture and the further strings are the same for whatever name and id are
        // passed.
        screen_->facebookLogin();
        HostEntries::getUserInfo(name, id, "female", kPicture, "push-x", "e1", "e2", handleOf("connectToFB"));
        frames(1);
    }
    // The friend list asked for and delivered: 3 friends without the game, 2 with it.
    void deliverFiveFriends() {
        // The entry takes names and ids as parallel lists, first the friends without the game and
        // then those with it. No frame is run here, so a test can look at the state before the
        // check is sent.
        screen_->FetchFriendList();
        HostEntries::addFriendsList({"Nia", "Noa", "Ned"}, {"n1", "n2", "n3"}, {"Ian", "Iva"}, {"i1", "i2"},
                                    handleOf("fetchFriendsList"));
    }
    // A seed under which the next push id drawn is 417.
    static void seedForPushId417() {
        // Tries seeds until the first draw, taken modulo 100000, is 417. About one seed in 100000
        // does that, so the search ends long before its limit.
        for (long seed = 0; seed < 50000000; ++seed) {
            srand48(seed);
            if (lrand48() % 100000 == 417) {
                // The trial draw used up the number, so the seed is set again to make the next
                // draw give 417 once more.
                srand48(seed);
                return;
            }
        }
        // FAIL returns from the function, which is why this helper is void.
        FAIL() << "no seed gives 417";
    }
    std::string friendFile() const { return readFile("FacebookFrdList.json"); }
    // Whether the screen's activity indicator stands (one fading out counts as gone).
    bool screenIndicatorShown() const {
        // An indicator that is being removed is still found on the screen while its fade action
        // runs, so finding one is not enough: it also has to have no running action.
        ActivtyIndicator* i = ActivtyIndicator::indicatorOf(screen_.get());
        return i && i->getNumberOfRunningActions() == 0;
    }

    // This reference keeps the screen alive after removeFromParent, so a test can still read its
    // hooks and lists.
    Ptr<ProbeScreen> screen_;
};

// ---- The signin of a Facebook player -----------------------------------------------------

TEST_F(FacebookSession, FirstSigninSendsTheFacebookFormByteForByte) {
    // User id "0" with key "0" stands for no session, and the request below then carries an empty
    // userId.
    signIn("0", "", "", "0");
    // With no stored push id, one has to be drawn.
    store()->remove("androidPushId");
    // Seeded right before the login, since another lrand48 draw in between would use up the 417.
    seedForPushId417();
    loginAs();
    ASSERT_EQ(requestsTo("signin").size(), 1u);
    // The space becomes %20, while the picture address has its dots escaped too and its hex digits
    // in lower case. The drawn 417 is padded to five digits, 00417.
    EXPECT_EQ(lastAddress(),
              "signin?userId=&facebookId=1000123&name=Ada%20Lovelace&gender=female"
              "&facebookThumbnail=https%3a%2f%2fgraph%2etest%2f1000123%2fpicture&androidPushId=00417"
              "&accessToken=e1");  // the host's first further string: the provider's token
    EXPECT_EQ(http_.lastRequest().method, "GET");
    EXPECT_EQ(http_.lastRequest().tag, "GET test2");
    EXPECT_TRUE(screenIndicatorShown());
    EXPECT_EQ(ActivtyIndicator::indicatorOf(screen_.get())->indicatorLabel->getString(), "logging to quorvix server..");
    // While it is in flight the account is known by the Facebook id alone.
    EXPECT_EQ(identity(), (Identity{"1000123", "0", "", "", kPicture}));
    EXPECT_TRUE(store()->getBool("isFacebookLoggedIn"));
    EXPECT_FALSE(store()->has("androidPushId"));  // drawn, not kept
    // The profile as the host gave it, name twice.
    const auto& p = screen_->FacebookProfile;
    // noSpaceUserName still holds the space: it is the same text as userName.
    EXPECT_EQ((std::vector<std::string>{p.userName, p.userId, p.userGender, p.noSpaceUserName, p.userPictureUrl,
                                        p.pushId, p.extra1, p.extra2}),
              (std::vector<std::string>{"Ada Lovelace", "1000123", "female", "Ada Lovelace", kPicture, "push-x", "e1",
                                        "e2"}));
}

TEST_F(FacebookSession, SigninCarriesTheStoredUserIdAndPushId) {
    signIn("700", "0", "Guest_000042", "K1");  // a guest becoming a Facebook player
    // A stored push id is sent as it stands; the "push-x" that the host gives with the profile
    // does not replace it.
    store()->setString("androidPushId", "apa91b");
    loginAs("Bo", "55");
    // The picture still names 1000123 although the id is 55, because loginAs passes the same
    // picture for every profile.
    EXPECT_EQ(lastAddress(),
              "signin?userId=700&facebookId=55&name=Bo&gender=female"
              "&facebookThumbnail=https%3a%2f%2fgraph%2etest%2f1000123%2fpicture&androidPushId=apa91b"
              "&accessToken=e1");
}

// The expected identity mixes two sources: user id 900 and key KF come from the server, while the
// Facebook id, name and picture come from the host's profile.
TEST_F(FacebookSession, ValidAnswerStoresTheLinkedIdentityAndGoesOnToTheFriends) {
    signIn("0", "", "", "0");
    http_.on("signin", {200, R"({"msg":"Success","user":{"userId":"900","name":"ada_srv","APIKey":"KF"}})"});
    loginAs();
    ASSERT_TRUE(finishPendingRequests());
    // The Facebook name, not the server's, is the one kept.
    EXPECT_EQ(identity(), (Identity{"900", "1000123", "Ada Lovelace", "KF", kPicture}));
    // The host is told the server's name, ada_srv, although the stored name is the Facebook one.
    EXPECT_EQ(host_.texts("ChangeFlurryuserId"), std::vector<std::string>{"ChangeFlurryuserId(ada_srv)"});
    EXPECT_EQ(screen_->hooks, std::vector<std::string>{"login"});
    EXPECT_EQ(host_.count("fetchFriendsList"), 1u);
    // Still the one call made by loginAs: a finished sign-in does not ask the host to log in
    // again.
    EXPECT_EQ(host_.count("connectToFB"), 1u);
}

TEST_F(FacebookSession, AlreadyLinkedAccountSkipsTheServer) {
    // The user id equals the Facebook id and a key is stored, and that counts as linked. A
    // matching Facebook id alone does not: with user id 700 the challenge test below does get a
    // request sent.
    signIn("1000123", "1000123", "Ada Lovelace", "K1");
    loginAs();
    EXPECT_TRUE(requestsTo("signin").empty());
    EXPECT_EQ(screen_->hooks, std::vector<std::string>{"login"});
    // The indicator stays up on this path as well, though no request was sent to the server.
    EXPECT_TRUE(screenIndicatorShown());
    EXPECT_EQ(identity().key, "K1");
}

TEST_F(FacebookSession, TheChallengePickerSignsInWithoutAnIndicator) {
    // The flag keeps the indicator away as long as there is a session, whether or not the server
    // is asked.
    manager()->friendPickerForChallenge = true;
    signIn("1000123", "1000123", "Ada Lovelace", "K1");
    loginAs();
    EXPECT_FALSE(screenIndicatorShown());
    EXPECT_EQ(screen_->hooks, std::vector<std::string>{"login"});
    signIn("700", "1000123", "Ada Lovelace", "K1");  // another account: to the server, still quiet
    loginAs();
    // The first login sent nothing, so this one request belongs to the second.
    EXPECT_EQ(requestsTo("signin").size(), 1u);
    EXPECT_FALSE(screenIndicatorShown());
    // Without any session the indicator shows whatever the flag says.
    signIn("0", "", "", "0");
    loginAs();
    EXPECT_TRUE(screenIndicatorShown());
}

TEST_F(FacebookSession, UnreadableAnswerShowsTheServerErrorAndRestoresTheIdentityBefore) {
    signIn("0", "", "", "0");
    screen_->continueToFriends = false;
    loginAs();
    // Four ways to be of no use: no text at all, no JSON, JSON without a user, and a user without
    // a name and a key. None of them may leave a half-made account.
    for (const char* body : {"", "<html>502</html>", R"({"msg":"Success"})", R"({"user":{"userId":"9"}})"}) {
        SCOPED_TRACE(body);
        http_.queue("signin", {200, body});
        // Signs in again with the profile that loginAs left on the screen, so the host need not
        // answer once more.
        screen_->logintoServer();
        ASSERT_TRUE(finishPendingRequests());
        // Dialogs from earlier passes are not closed here, so the check takes the last one.
        EXPECT_EQ(dialogs().back(), "Server error / Unable login to Quorvix server");
        EXPECT_EQ(firstDialog()->getZOrder(), 200000000);
        EXPECT_FALSE(screenIndicatorShown());
        // Each attempt stores an interim identity with the Facebook id as user id and an empty
        // key. What has to come back is the identity from before the first login, not that interim
        // one.
        EXPECT_EQ(identity(), (Identity{"0", "", "", "0", ""}));
        EXPECT_TRUE(screen_->hooks.empty());
    }
    // No account was made: the next try signs in again.
    http_.clear();
    // Runs the sign-in decision again on the kept profile. Had the interim identity stayed and
    // been taken for an account, no request would go out and the login hook would run.
    screen_->facebookProfileInfoFetch();
    EXPECT_EQ(requestsTo("signin").size(), 1u);
    EXPECT_TRUE(screen_->hooks.empty());
}

TEST_F(FacebookSession, AnswerAfterTheScreenLeftIsDroppedAndTheIdentityBeforeComesBack) {
    signIn("0", "", "", "0");
    http_.on("signin", {200, R"({"msg":"Success","user":{"userId":"900","name":"a","APIKey":"KF"}})"});
    loginAs();
    EXPECT_EQ(identity(), (Identity{"1000123", "0", "", "", kPicture}));
    // The screen leaves the scene while its request is in flight. The stored identity has to be
    // put back all the same, though no dialog and no hook may follow.
    screen_->removeFromParent(true);
    ASSERT_TRUE(finishPendingRequests());
    EXPECT_TRUE(dialogs().empty());
    EXPECT_EQ(identity(), (Identity{"0", "", "", "0", ""}));
    EXPECT_TRUE(screen_->hooks.empty());
}

// ---- The host's other answers to the login ------------------------------------------------

TEST_F(FacebookSession, CancelRemovesTheIndicatorAtOnceAndRunsTheHookNextFrame) {
    // The test puts up the indicator itself, so that there is one for the cancel to remove.
    ActivtyIndicator::activityIndicatorOnScene("Checking with Facebook", screen_.get());
    screen_->facebookLogin();
    // Kept in a variable because the test uses it again after the answer has retired it.
    const std::int64_t handle = handleOf("connectToFB");
    EXPECT_TRUE(ScreenRegistry::shared().isRegistered(handle));
    HostEntries::faceBookLoginCancel(handle);
    EXPECT_NE(ActivtyIndicator::indicatorOf(screen_.get())->getNumberOfRunningActions(), 0u);  // fading out
    EXPECT_TRUE(screen_->hooks.empty());
    // The handle is retired within the host's call, before the hook runs, so a second answer
    // arriving ahead of the next frame finds no screen.
    EXPECT_FALSE(ScreenRegistry::shared().isRegistered(handle));
    frames(1);
    EXPECT_EQ(screen_->hooks, std::vector<std::string>{"cancel"});
    // The same handle again, or one never given, is ignored.
    HostEntries::faceBookLoginCancel(handle);
    HostEntries::getUserInfo("Ada", "1", "f", "", "", "", "", handle);
    HostEntries::getUserInfo("Ada", "1", "f", "", "", "", "", 987654321);
    HostEntries::addFriendsList({"a"}, {"1"}, {"b"}, {"2"}, handle);
    frames(2);
    EXPECT_EQ(screen_->hooks, std::vector<std::string>{"cancel"});
    EXPECT_TRUE(screen_->friendList.empty());
    EXPECT_TRUE(http_.requests().empty());
}

// An empty name is handled like a cancel: the profile is not taken over even though an id came
// with it, the identity stays and the cancel hook runs.
TEST_F(FacebookSession, ProfileWithoutANameStopsTheFlow) {
    const Identity before = identity();
    ActivtyIndicator::activityIndicatorOnScene("Checking with Facebook", screen_.get());
    screen_->facebookLogin();
    HostEntries::getUserInfo("", "1000123", "female", kPicture, "", "", "", handleOf("connectToFB"));
    frames(2);
    EXPECT_EQ(screen_->FacebookProfile.userId, "");
    EXPECT_EQ(identity(), before);
    EXPECT_TRUE(http_.requests().empty());
    EXPECT_EQ(screen_->hooks, std::vector<std::string>{"cancel"});
    EXPECT_FALSE(screenIndicatorShown());
}

TEST_F(FacebookSession, NoNetworkFromTheHostShowsItsDialogNextFrame) {
    ActivtyIndicator::activityIndicatorOnScene("Checking with Facebook", screen_.get());
    screen_->facebookLogin();
    HostEntries::addNoNetworkDialogForFacebookCommmonScreen(handleOf("connectToFB"));
    // The host's call itself shows nothing; the dialog is made in the following frame.
    EXPECT_TRUE(dialogs().empty());
    frames(1);
    ASSERT_EQ(dialogs(), std::vector<std::string>{"Failed / No Network found"});
    // Far below the 200000000 of the server error dialog.
    EXPECT_EQ(firstDialog()->getZOrder(), 2000);
    EXPECT_FALSE(screenIndicatorShown());
    // Unlike a profile without a name, a missing network does not run the cancel hook.
    EXPECT_TRUE(screen_->hooks.empty());
}

TEST_F(FacebookSession, FacebookButtonsFollowWhatTheHostProvides) {
    EXPECT_TRUE(screen_->hasFacebookLogin());
    // The answer changes on the same screen, so it has to be asked of the host each time and not
    // remembered from when the screen was made.
    host_.facebookAvailable = false;
    EXPECT_FALSE(screen_->hasFacebookLogin());
    screen_->facebookLoginStart();  // still asks: the screens test hasFacebookLogin first
    EXPECT_EQ(host_.count("connectToFB"), 1u);
}

// ---- Friend lists ---------------------------------------------------------------------

TEST_F(FacebookSession, ThreePlusTwoFriendsFillTheListsAndTheFileThenOneCheckIsSent) {
    deliverFiveFriends();
    // The combined list holds the friends without the game first and then those with it, which is
    // why index 3 below is the first installed friend.
    EXPECT_EQ(ids(screen_->friendList), (Ids{"n1", "n2", "n3", "i1", "i2"}));
    EXPECT_EQ(ids(screen_->notInstalledFriendList), (Ids{"n1", "n2", "n3"}));
    EXPECT_EQ(ids(screen_->installedFriendList), (Ids{"i1", "i2"}));
    EXPECT_EQ(screen_->friendList[3], screen_->installedFriendList[0]);  // one record, two lists
    EXPECT_EQ(screen_->installedFriendList[1]->get("name"), "Iva");
    // Just the installed friends reach the manager and the file, and the file holds their ids
    // without the names.
    EXPECT_EQ(ids(manager()->friends), (Ids{"i1", "i2"}));
    EXPECT_EQ(friendFile(), "{\n    \"FrindList\": [\n        {\n            \"id\": \"i1\"\n        },\n"
                            "        {\n            \"id\": \"i2\"\n        }\n    ]\n}");
    EXPECT_TRUE(http_.requests().empty());  // validation waits for the next frame

    frames(1);
    ASSERT_EQ(requestsTo("getfacebookusers").size(), 1u);
    const auto& r = http_.lastRequest();
    EXPECT_EQ(r.url, std::string(qvtest::kApiBase) + "getfacebookusers?APIKey=K1");
    EXPECT_EQ(r.method, "POST");
    // The body starts with an ampersand, and each id is followed by a comma, the last one too.
    EXPECT_EQ(r.body, "&facebookId=i1,i2,");
    EXPECT_EQ(r.tag, "GET test2");
    EXPECT_EQ(ids(screen_->validationList), (Ids{"i1", "i2"}));
}

TEST_F(FacebookSession, FriendFileIsWrittenOncePerIntake) {
    // One friend at a time changes nothing yet; the end of the intake writes the whole list.
    QVFacebookCommom::addInstalledFriends("Ian", "i1", screen_.get());
    QVFacebookCommom::addInstalledFriends("Iva", "i2", screen_.get());
    // Adding friends fills the screen's list and leaves both the file and the manager's list for
    // the save.
    EXPECT_FALSE(fs::exists(FileUtils::get()->getWritablePath() + "FacebookFrdList.json"));
    EXPECT_TRUE(manager()->friends.empty());
    screen_->saveFrdList();
    EXPECT_EQ(friendFile(), "{\n    \"FrindList\": [\n        {\n            \"id\": \"i1\"\n        },\n"
                            "        {\n            \"id\": \"i2\"\n        }\n    ]\n}");
    EXPECT_EQ(manager()->friends.size(), 2u);
    // Replaced whole, never edited in place: no temporary file is left behind.
    std::size_t entries = 0;
    // rfind with position 0 tests whether the name starts with the text, and each match adds 1. A
    // leftover such as a temporary file with this prefix would make the count 2.
    for (const auto& e : fs::directory_iterator(FileUtils::get()->getWritablePath()))
        entries += e.path().filename().string().rfind("FacebookFrdList", 0) == 0;
    EXPECT_EQ(entries, 1u);
}

TEST_F(FacebookSession, ShortIdListEndsTheIntakeOfThatKind) {
    screen_->FetchFriendList();
    // Names and ids are paired up to the shorter list: three names with one id give one friend,
    // and two names with three ids give two, so "z" is dropped.
    HostEntries::addFriendsList({"A", "B", "C"}, {"a"}, {"X", "Y"}, {"x", "y", "z"}, handleOf("fetchFriendsList"));
    EXPECT_EQ(ids(screen_->notInstalledFriendList), (Ids{"a"}));
    EXPECT_EQ(ids(screen_->installedFriendList), (Ids{"x", "y"}));
}

TEST_F(FacebookSession, NoFriendListRunsTheLoadedHookNextFrameWithoutACheck) {
    screen_->FetchFriendList();
    HostEntries::addDialogIfFreindlistIsNull(handleOf("fetchFriendsList"));
    EXPECT_TRUE(screen_->hooks.empty());
    frames(1);
    EXPECT_EQ(screen_->hooks, std::vector<std::string>{"loaded"});
    // Two more frames show that the check is left out and not just late.
    frames(2);
    EXPECT_TRUE(http_.requests().empty());
}

// The installed tab takes the answered ids in the server's order, repeats included. Ids that no
// installed friend has and elements that are not text are passed over, and installed friends left
// out of the answer go behind the invite list. An answer without the id list changes nothing.
TEST_F(FacebookSession, ValidationAnswersReshapeThePlayAndInviteTabs) {
    struct Case {
        const char* answer;
        Ids installed, invite;
    } cases[] = {
        {R"({"msg":"Success","facebookIds":[]})", {}, {"n1", "n2", "n3", "i1", "i2"}},
        {R"({"msg":"Success","facebookIds":["i2","i1","i2"]})", {"i2", "i1", "i2"}, {"n1", "n2", "n3"}},
        {R"({"msg":"Success","facebookIds":["i2","zz"]})", {"i2"}, {"n1", "n2", "n3", "i1"}},
        {R"({"msg":"Success","facebookIds":[7,null,"i1"]})", {"i1"}, {"n1", "n2", "n3", "i2"}},
        {R"({"msg":"Invalid APIKey"})", {"i1", "i2"}, {"n1", "n2", "n3"}},
        {"not json", {"i1", "i2"}, {"n1", "n2", "n3"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        // A new screen for each case, because the last one's lists were already reshaped and a
        // second intake would not start from empty ones.
        Ptr<ProbeScreen> screen(ProbeScreen::create());
        screen_->removeFromParent(true);
        screen_ = screen;
        scene_->addChild(screen_.get());
        // Drops the answer scripted for the previous case, so that the new one is used.
        http_.clearScript();
        http_.on("getfacebookusers", {200, c.answer});
        deliverFiveFriends();
        frames(1);  // the check goes out
        ASSERT_TRUE(finishPendingRequests());
        EXPECT_EQ(ids(screen_->installedFriendList), c.installed);
        EXPECT_EQ(ids(screen_->notInstalledFriendList), c.invite);
        EXPECT_EQ(screen_->hooks, std::vector<std::string>{"loaded"});
        // What the host reported stays known to the game.
        EXPECT_EQ(ids(manager()->friends), (Ids{"i1", "i2"}));
        EXPECT_NE(friendFile().find("\"i2\""), std::string::npos);
    }
    // A failed transfer ends the same way.
    screen_->hooks.clear();
    http_.queue("getfacebookusers", ScriptedAnswer::failure("timed out"));
    // Called directly, without a new intake: even a transfer that fails has to end in the loaded
    // hook, or the screen would go on waiting.
    screen_->validateFacebookList();
    ASSERT_TRUE(finishPendingRequests());
    EXPECT_EQ(screen_->hooks, std::vector<std::string>{"loaded"});
}

TEST_F(FacebookSession, ValidationOfFiveThousandFriendsKeepsTheServersOrderAndTheHostsForTheRest) {
    // The server answers two friends in three, last first, one of them twice, and an id
    // nobody has; the third friends go to the invite tab in the host's order.
    Ids names, friendIds, answered, invite;
    for (int i = 0; i < 5000; ++i) {
        friendIds.push_back("f" + std::to_string(i));
        names.push_back("Friend " + std::to_string(i));
    }
    // Index 4999 leaves remainder 1, so f4999 comes first; 4998 is skipped and f4997 follows. That
    // makes 3333 ids.
    for (int i = 4999; i >= 0; --i)
        if (i % 3 != 0) answered.push_back(friendIds[static_cast<std::size_t>(i)]);
    // Index 7 is f4988, which now stands at index 3333 as well.
    answered.push_back(answered[7]);
    // The ids f0, f3 and so on up to f4998, 1667 in all, in ascending order as the host gave them.
    for (int i = 0; i < 5000; i += 3) invite.push_back(friendIds[static_cast<std::size_t>(i)]);
    // The unknown id is put first to show that it leaves no gap: f4999 still has to be at index 0.
    std::string answer = R"({"msg":"Success","facebookIds":["nobody")";
    for (const std::string& id : answered) answer += ",\"" + id + "\"";
    answer += "]}";
    http_.on("getfacebookusers", {200, answer});

    screen_->FetchFriendList();
    HostEntries::addFriendsList({}, {}, names, friendIds, handleOf("fetchFriendsList"));
    frames(1);
    ASSERT_TRUE(finishPendingRequests());
    EXPECT_EQ(ids(screen_->installedFriendList), answered);
    EXPECT_EQ(ids(screen_->notInstalledFriendList), invite);
    // A friend answered twice is one record shown twice.
    EXPECT_EQ(screen_->installedFriendList[answered.size() - 1], screen_->installedFriendList[7]);
    EXPECT_EQ(screen_->installedFriendList[0]->get("name"), "Friend 4999");
}

TEST_F(FacebookSession, RecordLookupByIdTakesTheFirstMatch) {
    Array<StringDict> list;
    // The two records with id "2" differ just by their place, so comparing with list[1] proves
    // that the first one is taken.
    for (const char* id : {"1", "2", "2"}) {
        StringDict* d = StringDict::create();
        d->set("id", id);
        list.push(d);
    }
    EXPECT_EQ(QVFacebookCommom::GetDictForFaceBookId(nullptr, "1"), nullptr);
    Array<StringDict> empty;
    EXPECT_EQ(QVFacebookCommom::GetDictForFaceBookId(&empty, "1"), nullptr);
    EXPECT_EQ(QVFacebookCommom::GetDictForFaceBookId(&list, "2"), list[1]);
    EXPECT_EQ(QVFacebookCommom::GetDictForFaceBookId(&list, "3"), nullptr);
    EXPECT_EQ(QVFacebookCommom::GetDictForFaceBookId(&list, " 1"), nullptr);  // exact text
    EXPECT_EQ(QVFacebookCommom::facebookIdsValue(empty), "");
}

// Even with nobody to check, the request goes out, with an empty value after the equals sign.
TEST_F(FacebookSession, NoInstalledFriendsSendsTheBareIdPair) {
    screen_->validateFacebookList();
    EXPECT_EQ(http_.lastRequest().body, "&facebookId=");
}

// ---- Logout ------------------------------------------------------------------------------

TEST_F(FacebookSession, SignOutLogsOutOfFacebook) {
    // The manager's logout reaches Facebook through this function pointer, so the test sets it
    // before it calls logout.
    QVGameManager::facebookLoginOut = &QVGameManager::logOutOfFacebook;
    manager()->logout();
    EXPECT_EQ(host_.count("logoutOfFB"), 1u);
    QVFacebookCommom::FacebookLoginOut();
    EXPECT_EQ(host_.count("logoutOfFB"), 2u);
}

// ---- The friend file at start ----------------------------------------------------------

class FriendFile : public qvtest::GameTest {
protected:
    // The manager reads the friend file when it is made, so a test has to write the file before
    // calling this. The purge ends the earlier manager, and pointers taken from it must not be
    // used afterwards.
    QVGameManager* freshManager() {
        QVGameManager::purgeSharedManager();
        return QVGameManager::sharedManager();
    }
    bool exists(const std::string& name) const { return fs::exists(dir_.file(name)); }
};

TEST_F(FriendFile, ReloadGivesOneIdRecordPerElement) {
    writeFile("FacebookFrdList.json", R"({"FrindList":[{"id":"1"},{"id":"2"}]})");
    QVGameManager* m = freshManager();
    ASSERT_EQ(m->friends.size(), 2u);
    EXPECT_EQ(ids(m->friends), (Ids{"1", "2"}));
    EXPECT_EQ(m->friends[0]->values().size(), 1u);  // "id" only
    EXPECT_TRUE(exists("FacebookFrdList.json"));
    EXPECT_FALSE(exists("FacebookFrdList.json.damaged"));
}

TEST_F(FriendFile, MissingFileGivesNoFriends) {
    EXPECT_TRUE(freshManager()->friends.empty());
    EXPECT_FALSE(exists("FacebookFrdList.json.damaged"));
}

TEST_F(FriendFile, WhatTheSaveWritesTheReloadReads) {
    Array<StringDict> records;
    // An id with letters beyond ASCII and one with a quote, which has to be escaped in JSON to
    // come back unchanged.
    for (const char* id : {"10", "ü-ñ", "a\"b"}) {
        StringDict* d = StringDict::create();
        d->set("name", "x");
        d->set("id", id);
        records.push(d);
    }
    ASSERT_TRUE(QVGameManager::saveFriendList(records));
    EXPECT_EQ(ids(freshManager()->friends), (Ids{"10", "ü-ñ", "a\"b"}));
}

// The reading keeps the records completed before the damage: a file cut off inside its third
// element still gives "1" and "2". Text after a complete document counts as damage too, though its
// friends are kept.
TEST_F(FriendFile, DamagedFileKeepsWhatCouldBeReadAndIsKeptAside) {
    struct Case {
        // A std::string because the last case has a NUL inside: 26 characters of valid JSON, the
        // NUL and a brace make 28. As a C string it would end at the NUL and look undamaged.
        std::string text;
        Ids kept;
    } cases[] = {
        {R"({"FrindList":[{"id":"1"},{"id":"2"},{"id":)", {"1", "2"}},
        {R"({"FrindList":[{"id":"1"}]} trailing)", {"1"}},
        {"garbage", {}},
        {"", {}},
        {std::string("{\"FrindList\":[{\"id\":\"1\"}]}\0{", 28), {"1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Without this, the file kept by the previous pass would still be there, and the check
        // below would pass on it.
        fs::remove(dir_.file("FacebookFrdList.json.damaged"));
        writeFile("FacebookFrdList.json", c.text);
        // So that the message found below comes from this pass.
        clearLog();
        QVGameManager* m = freshManager();
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(ids(m->friends), c.kept);
        // The damaged file is moved and not copied, so the next start finds no friend file and
        // does not report the same damage again.
        EXPECT_FALSE(exists("FacebookFrdList.json"));
        EXPECT_TRUE(exists("FacebookFrdList.json.damaged"));
        EXPECT_FALSE(logLinesWith("FacebookFrdList.json is damaged; kept as FacebookFrdList.json.damaged").empty());
    }
    // A second damaged file does not overwrite the first one kept.
    writeFile("FacebookFrdList.json", "again");
    // The loop's last pass left its kept file in place, so this one has to take the next free
    // name, with .1 at the end.
    freshManager();
    EXPECT_TRUE(exists("FacebookFrdList.json.damaged.1"));
}

TEST_F(FriendFile, OddElementsAreSkippedAndNumericIdsKeptAsText) {
    // The list under "other" is not read, and neither is the "9" nested inside a friend. The
    // number 7 becomes the text "7", while the element without an id and the bare string are left
    // out. None of this counts as damage, so the file stays where it is.
    writeFile("FacebookFrdList.json",
              R"({"other":[{"id":"no"}],"FrindList":[{"id":7},{"name":"x"},"str",{"id":"8","extra":{"id":"9"}}]})");
    EXPECT_EQ(ids(freshManager()->friends), (Ids{"7", "8"}));
    EXPECT_FALSE(exists("FacebookFrdList.json.damaged"));
}

}  // namespace
