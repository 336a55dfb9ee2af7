// Online play a player can trust, against the real reference server through the real
// screens: the network dropped and restored in the middle of turns (the played turn kept,
// sent again and counted once, its coins paid once; the hub's list coming back by itself);
// the server stopped and started again under a hub that is on stage (the rows of the last
// good answer kept under "No Network Connection", then the list back at the next poll); and
// a turn whose answer is lost after the server committed it (a proxy in front of the
// server drops it), sent again and counted once.

#include <gtest/gtest.h>

#include "Classes/QVKeys.h"
#include "Protocol/Endpoints.h"
#include "e2e/e2e_fixture.h"
#include "e2e/e2e_proxy.h"

using namespace kite;
using namespace qve2e;

namespace {

class Trust : public EndToEnd {};

// The network goes in the middle of both turns: each played turn is kept, sent when the
// network is back (by the hub for the new game, by "SEND AGAIN" for the answer), and the
// server counts each once; the coins of each turn are paid once.
TEST_F(Trust, TheNetworkDroppedMidTurnLosesNoTurn) {
    startServer({"--bots", "0"});
    Device a, b;
    QVQuestionBankScene* quiz = startGame(a, b);
    ASSERT_NE(quiz, nullptr);
    const int coinsBefore = manager()->coins;
    host_.networkConnected = false;  // mid-turn
    const Played first = playQuiz(quiz, 4);
    auto* sent = await<QVGameSentScene>();
    ASSERT_NE(sent, nullptr);
    EXPECT_EQ(dialogs(), std::vector<std::string>{"Network Error / No Network Connection"});
    EXPECT_EQ(manager()->coins, coinsBefore + 4);
    EXPECT_EQ(gamesOnServer(b), 0u);
    ASSERT_EQ(manager()->keptTurnsOfPlayer().size(), 1u);

    // The game closes and opens again while offline; the hub shows the offline text.
    become(a);
    QVMultiPlayerScene* hub = openHub();
    ASSERT_NE(hub, nullptr);
    EXPECT_TRUE(offlineShown());
    EXPECT_EQ(gamesOnServer(b), 0u);

    // The network comes back: the hub's next poll sends the kept turn first, then lists it.
    host_.networkConnected = true;
    nextPoll();
    nextPoll();
    EXPECT_FALSE(offlineShown());
    EXPECT_TRUE(manager()->keptTurnsOfPlayer().empty());
    ASSERT_NE(rowFor(b.userId), nullptr);
    EXPECT_EQ(gamesOnServer(b), 1u);

    // B answers; the network drops before the turn leaves.
    become(b);
    hub = openHub();
    ASSERT_NE(hub, nullptr);
    GameProgressCell* row = rowFor(a.userId);
    ASSERT_NE(row, nullptr);
    QVResultScreen* result = openResult(row);
    ASSERT_NE(result, nullptr);
    quiz = acceptTurn(result);
    ASSERT_NE(quiz, nullptr);
    const int bCoins = manager()->coins;
    host_.networkConnected = false;
    const Played answer = playQuiz(quiz, 6);
    EXPECT_GT(answer.score, first.score);
    sent = await<QVGameSentScene>();
    ASSERT_NE(sent, nullptr);
    ASSERT_EQ(dialogs(), std::vector<std::string>{"Network Error / No Network Connection"});
    EXPECT_EQ(manager()->coins, bCoins + 6);
    EXPECT_EQ(firstGame(b, "turnId"), b.userId);  // still B's turn on the server

    // OK, then "SEND AGAIN" once the network is back: the answer counts, once.
    for (DialogOk* d : harness_->findAll<DialogOk>()) harness_->tap(d->okItem);
    runFrames(20);  // the indicator's way out
    ASSERT_TRUE(sent->retryItem->isVisible());
    host_.networkConnected = true;
    harness_->tap(sent->retryItem);
    auto* local = await<QVLocalResultScene>();
    ASSERT_NE(local, nullptr);
    EXPECT_NE(harness_->findLabel(kLocalWon), nullptr);
    EXPECT_TRUE(manager()->keptTurnsOfPlayer().empty());
    EXPECT_EQ(manager()->coins, bCoins + 6);
    EXPECT_EQ(firstGame(b, "challengeStatus"), "1");
    // A's list counts B's win once.
    become(a);
    hub = openHub();
    ASSERT_NE(hub, nullptr);
    row = rowFor(b.userId);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->winLabel->getString(), "1");
    EXPECT_EQ(row->lossLabel->getString(), "0");
}

