// The quiz round's rules on the value alone, without the engine: the question order and
// answer shuffles on scripted and seeded generators, the clock and its time-out, scoring
// with and without extra time, coins through the manager's balance, the held clock, the
// verdicts, the end of a level and of a challenge turn, and events that come in the wrong
// state.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "Classes/QVGameManager.h"
#include "Classes/QVQuizRound.h"

namespace {

using State = QVQuizRound::State;

// Fifteen records "Q<i>" with the answers "a<i>".."d<i>", "a<i>" the correct one.
struct Bank {
    // A level draws its ten questions from these fifteen candidates, so five of them stay unplayed
    // in any one round.
    std::array<Questions, QVQuizRound::kLevelCandidates> records;

    Bank() {
        for (std::size_t i = 0; i < records.size(); ++i) {
            const std::string n = std::to_string(i);
            std::string text = "Q";
            text += n;
            // The correct answer is stored as text equal to answer A, not as a position, so tests
            // can find it again after the answers are shuffled. The last field, the picture path,
            // stays empty.
            records[i] = Questions{text, "a" + n, "b" + n, "c" + n, "d" + n, "a" + n, ""};
        }
    }
    // The returned function captures this bank by address, so the bank must outlive every round
    // built on it and must not be moved. It hands out pointers to the live records, which lets a
    // test change a record after the round exists. Numbers outside 0 to 14 give null.
    QVQuizRound::Source source() {
        return [this](int record) -> const Questions* {
            if (record < 0 || record >= static_cast<int>(records.size())) return nullptr;
            return &records[static_cast<std::size_t>(record)];
        };
    }
};

// A generator giving `values` in turn and then `after` for ever, counting its draws.
struct Script {
    std::vector<std::uint32_t> values;
    std::uint32_t after = 0;
    // Counts every call, including those past the end of `values`, so a test can check exactly how
    // many numbers a shuffle consumed.
    std::size_t draws = 0;
};

// The lambda keeps its own shared pointer, so the test and every copy of the generator advance and
// read one common counter.
QVQuizRound::Random scripted(const std::shared_ptr<Script>& script) {
    return [script] {
        std::size_t i = script->draws++;
        return i < script->values.size() ? script->values[i] : script->after;
    };
}

// Called without arguments, this gives a generator of zeros, which makes both the question order
// and the answer positions predictable.
std::shared_ptr<Script> script(std::vector<std::uint32_t> values = {}, std::uint32_t after = 0) {
    auto s = std::make_shared<Script>();
    s->values = std::move(values);
    s->after = after;
    return s;
}

// A level round over `bank` whose shuffles draw from `draws` (the 48-bit generator when
// null).
QVQuizRound levelRound(Bank& bank, const std::shared_ptr<Script>& draws = nullptr) {
    // The generator has to be replaced in the setup, before the round is built, because the
    // constructor already draws the order and the first question's answers.
    QVQuizRound::Setup setup = QVQuizRound::levelRound(bank.source());
    if (draws) setup.shuffleRandom = scripted(draws);
    return QVQuizRound(setup);
}

// A challenge uses two generators: `slots` feeds only the question order, while the answers take
// zeros from a script of their own. That keeps the draw count of `slots` equal to the draws made
// for the order.
QVQuizRound challengeRound(Bank& bank, const std::shared_ptr<Script>& slots) {
    QVQuizRound::Setup setup = QVQuizRound::challengeRound(bank.source());
    setup.slotRandom = scripted(slots);
    setup.shuffleRandom = scripted(script());
    return QVQuizRound(setup);
}

std::vector<int> playedOrder(const QVQuizRound& round) {
    std::vector<int> order;
    for (int n = 0; n < round.length(); ++n) order.push_back(round.questionOrder(n));
    return order;
}

// Finds the option by comparing texts, as the shuffle may have put it anywhere. Returns -1 when no
// option has the correct text, and tap() refuses that value.
int correctOption(const QVQuizRound& round) {
    for (int k = 0; k < 4; ++k)
        if (round.optionText(k) == round.correctAnswerText()) return k;
    return -1;
}

// Returns the first option whose text differs from the correct answer, or -1 if all four match it.
int wrongOption(const QVQuizRound& round) {
    for (int k = 0; k < 4; ++k)
        if (round.optionText(k) != round.correctAnswerText()) return k;
    return -1;
}

void wait(QVQuizRound& round, int seconds) {
    // Every tick must be accepted, including the one that runs the clock out. A failed ASSERT
    // leaves only this helper, not the calling test, and it requires a function returning void.
    for (int s = 0; s < seconds; ++s) ASSERT_TRUE(round.tick()) << "second " << s;
}

// One question answered with option k: tap, verdict, hand-over.
QVQuizRound::Verdict answer(QVQuizRound& round, QVGameManager& coins, int k) {
    // EXPECT is used here because ASSERT cannot be used in a function that returns a value. The
    // order below is fixed: judge() gives a verdict only after a tap, and handOver() moves on only
    // after the verdict.
    EXPECT_TRUE(round.tap(k));
    QVQuizRound::Verdict verdict = round.judge(coins);
    round.handOver();
    return verdict;
}

// --- Order and shuffles ------------------------------------------------------------------

struct OrderCase {
    const char* name;
    std::vector<std::uint32_t> draws;  // the 14 of the order; every later draw is 0
    std::vector<int> played;
};

// For i from 1 to 14 the shuffle draws r and swaps element i with element r mod (i + 1); the first
// ten elements are then played. With zeros, 0 1 2 becomes 1 0 2, then 2 0 1, and so on until 14
// stands in front. With the largest number, 2147483647 mod 3 = 1 swaps elements 2 and 1, while mod
// 4 = 3 leaves element 3 in place.
TEST(QuizRoundValue, LevelOrderIsTheStandardShuffleOfTheFifteenRecords) {
    const OrderCase cases[] = {
        // Swapping each element with the first walks the last record to the front.
        {"AllZero", {}, {14, 0, 1, 2, 3, 4, 5, 6, 7, 8}},
        // r mod (i + 1) = i leaves every element in place.
        {"Identity", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
        // One swap of the first two, then every element left in place.
        {"OneSwap", {0, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}, {1, 0, 2, 3, 4, 5, 6, 7, 8, 9}},
        // The generator's largest number (2^31 - 1) at every step.
        {"Largest", std::vector<std::uint32_t>(14, 2147483647u), {0, 13, 4, 3, 1, 2, 5, 14, 6, 7}},
    };
    for (const OrderCase& c : cases) {
        Bank bank;
        auto draws = script(c.draws);
        QVQuizRound round = levelRound(bank, draws);
        std::vector<int> played = playedOrder(round);
        ASSERT_EQ(played.size(), 10u) << c.name;
        EXPECT_EQ(played, c.played) << c.name;
        // Ten different values between 0 and 14 mean that no question is repeated within the
        // round.
        std::set<int> distinct(played.begin(), played.end());
        EXPECT_EQ(distinct.size(), 10u) << c.name;
        EXPECT_LE(*distinct.rbegin(), 14) << c.name;
        EXPECT_GE(*distinct.begin(), 0) << c.name;
        // Positions past the ten played questions give -1, although fifteen records were shuffled.
        EXPECT_EQ(round.questionOrder(10), -1) << c.name;
        // 14 draws for the order, 3 for the first question's answers.
        EXPECT_EQ(draws->draws, 17u) << c.name;
        // The constructor has already asked the first question, so its record and text are
        // available without any further call.
        EXPECT_EQ(round.currentRecord(), played[0]) << c.name;
        EXPECT_EQ(round.questionText(), bank.records[static_cast<std::size_t>(played[0])].question) << c.name;
    }
}

// The same shuffle over four answers takes three draws, with moduli 2, 3 and 4. For 5, 7, 9: 5 mod
// 2 = 1 changes nothing, 7 mod 3 = 1 turns a b c d into a c b d, and 9 mod 4 = 1 swaps the last
// with the second, giving a d b c.
TEST(QuizRoundValue, AnswersAreTheStandardShuffleOfABCD) {
    const std::pair<std::vector<std::uint32_t>, std::array<const char*, 4>> cases[] = {
        {{0, 0, 0}, {"d", "a", "b", "c"}},
        {{1, 2, 3}, {"a", "b", "c", "d"}},
        {{1, 2, 0}, {"d", "b", "c", "a"}},
        {{0, 2, 3}, {"b", "a", "c", "d"}},
        {{5, 7, 9}, {"a", "d", "b", "c"}},
    };
    for (const auto& [answerDraws, expected] : cases) {
        Bank bank;
        // The order uses up the first fourteen numbers, so the answer draws must come after them.
        // Fourteen zeros put record 14 first.
        std::vector<std::uint32_t> draws(14, 0);
        draws.insert(draws.end(), answerDraws.begin(), answerDraws.end());
        QVQuizRound round = levelRound(bank, script(draws));
        const std::string n = std::to_string(round.currentRecord());
        // The suffix is the record number, so a match also proves that all four options come from
        // the asked record.
        for (int k = 0; k < 4; ++k) EXPECT_EQ(round.optionText(k), expected[static_cast<std::size_t>(k)] + n) << k;
        EXPECT_EQ(round.correctAnswerText(), "a" + n);
    }
}

TEST(QuizRoundValue, EveryQuestionDrawsThreeNumbersForItsAnswers) {
    Bank bank;
    auto draws = script();
    QVQuizRound round = levelRound(bank, draws);
    QVGameManager coins;
    EXPECT_EQ(draws->draws, 17u);
    // Whether option 0 is right does not matter here; the hand-over asks the next question, which
    // costs three more draws: 17 + 3 = 20.
    answer(round, coins, 0);
    EXPECT_EQ(draws->draws, 20u);
    // Asking again re-reads the record: a record changed in the source shows its new text.
    bank.records[static_cast<std::size_t>(round.currentRecord())].question = "Changed?";
    // Asking again reshuffles the answers, hence three more draws, but stays on question 2 and
    // does not redraw the order.
    round.ask();
    EXPECT_EQ(draws->draws, 23u);
    EXPECT_EQ(round.questionText(), "Changed?");
    EXPECT_EQ(round.questionNumber(), 2);
}

TEST(QuizRoundValue, LevelRoundsFollowTheSeeded48BitGenerator) {
    Bank bank;
    auto drawn = [&bank](long seed) {
        // The seed must be set before the round is built, since the constructor does the drawing.
        // The generator's state is shared by the whole process, so each run seeds it afresh.
        srand48(seed);
        QVQuizRound round = levelRound(bank);
        std::vector<std::string> out;
        for (int record : playedOrder(round)) out.push_back(std::to_string(record));
        // Adding the option texts covers the answer shuffle as well as the question order.
        for (const std::string& option : round.optionTexts()) out.push_back(option);
        return out;
    };
    const auto first = drawn(1234);
    EXPECT_EQ(drawn(1234), first);
    EXPECT_NE(drawn(98765), first);
}

// Each slot i from 0 to 5 is swapped with slot r mod 5, one draw per slot. With r = 7 every swap
// is with slot 2: 0 1 2 3 4 5 becomes 2 1 0 3 4 5, then 2 0 1 3 4 5, and finally 2 0 5 1 3 4.
TEST(QuizRoundValue, ChallengeOrderIsTheSixSlotShuffle) {
    const std::pair<std::uint32_t, std::vector<int>> cases[] = {
        {0, {5, 0, 1, 2, 3, 4}},
        {4, {4, 0, 1, 2, 5, 3}},
        {7, {2, 0, 5, 1, 3, 4}},  // 7 mod 5 = 2
    };
    for (const auto& [draw, expected] : cases) {
        Bank bank;
        auto slots = script({}, draw);
        QVQuizRound round = challengeRound(bank, slots);
        EXPECT_EQ(playedOrder(round), expected) << draw;
        // Six draws, not five: the first slot draws too, unlike in the level's shuffle, which
        // starts at the second element.
        EXPECT_EQ(slots->draws, 6u);
        EXPECT_EQ(round.length(), 6);
    }
}

// --- Scoring and the clock ---------------------------------------------------------------

struct ScoreCase {
    const char* name;
    int secondsWaited;
    int extraTimes;  // bought just before the answer
    // Equals 25 - secondsWaited + 30 * extraTimes; for TwiceThirty that is 25 - 22 + 60 = 63.
    int timeLeftAtTap;
    int points;
};

// Points are ten times the seconds left, capped at 250. Extra time can therefore lift a late
// answer to the full score (35 seconds would be 350, capped to 250) but never above it.
TEST(QuizRoundValue, ACorrectAnswerScoresTenPerSecondLeftAtMost250) {
    const ScoreCase cases[] = {
        {"AtOnce", 0, 0, 25, 250},
        {"SevenLeft", 18, 0, 7, 70},
        {"FiveLeftPlusThirty", 20, 1, 35, 250},
        {"LastSecond", 24, 0, 1, 10},
        {"TwentyFourLeft", 1, 0, 24, 240},
        {"OneLeftPlusThirty", 24, 1, 31, 250},
        {"TwiceThirty", 22, 2, 63, 250},
    };
    for (const ScoreCase& c : cases) {
        Bank bank;
        QVQuizRound round = levelRound(bank, script());
        QVGameManager coins;
        coins.coins = 100;
        // The waits stay at 24 seconds or less, because the 25th tick would time the question out
        // and the tap would be refused.
        wait(round, c.secondsWaited);
        for (int i = 0; i < c.extraTimes; ++i)
            ASSERT_EQ(round.takeExtraTime(coins), QVQuizRound::ExtraTime::Added) << c.name;
        EXPECT_EQ(round.timeLeft(), c.timeLeftAtTap) << c.name;
        ASSERT_TRUE(round.tap(correctOption(round))) << c.name;
        EXPECT_EQ(round.totalScore(), 0) << c.name << ": nothing before the verdict";
        QVQuizRound::Verdict verdict = round.judge(coins);
        EXPECT_TRUE(verdict.correct) << c.name;
        EXPECT_EQ(verdict.points, c.points) << c.name;
        EXPECT_EQ(round.questionScore(), c.points) << c.name;
        EXPECT_EQ(round.totalScore(), c.points) << c.name;
        // Each extra time costs ten coins and the correct answer earns one: two purchases leave
        // 100 - 20 + 1 = 81.
        EXPECT_EQ(coins.coins, 100 - 10 * c.extraTimes + 1) << c.name;
        // The next question starts on a full clock.
        EXPECT_EQ(round.handOver(), State::Asking) << c.name;
        EXPECT_EQ(round.timeLeft(), 25) << c.name;
        EXPECT_EQ(round.questionNumber(), 2) << c.name;
    }
}

TEST(QuizRoundValue, TheClockTimesOutAfter25SecondsAndUrgesFromTen) {
    Bank bank;
    QVQuizRound round = levelRound(bank, script());
    // Fourteen ticks take the clock from 25 to 11, one second above the limit; the next tick
    // reaches 10, where the urging starts.
    wait(round, 14);
    EXPECT_EQ(round.timeLeft(), 11);
    EXPECT_FALSE(round.hurry());
    wait(round, 1);
    EXPECT_TRUE(round.hurry());
    // With one second left the question is still open, and nothing has been counted as wrong.
    wait(round, 9);
    EXPECT_EQ(round.state(), State::Asking);
    EXPECT_EQ(round.wrongCount(), 0);
    // The tick that reaches zero still returns true, because it was accepted; only later ticks are
    // refused.
    ASSERT_TRUE(round.tick());
    EXPECT_EQ(round.state(), State::TimedOut);
    EXPECT_EQ(round.timeLeft(), 0);
    EXPECT_EQ(round.wrongCount(), 1);
    // The index moves on at the time-out itself, before the hand-over asks the next question.
    EXPECT_EQ(round.questionIndex(), 1);
    EXPECT_FALSE(round.answerAllowed());
    EXPECT_FALSE(round.tick());
    EXPECT_FALSE(round.tap(0));
    EXPECT_EQ(round.handOver(), State::Asking);
    EXPECT_EQ(round.timeLeft(), 25);
}

// --- Whole rounds --------------------------------------------------------------------------

TEST(QuizRoundValue, TenCorrectAnswersEarnTenCoinsAnd2500Points) {
    Bank bank;
    QVQuizRound round = levelRound(bank, script());
    QVGameManager coins;
    // Starting from a non-zero balance shows that the round adds to the coins rather than setting
    // them: 3 + 10 = 13.
    coins.coins = 3;
    for (int n = 0; n < 10; ++n) {
        ASSERT_EQ(round.state(), State::Asking) << n;
        EXPECT_EQ(round.questionNumber(), n + 1);
        answer(round, coins, correctOption(round));
    }
    EXPECT_EQ(round.state(), State::Finished);
    EXPECT_EQ(round.totalScore(), 2500);
    EXPECT_EQ(round.correctCount(), 10);
    EXPECT_EQ(round.wrongCount(), 0);
    EXPECT_EQ(coins.coins, 13);
    // A finished round takes nothing more.
    EXPECT_FALSE(round.tap(0));
    EXPECT_FALSE(round.tick());
    // The 13 coins would pay for it, so the refusal comes from the finished state and not from the
    // balance.
    EXPECT_EQ(round.takeExtraTime(coins), QVQuizRound::ExtraTime::NotOffered);
}

TEST(QuizRoundValue, TenTimeOutsScoreNothingAndAnnounceEveryTimeOut) {
    Bank bank;
    QVQuizRound round = levelRound(bank, script());
    for (int n = 0; n < 10; ++n) {
        wait(round, 25);
        ASSERT_EQ(round.state(), State::TimedOut) << n;  // the last one too
        EXPECT_EQ(round.wrongCount(), n + 1);
        // In a level even the tenth time-out waits in TimedOut until this call, so the
        // announcement can be shown before the round finishes.
        round.handOver();
    }
    EXPECT_EQ(round.state(), State::Finished);
    EXPECT_EQ(round.totalScore(), 0);
    EXPECT_EQ(round.correctCount(), 0);
    EXPECT_EQ(round.wrongCount(), 10);
}

// A challenge differs from a level in its last time-out: the sixth goes straight to Finished,
// without TimedOut or a hand-over in between.
TEST(QuizRoundValue, AChallengeTurnPlaysSixAndEndsAtItsLastTimeOutAtOnce) {
    Bank bank;
    QVQuizRound round = challengeRound(bank, script());
    QVGameManager coins;
    EXPECT_EQ(round.ending(), QVQuizRound::Ending::GameSent);
    EXPECT_EQ(round.pictures(), QVQuizRound::Pictures::PreparedSprites);
    for (int n = 0; n < 5; ++n) answer(round, coins, correctOption(round));
    EXPECT_EQ(round.questionNumber(), 6);
    wait(round, 25);
    EXPECT_EQ(round.state(), State::Finished);
    // Five answers on a full clock give 5 * 250; the timed-out question adds nothing.
    EXPECT_EQ(round.totalScore(), 1250);
    EXPECT_EQ(round.correctCount(), 5);
    EXPECT_EQ(round.wrongCount(), 1);
    EXPECT_EQ(coins.coins, 5);

    // Answered, the sixth question hands over like any other.
    QVQuizRound full = challengeRound(bank, script());
    for (int n = 0; n < 6; ++n) answer(full, coins, correctOption(full));
    EXPECT_EQ(full.state(), State::Finished);
    EXPECT_EQ(full.totalScore(), 1500);
}

TEST(QuizRoundValue, TheLevelRoundEndsOnTheLevelCompletedScreen) {
    Bank bank;
    QVQuizRound round = levelRound(bank, script());
    EXPECT_EQ(round.ending(), QVQuizRound::Ending::LevelCompleted);
    EXPECT_EQ(round.pictures(), QVQuizRound::Pictures::Resources);
    EXPECT_EQ(round.length(), 10);
}

// --- Extra time and the held clock -----------------------------------------------------------

TEST(QuizRoundValue, ExtraTimeAtExactlyTenCoinsThenTheBalanceIsShort) {
    Bank bank;
    QVQuizRound round = levelRound(bank, script());
    QVGameManager coins;
    coins.coins = 10;
    wait(round, 3);
    EXPECT_EQ(round.takeExtraTime(coins), QVQuizRound::ExtraTime::Added);
    EXPECT_EQ(round.timeLeft(), 52);
    EXPECT_EQ(coins.coins, 0);
    EXPECT_EQ(round.takeExtraTime(coins), QVQuizRound::ExtraTime::NeedsCoins);
    EXPECT_EQ(round.timeLeft(), 52);
    EXPECT_EQ(coins.coins, 0);

    // Nine coins is the largest balance that must still be refused.
    coins.coins = 9;
    EXPECT_EQ(round.takeExtraTime(coins), QVQuizRound::ExtraTime::NeedsCoins);
    EXPECT_EQ(coins.coins, 9);
}

TEST(QuizRoundValue, AHeldClockStandsAndTheRoundTakesNothing) {
    Bank bank;
    QVQuizRound round = levelRound(bank, script());
    QVGameManager coins;
    coins.coins = 50;
    wait(round, 5);
    round.hold(QVQuizRound::kCoinDialogHold);
    EXPECT_TRUE(round.held());
    // Forty ticks are more than a full clock, so a clock that still ran would have timed out here.
    for (int s = 0; s < 40; ++s) EXPECT_FALSE(round.tick());
    EXPECT_EQ(round.timeLeft(), 20);
    EXPECT_EQ(round.state(), State::Asking);
    EXPECT_FALSE(round.answerAllowed());
    EXPECT_FALSE(round.tap(correctOption(round)));
    // Fifty coins would be enough, so the answer is NotOffered rather than NeedsCoins: the hold is
    // checked ahead of the balance.
    EXPECT_EQ(round.takeExtraTime(coins), QVQuizRound::ExtraTime::NotOffered);
    EXPECT_EQ(coins.coins, 50);

    // Held for both dialogs, it stands until both have closed.
    round.hold(QVQuizRound::kPauseHold);
    // Holds are kept per reason, so releasing one leaves the other in force. A single flag would
    // restart the clock under the dialog that is still open.
    round.release(QVQuizRound::kCoinDialogHold);
    EXPECT_FALSE(round.tick());
    EXPECT_TRUE(round.heldFor(QVQuizRound::kPauseHold));
    EXPECT_FALSE(round.heldFor(QVQuizRound::kCoinDialogHold));
    round.release(QVQuizRound::kPauseHold);
    EXPECT_TRUE(round.tick());
    // The clock resumes from the 20 seconds it was held at; the time spent on hold costs nothing.
    EXPECT_EQ(round.timeLeft(), 19);
    EXPECT_TRUE(round.tap(correctOption(round)));
}

// --- Verdicts ---------------------------------------------------------------------------------

TEST(QuizRoundValue, AWrongAnswerNamesTheRightOneAndEarnsNothing) {
    Bank bank;
    QVQuizRound round = levelRound(bank, script());
    QVGameManager coins;
    // Both positions are looked up before the tap, while the question is open; they index the
    // shuffled options, not the record's answers A to D.
    const int right = correctOption(round), wrong = wrongOption(round);
    ASSERT_TRUE(round.tap(wrong));
    QVQuizRound::Verdict verdict = round.judge(coins);
    EXPECT_FALSE(verdict.correct);
    EXPECT_EQ(verdict.chosen, wrong);
    // The verdict gives the right answer as an option position, so it must equal the position
    // found by text above.
    EXPECT_EQ(verdict.rightAnswer, right);
    EXPECT_EQ(verdict.points, 0);
    EXPECT_EQ(round.wrongCount(), 1);
    EXPECT_EQ(round.correctCount(), 0);
    EXPECT_EQ(round.totalScore(), 0);
    EXPECT_EQ(coins.coins, 0);
}

TEST(QuizRoundValue, ACorrectAnswerMatchingNoOptionMakesEveryTapWrong) {
    Bank bank;
    // The records are changed before the round is built, because the first question is read in the
    // constructor.
    for (Questions& q : bank.records) q.correctAnswer = "99";
    QVQuizRound round = levelRound(bank, script());
    QVGameManager coins;
    for (int k = 0; k < 4; ++k) {
        QVQuizRound::Verdict verdict = answer(round, coins, k);
        EXPECT_FALSE(verdict.correct) << k;
        // With no matching option, -1 tells the caller that there is no right answer to point out.
        EXPECT_EQ(verdict.rightAnswer, -1) << k;
    }
    EXPECT_EQ(round.wrongCount(), 4);
    EXPECT_EQ(round.correctCount(), 0);
    EXPECT_EQ(coins.coins, 0);
}

// The comparison must neither trim nor convert to numbers: "1 ", "01" and "1.0" would all pass as
// 1 under one of those, yet only the exact text "1" may win.
TEST(QuizRoundValue, ByteWiseEqualityDecides) {
    Bank bank;
    for (Questions& q : bank.records) q = Questions{"Q", "1 ", "1", "01", "1.0", "1", ""};
    QVQuizRound round = levelRound(bank, script());
    QVGameManager coins;
    // Each look-alike in turn, one per question, then the exact text.
    const std::vector<std::string> lookAlikes{"1 ", "01", "1.0", "1"};
    for (const std::string& lookAlike : lookAlikes) {
        // The shuffle decides where each text stands, so it is searched for; k ends at 4 if no
        // option has it.
        int k = 0;
        while (k < 4 && round.optionText(k) != lookAlike) ++k;
        ASSERT_LT(k, 4) << lookAlike;
        EXPECT_EQ(answer(round, coins, k).correct, lookAlike == "1") << lookAlike;
    }
    EXPECT_EQ(round.wrongCount(), 3);
    EXPECT_EQ(round.correctCount(), 1);
}

// The first tap locks the choice by moving the round to Judging. From then on taps, ticks and
// extra time are refused, so the verdict has to report the first option.
TEST(QuizRoundValue, ASecondTapWhileTheFirstIsJudgedIsIgnored) {
    Bank bank;
    QVQuizRound round = levelRound(bank, script());
    QVGameManager coins;
    const int right = correctOption(round), wrong = wrongOption(round);
    ASSERT_TRUE(round.tap(right));
    EXPECT_EQ(round.state(), State::Judging);
    EXPECT_FALSE(round.tap(wrong));
    EXPECT_FALSE(round.tick());
    EXPECT_EQ(round.takeExtraTime(coins), QVQuizRound::ExtraTime::NotOffered);
    // The question counts as finished from the tap; its text stays until the hand-over.
    EXPECT_EQ(round.questionIndex(), 1);
    EXPECT_EQ(round.questionNumber(), 1);
    QVQuizRound::Verdict verdict = round.judge(coins);
    EXPECT_EQ(verdict.chosen, right);
    EXPECT_TRUE(verdict.correct);
    // The verdict does not reopen the question; the round takes no tap until the hand-over.
    EXPECT_FALSE(round.tap(wrong));
    EXPECT_EQ(round.correctCount(), 1);
    EXPECT_EQ(round.wrongCount(), 0);
}

TEST(QuizRoundValue, EventsInTheWrongStateChangeNothing) {
    Bank bank;
    QVQuizRound round = levelRound(bank, script());
    QVGameManager coins;
    // Asking: no verdict and no hand-over yet.
    EXPECT_EQ(round.judge(coins).chosen, -1);
    EXPECT_EQ(round.handOver(), State::Asking);
    EXPECT_EQ(round.questionNumber(), 1);
    // Valid options are 0 to 3; these are the nearest values on either side.
    EXPECT_FALSE(round.tap(-1));
    EXPECT_FALSE(round.tap(4));
    // Judging: no hand-over before the verdict, no second verdict after it.
    ASSERT_TRUE(round.tap(0));
    EXPECT_EQ(round.handOver(), State::Judging);
    round.judge(coins);
    // Despite its name this holds wrong and correct answers together, so the check works whichever
    // way option 0 was judged. A second verdict would raise the sum.
    const int wrongAfterOne = round.wrongCount() + round.correctCount();
    EXPECT_EQ(round.judge(coins).chosen, -1);
    EXPECT_EQ(round.wrongCount() + round.correctCount(), wrongAfterOne);
    EXPECT_EQ(round.handOver(), State::Asking);
    EXPECT_EQ(round.questionNumber(), 2);

    // A default-constructed round has no questions and starts out finished, so it accepts no tap.
    QVQuizRound empty;
    EXPECT_TRUE(empty.finished());
    EXPECT_FALSE(empty.tap(0));
    EXPECT_EQ(empty.length(), 0);
}

// --- Playable questions --------------------------------------------------------------------

TEST(QuizRoundValue, EveryCandidateMustBeAPlayableQuestion) {
    struct Case {
        const char* name;
        int broken;  // record changed, -1 for none
        Questions record;
        bool remove;
        // The first candidate that cannot be played, or -1 when all of them can.
        int expected;
    };
    const Case cases[] = {
        {"AllPlayable", -1, {}, false, -1},
        {"NoText", 0, Questions{"", "1", "2", "3", "4", "1", ""}, false, 0},
        {"NoCorrectAnswer", 7, Questions{"Q", "1", "2", "3", "4", "", ""}, false, 7},
        {"MissingRecord", 14, {}, true, 14},
        // Empty answers are allowed: the question can still be played (and lost).
        {"EmptyAnswers", 3, Questions{"Q", "", "", "", "", "1", ""}, false, -1},
    };
    for (const Case& c : cases) {
        Bank bank;
        if (c.broken >= 0) bank.records[static_cast<std::size_t>(c.broken)] = c.record;
        QVQuizRound::Setup setup = QVQuizRound::levelRound(bank.source());
        if (c.remove) {
            // The original source is copied first, because the wrapper that replaces it in the
            // setup still calls it for all other records.
            QVQuizRound::Source all = setup.source;
            setup.source = [all, c](int record) { return record == c.broken ? nullptr : all(record); };
        }
        EXPECT_EQ(QVQuizRound::firstUnplayable(setup), c.expected) << c.name;
    }
    // A challenge without questions cannot be played.
    EXPECT_EQ(QVQuizRound::firstUnplayable(QVQuizRound::challengeRound([](int) -> const Questions* { return nullptr; })),
              0);
    // A null source is treated like one without records, so candidate 0 is already reported as
    // unplayable.
    EXPECT_EQ(QVQuizRound::firstUnplayable(QVQuizRound::challengeRound(nullptr)), 0);
}

TEST(QuizRoundValue, PictureAndTextsComeFromTheAskedRecord) {
    Bank bank;
    // Each record gets its own path, so a picture taken from the wrong record would be noticed.
    for (std::size_t i = 0; i < bank.records.size(); ++i) bank.records[i].imagePath = "p" + std::to_string(i) + ".png";
    QVQuizRound round = levelRound(bank, script());
    QVGameManager coins;
    for (int n = 0; n < 10; ++n) {
        const Questions& q = bank.records[static_cast<std::size_t>(round.questionOrder(n))];
        EXPECT_EQ(round.currentRecord(), round.questionOrder(n));
        EXPECT_EQ(round.questionText(), q.question);
        EXPECT_EQ(round.picturePath(), q.imagePath);
        // Both lists are sorted because the options are shuffled; the check is that the same four
        // texts appear, not where they stand.
        std::vector<std::string> shown(round.optionTexts().begin(), round.optionTexts().end());
        std::vector<std::string> expected{q.answerA, q.answerB, q.answerC, q.answerD};
        std::sort(shown.begin(), shown.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(shown, expected);
        // A wrong answer moves the round on just as a right one does; after the tenth the round is
        // finished.
        answer(round, coins, wrongOption(round));
    }
}

}  // namespace
