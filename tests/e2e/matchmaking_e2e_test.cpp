// Who plays whom, against the real reference server through the real screens: a declined
// game leaves no dead row and does not stand between the two players; a lone player gets
// a free human when there is one and a bot when every human is already playing them.

#include <gtest/gtest.h>

#include "Protocol/Endpoints.h"
#include "e2e/e2e_fixture.h"

using namespace kite;
using namespace qve2e;

namespace {

// B opens A's challenge and then declines it from the list; A's row says so and A
// discards it; no row is left on either side; A's next random opponent is B again and the
// new challenge reaches B's list.
TEST_F(EndToEnd, ADeclinedGameIsDiscardedAndTheOpponentChallengedAgain) {
    startServer({"--bots", "0"});
    Device a, b;
    QVQuestionBankScene* quiz = startGame(a, b);
    ASSERT_NE(quiz, nullptr);
    playQuiz(quiz, 3);
    ASSERT_NE(await<QVGameSentScene>(), nullptr);
    ASSERT_TRUE(dialogs().empty()) << ::testing::PrintToString(dialogs());
    const std::string first = firstGame(b, "challengeId");

    // B opens the game (the server marks it opened), goes back to the list and declines.
    become(b);
    openHub();
    GameProgressCell* row = rowFor(a.userId);
    ASSERT_NE(row, nullptr);
    ASSERT_NE(openResult(row), nullptr);
    EXPECT_EQ(challenge()->challengeStatus, "3");
    openHub();
    row = rowFor(a.userId);
    ASSERT_NE(row, nullptr);
    ASSERT_EQ(row->kind, GameRowKind::NewChallenge);
    ASSERT_TRUE(row->discardButton->isVisible());
    harness_->tap(row->discardButton);
    auto rows = rowsNow();
    EXPECT_TRUE(dialogs().empty()) << ::testing::PrintToString(dialogs());
    ASSERT_TRUE(rows.count(a.userId));
    EXPECT_EQ(rows[a.userId]->kind, GameRowKind::PlayerDeclined);

    // A: "Opponent declined"; its button discards the game, which leaves both lists.
    become(a);
    openHub();
    row = rowFor(b.userId);
    ASSERT_NE(row, nullptr);
    ASSERT_EQ(row->kind, GameRowKind::OpponentDeclined);
    EXPECT_EQ(row->stateLabel->getString(), "Opponent declined");
    harness_->tap(row->mainButton);
    rows = rowsNow();
    EXPECT_TRUE(dialogs().empty()) << ::testing::PrintToString(dialogs());
    EXPECT_FALSE(rows.count(b.userId)) << "the discarded game's row stays";
    EXPECT_EQ(gamesOnServer(a), 0u);
    EXPECT_EQ(gamesOnServer(b), 0u);

    // A asks for a random opponent again: B, who is free; the new game is sent.
    EXPECT_EQ(randomOpponent(), b.userId) << ::testing::PrintToString(dialogs());
    quiz = chooseTopicAndDifficulty(2);
    ASSERT_NE(quiz, nullptr);
    playQuiz(quiz, 4);
    ASSERT_NE(await<QVGameSentScene>(), nullptr);
    EXPECT_TRUE(dialogs().empty()) << ::testing::PrintToString(dialogs());
    ASSERT_EQ(gamesOnServer(b), 1u);
    EXPECT_NE(firstGame(b, "challengeId"), first);

    // B: a new challenge from A, and nothing else.
    become(b);
    openHub();
    row = rowFor(a.userId);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->kind, GameRowKind::NewChallenge);
    EXPECT_EQ(rowsNow().size(), 1u);
}

// B declines A's challenge and A, without discarding it, asks again for a
// random opponent: B, and the new game is not refused as "already playing".
TEST_F(EndToEnd, ADeclinedGameDoesNotBlockTheNextChallenge) {
    startServer({"--bots", "0"});
    Device a, b;
    QVQuestionBankScene* quiz = startGame(a, b);
    ASSERT_NE(quiz, nullptr);
    playQuiz(quiz, 3);
    ASSERT_NE(await<QVGameSentScene>(), nullptr);

    become(b);
    openHub();
    GameProgressCell* row = rowFor(a.userId);
    ASSERT_NE(row, nullptr);
    ASSERT_NE(openResult(row), nullptr);
    openHub();
    row = rowFor(a.userId);
    ASSERT_NE(row, nullptr);
    harness_->tap(row->discardButton);
    rowsNow();
    ASSERT_TRUE(dialogs().empty()) << ::testing::PrintToString(dialogs());

    // The declined game stays in A's list; B is free all the same.
    become(a);
    EXPECT_EQ(randomOpponent(), b.userId) << ::testing::PrintToString(dialogs());
    quiz = chooseTopicAndDifficulty(1);
    ASSERT_NE(quiz, nullptr);
    playQuiz(quiz, 5);
    ASSERT_NE(await<QVGameSentScene>(), nullptr);
    EXPECT_TRUE(dialogs().empty()) << ::testing::PrintToString(dialogs());
    EXPECT_EQ(gamesOnServer(b), 1u);
    EXPECT_EQ(firstGame(b, "turnId"), b.userId);

    become(b);
    openHub();
    row = rowFor(a.userId);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->kind, GameRowKind::NewChallenge);
}

// Two players have a game running. A third, C, asks for random opponents: first the two
// humans (free for C), one each time, then, with both of them already playing C, a bot;
// A, who plays B and C, gets a bot too. Nobody is ever offered themselves.
TEST_F(EndToEnd, ALonePlayerGetsABotOnceEveryHumanIsPlayingThem) {
    startServer({"--bots", "1", "--bot-delay", "0"});
    Device a, b, c;
    // B signs in; its random opponent (the bot) is not played.
    become(b);
    const std::string bFirst = randomOpponent();
    rememberIdentity();
    ASSERT_NE(b.userId, "0");
    const std::string bot = bFirst;
    ASSERT_NE(bot, "<none>");
    // A gets B (a recent human, preferred to the bot) and challenges.
    become(a);
    ASSERT_EQ(randomOpponent(), b.userId) << ::testing::PrintToString(dialogs());
    rememberIdentity();
    QVQuestionBankScene* quiz = chooseTopicAndDifficulty(1);
    ASSERT_NE(quiz, nullptr);
    playQuiz(quiz, 3);
    ASSERT_NE(await<QVGameSentScene>(), nullptr);
    ASSERT_TRUE(dialogs().empty()) << ::testing::PrintToString(dialogs());

    // C: the two humans, one after the other, each challenged.
    become(c);
    std::set<std::string> humans;
    for (int game = 0; game < 2; ++game) {
        const std::string opponent = randomOpponent();
        if (game == 0) rememberIdentity();
        ASSERT_TRUE(opponent == a.userId || opponent == b.userId) << opponent << " in game " << game;
        EXPECT_FALSE(humans.count(opponent)) << "offered a player already playing C";
        humans.insert(opponent);
        quiz = chooseTopicAndDifficulty(1);
        ASSERT_NE(quiz, nullptr);
        playQuiz(quiz, 2);
        ASSERT_NE(await<QVGameSentScene>(), nullptr);
        ASSERT_TRUE(dialogs().empty()) << ::testing::PrintToString(dialogs());
    }
    // Every human plays C now: the bot.
    EXPECT_EQ(randomOpponent(), bot) << ::testing::PrintToString(dialogs());
    EXPECT_NE(challenge()->userId, c.userId);
    // A plays B and C: the bot as well.
    become(a);
    EXPECT_EQ(randomOpponent(), bot) << ::testing::PrintToString(dialogs());
}

}  // namespace
