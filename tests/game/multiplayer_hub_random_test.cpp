// The multiplayer hub on the headless engine: what it builds, its buttons, the new-game
// pop-up (no network, the Facebook opponent that is not there yet, close), the random
// opponent's request and every answer, the guest sign-in that comes first for a player
// without an account, answers that arrive after the player has left, the poke refresh and
// the registration of its games list.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "menu/MenuItem.h"
#include "render/Sprite.h"

#include "Classes/Challenge.h"
#include "Classes/HostEntries.h"
#include "Classes/MenuItems.h"
#include "Classes/QVGameModeScene.h"
#include "Classes/QVKeys.h"
#include "Classes/QVRankScene.h"
#include "Classes/QVShopScreen.h"
#include "Classes/QVTopicSelectionScene.h"
#include "game/multiplayer_hub_fixture.h"

using namespace kite;
using qvtest::endsWith;
using qvtest::HubTest;
using qvtest::pictureOf;
using qvtest::restingPictureOf;

namespace {

// Complete answer of the random opponent request: its userId, name and facebookThumbnail are the
// values a Challenge is expected to carry once the match is accepted.
constexpr const char* kOpponent =
    R"({"msg":"Success","user":{"userId":"4242","name":"Zed","facebookThumbnail":"pics.test/zed.png"}})";
// Unlike the opponent's answer, this one needs an APIKey: a sign-in answer without a key is
// refused, as the user_without_key case below shows.
constexpr const char* kGuest =
    R"({"msg":"Success","user":{"userId":"9001","name":"Guest_000042","APIKey":"G-KEY"}})";
constexpr const char* kNoGames = R"({"msg":"No Challenge Users","users":"No Challenge Users","currentDate":"1"})";

// Adds to the shared fixture a server with no games and the steps to the pop-up and the random
// opponent, so a test can script its own answer first and then drive the hub through real taps.
class Hub : public HubTest {
protected:
    void SetUp() override {
        HubTest::SetUp();
        // The hub polls getgames when it opens, so an answer has to be ready before any test opens
        // it. A test that wants the poll to stay unanswered scripts the same path again with a
        // held answer.
        http_.on("/api/getgames", {200, kNoGames});
    }
    QVMultiPlayerScene* hub() { return screen<QVMultiPlayerScene>(); }
    // The hub with its pop-up open.
    QVDialog* openPopup() {
        // A hub already on screen is used again, so a loop can call this once per pass; otherwise
        // a new one is opened. Null comes back when no hub could be opened, and callers check for
        // it.
        QVMultiPlayerScene* h = hub() ? hub() : openHub();
        if (!h) return nullptr;
        settle();
        harness_->tap(h->newGameButton);
        // Drops the requests and host calls made so far, including the event logged by the
        // new-game tap, so a test sees just what happens from the pop-up onwards. Scripted answers
        // stay in force: tests set them before calling this.
        http_.clear();
        host_.clear();
        return h->newGamePopup.get();
    }
    // ASSERT_NE needs a function returning void, and on failure it ends this helper, not the test
    // that called it.
    void tapRandomOpponent() {
        QVDialog* popup = openPopup();
        ASSERT_NE(popup, nullptr);
        harness_->tap(popup->secondButton);
    }
};

// ---- What the hub builds ------------------------------------------------------------

TEST_F(Hub, BuildsItsBarsButtonsAndGamesListAndAsksForTheBannerOnce) {
    // With the poll held, the list gets no answer while the hub's parts are counted.
    http_.on("/api/getgames", kite::ScriptedAnswer(200, kNoGames).held());
    // Both flags start false, so finding them true afterwards proves that opening the hub set
    // them.
    manager()->challengeListActive = false;
    manager()->isMultiplayer = false;
    QVMultiPlayerScene* h = openHub();
    ASSERT_NE(h, nullptr);
    EXPECT_TRUE(manager()->isMultiplayer);
    EXPECT_TRUE(manager()->challengeListActive);
    EXPECT_NE(harness_->findLabel("MULTIPLAYER"), nullptr);
    struct Button {
        MenuItem* item;
        const char* picture;
    } buttons[] = {{h->homeButton, "rankScene/home_btn.png"},
                   {h->newGameButton, "multiplayer scene/new_game_btn.png"},
                   {h->rankButton, "multiplayer scene/rank_btn.png"},
                   {h->shopButton, "multiplayer scene/shop_btn.png"}};
    for (const Button& b : buttons) {
        ASSERT_NE(b.item, nullptr) << b.picture;
        // The comparison is on the end of the path, so the folder in front of the picture name
        // doesn't matter.
        EXPECT_TRUE(endsWith(restingPictureOf(dynamic_cast<MenuItemSprite*>(b.item)), b.picture)) << b.picture;
    }
    // Addition bars count whether visible or not, while a topbar counts only when it exists and is
    // hidden; removing the hidden one would fail here just as showing it would.
    int bars = 0, hiddenTopbars = 0;
    for (Sprite* s : harness_->findAll<Sprite>()) {
        if (endsWith(pictureOf(s), "Chapter_select_screen/addition_bar.png")) ++bars;
        if (endsWith(pictureOf(s), "/topbar.png") && !s->isVisible()) ++hiddenTopbars;
    }
    EXPECT_EQ(bars, 2);
    EXPECT_EQ(hiddenTopbars, 1);
    // The button bar hangs 110 points under the title bar.
    EXPECT_NEAR(h->homeButton->getParent()->getParent()->getPositionY() -
                    h->newGameButton->getParent()->getParent()->getPositionY(),
                QVMultiPlayerScene::kButtonBarDrop, 0.01);
    ASSERT_NE(h->gameProgressScene, nullptr);
    EXPECT_EQ(h->gameProgressScene->getParent(), h);
    // The manager must point at this hub's own list, because a hub that leaves the stage is
    // expected to clear this pointer and a returning one to set it again.
    EXPECT_EQ(manager()->gameProgressScene, static_cast<QVGamesListView*>(h->gameProgressScene));
    EXPECT_TRUE(h->isTouchEnabled());
    EXPECT_EQ(host_.count("addBannerAds"), 1u);
    EXPECT_TRUE(manager()->bannerShown);

    // A second hub in the same run finds bannerShown already set. The host's record was not
    // cleared in between, so the count of 1 covers both hubs.
    openHub();
    EXPECT_EQ(host_.count("addBannerAds"), 1u);  // once per run
}

TEST_F(Hub, LeavingTheStageUnregistersTheGamesList) {
    http_.on("/api/getgames", kite::ScriptedAnswer(200, kNoGames).held());
    QVMultiPlayerScene* h = openHub();
    ASSERT_NE(h, nullptr);
    settle();
    harness_->tap(h->shopButton);
    // The list is unregistered by the change of screen, so the pointer and the flag are checked
    // after time has passed, not straight after the tap.
    advanceSeconds(0.4f);
    EXPECT_NE(screen<QVShopScreen>(), nullptr);
    EXPECT_EQ(manager()->gameProgressScene, nullptr);
    EXPECT_FALSE(manager()->challengeListActive);
    EXPECT_EQ(events(), std::vector<std::string>{"Open Shop  - MultiPlayer"});

    // Back on the hub its list registers again and polls.
    http_.clear();
    // The shop was pushed on top of the hub, not put in its place, so popping it brings back the
    // same hub and h is still valid.
    popScreen();
    advanceSeconds(0.4f);
    EXPECT_EQ(manager()->gameProgressScene, static_cast<QVGamesListView*>(h->gameProgressScene));
    EXPECT_TRUE(manager()->challengeListActive);
    // Coming back must poll exactly once; a second request would mean that the list had registered
    // twice.
    EXPECT_EQ(sentTo("getgames").size(), 1u);
}

TEST_F(Hub, HomeButtonAndBackKeyGoToTheGameModeScreen) {
    // Both ways out must end alike, yet they differ in timing: the button acts within the tap, the
    // back key at the next update. Each pass opens a hub of its own.
    for (bool backKey : {false, true}) {
        SCOPED_TRACE(backKey ? "back key" : "home button");
        QVMultiPlayerScene* h = openHub();
        ASSERT_NE(h, nullptr);
        settle();
        // The manager outlives the pass, so the flag has to be reset here, or the second pass
        // would find the true left by the first.
        manager()->pollNoticePending = false;
        host_.clear();
        if (backKey) {
            h->onScreenBack();
            EXPECT_EQ(host_.count("logFlurryEventWithParameter"), 0u);  // not inside the key event
            // One update lets the deferred back action run; after it, the checks are the same as
            // for the button.
            advance(1);
        } else {
            harness_->tap(h->homeButton);
        }
        EXPECT_EQ(host_.texts("logFlurryEventWithParameter"),
                  std::vector<std::string>{
                      "logFlurryEventWithParameter(Home Page, Source, Multiplayer home page, , , , , , )"});
        EXPECT_TRUE(manager()->pollNoticePending);
        advanceSeconds(0.3f);
        EXPECT_NE(screen<QVGameModeScene>(), nullptr);
        EXPECT_EQ(manager()->gameProgressScene, nullptr);
    }
}

TEST_F(Hub, LeaderboardButtonOpensTheMultiplayerLeaderboard) {
    QVMultiPlayerScene* h = openHub();
    ASSERT_NE(h, nullptr);
    settle();
    host_.clear();
    // Clearing the log just before the tap means that a "not available yet" line found below could
    // only come from this button.
    clearLog();
    harness_->tap(h->rankButton);
    EXPECT_EQ(events(), std::vector<std::string>{"Leaderboard - Multiplayer"});
    EXPECT_TRUE(logLinesWith("not available yet").empty());
    advanceSeconds(0.3f);
    QVRankScene* rank = screen<QVRankScene>();
    ASSERT_NE(rank, nullptr);
    // The rank screen serves more than this hub; the flag and the single getmultiplayerranking
    // request show that it was opened in its multiplayer form.
    EXPECT_TRUE(rank->rankMultiplayer);
    EXPECT_EQ(sentTo("getmultiplayerranking").size(), 1u);
}

TEST_F(Hub, PokeFromTheHostPollsAgain) {
    QVMultiPlayerScene* h = openHub();
    ASSERT_NE(h, nullptr);
    settle();
    http_.clear();
    // Switched off by hand so that the poke has to switch it on again; the last checks of this
    // test depend on that, since the list shows the answer's notice only while active.
    manager()->challengeListActive = false;
    // The host's call merely schedules the poll. Nothing may be sent inside the call itself, and
    // one update later exactly one request goes out.
    HostEntries::callRefreshWhenPokeReceived();
    EXPECT_TRUE(http_.requests().empty());  // at the next action update
    advance(1);
    EXPECT_EQ(sentTo("getgames"), std::vector<std::string>{"getgames?APIKey=K1&challengeId="});
    // The answer's notice reaches the list: it was made active again.
    settle();
    EXPECT_TRUE(h->gameProgressScene->messageLabel->isVisible());
    EXPECT_EQ(h->gameProgressScene->messageLabel->getString(), "No Challeneges exist for Ada");
}

// ---- The new-game pop-up --------------------------------------------------------------

TEST_F(Hub, NewGameOpensThePopUpAboveEverythingAndItsCloseButtonRemovesIt) {
    // Holding a reference keeps the pop-up alive after the hub lets go of it, so its parent can
    // still be read once it has been closed.
    kite::Ptr<QVDialog> popup(openPopup());
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(popup->getParent(), hub());
    EXPECT_EQ(popup->getTouchPriority(), -200);
    EXPECT_TRUE(endsWith(pictureOf(popup->popupSprite), "multiplayer scene/new_game_popup.png"));
    EXPECT_TRUE(endsWith(restingPictureOf(popup->firstButton), "multiplayer scene/facebook_btn.png"));
    EXPECT_TRUE(endsWith(restingPictureOf(popup->secondButton), "multiplayer scene/randm_oponent_btn.png"));
    EXPECT_EQ(popup->titleLabel->getString(), "");
    EXPECT_EQ(popup->messageLabel->getString(), "");

    // The hub's buttons under it do not react.
    harness_->tap(hub()->shopButton);
    // Waiting as long as a change of screen takes elsewhere in these tests rules out a shop that
    // opens late, not just one that opens at once.
    advanceSeconds(0.3f);
    EXPECT_EQ(screen<QVMultiPlayerScene>(), hub());
    EXPECT_TRUE(events().empty());

    harness_->tap(popup->closeButton);
    EXPECT_EQ(popup->getParent(), hub());  // not inside its own touch
    // Removal waits for the next update, because the close button is still handling its touch and
    // belongs to the very node being removed.
    advance(1);
    EXPECT_EQ(popup->getParent(), nullptr);
    EXPECT_EQ(hub()->newGamePopup, nullptr);
    // This tap doesn't go through openPopup, so the event it logs is still in the record and can
    // be checked.
    harness_->tap(hub()->newGameButton);
    EXPECT_EQ(events(), std::vector<std::string>{"Open New Game - MultiPlayer"});
    EXPECT_NE(hub()->newGamePopup, nullptr);
}

TEST_F(Hub, WithoutNetworkBothOpponentButtonsSayNoNetworkAndTheDialogCloses) {
    // Tag 1 stands for the Facebook button and tag 2 for the random one; the network check must
    // stop both before they do anything of their own.
    for (int tag : {1, 2}) {
        SCOPED_TRACE(tag);
        QVDialog* popup = openPopup();
        ASSERT_NE(popup, nullptr);
        host_.networkConnected = false;
        // Tag 2 starts with false, the value a random match that goes ahead would turn to true, so
        // an unchanged flag shows that the tap stopped at the network check.
        manager()->randomGame = tag == 1;
        harness_->tap(tag == 1 ? popup->firstButton : popup->secondButton);
        EXPECT_EQ(dialogs(), std::vector<std::string>{"Network Error! / No Network connection @20000"});
        EXPECT_TRUE(http_.requests().empty());
        EXPECT_TRUE(events().empty());
        EXPECT_EQ(manager()->randomGame, tag == 1);  // nothing else happened
        EXPECT_EQ(hub()->newGamePopup.get(), popup);
        // Its button works over the pop-up.
        DialogOk* dialog = harness_->findFirst<DialogOk>();
        // The dialog sits at z 20000 while the pop-up is still open, and its button must get the
        // tap although the pop-up blocks what lies under it.
        harness_->tap(dialog->okItem);
        advance(2);
        EXPECT_TRUE(dialogs().empty());
        // The next pass reuses this hub, so the network has to be back and the pop-up gone before
        // the new-game button is tapped again.
        host_.networkConnected = true;
        harness_->tap(popup->closeButton);
        advance(1);
    }
}

TEST_F(Hub, FacebookOpponentSaysItIsNotAvailableYetInsteadOfADeadTap) {
    QVDialog* popup = openPopup();
    ASSERT_NE(popup, nullptr);
    harness_->tap(popup->firstButton);
    EXPECT_EQ(dialogs(), std::vector<std::string>{
                             "Quorvix / Playing against Facebook friends is not available yet @5"});
    EXPECT_TRUE(http_.requests().empty());
    // Here the pop-up goes away at the next update while the dialog stays, unlike the no-network
    // case, where the pop-up remains open under the dialog.
    advance(1);
    EXPECT_EQ(hub()->newGamePopup, nullptr);
    harness_->tap(harness_->findFirst<DialogOk>()->okItem);
    advance(2);
    EXPECT_TRUE(dialogs().empty());
    EXPECT_TRUE(hub()->canTouch);
}

// ---- Random opponent -------------------------------------------------------------------

TEST_F(Hub, RandomOpponentFoundStartsTheGameAgainstThemAndPushesTheTopicSelection) {
    http_.on("/api/getrandomuser", {200, kOpponent});
    // An earlier challenge is made active first, so the test can tell a newly created one from the
    // old one being kept or refilled.
    Challenge* before = Challenge::create("1", "old", "");
    manager()->setActiveChallenge(before);
    manager()->randomGame = false;
    tapRandomOpponent();
    EXPECT_TRUE(manager()->randomGame);
    EXPECT_EQ(events(), std::vector<std::string>{"Select Random Opponent - MultiPlayer"});
    // Checked before any update runs: the request and the indicator must both exist as soon as the
    // tap returns, and the scripted answer arrives only with the next update.
    ASSERT_EQ(http_.requests().size(), 1u);
    EXPECT_EQ(sentTo("getrandomuser"), std::vector<std::string>{"getrandomuser?APIKey=K1&gender=any"});
    EXPECT_EQ(http_.lastRequest().tag, "randomplayer");
    EXPECT_EQ(http_.lastRequest().method, "GET");
    ActivtyIndicator* indicator = indicatorOn(hub());
    ASSERT_NE(indicator, nullptr);
    EXPECT_EQ(indicator->indicatorLabel->getString(), "Choosing an awesome opponent for you...");

    // One update delivers the answer. The new challenge takes user 4242 from it, while challengeId
    // and challengeStatus stay empty because the answer holds neither.
    advance(1);
    Challenge* game = manager()->getActiveChallenge();
    ASSERT_NE(game, nullptr);
    EXPECT_NE(game, before);
    EXPECT_EQ(game->userId, "4242");
    EXPECT_EQ(game->name, "Zed");
    EXPECT_EQ(game->thumbnail, "pics.test/zed.png");
    EXPECT_EQ(game->challengeId, "");
    EXPECT_EQ(game->challengeStatus, "");
    EXPECT_EQ(indicatorOn(hub()), nullptr);
    EXPECT_TRUE(dialogs().empty());
    advanceSeconds(0.4f);
    EXPECT_NE(screen<QVTopicSelectionScene>(), nullptr);
}

// One answer to the random opponent request and what the player must see after it. With sessionOut
// set, the stored identity must be wiped as well.
struct RandomAnswer {
    const char* label;
    kite::ScriptedAnswer answer;
    std::string dialog;   // "title / message @z"
    bool sessionOut;
};
// GoogleTest finds this by argument type, so it has to stay in the same namespace as RandomAnswer;
// failures then print the label instead of raw bytes.
void PrintTo(const RandomAnswer& c, std::ostream* os) { *os << c.label; }

class RandomOpponentAnswers : public Hub, public ::testing::WithParamInterface<RandomAnswer> {};

TEST_P(RandomOpponentAnswers, EndWithTheirDialogAndNoNewGame) {
    const RandomAnswer& c = GetParam();
    http_.on("/api/getrandomuser", c.answer);
    // Whatever goes wrong, this challenge must remain the active one: a failed search may not
    // replace or clear it.
    Challenge* before = Challenge::create("1", "old", "");
    manager()->setActiveChallenge(before);
    tapRandomOpponent();
    settle();
    advance(2);
    EXPECT_EQ(dialogs(), std::vector<std::string>{c.dialog});
    ASSERT_EQ(dialogsOn(hub()).size(), 1u);  // on the hub
    EXPECT_EQ(indicatorOn(hub()), nullptr);
    EXPECT_EQ(manager()->getActiveChallenge(), before);
    EXPECT_EQ(screen<QVMultiPlayerScene>(), hub());
    // An answer that rejects the key logs the player out, leaving user "0" and no key. After the
    // other answers player 700 keeps the key K1, so a network fault never costs an account.
    if (c.sessionOut)
        EXPECT_EQ(identity(), (Identity{"0", "", "", "", ""}));
    else
        EXPECT_EQ(identity(), (Identity{"700", "1000123", "Ada", "K1", ""}));
    // The player may try again from the pop-up.
    harness_->tap(harness_->findFirst<DialogOk>()->okItem);
    advanceSeconds(0.3f);
    // The button works only if the failed search left neither the old pop-up nor the indicator in
    // the way.
    harness_->tap(hub()->newGameButton);
    EXPECT_NE(hub()->newGamePopup, nullptr);
}

// The cases run from no answer at all to a well-formed one that is still refused. In the last, msg
// is "Success", but userId 700 is the signed-in player's own, so no game may start.
INSTANTIATE_TEST_SUITE_P(
    Hub, RandomOpponentAnswers,
    ::testing::Values(
        RandomAnswer{"transfer failed", kite::ScriptedAnswer::failure(), "Quorvix / Failed to find a player for you @5",
                     false},
        RandomAnswer{"not JSON", {502, "<html>bad gateway</html>"}, "Quorvix / Failed to find a player for you @5",
                     false},
        RandomAnswer{"no user in the answer", {200, R"({"msg":"Success"})"},
                     "Quorvix / Failed to find a player for you @5", false},
        RandomAnswer{"session out", {200, R"({"msg":"APIKey session out!!!"})"},
                     "Quorvix / Failed to find player \n Try Again @5", true},
        RandomAnswer{"invalid key", {200, R"({"msg":"Invalid APIKey"})"},
                     "Quorvix / Failed to find player \n Try Again @5", true},
        RandomAnswer{"no opponent", {200, R"({"msg":"No user exists"})"}, "Quorvix / No user exists @5", false},
        RandomAnswer{"matched with yourself",
                     {200, R"({"msg":"Success","user":{"userId":"700","name":"Ada","facebookThumbnail":""}})"},
                     "Game in progress / You were matched with yourself! Please try again. @5", false}),
    [](const auto& info) {
        std::string n = info.param.label;
        // GoogleTest accepts only letters, digits and underscores in these names, so "not JSON"
        // becomes "not_JSON". The cast matters because isalnum is undefined for negative char
        // values.
        for (char& ch : n)
            if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return n;
    });

TEST_F(Hub, AnAnswerAfterThePlayerLeftIsDroppedWithItsIndicator) {
    // Holding the answer keeps the request open until the player has left, which is the order of
    // events under test.
    http_.on("/api/getrandomuser", ScriptedAnswer(200, kOpponent).held());
    tapRandomOpponent();
    ASSERT_EQ(http_.held().size(), 1u);
    // The indicator takes every touch; the back key still leads home.
    harness_->tap(hub()->homeButton);
    EXPECT_TRUE(host_.texts("logFlurryEventWithParameter").empty());
    harness_->pressBack();
    advanceSeconds(0.3f);
    ASSERT_NE(screen<QVGameModeScene>(), nullptr);
    // Read after leaving and before the answer is released, so any change found later can only
    // come from the late answer.
    Challenge* before = manager()->getActiveChallenge();
    http_.releaseAll();
    settle();
    advanceSeconds(0.5f);
    EXPECT_EQ(manager()->getActiveChallenge(), before);
    EXPECT_TRUE(dialogs().empty());
    EXPECT_NE(screen<QVGameModeScene>(), nullptr);
}

// ---- The guest sign-in that comes first -----------------------------------------------

TEST_F(Hub, PlayerWithoutAnAccountSignsInAsAGuestFirstThenAsksForAnOpponent) {
    // User "0" means no account, which is what sends the random opponent tap through the guest
    // sign-in first.
    signIn("0", "", "", "0");
    store()->setString("androidPushId", "push-7");
    http_.on("/api/signin", ScriptedAnswer(200, kGuest).held());
    http_.on("/api/getrandomuser", {200, kOpponent});
    // Fixes the random sequence so each run draws the same guest name; the checks still rely only
    // on its prefix.
    srand48(42);
    tapRandomOpponent();
    // The drawn name is needed before the server replies: it is kept in the manager, written to
    // the store and sent in the request. The server's own name replaces it afterwards.
    const std::string name = manager()->username;
    EXPECT_EQ(name.rfind("Guest_", 0), 0u);
    EXPECT_EQ(store()->getString("userName"), name);
    EXPECT_EQ(endpointsSent(), std::vector<std::string>{"signin"});
    EXPECT_EQ(sentTo("signin"), std::vector<std::string>{"signin?userId=&facebookId=&gender=&name=" + name +
                                                         "&facebookThumbnail=&androidPushId=push-7"});
    EXPECT_EQ(http_.lastRequest().tag, "GET test2");
    ASSERT_NE(indicatorOn(hub()), nullptr);
    EXPECT_EQ(indicatorOn(hub())->indicatorLabel->getString(), "Creating a guest...!");

    // Nothing more until the account is stored.
    advance(3);
    EXPECT_EQ(endpointsSent(), std::vector<std::string>{"signin"});
    http_.releaseAll();
    // A single update must both store the account and send the second request. The order shows in
    // the key: getrandomuser carries G-KEY, which exists only once the sign-in answer has been
    // taken in.
    advance(1);
    EXPECT_EQ(identity(), (Identity{"9001", "0", "Guest_000042", "G-KEY", ""}));
    EXPECT_EQ(endpointsSent(), (std::vector<std::string>{"signin", "getrandomuser"}));
    EXPECT_EQ(sentTo("getrandomuser"), std::vector<std::string>{"getrandomuser?APIKey=G-KEY&gender=any"});
    ASSERT_NE(indicatorOn(hub()), nullptr);
    EXPECT_EQ(indicatorOn(hub())->indicatorLabel->getString(), "Choosing an awesome opponent for you...");
    store()->reset();  // flushed
    EXPECT_EQ(identity(), (Identity{"9001", "0", "Guest_000042", "G-KEY", ""}));

    advance(1);
    ASSERT_NE(manager()->getActiveChallenge(), nullptr);
    EXPECT_EQ(manager()->getActiveChallenge()->userId, "4242");
}

TEST_F(Hub, WithoutAStoredPushIdEverySigninDrawsANewOneAndStoresNone) {
    signIn("0", "", "", "0");
    http_.on("/api/signin", kite::ScriptedAnswer::failure());
    QVMultiPlayerScene* h = openHub();
    ASSERT_NE(h, nullptr);
    settle();
    http_.clear();
    // Called directly, without the pop-up, so that two sign-ins can be made from one hub. The
    // first one's error dialog is closed before the second starts.
    h->randomSelectionRequestForRandomUser("any");
    settle();
    advance(2);
    harness_->tap(harness_->findFirst<DialogOk>()->okItem);
    advance(2);
    h->randomSelectionRequestForRandomUser("any");
    std::vector<std::string> sent = sentTo("signin");
    ASSERT_EQ(sent.size(), 2u);
    for (const std::string& s : sent) {
        // The id is the last parameter, and 14 is the length of "androidPushId=", so the rest of
        // the string is the id itself: five characters, all digits.
        const std::string id = s.substr(s.rfind("androidPushId=") + 14);
        EXPECT_EQ(id.size(), 5u) << s;
        EXPECT_EQ(id.find_first_not_of("0123456789"), std::string::npos) << s;
    }
    EXPECT_FALSE(store()->has("androidPushId"));
}

struct BadSignin {
    const char* label;
    kite::ScriptedAnswer answer;
};
void PrintTo(const BadSignin& c, std::ostream* os) { *os << c.label; }

class HubGuestSigninFailures : public Hub, public ::testing::WithParamInterface<BadSignin> {};

// A failed sign-in ends the whole chain: the error dialog replaces the indicator, the identity
// stays as signIn left it, and no opponent is asked for.
TEST_P(HubGuestSigninFailures, ShowTheServerErrorAboveEverythingAndStoreNothing) {
    signIn("0", "", "", "0");
    http_.on("/api/signin", GetParam().answer);
    tapRandomOpponent();
    settle();
    advance(1);
    EXPECT_EQ(dialogs(), std::vector<std::string>{"Server error / Unable login to Quorvix server @200000000"});
    ASSERT_EQ(dialogsOn(hub()).size(), 1u);
    EXPECT_EQ(indicatorOn(hub()), nullptr);
    EXPECT_EQ(identity(), (Identity{"0", "", "", "0", ""}));
    EXPECT_EQ(endpointsSent(), std::vector<std::string>{"signin"});
}

// The last two cases look nearly right: user 5 comes without a key, and user "0" has a key but is
// the id that means no account. Both must be refused like a failed transfer.
INSTANTIATE_TEST_SUITE_P(Hub, HubGuestSigninFailures,
                         ::testing::Values(BadSignin{"transfer_failed", kite::ScriptedAnswer::failure()},
                                           BadSignin{"not_JSON", {500, "oops"}},
                                           BadSignin{"no_user", {200, R"({"msg":"Success"})"}},
                                           BadSignin{"user_without_key", {200, R"({"user":{"userId":"5","name":"G"}})"}},
                                           BadSignin{"account_0", {200, R"({"user":{"userId":"0","name":"G","APIKey":"k"}})"}}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(Hub, GuestSigninIsSentEvenWithoutNetworkAndFailsIntoItsDialog) {
    signIn("0", "", "", "0");
    QVMultiPlayerScene* h = openHub();
    ASSERT_NE(h, nullptr);
    http_.clear();
    host_.networkConnected = false;
    // The network check belongs to the pop-up's buttons. This direct call goes past it, so the
    // request is sent and the failure shows as the sign-in's own dialog, not as "Network Error!".
    h->randomSelectionRequestForRandomUser("any");
    EXPECT_EQ(endpointsSent(), std::vector<std::string>{"signin"});
    settle();
    advance(1);
    EXPECT_EQ(dialogs(), std::vector<std::string>{"Server error / Unable login to Quorvix server @200000000"});
}

TEST_F(Hub, SigninAnswerAfterLeavingTheHubIsDroppedWithoutADialogOrAnAccount) {
    signIn("0", "", "", "0");
    http_.on("/api/signin", ScriptedAnswer(200, kGuest).held());
    tapRandomOpponent();
    // The back key is used because the sign-in indicator covers the hub and takes its touches.
    harness_->pressBack();
    advanceSeconds(0.3f);
    ASSERT_NE(screen<QVGameModeScene>(), nullptr);
    http_.releaseAll();
    settle();
    advanceSeconds(0.3f);
    EXPECT_EQ(identity(), (Identity{"0", "", "", "0", ""}));
    EXPECT_TRUE(dialogs().empty());
    // The late answer must not go on to the opponent request either, so the sign-in stays the one
    // call sent.
    EXPECT_EQ(endpointsSent(), std::vector<std::string>{"signin"});
}

}  // namespace
