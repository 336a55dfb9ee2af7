// The result, accept and local result screens: the pop-up first, playchallenge and both
// getchallenge requests byte for byte, the previous game's labels for 900-900, 800-900, a
// missing "userScore" and a win, the current game with its truncated fractional
// "opponentScore" and the opponent's percent-encoded questions, the new-game and your-turn
// buttons, every failure dialog, the " (Me)" rule for 11- and 12-character guest names,
// the accept screen into the loading screen, and the local result won, lost and drawn.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Protocol/Query.h"

#include "Classes/QVAcceptScren.h"
#include "Classes/QVGameUtility.h"
#include "Classes/QVLoadingScene.h"
#include "Classes/QVLocalResultScene.h"
#include "Classes/QVQuestionBankScene.h"
#include "Classes/QVResultScreen.h"
#include "Classes/QVTopicSelectionScene.h"
#include "game/multiplayer_turn_fixture.h"

using namespace kite;

namespace {

// The opponent's configuration as a getchallenge answer carries it: the first question
// holds "&", the second a blank sent as "+".
std::string opponentConfig() {
    std::string json = R"({"Questions":[)";
    for (int i = 0; i < 6; ++i) {
        const std::string n = std::to_string(i + 1);
        // Each pass appends one question object, with a comma before each but the first. The
        // number is i + 1, so i = 5 gives "Q6" with answers A6 to D6 and A6 as the right one. Only
        // i = 0 carries the "&" and only i = 1 names a picture; the tests below rely on both.
        json += std::string(i ? "," : "") + R"({"question":")" + (i == 0 ? "5 & 5" : "Q" + n) +
                R"(","Answer_A":"A)" + n + R"(","Answer_B":"B)" + n + R"(","Answer_C":"C)" + n +
                R"(","Answer_D":"D)" + n + R"(","CorrectAnswer":"A)" + n + R"(","ImagePath":")" +
                (i == 1 ? "geometry_01_02.png" : "") + R"("})";
    }
    json += "]}";
    // The configuration is JSON carried inside a string of another JSON. Once encoded it holds no
    // raw quote, so currentAnswer() can paste it between quotes without escaping it.
    std::string encoded = protocol::urlencode(json);
    // "Q2" -> "Q+2": a blank the way a form encoder writes it.
    const std::string q2 = protocol::urlencode(R"("question":"Q2")");
    // The "+" has to go in after the encoding, because the encoder would turn it into an escape.
    // The search text is encoded by the same function as the whole, so it is found; if the
    // question's name changes in one place only, find() gives npos and replace() throws.
    encoded.replace(encoded.find(q2), q2.size(), protocol::urlencode(R"("question":"Q)") + "+2" + protocol::urlencode("\""));
    return encoded;
}

// The score is passed as text so that a test can send a fraction or a negative number just as the
// server would write it.
std::string currentAnswer(const std::string& status, const std::string& opponentScore = "1200.7") {
    return R"({"msg":"Success","challenges":{"challengeId":"C9","challengeStatus":")" + status +
           R"(","categoryId":"5","difficultyId":"2","difficultyName":"Medium","opponentScore":")" + opponentScore +
           R"(","opponentGameConfig":")" + opponentConfig() + R"("}})";
}

// A null userScore leaves the key out altogether, which is a different case from sending "0".
// opponentScore must not be null, since a std::string is built from it.
std::string previousAnswer(const char* userScore, const char* opponentScore) {
    std::string out = R"({"msg":"Success","challenges":{"challengeId":"C8","opponentScore":")" +
                      std::string(opponentScore) + "\"";
    if (userScore) out += R"(,"userScore":")" + std::string(userScore) + "\"";
    return out + "}}";
}

// Both requests go to getchallenge, so only the challengeId at the end tells them apart. The same
// strings serve as patterns for scripted answers and as expected addresses, so a change in the
// order of the parameters has to be made here.
constexpr const char* kPrevious = "getchallenge?APIKey=K1&challengeId=C8";
constexpr const char* kCurrent = "getchallenge?APIKey=K1&challengeId=C9";

