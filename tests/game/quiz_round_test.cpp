// The quiz screen played through its buttons with the manual clock: what it shows of the
// round (question, answers, clock, score, coins, counter), the verdicts on the buttons, the
// "TimeOut" animation, the flying label and coin with the score count-up, extra time and
// the coin dialog, answer labels, pictures, the pause confirmation, the analytics events
// and the hand-over to the level-completed screen. The round's rules on their own are in
// quiz_round_value_test.cpp.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <set>
#include <utility>
#include <vector>

#include "core/Director.h"
#include "services/Audio.h"
#include "services/KeyValueStore.h"

#include "Classes/Dialogs.h"
#include "Classes/GameApp.h"
#include "Classes/LayoutMetrics.h"
#include "Classes/QVKeys.h"
#include "Classes/QVLevelCompletedScene.h"
#include "Classes/QVcoin.h"
#include "game/quiz_fixture.h"

using namespace kite;
using qvtest::QuizTest;

namespace {

// "Q<i>", built by appending: GCC 12 warns falsely (-Wrestrict) on "Q" + std::to_string(i).
std::string numberedQuestion(int i) {
    std::string text = "Q";
    text += std::to_string(i);
    return text;
}

// Fills the record by position: text, four options, correct answer, picture. The correct answer is
// matched against the options as text, so it has to equal one of a to d for a button to be right.
// An empty picture means a question without one.
Questions question(const std::string& text, const std::string& a, const std::string& b, const std::string& c,
                   const std::string& d, const std::string& correct, const std::string& picture = "") {
    return Questions{text, a, b, c, d, correct, picture};
}

class QuizRound : public QuizTest {};

// --- Order and shuffles ----------------------------------------------------------------

TEST_F(QuizRound, ShowsTenDistinctQuestionsWithTheirAnswersOnTheButtons) {
    // The records are replaced before startQuiz() makes the round. All 15 are set because the
    // shuffle decides which ten of them are shown.
    setQuestions([](int i) {
        std::string n = std::to_string(i);
        return question("Q" + n, "a" + n, "b" + n, "c" + n, "d" + n, "a" + n);
    });
    QVQuestionBankScene* quiz = startQuiz();
    ASSERT_NE(quiz, nullptr);
    std::set<std::string> shown;
    for (int n = 0; n < 10; ++n) {
        // Looked up again for each question, and before the tap, because currentRecord() moves on
        // with the round.
        const Questions& q = shownRecord(quiz);
        EXPECT_EQ(quiz->questionLabel->getString(), q.question);
        EXPECT_EQ(quiz->counterLabel->getString(), std::to_string(n + 1) + "/10");
        std::vector<std::string> labels;
        for (std::size_t k = 0; k < 4; ++k) {
            labels.push_back(quiz->answerLabels[k]->getString());
            EXPECT_EQ(labels.back(), quiz->round().optionText(static_cast<int>(k)));
        }
        std::vector<std::string> expected{q.answerA, q.answerB, q.answerC, q.answerD};
        // The options are shuffled over the buttons, so both lists are sorted: the test asks for
        // the same four texts, in whatever order.
        std::sort(labels.begin(), labels.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(labels, expected);
        shown.insert(q.question);
        tapAnswer(quiz, correctButton(quiz));
        // The next question comes 2 s after the tap. The extra 0.1 s puts the next pass clearly
        // inside it.
        advanceSeconds(2.1f);
    }
    // A set drops duplicates, so ten entries after ten questions mean that no question came twice.
    EXPECT_EQ(shown.size(), 10u);
}

TEST_F(QuizRound, WhatItShowsFollowsTheSeeded48BitGenerator) {
    // Returns the question text and the four button texts of a fresh quiz. The seed is set right
    // before startQuiz(), because any draw from the shared srand48 state in between would shift
    // the ones that follow. If the quiz cannot be made, the list stays empty and startQuiz() has
    // already recorded the failure.
    auto shown = [this](long seed) {
        srand48(seed);
        QVQuestionBankScene* quiz = startQuiz();
        std::vector<std::string> out;
        if (!quiz) return out;
        out.push_back(quiz->questionLabel->getString());
        for (kite::Label* label : quiz->answerLabels) out.push_back(label->getString());
        return out;
    };
    auto first = shown(1234);
    // The same seed has to repeat all five texts, so the choice of the question and the order of
    // the answers both depend on the generator alone.
    EXPECT_EQ(shown(1234), first);
    // Two other seeds: a single one could show the same question by chance.
    EXPECT_TRUE(shown(98765) != first || shown(4242) != first);
}

// --- Scoring ------------------------------------------------------------------------------

struct ScoreCase {
    // Becomes the end of the test's name, so it may hold only letters, digits and underscores and
    // has to be unique in the list.
    const char* name;
    // Ends on half a second, so that the tap falls midway between two ticks of the clock and a
    // frame more or less cannot change the seconds left.
    float waitSeconds;   // before the answer
    bool buyTime;        // extra time just before the answer
    // Whole seconds on the clock when the answer is tapped, with any bought time already added.
    int timeLeftAtTap;
    int expectedScore;
};


class QuizScoring : public QuizTest, public ::testing::WithParamInterface<ScoreCase> {};

TEST_P(QuizScoring, CorrectAnswerScoresTenPerSecondLeftAtMost250) {
    const ScoreCase& c = GetParam();
    QVQuestionBankScene* quiz = startQuiz();
    ASSERT_NE(quiz, nullptr);
    advanceSeconds(c.waitSeconds);
    if (c.buyTime) {
        harness_->tap(quiz->getMoreTimeButton);
        advance(1);
    }
    // Checks the precondition of the case. If the clock or the purchase went wrong, the test stops
    // here and not with a puzzling score further down.
    ASSERT_EQ(quiz->round().timeLeft(), c.timeLeftAtTap);
    // Read after the purchase, so the ten coins spent on extra time stay out of the comparison and
    // the answer's single coin is what remains.
    const int coinsBefore = manager()->coins;
    tapAnswer(quiz, correctButton(quiz));
    advanceSeconds(1.9f);  // verdict, flying label and count-up are over before the hand-over
    EXPECT_EQ(quiz->scoreLabel->getString(), std::to_string(c.expectedScore));
    EXPECT_EQ(quiz->coinLabel->getString(), formatInt("%02d", coinsBefore + 1));
    EXPECT_EQ(manager()->coins, coinsBefore + 1);
    EXPECT_EQ(quiz->counterLabel->getString(), "1/10");  // the next question is 0.1 s away
    advanceSeconds(0.2f);
    EXPECT_EQ(quiz->counterLabel->getString(), "2/10");
    // Each question starts with the full 25 seconds. Neither unused nor bought time is carried
    // over: the third case answers with 35 seconds left and still goes on with 25.
    EXPECT_EQ(quiz->timeLabel->getString(), "00:25");
}

// After 18.5 s the clock has ticked 18 times: 25 - 18 = 7 left, 7 x 10 = 70 points. After 20.5 s
// there are 5 left, the purchase makes it 35, and 35 x 10 = 350 is cut to the limit of 250. An
// answer within the first second reaches that limit exactly, 25 x 10.
INSTANTIATE_TEST_SUITE_P(Answers, QuizScoring,
                         ::testing::Values(ScoreCase{"AtOnce", 0.5f, false, 25, 250},
                                           ScoreCase{"SevenLeft", 18.5f, false, 7, 70},
                                           ScoreCase{"FiveLeftPlusThirty", 20.5f, true, 35, 250}),
                         [](const ::testing::TestParamInfo<ScoreCase>& info) { return info.param.name; });

// Follows one answer through its stages, all before the next question at 2 s: judged by 0.35 s,
// label arrived by 0.85 s, counting at 1.35 s, finished by 1.95 s.
TEST_F(QuizRound, ScoreCountsUpAfterTheFlyingLabelArrives) {
    QVQuestionBankScene* quiz = startQuiz();
    ASSERT_NE(quiz, nullptr);
    tapAnswer(quiz, correctButton(quiz));
    advanceSeconds(0.35f);  // judged: "+250" is on its way
    ASSERT_NE(harness_->findLabel("+250"), nullptr);
    // The points do not show while the label is still flying. The score begins to change when it
    // arrives.
    EXPECT_EQ(quiz->scoreLabel->getString(), "0");
    advanceSeconds(0.5f);  // arrived: hidden, counting up
    advanceSeconds(0.5f);
    // atoi gives 0 for text that is no number, and the check for more than 0 then fails as well.
    // Both bounds are strict, so a score that jumps straight to 250 does not pass.
    int midway = std::atoi(quiz->scoreLabel->getString().c_str());
    EXPECT_GT(midway, 0);
    EXPECT_LT(midway, 250);
    advanceSeconds(0.6f);
    EXPECT_EQ(quiz->scoreLabel->getString(), "250");
    EXPECT_EQ(harness_->findLabel("+250"), nullptr);
}

TEST_F(QuizRound, CorrectAnswerSendsASpinningCoinToTheCoinColumn) {
    QVQuestionBankScene* quiz = startQuiz();
    ASSERT_NE(quiz, nullptr);
    tapAnswer(quiz, correctButton(quiz));
    advanceSeconds(0.45f);  // judged at 0.3 s, the coin leaves 0.2 s later
    EXPECT_EQ(harness_->findAll<QVcoin>().size(), 0u);
    // Now 0.55 s after the tap, just past the coin's start at 0.3 + 0.2 = 0.5 s.
    advanceSeconds(0.1f);
    auto coins = harness_->findAll<QVcoin>();
    ASSERT_EQ(coins.size(), 1u);
    float phase = coins[0]->spinPhase;
    advance(3);
    // The phase falls by 10 radians a second: three frames are 0.05 s, so it drops by 0.5. The
    // horizontal scale is the sine of the phase, which makes the flat picture look as if it
    // turned.
    EXPECT_NEAR(coins[0]->spinPhase, phase - 10 * 3 / 60.f, 1e-4);
    EXPECT_NEAR(coins[0]->getScaleX(), std::sin(coins[0]->spinPhase), 1e-5);
    // About 1.2 s after the tap the coin rests on the column. Centres are compared because the two
    // nodes have different sizes and the coin's width keeps changing.
    advanceSeconds(0.6f);
    Vec2 column = qvtest::Harness::centreOf(quiz->coinColumn);
    Vec2 coin = qvtest::Harness::centreOf(coins[0]);
    EXPECT_NEAR(coin.x, column.x, 1);
    EXPECT_NEAR(coin.y, column.y, 1);
    EXPECT_EQ(quiz->coinLabel->getString(), std::to_string(manager()->coins));
    advanceSeconds(1.0f);  // gone 1.5 s after it started
    EXPECT_EQ(harness_->findAll<QVcoin>().size(), 0u);
}

// --- Whole rounds --------------------------------------------------------------------------

TEST_F(QuizRound, TenCorrectAnswersEarnTenCoinsAndThreeStars) {
    // The result is filed under currentLevel, counted from 0. That is why the checks at the end
    // read levels[4] for the score and levels[5] for the unlocking.
    manager()->currentLevel = 4;
    const int coinsBefore = manager()->coins;
    QVQuestionBankScene* quiz = startQuiz();
    ASSERT_NE(quiz, nullptr);
    for (int n = 0; n < 10; ++n) {
        // Short enough that the clock has not ticked yet, so each answer is worth the full 250
        // points and ten of them make 2500.
        advanceSeconds(0.2f);
        tapAnswer(quiz, correctButton(quiz));
        advanceSeconds(2.0f);
    }
    // The last answer replaces the quiz with the completed screen through a fade. The fade has to
    // run out before that screen is looked up, and quiz is not used again after it.
    advance(2);
    finishTransition();
    auto* done = screen<QVLevelCompletedScene>();
    ASSERT_NE(done, nullptr) << harness_->dumpTree();
    EXPECT_EQ(done->levelScore, 2500);
    EXPECT_EQ(done->correctShown, 10);
    EXPECT_EQ(done->wrongShown, 0);
    EXPECT_EQ(manager()->coins, coinsBefore + 10);
    EXPECT_EQ(manager()->lastLevelScore, 2500);
    // A finished round leaves -1 as the paused level. The fallback is 0, so a key that was never
    // written would fail here and not pass as "nothing paused".
    EXPECT_EQ(KeyValueStore::get()->getInt(QVKeys::kPausedLevel, 0), -1);
    const auto& level = manager()->getChapterData()->levels;
    EXPECT_EQ(level[4].score, 2500);
    EXPECT_EQ(level[4].starCount, 3);
    EXPECT_FALSE(level[5].isLocked);
}

TEST_F(QuizRound, TenTimeOutsScoreNothing) {
    manager()->currentLevel = 2;
    const int coinsBefore = manager()->coins;
    QVQuestionBankScene* quiz = startQuiz();
    ASSERT_NE(quiz, nullptr);
    for (int n = 0; n < 10; ++n) {
        // 24 ticks have passed after 24.5 s, which leaves 25 - 24 = 1. The further second takes
        // the clock over its last tick, and the label changes from a time to "TimeOut".
        advanceSeconds(24.5f);
        ASSERT_EQ(quiz->timeLabel->getString(), "00:01") << "question " << n;
        advanceSeconds(1.0f);
        ASSERT_EQ(quiz->timeLabel->getString(), "TimeOut");
        EXPECT_FALSE(quiz->round().answerAllowed());
        EXPECT_FALSE(quiz->getMoreTimeButton->isEnabled());
        advanceSeconds(1.5f);  // grown for 2 s, then fading for 1 s
        {
            // As large as fits: at most 4.5 times, across the frame with a margin at each
            // edge, centred, and below the banner.
            const Size win = Director::get()->getWinSize();
            // The content size does not include the scale, but the conversion to world space does.
            // The two corners therefore give the outline of the text as it is drawn, enlarged.
            const Size size = quiz->timeLabel->getContentSize();
            const Vec2 low = quiz->timeLabel->convertToWorldSpace(Vec2(0, 0));
            const Vec2 high = quiz->timeLabel->convertToWorldSpace(Vec2(size.width, size.height));
            const float margin = QVQuestionBankScene::kTimeOutMargin;
            EXPECT_LE(quiz->timeLabel->getScale(), QVQuestionBankScene::kTimeOutScale + 0.01f);
            // One of the two has to hold: the text reached its full scale, or it stopped because
            // it fills the width between the margins. The upper bounds alone would also accept a
            // label that never grew.
            EXPECT_TRUE(quiz->timeLabel->getScale() > QVQuestionBankScene::kTimeOutScale - 0.1f ||
                        std::abs(high.x - low.x - (win.width - 2 * margin)) < 1)
                << "neither full size nor the frame's width";
            EXPECT_GE(low.x, margin - 0.5f);
            EXPECT_LE(high.x, win.width - margin + 0.5f);
            EXPECT_LE(high.y, win.height - LayoutMetrics::bannerHeightPoints() - margin + 0.5f);
        }
        EXPECT_LT(quiz->timeLabel->getOpacity(), 255);
        // After the tenth question there is no next one to wait for. The round ends with the
        // hand-over checked below the loop.
        if (n < 9) {
            const std::string next = std::to_string(n + 2) + "/10";
            // Waits for the change itself and not for a fixed time. Each pass then starts right at
            // its question, so small differences do not add up over ten questions and 24.5 s still
            // falls between two ticks.
            ASSERT_TRUE(advanceUntil([&] { return quiz->counterLabel->getString() == next; }, 1.0f));
            EXPECT_TRUE(quiz->round().answerAllowed());
            EXPECT_EQ(quiz->timeLabel->getString(), "00:25");
            // The same label serves as clock and as "TimeOut" text, so the enlargement has to be
            // undone or the next clock would be drawn at that size.
            EXPECT_FLOAT_EQ(quiz->timeLabel->getScale(), 1);
            EXPECT_TRUE(quiz->getMoreTimeButton->isEnabled());
        }
    }
    ASSERT_TRUE(advanceUntil([this] { return transitionRunning(); }, 1.0f));
    finishTransition();
    auto* done = screen<QVLevelCompletedScene>();
    ASSERT_NE(done, nullptr);
    EXPECT_EQ(done->levelScore, 0);
    EXPECT_EQ(done->correctShown, 0);
    // A question that runs out of time counts as wrong, although no button was tapped.
    EXPECT_EQ(done->wrongShown, 10);
    EXPECT_EQ(done->pointsLabel->getString(), "No Points");
    EXPECT_EQ(manager()->coins, coinsBefore);
    EXPECT_EQ(manager()->lastLevelScore, 0);
}

TEST_F(QuizRound, ClockPulsesTheExtraTimeButtonFromTenSecondsLeft) {
    QVQuestionBankScene* quiz = startQuiz();
    ASSERT_NE(quiz, nullptr);
    // 25 - 14 = 11 seconds left, the last value at which the button still rests. The next tick, at
    // 15 s, starts the pulse.
    advanceSeconds(14.5f);
    EXPECT_EQ(quiz->timeLabel->getString(), "00:11");
    EXPECT_EQ(quiz->getMoreTimeButton->getNumberOfRunningActions(), 0u);
    advanceSeconds(0.6f);
    EXPECT_EQ(quiz->timeLabel->getString(), "00:10");
    EXPECT_EQ(quiz->getMoreTimeButton->getNumberOfRunningActions(), 1u);
    advanceSeconds(0.4f);
    // Half a second into the pulse the button is at about its smallest size.
    EXPECT_NEAR(quiz->getMoreTimeButton->getScale(), 0.8f, 0.02f);
    tapAnswer(quiz, wrongButton(quiz));
    // No frame passes between the tap and these checks: the pulse ends with the tap itself, not
    // with the verdict 0.3 s later. The scale is reset too, since stopping an action halfway would
    // leave the button shrunk.
    EXPECT_EQ(quiz->getMoreTimeButton->getNumberOfRunningActions(), 0u);
    EXPECT_FLOAT_EQ(quiz->getMoreTimeButton->getScale(), 1);
}

// --- Answering -----------------------------------------------------------------------------

TEST_F(QuizRound, WrongAnswerShowsTheRightOneAndEarnsNothing) {
    const int coinsBefore = manager()->coins;
    QVQuestionBankScene* quiz = startQuiz();
    ASSERT_NE(quiz, nullptr);
    // Both indices are taken before the tap, while the question is sure to be the one on screen.
    int wrong = wrongButton(quiz), right = correctButton(quiz);
    tapAnswer(quiz, wrong);
    // The pressed picture appears within the tap. The verdict pictures replace it at 0.3 s, on the
    // tapped button and on the right one together.
    EXPECT_EQ(pictureOf(quiz->answerButtons[static_cast<std::size_t>(wrong)]), "questionBank/option1_colm_hvr.png");
    advanceSeconds(0.25f);
    // Judged only after 0.3 s.
    EXPECT_EQ(pictureOf(quiz->answerButtons[static_cast<std::size_t>(wrong)]), "questionBank/option1_colm_hvr.png");
    EXPECT_EQ(pictureOf(quiz->answerButtons[static_cast<std::size_t>(right)]), "questionBank/option1_colm.png");
    advanceSeconds(0.1f);
    EXPECT_EQ(pictureOf(quiz->answerButtons[static_cast<std::size_t>(wrong)]), "questionBank/option1_colm_w_ans.png");
    EXPECT_EQ(pictureOf(quiz->answerButtons[static_cast<std::size_t>(right)]), "questionBank/option1_colm_r_ans.png");
    advanceSeconds(1.6f);
    EXPECT_EQ(quiz->scoreLabel->getString(), "0");
    EXPECT_EQ(harness_->findAll<QVcoin>().size(), 0u);
    EXPECT_EQ(manager()->coins, coinsBefore);
    // 2.05 s after the tap the next question is up, and none of the four buttons may keep a
    // verdict picture from the last one.
    advanceSeconds(0.1f);
    for (auto* button : quiz->answerButtons) EXPECT_EQ(pictureOf(button), "questionBank/option1_colm.png");
}

TEST_F(QuizRound, SecondTapWhileTheFirstIsJudgedIsIgnored) {
    QVQuestionBankScene* quiz = startQuiz();
    ASSERT_NE(quiz, nullptr);
    // Sounds from starting the quiz are dropped, so the list holds just what the two taps cause.
    Audio::get()->clearPlayed();
    int right = correctButton(quiz), wrong = wrongButton(quiz);
    tapAnswer(quiz, right);
    advance(2);
    // Two frames after the first tap, well within the 0.3 s before the verdict. The second tap
    // must change no picture, add nothing to the counts and play no sound, which is why a single
    // sound is expected below.
    tapAnswer(quiz, wrong);
    advanceSeconds(0.4f);
    EXPECT_EQ(pictureOf(quiz->answerButtons[static_cast<std::size_t>(wrong)]), "questionBank/option1_colm.png");
    EXPECT_EQ(pictureOf(quiz->answerButtons[static_cast<std::size_t>(right)]), "questionBank/option1_colm_r_ans.png");
    EXPECT_EQ(quiz->round().correctCount(), 1);
    EXPECT_EQ(quiz->round().wrongCount(), 0);
    ASSERT_EQ(Audio::get()->played().size(), 1u);
    EXPECT_EQ(Audio::get()->played()[0].path, "Button.ogg");
}

TEST_F(QuizRound, CorrectAnswerMatchingNoOptionMakesEveryTapWrong) {
    // "99" is on no button, so correctButton() would return -1 here. The test taps by index and
    // tries each button on a question of its own.
    setQuestions([](int i) { return question("What is " + std::to_string(i) + "?", "1", "2", "3", "4", "99"); });
    const int coinsBefore = manager()->coins;
    QVQuestionBankScene* quiz = startQuiz();
    ASSERT_NE(quiz, nullptr);
    for (int k = 0; k < 4; ++k) {
        tapAnswer(quiz, k);
        advanceSeconds(0.4f);
        // Just the tapped button gets a verdict. No other button may turn into the right answer,
        // because none of them is.
        for (int j = 0; j < 4; ++j)
            EXPECT_EQ(pictureOf(quiz->answerButtons[static_cast<std::size_t>(j)]),
                      j == k ? "questionBank/option1_colm_w_ans.png" : "questionBank/option1_colm.png");
        advanceSeconds(1.7f);
    }
    EXPECT_EQ(quiz->scoreLabel->getString(), "0");
    EXPECT_EQ(manager()->coins, coinsBefore);
}

// --- Answer labels ---------------------------------------------------------------------------

struct SmallFontCase {
    // In button order. The position matters, because the first button has a lower limit than the
    // other three.
    std::array<std::string, 4> answers;
    bool small;
};

TEST(QuizAnswerLabels, SmallFontWhenTheFirstIsOver12OrAnotherOver13Characters) {
    // The rows lie on both sides of each limit: 12 and 13 characters on button 1, 13 and 14 on the
    // others. The last row tells characters from bytes: √ takes three bytes in UTF-8, so a count
    // of bytes would give 14 and wrongly choose the small font.
    const SmallFontCase cases[] = {
        {{"1234567890123", "1", "2", "3"}, true},     // 13 on button 1
        {{"1", "1234567890123", "2", "3"}, false},    // 13 on button 2
        {{"123456789012", "1", "2", "3"}, false},     // 12 on button 1
        {{"1", "2", "3", "12345678901234"}, true},    // 14 on button 4
        {{"1", "2", "1234567890123", "3"}, false},
        {{"1", "2", "3", "4"}, false},
        {{"√1234567890ab", "1", "2", "3"}, true},     // characters, not bytes
        {{"√12345678901", "1", "2", "3"}, false},     // 12 characters, 14 bytes
    };
    for (const SmallFontCase& c : cases)
        EXPECT_EQ(QVQuestionBankScene::answersNeedSmallFont(c.answers), c.small) << c.answers[0] << " | " << c.answers[1];
}

TEST(QuizAnswerLabels, AnswersLongerThan16CharactersShow17AndAnEllipsis) {
    // The limit and the cut differ by one: 16 characters stay whole, while 17 are over the limit
    // and keep all 17 with the dots added. From 18 on text is lost. The √ row needs a cut between
    // characters, since byte 17 lies inside the sixth sign.
    const std::pair<std::string, std::string> cases[] = {
        {"123456789012345678", "12345678901234567..."},
        {"1234567890123456", "1234567890123456"},
        {"12345678901234567", "12345678901234567..."},
        {"", ""},
        {"√√√√√√√√√√√√√√√√√√", "√√√√√√√√√√√√√√√√√..."},
    };
    for (const auto& [answer, shown] : cases) EXPECT_EQ(QVQuestionBankScene::answerDisplayText(answer), shown);
}

TEST_F(QuizRound, AnswerLabelsShrinkOnlyWhenTheLongAnswerLandsOnButtonOne) {
    // The long answer has 13 characters: over the limit of 12 on button 1, but not over the 13
    // allowed on the others. The same text therefore changes the font by its position alone.
    setQuestions([](int i) { return question(numberedQuestion(i), "1234567890123", "12", "34", "56", "12"); });
    // A fixed seed makes the shuffles repeatable. With random ones the long answer could miss
    // button 1 in all ten questions, at even odds (3/4)^10 or about one run in 18, and sawSmall
    // would stay false.
    srand48(42);
    QVQuestionBankScene* quiz = startQuiz();
    ASSERT_NE(quiz, nullptr);
    bool sawSmall = false, sawLarge = false;
    for (int n = 0; n < 10; ++n) {
        const bool onButtonOne = quiz->answerLabels[0]->getString() == "1234567890123";
        // The size is chosen once for all four labels, so the short answers shrink along with the
        // long one.
        for (std::size_t k = 0; k < 4; ++k)
            EXPECT_FLOAT_EQ(quiz->answerLabels[k]->getFontSize(), onButtonOne ? 35 : 40);
        (onButtonOne ? sawSmall : sawLarge) = true;
        // Which answer is tapped does not matter here. The tap just moves the round on to the next
        // question.
        tapAnswer(quiz, 0);
        advanceSeconds(2.1f);
    }
    EXPECT_TRUE(sawSmall);
    EXPECT_TRUE(sawLarge);
}

TEST_F(QuizRound, LongAnswerIsCutOnItsButton) {
    const std::string longAnswer = "123456789012345678";
    // 18 characters are over both limits, so the font is small on whichever button the answer
    // lands. The correct answer is the whole text, while the button shows a cut one.
    setQuestions([&](int i) { return question(numberedQuestion(i), "1", longAnswer, "3", "4", longAnswer); });
    QVQuestionBankScene* quiz = startQuiz();
    ASSERT_NE(quiz, nullptr);
    int cut = -1;
    for (std::size_t k = 0; k < 4; ++k) {
        EXPECT_FLOAT_EQ(quiz->answerLabels[k]->getFontSize(), 35);
        if (quiz->answerLabels[k]->getString() == "12345678901234567...") cut = static_cast<int>(k);
    }
    // Stops the test if no label shows the cut text, because cut is used as an index right after
    // this.
    ASSERT_GE(cut, 0);
    // The whole text still decides the answer.
    tapAnswer(quiz, cut);
    advanceSeconds(0.4f);
    EXPECT_EQ(pictureOf(quiz->answerButtons[static_cast<std::size_t>(cut)]), "questionBank/option1_colm_r_ans.png");
    EXPECT_EQ(quiz->round().correctCount(), 1);
}

// --- Question text and picture ---------------------------------------------------------------

TEST_F(QuizRound, QuestionTextGrowsInAndLongTextsUseSize39) {
    // 160 is the shortest length that counts as long, one more than the 159 that still get size
    // 40.
    std::string longText(160, 'x');
    setQuestions([&](int i) { return question(i % 2 ? longText : "Short?", "1", "2", "3", "4", "1"); });
    QVQuestionBankScene* quiz = startQuiz();
    ASSERT_NE(quiz, nullptr);
    // The shuffle decides whether a long or a short text comes first, so the expected size is
    // worked out from the record on screen.
    EXPECT_FLOAT_EQ(quiz->questionLabel->getFontSize(), shownRecord(quiz).question.size() > 159 ? 39 : 40);
    // startQuiz() has run just two frames, so the text is still near the start of its growth. It
    // has its full height by half a second.
    EXPECT_LT(quiz->questionLabel->getScaleY(), 0.5f);
    advanceSeconds(0.5f);
    EXPECT_FLOAT_EQ(quiz->questionLabel->getScaleY(), 1);
    // Neither the white card nor a picture is made for a chapter and record like these. The
    // Geometry test below covers the other case.
    EXPECT_EQ(quiz->whiteLayer, nullptr);
    EXPECT_EQ(quiz->questionLayer->getChildrenCount(), 0u);
}

TEST_F(QuizRound, GeometryQuestionsSitOnAWhiteCardWithTheirPicture) {
    // Replaces the Addition questions loaded by SetUp(). The chapter has to be set before the quiz
    // is made, because the card is part of the layout built with it.
    useLevel("Geometry", 0);
    QVQuestionBankScene* quiz = startQuiz();
    ASSERT_NE(quiz, nullptr);
    ASSERT_NE(quiz->whiteLayer, nullptr);
    Size panel = quiz->answerPanel->getContentSize();
    EXPECT_EQ(quiz->whiteLayer->getContentSize(), Size(panel.width - 60, panel.height - 50));
    // Text and counter are children of the card, so their positions are relative to it and not to
    // the screen.
    EXPECT_EQ(quiz->questionLabel->getParent(), quiz->whiteLayer);
    EXPECT_EQ(quiz->counterLabel->getParent(), quiz->whiteLayer);

    const Questions& q = shownRecord(quiz);
    // The picture checks need a first question that has one. Without it the test stops here.
    ASSERT_FALSE(q.imagePath.empty());
    ASSERT_EQ(quiz->questionLayer->getChildrenCount(), 1u);
    auto* picture = dynamic_cast<Sprite*>(quiz->questionLayer->getChildren().front());
    ASSERT_NE(picture, nullptr);
    ASSERT_NE(picture->getTexture(), nullptr);
    EXPECT_NE(picture->getTexture()->getPath().find("Geometry Images/" + q.imagePath), std::string::npos);
    Size win = Director::get()->getWinSize();
    EXPECT_EQ(picture->getPosition(), Vec2(win.width / 2, win.height / 2 + 20));  // 720 x 1280: the large bucket
    EXPECT_FLOAT_EQ(quiz->questionLabel->getFontSize(), 30);

    tapAnswer(quiz, correctButton(quiz));
    advanceSeconds(2.1f);
    ASSERT_EQ(quiz->questionLayer->getChildrenCount(), 1u);  // the first picture went with its question
    EXPECT_NE(quiz->questionLayer->getChildren().front(), picture);
}

TEST_F(QuizRound, PictureLiftsTheQuestionTextAndGoesWithItsQuestion) {
    // The odd records, 7 of the 15, carry a picture and 8 do not. Ten are shown, so at least 10 -
    // 7 = 3 are plain and at least 10 - 8 = 2 have a picture, whatever the shuffle does.
    setQuestions([](int i) {
        return question(numberedQuestion(i), "1", "2", "3", "4", "1", i % 2 ? "geometry_01_01.png" : "");
    });
    QVQuestionBankScene* quiz = startQuiz();
    ASSERT_NE(quiz, nullptr);
    Vec2 home;
    bool haveHome = false;
    for (int n = 0; n < 10; ++n) {
        const Questions& q = shownRecord(quiz);
        if (q.imagePath.empty()) {
            EXPECT_EQ(quiz->questionLayer->getChildrenCount(), 0u);
            EXPECT_FLOAT_EQ(quiz->questionLabel->getFontSize(), 40);
            if (haveHome) {
                EXPECT_EQ(quiz->questionLabel->getPosition(), home);
            }
            // The first plain question gives the reference position. Later plain ones have to
            // return to it, and those with a picture have to sit exactly 130 above it, so the lift
            // must not add up over several pictures in a row. Pictures shown before the first
            // plain question are not checked for position.
            home = quiz->questionLabel->getPosition();
            haveHome = true;
        } else {
            EXPECT_EQ(quiz->questionLayer->getChildrenCount(), 1u);
            EXPECT_FLOAT_EQ(quiz->questionLabel->getFontSize(), 30);
            if (haveHome) {
                EXPECT_EQ(quiz->questionLabel->getPosition(), home + Vec2(0, 130));
            }
        }
        tapAnswer(quiz, 0);
        advanceSeconds(2.1f);
    }
    EXPECT_TRUE(haveHome);
}

// --- Extra time and the coin dialog ----------------------------------------------------------

TEST_F(QuizRound, ARoundLeftWithTheCoinDialogOpenDoesNotFreezeTheNextOne) {
    // The flag the coin dialog clears outlives the screen; a new round must not inherit it.
    manager()->quizClockRunning = false;
    QVQuestionBankScene* quiz = startQuiz();
    ASSERT_NE(quiz, nullptr);
    EXPECT_TRUE(manager()->quizClockRunning);
    advanceSeconds(3.2f);
    EXPECT_EQ(quiz->timeLabel->getString(), "00:22");
}

TEST_F(QuizRound, ExtraTimeAtExactlyTenCoinsThenTheCoinDialogFreezesTheClock) {
    // Exactly the price of extra time. This shows that a balance equal to the price is enough and
    // that it ends at 0.
    manager()->coins = 10;
    manager()->currentLevel = 3;
    QVQuestionBankScene* quiz = startQuiz();
    ASSERT_NE(quiz, nullptr);
    advanceSeconds(3.2f);
    ASSERT_EQ(quiz->timeLabel->getString(), "00:22");
    harness_->tap(quiz->getMoreTimeButton);
    // The purchase takes effect within the tap: 22 + 30 = 52 seconds and 10 - 10 = 0 coins. The
    // button stays off while "+30" rises, so one balance cannot be charged twice by quick taps.
    EXPECT_EQ(quiz->round().timeLeft(), 52);
    EXPECT_EQ(manager()->coins, 0);
    EXPECT_FALSE(quiz->getMoreTimeButton->isEnabled());
    ASSERT_NE(harness_->findLabel("+30"), nullptr);
    advanceSeconds(0.75f);
    EXPECT_EQ(harness_->findLabel("+30"), nullptr);
    EXPECT_TRUE(quiz->getMoreTimeButton->isEnabled());
    // 3.2 + 0.75 = 3.95 s have passed, just short of the fourth tick, so the clock still shows 52.
    EXPECT_EQ(quiz->timeLabel->getString(), "00:52");
    EXPECT_EQ(quiz->coinLabel->getString(), "0");
    // The event counts levels from 1 and adds a space, so currentLevel 3 is sent as "4 ". Unused
    // parameters are sent as empty strings.
    EXPECT_EQ(eventsNamed("Click on GetmoreTime-SinglePlayer"),
              (std::vector<std::vector<std::string>>{
                  {"Click on GetmoreTime-SinglePlayer", "chapterName", "Addition", "Level", "4 ", "", "", "", ""}}));

    // With no coins left the same button opens the dialog. It takes nothing and stops the clock.
    harness_->tap(quiz->getMoreTimeButton);
    ASSERT_NE(quiz->coinDialog, nullptr);
    EXPECT_EQ(quiz->coinDialog->titleLabel->getString(), "You need more coins for ");
    EXPECT_EQ(quiz->coinDialog->messageLabel->getString(), "this action");
    EXPECT_FALSE(manager()->quizClockRunning);
    EXPECT_FALSE(quiz->isBackAllowed());
    EXPECT_EQ(manager()->coins, 0);
    // The reference for the rest of the test: until the dialog is closed, no screen change and no
    // key may alter it.
    const int frozenAt = quiz->round().timeLeft();
    advanceSeconds(5.0f);
    EXPECT_EQ(quiz->round().timeLeft(), frozenAt);
    // The back key does nothing while the coin dialog is open.
    harness_->pressBack();
    advance(2);
    EXPECT_EQ(quiz->getChildByTag(QVQuestionBankScene::kPauseDialogTag), nullptr);
    // An answer button under the dialog cannot be reached.
    tapAnswer(quiz, 0);
    advanceSeconds(0.5f);
    EXPECT_EQ(pictureOf(quiz->answerButtons[0]), "questionBank/option1_colm.png");
    EXPECT_EQ(quiz->round().questionIndex(), 0);

    // The free-coins and shop buttons keep the round frozen, also while their screens are
    // on top and after coming back from them.
    CommonMenuItem* buttons[] = {quiz->coinDialog->firstButton, quiz->coinDialog->secondButton};
    // The button pointers stay usable through both passes because the dialog remains open under
    // the pushed screens. Popping has to bring back the very same quiz object, not a new round.
    for (int i = 0; i < 2; ++i) {
        harness_->tap(buttons[i]);
        advanceSeconds(1.0f);
        EXPECT_EQ(screen<QVQuestionBankScene>(), nullptr);
        popScreen();
        advanceSeconds(0.5f);
        ASSERT_EQ(screen<QVQuestionBankScene>(), quiz);
        EXPECT_FALSE(quiz->isBackAllowed());
        EXPECT_TRUE(quiz->isRoundPaused());
        // A full second is run after the return, long enough for a clock that had started again to
        // show it.
        advanceSeconds(1.0f);
        EXPECT_EQ(quiz->round().timeLeft(), frozenAt);
        EXPECT_FALSE(manager()->quizClockRunning);
    }

    // Whatever screen covered the quiz meanwhile, coming back leaves it frozen and the back
    // key off while the dialog is open.
    pushScreen(Scene::create());
    advanceSeconds(0.5f);
    popScreen();
    advanceSeconds(0.5f);
    ASSERT_EQ(screen<QVQuestionBankScene>(), quiz);
    EXPECT_TRUE(quiz->isRoundPaused());
    EXPECT_FALSE(quiz->isBackAllowed());
    harness_->pressBack();
    advanceSeconds(1.0f);
    EXPECT_EQ(quiz->getChildByTag(QVQuestionBankScene::kPauseDialogTag), nullptr);
    EXPECT_EQ(quiz->round().timeLeft(), frozenAt);

    // Kept in a local variable because the quiz drops its own coinDialog pointer when the dialog
    // closes, while the node is still to be checked.
    QVDialog* dialog = quiz->coinDialog;
    harness_->tap(quiz->coinDialog->closeButton);
    EXPECT_TRUE(manager()->quizClockRunning);
    EXPECT_TRUE(quiz->isBackAllowed());
    EXPECT_TRUE(quiz->getMoreTimeButton->isEnabled());
    EXPECT_EQ(dialog->getParent(), quiz);  // removed at the next update, not inside its touch
    advance(1);
    EXPECT_EQ(harness_->findAll<QVDialog>().size(), 0u);
    advanceSeconds(1.0f);
    // The clock goes on from where it stopped. One second later it is one lower, and the time
    // spent under the dialog is not taken off.
    EXPECT_EQ(quiz->round().timeLeft(), frozenAt - 1);
}

TEST_F(QuizRound, AnswerDuringTheRisingPlusThirtyKeepsTheOfferClosed) {
    QVQuestionBankScene* quiz = startQuiz();
    ASSERT_NE(quiz, nullptr);
    // Read before the purchase, so the expected balance holds both changes: 10 spent and 1 earned
    // by the right answer.
    const int coinsBefore = manager()->coins;
    harness_->tap(quiz->getMoreTimeButton);
    advanceSeconds(0.2f);
    tapAnswer(quiz, correctButton(quiz));
    advanceSeconds(0.6f);  // "+30" has arrived
    // The arrival of "+30" normally switches the button back on. Here the question was answered in
    // the meantime, so it has to stay off: a tap now neither charges coins nor opens the coin
    // dialog.
    EXPECT_FALSE(quiz->getMoreTimeButton->isEnabled());
    harness_->tap(quiz->getMoreTimeButton);
    advance(1);
    EXPECT_EQ(manager()->coins, coinsBefore - 10 + 1);
    EXPECT_EQ(quiz->coinDialog, nullptr);
}

TEST_F(QuizRound, CoinDialogButtonsOpenOneScreenForAQuickDoubleTap) {
    // Fewer than the price of 10, so the first tap on extra time opens the dialog.
    manager()->coins = 2;
    QVQuestionBankScene* quiz = startQuiz();
    ASSERT_NE(quiz, nullptr);
    harness_->tap(quiz->getMoreTimeButton);
    ASSERT_NE(quiz->coinDialog, nullptr);
    CommonMenuItem* buttons[] = {quiz->coinDialog->firstButton, quiz->coinDialog->secondButton};
    for (int i = 0; i < 2; ++i) {
        // Both taps come before a frame has passed, so the second reaches the button before the
        // new screen is running. If it pushed another screen, the single pop below would not lead
        // back to the quiz.
        harness_->tap(buttons[i]);
        harness_->tap(buttons[i]);
        advanceSeconds(0.5f);
        ASSERT_EQ(screen<QVQuestionBankScene>(), nullptr);
        popScreen();
        advanceSeconds(0.5f);
        // One pop and the quiz is back, its dialog still open and its buttons working.
        ASSERT_EQ(screen<QVQuestionBankScene>(), quiz) << i;
        EXPECT_NE(quiz->coinDialog, nullptr);
        // The touch flag has to be on again after the return, and the next pass needs the second
        // button to answer.
        EXPECT_TRUE(quiz->canTouch);
    }
    harness_->tap(quiz->coinDialog->closeButton);
    advance(1);
    EXPECT_EQ(quiz->coinDialog, nullptr);
    EXPECT_TRUE(manager()->quizClockRunning);
}

// --- Pause and quit ----------------------------------------------------------------------------

TEST_F(QuizRound, BackKeyOpensThePauseConfirmationAndFreezesTheRound) {
    manager()->currentLevel = 6;
    QVQuestionBankScene* quiz = startQuiz();
    ASSERT_NE(quiz, nullptr);
    advanceSeconds(2.5f);
    harness_->pressBack();
    EXPECT_EQ(quiz->getChildByTag(QVQuestionBankScene::kPauseDialogTag), nullptr);  // at the next update
    // Back is switched off by the key press itself, a frame before the dialog exists, so a second
    // press in between cannot ask for another one.
    EXPECT_FALSE(quiz->isBackAllowed());
    advance(1);
    // Found by its tag. The cast gives null for a missing node as well as for one of another type,
    // and the next check stops the test in both cases.
    auto* dialog = dynamic_cast<Dialog*>(quiz->getChildByTag(QVQuestionBankScene::kPauseDialogTag));
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->getZOrder(), 2);
    EXPECT_EQ(dialog->titleLabel->getString(), "Pause Confirmation");
    EXPECT_EQ(dialog->messageLabel->getString(), "Are you sure you want to Pause the  game?");
    EXPECT_EQ(eventsNamed("Quit / Back"),
              (std::vector<std::vector<std::string>>{{"Quit / Back", "chapterName", "Addition", "Level", "7 ", "", "", "", ""}}));
    const int frozenAt = quiz->round().timeLeft();
    advanceSeconds(4.0f);
    EXPECT_EQ(quiz->round().timeLeft(), frozenAt);
    // A press while the dialog is open is ignored altogether: it opens nothing and sends no second
    // event.
    harness_->pressBack();
    advance(2);
    EXPECT_EQ(eventsNamed("Quit / Back").size(), 1u);

    // Cancel: the round goes on.
    ASSERT_NE(dialog->buttonMenu, nullptr);
    // The search is limited to the dialog's own nodes, so menu items of the quiz behind it are not
    // picked up. The dialog names its confirm item, and the one that is not that item is the
    // cancel button.
    auto items = harness_->findAll<CommonMenuItem>(dialog);
    CommonMenuItem* no = nullptr;
    for (CommonMenuItem* item : items)
        if (item != dialog->confirmItem) no = item;
    ASSERT_NE(no, nullptr);
    // Cancelling removes the dialog, so its pointers are not used after the next update.
    harness_->tap(no);
    advance(2);
    EXPECT_EQ(quiz->getChildByTag(QVQuestionBankScene::kPauseDialogTag), nullptr);
    EXPECT_TRUE(quiz->isBackAllowed());
    EXPECT_FALSE(quiz->isRoundPaused());
    advanceSeconds(1.0f);
    EXPECT_EQ(quiz->round().timeLeft(), frozenAt - 1);
}

TEST_F(QuizRound, ConfirmingThePauseStoresTheChapterAndLevel) {
    manager()->currentLevel = 3;
    // Cleared first, so the 3 found later must come from this confirmation and not from an earlier
    // value.
    KeyValueStore::get()->setInt(QVKeys::kPausedLevel, -1);
    QVQuestionBankScene* quiz = startQuiz();
    ASSERT_NE(quiz, nullptr);
    harness_->pressBack();
    advanceSeconds(0.3f);
    auto* dialog = dynamic_cast<Dialog*>(quiz->getChildByTag(QVQuestionBankScene::kPauseDialogTag));
    ASSERT_NE(dialog, nullptr);
    const int frozenAt = quiz->round().timeLeft();
    // Chapter and level are stored within the tap, before the screen changes. The stored level
    // counts from 0, unlike the one in the events.
    harness_->tap(dialog->confirmItem);
    EXPECT_EQ(manager()->pausedChapter, "Addition");
    EXPECT_EQ(KeyValueStore::get()->getInt(QVKeys::kPausedLevel, 0), 3);
    advanceSeconds(0.5f);
    // The level list is on top; the quiz waits below it, frozen, with its dialog open.
    EXPECT_EQ(screen<QVQuestionBankScene>(), nullptr);
    EXPECT_EQ(quiz->getChildByTag(QVQuestionBankScene::kPauseDialogTag), dialog);
    EXPECT_EQ(quiz->round().timeLeft(), frozenAt);
    popScreen();
    advanceSeconds(0.5f);
    ASSERT_EQ(screen<QVQuestionBankScene>(), quiz);
    EXPECT_EQ(quiz->getChildByTag(QVQuestionBankScene::kPauseDialogTag), dialog);
    // Coming back from the level list does not resume the round. That takes an answer to the
    // dialog, which is still open.
    EXPECT_TRUE(quiz->isRoundPaused());
    EXPECT_FALSE(quiz->isBackAllowed());
    advanceSeconds(2.0f);
    EXPECT_EQ(quiz->round().timeLeft(), frozenAt);
}

// --- Analytics of a round ------------------------------------------------------------------------

TEST_F(QuizRound, RoundStartAndEndEventsNameTheChapterAndLevel) {
    manager()->currentLevel = 4;
    // The quiz is started by hand here because startQuiz() clears the recorded host calls at its
    // end, and the start event would be lost with them.
    host_.clear();
    Scene* scene = QVQuestionBankScene::scene();
    ASSERT_NE(scene, nullptr);
    replaceScreenWithoutTransition(scene);
    advance(2);
    EXPECT_EQ(plainEvents(), (std::vector<std::string>{"Start Addition Level 5 "}));
    EXPECT_EQ(host_.count("loadInterstitialAd"), 1u);
    auto* quiz = screen<QVQuestionBankScene>();
    ASSERT_NE(quiz, nullptr);
    for (int n = 0; n < 10; ++n) {
        // 25 - 12 = 13 seconds left at each tap, so the round ends with 10 x 130 = 1300 points,
        // which the end event reports as two stars.
        advanceSeconds(12.5f);  // 13 seconds left: 130 points each
        tapAnswer(quiz, correctButton(quiz));
        advanceSeconds(2.1f);
    }
    finishTransition();
    ASSERT_NE(screen<QVLevelCompletedScene>(), nullptr);
    EXPECT_EQ(eventsNamed("End Addition Level 5 "),
              (std::vector<std::vector<std::string>>{
                  {"End Addition Level 5 ", "Stars achieved", "2 Star", "", "", "", "", "", ""}}));
}

TEST_F(QuizRound, MissingQuestionsMakeNoRound) {
    // The failure shows in three places: loading returns false, no scene is made, and the log
    // names what is missing.
    manager()->currentChapter = "NoSuchChapter";
    EXPECT_FALSE(manager()->loadAllQuestionsForLevel(0));
    EXPECT_EQ(QVQuestionBankScene::scene(), nullptr);
    EXPECT_FALSE(logLinesWith("is missing").empty());
    // Multiplayer rounds play the active challenge's questions; without one there is no round.
    useLevel("Addition", 0);
    // Set after useLevel(), which switches multiplayer off. The single-player questions loaded
    // just before must not be used in its place.
    manager()->isMultiplayer = true;
    EXPECT_EQ(QVQuestionBankScene::scene(), nullptr);
}

// --- Layout on each phone size ---------------------------------------------------------------

class QuizLayout : public QuizTest, public ::testing::WithParamInterface<Size> {
protected:
    // SetUp() launches the game with this size, so each test of the suite runs once on every frame
    // in the list at the end.
    Size frameSize() const override { return GetParam(); }

