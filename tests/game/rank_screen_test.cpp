// The ranking screen on the real engine with the generated content: the first list of each
// mode, the request of every term, scope and mode, the rows as received with the player's
// own highlighted ("(Me)" for a guest), the empty list's label, a row without its figure,
// the Facebook pop-up and its flow, the guest sign-in, the server-error dialogs that sign
// out, no network, answers arriving out of order, and the buttons that lead here.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Classes/CommonUtils.h"
#include "Classes/QVChapterCompletedscene.h"
#include "Classes/QVLevelCompletedScene.h"
#include "game/rank_fixture.h"

namespace qvtest {
namespace {

using kite::ScriptedAnswer;

// Both addresses stop right after "filter=", so that withLimit can add the term. Global requests
// leave facebookIds empty.
constexpr const char* kSingleGlobal = "getsingleplayerranking1?APIKey=K1&facebookIds=&country=&filter=";
constexpr const char* kMultiGlobal = "getmultiplayerranking?APIKey=K1&facebookIds=&country=&filter=";

// With "weekly" the address ends in "filter=weekly&limit=10", and with an empty term in
// "filter=&limit=10".
std::string withLimit(const std::string& start, const std::string& filter) { return start + filter + "&limit=10"; }

// The id ends up in the facebookIds parameter, and the order of the calls is the order of the ids
// there.
void addFriend(QVGameManager* m, const std::string& id) {
    kite::StringDict* record = kite::StringDict::create();
    record->set("name", "Friend " + id);
    record->set("id", id);
    m->friends.push(record);
}

// --- First list -------------------------------------------------------------------------

TEST_F(RankTest, OpensOnTheGlobalListOfItsModeWithAnEmptyFilter) {
    // The mode decides three things together: the endpoint, the column title and the member the
    // figure is read from, "score" or "totalWins". A mismatch between them would leave the table
    // without figures.
    struct Case {
        bool multiplayer;
        const char* address;
        const char* valueTitle;
        const char* valueMember;
    } cases[] = {{false, kSingleGlobal, "SCORE", "score"}, {true, kMultiGlobal, "WINS", "totalWins"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.valueTitle);
        http_.clear();
        // "ranking" occurs in the names of both endpoints, so one script serves either mode. The
        // answer is held so that the loading text can be read before the rows arrive.
        http_.on("ranking", ScriptedAnswer(200, usersAnswer({{"5", "1", "Bo", "90"}, {"700", "2", "Ada", "80"}},
                                                            c.valueMember))
                                .held());
        QVRankScene* s = openRanking(c.multiplayer);
        ASSERT_NE(s, nullptr);
        // "get" is a prefix of both ranking endpoints, so an extra request to the other mode's
        // list would fail here too. The filter is empty although the daily button shows as chosen
        // below.
        EXPECT_EQ(sentTo("get"), std::vector<std::string>{withLimit(c.address, "")});
        EXPECT_EQ(indicatorText(s), "Loading global rank list");
        EXPECT_EQ(s->valueColumnLabel->getString(), c.valueTitle);
        EXPECT_EQ(s->valueColumnLabel->getFontName(), "Kronika.ttf");
        // Daily and global show as chosen, the tab of the mode too.
        EXPECT_TRUE(endsWith(restingOf(s->dailyButton), "rankScene/daily_btn_hvr.png"));
        EXPECT_TRUE(endsWith(restingOf(s->weeklyButton), "rankScene/weekly_btn.png"));
        EXPECT_TRUE(endsWith(restingOf(s->globalButton), "rankScene/global_btn_hvr.png"));
        EXPECT_TRUE(endsWith(restingOf(s->friendsButton), "rankScene/frnds_btn.png"));
        EXPECT_TRUE(endsWith(restingOf(s->singlePlayerTab),
                             c.multiplayer ? "rankScene/single_plyr_tab.png" : "rankScene/single_plyr_tab_hvr.png"));
        EXPECT_TRUE(endsWith(restingOf(s->multiplayerTab),
                             c.multiplayer ? "rankScene/multi_plyr_tab_hvr.png" : "rankScene/multi_plyr_tab.png"));
        http_.releaseAll();
        settle();
        advanceSeconds(0.3f);
        EXPECT_EQ(indicatorOn(s), nullptr);
        // Rows in the order received; the player's own on the highlighted strip, no "(Me)"
        // for a Facebook player.
        EXPECT_EQ(shownRows(s), (std::vector<std::string>{"1|Bo|90", "2|Ada|80*"}));
        EXPECT_EQ(noRankingShown(s), "");
        EXPECT_FALSE(s->needToAddBanner());
    }
}

TEST_F(RankTest, GuestsOwnRowReadsMe) {
    signIn("4211", "0", "Guest_004211", kRankKey);
    // Around the player stand another guest and a name that merely begins with "Guest". Only the
    // row whose userId is 4211 may get the "(Me)" and the strip.
    http_.on("ranking", {200, usersAnswer({{"12", "1", "Guest_000012", "3000"},
                                           {"4211", "2", "Guest_004211", "2500"},
                                           {"13", "3", "Guestimate", "10"}})});
    QVRankScene* s = openRanking();
    ASSERT_NE(s, nullptr);
    settle();
    EXPECT_EQ(shownRows(s),
              (std::vector<std::string>{"1|Guest_000012|3000", "2|Guest_004211(Me)|2500*", "3|Guestimate|10"}));
    // The index counts from the top in the order received, so 1 is the player's own row.
    QVRankCell* own = dynamic_cast<QVRankCell*>(s->tableView->cellAtIndex(1));
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(own->nameLabel->getFontName(), "Kronika.ttf");
    EXPECT_EQ(own->getContentSize().height, 42);
    // Rank 81 from the left, the name centred, the value 100 from the right.
    EXPECT_FLOAT_EQ(own->rankLabel->getPositionX(), 81);
    EXPECT_FLOAT_EQ(own->nameLabel->getPositionX(), own->getContentSize().width / 2);
    EXPECT_FLOAT_EQ(own->valueLabel->getPositionX(), own->getContentSize().width - 100);
}

TEST_F(RankTest, LongNamesStayInTheirColumn) {
    signIn("4211", "0", "Guest_004211", kRankKey);
    QVRankCell* cell = QVRankCell::create("9", "100", "Maximilian Fitzgerald-Wellington the Third", "123456");
    ASSERT_NE(cell, nullptr);
    // A long name is shrunk, not cut: its width times its scale has to fit the column, with half a
    // unit allowed for rounding, while the label's text stays complete. A short name keeps scale
    // 1.
    EXPECT_LE(cell->nameLabel->getContentSize().width * cell->nameLabel->getScale(), QVRankCell::kNameRoom + 0.5f);
    EXPECT_EQ(cell->nameLabel->getString(), "Maximilian Fitzgerald-Wellington the Third");
    QVRankCell* shortName = QVRankCell::create("9", "1", "Mia", "5");
    ASSERT_NE(shortName, nullptr);
    EXPECT_FLOAT_EQ(shortName->nameLabel->getScale(), 1);
}

// --- Choices and their requests ---------------------------------------------------------

TEST_F(RankTest, EveryChoiceSendsItsRequest) {
    // The Facebook id 99 is what lets the friends list load without the pop-up, and it closes the
    // list of ids in those requests.
    signIn("700", "99", "Ada", kRankKey);
    addFriend(manager(), "11");
    addFriend(manager(), "22");
    http_.on("ranking", {200, usersAnswer({{"5", "1", "Bo", "90"}})});
    QVRankScene* s = openRanking();
    ASSERT_NE(s, nullptr);
    settle();
    // The steps build on each other. Each tap changes one of term, scope and mode, and the other
    // two must carry over: "friends" still sends weekly, and "multiplayer" then keeps both the
    // friends and weekly. Reordering the steps changes the expected addresses.
    struct Step {
        const char* name;
        kite::Node* (*button)(QVRankScene*);
        std::string address;
        const char* valueTitle;
    } steps[] = {
        {"weekly", [](QVRankScene* r) -> kite::Node* { return r->weeklyButton; },
         withLimit(kSingleGlobal, "weekly"), "SCORE"},
        {"friends", [](QVRankScene* r) -> kite::Node* { return r->friendsButton; },
         "getsingleplayerranking1?APIKey=K1&facebookIds=11,22,99&country=&filter=weekly&limit=10", "SCORE"},
        {"multiplayer", [](QVRankScene* r) -> kite::Node* { return r->multiplayerTab; },
         "getmultiplayerranking?APIKey=K1&facebookIds=11,22,99&country=&filter=weekly&limit=10", "WINS"},
        {"monthly", [](QVRankScene* r) -> kite::Node* { return r->monthlyButton; },
         "getmultiplayerranking?APIKey=K1&facebookIds=11,22,99&country=&filter=monthly&limit=10", "WINS"},
        {"global", [](QVRankScene* r) -> kite::Node* { return r->globalButton; },
         withLimit(kMultiGlobal, "monthly"), "WINS"},
        {"daily", [](QVRankScene* r) -> kite::Node* { return r->dailyButton; }, withLimit(kMultiGlobal, "daily"),
         "WINS"},
        {"single player", [](QVRankScene* r) -> kite::Node* { return r->singlePlayerTab; },
         withLimit(kSingleGlobal, "daily"), "SCORE"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        http_.clear();
        // The request goes out during the tap itself, so it can be compared before any answer is
        // processed.
        harness_->tap(step.button(s));
        EXPECT_EQ(sentTo("get"), std::vector<std::string>{step.address});
        EXPECT_EQ(s->valueColumnLabel->getString(), step.valueTitle);
        settle();
        // Gives the indicator time to go, since it would otherwise catch the next step's tap.
        advanceSeconds(0.3f);
    }
    // The last choices show as chosen.
    EXPECT_TRUE(endsWith(restingOf(s->dailyButton), "rankScene/daily_btn_hvr.png"));
    EXPECT_TRUE(endsWith(restingOf(s->monthlyButton), "rankScene/monthly_btn.png"));
    EXPECT_TRUE(endsWith(restingOf(s->globalButton), "rankScene/global_btn_hvr.png"));
    EXPECT_TRUE(endsWith(restingOf(s->friendsButton), "rankScene/frnds_btn.png"));
    EXPECT_TRUE(endsWith(restingOf(s->singlePlayerTab), "rankScene/single_plyr_tab_hvr.png"));
    EXPECT_TRUE(endsWith(restingOf(s->multiplayerTab), "rankScene/multi_plyr_tab.png"));
}

TEST_F(RankTest, FriendIdsEndWithThePlayersOwn) {
    signIn("700", "99", "Ada", kRankKey);
    // Without friends the player's id stands alone, with no comma before it.
    EXPECT_EQ(QVRankScene::friendIdsParameter(), "99");
    addFriend(manager(), "11");
    addFriend(manager(), "22");
    EXPECT_EQ(QVRankScene::friendIdsParameter(), "11,22,99");
}

// --- What an answer shows ---------------------------------------------------------------

TEST_F(RankTest, EmptyWeeklyListSaysSoWithItsOutline) {
    http_.on("ranking", {200, usersAnswer({{"5", "1", "Bo", "90"}})});
    QVRankScene* s = openRanking();
    ASSERT_NE(s, nullptr);
    settle();
    advanceSeconds(0.3f);  // the indicator has gone and lets taps through
    // Replaces the earlier answer to "ranking": the list is valid but has no rows, which is what
    // brings up the label. The word "weekly" in it follows the chosen term.
    http_.on("ranking", {200, R"({"msg":"","users":[]})"});
    harness_->tap(s->weeklyButton);
    settle();
    advanceSeconds(0.3f);
    // noRankingShown puts "(no outline) " in front when the outline is missing or hidden, so this
    // one comparison covers both nodes.
    EXPECT_EQ(noRankingShown(s), "No weekly ranking available");
    EXPECT_TRUE(shownRows(s).empty());
    // The text has the higher order, so it stands in front of its outline.
    EXPECT_EQ(s->noRankingLabel->getZOrder(), 200);
    EXPECT_EQ(s->noRankingOutline->getZOrder(), 20);
    // The next choice hides it until its own answer.
    http_.on("ranking", ScriptedAnswer(200, usersAnswer({{"5", "1", "Bo", "90"}})).held());
    harness_->tap(s->monthlyButton);
    EXPECT_EQ(noRankingShown(s), "");
    http_.releaseAll();
    settle();
    EXPECT_EQ(shownRows(s), std::vector<std::string>{"1|Bo|90"});
    EXPECT_EQ(noRankingShown(s), "");
}

TEST_F(RankTest, MultiplayerRowWithoutWinsLeavesTheTableEmptyAndSaysNothing) {
    // Multiplayer reads "totalWins", which the first row lacks. The second row is complete, yet it
    // is not shown either: one row without its figure drops the whole list. That is not treated as
    // an empty ranking, so the label stays hidden as well.
    http_.on("ranking", {200, R"({"msg":"","users":[{"userId":"5","rank":"1","name":"Bo","score":"90"},)"
                              R"({"userId":"6","rank":"2","name":"Cy","totalWins":"4"}]})"});
    QVRankScene* s = openRanking(true);
    ASSERT_NE(s, nullptr);
    settle();
    advanceSeconds(0.3f);
    EXPECT_TRUE(shownRows(s).empty());
    EXPECT_TRUE(s->rows.empty());
    EXPECT_EQ(noRankingShown(s), "");
    EXPECT_TRUE(dialogs().empty());
    EXPECT_EQ(indicatorOn(s), nullptr);
}

TEST_F(RankTest, HundredRowsScrollWithoutMissingOne) {
    std::vector<RankRow> rows;
    for (int i = 1; i <= 100; ++i) {
        std::string name = "P";  // appended: GCC 12 misreads "P" + std::to_string(i) as an overlapping copy
        name += std::to_string(i);
        // Row i gets the value 10000 - i, so the first shows 9999 and the last 9900, and a row
        // drawn with another row's data is recognised.
        rows.push_back({std::to_string(1000 + i), std::to_string(i), name, std::to_string(10000 - i)});
    }
    http_.on("ranking", {200, usersAnswer(rows)});
    QVRankScene* s = openRanking();
    ASSERT_NE(s, nullptr);
    settle();
    // The table counts all its rows, while shownRows reads only the cells in use. That is why the
    // ends of the list are checked after scrolling.
    EXPECT_EQ(s->tableView->getNumberOfCells(), 100u);
    EXPECT_EQ(shownRows(s).front(), "1|P1|9999");
    // The directions are easily mixed up: the largest offset brings the last row into view, and
    // the smallest leads back to the first.
    s->tableView->setContentOffset(s->tableView->maxContainerOffset());
    advance(1);
    EXPECT_EQ(shownRows(s).back(), "100|P100|9900");
    s->tableView->setContentOffset(s->tableView->minContainerOffset());
    advance(1);
    EXPECT_EQ(shownRows(s).front(), "1|P1|9999");
}

TEST_F(RankTest, ANewAnswerShowsItsOwnFiguresEvenForTheSamePlayers) {
    http_.on("ranking", {200, usersAnswer({{"5", "1", "Bo", "90"}, {"700", "2", "Ada", "80"}})});
    QVRankScene* s = openRanking();
    ASSERT_NE(s, nullptr);
    settle();
    advanceSeconds(0.3f);
    // Remembered to show by address that the cell is kept across the next answer.
    kite::TableViewCell* bo = s->tableView->cellAtIndex(0);
    // Only Ada's figure differs, 85 instead of 80, so her row must be made again while Bo's may
    // stay.
    http_.on("ranking", {200, usersAnswer({{"5", "1", "Bo", "90"}, {"700", "2", "Ada", "85"}})});
    harness_->tap(s->weeklyButton);
    settle();
    advanceSeconds(0.3f);
    EXPECT_EQ(shownRows(s), (std::vector<std::string>{"1|Bo|90", "2|Ada|85*"}));
    EXPECT_EQ(s->tableView->cellAtIndex(0), bo);  // an unchanged row is not made again
    // The same row after the player became someone else: the highlight follows the player.
    signIn("5", "1000123", "Bo", kRankKey);
    // The rows equal those of the previous answer and only the signed-in player has changed.
    // Reusing cells by their text alone would leave the strip on Ada, so who owns a row must count
    // in that decision too.
    http_.on("ranking", {200, usersAnswer({{"5", "1", "Bo", "90"}, {"700", "2", "Ada", "85"}})});
    harness_->tap(s->monthlyButton);
    settle();
    EXPECT_EQ(shownRows(s), (std::vector<std::string>{"1|Bo|90*", "2|Ada|85"}));
}

// --- Answers out of order ---------------------------------------------------------------

TEST_F(RankTest, OnlyTheAnswerToTheLatestChoiceIsShown) {
    http_.on("ranking", {200, usersAnswer({{"5", "1", "Daily", "1"}})});
    QVRankScene* s = openRanking();
    ASSERT_NE(s, nullptr);
    settle();
    for (bool laterFirst : {true, false}) {
        SCOPED_TRACE(laterFirst ? "the later answer first" : "in order");
        http_.clear();
        http_.clearScript();
        // Both requests go to the same endpoint, so the scripts are told apart by the term in the
        // address.
        http_.on("filter=weekly", ScriptedAnswer(200, usersAnswer({{"5", "1", "Weekly", "7"}})).held());
        http_.on("filter=monthly", ScriptedAnswer(200, usersAnswer({{"5", "1", "Monthly", "30"}})).held());
        // The indicator of the first choice keeps taps away, but a choice can still be
        // made while another is on its way (a guest sign-in or the friend list completing).
        s->goToloadtermBasedRanklist(s->weeklyButton);
        s->goToloadtermBasedRanklist(s->monthlyButton);
        // The held answers are listed in the order the requests were sent: 0 is weekly, 1 is
        // monthly.
        const std::vector<std::size_t> held = http_.held();
        ASSERT_EQ(held.size(), 2u);
        // Cleared in each round, so that the count of "dropped" lines below covers this round
        // only.
        clearLog();
        http_.release(laterFirst ? held[1] : held[0]);
        advance(2);
        http_.release(laterFirst ? held[0] : held[1]);
        settle();
        // Monthly was chosen last and wins in either order. In the first round the weekly answer
        // arrives after the rows are shown and must not replace them; in the second it arrives
        // first and must not be taken for the awaited one.
        EXPECT_EQ(shownRows(s), std::vector<std::string>{"1|Monthly|30"});
        EXPECT_EQ(s->term, "monthly");
        // Exactly one answer is discarded, so the monthly one was not dropped along with the
        // weekly one.
        EXPECT_EQ(logLinesWith("dropped").size(), 1u);
        advanceSeconds(0.3f);
        EXPECT_EQ(indicatorOn(s), nullptr);
    }
    // An earlier failure arriving late shows no server error either.
    http_.clearScript();
    // The weekly failure is held back until the daily list has been shown. Treated as current, it
    // would open the server-error dialog, whose OK signs the player out.
    http_.on("filter=weekly", ScriptedAnswer::failure().held());
    http_.on("filter=daily", {200, usersAnswer({{"5", "1", "Daily", "1"}})});
    s->goToloadtermBasedRanklist(s->weeklyButton);
    s->goToloadtermBasedRanklist(s->dailyButton);
    settle();
    http_.releaseAll();
    settle();
    EXPECT_TRUE(dialogs().empty());
    EXPECT_EQ(shownRows(s), std::vector<std::string>{"1|Daily|1"});
}

// --- Facebook pop-up --------------------------------------------------------------------

TEST_F(RankTest, FriendsWithoutAFacebookLinkShowThePopupInsteadOfARequest) {
    // Both "0" and an empty id mean that no Facebook account is linked.
    for (const char* facebookId : {"0", ""}) {
        SCOPED_TRACE(facebookId);
        signIn("700", facebookId, "Ada", kRankKey);
        http_.on("ranking", {200, usersAnswer({{"5", "1", "Bo", "90"}})});
        QVRankScene* s = openRanking();
        ASSERT_NE(s, nullptr);
        settle();
        http_.clear();
        harness_->tap(s->friendsButton);
        settle();
        // The pop-up takes the place of the friends request, so nothing may be sent before the
        // player has decided.
        EXPECT_TRUE(http_.requests().empty());
        ASSERT_NE(s->facebookPopup, nullptr);
        EXPECT_EQ(s->facebookPopup->getZOrder(), 111);
        EXPECT_TRUE(endsWith(pictureOf(s->facebookPopup->popupSprite), "rankScene/fb_popup.png"));
        EXPECT_TRUE(endsWith(restingOf(s->facebookPopup->firstButton), "rankScene/fb_btn.png"));
        EXPECT_EQ(s->facebookPopup->secondButton, nullptr);
        // Closing it goes back to the global tab without a request.
        harness_->tap(s->facebookPopup->closeButton);
        advance(2);
        // The screen has to forget its pointer when the pop-up closes, as it would otherwise refer
        // to a dialog that is no longer there.
        EXPECT_EQ(s->facebookPopup, nullptr);
        EXPECT_EQ(harness_->findFirst<QVDialog>(), nullptr);
        EXPECT_TRUE(s->isGlobal);
        EXPECT_TRUE(endsWith(restingOf(s->globalButton), "rankScene/global_btn_hvr.png"));
        // The global list was already loaded before the friends tab was tapped, so going back to
        // it needs no new request. The signed-out case below differs in this.
        EXPECT_TRUE(http_.requests().empty());
    }
}

TEST_F(RankTest, SignedOutPlayerSeesThePopupAndClosingItLoadsTheGlobalList) {
    signIn("0", "", "", "0");
    http_.on("ranking", {200, usersAnswer({{"5", "1", "Bo", "90"}})});
    QVRankScene* s = openRanking(true);
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(http_.requests().empty());
    ASSERT_NE(s->facebookPopup, nullptr);
    EXPECT_FALSE(s->isGlobal);
    // No list has been loaded yet. The screen opens on the friends tab with the pop-up over it and
    // remembers that the global list is still owed, and this is what makes closing the pop-up send
    // a request.
    EXPECT_TRUE(s->pendingGlobalLoad);
    EXPECT_TRUE(endsWith(restingOf(s->friendsButton), "rankScene/frnds_btn_hvr.png"));
    EXPECT_TRUE(endsWith(restingOf(s->globalButton), "rankScene/global_btn.png"));
    harness_->tap(s->facebookPopup->closeButton);
    settle();
    // The list is requested for the mode the screen was opened in, with the signed-out key "0"
    // sent as it is.
    EXPECT_EQ(sentTo("get"), std::vector<std::string>{"getmultiplayerranking?APIKey=0&facebookIds=&country=&filter=&limit=10"});
    EXPECT_FALSE(s->pendingGlobalLoad);
    EXPECT_TRUE(s->isGlobal);
}

TEST_F(RankTest, TheFacebookFlowsEnds) {
    // Opening signed out leaves the first list still to load, the state that the cancelled login
    // below starts from.
    signIn("0", "", "", "0");
    QVRankScene* s = openRanking(true);
    ASSERT_NE(s, nullptr);
    // A cancelled login with the first list still to load: the single-player list, whatever the mode.
    http_.on("ranking", {200, usersAnswer({{"5", "1", "Bo", "90"}})});
    ActivtyIndicator::activityIndicatorOnScene("Checking with Facebook..");
    // Called directly, in place of a login that the player breaks off. It has to remove the
    // waiting indicator from the scene and load the list that is still owed.
    s->FacebookCancel();
    EXPECT_EQ(sentTo("get"), std::vector<std::string>{"getsingleplayerranking1?APIKey=0&facebookIds=&country=&filter=&limit=10"});
    EXPECT_EQ(indicatorOn(s->getParent()), nullptr);
    EXPECT_TRUE(s->isGlobal);
    EXPECT_FALSE(s->pendingGlobalLoad);
    settle();
    // The friend list arrived: the list of the tab shown, with no term.
    signIn("700", "99", "Ada", kRankKey);
    addFriend(manager(), "11");
    http_.clear();
    // The cancel switched to the global tab, so the friends tab is restored by hand before the
    // friend list completes.
    s->isGlobal = false;
    s->onCompleteLoadingFriendList();
    // The mode is multiplayer again, although the cancel requested the single-player list: the
    // screen's own mode was not changed by it. The ids are the friend's 11 followed by the
    // player's 99.
    EXPECT_EQ(sentTo("get"), std::vector<std::string>{"getmultiplayerranking?APIKey=K1&facebookIds=11,99&country=&filter=&limit=10"});
    EXPECT_EQ(indicatorText(s), "Loading Friends Rank list");
    settle();
}

// --- Failures ---------------------------------------------------------------------------

TEST_F(RankTest, ServerErrorsSignOutWhenAcknowledged) {
    // A failed transfer and an unreadable answer share the words "Failed to load", while an
    // expired session says "Failed to fetch". All three end in the same sign-out.
    struct Case {
        const char* name;
        ScriptedAnswer answer;
        const char* dialog;
    } cases[] = {
        {"failed transfer", ScriptedAnswer::failure(), "Server Error! / Failed to load rank list for you   @20000"},
        {"not JSON", {200, "<html>"}, "Server Error! / Failed to load rank list for you   @20000"},
        {"session out", {200, R"({"msg":"APIKey session out!!!"})"},
         "Server Error! / Failed to fetch rank list for you   @20000"},
    };
    int facebookLogouts = 0;
    QVGameManager::facebookLoginOut = [&facebookLogouts] { ++facebookLogouts; };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each round ends signed out and without friends, so both are set up again.
        signIn("700", "1000123", "Ada", kRankKey);
        addFriend(manager(), "11");
        http_.on("ranking", c.answer);
        QVRankScene* s = openRanking();
        ASSERT_NE(s, nullptr);
        settle();
        EXPECT_EQ(dialogs(), std::vector<std::string>{c.dialog});
        EXPECT_EQ(indicatorOn(s), nullptr);
        EXPECT_EQ(identity().key, kRankKey);  // nothing happens before OK
        // The counter runs across the rounds, so each one checks that it grew by exactly one.
        const int before = facebookLogouts;
        harness_->tap(harness_->findFirst<DialogOk>()->okItem);
        // Leaves time for the ranking screen to be popped before the screen below is looked up.
        advanceSeconds(0.5f);
        EXPECT_EQ(facebookLogouts, before + 1);
        EXPECT_EQ(identity(), (Identity{"0", "", "", "0", ""}));
        EXPECT_TRUE(manager()->friends.empty());
        EXPECT_NE(screen<QVGameModeScene>(), nullptr);  // back to the screen below
    }
    QVGameManager::facebookLoginOut = nullptr;
}

TEST_F(RankTest, UnknownKeyMakesAGuestSilentlyAndReloadsTheGlobalList) {
    addFriend(manager(), "11");
    http_.on("ranking", {200, R"({"msg":"Invalid APIKey"})"});
    // Held, so that the cleared friends, the request and the stored name can be checked before the
    // new account arrives.
    http_.on("signin", ScriptedAnswer(200, R"({"user":{"userId":"4211","name":"Guest_004211","APIKey":"G7"}})").held());
    QVRankScene* s = openRanking(true);
    ASSERT_NE(s, nullptr);
    finishPendingRequests();
    EXPECT_TRUE(manager()->friends.empty());
    ASSERT_EQ(sentTo("signin").size(), 1u);
    const std::string signin = sentTo("signin").front();
    // The guest name is random here, so the expected address is built from the name the manager
    // kept. Further down only its "Guest_" beginning is checked.
    EXPECT_EQ(signin, "signin?userId=&facebookId=&gender=&name=" + manager()->username +
                          "&facebookThumbnail=&iosPushId=58206");
    EXPECT_EQ(store()->getString("userName"), manager()->username);
    EXPECT_EQ(manager()->username.rfind("Guest_", 0), 0u);
    // Forgets the recorded requests but not the held sign-in answer, which is released two lines
    // further on.
    http_.clear();
    http_.on("ranking", {200, usersAnswer({{"4211", "1", "Guest_004211", "3"}}, "totalWins")});
    http_.releaseAll();
    settle();
    EXPECT_EQ(identity(), (Identity{"4211", "0", "Guest_004211", "G7", ""}));
    // The reload uses the new key G7 and keeps the multiplayer mode, again with an empty filter.
    EXPECT_EQ(sentTo("get"), std::vector<std::string>{"getmultiplayerranking?APIKey=G7&facebookIds=&country=&filter=&limit=10"});
    EXPECT_EQ(shownRows(s), std::vector<std::string>{"1|Guest_004211(Me)|3*"});
    EXPECT_TRUE(dialogs().empty());

    // A sign-in that fails says so, above everything.
    http_.clear();
    // The same rejection once more, now with a sign-in answer that cannot be read.
    http_.on("ranking", {200, R"({"msg":"Invalid APIKey"})"});
    http_.on("signin", {200, "nope"});
    advanceSeconds(0.3f);
    harness_->tap(s->weeklyButton);
    settle();
    // The order is far above the 20000 of the other dialogs, which keeps this one in front of
    // them.
    EXPECT_EQ(dialogs(), std::vector<std::string>{"Server error / Unable login to Quorvix server @200000000"});
    // A failed sign-in leaves the identity as it was, so the guest still holds G7 although the
    // server rejected that key.
    EXPECT_EQ(identity().key, "G7");
}

TEST_F(RankTest, WithoutNetworkTheScreenSaysSoAndLeaves) {
    // Cut before the screen opens, so the very first load meets it. OK then leads back to the
    // game-mode screen.
    host_.networkConnected = false;
    QVRankScene* s = openRanking();
    ASSERT_NE(s, nullptr);
    advance(3);
    EXPECT_TRUE(http_.requests().empty());
    EXPECT_EQ(dialogs(), std::vector<std::string>{"Network Error! / No Network connection @20000"});
    harness_->tap(harness_->findFirst<DialogOk>()->okItem);
    advanceSeconds(0.5f);
    EXPECT_NE(screen<QVGameModeScene>(), nullptr);
}

TEST_F(RankTest, LosingTheNetworkStopsTheChoices) {
    http_.on("ranking", {200, usersAnswer({{"5", "1", "Bo", "90"}})});
    QVRankScene* s = openRanking();
    ASSERT_NE(s, nullptr);
    settle();
    host_.networkConnected = false;
    http_.clear();
    harness_->tap(s->weeklyButton);
    advance(3);
    EXPECT_TRUE(http_.requests().empty());
    // The refused tap must not change the choice either: the term stays the one whose list is
    // still shown. It is "daily" even though the first request carried an empty filter.
    EXPECT_EQ(s->term, "daily");
    EXPECT_EQ(dialogs(), std::vector<std::string>{"Network Error! / No Network connection @20000"});
}

// --- Leaving ----------------------------------------------------------------------------

TEST_F(RankTest, BackKeyAndHome) {
    // Held, so that the player leaves while the first list is still on its way.
    http_.on("ranking", ScriptedAnswer(200, usersAnswer({{"5", "1", "Bo", "90"}})).held());
    QVRankScene* s = openRanking();
    ASSERT_NE(s, nullptr);
    harness_->pressBack();
    advanceSeconds(0.5f);
    EXPECT_NE(screen<QVGameModeScene>(), nullptr);
    http_.releaseAll();
    settle();  // an answer after leaving shows nothing anywhere
    EXPECT_TRUE(dialogs().empty());

    http_.on("ranking", {200, usersAnswer({{"5", "1", "Bo", "90"}})});
    s = openRanking();
    ASSERT_NE(s, nullptr);
    settle();
    // Clears the host calls of the set-up, so that the one event counted below comes from the home
    // button.
    host_.clear();
    harness_->tap(s->homeButton);
    advanceSeconds(0.5f);
    EXPECT_NE(screen<QVGameModeScene>(), nullptr);
    EXPECT_EQ(host_.count("logFlurryEventWithParameter"), 1u);
}

// --- The buttons that lead here ---------------------------------------------------------

TEST_F(RankTest, LevelAndChapterCompletedLeaderboardButtonsOpenIt) {
    http_.on("ranking", {200, usersAnswer({{"5", "1", "Bo", "90"}})});
    manager()->isMultiplayer = false;
    // The completion screens belong to a chapter and a level, so both are set before either screen
    // is built.
    manager()->setCurrentChapter("Addition");
    manager()->currentLevel = 2;
    for (int which = 0; which < 2; ++which) {
        SCOPED_TRACE(which == 0 ? "level completed" : "chapter completed");
        kite::Scene* scene = which == 0 ? QVLevelCompletedScene::scene(500, 5, 5) : QVChapterCompletedscene::scene();
        ASSERT_NE(scene, nullptr);
        replaceScreenWithoutTransition(scene);
        advanceSeconds(0.3f);
        // Lets the requests of the completion screen finish, so that none is pending when the
        // button is tapped.
        settle();
        // Both screens can be looked up as QVCompletionScene, which holds the leaderboard button,
        // so one tap serves the two rounds.
        auto* done = screen<QVCompletionScene>();
        ASSERT_NE(done, nullptr);
        clearLog();
        harness_->tap(done->leaderboardItem);
        advanceSeconds(0.5f);
        EXPECT_TRUE(logLinesWith("not available yet").empty());
        QVRankScene* rank = screen<QVRankScene>();
        ASSERT_NE(rank, nullptr);
        EXPECT_FALSE(rank->rankMultiplayer);
        settle();
    }
}

TEST_F(RankTest, LevelCompletedHandsTheSumOfBestScoresToTheCheck) {
    manager()->setCurrentChapter("Addition");
    manager()->chapters[3].levels[7].score = 700;  // another chapter counts too
    // savedScoreTotal works on what was saved, so the 700 has to be written before it can be
    // counted.
    ASSERT_TRUE(manager()->saveLevelData());
    int total = 0;
    ASSERT_TRUE(QVLevelCompletedScene::savedScoreTotal(total));
    EXPECT_EQ(total, 700);
    manager()->currentLevel = 2;
    http_.on("getsingleplayerranking1", {200, R"({"msg":"No Ranking Available!!!"})"});
    http_.on("savesingleplayerdetails", {200, R"({"msg":"Success"})"});
    // This level brings 1200 points, and together with the saved 700 the submission must carry
    // 1900. Sending the level's score alone would give 1200.
    kite::Scene* scene = QVLevelCompletedScene::scene(1200, 8, 2);
    ASSERT_NE(scene, nullptr);
    replaceScreenWithoutTransition(scene);
    settle();
    // This is the manager's own check, monthly and without a limit, and not the ranking screen's
    // request.
    EXPECT_EQ(sentTo("get"), std::vector<std::string>{"getsingleplayerranking1?APIKey=K1&facebookIds=&country=&filter=monthly"});
    EXPECT_EQ(sentTo("save"), std::vector<std::string>{"savesingleplayerdetails?APIKey=K1&score=1900"});
    EXPECT_TRUE(dialogs().empty());
}

}  // namespace
}  // namespace qvtest