class ResultScreen : public qvtest::TurnTest {
protected:
    void SetUp() override {
        qvtest::TurnTest::SetUp();
        // C9 is the game being played and C8 the one before it. The ids end up in the request
        // addresses and so choose which of the scripted answers below comes back.
        challenge()->challengeId = "C9";
        challenge()->previousChallengeId = "C8";
        challenge()->challengeStatus = "2";
        // Wins and losses differ on purpose: with equal numbers a search for the two labels could
        // not tell one from the other.
        challenge()->win = "3";
        challenge()->loss = "2";
        http_.on("/api/playchallenge", {200, R"({"msg":"Success"})"});
        // The default previous game is a draw, 900 to 900. A test that needs another outcome
        // scripts the same pattern again, and the later script takes effect.
        http_.on(kPrevious, {200, previousAnswer("900", "900")});
        http_.on(kCurrent, {200, currentAnswer("2")});
    }
    // The logs are emptied once the screen is up, so a test counts only what its own steps cause.
    // Scripted answers outlive http_.clear(), which is why they can be set before this call. The
    // result may be null, and each test checks it, because ASSERT macros do not work in a function
    // that returns a value.
    QVResultScreen* start() {
        QVResultScreen* result = show<QVResultScreen>();
        http_.clear();
        host_.clear();
        return result;
    }
    // An ASSERT in a helper returns from the helper only, so after a failure here the calling test
    // still runs on.
    void proceed(QVResultScreen* result) {
        ASSERT_NE(result->popUp.get(), nullptr);
        harness_->tap(result->popUp->firstButton);
        advance(1);
    }
    // Until no request waits, plus the indicator's way out.
    void answersIn() {
        finishPendingRequests();
        advanceSeconds(0.3f);
    }
    std::string labelAt(QVResultScreen* result, int tag) {
        auto* label = dynamic_cast<Label*>(result->resultLayer->getChildByTag(tag));
        return label ? label->getString() : "<none>";
    }
    // Keeps the order in which the requests were sent, which the proceed test depends on.
    std::vector<std::string> addresses() const {
        std::vector<std::string> out;
        for (const auto& r : http_.requests()) out.push_back(addressOf(r));
        return out;
    }
};

TEST_F(ResultScreen, OpensWithThePopUpAndAsksNothingYet) {
    QVResultScreen* result = start();
    ASSERT_NE(result, nullptr);
    ASSERT_NE(result->popUp.get(), nullptr);
    EXPECT_EQ(result->popUp->titleLabel->getString(), "USER VS OPPONENT");
    EXPECT_EQ(result->popUp->messageLabel->getString(), "HOW DID YOU FARE IN LAST GAME");
    // The layer is already built at this point but hidden behind the pop-up, so its labels can be
    // found although nothing of it is visible.
    EXPECT_FALSE(result->resultLayer->isVisible());
    EXPECT_TRUE(http_.requests().empty());
    // The counts: losses under the player, wins under the opponent.
    EXPECT_NE(harness_->findLabel("2", result->resultLayer), nullptr);
    EXPECT_NE(harness_->findLabel("3", result->resultLayer), nullptr);
    EXPECT_NE(harness_->findLabel("Bob", result->resultLayer), nullptr);
}

