// Whole multiplayer games against the real reference server on loopback, played by the
// real screens in the headless engine over the real libcurl transport (the devices, frames
// and waits of e2e_fixture.h).

#include <gtest/gtest.h>

#include "e2e/e2e_fixture.h"

using namespace kite;
using namespace qve2e;

namespace {

// Two people on one server, no bots: B signs in first (and finds nobody), A gets B as the
// random opponent and challenges; B's poll shows the new challenge, B accepts, plays the
// same six questions worse and sees the loss; A's list counts the win; B starts the next
// game from the local result and A's result screen shows the first game's outcome.
TEST_F(EndToEnd, TwoPlayersPlayAWholeChallengeAndTheNextGameBegins) {
    startServer({"--bots", "0"});
    Device a, b;

    // B: signed in as a guest by the random-opponent button; nobody else is there yet.
    become(b);
    QVMultiPlayerScene* hub = openHub();
    ASSERT_NE(hub, nullptr);
    askForRandomOpponent(hub);
    pump([&] { return !dialogs().empty() && HttpClient::get()->pendingCount() == 0; });
    EXPECT_EQ(dialogs(), std::vector<std::string>{"Quorvix / No user exists"});
    rememberIdentity();
    ASSERT_NE(b.userId, "0");
    ASSERT_EQ(b.key.size(), 32u);
    EXPECT_EQ(b.name.rfind("Guest_", 0), 0u) << b.name;

    // A: signed in the same way; the only other recent player is B.
    become(a);
    hub = openHub();
    ASSERT_NE(hub, nullptr);
    askForRandomOpponent(hub);
    QVQuestionBankScene* quiz = chooseTopicAndDifficulty(2);
    ASSERT_NE(quiz, nullptr);
    rememberIdentity();
    ASSERT_NE(a.userId, "0");
    ASSERT_NE(a.userId, b.userId);
    ASSERT_NE(challenge(), nullptr);
    EXPECT_EQ(challenge()->userId, b.userId);
    EXPECT_EQ(challenge()->name, b.name);
    EXPECT_EQ(challenge()->categoryId, "");
    EXPECT_EQ(challenge()->difficultyId, "2");
    const Played first = playQuiz(quiz, 6);
    ASSERT_EQ(first.questions.size(), 6u);
    EXPECT_GT(first.score, 0);
    auto* sent = await<QVGameSentScene>();
    ASSERT_NE(sent, nullptr);
    EXPECT_TRUE(dialogs().empty()) << ::testing::PrintToString(dialogs());

    // B: the poll lists A's game as a new challenge; B accepts and plays the same six
    // questions, only two of them right.
    become(b);
    hub = openHub();
    ASSERT_NE(hub, nullptr);
    GameProgressCell* row = rowFor(a.userId);
    ASSERT_NE(row, nullptr) << ::testing::PrintToString(harness_->labelTexts());
    EXPECT_EQ(row->kind, GameRowKind::NewChallenge);
    ASSERT_NE(row->stateLabel, nullptr);
    EXPECT_EQ(row->stateLabel->getString(), "New Challenge");
    EXPECT_EQ(row->nameLabel->getString(), a.name);
    QVResultScreen* result = openResult(row);
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(labelAt(result, 304), "No Previous Challenge");
    EXPECT_EQ(challenge()->challengeStatus, "3");
    EXPECT_EQ(challenge()->difficultyId, "2");
    EXPECT_EQ(challenge()->opponentScore, first.score);
    quiz = acceptTurn(result);
    ASSERT_NE(quiz, nullptr);
    const Played answer = playQuiz(quiz, 2);
    EXPECT_EQ(asSet(answer.questions), asSet(first.questions));
    EXPECT_LT(answer.score, first.score);
    auto* local = await<QVLocalResultScene>();
    ASSERT_NE(local, nullptr) << ::testing::PrintToString(dialogs());
    EXPECT_EQ(local->resultLabel->getString(), kLocalLost);
    EXPECT_NE(harness_->findLabel(std::to_string(answer.score)), nullptr);
    EXPECT_NE(harness_->findLabel(std::to_string(first.score)), nullptr);
    EXPECT_TRUE(dialogs().empty()) << ::testing::PrintToString(dialogs());

    // B, back in the hub: the answered game is B's move (B starts the next one), shown as a
    // running series with the counts, never again as a new challenge to discard.
    hub = openHub();
    row = rowFor(a.userId);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->kind, GameRowKind::PlayerTurn);
    EXPECT_TRUE(row->isPlay);
    EXPECT_TRUE(qvtest::endsWith(qvtest::restingPictureOf(dynamic_cast<MenuItemImage*>(row->mainButton)),
                                 "GameProgressscene/play_sml_btn.png"));
    EXPECT_FALSE(row->discardButton && row->discardButton->isVisible()) << "a finished game offers no discard";
    EXPECT_FALSE(row->stateLabel && row->stateLabel->isVisible());
    EXPECT_EQ(row->winLabel->getString(), "1");
    EXPECT_EQ(row->lossLabel->getString(), "0");

