#pragma once
// The rules of one quiz round, as a plain value with no engine nodes: which questions are
// played in which order, the shuffled answers, the 25-second clock, scoring, extra time,
// coins per correct answer, and when the round is over. The quiz screen drives it (taps,
// seconds, extra time, the end of each question's feedback) and draws what it holds; the
// screen's own timers decide when each of those happens.
//
// One question goes through these states:
//
//   Asking --tap--> Judging --judge--> HandingOver --handOver--> Asking (the next question)
//     |                                                    \---> Finished (the last one)
//     \--tick to 0--> TimedOut --handOver--> Asking / Finished
//
// A round that does not announce its last time-out goes from Asking straight to Finished
// when the clock of its last question runs out. While the round is held (the coin dialog
// or the pause confirmation is open) its clock stands still and it takes no answers and
// sells no time.
//
// What a round plays and how it ends are its parameters (Setup): the single-player level
// draws 10 of the manager's 15 records and ends on the level-completed screen; a challenge
// turn plays the challenge's six, takes its pictures from the sprites the loading screen
// prepared and hands over to the game-sent screen.

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "Classes/Questions.h"

class CoinAccount;

class QVQuizRound {
public:
    static constexpr int kLevelCandidates = 15;
    static constexpr int kLevelQuestions = 10;
    static constexpr int kChallengeQuestions = 6;
    static constexpr int kSecondsPerQuestion = 25;
    static constexpr int kPointsPerSecond = 10;
    static constexpr int kMaxQuestionScore = 250;
    static constexpr int kExtraTimeSeconds = 30;
    static constexpr int kExtraTimeCoins = 10;
    static constexpr int kCoinsPerCorrectAnswer = 1;
    // From this many seconds left the screen urges the player to buy time.
    static constexpr int kHurrySeconds = 10;

    enum class State { Asking, Judging, HandingOver, TimedOut, Finished };
    // How the question order is drawn: the standard shuffle over every candidate, or the
    // six-slot shuffle of a challenge (each of the first six slots swapped with one of the
    // first five).
    enum class Order { Shuffled, SixSlots };
    // Where a question's picture comes from: the resources ("Geometry Images/" and the
    // record's imagePath), or the sprite the loading screen prepared for the record.
    enum class Pictures { Resources, PreparedSprites };
    // Where the finished round goes: the level-completed screen, or the challenge and the
    // game-sent screen.
    enum class Ending { LevelCompleted, GameSent };
    // Why the clock is held; a round can be held for both at once.
    enum Hold : unsigned { kCoinDialogHold = 1u, kPauseHold = 2u };

    // Record `record` of the round's candidates, or nullptr when there is none. Asked each
    // time a question is asked; the record is copied at once, so the pointer need only be
    // good until the call returns.
    using Source = std::function<const Questions*(int record)>;
    // The next number of a random generator (at least 0).
    using Random = std::function<std::uint32_t()>;

    struct Setup {
        Source source;
        int candidates = kLevelCandidates;  // records 0..candidates-1 may be drawn
        int length = kLevelQuestions;       // questions played
        Order order = Order::Shuffled;
        Pictures pictures = Pictures::Resources;
        Ending ending = Ending::LevelCompleted;
        // Whether the last question's time-out is shown before the round ends.
        bool announceLastTimeOut = true;
        // Drives the standard shuffles (the order and every question's answers).
        Random shuffleRandom;
        // Drives the six-slot order.
        Random slotRandom;
    };

    // A single-player level: 10 of `source`'s 15 records in random order, on the system's
    // seeded 48-bit generator; pictures from the resources; the level-completed screen.
    static Setup levelRound(Source source);
    // A challenge turn: `source`'s six records in six-slot order; pictures prepared by the
    // loading screen; the game-sent screen at once after the last question.
    static Setup challengeRound(Source source);
    // The first record of setup's candidates the round could not play (none, no question
    // text or no correct answer), or -1 when every one can be played.
    static int firstUnplayable(const Setup& setup);

