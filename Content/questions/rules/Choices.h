#pragma once
// Putting a question's four answers together: the correct one and three wrong ones taken
// from the mistakes a child is likely to make.

#include <vector>

#include "Content/questions/rules/Question.h"
#include "Content/questions/rules/Random.h"

namespace qvq {

// Longest answer that still shows at full size on every button, and the hard limit past
// which the quiz cuts an answer short.
constexpr std::size_t kAnswerComfortBytes = 12;
constexpr std::size_t kAnswerMaxBytes = 16;
constexpr std::size_t kQuestionMaxBytes = 159;

struct ChoiceRules {
    bool allowNegative = false;  // wrong answers may be below zero
    bool wholeOnly = false;      // wrong answers must be whole numbers
    bool exactWrong = false;     // use exactly the given wrong answers, no near misses
};

// Formats `correct` and three of the `wrong` candidates (most plausible first) into
// q.answers, with the correct one at a random position (q.correct). Candidates that equal
// the answer or each other, that cannot be written in q.format, that are too long or that
// break `rules` are skipped; generic near misses fill up when fewer than three remain.
// Returns false when no three wrong answers can be found.
bool placeAnswers(Question& q, const Value& correct, const std::vector<Value>& wrong, Random& rng,
                  ChoiceRules rules = {});

// Convenience for the common one-number answer.
bool placeAnswers(Question& q, const Rational& correct, const std::vector<Rational>& wrong,
                  Random& rng, ChoiceRules rules = {});

}  // namespace qvq