    // A: the game is answered; the row waits for B (who starts the next game) and counts
    // A's win under A's own name.
    become(a);
    hub = openHub();
    row = rowFor(b.userId);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->kind, GameRowKind::OpponentTurn);
    EXPECT_FALSE(row->isPlay);
    EXPECT_FALSE(row->discardButton && row->discardButton->isVisible());
    EXPECT_EQ(row->winLabel->getString(), "0");
    EXPECT_EQ(row->lossLabel->getString(), "1");

    // The server recorded what both screens showed.
    const qvtest::Reply ranking = ask(protocol::EndpointId::Getmultiplayerranking, {a.key, "", "", "", "10"});
    EXPECT_NE(ranking.body.find(R"("userId":")" + a.userId + R"(","rank":"1")"), std::string::npos) << ranking.body;

    // B: a new game from the local result, every answer right.
    become(b);
    hub = openHub();
    row = rowFor(a.userId);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->kind, GameRowKind::PlayerTurn);
    result = openResult(row);
    ASSERT_NE(result, nullptr);
    // The finished game's own outcome, from B's side, then the offer of the next game.
    EXPECT_EQ(labelAt(result, 301), std::to_string(answer.score));
    EXPECT_EQ(labelAt(result, 302), std::to_string(first.score));
    EXPECT_EQ(labelAt(result, 303), "You Lost ");
    MenuItemImage* again = buttonShowing("multiplayer scene/new_game_btn.png", result->resultLayer);
    ASSERT_NE(again, nullptr) << "a finished game offers a new one";
    harness_->tap(again);
    quiz = chooseTopicAndDifficulty(1);
    ASSERT_NE(quiz, nullptr);
    EXPECT_EQ(challenge()->userId, a.userId);
    const Played second = playQuiz(quiz, 6);
    ASSERT_NE(await<QVGameSentScene>(), nullptr);
    EXPECT_TRUE(dialogs().empty()) << ::testing::PrintToString(dialogs());

    // A: B's new game is A's turn, and its result screen shows the first game won.
    become(a);
    hub = openHub();
    row = rowFor(b.userId);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->kind, GameRowKind::PlayerTurn);
    result = openResult(row);
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(labelAt(result, 301), std::to_string(first.score));
    EXPECT_EQ(labelAt(result, 302), std::to_string(answer.score));
    EXPECT_EQ(labelAt(result, 303), kWon);
    EXPECT_EQ(challenge()->opponentScore, second.score);
    EXPECT_EQ(challenge()->difficultyId, "1");
}

// A lone player against the server's bot: the bot is the random opponent, answers at the
// next bot pass and then starts the next game, whose result screen shows the first game.
TEST_F(EndToEnd, ALonePlayerPlaysTheBot) {
    startServer({"--bots", "1", "--bot-delay", "0", "--test-control"});
    Device a;
    become(a);
    QVMultiPlayerScene* hub = openHub();
    ASSERT_NE(hub, nullptr);
    askForRandomOpponent(hub);
    QVQuestionBankScene* quiz = chooseTopicAndDifficulty(3);
    ASSERT_NE(quiz, nullptr);
    rememberIdentity();
    const std::string bot = challenge()->userId;
    const std::string botName = challenge()->name;
    EXPECT_NE(bot, a.userId);
    const Played played = playQuiz(quiz, 4);
    ASSERT_NE(await<QVGameSentScene>(), nullptr);
    EXPECT_TRUE(dialogs().empty()) << ::testing::PrintToString(dialogs());
    // The game keeps no id from the submission's answer; the server's list has it.
    const rapidjson::Document list = ask(protocol::EndpointId::Getgames, {a.key, ""}).json();
    ASSERT_TRUE(list.IsObject() && list.HasMember("games") && list["games"].IsArray() && list["games"].Size() == 1);
    const std::string firstGame = list["games"][0]["challengeId"].GetString();
    EXPECT_EQ(list["games"][0]["turnId"].GetString(), bot);

    // Bot passes until the bot has answered and started the next game (it is then A's turn).
    bool nextGame = false;
    for (int pass = 0; pass < 10 && !nextGame; ++pass) {
        ASSERT_EQ(server_->request("POST", "/sandbox/tick").status, 200);
        const qvtest::Reply games = ask(protocol::EndpointId::Getgames, {a.key, ""});
        nextGame = games.body.find(R"("previousChallengeId":")" + firstGame + "\"") != std::string::npos &&
                   games.body.find(R"("turnId":")" + bot + "\"") == std::string::npos;
    }
    ASSERT_TRUE(nextGame) << server_->log();
    const qvtest::Reply firstResult = ask(protocol::EndpointId::Getchallenge, {a.key, firstGame});
    const rapidjson::Document doc = firstResult.json();
    ASSERT_TRUE(doc.IsObject() && doc.HasMember("challenges")) << firstResult.body;
    const int botScore = std::stoi(doc["challenges"]["opponentScore"].GetString());
    EXPECT_EQ(doc["challenges"]["userScore"].GetString(), std::to_string(played.score));

    become(a);
    hub = openHub();
    GameProgressCell* row = rowFor(bot);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->kind, GameRowKind::PlayerTurn);
    EXPECT_EQ(row->nameLabel->getString(), botName);
    // The counts: the bot's wins under its name, A's under A's.
    EXPECT_EQ(row->winLabel->getString(), botScore > played.score ? "1" : "0");
    EXPECT_EQ(row->lossLabel->getString(), played.score > botScore ? "1" : "0");
    QVResultScreen* result = openResult(row);
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(labelAt(result, 301), std::to_string(played.score));
    EXPECT_EQ(labelAt(result, 302), std::to_string(botScore));
    EXPECT_EQ(labelAt(result, 303), played.score > botScore   ? kWon
                                    : played.score < botScore ? "You Lost "
                                                              : "Draw ");
    // A plays the bot's game to its local result.
    quiz = acceptTurn(result);
    ASSERT_NE(quiz, nullptr);
    const int botSecond = challenge()->opponentScore;
    const Played mine = playQuiz(quiz, 6);
    auto* local = await<QVLocalResultScene>();
    ASSERT_NE(local, nullptr) << ::testing::PrintToString(dialogs());
    EXPECT_EQ(local->resultLabel->getString(), mine.score > botSecond   ? kLocalWon
                                               : mine.score < botSecond ? kLocalLost
                                                                        : "Match Draw ");
}

}  // namespace
