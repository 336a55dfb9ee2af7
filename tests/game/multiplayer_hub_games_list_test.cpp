// The games list inside the real hub, fed by real poll answers through the scripted
// transport: the five row kinds and the order they are decided in, what each row shows,
// taps ignored while a poll runs, play and accept, poke with its "limit", decline and
// discard with every answer ("errorCode" 1 included), the 20-second poll while on stage,
// the signed-out list with no timer, offline, and the session-expired sign-out.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "menu/MenuItem.h"
#include "render/Sprite.h"
#include "services/Audio.h"

#include "Classes/Challenge.h"
#include "Classes/MenuItems.h"
#include "Classes/QVKeys.h"
#include "Classes/QVResultScreen.h"
#include "Classes/QVShopScreen.h"
#include "Classes/ScrollableMenu.h"
#include "game/multiplayer_hub_fixture.h"

using namespace kite;
using qvtest::endsWith;
using qvtest::gamesAnswer;
using qvtest::HubTest;
using qvtest::PolledGame;
using qvtest::pictureOf;
using qvtest::restingPictureOf;

namespace {

// A game of each kind against opponent id, as the server lists it.
PolledGame playerTurn(const std::string& id) { return PolledGame{.userId = id, .turnId = "700"}; }
// The null previousChallengeId is what makes this row a new challenge. The value is raw JSON, so
// it goes out without quotes. The turn stays with "700", the signed-in player, because a turn held
// by the opponent would make the row a waiting one.
PolledGame newChallenge(const std::string& id) {
    return PolledGame{.userId = id, .turnId = "700", .previous = "null"};
}
// The turn belongs to the opponent when turnId equals userId, so both fields take the same id.
PolledGame opponentTurn(const std::string& id) { return PolledGame{.userId = id, .turnId = id}; }
// A status of "0" marks a decline. The turn stays with the player, so the decline alone decides
// the kind of this row.
PolledGame opponentDeclined(const std::string& id) {
    return PolledGame{.userId = id, .turnId = "700", .opponentStatus = "0"};
}
// Mirrors opponentDeclined with the other status field: here the signed-in player is the one who
// declined.
PolledGame playerDeclined(const std::string& id) {
    return PolledGame{.userId = id, .turnId = "700", .userStatus = "0"};
}

// Base of the tests below. A test scripts the answers, opens the hub through showGames(), finds a
// row by its opponent's id and then checks what was sent, logged, played and shown since.
class GamesList : public HubTest {
protected:
    // The hub showing these games, settled, with nothing sent since.
    QVGameProgressScene* showGames(const std::vector<PolledGame>& games) {
        // Scripted before the hub opens, because the list polls as soon as it comes on stage.
        http_.on("/api/getgames", {200, gamesAnswer(games)});
        if (!openHub()) return nullptr;
        settle();
        // Cleared after settling, so the entry poll and the requests for row pictures do not count
        // in a test's exact lists of requests, events and sounds. The scripted answers stay in
        // force for later polls.
        http_.clear();
        host_.clear();
        Audio::get()->clearPlayed();
        return list();
    }
    // Searches the rows the table has in use and returns nullptr when none is against this
    // opponent. Tests that go straight on to the row's members rely on the game being in the last
    // answer.
    GameProgressCell* cellFor(const std::string& userId) const {
        for (GameProgressCell* c : cells())
            if (c->userId == userId) return c;
        return nullptr;
    }
    // The labels of a row that show, in the order they were added.
    static std::vector<std::string> shownTexts(GameProgressCell* cell) {
        // Looks at direct children alone, so a label nested inside a button or picture is not
        // reported. Hidden labels are skipped, which is how a row kind that hides the score is
        // told from one that shows it.
        std::vector<std::string> out;
        for (Node* n : cell->getChildren())
            if (auto* l = dynamic_cast<Label*>(n); l && l->isVisible()) out.push_back(l->getString());
        return out;
    }
    // Reads the resting image even when the button is disabled: a row the player declined still
    // reports play_sml_btn.png, and its disabled image is checked separately.
    static std::string mainPicture(GameProgressCell* cell) {
        return restingPictureOf(dynamic_cast<MenuItemSprite*>(cell->mainButton));
    }
    // Counts since the last clearPlayed(). The cast to int lets the count be compared with a plain
    // literal without a signedness warning.
    static int soundsPlayed() { return static_cast<int>(Audio::get()->played().size()); }
};

// ---- Row kinds ------------------------------------------------------------------------

struct KindCase {
    // Becomes the last part of the test's name, so it must be unique in the suite and hold nothing
    // but letters, digits and underscores.
    const char* label;
    PolledGame game;
    GameRowKind kind;
    // The end of the picture's path, compared with endsWith() so that the folder the content was
    // generated in does not matter.
    const char* mainPicture;
    // Visible labels in child order. A row with the right texts added in another order fails the
    // comparison.
    std::vector<std::string> texts;
    bool discardShown;
    // Whether the main button is enabled. It is off for a challenge the player declined and on for
    // the other kinds.
    bool mainWorks;
};
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// KindCase. Without it a failure would print the struct as raw bytes.
void PrintTo(const KindCase& c, std::ostream* os) { *os << c.label; }

class RowKinds : public GamesList, public ::testing::WithParamInterface<KindCase> {};

TEST_P(RowKinds, AreDecidedInOrderAndShowTheirButtonAndTexts) {
    const KindCase& c = GetParam();
    PolledGame g = c.game;
    // The expected texts spell out this name and score, so they are set here and do not depend on
    // the defaults of PolledGame.
    g.name = "Bo";
    g.win = "3";
    g.loss = "4";
    ASSERT_NE(showGames({g}), nullptr);
    // Fatal, because the next line indexes the first row.
    ASSERT_EQ(cells().size(), 1u);
    GameProgressCell* cell = cells()[0];
    EXPECT_EQ(cell->kind, c.kind);
    EXPECT_EQ(cell->userId, g.userId);
    EXPECT_EQ(cell->gameProgressScene, list());
    EXPECT_TRUE(endsWith(mainPicture(cell), c.mainPicture)) << mainPicture(cell);
    EXPECT_EQ(shownTexts(cell), c.texts);
    EXPECT_EQ(cell->discardButton->isVisible(), c.discardShown);
    EXPECT_EQ(cell->mainButton->isEnabled(), c.mainWorks);
    EXPECT_TRUE(endsWith(pictureOf(cell->rowPicture), "GameProgressscene/colm1.png"));
    // The game names a thumbnail address, but this test scripts no answer for it, so the bundled
    // picture is still the one expected.
    EXPECT_TRUE(endsWith(pictureOf(cell->profilePicture), "GameProgressscene/img_thumb.png"));
    EXPECT_EQ(cell->getContentSize(), Size(768, 150));
    EXPECT_EQ(cell->buttons->getTouchPriority(), -10);
    EXPECT_EQ(cell->buttons->getZOrder(), 9);
}

// Together the cases pin the order of decision: opponentStatus "0", then userStatus "0", then
// turnId equal to the opponent's id, then a null previousChallengeId, and otherwise the player's
// turn. For example, userStatus "0" with turnId "42" and a null previous id matches three of these
// tests, and the decline wins because it is looked at before the other two.
INSTANTIATE_TEST_SUITE_P(
    GamesList, RowKinds,
    ::testing::Values(
        KindCase{"player_turn", playerTurn("42"), GameRowKind::PlayerTurn, "GameProgressscene/play_sml_btn.png",
                 {"Bo", "Me", "3", ":", "4"}, false, true},
        KindCase{"new_challenge", newChallenge("42"), GameRowKind::NewChallenge, "GameProgressscene/accept_btn.png",
                 {"Bo", "New Challenge"}, true, true},
        KindCase{"opponent_turn", opponentTurn("42"), GameRowKind::OpponentTurn, "GameProgressscene/waitng_btn.png",
                 {"Bo", "Me", "3", ":", "4"}, false, true},
        // Waiting wins over a new challenge.
        KindCase{"opponent_turn_without_previous",
                 PolledGame{.userId = "42", .turnId = "42", .previous = "null"}, GameRowKind::OpponentTurn,
                 "GameProgressscene/waitng_btn.png", {"Bo", "Me", "3", ":", "4"}, false, true},
        KindCase{"opponent_declined", opponentDeclined("42"), GameRowKind::OpponentDeclined,
                 "GameProgressscene/deiscard_btn.png", {"Bo", "Me", "Opponent declined"}, false, true},
        // The opponent's decline is looked at first.
        KindCase{"both_declined", PolledGame{.userId = "42", .turnId = "42", .userStatus = "0", .opponentStatus = "0"},
                 GameRowKind::OpponentDeclined, "GameProgressscene/deiscard_btn.png",
                 {"Bo", "Me", "Opponent declined"}, false, true},
        KindCase{"player_declined", playerDeclined("42"), GameRowKind::PlayerDeclined,
                 "GameProgressscene/play_sml_btn.png", {"Bo", "Me", "challenge  declined"}, false, false},
        // A decline comes before whose turn it is.
        KindCase{"player_declined_on_opponent_turn",
                 PolledGame{.userId = "42", .turnId = "42", .previous = "null", .userStatus = "0"},
                 GameRowKind::PlayerDeclined, "GameProgressscene/play_sml_btn.png",
                 {"Bo", "Me", "challenge  declined"}, false, false}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(GamesList, RowsFollowTheServerOrderAndLongNamesAreCut) {
    PolledGame longName = playerTurn("1");
    // 26 letters. The row keeps the first 20, up to "t", and adds three dots.
    longName.name = "Abcdefghijklmnopqrstuvwxyz";
    ASSERT_NE(showGames({longName, newChallenge("2"), opponentTurn("3"), opponentDeclined("4"), playerDeclined("5")}),
              nullptr);
    std::vector<std::string> ids;
    std::vector<GameRowKind> kinds;
    for (GameProgressCell* c : cells()) {
        ids.push_back(c->userId);
        kinds.push_back(c->kind);
    }
    // The ids and kinds are gathered in one pass and compared as whole lists, so a swapped, lost
    // or repeated row shows in the failure message.
    EXPECT_EQ(ids, (std::vector<std::string>{"1", "2", "3", "4", "5"}));
    EXPECT_EQ(kinds, (std::vector<GameRowKind>{GameRowKind::PlayerTurn, GameRowKind::NewChallenge,
                                               GameRowKind::OpponentTurn, GameRowKind::OpponentDeclined,
                                               GameRowKind::PlayerDeclined}));
    EXPECT_EQ(cellFor("1")->nameLabel->getString(), "Abcdefghijklmnopqrst...");
    // The first row at the top of the list.
    EXPECT_GT(cellFor("1")->getPositionY(), cellFor("2")->getPositionY());
    EXPECT_EQ(list()->rows.size(), 5u);
    // The poll that filled the list has to be over, since rows ignore taps while it is refreshing.
    EXPECT_FALSE(list()->isRefreshing());
}

TEST_F(GamesList, EachPollShowsTheGamesAsTheyAreNow) {
    ASSERT_NE(showGames({playerTurn("1"), playerTurn("2"), newChallenge("3")}), nullptr);
    // Kept across the poll to show that the row object is reused. If a refresh destroyed and
    // rebuilt its rows, this pointer would dangle in the checks below.
    GameProgressCell* first = cellFor("1");
    PolledGame moreWins = playerTurn("1");
    moreWins.win = "12";
    moreWins.name = "Bo Renamed";
    PolledGame nowWaiting = opponentTurn("2");
    http_.on("/api/getgames", {200, gamesAnswer({moreWins, nowWaiting})});
    // Advancing by the poll interval makes the timer send the request; settle() then delivers the
    // answer. Both are needed before the rows can be looked at.
    advanceSeconds(QVGameProgressScene::kPollSeconds);
    settle();
    // Three games became two: game 3 is absent from the new answer, so its row must go, while game
    // 2 changes kind in place.
    ASSERT_EQ(cells().size(), 2u);
    EXPECT_EQ(cellFor("3"), nullptr);
    EXPECT_EQ(cellFor("1"), first);  // the same row, its texts drawn again
    EXPECT_EQ(shownTexts(first), (std::vector<std::string>{"Bo Renamed", "Me", "12", ":", "4"}));
    ASSERT_NE(cellFor("2"), nullptr);
    EXPECT_EQ(cellFor("2")->kind, GameRowKind::OpponentTurn);
    EXPECT_TRUE(endsWith(mainPicture(cellFor("2")), "GameProgressscene/waitng_btn.png"));
    // Every row shows its own counts, shared pictures or not.
    http_.on("/api/getgames", {200, gamesAnswer({playerTurn("4"), moreWins})});
    advanceSeconds(QVGameProgressScene::kPollSeconds);
    settle();
    // The two rows differ in wins, 3 against 12, and agree in losses, 4 and 4. A count drawn into
    // a picture shared between rows would show up as the wrong number in one of them.
    EXPECT_EQ(shownTexts(cellFor("4")), (std::vector<std::string>{"Bo", "Me", "3", ":", "4"}));
    EXPECT_EQ(shownTexts(cellFor("1")), (std::vector<std::string>{"Bo Renamed", "Me", "12", ":", "4"}));
    // A text drawn once keeps its size wherever it is shown.
    EXPECT_EQ(cellFor("4")->lossLabel->getContentSize(), cellFor("1")->lossLabel->getContentSize());
    // Guards the comparison above, which two empty labels would also pass.
    EXPECT_GT(cellFor("4")->lossLabel->getContentSize().width, 0);
}

TEST_F(GamesList, PlayerDeclinedRowHasNoWorkingButton) {
    ASSERT_NE(showGames({playerDeclined("5")}), nullptr);
    harness_->tap(cellFor("5")->mainButton);
    // Long enough for a screen change to finish, so a tap that wrongly opened a game would be
    // caught by the screen check.
    advanceSeconds(0.3f);
    EXPECT_TRUE(http_.requests().empty());
    EXPECT_TRUE(events().empty());
    EXPECT_NE(screen<QVMultiPlayerScene>(), nullptr);
    EXPECT_TRUE(endsWith(pictureOf(dynamic_cast<MenuItemSprite*>(cellFor("5")->mainButton)->getDisabledImage()),
                         "GameProgressscene/play_sml_btn_disable.png"));
}

// ---- Play and accept ----------------------------------------------------------------------

TEST_F(GamesList, PlayAndAcceptOpenTheResultScreenWithTheRowsGame) {
    for (bool accept : {false, true}) {
        SCOPED_TRACE(accept ? "accept" : "play");
        // The row to be tapped stands second, behind a waiting game, so code that took the first
        // game instead of the tapped row's would pick opponent 3 and fail.
        ASSERT_NE(showGames({opponentTurn("3"), accept ? newChallenge("42") : playerTurn("42")}), nullptr);
        // The round before leaves this true, so it is reset to prove that this tap sets it.
        manager()->randomGame = false;
        GameProgressCell* cell = cellFor("42");
        ASSERT_NE(cell, nullptr);
        harness_->tap(cell->mainButton);
        // Checked for null first, because the comparison below would also hold if both pointers
        // were null.
        ASSERT_NE(manager()->getActiveChallenge(), nullptr);
        EXPECT_EQ(manager()->getActiveChallenge(), manager()->getChallengeForUserId("42"));
        EXPECT_TRUE(manager()->randomGame);
        EXPECT_EQ(events(), std::vector<std::string>{accept ? "Accept - Multiplayer" : "Play - Multiplayer"});
        EXPECT_EQ(soundsPlayed(), 2);  // the button's and the row's own
        // The active challenge is set at the tap, but the result screen is on stage only after the
        // transition has run.
        advanceSeconds(0.3f);
        EXPECT_NE(screen<QVResultScreen>(), nullptr);
    }
}

TEST_F(GamesList, TapsAreIgnoredWhileAPollRuns) {
    ASSERT_NE(showGames({playerTurn("1"), newChallenge("2"), opponentTurn("3"), opponentDeclined("4")}), nullptr);
    // Remembered so the check after the taps can tell that play and accept left the choice of game
    // alone.
    Challenge* before = manager()->getActiveChallenge();
    // Held back so that the poll stays unanswered for as long as the taps take.
    http_.on("/api/getgames", ScriptedAnswer(200, gamesAnswer({playerTurn("1"), newChallenge("2"), opponentTurn("3"),
                                                               opponentDeclined("4")}))
                                  .held());
    // A poll the player waits for (a discard's, or one over the offline text; the timer's
    // over rows that are up to date runs quietly).
    manager()->updateChallengeList(list());
    advance(1);
    ASSERT_EQ(http_.held().size(), 1u);
    ASSERT_TRUE(list()->isRefreshing());
    EXPECT_EQ(list()->statusLabel->getString(), "Refreshing Games....");
    EXPECT_TRUE(list()->statusOutline->isVisible());
    // Forgets the poll's own request, so whatever is recorded from here on comes from the taps.
    // The held answer survives this and is released further down.
    http_.clear();
    host_.clear();
    Audio::get()->clearPlayed();
    // Four main buttons cover play, accept, poke and decline, and the discard button below makes
    // five taps. The single event comes from row 4's main button; a discard button logs nothing.
    for (const char* id : {"1", "2", "3", "4"}) harness_->tap(cellFor(id)->mainButton);
    harness_->tap(cellFor("2")->discardButton);
    advanceSeconds(0.3f);
    EXPECT_TRUE(http_.requests().empty());
    // The decline names itself before it hands over to the discard, which waits.
    EXPECT_EQ(events(), std::vector<std::string>{" Decline - Multiplayer"});
    // A tap that is acted on adds the row's own sound, as play and accept show with two sounds for
    // one tap. Five sounds for five taps mean that no row acted.
    EXPECT_EQ(Audio::get()->played().size(), 5u);  // the buttons' own clicks only
    EXPECT_EQ(manager()->getActiveChallenge(), before);
    ASSERT_NE(screen<QVMultiPlayerScene>(), nullptr);
    EXPECT_EQ(indicatorOn(list()), nullptr);

    // The answer ends the poll: the rows act again.
    http_.releaseAll();
    settle();
    EXPECT_FALSE(list()->isRefreshing());
    // A waiting row makes a handy probe, as its poke goes out at the tap and leaves the hub on
    // stage.
    harness_->tap(cellFor("3")->mainButton);
    EXPECT_EQ(sentTo("poke").size(), 1u);
}

// ---- Poke -------------------------------------------------------------------------------

TEST_F(GamesList, PokeSendsTheTextWithItsLimitAndIgnoresTheAnswer) {
    ASSERT_NE(showGames({opponentTurn("42")}), nullptr);
    // The answer reports that the limit was reached, yet the checks below expect no dialog: the
    // poke's answer is not shown to the player.
    http_.on("/api/poke", {200, R"({"msg":"Poke limit reached"})"});
    harness_->tap(cellFor("42")->mainButton);
    // Spaces in the text are percent-encoded. This poke carries limit=60, unlike the one that
    // tells an opponent about a discard.
    EXPECT_EQ(sentTo("poke"), std::vector<std::string>{"poke?APIKey=K1&pokeUserId=42&msg=Ada%20just%20poked%20you%20!&limit=60"});
    EXPECT_EQ(http_.lastRequest().method, "GET");
    EXPECT_EQ(http_.lastRequest().tag, "GET test2");
    EXPECT_EQ(events(), std::vector<std::string>{"Poke - Multiplayer"});
    settle();
    advanceSeconds(0.3f);
    EXPECT_TRUE(dialogs().empty());
    ASSERT_NE(screen<QVMultiPlayerScene>(), nullptr);
    EXPECT_EQ(manager()->getActiveChallenge(), nullptr);
}

// ---- Decline and discard ----------------------------------------------------------------

TEST_F(GamesList, DiscardSendsTheGameAndOnSuccessTellsTheOpponentAndPollsAgain) {
    PolledGame g = newChallenge("42");
    // The ampersand has to arrive as %26. Sent raw, it would end the challengeId parameter after
    // "c".
    g.challengeId = "c&9";
    ASSERT_NE(showGames({g}), nullptr);
    // Held so that the indicator can be seen before the answer takes it away.
    http_.on("/api/discardchallenge", ScriptedAnswer(200, R"({"msg":"Success","errorCode":0})").held());
    harness_->tap(cellFor("42")->discardButton);
    EXPECT_EQ(sentTo("discardchallenge"),
              std::vector<std::string>{"discardchallenge?APIKey=K1&challengeId=c%269&opponentUserId=42"});
    ASSERT_NE(indicatorOn(list()), nullptr);
    EXPECT_EQ(indicatorOn(list())->indicatorLabel->getString(), "Discarding challenge");
    // The discard button logs no event, whereas the main button of a declined game does before it
    // discards.
    EXPECT_TRUE(events().empty());

    // Set before the release, because success starts a new poll and that poll must find the game
    // gone.
    http_.on("/api/getgames", {200, gamesAnswer({})});
    http_.releaseAll();
    advance(1);
    // The order matters: the discard is confirmed before the opponent is told, and the poll comes
    // last, so the list it fetches is newer than the discard.
    EXPECT_EQ(endpointsSent(), (std::vector<std::string>{"discardchallenge", "poke", "getgames"}));
    EXPECT_EQ(sentTo("poke"),
              std::vector<std::string>{"poke?APIKey=K1&pokeUserId=42&msg=Ada%20did%20not%20accept%20your%20challenge!"});
    EXPECT_TRUE(list()->isRefreshing());
    settle();
    advanceSeconds(0.3f);
    EXPECT_TRUE(cells().empty());
    EXPECT_TRUE(dialogs().empty());
    EXPECT_EQ(indicatorOn(list()), nullptr);
}

TEST_F(GamesList, DeclineLogsItsEventThenDiscards) {
    ASSERT_NE(showGames({opponentDeclined("42")}), nullptr);
    // Held so that the success path, with its poke and new poll, does not run in this test.
    http_.on("/api/discardchallenge", ScriptedAnswer(200, R"({"msg":"Success"})").held());
    harness_->tap(cellFor("42")->mainButton);
    EXPECT_EQ(events(), std::vector<std::string>{" Decline - Multiplayer"});
    EXPECT_EQ(sentTo("discardchallenge"),
              std::vector<std::string>{"discardchallenge?APIKey=K1&challengeId=77&opponentUserId=42"});
}

struct DiscardAnswer {
    const char* label;
    // The whole scripted reply, so a case can be a failed transfer or an HTTP error as well as a
    // JSON body.
    kite::ScriptedAnswer answer;
    std::string dialog;  // "title / message @z"
    // True when the answer also ends the session, which leaves the player's stored identity wiped.
    bool sessionOut;
};
void PrintTo(const DiscardAnswer& c, std::ostream* os) { *os << c.label; }

class DiscardAnswers : public GamesList, public ::testing::WithParamInterface<DiscardAnswer> {};

TEST_P(DiscardAnswers, ShowTheirDialogOnTheListAndLeaveTheGameThere) {
    const DiscardAnswer& c = GetParam();
    ASSERT_NE(showGames({newChallenge("42")}), nullptr);
    http_.on("/api/discardchallenge", c.answer);
    harness_->tap(cellFor("42")->discardButton);
    settle();
    advanceSeconds(0.3f);
    EXPECT_EQ(dialogs(), std::vector<std::string>{c.dialog});
    // The dialog must be a child of the list itself, not just somewhere on the scene.
    EXPECT_EQ(dialogsOn(list()).size(), 1u);
    EXPECT_EQ(indicatorOn(list()), nullptr);
    // Nothing follows a failed discard: no poke to the opponent, no new poll, and no sign-out
    // request even when the session is over.
    EXPECT_EQ(endpointsSent(), std::vector<std::string>{"discardchallenge"});
    ASSERT_EQ(cells().size(), 1u);
    EXPECT_EQ(cells()[0]->userId, "42");
    // When the session is out, the key ends up empty here, while the sign-out after an expired
    // poll leaves it as "0".
    if (c.sessionOut)
        EXPECT_EQ(identity(), (Identity{"0", "", "", "", ""}));
    else
        EXPECT_EQ(identity(), (Identity{"700", "1000123", "Ada", "K1", ""}));
}

// An integer errorCode of 1 is looked at before msg. So "Invalid APIKey" with errorCode 1 shows
// the refusal and keeps the identity, while the same msg with errorCode 0 shows the general
// failure and wipes it. An unreadable body is reported like a failed transfer.
INSTANTIATE_TEST_SUITE_P(
    GamesList, DiscardAnswers,
    ::testing::Values(
        DiscardAnswer{"transfer_failed", kite::ScriptedAnswer::failure(),
                      "Quorvix / Failed to discard challege  ,Try Again @5", false},
        DiscardAnswer{"not_JSON", {500, "down"}, "Quorvix / Failed to discard challege  ,Try Again @5", false},
        DiscardAnswer{"started", {200, R"({"msg":"Failed","errorCode":1})"},
                      "Error / Cannot discard because user started the challenge!!! @5", false},
        // The refusal is read before the session.
        DiscardAnswer{"started_and_session_out", {200, R"({"msg":"Invalid APIKey","errorCode":1})"},
                      "Error / Cannot discard because user started the challenge!!! @5", false},
        DiscardAnswer{"session_out", {200, R"({"msg":"APIKey session out!!!"})"},
                      "Quorvix / Failed to discard challege  ,Try Again @5", true},
        DiscardAnswer{"invalid_key", {200, R"({"msg":"Invalid APIKey","errorCode":0})"},
                      "Quorvix / Failed to discard challege  ,Try Again @5", true}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(GamesList, AnErrorCodeThatIsNotTheInteger1IsNoRefusal) {
    // A quoted "1", another number, an absent field and a body that is an array are each taken as
    // success, so the poke and the new poll follow.
    for (const char* body : {R"({"msg":"Success","errorCode":"1"})", R"({"msg":"Success","errorCode":2})",
                             R"({"msg":"Success"})", R"([])"}) {
        SCOPED_TRACE(body);
        ASSERT_NE(showGames({newChallenge("42")}), nullptr);
        http_.on("/api/discardchallenge", {200, body});
        harness_->tap(cellFor("42")->discardButton);
        advance(1);
        EXPECT_EQ(endpointsSent(), (std::vector<std::string>{"discardchallenge", "poke", "getgames"}));
        EXPECT_TRUE(dialogs().empty());
        // Lets the poll finish before the next round opens another hub, so no answer from this
        // round arrives in that one.
        settle();
    }
}

TEST_F(GamesList, ADiscardAnsweredAfterTheHubLeftShowsNothingAndPollsNothing) {
    ASSERT_NE(showGames({newChallenge("42")}), nullptr);
    http_.on("/api/discardchallenge", ScriptedAnswer(200, R"({"msg":"Success"})").held());
    harness_->tap(cellFor("42")->discardButton);
    // Leaves the hub while the discard is still unanswered, so its answer arrives when there is no
    // list to show it on.
    harness_->pressBack();
    advanceSeconds(0.3f);
    ASSERT_EQ(screen<QVMultiPlayerScene>(), nullptr);
    http_.releaseAll();
    settle();
    EXPECT_EQ(endpointsSent(), std::vector<std::string>{"discardchallenge"});
    // The manager must not keep pointing at a list that has left the stage, or a late answer would
    // be handed to it.
    EXPECT_EQ(manager()->gameProgressScene, nullptr);
    EXPECT_TRUE(dialogs().empty());
}

// ---- The poll while on stage ------------------------------------------------------------

TEST_F(GamesList, PollsOnEntryAndEveryTwentySecondsOnlyWhileOnStage) {
    http_.on("/api/getgames", {200, gamesAnswer({playerTurn("1")})});
    ASSERT_NE(openHub(), nullptr);
    // The entry poll names no challenge, so challengeId is sent empty.
    EXPECT_EQ(sentTo("getgames"), std::vector<std::string>{"getgames?APIKey=K1&challengeId="});
    for (const auto& r : http_.requests()) {  // the rows' pictures go out after it, tagged with their address
        if (r.url.find("/getgames?") != std::string::npos) {
            EXPECT_EQ(r.tag, "GET test2");
        }
    }
    // Just short of the interval: nothing new yet. The 0.2 s that follow cross the 20-second mark,
    // and the next 20 s bring the third poll.
    advanceSeconds(19.9f);
    EXPECT_EQ(sentTo("getgames").size(), 1u);
    advanceSeconds(0.2f);
    EXPECT_EQ(sentTo("getgames").size(), 2u);
    advanceSeconds(20.0f);
    EXPECT_EQ(sentTo("getgames").size(), 3u);

    // Covered by the shop: no polls. Back: one at once, then every 20 s again.
    harness_->tap(screen<QVMultiPlayerScene>()->shopButton);
    advanceSeconds(0.5f);
    ASSERT_NE(screen<QVShopScreen>(), nullptr);
    // Three intervals long, so a timer still running under the shop would have raised the count
    // from 3 to 6.
    advanceSeconds(60);
    EXPECT_EQ(sentTo("getgames").size(), 3u);
    popScreen();
    advanceSeconds(0.5f);
    EXPECT_EQ(sentTo("getgames").size(), 4u);
    // The interval starts afresh on return, so the next poll falls 20 s after the one sent on
    // coming back.
    advanceSeconds(20.0f);
    EXPECT_EQ(sentTo("getgames").size(), 5u);
}

TEST_F(GamesList, SignedOutListSaysSoAndStartsNoTimer) {
    // A user id of "0" is the signed-out state, and the key is "0" as well.
    signIn("0", "", "", "0");
    // A game left in the manager from earlier. Opening the list signed out has to drop it, or it
    // could be shown to nobody's account.
    auto* stale = Challenge::create("9", "old", "");
    manager()->challenges.push(stale);
    ASSERT_NE(openHub(), nullptr);
    QVGameProgressScene* l = list();
    EXPECT_TRUE(l->signedOutLabel->isVisible());
    EXPECT_EQ(l->signedOutLabel->getString(), "No  User Logged In");
    EXPECT_FALSE(l->statusLabel->isVisible());
    EXPECT_TRUE(manager()->challenges.empty());
    EXPECT_TRUE(cells().empty());
    EXPECT_FALSE(l->isScheduled(selUpdate(&QVGameProgressScene::updateGame)));
    // Long enough for three polls, had a timer been started.
    advanceSeconds(65);
    EXPECT_TRUE(http_.requests().empty());
}

TEST_F(GamesList, OfflineListSaysSoAndSendsNothing) {
    // Set before the hub opens, so the entry poll already finds no network.
    host_.networkConnected = false;
    ASSERT_NE(openHub(), nullptr);
    QVGameProgressScene* l = list();
    EXPECT_TRUE(l->statusLabel->isVisible());
    EXPECT_EQ(l->statusLabel->getString(), "No Network Connection");
    EXPECT_FALSE(l->statusOutline->isVisible());
    EXPECT_FALSE(l->signedOutLabel->isVisible());
    // Covers the polls that would fall due at 20 and 40 s as well as the one on entry.
    advanceSeconds(45);
    EXPECT_TRUE(http_.requests().empty());
}

TEST_F(GamesList, NoGamesNoticeEndsInMeOnlyForAGuest) {
    struct Case {
        // Both "0" and an empty id mean a guest, whose notice ends in "(Me)". With a real id the
        // ending is left out, and here the 23-character name is cut to 14 characters and three
        // dots, shorter than the 20 a row allows.
        const char* facebookId;
        const char* name;
        std::string notice;
    } cases[] = {{"0", "Guest_000042", "No Challeneges exist for Guest_000042 (Me)"},
                 {"", "Guest_000042", "No Challeneges exist for Guest_000042 (Me)"},
                 {"1000123", "Ada Lovelace-Byron King", "No Challeneges exist for Ada Lovelace-B..."}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.facebookId);
        signIn("700", c.facebookId, c.name, "K1");
        // Set in each round, so no round depends on what the one before left in the flag.
        manager()->pollNoticePending = true;
        http_.on("/api/getgames", {200, R"({"msg":"No Challenge Users","users":"No Challenge Users"})"});
        ASSERT_NE(openHub(), nullptr);
        settle();
        EXPECT_TRUE(list()->messageLabel->isVisible());
        EXPECT_EQ(list()->messageLabel->getString(), c.notice);
        EXPECT_FALSE(list()->signedOutLabel->isVisible());
    }
}

// ---- Session expired ----------------------------------------------------------------------

TEST_F(GamesList, ExpiredSessionSignsOutAsksOnceAndLeavesTheSignedOutList) {
    ASSERT_NE(showGames({playerTurn("1")}), nullptr);
    QVMultiPlayerScene* hub = screen<QVMultiPlayerScene>();
    QVGameProgressScene* l = list();
    // Replaced after the first poll has succeeded, so the session expires on a list that already
    // shows a game.
    http_.on("/api/getgames", {200, R"({"msg":"Invalid APIKey"})"});
    advanceSeconds(QVGameProgressScene::kPollSeconds);
    settle();
    // Signed out at once, the old key sent with the sign-out.
    EXPECT_EQ(sentTo("signout"), std::vector<std::string>{"signout?APIKey=K1"});
    // The identity is cleared before the player touches the dialog. The prompt only informs; it
    // does not decide whether to sign out.
    EXPECT_EQ(identity(), (Identity{"0", "", "", "0", ""}));
    // This prompt is a child of the hub, at z 10, while the discard dialogs are children of the
    // list, at z 5.
    std::vector<DialogOk*> asked = dialogsOn(hub);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0]->titleLabel->getString(), "Session Expired");
    EXPECT_EQ(asked[0]->messageLabel->getString(), "Login using Facebook/Guest");
    EXPECT_EQ(asked[0]->getZOrder(), 10);

    http_.clear();
    harness_->tap(asked[0]->okItem);
    // OK signs out a second time. The key was already reset, so this request carries "0" in place
    // of K1.
    EXPECT_EQ(sentTo("signout"), std::vector<std::string>{"signout?APIKey=0"});
    EXPECT_EQ(identity(), (Identity{"0", "", "", "0", ""}));
    EXPECT_TRUE(manager()->challenges.empty());
    EXPECT_TRUE(cells().empty());
    EXPECT_TRUE(l->signedOutLabel->isVisible());
    EXPECT_FALSE(l->messageLabel->isVisible());
    // Gives the dialog time to close before it is checked that none is left.
    advanceSeconds(0.5f);
    EXPECT_TRUE(dialogs().empty());

    // The timer goes on; no poll is sent and the signed-out text stays alone.
    http_.clear();
    advanceSeconds(45);
    EXPECT_TRUE(http_.requests().empty());
    EXPECT_FALSE(l->statusLabel->isVisible());
    // Unlike a list opened signed out, which never starts the timer, this one keeps it; its ticks
    // must send nothing while nobody is signed in.
    EXPECT_TRUE(l->isScheduled(selUpdate(&QVGameProgressScene::updateGame)));
}

TEST_F(GamesList, LaterSessionOutAnswersAreSilent) {
    ASSERT_NE(showGames({playerTurn("1")}), nullptr);
    // A second list of games comes back while the key is still set: only one prompt.
    manager()->pollNoticePending = false;
    http_.on("/api/getgames", {200, R"({"msg":"APIKey session out!!!"})"});
    advanceSeconds(QVGameProgressScene::kPollSeconds);
    settle();
    EXPECT_TRUE(dialogs().empty());
    EXPECT_TRUE(sentTo("signout").empty());
    // Even an answer that shows nothing has to leave this flag off.
    EXPECT_FALSE(manager()->challengeListActive);
}

}  // namespace
