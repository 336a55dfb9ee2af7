// A played turn that fails to send is kept, through the real screens: the answer to a game
// played from the result screen through the accept screen and the quiz, its send failing on
// the game-sent screen. The turn is kept in memory and on disk with its id, the failure
// dialog keeps its texts and its OK offers "SEND AGAIN", which sends the same turn again; a
// replay of the same game pays no coins a second time and sends the first turn; after a
// restart the hub sends the kept turn by itself before it polls, and the server's
// acknowledgement ends it. A new challenge kept the same way pokes the opponent once the
// hub got it through.

#include <gtest/gtest.h>

#include <rapidjson/document.h>

#include <string>
#include <vector>

#include "Protocol/Query.h"

#include "Classes/QVAcceptScren.h"
#include "Classes/QVGameSentScene.h"
#include "Classes/QVKeys.h"
#include "Classes/QVLocalResultScene.h"
#include "Classes/QVMultiPlayerScene.h"
#include "Classes/QVQuestionBankScene.h"
#include "Classes/QVResultScreen.h"
#include "game/multiplayer_turn_fixture.h"

using namespace kite;

namespace {

constexpr const char* kPrevious = "getchallenge?APIKey=K1&challengeId=C8";
constexpr const char* kCurrent = "getchallenge?APIKey=K1&challengeId=C9";

std::string opponentConfig() {
    std::string json = R"({"Questions":[)";
    for (int i = 0; i < 6; ++i) {
        const std::string n = std::to_string(i + 1);
        json += std::string(i ? "," : "") + R"({"question":"Q)" + n + R"(","Answer_A":"A)" + n +
                R"(","Answer_B":"B)" + n + R"(","Answer_C":"C)" + n + R"(","Answer_D":"D)" + n +
                R"(","CorrectAnswer":"A)" + n + R"(","ImagePath":""})";
    }
    return protocol::urlencode(json + "]}");
}

std::string currentAnswer() {
    return R"({"msg":"Success","challenges":{"challengeId":"C9","challengeStatus":"2","categoryId":"5",)"
           R"("difficultyId":"2","difficultyName":"Medium","opponentScore":"300","opponentGameConfig":")" +
           opponentConfig() + R"("}})";
}

class KeptTurns : public qvtest::TurnTest {
protected:
    void SetUp() override {
        qvtest::TurnTest::SetUp();
        // The launch screens first go their way.
        advanceSeconds(5);
        challenge()->challengeId = "C9";
        challenge()->previousChallengeId = "C8";
        challenge()->challengeStatus = "2";
        http_.on("/api/playchallenge", {200, R"({"msg":"Success"})"});
        http_.on(kPrevious, {200, R"({"msg":"Success","challenges":{"opponentScore":"900","userScore":"800"}})"});
        http_.on(kCurrent, {200, currentAnswer()});
        http_.on("/api/submitchallenge", ScriptedAnswer::failure("Couldn't connect to server"));
        http_.on("/api/getgames", {200, R"({"msg":"Success","users":"No Challenge Users"})"});
    }

    // From the result screen to the game-sent screen: proceed, your turn, continue, and
    // every answer right at once.
    QVGameSentScene* playTheTurn() {
        QVResultScreen* result = show<QVResultScreen>();
        if (!result || !result->popUp) return nullptr;
        harness_->tap(result->popUp->firstButton);
        for (int i = 0; i < 10; ++i) advance(2);
        MenuItemImage* turn = nullptr;
        for (auto* item : harness_->findAll<MenuItemImage>(result->resultLayer))
            if (qvtest::endsWith(qvtest::restingPictureOf(item), "ResultScreen/ur_turn_btn.png")) turn = item;
        if (!turn) {
            ADD_FAILURE() << "no your-turn button";
            return nullptr;
        }
        harness_->tap(turn);
        advanceSeconds(0.3f);
        auto* accept = screen<QVAcceptScren>();
        if (!accept) return nullptr;
        accept->continueButtonAction();
        for (int i = 0; i < 600 && !screen<QVQuestionBankScene>(); ++i) advance(1);
        advance(2);
        auto* quiz = screen<QVQuestionBankScene>();
        if (!quiz) return nullptr;
        for (int n = 0; n < 6; ++n) {
            if (screen<QVQuestionBankScene>() != quiz) break;
            int right = -1;
            for (int k = 0; k < 4; ++k)
                if (quiz->round().optionText(k) == quiz->round().correctAnswerText()) right = k;
            if (right < 0) return nullptr;
            harness_->tap(quiz->answerButtons[static_cast<std::size_t>(right)]);
            advanceSeconds(2.1f);
        }
        advanceSeconds(0.5f);
        advance(3);
        return screen<QVGameSentScene>();
    }
    std::vector<ScriptedTransport::Request> submits() const { return requestsTo("submitchallenge"); }
    static std::string value(const std::string& body, const char* name) {
        const protocol::ParsedQuery q = protocol::parseQuery(body);
        const std::string* v = q.find(name);
        return v ? *v : "<absent>";
    }
    // The kept turns as the settings file on disk holds them.
    std::string keptOnDisk() const {
        rapidjson::Document doc;
        const std::string text = readFile(KeyValueStore::kFileName);
        doc.Parse(text.c_str());
        if (doc.HasParseError() || !doc.IsObject() || !doc.HasMember(QVKeys::kKeptTurns)) return "";
        return doc[QVKeys::kKeptTurns].GetString();
    }
};

