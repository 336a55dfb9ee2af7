// The leaderboards against the real reference server: single-player levels completed on
// two devices (the level-completed screen's silent check and submission, a guest signed in
// by it), a challenge won, and the ranking screen's lists for the whole time and each term,
// in single player and multiplayer.

#include <gtest/gtest.h>

#include "e2e/e2e_fixture.h"

using namespace kite;
using namespace qve2e;

namespace {

using Lists = std::vector<std::pair<std::string, std::vector<std::string>>>;

// The same rows under every term: everything here happened today.
Lists sameForEveryTerm(const std::vector<std::string>& rows) {
    return {{"", rows}, {"daily", rows}, {"weekly", rows}, {"monthly", rows}};
}

TEST_F(EndToEnd, TheLeaderboardsListThePlayersLevelsAndWinsForEveryTerm) {
    startServer({"--bots", "0"});
    Device a, b;

    // B: a fresh device plays one level, three answers right. No account yet: the
    // leaderboard check signs a guest in, asks again and submits the total.
    become(b);
    QVLevelCompletedScene* done = playLevel("Addition", 0, 3);
    ASSERT_NE(done, nullptr);
    rememberIdentity();
    ASSERT_NE(b.userId, "0") << "the leaderboard check signs a guest in";
    ASSERT_EQ(b.key.size(), 32u);
    const int bTotal = done->leaderboardTotal;
    EXPECT_GT(bTotal, 0);
    EXPECT_TRUE(dialogs().empty()) << ::testing::PrintToString(dialogs());

    // A: two levels with every answer right, the second from the completion screen's next
    // button; the total counts both levels' best scores.
    become(a);
    done = playLevel("Addition", 0, 10);
    ASSERT_NE(done, nullptr);
    rememberIdentity();
    ASSERT_NE(a.userId, "0");
    ASSERT_NE(a.userId, b.userId);
    const int aFirst = done->leaderboardTotal;
    harness_->tap(done->nextItem);
    QVQuestionBankScene* quiz = awaitQuiz();
    ASSERT_NE(quiz, nullptr);
    done = finishLevel(quiz, 10);
    ASSERT_NE(done, nullptr);
    const int aTotal = done->leaderboardTotal;
    EXPECT_GT(aTotal, aFirst);
    ASSERT_GT(aTotal, bTotal);

    // The leaderboard button of the level-completed screen: the single-player list, both
    // players by total, A's own row marked (a guest's with "(Me)").
    const std::string aRow = a.name + "(Me)";
    harness_->tap(done->leaderboardItem);
    QVRankScene* ranking = awaitRanking();
    ASSERT_NE(ranking, nullptr);
    EXPECT_FALSE(ranking->rankMultiplayer);
    EXPECT_EQ(everyTerm(ranking), sameForEveryTerm({"1|" + aRow + "|" + std::to_string(aTotal) + "*",
                                                    "2|" + b.name + "|" + std::to_string(bTotal)}));
    EXPECT_TRUE(dialogs().empty()) << ::testing::PrintToString(dialogs());

    // A challenges B (the only other recent player) with every answer right; B answers
    // with two right and loses.
    QVMultiPlayerScene* hub = openHub();
    ASSERT_NE(hub, nullptr);
    askForRandomOpponent(hub);
    quiz = chooseTopicAndDifficulty(1);
    ASSERT_NE(quiz, nullptr);
    ASSERT_EQ(challenge()->userId, b.userId);
    const Played first = playQuiz(quiz, 6);
    ASSERT_NE(await<QVGameSentScene>(), nullptr);
    become(b);
    hub = openHub();
    GameProgressCell* row = rowFor(a.userId);
    ASSERT_NE(row, nullptr);
    QVResultScreen* result = openResult(row);
    ASSERT_NE(result, nullptr);
    quiz = acceptTurn(result);
    ASSERT_NE(quiz, nullptr);
    const Played answer = playQuiz(quiz, 2);
    ASSERT_LT(answer.score, first.score);
    ASSERT_NE(await<QVLocalResultScene>(), nullptr);

    // B's view from the hub's rank button: the multiplayer list has A's one win and no row
    // for B, who won nothing.
    hub = openHub();
    ASSERT_NE(hub, nullptr);
    harness_->tap(hub->rankButton);
    ranking = awaitRanking();
    ASSERT_NE(ranking, nullptr);
    EXPECT_TRUE(ranking->rankMultiplayer);
    EXPECT_EQ(everyTerm(ranking), sameForEveryTerm({"1|" + a.name + "|1"}));

    // A's view: the win in every term, then the single-player tab (it keeps the term).
    become(a);
    hub = openHub();
    ASSERT_NE(hub, nullptr);
    harness_->tap(hub->rankButton);
    ranking = awaitRanking();
    ASSERT_NE(ranking, nullptr);
    EXPECT_EQ(everyTerm(ranking), sameForEveryTerm({"1|" + aRow + "|1*"}));
    EXPECT_EQ(ranking->valueColumnLabel->getString(), "WINS");
    harness_->tap(ranking->singlePlayerTab);
    awaitRanking();
    EXPECT_FALSE(ranking->rankMultiplayer);
    EXPECT_EQ(ranking->valueColumnLabel->getString(), "SCORE");
    EXPECT_EQ(rankRows(ranking), (std::vector<std::string>{"1|" + aRow + "|" + std::to_string(aTotal) + "*",
                                                          "2|" + b.name + "|" + std::to_string(bTotal)}));
    EXPECT_TRUE(dialogs().empty()) << ::testing::PrintToString(dialogs());
}

}  // namespace