TEST_F(ResultScreen, ProceedOpensTheGameAndLoadsBothGames) {
    QVResultScreen* result = start();
    ASSERT_NE(result, nullptr);
    proceed(result);
    EXPECT_EQ(result->popUp.get(), nullptr);
    std::vector<std::string> first = addresses();
    // The size is checked before the cut, since resize() on a shorter list would pad it with empty
    // strings. Only the first two requests have a fixed place; answers may already have caused
    // more.
    ASSERT_GE(first.size(), 2u);
    first.resize(2);
    EXPECT_EQ(first, (std::vector<std::string>{"playchallenge?APIKey=K1&challengeId=C9&opponentUserId=800", kPrevious}));
    for (const auto& r : http_.requests()) EXPECT_EQ(r.tag, "GET test2");
    // The indicator and its text have to be checked before answersIn(), because the indicator is
    // gone once the answers have been handled.
    EXPECT_TRUE(indicatorOn(result));
    EXPECT_NE(harness_->findLabel("Loading result..", result), nullptr);
    answersIn();
    // The answers ask again: previous and current after playchallenge, current after previous.
    EXPECT_EQ(requestsTo("getchallenge?APIKey=K1&challengeId=C8").size(), 2u);
    // Only a lower bound is held for the current game, as it is asked for from two places: after
    // playchallenge and again after an answer about the previous game.
    EXPECT_GE(requestsTo("getchallenge?APIKey=K1&challengeId=C9").size(), 2u);

    EXPECT_TRUE(result->resultLayer->isVisible());
    EXPECT_FALSE(indicatorOn(result));
    Challenge* c = challenge();
    EXPECT_EQ(c->challengeStatus, "2");  // the last getchallenge answer decides
    EXPECT_EQ(c->categoryId, "5");
    EXPECT_EQ(c->difficultyId, "2");
    EXPECT_EQ(c->difficultyName, "Medium");
    EXPECT_EQ(c->opponentScore, 1200);  // 1200.7 truncated
    // The two texts show both halves of the decoding: %26 becomes "&" without cutting the
    // configuration short, and the "+" put in by opponentConfig() becomes a blank.
    EXPECT_EQ(c->questions[0].question, "5 & 5");
    EXPECT_EQ(c->questions[1].question, "Q 2");
    EXPECT_EQ(c->questions[1].imagePath, "geometry_01_02.png");
    EXPECT_EQ(c->questions[5].correctAnswer, "A6");
    // Answers that came twice put their labels back in place rather than stacking them.
    const std::vector<std::string> shown = harness_->labelTexts(result->resultLayer);
    EXPECT_EQ(std::count(shown.begin(), shown.end(), "YOUR RESULT"), 1);
    EXPECT_EQ(std::count(shown.begin(), shown.end(), "Draw "), 1);
    // The player's turn: the your-turn button, which leads to the accept screen.
    MenuItemImage* turn = nullptr;
    // The button is recognised by the end of its picture's path. turn stays null if no item
    // matches, and the assertion then stops the test before the tap.
    for (auto* item : harness_->findAll<MenuItemImage>(result->resultLayer))
        if (qvtest::endsWith(qvtest::restingPictureOf(item), "ResultScreen/ur_turn_btn.png")) turn = item;
    ASSERT_NE(turn, nullptr);
    harness_->tap(turn);
    advanceSeconds(0.3f);
    EXPECT_EQ(events(), std::vector<std::string>{"Your Turn - Multiplayer"});
    auto* accept = screen<QVAcceptScren>();
    ASSERT_NE(accept, nullptr);
    EXPECT_EQ(accept->topicLabel->getString(), "SUBTRACTION");
    EXPECT_EQ(accept->difficultyLabel->getString(), "Medium");
    EXPECT_NEAR(accept->topicLabel->getPositionY() - accept->difficultyLabel->getPositionY(), 120, 0.5f);

    // Continue: the loading screen with the challenge's difficulty name, then the quiz with
    // the opponent's six questions.
    accept->continueButtonAction();
    advanceSeconds(0.3f);
    auto* loading = screen<QVLoadingScene>();
    ASSERT_NE(loading, nullptr);
    EXPECT_EQ(loading->titleLabel->getString(), "Multiplayer");
    EXPECT_EQ(loading->subtitleLabel->getString(), "SUBTRACTION");
    EXPECT_EQ(loading->noteLabel->getString(), "Medium");
    // The second question's picture is one of the game's own: nothing is downloaded.
    EXPECT_TRUE(requestsTo("geometry_01_02.png").empty());

    // The quiz plays the opponent's six questions; every answer right at once beats the
    // opponent's 1200, and the answer to the game names the player as the winner.
    for (int i = 0; i < 400 && !screen<QVQuestionBankScene>(); ++i) advance(1);
    advance(2);
    auto* quiz = screen<QVQuestionBankScene>();
    ASSERT_NE(quiz, nullptr);
    // Scripted and cleared before the first question is played, so that the submission after the
    // sixth finds its answer and is the only one counted.
    http_.on("/api/submitchallenge", {200, R"({"msg":"Success"})"});
    http_.clear();
    std::vector<std::string> asked;
    for (int n = 0; n < 6; ++n) {
        // One quiz scene plays all six questions, so the pointer stays good through the loop.
        // Should the scene be replaced early, the test stops here rather than use an old pointer.
        ASSERT_EQ(screen<QVQuestionBankScene>(), quiz);
        asked.push_back(quiz->round().questionText());
        // The right button is found by comparing texts, so the test does not depend on the order
        // in which the options are laid out. If none matches, -1 remains and the assertion stops
        // the test before the cast would make a huge index of it.
        int right = -1;
        for (int k = 0; k < 4; ++k)
            if (quiz->round().optionText(k) == quiz->round().correctAnswerText()) right = k;
        ASSERT_GE(right, 0);
        harness_->tap(quiz->answerButtons[static_cast<std::size_t>(right)]);
        // Long enough for the round to move on; the next pass reads the next question from the
        // same quiz.
        advanceSeconds(2.1f);
    }
    // Sorting makes the check independent of the order in which the questions were asked. A blank
    // sorts before digits and digits before letters, hence "5 & 5", "Q 2", "Q3".
    std::sort(asked.begin(), asked.end());
    EXPECT_EQ(asked, (std::vector<std::string>{"5 & 5", "Q 2", "Q3", "Q4", "Q5", "Q6"}));
    advanceSeconds(0.5f);
    auto submits = requestsTo("submitchallenge");
    ASSERT_EQ(submits.size(), 1u);
    // rfind() with position 0 matches only at the very start, so this is a test for a prefix. 1500
    // beats the opponent's 1200, and wonBy therefore carries the player's id, 700, rather than
    // 800.
    EXPECT_EQ(submits[0].body.rfind("APIKey=K1&challengeId=C9&opponentUserId=800&turnId=700&difficultyId=2&"
                                    "categoryId=5&score=1500&wonBy=700&status=1&gameConfig=",
                                    0),
              0u)
        << submits[0].body;
    auto* local = screen<QVLocalResultScene>();
    ASSERT_NE(local, nullptr);
    EXPECT_EQ(local->resultLabel->getString(), "Congratulations...!\n YOU  WON!");
    EXPECT_TRUE(hasText("1500"));
    EXPECT_TRUE(hasText("1200"));
}

