/*
 * Shared building blocks for the question rules: they wrap an expression into a question with four
 * choices, imitate slips in written arithmetic digit by digit, and pick names and things for
 * stories. The slip functions work on whole numbers that are not negative, most of them column by
 * column from the last digit.
 */
#include "Content/questions/rules/Rules.h"

namespace qvq {

Question evaluateQuestion(std::string text, Expr e, AnswerFormat format) {
    Question q;
    q.text = std::move(text);
    q.format = std::move(format);
    q.problem.kind = Kind::Evaluate;
    q.problem.expr = std::move(e);
    return q;
}

std::optional<Question> evaluateWithChoices(std::string text, Expr e, const std::vector<Rational>& wrong,
                                            Random& rng, AnswerFormat format, ChoiceRules rules) {
    // The value is taken before the expression is moved into the question; afterwards the tree may
    // be empty.
    Rational answer = evaluate(e);
    Question q = evaluateQuestion(std::move(text), std::move(e), std::move(format));
    if (!placeAnswers(q, answer, wrong, rng, rules)) {
        return std::nullopt;
    }
    return q;
}

// Zero and negative exponents give 1, since the loop does not run; 18 is the largest exponent
// whose result fits.
std::int64_t pow10(int n) {
    std::int64_t p = 1;
    for (int i = 0; i < n; ++i) {
        p *= 10;
    }
    return p;
}

std::int64_t addWithoutCarry(std::int64_t a, std::int64_t b) {
    std::int64_t result = 0;
    std::int64_t place = 1;
    while (a > 0 || b > 0) {
        // The carry is dropped in each column: 47 + 38 gives 5 from 7 + 8 and 7 from 4 + 3, so 75
        // instead of 85.
        result += ((a % 10 + b % 10) % 10) * place;
        a /= 10;
        b /= 10;
        place *= 10;
    }
    return result;
}

std::int64_t subtractWithoutBorrow(std::int64_t a, std::int64_t b) {
    std::int64_t result = 0;
    std::int64_t place = 1;
    while (a > 0 || b > 0) {
        std::int64_t x = a % 10;
        std::int64_t y = b % 10;
        // The smaller digit is taken from the larger whichever stands on top: 52 - 38 gives 6 and
        // 2, so 26 instead of 14.
        result += (x > y ? x - y : y - x) * place;
        a /= 10;
        b /= 10;
        place *= 10;
    }
    return result;
}

// Turns 473 into 437. Equal last digits, as in 55, and single digits come back unchanged, so the
// result can equal the input.
std::int64_t swapLastDigits(std::int64_t n) {
    if (n < 10) {
        return n;
    }
    std::int64_t last = n % 10;
    std::int64_t tens = (n / 10) % 10;
    return n - last - tens * 10 + last * 10 + tens;
}

std::int64_t multiplyWithoutCarry(std::int64_t a, std::int64_t digit) {
    std::int64_t result = 0;
    std::int64_t place = 1;
    while (a > 0) {
        std::int64_t column = (a % 10) * digit;
        // Divided before the test below, which then tells whether more columns follow. For 47 × 3
        // the first column keeps 1 of 21, the last keeps all of 12, giving 121 instead of 141.
        a /= 10;
        // The leading column keeps its whole product, as a child writes it down.
        result += (a > 0 ? column % 10 : column) * place;
        place *= 10;
    }
    return result;
}

// The reference points into a static list and stays valid. Two calls can return the same name, so
// a story with two people has to compare them.
const std::string& personName(Random& rng) {
    static const std::vector<std::string> names = {"Mia", "Leo", "Ava", "Sam", "Zoe", "Max",
                                                   "Ella", "Noah", "Lily", "Ben", "Ruby", "Omar",
                                                   "Nina", "Finn", "Iris", "Theo", "Maya", "Jack"};
    return rng.pick(names);
}

const std::string& countable(Random& rng) {
    static const std::vector<std::string> things = {"shells", "stickers", "marbles", "apples",
                                                    "books",  "stamps",   "cards",   "beads",
                                                    "pens",   "coins",    "cookies", "balloons"};
    return rng.pick(things);
}

std::string str(const Rational& v) { return formatNumber(v); }
std::string str(std::int64_t v) { return std::to_string(v); }

}  // namespace qvq
