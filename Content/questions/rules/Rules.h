#pragma once
// The question rules of every chapter and the small helpers they share.

#include <optional>
#include <string>
#include <vector>

#include "Content/questions/rules/Choices.h"
#include "Content/questions/rules/Question.h"
#include "Content/questions/rules/Random.h"

namespace qvq {

// One question of a chapter. `level` is 1 (easiest) to 10, `slot` 0..14 is the question's
// place in the level and chooses among the level's question types. Nothing means "draw
// again" (the numbers drawn gave no good question).
using QuestionRule = std::optional<Question> (*)(int level, int slot, Random& rng);

std::optional<Question> additionQuestion(int level, int slot, Random& rng);
std::optional<Question> subtractionQuestion(int level, int slot, Random& rng);
std::optional<Question> multiplicationQuestion(int level, int slot, Random& rng);
std::optional<Question> divisionQuestion(int level, int slot, Random& rng);
std::optional<Question> mixBag1Question(int level, int slot, Random& rng);
std::optional<Question> mixBag2Question(int level, int slot, Random& rng);
std::optional<Question> decimalQuestion(int level, int slot, Random& rng);
std::optional<Question> fractionQuestion(int level, int slot, Random& rng);
std::optional<Question> algebraQuestion(int level, int slot, Random& rng);
std::optional<Question> measurementQuestion(int level, int slot, Random& rng);
std::optional<Question> rootsQuestion(int level, int slot, Random& rng);
std::optional<Question> geometryQuestion(int level, int slot, Random& rng);
std::optional<Question> percentageQuestion(int level, int slot, Random& rng);
std::optional<Question> ratioQuestion(int level, int slot, Random& rng);
std::optional<Question> exponentQuestion(int level, int slot, Random& rng);
std::optional<Question> sequenceQuestion(int level, int slot, Random& rng);

// ---- helpers ---------------------------------------------------------------------------

// A question whose answer is the value of `e`.
Question evaluateQuestion(std::string text, Expr e, AnswerFormat format = {});
// Same with answers placed; nothing when three wrong answers cannot be found.
std::optional<Question> evaluateWithChoices(std::string text, Expr e, const std::vector<Rational>& wrong,
                                            Random& rng, AnswerFormat format = {},
                                            ChoiceRules rules = {});

std::int64_t pow10(int n);
// Column sums without carrying: 58 + 67 -> 15 (5+6 = 11 -> 1, 8+7 = 15 -> 5).
std::int64_t addWithoutCarry(std::int64_t a, std::int64_t b);
// Column differences taking the smaller digit from the larger: 52 - 38 -> 26.
std::int64_t subtractWithoutBorrow(std::int64_t a, std::int64_t b);
// The last two digits swapped: 47 -> 74, 305 -> 350.
std::int64_t swapLastDigits(std::int64_t n);
// The product as if every column's carry were dropped (one-digit multiplier).
std::int64_t multiplyWithoutCarry(std::int64_t a, std::int64_t digit);

// Names and things for short stories.
const std::string& personName(Random& rng);
const std::string& countable(Random& rng);

// "3" for whole numbers, "0.25" for decimals.
std::string str(const Rational& v);
std::string str(std::int64_t v);

}  // namespace qvq