struct Previous {
    const char* label;
    const char* userScore;  // null: absent
    // Sent in the answer and also expected on the label as it stands, so only whole numbers
    // written plainly fit here.
    const char* opponentScore;
    const char* userShown;
    const char* outcome;
};
// GoogleTest finds this by argument type and prints the label; without it a failure would show the
// struct as raw bytes.
void PrintTo(const Previous& p, std::ostream* os) { *os << p.label; }

class PreviousGame : public ResultScreen, public ::testing::WithParamInterface<Previous> {};

TEST_P(PreviousGame, ShowsBothScoresAndTheOutcome) {
    const Previous& p = GetParam();
    // Replaces the 900 to 900 script from SetUp() before the screen asks for the previous game.
    http_.on(kPrevious, {200, previousAnswer(p.userScore, p.opponentScore)});
    QVResultScreen* result = start();
    ASSERT_NE(result, nullptr);
    proceed(result);
    answersIn();
    EXPECT_EQ(labelAt(result, 301), p.userShown);
    EXPECT_EQ(labelAt(result, 302), p.opponentScore);
    EXPECT_EQ(labelAt(result, 303), p.outcome);
    auto* outcome = dynamic_cast<Label*>(result->resultLayer->getChildByTag(303));
    ASSERT_NE(outcome, nullptr);
    EXPECT_FLOAT_EQ(outcome->getFontSize(), 50);
}

// The last three rows pin down a missing userScore: it counts as 1 and is shown as "1". So 1
// against 900 is lost, 1 against 1 is a draw and 1 against 0 is won. The labels become part of the
// test names and must be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Scores, PreviousGame,
    ::testing::Values(Previous{"Draw", "900", "900", "900", "Draw "},
                      Previous{"Lost", "800", "900", "800", "You Lost "},
                      Previous{"Won", "1000", "900", "1000", "CONGRATULATIONS...!\n YOU  WON!"},
                      Previous{"NoUserScoreAgainst900", nullptr, "900", "1", "You Lost "},
                      Previous{"NoUserScoreAgainst1", nullptr, "1", "1", "Draw "},
                      Previous{"NoUserScoreAgainst0", nullptr, "0", "1", "CONGRATULATIONS...!\n YOU  WON!"}),
    [](const ::testing::TestParamInfo<Previous>& info) { return info.param.label; });

TEST_F(ResultScreen, AFinishedGameOffersANewGameAgainstTheSameOpponent) {
    http_.on(kCurrent, {200, currentAnswer("1", "-3.9")});
    challenge()->previousChallengeId = "";
    // This pattern is also the beginning of the address for C9. The script for kCurrent is
    // therefore set once more after it, so that the current game keeps its own answer.
    http_.on("getchallenge?APIKey=K1&challengeId=", {200, R"({"msg":"No challenge"})"});
    http_.on(kCurrent, {200, currentAnswer("1", "-3.9")});
    QVResultScreen* result = start();
    ASSERT_NE(result, nullptr);
    proceed(result);
    answersIn();
    // Rounding down would give -4, so a negative fraction tells truncation apart from floor, which
    // 1200.7 cannot do.
    EXPECT_EQ(challenge()->opponentScore, -3);  // toward zero
    // An answer of "No challenge" changes the heading and leaves the outcome line out, while the
    // current game is still shown.
    EXPECT_EQ(labelAt(result, 304), "No Previous Challenge");
    EXPECT_EQ(labelAt(result, 303), "<none>");
    MenuItemImage* newGame = nullptr;
    // Status "1" in the current game's answer brings this button, where status "2" brings the
    // your-turn button.
    for (auto* item : harness_->findAll<MenuItemImage>(result->resultLayer))
        if (qvtest::endsWith(qvtest::restingPictureOf(item), "multiplayer scene/new_game_btn.png")) newGame = item;
    ASSERT_NE(newGame, nullptr);
    harness_->tap(newGame);
    advanceSeconds(0.3f);
    EXPECT_TRUE(manager()->newGameFromResult);
    ASSERT_NE(screen<QVTopicSelectionScene>(), nullptr);
    EXPECT_EQ(challenge()->userId, "800");  // the same game record, reused
}

