// The result screen and answers that come late: the previous game's answer, whenever it
// arrives, never writes the current game's status (which decides whether the player's turn
// goes out as an answer or as a new challenge), and once the screen has left the stage its
// answers change nothing. The current game's record is decoded by the challenge itself.

#include <gtest/gtest.h>

#include <rapidjson/document.h>

#include <string>

#include "Classes/QVGameModeScene.h"
#include "Classes/QVResultScreen.h"
#include "game/multiplayer_turn_fixture.h"

using namespace kite;

namespace {

constexpr const char* kPrevious = "getchallenge?APIKey=K1&challengeId=C8";
constexpr const char* kCurrent = "getchallenge?APIKey=K1&challengeId=C9";
constexpr const char* kPreviousAnswer =
    R"({"msg":"Success","challenges":{"challengeId":"C8","opponentScore":"900","userScore":"800"}})";

std::string currentAnswer(const std::string& status) {
    return R"({"msg":"Success","challenges":{"challengeId":"C9","challengeStatus":")" + status +
           R"(","categoryId":"5","difficultyId":"2","difficultyName":"Medium","opponentScore":"700.9",)"
           R"("opponentGameConfig":"%7b%22Questions%22%3a%5b%7b%22question%22%3a%22Q1%22%7d%5d%7d"}})";
}

class LateAnswers : public qvtest::TurnTest {
protected:
    void SetUp() override {
        qvtest::TurnTest::SetUp();
        // The launch screens first go their way, so that nothing but the test changes the
        // screen while answers are held.
        advanceSeconds(5);
        challenge()->challengeId = "C9";
        challenge()->previousChallengeId = "C8";
        challenge()->challengeStatus = "2";
        http_.on("/api/playchallenge", {200, R"({"msg":"Success"})"});
    }
    QVResultScreen* proceed() {
        QVResultScreen* result = show<QVResultScreen>();
        if (!result || !result->popUp) return nullptr;
        harness_->tap(result->popUp->firstButton);
        advance(1);
        return result;
    }
};

// Every order the previous and the current game's answers can come in, and a current game
// that fails: the status is the server's current one, or the "opened" mark, never the "1"
// that would send the player's answer as a new challenge.
TEST_F(LateAnswers, ThePreviousGameNeverWritesTheCurrentGamesStatus) {
    struct Case {
        const char* label;
        bool previousFirst;
        bool currentFails;
        const char* status;
    };
    for (const Case& c : {Case{"previous last", false, false, "2"}, Case{"previous first", true, false, "2"},
                          Case{"current fails", false, true, "3"}}) {
        SCOPED_TRACE(c.label);
        challenge()->challengeStatus = "2";
        http_.on(kPrevious, ScriptedAnswer(200, kPreviousAnswer).held());
        http_.on(kCurrent, c.currentFails ? ScriptedAnswer::failure("Couldn't connect to server")
                                          : ScriptedAnswer(200, currentAnswer("2")));
        QVResultScreen* result = proceed();
        ASSERT_NE(result, nullptr);
        // The previous game's answers go out once the current game's have come (or the
        // other way round).
        for (int step = 0; step < 8; ++step) {
            if (c.previousFirst || step >= 4) http_.releaseAll();
            advance(2);
        }
        // The previous game was shown all the same.
        EXPECT_NE(harness_->findLabel("You Lost ", result->resultLayer), nullptr);
        EXPECT_EQ(challenge()->challengeStatus, c.status);
    }
}

// Answers to a screen the player has left: none of them writes into the active game or adds
// anything to the screen.
TEST_F(LateAnswers, AnswersAfterTheScreenHasLeftAreDropped) {
    http_.on(kPrevious, ScriptedAnswer(200, kPreviousAnswer).held());
    http_.on(kCurrent, ScriptedAnswer(200, currentAnswer("1")).held());
    http_.on("/api/playchallenge", ScriptedAnswer(200, R"({"msg":"Success"})").held());
    QVResultScreen* result = proceed();
    ASSERT_NE(result, nullptr);
    Ptr<QVResultScreen> keep(result);
    result->goToHomeSceen();
    advanceSeconds(0.3f);
    ASSERT_NE(screen<QVGameModeScene>(), nullptr);
    const std::size_t sentBefore = http_.requests().size();
    for (int i = 0; i < 3; ++i) {
        http_.releaseAll();
        finishPendingRequests();
    }
    EXPECT_EQ(http_.requests().size(), sentBefore);  // nothing asked again on its behalf
    EXPECT_EQ(challenge()->challengeStatus, "2");
    EXPECT_EQ(challenge()->opponentScore, 0);
    EXPECT_EQ(challenge()->difficultyName, "");
    EXPECT_EQ(harness_->findLabel("You Lost ", result->resultLayer), nullptr);
    EXPECT_FALSE(result->resultLayer->isVisible());
}

// The current game's record as the challenge decodes it: a short answer changes nothing.
TEST_F(LateAnswers, TheChallengeDecodesTheCurrentGameOrNothing) {
    rapidjson::Document good;
    good.Parse(currentAnswer("2").c_str());
    Challenge* c = Challenge::create("800", "Bob", "");
    ASSERT_TRUE(c->fromChallengeAnswer(good));
    EXPECT_EQ(c->challengeId, "C9");
    EXPECT_EQ(c->categoryId, "5");
    EXPECT_EQ(c->difficultyName, "Medium");
    EXPECT_EQ(c->opponentScore, 700);
    EXPECT_EQ(c->questions[0].question, "Q1");
    rapidjson::Document shorter;
    shorter.Parse(R"({"msg":"Success","challenges":{"challengeId":"C10","challengeStatus":"1"}})");
    EXPECT_FALSE(c->fromChallengeAnswer(shorter));
    EXPECT_EQ(c->challengeId, "C9");
    EXPECT_EQ(c->challengeStatus, "2");
}

}  // namespace