TEST_F(KeptTurns, AFailedAnswerIsKeptSentAgainAndNeverPaysTwice) {
    const int coinsBefore = manager()->coins;
    QVGameSentScene* sent = playTheTurn();
    ASSERT_NE(sent, nullptr) << harness_->dumpTree();
    advance(3);
    // Six right answers paid six coins.
    EXPECT_EQ(manager()->coins, coinsBefore + 6);
    ASSERT_EQ(submits().size(), 1u);
    const std::string firstBody = submits()[0].body;
    const std::string uid = value(firstBody, "turnUid");
    ASSERT_EQ(uid.size(), 32u);
    const std::string score = value(firstBody, "score");
    EXPECT_NE(score, "0");

    // The dialog of its Part, and the turn kept, in memory and on disk.
    EXPECT_EQ(dialogsOn(sent), std::vector<std::string>{"Network Error / No Network Connection"});
    ASSERT_EQ(manager()->keptTurnsOfPlayer().size(), 1u);
    EXPECT_EQ(manager()->keptTurnsOfPlayer()[0].turnUid, uid);
    EXPECT_NE(keptOnDisk().find(uid), std::string::npos);

    // OK keeps the player here with "SEND AGAIN", which sends the very same turn.
    harness_->tap(dialogOn(sent)->okItem);
    advance(2);
    ASSERT_TRUE(sent->retryItem->isVisible());
    http_.clear();
    harness_->tap(sent->retryItem);
    advance(3);
    ASSERT_EQ(submits().size(), 1u);
    EXPECT_EQ(submits()[0].body, firstBody);
    EXPECT_EQ(dialogsOn(sent), std::vector<std::string>{"Network Error / No Network Connection"});

    // The same game played again: no coins this time, and the first turn is what is sent.
    http_.clear();
    sent = playTheTurn();
    ASSERT_NE(sent, nullptr);
    advance(3);
    EXPECT_EQ(manager()->coins, coinsBefore + 6);
    ASSERT_EQ(submits().size(), 1u);
    EXPECT_EQ(value(submits()[0].body, "turnUid"), uid);
    EXPECT_EQ(value(submits()[0].body, "score"), score);
    EXPECT_EQ(manager()->keptTurnsOfPlayer().size(), 1u);

    // Acknowledged at last: the local result, and nothing kept.
    http_.on("/api/submitchallenge", {200, R"({"msg":"Success"})"});
    harness_->tap(dialogOn(sent)->okItem);
    advance(2);
    harness_->tap(sent->retryItem);
    advanceSeconds(0.5f);
    EXPECT_NE(screen<QVLocalResultScene>(), nullptr);
    EXPECT_TRUE(manager()->keptTurnsOfPlayer().empty());
    EXPECT_EQ(keptOnDisk().find(uid), std::string::npos);
}