TEST_F(ResultScreen, WithoutNetworkThePopUpStays) {
    QVResultScreen* result = start();
    ASSERT_NE(result, nullptr);
    // The connection is cut only after the screen has opened, so it is the tap on the pop-up's
    // button that has to notice it.
    host_.networkConnected = false;
    proceed(result);
    EXPECT_NE(result->popUp.get(), nullptr);
    EXPECT_TRUE(http_.requests().empty());
    EXPECT_EQ(dialogsOn(result), std::vector<std::string>{"Failed! / No Network connection"});
    // This dialog appears while the pop-up is still open and has a far higher z-order than the 5
    // of the dialogs that follow a failed answer.
    EXPECT_EQ(dialogOn(result)->getZOrder(), 20000);
}

struct ResultFailure {
    const char* label;
    // Which request fails; the others keep the good answers from SetUp().
    const char* match;
    ScriptedAnswer answer;
    const char* dialog;
    // True when the stored API key is wiped, which happens for the two session messages but not
    // for network trouble.
    bool resets;
};
void PrintTo(const ResultFailure& f, std::ostream* os) { *os << f.label; }

class ResultFailures : public ResultScreen, public ::testing::WithParamInterface<ResultFailure> {};

TEST_P(ResultFailures, ShowItsDialogAndLeaveTheWayHome) {
    const ResultFailure& f = GetParam();
    http_.on(f.match, f.answer);
    QVResultScreen* result = start();
    ASSERT_NE(result, nullptr);
    proceed(result);
    answersIn();
    std::vector<std::string> shown = dialogsOn(result);
    ASSERT_FALSE(shown.empty());
    // Only the first dialog is compared. The same game is asked for more than once, so one
    // scripted failure can be reported repeatedly.
    EXPECT_EQ(shown.front(), f.dialog);
    EXPECT_EQ(dialogOn(result)->getZOrder(), 5);
    EXPECT_EQ(store()->getString("apiKey"), f.resets ? "" : "K1");
    EXPECT_FALSE(indicatorOn(result));
    // A failed load must not trap the player: the way home has to work with the dialog still open.
    result->goToHomeSceen();
    advanceSeconds(0.3f);
    EXPECT_EQ(screen<QVResultScreen>(), nullptr);
}

// An answer that cannot be decoded and one without "challenges" are both treated as a network
// error. The two session texts differ only in the blanks before the comma, two for the current
// game and none for the previous one, and they are compared literally.
INSTANTIATE_TEST_SUITE_P(
    Answers, ResultFailures,
    ::testing::Values(
        ResultFailure{"PlayUndecodable", "/api/playchallenge", ScriptedAnswer::failure(),
                      "Network Error / No network connection!!!", false},
        ResultFailure{"CurrentUndecodable", kCurrent, ScriptedAnswer(200, "oops"),
                      "Network Error / No network connection!!!", false},
        ResultFailure{"CurrentWithoutChallenges", kCurrent, ScriptedAnswer(200, R"({"msg":"Success"})"),
                      "Network Error / No network connection!!!", false},
        ResultFailure{"CurrentSessionOut", kCurrent, ScriptedAnswer(200, R"({"msg":"APIKey session out!!!"})"),
                      "Quorvix / Failed to load result for you  ,Try Again", true},
        ResultFailure{"PreviousSessionOut", kPrevious, ScriptedAnswer(200, R"({"msg":"Invalid APIKey"})"),
                      "Quorvix / Failed to load result for you,Try Again", true}),
    [](const ::testing::TestParamInfo<ResultFailure>& info) { return info.param.label; });

