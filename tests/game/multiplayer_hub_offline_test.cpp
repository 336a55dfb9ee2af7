// The games list through the real hub when the network comes and goes: a failed poll keeps
// the rows of the last good answer (records included, so the rows still act) and shows
// "No Network Connection" over them; the 20-second poll keeps running, offline too, so the
// list comes back by itself; rows are not dead while the offline text shows; a poll answer
// that changes no row leaves every node alone and draws no frame, while one that changes a
// row draws it.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/Redraw.h"

#include "Classes/QVResultScreen.h"
#include "game/multiplayer_hub_fixture.h"

using namespace kite;
using qvtest::gamesAnswer;
using qvtest::HubTest;
using qvtest::PolledGame;

namespace {

PolledGame playerTurn(const std::string& id, const std::string& name) {
    return PolledGame{.userId = id, .turnId = "700", .name = name, .challengeId = "c" + id};
}

class HubOffline : public HubTest {
protected:
    // The hub showing two games, settled, with nothing sent since.
    QVGameProgressScene* showTwoGames() {
        http_.on("/api/getgames", {200, gamesAnswer(games_)});
        if (!openHub()) return nullptr;
        settle();
        http_.clear();
        return list();
    }
    std::vector<std::string> rowNames() const {
        std::vector<std::string> out;
        for (GameProgressCell* c : cells()) out.push_back(c->nameLabel->getString());
        return out;
    }
    bool offlineShown() const {
        QVGameProgressScene* l = list();
        return l && l->statusLabel->isVisible() && l->statusLabel->getString() == "No Network Connection";
    }
    // One 20-second tick of the list's timer and the frames its answer takes.
    void nextPoll() {
        advanceSeconds(QVGameProgressScene::kPollSeconds);
        settle();
    }

    std::vector<PolledGame> games_ = {playerTurn("41", "Ann"), playerTurn("42", "Bea")};
};

// A failed poll, in each way a poll fails: the rows and their games stay, the offline text
// shows over them (not hidden by a reload after it), and the next poll brings the list back.
TEST_F(HubOffline, AFailedPollKeepsTheRowsAndTheNextOneRecovers) {
    for (ScriptedAnswer failure : {ScriptedAnswer::failure("Couldn't connect to server"), ScriptedAnswer(503, ""),
                                   ScriptedAnswer(200, "<html>")}) {
        ASSERT_NE(showTwoGames(), nullptr);
        ASSERT_EQ(rowNames(), (std::vector<std::string>{"Ann", "Bea"}));
        http_.on("/api/getgames", failure);
        nextPoll();
        ASSERT_EQ(sentTo("getgames").size(), 1u);
        EXPECT_TRUE(offlineShown()) << harness_->dumpTree();
        EXPECT_EQ(rowNames(), (std::vector<std::string>{"Ann", "Bea"}));
        ASSERT_EQ(manager()->challenges.size(), 2u);
        EXPECT_NE(manager()->getChallengeForUserId("42"), nullptr);

        games_[1].win = "9";
        http_.on("/api/getgames", {200, gamesAnswer(games_)});
        nextPoll();
        EXPECT_FALSE(list()->statusLabel->isVisible());
        EXPECT_EQ(rowNames(), (std::vector<std::string>{"Ann", "Bea"}));
        ASSERT_NE(manager()->getChallengeForUserId("42"), nullptr);
        EXPECT_EQ(manager()->getChallengeForUserId("42")->win, "9");
        games_[1].win = "3";
    }
}

// Entering the hub while the host says the network is off: the rows of the last good
// answer, the offline text, row buttons that still act, and a timer that keeps going, so
// the list recovers by itself once the network is back.
TEST_F(HubOffline, EnteredOfflineTheListComesBackWithTheNetwork) {
    ASSERT_NE(showTwoGames(), nullptr);
    host_.networkConnected = false;
    ASSERT_NE(openHub(), nullptr);
    settle();
    EXPECT_TRUE(offlineShown());
    EXPECT_EQ(rowNames(), (std::vector<std::string>{"Ann", "Bea"}));
    EXPECT_FALSE(list()->isRefreshing());

    // Offline, the timer asks nothing and the text stays.
    nextPoll();
    EXPECT_TRUE(sentTo("getgames").empty());
    EXPECT_TRUE(offlineShown());

    host_.networkConnected = true;
    games_.push_back(playerTurn("43", "Cy"));
    http_.on("/api/getgames", {200, gamesAnswer(games_)});
    nextPoll();
    EXPECT_EQ(sentTo("getgames").size(), 1u);
    EXPECT_FALSE(list()->statusLabel->isVisible());
    EXPECT_EQ(rowNames(), (std::vector<std::string>{"Ann", "Bea", "Cy"}));
}

// The offline text does not make the rows dead: a row's play opens its game.
TEST_F(HubOffline, RowsStillActUnderTheOfflineText) {
    ASSERT_NE(showTwoGames(), nullptr);
    http_.on("/api/getgames", ScriptedAnswer::failure("Couldn't connect to server"));
    nextPoll();
    ASSERT_TRUE(offlineShown());
    GameProgressCell* bea = nullptr;
    for (GameProgressCell* c : cells())
        if (c->userId == "42") bea = c;
    ASSERT_NE(bea, nullptr);
    harness_->tap(bea->mainButton);
    EXPECT_EQ(manager()->getActiveChallenge(), manager()->getChallengeForUserId("42"));
    advanceSeconds(0.3f);
    EXPECT_NE(screen<QVResultScreen>(), nullptr);
}

// A poll over rows that are up to date runs quietly; its answer, when it changes no row,
// touches no node and draws no frame. An answer that changes a row draws it.
TEST_F(HubOffline, AnAnswerThatChangesNoRowDrawsNoFrame) {
    ASSERT_NE(showTwoGames(), nullptr);
    const std::vector<GameProgressCell*> before = cells();
    Redraw::Scope onlyWhenChanged(true);
    for (int changes = 0; changes < 2; ++changes) {
        if (changes) games_[0].loss = "8";
        http_.on("/api/getgames", ScriptedAnswer(200, gamesAnswer(games_)).held());
        advanceSeconds(QVGameProgressScene::kPollSeconds);
        ASSERT_EQ(http_.held().size(), 1u);
        EXPECT_FALSE(list()->isRefreshing());  // the rows stay live meanwhile
        // Whatever the poll's start drew is done; the screen is still.
        advance(5);
        ASSERT_FALSE(Redraw::lastFrameDrawn()) << harness_->dumpTree();
        http_.releaseAll();
        advance(1);
        EXPECT_EQ(Redraw::lastFrameDrawn(), changes == 1);
        EXPECT_EQ(cells(), before);
        http_.clear();
    }
    EXPECT_EQ(cells().front()->lossLabel->getString(), "8");
}

}  // namespace