    // An empty round, already finished.
    QVQuizRound() { setup_.candidates = setup_.length = 0; }
    // A round over `setup`: its order drawn and its first question asked.
    explicit QVQuizRound(Setup setup);

    // --- Driving the round -------------------------------------------------------------
    // Asks the current question afresh: its record read from the source, the answers
    // shuffled, a full clock. Nothing once the round is finished.
    void ask();
    // One second of the clock while asking and not held (false when the clock stands). The
    // last second times the question out.
    bool tick();
    // A tap on answer k (0..3) while asking and not held; false when ignored. The question
    // counts as finished from the tap on; its verdict follows with judge().
    bool tap(int k);

    struct Verdict {
        bool correct = false;
        int chosen = -1;       // the tapped answer
        int rightAnswer = -1;  // the first answer equal to the correct one; -1 when none is
        int points = 0;        // scored by this answer
    };
    // The verdict on the tapped answer, after which the question is handing over. A correct
    // answer scores and earns a coin through `coins`. Only while judging.
    Verdict judge(CoinAccount& coins);
    // The end of a question's feedback (answered or timed out): the next question is asked,
    // or the round is finished. The state afterwards; nothing changes in any other state.
    State handOver();

    enum class ExtraTime { NotOffered, Added, NeedsCoins };
    // The get-more-time offer: while asking and not held, the price is taken through
    // `coins` and the time added, or nothing changes when the balance is short.
    ExtraTime takeExtraTime(CoinAccount& coins);

    void hold(Hold why) { holds_ |= why; }
    void release(Hold why) { holds_ &= ~static_cast<unsigned>(why); }
    bool held() const { return holds_ != 0; }
    bool heldFor(Hold why) const { return (holds_ & why) != 0; }

    // --- What the screen draws -----------------------------------------------------------
    State state() const { return state_; }
    bool answerAllowed() const { return state_ == State::Asking && !held(); }
    bool extraTimeOffered() const { return answerAllowed(); }
    // The clock asks for haste (the last kHurrySeconds seconds).
    bool hurry() const { return timeLeft_ <= kHurrySeconds; }
    bool finished() const { return state_ == State::Finished; }

    int length() const { return setup_.length; }
    // Questions finished (answered or timed out).
    int questionIndex() const { return questionIndex_; }
    // 1-based position of the question being shown.
    int questionNumber() const { return askedPosition_ + 1; }
    // Record shown as question n of the round (n from 0 to length - 1), -1 outside.
    int questionOrder(int n) const;
    int currentRecord() const { return questionOrder(askedPosition_); }

    const std::string& questionText() const { return questionText_; }
    const std::string& correctAnswerText() const { return correctAnswerText_; }
    const std::string& picturePath() const { return picturePath_; }
    // Answers in the order of the buttons (button k + 1 shows answer k).
    const std::array<std::string, 4>& optionTexts() const { return optionTexts_; }
    const std::string& optionText(int k) const;

    int timeLeft() const { return timeLeft_; }
    int questionScore() const { return questionScore_; }
    int totalScore() const { return totalScore_; }
    int correctCount() const { return correctCount_; }
    int wrongCount() const { return wrongCount_; }

    Pictures pictures() const { return setup_.pictures; }
    Ending ending() const { return setup_.ending; }

private:
    void drawOrder();
    bool lastQuestionDone() const { return questionIndex_ >= setup_.length; }

    Setup setup_;
    std::vector<int> order_;
    State state_ = State::Finished;
    unsigned holds_ = 0;
    int questionIndex_ = 0;
    int askedPosition_ = 0;
    int chosen_ = -1;
    int timeLeft_ = kSecondsPerQuestion;
    int questionScore_ = 0;
    int totalScore_ = 0;
    int correctCount_ = 0;
    int wrongCount_ = 0;
    std::string questionText_;
    std::string correctAnswerText_;
    std::string picturePath_;
    std::array<std::string, 4> optionTexts_;
};