// Both turns of a game have their answers lost after the server stored them: the new game
// is sent again by "SEND AGAIN", the answer by the hub at its next visit, and the server
// answers each resend as it answered the first: one game, one answer, one win.
TEST_F(Trust, AnAnswerLostAfterTheServerCommittedIsNotCountedTwice) {
    startServer({"--bots", "0"});
    qvtest::ServerProcess* server = server_.get();
    FaultProxy proxy(server);
    Device a, b;
    QVQuestionBankScene* quiz = startGame(a, b);
    ASSERT_NE(quiz, nullptr);
    QVSettings::get()->setGameServer(proxy.base());
    proxy.dropNextSubmit();
    playQuiz(quiz, 2);
    auto* sent = await<QVGameSentScene>();
    ASSERT_NE(sent, nullptr);
    ASSERT_EQ(proxy.dropped(), 1);
    EXPECT_EQ(dialogs(), std::vector<std::string>{"Quorvix / Submission Failed"});
    // The server has the game all the same.
    ASSERT_EQ(gamesOnServer(b), 1u);
    const std::string game = firstGame(b, "challengeId");
    ASSERT_EQ(manager()->keptTurnsOfPlayer().size(), 1u);

    for (DialogOk* d : harness_->findAll<DialogOk>()) harness_->tap(d->okItem);
    runFrames(20);  // the indicator's way out: until then it takes the touches
    ASSERT_TRUE(sent->retryItem->isVisible());
    harness_->tap(sent->retryItem);
    // Until the resend has been answered (and the poll and poke after it).
    pump([&] { return requestsAnswered("submitchallenge") == 2 && HttpClient::get()->pendingCount() == 0; }, 600);
    runFrames(3);
    EXPECT_TRUE(dialogs().empty()) << ::testing::PrintToString(dialogs());
    EXPECT_TRUE(manager()->keptTurnsOfPlayer().empty());
    // The same game, not a second one that closed the first.
    EXPECT_EQ(gamesOnServer(b), 1u);
    EXPECT_EQ(firstGame(b, "challengeId"), game);
    EXPECT_EQ(firstGame(b, "turnId"), b.userId);

    // B answers through the proxy; the answer is lost after the server stored it.
    become(b);
    QVSettings::get()->setGameServer(proxy.base());
    QVMultiPlayerScene* hub = openHub();
    ASSERT_NE(hub, nullptr);
    GameProgressCell* row = rowFor(a.userId);
    ASSERT_NE(row, nullptr);
    QVResultScreen* result = openResult(row);
    ASSERT_NE(result, nullptr);
    quiz = acceptTurn(result);
    ASSERT_NE(quiz, nullptr);
    proxy.dropNextSubmit();
    playQuiz(quiz, 5);
    ASSERT_NE(await<QVGameSentScene>(), nullptr);
    ASSERT_EQ(proxy.dropped(), 2);
    EXPECT_EQ(dialogs(), std::vector<std::string>{"Network Error / No Network Connection"});
    EXPECT_EQ(firstGame(b, "challengeStatus"), "1");  // stored on the server

    // The next visit to the hub sends it again: answered as the first, not refused.
    hub = openHub();
    ASSERT_NE(hub, nullptr);
    // A's two sends and B's first; then B's again.
    pump([&] { return requestsAnswered("submitchallenge") == 4 && HttpClient::get()->pendingCount() == 0; }, 600);
    runFrames(3);
    EXPECT_TRUE(manager()->keptTurnsOfPlayer().empty());
    EXPECT_EQ(gamesOnServer(b), 1u);
    row = rowFor(a.userId);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->lossLabel->getString(), "1");  // B's one win, under B's own name
    EXPECT_EQ(row->winLabel->getString(), "0");
}

// The server stops under a hub that shows a game: the next poll keeps the row and says
// "No Network Connection"; the server comes back on the same database and the list with it.
TEST_F(Trust, TheServerStoppedAndStartedAgainUnderTheHub) {
    startServer({"--bots", "0"});
    Device a, b;
    QVQuestionBankScene* quiz = startGame(a, b);
    ASSERT_NE(quiz, nullptr);
    playQuiz(quiz, 3);
    ASSERT_NE(await<QVGameSentScene>(), nullptr);
    QVMultiPlayerScene* hub = openHub();
    ASSERT_NE(hub, nullptr);
    ASSERT_NE(rowFor(b.userId), nullptr);

    // The stopped server's directory, with its database, stays until the test ends.
    std::unique_ptr<qvtest::ServerProcess> stopped = std::move(server_);
    EXPECT_EQ(stopped->stop(), 0);
    nextPoll();
    EXPECT_TRUE(offlineShown());
    GameProgressCell* row = nullptr;
    for (const auto& c : hub->gameProgressScene->table->usedCells())
        if (auto* cell = dynamic_cast<GameProgressCell*>(c.get()); cell && cell->userId == b.userId) row = cell;
    ASSERT_NE(row, nullptr) << "the row of the last good answer stays";

    // Back, on the same database (at a new port, which the game is pointed at).
    server_ = std::make_unique<qvtest::ServerProcess>(std::vector<std::string>{"--bots", "0"}, stopped->dbPath());
    ASSERT_TRUE(server_->started()) << server_->log();
    QVSettings::get()->setGameServer("http://127.0.0.1:" + std::to_string(server_->port()));
    nextPoll();
    EXPECT_FALSE(offlineShown());
    EXPECT_NE(rowFor(b.userId), nullptr);
}

}  // namespace
