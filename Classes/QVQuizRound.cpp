/*
 * Runs a quiz round as a state machine over injected parts: records and random numbers come
 * through the functions in the setup, coins through the account passed in. A call that does not
 * fit the current state changes nothing. Two positions carry the progress: questionIndex_ advances
 * as soon as a question is tapped or timed out, while askedPosition_ follows only at the next
 * ask(), so the feedback still belongs to the question on show.
 */
#include "Classes/QVQuizRound.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "Classes/CoinAccount.h"

namespace {

// The system's 48-bit generator, seeded with the time at start-up; never negative.
std::uint32_t random48() { return static_cast<std::uint32_t>(lrand48()); }
std::uint32_t systemRandom() { return arc4random(); }

// The standard shuffle: for i from 1 to n-1, swap element i with element r mod (i + 1).
template <class Items>
void standardShuffle(Items& items, const QVQuizRound::Random& random) {
    // Lists of zero or one item draw no number. With i = 3 and r = 10, j is 10 mod 4 = 2, so
    // elements 3 and 2 change places; j may equal i, which leaves the element where it is.
    for (std::size_t i = 1; i < items.size(); ++i) {
        std::size_t j = static_cast<std::size_t>(random() % static_cast<std::uint32_t>(i + 1));
        std::swap(items[i], items[j]);
    }
}

}  // namespace

QVQuizRound::Setup QVQuizRound::levelRound(Source source) {
    Setup setup;
    setup.source = std::move(source);
    setup.candidates = kLevelCandidates;
    setup.length = kLevelQuestions;
    setup.order = Order::Shuffled;
    setup.pictures = Pictures::Resources;
    setup.ending = Ending::LevelCompleted;
    setup.announceLastTimeOut = true;
    setup.shuffleRandom = random48;
    setup.slotRandom = systemRandom;
    return setup;
}

QVQuizRound::Setup QVQuizRound::challengeRound(Source source) {
    Setup setup;
    setup.source = std::move(source);
    setup.candidates = kChallengeQuestions;
    setup.length = kChallengeQuestions;
    setup.order = Order::SixSlots;
    setup.pictures = Pictures::PreparedSprites;
    setup.ending = Ending::GameSent;
    setup.announceLastTimeOut = false;
    setup.shuffleRandom = random48;
    setup.slotRandom = systemRandom;
    return setup;
}

int QVQuizRound::firstUnplayable(const Setup& setup) {
    // Every candidate is checked, not just the first `length`, because the order is not drawn yet
    // and could bring up any of them. An empty source reports record 0.
    for (int i = 0; i < setup.candidates; ++i) {
        const Questions* q = setup.source ? setup.source(i) : nullptr;
        if (!q || q->question.empty() || q->correctAnswer.empty()) return i;
    }
    return -1;
}

QVQuizRound::QVQuizRound(Setup setup) : setup_(std::move(setup)) {
    if (!setup_.shuffleRandom) setup_.shuffleRandom = random48;
    if (!setup_.slotRandom) setup_.slotRandom = systemRandom;
    // Must precede drawOrder(), which casts the count to size_t: a negative one would become a
    // huge size.
    setup_.candidates = std::max(setup_.candidates, 0);
    // A round never plays a record twice.
    setup_.length = std::clamp(setup_.length, 0, setup_.candidates);
    drawOrder();
    // The state starts as Finished, in which ask() would return at once. A round of length 0 is
    // put back to Finished by ask().
    state_ = State::Asking;
    ask();
}

void QVQuizRound::drawOrder() {
    order_.resize(static_cast<std::size_t>(setup_.candidates));
    for (std::size_t i = 0; i < order_.size(); ++i) order_[i] = static_cast<int>(i);
    if (setup_.order == Order::Shuffled) {
        standardShuffle(order_, setup_.shuffleRandom);
        return;
    }
    // Six slots: j from the generator mod 5, swapped with slot i; the sixth record takes
    // part only as the partner of the last swap.
    const std::size_t slots = std::min<std::size_t>(order_.size(), kChallengeQuestions);
    for (std::size_t i = 0; i < slots; ++i) {
        std::size_t j = setup_.slotRandom() % 5;
        // With fewer than five records j can lie past the end; that swap is skipped.
        if (j < order_.size()) std::swap(order_[j], order_[i]);
    }
}

// --- Driving the round -----------------------------------------------------------------