    // Where a boxed label's lines are: centred on it, as wide as its box, about 1.3 times
    // the font size per line (a little more than the fonts' line skip).
    static Rect textBlock(const Label* label) {
        // The label's box can be taller than its text, so just its left edge, width and middle are
        // used. The height is estimated: two lines at size 30 give 2 x 30 x 1.3 = 78. The scale is
        // left out of that, so the text has to be fully grown before this is called.
        Rect box = windowRect(label);
        float height = static_cast<float>(label->getLineCount()) * label->getFontSize() * 1.3f;
        return Rect(box.minX(), box.midY() - height / 2, box.size.width, height);
    }
};

TEST_P(QuizLayout, HeaderPanelAnswersAndExtraTimeKeepApartOnScreen) {
    // The banner height is set before the quiz is built, since the layout has to leave room for
    // it: 113 pixels on a 720 wide frame, 84 on 540 and 75 on 480.
    showBanner();
    // The longest question of the banks: four lines.
    useLevel("Fraction", 9);
    QVQuestionBankScene* quiz = startQuiz();
    ASSERT_NE(quiz, nullptr);
    std::size_t longest = 0;
    // Finds the longest text and swaps it into the record on screen. A swap keeps all 15 records,
    // and nothing changes if the longest is already there. presentQuestion() then has to run
    // again, because the label still holds the old text.
    for (std::size_t i = 1; i < 15; ++i)
        if (manager()->questions[i].question.size() > manager()->questions[longest].question.size()) longest = i;
    std::swap(manager()->questions[longest], manager()->questions[static_cast<std::size_t>(quiz->round().currentRecord())]);
    quiz->presentQuestion();
    advanceSeconds(0.6f);
    // Guards the purpose of the test: with a short question the fit of the text would prove
    // little.
    ASSERT_GE(quiz->questionLabel->getLineCount(), 3);

    Size win = Director::get()->getWinSize();
    const Rect window(0, 0, win.width, win.height);
    // The banner is reported in pixels and the layout uses design points, so the height is
    // converted before it is taken off the top. The y axis points up.
    const float bannerBottom = win.height - LayoutMetrics::adHeight * LayoutMetrics::designPointsPerPixel();
    const Rect header = windowRect(quiz->headerBar);
    EXPECT_NEAR(header.maxY(), bannerBottom, 0.5f);
    const Rect panel = windowRect(quiz->answerPanel);
    const Rect moreTime = windowRect(quiz->getMoreTimeButton);
    std::vector<std::pair<std::string, Rect>> parts{{"header", header}, {"panel", panel}, {"more time", moreTime}};
    for (int k = 0; k < 4; ++k)
        parts.push_back({"answer " + std::to_string(k + 1), windowRect(quiz->answerButtons[static_cast<std::size_t>(k)])});
    for (std::size_t i = 0; i < parts.size(); ++i) {
        EXPECT_TRUE(inside(parts[i].second, window)) << parts[i].first << " " << describe(parts[i].second);
        // Starting at i + 1 compares each pair once: seven parts make 21 pairs. Edges that just
        // touch are allowed, since overlap() ignores half a point.
        for (std::size_t j = i + 1; j < parts.size(); ++j)
            EXPECT_FALSE(overlap(parts[i].second, parts[j].second)) << parts[i].first << " / " << parts[j].first;
    }
    // Being apart does not fix the order, so this checks it as well: header on top, panel below
    // it, answers under the panel.
    for (MenuItemImage* button : quiz->answerButtons) EXPECT_LT(windowRect(button).maxY(), panel.minY());
    EXPECT_GT(header.minY(), panel.maxY());

    const Rect text = textBlock(quiz->questionLabel);
    const Rect counter = windowRect(quiz->counterLabel);
    EXPECT_TRUE(inside(text, panel)) << describe(text) << " in " << describe(panel);
    EXPECT_TRUE(inside(counter, panel));
    EXPECT_FALSE(overlap(text, counter)) << describe(text) << " / " << describe(counter);
}

TEST_P(QuizLayout, GeometryPictureTextAndCounterStayApartOnTheCard) {
    showBanner();
    useLevel("Geometry", 4);  // the level with the most two-line questions
    QVQuestionBankScene* quiz = startQuiz();
    ASSERT_NE(quiz, nullptr);
    ASSERT_NE(quiz->whiteLayer, nullptr);
    const Rect card = windowRect(quiz->whiteLayer);
    int twoLines = 0, pictures = 0;
    for (int n = 0; n < 10; ++n) {
        advanceSeconds(0.6f);  // the text has grown in
        const Rect text = textBlock(quiz->questionLabel);
        const Rect counter = windowRect(quiz->counterLabel);
        // Adds 1 when the text takes two lines or more. The total shows at the end that the harder
        // case really came up.
        twoLines += quiz->questionLabel->getLineCount() >= 2;
        EXPECT_TRUE(inside(text, card)) << "question " << n << ": text " << describe(text) << " card " << describe(card);
        EXPECT_TRUE(inside(counter, card)) << "question " << n;
        EXPECT_FALSE(overlap(text, counter)) << "question " << n;
        // A few questions of the bank (a square's sides) come without a picture.
        if (quiz->questionLayer->getChildrenCount() == 1) {
            ++pictures;
            const Rect picture = windowRect(quiz->questionLayer->getChildren().front());
            EXPECT_TRUE(inside(picture, card)) << "question " << n << ": picture " << describe(picture) << " card "
                                               << describe(card);
            EXPECT_FALSE(overlap(text, picture))
                << "question " << n << ": text " << describe(text) << " picture " << describe(picture);
            EXPECT_FALSE(overlap(counter, picture)) << "question " << n;
        }
        // The wait covers the verdict, and the 0.6 s at the top of the loop then lets the new text
        // grow before it is measured.
        tapAnswer(quiz, 0);
        advanceSeconds(2.0f);
    }
    // The picture checks are skipped for questions without one, so these counts keep the test from
    // passing on a round that had hardly any pictures or no text of two lines.
    EXPECT_GT(pictures, 5);
    EXPECT_GT(twoLines, 0);
}

INSTANTIATE_TEST_SUITE_P(Phones, QuizLayout, ::testing::Values(Size(720, 1280), Size(540, 960), Size(480, 800)),
                         [](const ::testing::TestParamInfo<Size>& info) {
                             // Test names may hold no dots, so the sizes are turned into whole
                             // numbers first, giving for example "720x1280".
                             return std::to_string(static_cast<int>(info.param.width)) + "x" +
                                    std::to_string(static_cast<int>(info.param.height));
                         });

}  // namespace