// The current game is also asked for after playchallenge, so it does not depend on the previous
// game being readable. Only the outcome line is missing, and no dialog is shown.
TEST_F(ResultScreen, AnUndecodablePreviousGameShowsNothingButTheCurrentGameComes) {
    http_.on(kPrevious, {200, "<html>"});
    QVResultScreen* result = start();
    ASSERT_NE(result, nullptr);
    proceed(result);
    answersIn();
    EXPECT_EQ(labelAt(result, 303), "<none>");
    EXPECT_EQ(labelAt(result, 304), "YOUR RESULT");
    EXPECT_TRUE(dialogsOn(result).empty());
    EXPECT_TRUE(result->resultLayer->isVisible());
}

TEST_F(ResultScreen, ClosingThePopUpLeavesForTheHub) {
    QVResultScreen* result = start();
    ASSERT_NE(result, nullptr);
    // Unlike the first button, closing sends no playchallenge, so the game is not opened on the
    // server.
    harness_->tap(result->popUp->closeButton);
    advance(1);
    EXPECT_EQ(result->popUp.get(), nullptr);
    EXPECT_TRUE(http_.requests().empty());
}

TEST_F(ResultScreen, OnlyALongGuestNameIsMarkedAsMe) {
    struct Case {
        const char* facebookId;
        const char* name;
        const char* shown;
    } cases[] = {{"0", "Guest_000042", "Guest_000042 (Me)"},
                 {"", "Guest_00004", "Guest_00004"},
                 {"1000123", "Ada Lovelace", "Ada Lovelace"}};
    for (const Case& c : cases) {
        // The sign-in has to come before start(), since the name is put on the label when the
        // screen is built.
        signIn("700", c.facebookId, c.name);
        QVResultScreen* result = start();
        ASSERT_NE(result, nullptr);
        EXPECT_NE(harness_->findLabel(c.shown, result->resultLayer), nullptr) << c.shown;
    }
}

// "+" and %20 both decode to a blank. The last line is opponentGameConfig in small: quotes, braces
// and an "&" inside a question come back as JSON ready to parse.
TEST(ResultRules, UrlDecode) {
    EXPECT_EQ(urlDecode("%26"), "&");
    EXPECT_EQ(urlDecode("a+b%20c"), "a b c");
    EXPECT_EQ(urlDecode("%7B%22q%22%3A%225%20%26%205%22%7D"), R"({"q":"5 & 5"})");
}

// --- The local result ---------------------------------------------------------------------------

struct Local {
    const char* label;
    int score, opponentScore;
    // Compared in full, with the line break, the double blank in "YOU  WON!" and the blank that
    // ends "Match Draw ".
    const char* outcome;
};
void PrintTo(const Local& l, std::ostream* os) { *os << l.label; }

class LocalResult : public qvtest::TurnTest, public ::testing::WithParamInterface<Local> {};

TEST_P(LocalResult, ShowsBothScoresAndWhoWon) {
    const Local& l = GetParam();
    // The scene takes both scores from the challenge record, so they have to be set before it is
    // shown. No server answer is involved.
    challenge()->score = l.score;
    challenge()->opponentScore = l.opponentScore;
    QVLocalResultScene* local = show<QVLocalResultScene>();
    ASSERT_NE(local, nullptr);
    EXPECT_EQ(local->resultLabel->getString(), l.outcome);
    EXPECT_FLOAT_EQ(local->resultLabel->getFontSize(), 40);
    EXPECT_TRUE(hasText(std::to_string(l.score)));
    EXPECT_TRUE(hasText(std::to_string(l.opponentScore)));
    EXPECT_TRUE(hasText("YOUR RESULT"));
    EXPECT_TRUE(hasText("Bob"));
    // Leads to the topic selection with the same flag set as the new-game button of the result
    // screen.
    local->newGameButtonAction();
    advanceSeconds(0.3f);
    EXPECT_TRUE(manager()->newGameFromResult);
    EXPECT_NE(screen<QVTopicSelectionScene>(), nullptr);
}

// These texts are close to those of the previous game but not equal: "You Lost" has no blank at
// the end here, and the winning line is not all in capitals.
INSTANTIATE_TEST_SUITE_P(Outcomes, LocalResult,
                         ::testing::Values(Local{"Won", 1200, 900, "Congratulations...!\n YOU  WON!"},
                                           Local{"Lost", 900, 1200, "You Lost"},
                                           Local{"Draw", 700, 700, "Match Draw "}),
                         [](const ::testing::TestParamInfo<Local>& info) { return info.param.label; });

}  // namespace