void QVQuizRound::ask() {
    if (state_ == State::Finished || lastQuestionDone()) {
        state_ = State::Finished;
        return;
    }
    // Set before currentRecord() is called, since that looks the record up by askedPosition_.
    askedPosition_ = questionIndex_;
    chosen_ = -1;
    timeLeft_ = kSecondsPerQuestion;
    static const Questions kNone{};
    const Questions* q = setup_.source ? setup_.source(currentRecord()) : nullptr;
    if (!q) q = &kNone;
    questionText_ = q->question;
    correctAnswerText_ = q->correctAnswer;
    picturePath_ = q->imagePath;
    optionTexts_ = {q->answerA, q->answerB, q->answerC, q->answerD};
    // Only the texts move; no index of the right answer is kept, so judge() finds it by comparing
    // texts.
    standardShuffle(optionTexts_, setup_.shuffleRandom);
    state_ = State::Asking;
}

bool QVQuizRound::tick() {
    if (state_ != State::Asking || held()) return false;
    --timeLeft_;
    if (timeLeft_ > 0) return true;
    ++wrongCount_;
    // Advanced before lastQuestionDone() is asked: in a ten-question round the last time-out moves
    // it from 9 to 10, which is what marks the end.
    ++questionIndex_;
    state_ = lastQuestionDone() && !setup_.announceLastTimeOut ? State::Finished : State::TimedOut;
    return true;
}

bool QVQuizRound::tap(int k) {
    if (!answerAllowed() || k < 0 || k >= static_cast<int>(optionTexts_.size())) return false;
    chosen_ = k;
    ++questionIndex_;
    // Leaving Asking stops tick() and further taps, so timeLeft_ stays as it was at the tap until
    // judge() scores it.
    state_ = State::Judging;
    return true;
}

QVQuizRound::Verdict QVQuizRound::judge(CoinAccount& coins) {
    Verdict verdict;
    if (state_ != State::Judging) return verdict;
    verdict.chosen = chosen_;
    for (std::size_t k = 0; k < optionTexts_.size(); ++k) {
        if (optionTexts_[k] == correctAnswerText_) {
            verdict.rightAnswer = static_cast<int>(k);
            break;
        }
    }
    // Byte-wise equality with the correct answer, as shown: an answer equal to none of the
    // four makes every tap wrong.
    verdict.correct = optionTexts_[static_cast<std::size_t>(chosen_)] == correctAnswerText_;
    // With 18 seconds left the answer scores 180; with 40 left, after extra time, 400 is cut to
    // 250. A wrong answer leaves questionScore_ at its earlier value, while verdict.points is 0.
    if (verdict.correct) {
        // Extra time never pays more than the full clock.
        questionScore_ = std::min(kPointsPerSecond * timeLeft_, kMaxQuestionScore);
        totalScore_ += questionScore_;
        verdict.points = questionScore_;
        ++correctCount_;
        coins.creditCoins(kCoinsPerCorrectAnswer);
    } else {
        ++wrongCount_;
    }
    // Leaving Judging keeps a repeated call from scoring or crediting the coin twice.
    state_ = State::HandingOver;
    return verdict;
}

QVQuizRound::State QVQuizRound::handOver() {
    if (state_ != State::HandingOver && state_ != State::TimedOut) return state_;
    if (lastQuestionDone()) {
        state_ = State::Finished;
        return state_;
    }
    // Holds are not checked here: a question asked during a hold waits with a full clock until the
    // release.
    ask();
    return state_;
}

QVQuizRound::ExtraTime QVQuizRound::takeExtraTime(CoinAccount& coins) {
    if (!extraTimeOffered()) return ExtraTime::NotOffered;
    if (!coins.spendCoins(kExtraTimeCoins)) return ExtraTime::NeedsCoins;
    // Added to what is left, so the clock can exceed its starting value: 8 becomes 38, 25 becomes
    // 55.
    timeLeft_ += kExtraTimeSeconds;
    return ExtraTime::Added;
}

// --- Reading -----------------------------------------------------------------------------

int QVQuizRound::questionOrder(int n) const {
    if (n < 0 || n >= setup_.length || static_cast<std::size_t>(n) >= order_.size()) return -1;
    return order_[static_cast<std::size_t>(n)];
}

const std::string& QVQuizRound::optionText(int k) const {
    // Static because a reference to it is returned and must outlive the call.
    static const std::string kNone;
    if (k < 0 || k >= static_cast<int>(optionTexts_.size())) return kNone;
    return optionTexts_[static_cast<std::size_t>(k)];
}