TEST_F(KeptTurns, AfterARestartTheHubSendsTheKeptTurnBeforeItPolls) {
    QVGameSentScene* sent = playTheTurn();
    ASSERT_NE(sent, nullptr);
    advance(3);
    ASSERT_EQ(submits().size(), 1u);
    const std::string firstBody = submits()[0].body;
    const int coins = manager()->coins;

    // The game stops and starts again: a new manager from the saved files.
    manager()->saveLevelData();
    replaceScreenWithoutTransition(Scene::create());
    advance(2);
    QVGameManager::purgeSharedManager();
    KeyValueStore::get()->reset();
    ASSERT_NE(manager(), nullptr);
    EXPECT_EQ(manager()->coins, coins);
    ASSERT_EQ(manager()->keptTurnsOfPlayer().size(), 1u);

    http_.clear();
    http_.on("/api/submitchallenge", {200, R"({"msg":"Success"})"});
    replaceScreenWithoutTransition(QVMultiPlayerScene::scene());
    advance(2);
    ASSERT_GE(http_.requests().size(), 2u);
    EXPECT_EQ(addressOf(http_.requests()[0]), "submitchallenge");
    EXPECT_EQ(http_.requests()[0].body, firstBody);
    EXPECT_EQ(http_.requests()[0].tag, "GET test2");
    EXPECT_EQ(addressOf(http_.requests()[1]), "getgames?APIKey=K1&challengeId=");
    finishPendingRequests();
    EXPECT_TRUE(manager()->keptTurnsOfPlayer().empty());
    // Its acknowledgement polls again, so the row shows the turn sent.
    EXPECT_EQ(requestsTo("getgames").size(), 2u);
    EXPECT_TRUE(requestsTo("poke").empty());  // an answer pokes nobody

    // Nothing is left to send at the next visit.
    http_.clear();
    replaceScreenWithoutTransition(QVMultiPlayerScene::scene());
    advance(3);
    EXPECT_TRUE(requestsTo("submitchallenge").empty());
}

TEST_F(KeptTurns, ANewChallengeKeptPokesTheOpponentOnceTheHubGotItThrough) {
    challenge()->challengeStatus = "";
    challenge()->challengeId = "";
    giveQuestions(challenge());
    challenge()->score = 750;
    QVGameSentScene* sent = show<QVGameSentScene>();
    ASSERT_NE(sent, nullptr);
    advance(3);
    EXPECT_EQ(dialogsOn(sent), std::vector<std::string>{"Quorvix / Submission Failed"});
    ASSERT_EQ(submits().size(), 1u);
    const std::string firstBody = submits()[0].body;
    EXPECT_EQ(value(firstBody, "turnUid").size(), 32u);

    // Another player on the same device sends nothing of it.
    store()->setString("userid", "701");
    http_.clear();
    replaceScreenWithoutTransition(QVMultiPlayerScene::scene());
    advance(2);
    EXPECT_TRUE(submits().empty());
    store()->setString("userid", "700");

    http_.clear();
    http_.on("/api/submitchallenge", {200, R"({"msg":"Success"})"});
    http_.on("/api/poke", {200, R"({"msg":"Success"})"});
    replaceScreenWithoutTransition(QVMultiPlayerScene::scene());
    advance(2);
    ASSERT_EQ(submits().size(), 1u);
    EXPECT_EQ(submits()[0].body, firstBody);
    EXPECT_EQ(submits()[0].tag, "");
    finishPendingRequests();
    ASSERT_EQ(requestsTo("poke").size(), 1u);
    EXPECT_EQ(addressOf(requestsTo("poke")[0]), "poke?APIKey=K1&pokeUserId=800&msg=Ada%20challenged%20%20you");
    EXPECT_TRUE(manager()->keptTurnsOfPlayer().empty());
}

// A kept turn the server refuses for good (here the game ended meanwhile) is dropped; a
// failure it may get past (a server error) keeps it for the next send.
TEST_F(KeptTurns, ARefusalForGoodEndsTheKeptTurnAServerErrorDoesNot) {
    challenge()->challengeStatus = "";
    challenge()->challengeId = "";
    giveQuestions(challenge());
    QVGameSentScene* sent = show<QVGameSentScene>();
    ASSERT_NE(sent, nullptr);
    advance(3);
    ASSERT_EQ(manager()->keptTurnsOfPlayer().size(), 1u);
    for (const auto& [answer, kept] : {std::pair{ScriptedAnswer(503, R"({"msg":"busy"})"), 1u},
                                       std::pair{ScriptedAnswer(429, "slow down"), 1u},
                                       std::pair{ScriptedAnswer(409, "game over"), 0u}}) {
        http_.clear();
        http_.on("/api/submitchallenge", answer);
        replaceScreenWithoutTransition(QVMultiPlayerScene::scene());
        advance(2);
        finishPendingRequests();
        EXPECT_EQ(submits().size(), 1u);
        EXPECT_EQ(manager()->keptTurnsOfPlayer().size(), kept) << answer.status;
        EXPECT_TRUE(requestsTo("poke").empty());
    }
}

}  // namespace
