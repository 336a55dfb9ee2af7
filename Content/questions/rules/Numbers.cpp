// Decimals, fractions, percentages and ratios.

#include <algorithm>

#include "Content/questions/rules/Rules.h"

namespace qvq {

namespace {

// UTF-8 bytes of the multiplication sign with a space on either side. keepExpressionsTogether
// splits a text at spaces and knows both this sign and the division sign below as mathematical
// words, so the spaces are what lets "0.3 × 4?" be recognised as one expression.
const std::string kTimes = " \xC3\x97 ";
const std::string kDivide = " \xC3\xB7 ";

// Counts units of the last decimal place: dec(245, 2) is 2.45 and dec(3, 1) is 0.3. Values stay
// exact, so equality tests and rounding at a half can be trusted to the digit. Trailing zeros
// vanish, since 2.40 and 2.4 are the same Rational; a caller that needs a certain number of places
// has to test for it.
Rational dec(std::int64_t units, int places) {
    return Rational(units, pow10(places));
}

// The suffix belongs to the written answer and not to its value. With "%" the answer 25% is held
// as 25, so expressions and wrong answers paired with that format must already be multiplied by
// 100.
AnswerFormat plainFormat(std::string suffix = "") {
    return {.style = AnswerStyle::Number, .places = -1, .prefix = "", .suffix = std::move(suffix)};
}

// Fixed at two places so that cents are written out. The whole-dollar questions in
// percentageQuestion build their own "$" format with places -1 instead.
AnswerFormat moneyFormat() {
    return {.style = AnswerStyle::Number, .places = 2, .prefix = "$", .suffix = ""};
}

// Keeps an improper result improper: ToImproper needs 11/4 to appear as 11/4, which mixedFormat
// would turn into 2 3/4.
AnswerFormat fractionFormat() {
    return {.style = AnswerStyle::Fraction, .places = -1, .prefix = "", .suffix = ""};
}

AnswerFormat mixedFormat() {
    return {.style = AnswerStyle::Mixed, .places = -1, .prefix = "", .suffix = ""};
}

// Goes with a Value holding one Rational per part, so the same format serves 2:3 and 2:3:5.
AnswerFormat ratioFormat() {
    return {.style = AnswerStyle::Ratio, .places = -1, .prefix = "", .suffix = ""};
}

// The number passes through Rational, which reduces it, so frac(6, 8) carries 3/4. Callers that
// print the tree with render therefore test that numerator and denominator share no factor;
// otherwise the text would differ from the numbers they drew.
Expr frac(std::int64_t n, std::int64_t d) {
    return num(Rational(n, d), NumStyle::Fraction);
}

// Writes the pair exactly as given, without reducing. Simplify depends on this: the text must say
// 18/24 although the Rational for it is 3/4.
std::string fracText(std::int64_t n, std::int64_t d) {
    return std::to_string(n) + "/" + std::to_string(d);
}

// The two decimals added with their last digits lined up instead of their points:
// 2.45 + 1.3 -> 2.58.
Rational misalignedSum(const Rational& a, const Rational& b) {
    int pa = a.decimalPlaces();
    int pb = b.decimalPlaces();
    // Scaled by its own power of ten each number is whole, so num() loses nothing: 2.45 gives 245
    // and 1.3 gives 13. This needs terminating decimals. If both had the same number of places the
    // result would be the true sum, so the caller makes sure that they differ.
    std::int64_t ia = (a * Rational(pow10(pa))).num();
    std::int64_t ib = (b * Rational(pow10(pb))).num();
    return Rational(ia + ib, pow10(std::max(pa, pb)));
}

// Common slips with a decimal result: the point one place off either way, one step of the
// last digit.
std::vector<Rational> pointSlips(const Rational& r) {
    int places = std::max(0, r.decimalPlaces());
    // One unit of the last written digit. For 7.2 the step is 0.1 and the list is 72, 0.72, 7.3,
    // 7.1, 8.2, 6.2. For a whole result the step is 1, and the last two entries repeat the two
    // before them.
    Rational step = dec(1, places);
    return {r * Rational(10), r / Rational(10), r + step, r - step, r + Rational(1), r - Rational(1)};
}

// Answers are the data: three numbers and the right one, placed without near misses.
std::optional<Question> pickExtreme(std::string text, Kind kind, std::vector<Rational> values, Random& rng,
                                    AnswerFormat f) {
    // Sorting serves two purposes: equal values become neighbours for adjacent_find, and the
    // smallest and largest end up at the two ends. A repeated value or a count other than four
    // gives nullopt, because the question needs one clear winner and three losers.
    std::sort(values.begin(), values.end());
    if (std::adjacent_find(values.begin(), values.end()) != values.end() || values.size() != 4) {
        return std::nullopt;
    }
    // Any kind other than Largest is treated as Smallest, so callers must pass one of these two
    // and word the text to match.
    Rational best = kind == Kind::Largest ? values.back() : values.front();
    std::vector<Value> others;
    for (const Rational& v : values) {
        // Comparing by value is enough here because the four are known to be distinct; exactly
        // three are left over.
        if (v != best) {
            others.push_back({v});
        }
    }
    Question q;
    q.text = std::move(text);
    q.format = std::move(f);
    q.problem.kind = kind;
    // exactWrong keeps near misses out. An invented number could be larger than the supposed
    // largest one, and the buttons are meant to show the drawn values themselves.
    if (!placeAnswers(q, Value{best}, others, rng, {.allowNegative = false, .wholeOnly = false, .exactWrong = true})) {
        return std::nullopt;
    }
    return q;
}

// Asks for v rounded to a multiple of 10^k: k = 2 means hundreds, 1 tens, 0 whole numbers, -1 and
// -2 one and two decimal places. Any other k would be worded as "2 decimal places", so callers
// must stay within 2 to -2.
std::optional<Question> roundQuestion(Rational v, int k, Random& rng) {
    // Round half up to a multiple of 10^k.
    Rational unit = k >= 0 ? Rational(pow10(k)) : dec(1, -k);
    Rational scaled = v / unit;
    // Rounding is floor plus a test of the remainder. For v = 3.456 and k = -1 the unit is 0.1,
    // scaled is 34.56, lower is 34 and the remainder 0.56 lifts the result to 35 units, 3.5. A
    // remainder of exactly one half goes up: 2.345 to two places is 234.5 units and gives 2.35.
    std::int64_t lower = scaled.floor();
    Rational frac = scaled - Rational(lower);
    Rational rounded = Rational(frac >= Rational(1, 2) ? lower + 1 : lower) * unit;
    Rational truncated = Rational(lower) * unit;
    // The value cut off one place too late: 3.456 to one decimal place gives 3.45. At k = -3 or
    // below v itself is used instead.
    Rational finer = k > -3 ? Rational((v / (unit / Rational(10))).floor()) * (unit / Rational(10)) : v;
    std::string place = k == 2 ? "the nearest hundred" : k == 1 ? "the nearest ten" : k == 0 ? "the nearest whole number"
                        : k == -1 ? "1 decimal place" : "2 decimal places";
    Question q;
    q.text = "Round " + str(v) + " to " + place + ".";
    q.format = plainFormat();
    q.problem.kind = Kind::Round;
    // The pair v and k is enough to work the rounding out again. Only v goes into shown, as the
    // text names the place in words and does not print k.
    q.problem.params = {v, Rational(k)};
    q.problem.shown = {v};
    // Cutting off instead of rounding comes first as the likeliest mistake. When cutting off
    // happens to be right, as for 3.42 to 3.4, that slot takes the next multiple up, 3.5. Entries
    // that repeat each other or the answer do no harm, since placeAnswers skips them.
    std::vector<Rational> w = {truncated == rounded ? rounded + unit : truncated, rounded - unit, rounded + unit,
                               finer, rounded * Rational(10)};
    if (!placeAnswers(q, rounded, w, rng)) {
        return std::nullopt;
    }
    return q;
}

// Four distinct decimals that are easy to mix up: 0.5, 0.45, 0.54, 0.405.
std::vector<Rational> confusableDecimals(Random& rng, std::int64_t whole) {
    // Two different non-zero digits keep all four results apart. With d1 = 5 and d2 = 4 they are
    // 0.5, 0.54, 0.45 and 0.504. Equal digits would give 0.55 twice and pickExtreme would refuse
    // the set.
    std::int64_t d1 = rng.range(1, 9);
    std::int64_t d2 = rng.range(1, 9);
    while (d2 == d1) {
        d2 = rng.range(1, 9);
    }
    Rational w(whole);
    // The whole part is added to all four, so it makes the numbers longer to read without changing
    // their order.
    return {w + dec(d1, 1), w + dec(d1 * 10 + d2, 2), w + dec(d2 * 10 + d1, 2), w + dec(d1 * 100 + d2, 3)};
}

}  // namespace

// ---- decimals ------------------------------------------------------------------------------

std::optional<Question> decimalQuestion(int level, int slot, Random& rng) {
    // Kinds of decimal question. The question functions here share one scheme: level counts from 1
    // to 10 and selects a table row, slot counts from 0 and selects a kind within the row, then
    // that case draws numbers from rng. An empty result means that the draw did not suit the kind,
    // not that the kind is impossible; rng has moved on, so calling again with it tries other
    // numbers.
    enum class T { AddTenths, SubTenths, Tenths, Largest, Smallest, AddOne, SubOne, RoundWhole, AddMixed, SubMixed,
                   Shift, RoundTenth, TimesWhole, Money, TimesDecimal, FromFraction, RoundHundredth, DivWhole,
                   DivDecimal, TwoStep, Change };
    // One row per level, easy kinds first. A kind listed twice comes up twice as often: at level 4
    // fifteen consecutive slots give six Shift questions and three of each other kind. Changing
    // the order or length of a row changes which kind each slot produces, and with it the
    // generated bank.
    std::vector<std::vector<T>> byLevel = {
        {T::AddTenths, T::SubTenths, T::Tenths, T::Largest},
        {T::AddOne, T::SubOne, T::RoundWhole, T::Largest, T::Tenths},
        {T::AddMixed, T::SubMixed, T::Largest, T::Smallest, T::RoundWhole},
        {T::Shift, T::RoundTenth, T::AddMixed, T::Shift, T::SubMixed},
        {T::TimesWhole, T::Money, T::Shift, T::RoundTenth, T::Smallest},
        {T::TimesDecimal, T::TimesWhole, T::Money, T::AddMixed},
        {T::FromFraction, T::RoundHundredth, T::TimesDecimal, T::Shift},
        {T::DivWhole, T::FromFraction, T::TimesDecimal, T::Money},
        {T::DivDecimal, T::DivWhole, T::TimesDecimal, T::RoundHundredth},
        {T::TwoStep, T::Change, T::DivDecimal, T::TimesDecimal, T::FromFraction},
    };
    // Level is 1-based here, while generateLevel in Bank.h counts from 0. A level outside 1 to 10
    // would index outside the table, as nothing checks it.
    const std::vector<T>& open = byLevel[static_cast<std::size_t>(level - 1)];
    // The remainder lets any non-negative slot wrap round the row, whatever its length.
    switch (open[static_cast<std::size_t>(slot) % open.size()]) {
        case T::AddTenths: {
            std::int64_t a = rng.range(1, 8);
            // The upper limit 9 - a keeps the sum at 0.9 or less, so no carry is needed. For 0.3 +
            // 0.4 the wrong answers include 0.07, with the point one place off, and 7, with the
            // point left out.
            std::int64_t b = rng.range(1, 9 - a);
            Rational r = dec(a + b, 1);
            return evaluateWithChoices("What is " + str(dec(a, 1)) + " + " + str(dec(b, 1)) + "?",
                                       add(num(dec(a, 1)), num(dec(b, 1))),
                                       {dec(a + b, 2), r + dec(1, 1), r - dec(1, 1), Rational(a + b)}, rng);
        }
        case T::SubTenths: {
            std::int64_t a = rng.range(3, 9);
            // Keeping b below a makes the difference at least 0.1.
            std::int64_t b = rng.range(1, a - 1);
            Rational r = dec(a - b, 1);
            return evaluateWithChoices("What is " + str(dec(a, 1)) + " - " + str(dec(b, 1)) + "?",
                                       sub(num(dec(a, 1)), num(dec(b, 1))),
                                       {dec(a + b, 1), r + dec(1, 1), r - dec(1, 1), dec(a - b, 2), Rational(a - b)}, rng);
        }
        case T::Tenths: {
            std::int64_t a = rng.range(1, 9);
            // At level 1 the left side is false and chance is not called, so no random number is
            // used up. The digit a, on the other hand, is drawn even when hundredths replace it;
            // moving either draw would alter the numbers that follow.
            bool hundredths = level > 1 && rng.chance(50);
            std::int64_t d = hundredths ? 100 : 10;
            std::int64_t n = hundredths ? rng.range(11, 99) : a;
            std::string word = hundredths ? " hundredths" : " tenths";
            Rational r(n, d);
            // The text says the divisor as a word, "tenths" or "hundredths", so it is hidden in
            // the tree. For 7 tenths the wrong answers are 7, 0.07, 7 again and 0.007.
            return evaluateWithChoices("Which decimal is the same as " + str(n) + word + "?", div(num(n), hidden(d)),
                                       {Rational(n), r / Rational(10), r * Rational(10), Rational(n, 1000)}, rng);
        }
        case T::Largest:
            // At levels 1 and 2 the numbers stay below 1; from level 3 a shared whole part from 1
            // to 9 goes in front.
            return pickExtreme("Which number is the largest?", Kind::Largest,
                               confusableDecimals(rng, level >= 3 ? rng.range(1, 9) : 0), rng, plainFormat());
        case T::Smallest:
            return pickExtreme("Which number is the smallest?", Kind::Smallest,
                               confusableDecimals(rng, rng.range(0, 9)), rng, plainFormat());
        case T::AddOne:
        case T::SubOne: {
            Rational a = dec(rng.range(11, 99), 1);
            Rational b = dec(rng.range(11, 99), 1);
            // Both kinds share the draws above, so the table is read again to tell them apart. For
            // a difference the larger number goes first, and two equal numbers are turned down
            // because the answer would be 0.
            if (open[static_cast<std::size_t>(slot) % open.size()] == T::SubOne) {
                if (a < b) {
                    std::swap(a, b);
                }
                if (a == b) {
                    return std::nullopt;
                }
                Rational r = a - b;
                return evaluateWithChoices("What is " + str(a) + " - " + str(b) + "?", sub(num(a), num(b)),
                                           {a + b, r + dec(1, 1), r - dec(1, 1), r + Rational(1), r * Rational(10)}, rng);
            }
            Rational r = a + b;
            // The third candidate, one less than the sum, is what a forgotten carry gives: 4.7 +
            // 2.8 is 7.5, and without the carry 6.5.
            return evaluateWithChoices("What is " + str(a) + " + " + str(b) + "?", add(num(a), num(b)),
                                       {r + dec(1, 1), r - dec(1, 1), r - Rational(1), r + Rational(1), r / Rational(10)},
                                       rng);
        }
        case T::RoundWhole: {
            // The places are drawn before the digits: the order the banks were first made in.
            int places = rng.chance(50) ? 1 : 2;
            // One place gives 10.1 to 99.9, two places 1.01 to 9.99. The draw of places needs its
            // own statement, since C++ does not fix the order in which the arguments of one call
            // are evaluated.
            return roundQuestion(dec(rng.range(101, 999), places), 0, rng);
        }
        case T::AddMixed:
        case T::SubMixed: {
            Rational a = dec(rng.range(101, 999), 2);
            Rational b = dec(rng.range(11, 99), 1);
            // The exercise is about lining up different numbers of places. A draw such as 240
            // becomes 2.4 and 30 becomes 3, losing that difference, so both lengths are checked on
            // the finished values.
            if (a.decimalPlaces() != 2 || b.decimalPlaces() != 1) {
                return std::nullopt;
            }
            if (open[static_cast<std::size_t>(slot) % open.size()] == T::SubMixed) {
                if (a <= b) {
                    return std::nullopt;
                }
                Rational r = a - b;
                // Subtraction with the last digits lined up instead of the points, the counterpart
                // of misalignedSum: 5.62 - 1.3 becomes 562 - 13 = 549 and so 5.49, where 4.32 is
                // right. Both products are whole because of the check on places above.
                Rational wrongLine = Rational((a * Rational(100)).num() - (b * Rational(10)).num(), 100);
                return evaluateWithChoices("What is " + str(a) + " - " + str(b) + "?", sub(num(a), num(b)),
                                           {wrongLine, r + dec(1, 1), r - dec(1, 2), r + Rational(1)}, rng);
            }
            Rational r = a + b;
            return evaluateWithChoices("What is " + str(a) + " + " + str(b) + "?", add(num(a), num(b)),
                                       {misalignedSum(a, b), r + dec(1, 1), r - dec(1, 2), r - Rational(1)}, rng);
        }
        case T::Shift: {
            int places = rng.rangeInt(1, 2);
            Rational a = dec(rng.range(12, 999), places);
            // A whole number has no decimal point to see moving, so values such as 3.00 are drawn
            // again.
            if (a.isInteger()) {
                return std::nullopt;
            }
            std::int64_t by = rng.chance(50) ? 10 : 100;
            bool times = rng.chance(50);
            Rational r = times ? a * Rational(by) : a / Rational(by);
            // The other power of ten, for moving the point by the wrong number of places. For 3.4
            // × 100 = 340 the candidates are 0.034 (wrong direction), 34 (only one place), 341 and
            // 3400.
            Rational other = by == 10 ? Rational(100) : Rational(10);
            std::vector<Rational> w = {times ? a / Rational(by) : a * Rational(by),
                                       times ? a * other : a / other, r + Rational(1), r * Rational(10)};
            return evaluateWithChoices("What is " + str(a) + (times ? kTimes : kDivide) + str(by) + "?",
                                       times ? mul(num(a), num(by)) : div(num(a), num(by)), w, rng);
        }
        case T::RoundTenth:
            // Three places, from 1.001 to 9.999, so that digits are left beyond the tenth being
            // asked for and cutting off too late gives a different number from rounding.
            return roundQuestion(dec(rng.range(1001, 9999), 3), -1, rng);
        case T::RoundHundredth:
            return roundQuestion(dec(rng.range(10001, 99999), 4), -2, rng);
        case T::TimesWhole: {
            int places = rng.rangeInt(1, 2);
            Rational a = dec(rng.range(11, 99), places);
            std::int64_t b = rng.range(2, 9);
            Rational r = a * Rational(b);
            return evaluateWithChoices("What is " + str(a) + kTimes + str(b) + "?", mul(num(a), num(b)),
                                       pointSlips(r), rng);
        }
        case T::Money: {
            // Prices run from $0.25 to $4.95 in steps of five cents; the number of notebooks goes
            // up to 5, and up to 9 from level 8.
            std::int64_t cents = rng.range(5, 99) * 5;
            std::int64_t n = rng.range(2, level >= 8 ? 9 : 5);
            Rational price = dec(cents, 2);
            Rational r = price * Rational(n);
            const std::string& who = personName(rng);
            Question q;
            q.format = moneyFormat();
            // The price in the text is written with the same format as the answers, so both show
            // cents alike. The result is dereferenced without a test, which relies on the price
            // being a whole number of cents and so fitting two places.
            std::string p = *formatAnswer({price}, q.format);
            // For 3 notebooks at $2.50 the answer is $7.50. Wrong answers are one notebook too
            // many ($10.00), one too few ($5.00), price and count added ($5.50), ten cents too
            // much and the point one place off.
            return evaluateWithChoices(who + " buys " + str(n) + " notebooks at " + p + " each. What is the total cost?",
                                       mul(num(n), num(price)),
                                       {r + price, r - price, price + Rational(n), r + dec(1, 1), r * Rational(10)}, rng,
                                       moneyFormat());
        }
        case T::TimesDecimal: {
            Rational a = dec(rng.range(1, 9), 1);
            Rational b = dec(rng.range(1, 9), 1);
            // From level 8 the first factor is redrawn between 1.1 and 4.9. The earlier draw still
            // takes place, which keeps the sequence of random numbers the same length in front of
            // it.
            if (level >= 8) {
                a = dec(rng.range(11, 49), 1);
            }
            Rational r = a * b;
            // For 0.3 × 0.4 = 0.12 the first candidate is 1.2, the result of keeping one decimal
            // place instead of two; 0.7 comes from adding.
            return evaluateWithChoices("What is " + str(a) + kTimes + str(b) + "?", mul(num(a), num(b)),
                                       {r * Rational(10), r / Rational(10), a + b, r * Rational(100)}, rng);
        }
        case T::FromFraction: {
            // The denominators have no prime factors other than 2 and 5, so each fraction ends as
            // a decimal. A pair such as 1/3 must not be added, because its answer could not be
            // written exactly.
            static const std::vector<std::pair<int, int>> fractions = {
                {1, 2}, {1, 4}, {3, 4}, {1, 5}, {2, 5}, {3, 5}, {4, 5}, {1, 8}, {3, 8}, {7, 20}, {9, 20}, {3, 25}, {7, 10}};
            auto [n, d] = rng.pick(fractions);
            Rational r(n, d);
            // The first entry sets the digits of the fraction side by side after the point: 1/4
            // gives 14 hundredths, 0.14.
            std::vector<Rational> w = {Rational(n * 10 + d, 100), dec(n, 1), Rational(d, 10 * n), r * Rational(10),
                                       r + dec(1, 1)};
            if (d < 100) {
                // The numerator alone taken as decimal digits goes to the front as the most
                // plausible slip: 7/20 gives 0.07 and 3/4 gives 0.3.
                w.insert(w.begin(), Rational(n, d < 10 ? 10 : 100));
            }
            return evaluateWithChoices("Write " + fracText(n, d) + " as a decimal.", div(num(n), num(d)), w, rng);
        }
        case T::DivWhole: {
            std::int64_t b = rng.range(2, 9);
            // The quotient is drawn first and the dividend made from it, so the division comes out
            // with at most one decimal place: 2.4 and 3 give 7.2 ÷ 3.
            Rational q = dec(rng.range(11, 99), 1);
            Rational a = q * Rational(b);
            return evaluateWithChoices("What is " + str(a) + kDivide + str(b) + "?", div(num(a), num(b)),
                                       pointSlips(q), rng);
        }
        case T::DivDecimal: {
            Rational b = dec(rng.range(2, 9), 1);
            std::int64_t q = rng.range(2, 12);
            // Built backwards from a whole quotient: 0.4 and 6 give 2.4 ÷ 0.4. The wrong answers
            // are then 0.6 and 60 for a misplaced point, 7 and 5 for one off, and 0.96 for
            // multiplying.
            Rational a = b * Rational(q);
            return evaluateWithChoices("What is " + str(a) + kDivide + str(b) + "?", div(num(a), num(b)),
                                       {Rational(q, 10), Rational(q * 10), Rational(q + 1), a * b, Rational(q - 1)}, rng);
        }
        case T::TwoStep: {
            Rational a = dec(rng.range(11, 49), 1);
            Rational b = dec(rng.range(11, 49), 1);
            std::int64_t c = rng.range(2, 5);
            Rational r = (a + b) * Rational(c);
            // The first candidate ignores the brackets: (1.2 + 2.3) × 2 is 7, while 1.2 + 2.3 × 2
            // is 5.8.
            return evaluateWithChoices("What is (" + str(a) + " + " + str(b) + ")" + kTimes + str(c) + "?",
                                       mul(add(num(a), num(b)), num(c)),
                                       {a + b * Rational(c), r + dec(1, 1), r / Rational(10), r - Rational(1)}, rng);
        }
        case T::Change: {
            std::int64_t n = rng.range(2, 4);
            Rational price = dec(rng.range(21, 95) * 5, 2);
            Rational cost = price * Rational(n);
            // Tickets cost $1.05 to $4.75 and at most four are bought, so the total lies between
            // $2.10 and $19.00 and a 10 or a 20 is handed over. The comparisons are strict so that
            // some change is due: a total of exactly $10.00 is paid with 20.
            Rational paid = cost < Rational(10) ? Rational(10) : cost < Rational(20) ? Rational(20) : Rational(50);
            Rational r = paid - cost;
            AnswerFormat f = moneyFormat();
            // With two tickets at $3.50 the answer is $3.00. The first two candidates are the
            // change for a single ticket, $6.50, and the cost itself, $7.00.
            return evaluateWithChoices("Tickets cost " + *formatAnswer({price}, f) + " each. How much change from " +
                                           *formatAnswer({paid}, f) + " for " + str(n) + " tickets?",
                                       sub(num(paid), mul(num(n), num(price))),
                                       {paid - price, cost, r + dec(1, 1), r - dec(1, 1), r + Rational(1)}, rng, f);
        }
    }
    return std::nullopt;
}

// ---- fractions -----------------------------------------------------------------------------

std::optional<Question> fractionQuestion(int level, int slot, Random& rng) {
    // Kinds of fraction question, selected by level and slot as in decimalQuestion. Many cases
    // draw numerator and denominator freely and return nullopt when they share a factor, so empty
    // results are common here and the caller has to expect them.
    enum class T { UnitOf, SameAdd, SameSub, LargestUnit, Simplify, Equivalent, FractionOf, RelatedAdd, RelatedSub,
                   LargestAny, UnlikeAdd, UnlikeSub, ToMixed, ToImproper, Multiply, WholeTimes, Divide, DivideWhole,
                   MixedAdd, MixedSub, Story, Combined };
    std::vector<std::vector<T>> byLevel = {
        {T::UnitOf, T::SameAdd, T::LargestUnit, T::SameSub},
        {T::SameSub, T::Simplify, T::UnitOf, T::SameAdd},
        {T::Equivalent, T::FractionOf, T::Simplify, T::LargestUnit},
        {T::RelatedAdd, T::RelatedSub, T::LargestAny, T::FractionOf},
        {T::UnlikeAdd, T::UnlikeSub, T::FractionOf, T::Equivalent},
        {T::ToMixed, T::ToImproper, T::UnlikeAdd, T::LargestAny},
        {T::Multiply, T::WholeTimes, T::ToMixed, T::UnlikeSub},
        {T::Divide, T::DivideWhole, T::Multiply, T::ToImproper},
        {T::MixedAdd, T::MixedSub, T::Divide, T::Multiply},
        {T::Story, T::Combined, T::MixedAdd, T::Divide, T::MixedSub},
    };
    const std::vector<T>& open = byLevel[static_cast<std::size_t>(level - 1)];
    const T type = open[static_cast<std::size_t>(slot) % open.size()];
    // From level 6 most results are written as mixed numbers, 7/4 as 1 3/4. Cases whose wording or
    // numbers call for one particular form pass their own format instead.
    const AnswerFormat answerFormat = level >= 6 ? mixedFormat() : fractionFormat();
    switch (type) {
        case T::UnitOf: {
            static const std::vector<std::int64_t> dens = {2, 3, 4, 5, 10};
            std::int64_t d = rng.pick(dens);
            std::int64_t k = rng.range(1, level == 1 ? 5 : 12);
            // n is made as a multiple of d, so k, the answer, is whole.
            std::int64_t n = d * k;
            // For 1/4 of 20 the answer is 5 and the candidates are 80, 16, 6, 4 and 10. The last
            // is half of the number, a slip for every denominator but 2; there half is the right
            // answer, so k + 2 takes its place.
            return evaluateWithChoices("What is " + fracText(1, d) + " of " + str(n) + "?", mul(frac(1, d), num(n)),
                                       {n * d, n - d, k + 1, k - 1, n / 2 == k ? k + 2 : n / 2}, rng, plainFormat());
        }
        case T::SameAdd:
        case T::SameSub: {
            std::int64_t d = rng.range(3, level == 1 ? 9 : 12);
            std::int64_t a = rng.range(1, d - 1);
            std::int64_t b = rng.range(1, d - 1);
            bool subtract = type == T::SameSub;
            if (subtract && a <= b) {
                std::swap(a, b);
            }
            // Both written over the same denominator: no fraction that simplifies on its own.
            if ((subtract && a == b) || (!subtract && a + b > d) || gcd64(a, d) != 1 || gcd64(b, d) != 1) {
                // Turned down are an answer of 0, a sum above 1 and fractions that would be
                // printed reduced and so lose the common denominator, such as 2/8 beside 3/8. A
                // sum of exactly 1 is allowed.
                return std::nullopt;
            }
            Expr e = subtract ? sub(frac(a, d), frac(b, d)) : add(frac(a, d), frac(b, d));
            std::int64_t top = subtract ? a - b : a + b;
            // In a difference the first entry drops the denominator, 5/7 - 2/7 giving 3. The last
            // entry is the opposite operation over the same denominator, with the difference taken
            // as positive.
            std::vector<Rational> w = {Rational(top, subtract ? 1 : 2 * d), Rational(top + 1, d), Rational(top - 1, d),
                                       Rational(subtract ? a + b : a - b > 0 ? a - b : b - a, d)};
            if (!subtract) {
                // Denominators added along with the numerators: 2/7 + 3/7 gives 5/14. It goes to
                // the front as the classic mistake.
                w.insert(w.begin(), Rational(top, 2 * d));
            } else {
                w.insert(w.begin(), Rational(top, d * 2));
            }
            return evaluateWithChoices("What is " + render(e) + "?", e, w, rng, fractionFormat());
        }
        case T::LargestUnit: {
            std::vector<std::int64_t> dens = {2, 3, 4, 5, 6, 8, 10, 12};
            rng.shuffle(dens);
            std::vector<Rational> values;
            // The first four of a shuffled list without repeats give four different unit
            // fractions, so pickExtreme does not turn the set down for equal values.
            for (int i = 0; i < 4; ++i) {
                values.push_back(Rational(1, dens[static_cast<std::size_t>(i)]));
            }
            bool largest = rng.chance(50);
            return pickExtreme(std::string("Which fraction is the ") + (largest ? "largest?" : "smallest?"),
                               largest ? Kind::Largest : Kind::Smallest, values, rng, fractionFormat());
        }
        case T::LargestAny: {
            std::vector<Rational> values;
            while (values.size() < 4) {
                std::int64_t d = rng.range(3, 12);
                std::int64_t n = rng.range(1, d - 1);
                Rational v(n, d);
                // Comparing v.den() with d lets through fractions that were already in lowest
                // terms, so the denominator drawn is the one printed. The search keeps out equal
                // values; the loop draws on until four are found instead of giving up.
                if (v.den() == d && std::find(values.begin(), values.end(), v) == values.end()) {
                    values.push_back(v);
                }
            }
            bool largest = rng.chance(50);
            // Wording and kind hang on the same flag; if they disagreed, the wrong number would be
            // marked correct.
            return pickExtreme(std::string("Which fraction is the ") + (largest ? "largest?" : "smallest?"),
                               largest ? Kind::Largest : Kind::Smallest, values, rng, fractionFormat());
        }
        case T::Simplify: {
            std::int64_t d = rng.range(2, 9);
            std::int64_t n = rng.range(1, d - 1);
            if (gcd64(n, d) != 1) {
                return std::nullopt;
            }
            // With n/d in lowest terms, k is the whole common factor to be cancelled: 3/4 and 6
            // give 18/24. It goes up to 5, and up to 9 from level 3.
            std::int64_t k = rng.range(2, level >= 3 ? 9 : 5);
            Question q;
            q.text = "Write " + fracText(n * k, d * k) + " in its simplest form.";
            q.format = fractionFormat();
            q.problem.kind = Kind::Evaluate;
            q.problem.expr = frac(n * k, d * k);
            // The literal keeps its written form; its value is already in lowest terms.
            q.problem.expr.shown = false;
            // The player sees 18 and 24, not the reduced value 3/4 held by the expression, so the
            // visible numbers are listed by hand.
            q.problem.shown = {Rational(n * k), Rational(d * k)};
            Rational r(n, d);
            // For 18/24 these are 3/24 and 18/4, where just one part was divided, then 4/4 and
            // 3/5, one off in the right answer 3/4.
            std::vector<Rational> w = {Rational(n, d * k), Rational(n * k, d), Rational(n + 1, d), Rational(n, d + 1)};
            if (n * k - 1 > 0 && d * k - 1 > 0) {
                w.push_back(Rational(n * k - 1, d * k - 1));
            }
            if (!placeAnswers(q, r, w, rng)) {
                return std::nullopt;
            }
            return q;
        }
        case T::Equivalent: {
            std::int64_t d = rng.range(2, 9);
            std::int64_t n = rng.range(1, d - 1);
            std::int64_t k = rng.range(2, 8);
            std::int64_t big = d * k;
            // For 2/5 = ?/20 the answer is 8. The first candidate, 17, adds to the numerator the
            // 15 that was added to the denominator; then come 9 and 7, the difference 20 - 2 = 18,
            // and 10 for one multiple too many. The given fraction need not be in lowest terms, as
            // 2/4 = ?/12 has one answer just the same.
            std::vector<Rational> w = {n + (big - d), n * k + 1, n * k - 1, big - n, n * (k + 1)};
            return evaluateWithChoices(fracText(n, d) + " = ?/" + str(big) + ". What is the missing number?",
                                       div(mul(num(n), num(big)), num(d)), w, rng, plainFormat());
        }
        case T::FractionOf: {
            std::int64_t d = rng.range(3, 10);
            // Starting d at 3 leaves room for n from 2 to d - 1, so this kind does not repeat the
            // unit fractions of UnitOf.
            std::int64_t n = rng.range(2, d - 1);
            if (gcd64(n, d) != 1) {
                return std::nullopt;
            }
            std::int64_t k = rng.range(2, 12);
            std::int64_t amount = d * k;
            std::int64_t r = n * k;
            // For 3/5 of 20 the answer is 12. Candidates are 4 (one fifth, without multiplying by
            // 3), 8 (the part left over), 16 and 8 (one fifth off) and 60 (not divided).
            return evaluateWithChoices("What is " + fracText(n, d) + " of " + str(amount) + "?",
                                       mul(frac(n, d), num(amount)), {k, amount - r, r + k, r - k, amount * n}, rng,
                                       plainFormat());
        }
        case T::RelatedAdd:
        case T::RelatedSub: {
            std::int64_t d = rng.range(2, 6);
            std::int64_t m = rng.range(2, 3);
            // One denominator is two or three times the other, so a single fraction has to be
            // rewritten. Testing den() against the drawn value confirms that both fractions are in
            // lowest terms and will be printed as drawn.
            std::int64_t D = d * m;
            std::int64_t a = rng.range(1, d - 1);
            std::int64_t b = rng.range(1, D - 1);
            Rational x(a, d);
            Rational y(b, D);
            if (x.den() != d || y.den() != D) {
                return std::nullopt;
            }
            bool subtract = type == T::RelatedSub;
            if (subtract && x <= y) {
                return std::nullopt;
            }
            Expr e = subtract ? sub(frac(a, d), frac(b, D)) : add(frac(a, d), frac(b, D));
            // Numerators combined without rewriting. In a difference this can be zero or negative
            // even though x is larger than y, as in 2/3 - 4/9 with 2 - 4, so the list below uses 1
            // in that case.
            std::int64_t naiveTop = subtract ? a - b : a + b;
            // For 1/2 + 1/4 the first candidate adds tops and bottoms, 2/6, and the second puts 1
            // + 1 over 4. In a difference the bottom is D - d, which cannot be zero as D is at
            // least twice d.
            std::vector<Rational> w = {Rational(subtract ? (a > b ? a - b : b - a) : a + b, subtract ? D - d : d + D),
                                       Rational(naiveTop > 0 ? naiveTop : 1, D), evaluate(e) + Rational(1, D),
                                       evaluate(e) - Rational(1, D)};
            return evaluateWithChoices("What is " + render(e) + "?", e, w, rng, answerFormat);
        }
        case T::UnlikeAdd:
        case T::UnlikeSub: {
            std::int64_t d1 = rng.range(2, 7);
            std::int64_t d2 = rng.range(2, 9);
            std::int64_t a = rng.range(1, d1 - 1);
            std::int64_t b = rng.range(1, d2 - 1);
            if (d1 == d2 || gcd64(a, d1) != 1 || gcd64(b, d2) != 1 || d1 % d2 == 0 || d2 % d1 == 0) {
                // Neither denominator may be a multiple of the other, so both fractions have to be
                // rewritten; 4 and 6 pass, 3 and 6 belong to the related kinds.
                return std::nullopt;
            }
            bool subtract = type == T::UnlikeSub;
            Rational x(a, d1);
            Rational y(b, d2);
            if (subtract && x <= y) {
                return std::nullopt;
            }
            Expr e = subtract ? sub(frac(a, d1), frac(b, d2)) : add(frac(a, d1), frac(b, d2));
            Rational r = evaluate(e);
            // For 2/3 + 1/4 = 11/12 this starts with 3/7, tops and bottoms added, followed by
            // 3/12, the right bottom with unscaled tops. A difference uses the gap between the
            // denominators as its bottom; that is not zero because equal denominators were turned
            // down above.
            std::vector<Rational> w = {Rational(subtract ? (a > b ? a - b : b - a) : a + b, subtract ? (d1 > d2 ? d1 - d2 : d2 - d1) : d1 + d2),
                                       Rational(subtract ? (a > b ? a - b : 1) : a + b, d1 * d2),
                                       r + Rational(1, r.den()), r - Rational(1, r.den()), x * y};
            return evaluateWithChoices("What is " + render(e) + "?", e, w, rng, answerFormat);
        }
        case T::ToMixed: {
            std::int64_t d = rng.range(2, 9);
            std::int64_t whole = rng.range(1, 5);
            std::int64_t n = rng.range(1, d - 1);
            if (gcd64(n, d) != 1) {
                return std::nullopt;
            }
            // Since whole is at least 1 and n lies between 1 and d - 1, the fraction is above 1
            // and leaves a remainder. It is also in lowest terms because n/d is, so the literal
            // prints as drawn.
            std::int64_t top = whole * d + n;
            Question q;
            q.text = "Write " + fracText(top, d) + " as a mixed number.";
            q.format = mixedFormat();
            q.problem.kind = Kind::Evaluate;
            q.problem.expr = frac(top, d);
            Rational r(top, d);
            // For 11/4 = 2 3/4 the candidates are 2 1/4 (the missing part instead of the
            // remainder), 3 3/4 and 1 3/4 (wrong whole part), 3 2/4 (whole and remainder swapped)
            // and 2 3/11 (remainder over the old numerator).
            std::vector<Rational> w = {Rational(whole) + Rational(d - n, d), Rational(whole + 1) + Rational(n, d),
                                       Rational(whole - 1) + Rational(n, d), Rational(n) + Rational(whole, d),
                                       Rational(whole) + Rational(n, top)};
            if (!placeAnswers(q, r, w, rng)) {
                return std::nullopt;
            }
            return q;
        }
        case T::ToImproper: {
            std::int64_t d = rng.range(2, 9);
            std::int64_t whole = rng.range(1, 6);
            std::int64_t n = rng.range(1, d - 1);
            if (gcd64(n, d) != 1) {
                return std::nullopt;
            }
            Rational r = Rational(whole) + Rational(n, d);
            Question q;
            q.text = "Write " + formatNumber(r, NumStyle::Mixed) + " as an improper fraction.";
            q.format = fractionFormat();
            q.problem.kind = Kind::Evaluate;
            q.problem.expr = add(num(whole), frac(n, d));
            // The text shows the mixed number as one; its parts are hidden as separate numbers.
            q.problem.expr.args[0].shown = false;
            q.problem.expr.args[1].shown = false;
            q.problem.shown = {r};
            // For 2 3/4 = 11/4 the first candidate adds instead of multiplying, (2 + 3)/4, and the
            // second multiplies the wrong pair, (2 × 3 + 4)/4. Then come the remainder subtracted,
            // a top one too large and a bottom one too large.
            std::vector<Rational> w = {Rational(whole + n, d), Rational(whole * n + d, d), Rational(whole * d - n, d),
                                       Rational(whole * d + n + 1, d), Rational(whole * d + n, d + 1)};
            if (!placeAnswers(q, r, w, rng)) {
                return std::nullopt;
            }
            return q;
        }
        case T::Multiply: {
            std::int64_t d1 = rng.range(2, 9);
            std::int64_t d2 = rng.range(2, 9);
            std::int64_t a = rng.range(1, d1 - 1);
            std::int64_t b = rng.range(1, d2 - 1);
            if (gcd64(a, d1) != 1 || gcd64(b, d2) != 1) {
                return std::nullopt;
            }
            Expr e = mul(frac(a, d1), frac(b, d2));
            Rational r = evaluate(e);
            // For 2/3 × 4/5 = 8/15 these are 6/8 from adding across, 10/12 from turning the second
            // fraction over as in a division, 8/8 from adding the bottoms, the sum 22/15, and
            // 9/15.
            std::vector<Rational> w = {Rational(a + b, d1 + d2), Rational(a * d2, b * d1), Rational(a * b, d1 + d2),
                                       Rational(a, d1) + Rational(b, d2), r + Rational(1, r.den())};
            return evaluateWithChoices("What is " + render(e) + "?", e, w, rng, answerFormat);
        }
        case T::WholeTimes: {
            std::int64_t d = rng.range(3, 9);
            std::int64_t a = rng.range(1, d - 1);
            std::int64_t k = rng.range(2, 7);
            if (gcd64(a, d) != 1) {
                return std::nullopt;
            }
            Expr e = mul(num(k), frac(a, d));
            Rational r = evaluate(e);
            // The first entry multiplies top and bottom alike, which leaves the fraction
            // unchanged: 3 × 2/7 gives 2/7 instead of 6/7. The second multiplies the bottom alone
            // and gives 2/21.
            std::vector<Rational> w = {Rational(k * a, k * d), Rational(a, k * d), Rational(k + a, d),
                                       r + Rational(1, d), r - Rational(1, d)};
            return evaluateWithChoices("What is " + str(k) + kTimes + fracText(a, d) + "?", e, w, rng, answerFormat);
        }
        case T::Divide: {
            std::int64_t d1 = rng.range(2, 9);
            std::int64_t d2 = rng.range(2, 9);
            std::int64_t a = rng.range(1, d1 - 1);
            std::int64_t b = rng.range(1, d2 - 1);
            // Equal fractions divide to 1, which is its own reciprocal; turning them down keeps
            // the reciprocal among the candidates a wrong answer.
            if (gcd64(a, d1) != 1 || gcd64(b, d2) != 1 || Rational(a, d1) == Rational(b, d2)) {
                return std::nullopt;
            }
            Expr e = div(frac(a, d1), frac(b, d2));
            Rational r = evaluate(e);
            // For 1/2 ÷ 3/4 = 2/3 the candidates start with 3/8, multiplied without turning the
            // second fraction over, and 3/2, the wrong one turned over. The last entry, a
            // subtraction, is -1/4 here, and the rule against negative answers leaves it out.
            std::vector<Rational> w = {Rational(a * b, d1 * d2), Rational(1) / r, Rational(d1 * b, a * d2),
                                       r + Rational(1, r.den()), Rational(a, d1) - Rational(b, d2)};
            return evaluateWithChoices("What is " + render(e) + "?", e, w, rng, answerFormat,
                                       {.allowNegative = false, .wholeOnly = false, .exactWrong = false});
        }
        case T::DivideWhole: {
            std::int64_t d = rng.range(2, 9);
            std::int64_t a = rng.range(1, d - 1);
            std::int64_t k = rng.range(2, 6);
            if (gcd64(a, d) != 1) {
                return std::nullopt;
            }
            Expr e = div(frac(a, d), num(k));
            Rational r = evaluate(e);
            // For 3/4 ÷ 2 = 3/8 these are 6/4 (multiplied), 3/6 (2 added to the bottom), 8/3
            // (upside down) and 4/8.
            std::vector<Rational> w = {Rational(a * k, d), Rational(a, d + k), Rational(k * d, a), r + Rational(1, r.den())};
            return evaluateWithChoices("What is " + fracText(a, d) + kDivide + str(k) + "?", e, w, rng, answerFormat);
        }
        case T::MixedAdd:
        case T::MixedSub: {
            std::int64_t d1 = rng.range(2, 6);
            std::int64_t d2 = rng.range(2, 6);
            std::int64_t a = rng.range(1, d1 - 1);
            std::int64_t b = rng.range(1, d2 - 1);
            std::int64_t w1 = rng.range(1, 5);
            std::int64_t w2 = rng.range(1, 4);
            if (gcd64(a, d1) != 1 || gcd64(b, d2) != 1) {
                return std::nullopt;
            }
            // Whole part and fraction are joined into one value, so the text shows 3 3/4 as a
            // single number and the tree has one literal for it.
            Rational x = Rational(w1) + Rational(a, d1);
            Rational y = Rational(w2) + Rational(b, d2);
            bool subtract = type == T::MixedSub;
            if (subtract && x <= y) {
                return std::nullopt;
            }
            Expr e = subtract ? sub(num(x, NumStyle::Mixed), num(y, NumStyle::Mixed))
                              : add(num(x, NumStyle::Mixed), num(y, NumStyle::Mixed));
            Rational r = evaluate(e);
            Rational wholes = subtract ? Rational(w1 - w2) : Rational(w1 + w2);
            // Whole parts are right but tops and bottoms are combined across: 3 3/4 + 1 1/2 gives
            // 4 4/6 instead of 5 1/4. In a difference the bottom is the gap between the
            // denominators; when they are equal the gap is 0, so d1 is added to keep the fraction
            // valid.
            std::vector<Rational> w = {wholes + Rational(subtract ? (a > b ? a - b : b - a) : a + b, subtract ? (d1 > d2 ? d1 - d2 : d2 - d1) + (d1 == d2 ? d1 : 0) : d1 + d2),
                                       r + Rational(1), r - Rational(1), r + Rational(1, r.den()), wholes};
            return evaluateWithChoices("What is " + render(e) + "?", e, w, rng, mixedFormat());
        }
        case T::Story: {
            static const std::vector<std::int64_t> slices = {6, 8, 10, 12};
            std::int64_t s = rng.pick(slices);
            std::int64_t a = rng.range(1, s / 2);
            std::int64_t b = rng.range(1, s / 2);
            Rational x(a, s);
            Rational y(b, s);
            // Each person eats at most half, so this turns down just the draw where both eat half
            // and nothing would be left.
            if (a + b >= s) {
                return std::nullopt;
            }
            const std::string& p1 = personName(rng);
            const std::string& p2 = personName(rng);
            if (p1 == p2) {
                return std::nullopt;
            }
            // The whole pizza is the 1 the calculation starts from. The text does not print it as
            // a number, so it is hidden.
            Expr e = sub(sub(hidden(1), num(x, NumStyle::Fraction)), num(y, NumStyle::Fraction));
            Rational r = evaluate(e);
            // With 8 slices, 2/8 and 3/8 eaten, 3/8 is left. The candidates are 5/8 (eaten, not
            // left), 5/16 (bottoms added too), one slice either way, and 6/8 (the second person
            // forgotten).
            std::vector<Rational> w = {x + y, Rational(a + b, s * 2), r + Rational(1, s), r - Rational(1, s),
                                       Rational(1) - x};
            return evaluateWithChoices("A pizza is cut into " + str(s) + " equal slices. " + p1 + " eats " +
                                           formatNumber(x, NumStyle::Fraction) + " and " + p2 + " eats " +
                                           formatNumber(y, NumStyle::Fraction) + " of it. What fraction is left?",
                                       e, w, rng, fractionFormat());
        }
        case T::Combined: {
            std::int64_t d = rng.range(2, 6);
            std::int64_t a = rng.range(1, d - 1);
            std::int64_t D = d * rng.range(2, 3);
            std::int64_t b = rng.range(1, D - 1);
            std::int64_t k = rng.range(2, 5);
            if (gcd64(a, d) != 1 || gcd64(b, D) != 1) {
                return std::nullopt;
            }
            Expr e = mul(add(frac(a, d), frac(b, D)), num(k));
            Rational r = evaluate(e);
            // For (1/2 + 1/4) × 3 = 9/4 the first candidate multiplies the second fraction alone,
            // 5/4, and the next adds tops and bottoms in the brackets, 2/6 × 3 = 1.
            std::vector<Rational> w = {Rational(a, d) + Rational(b, D) * Rational(k), Rational(a + b, d + D) * Rational(k),
                                       r + Rational(1), r - Rational(1, r.den())};
            return evaluateWithChoices("What is " + render(e) + "?", e, w, rng, mixedFormat());
        }
    }
    return std::nullopt;
}

// ---- percentages ---------------------------------------------------------------------------

std::optional<Question> percentageQuestion(int level, int slot, Random& rng) {
    // Kinds of percentage question, selected by level and slot as in decimalQuestion.
    enum class T { Half, Tenth, Whole, Quarter, FractionToPercent, Simple, ToDecimal, WhatPercent, Discount, Increase,
                   Harder, Change, Reverse, Successive };
    std::vector<std::vector<T>> byLevel = {
        {T::Half, T::Tenth, T::Whole, T::Half},
        {T::Quarter, T::Half, T::Tenth, T::FractionToPercent},
        {T::Simple, T::FractionToPercent, T::Quarter, T::Tenth},
        {T::Simple, T::ToDecimal, T::FractionToPercent, T::Quarter},
        {T::WhatPercent, T::Simple, T::ToDecimal},
        {T::Discount, T::Increase, T::WhatPercent, T::Simple},
        {T::Harder, T::Discount, T::WhatPercent, T::Increase},
        {T::Change, T::Harder, T::Discount},
        {T::Reverse, T::Change, T::Harder, T::Increase},
        {T::Successive, T::Reverse, T::Change, T::Harder},
    };
    const std::vector<T>& open = byLevel[static_cast<std::size_t>(level - 1)];
    const AnswerFormat pct = plainFormat("%");
    // Shared by the "p% of a number" kinds, which differ just in how they draw p and the base. For
    // 25% of 80 = 20 the candidates are 200, 2, 60, 40, 10 and 21. At 50% the part left equals the
    // answer, so that entry adds nothing there.
    auto percentOfQuestion = [&](std::int64_t p, std::int64_t base) {
        Expr e = percentOf(num(p), num(base));
        Rational r = evaluate(e);
        // The decimal point slipped, the part that is left, double or half.
        std::vector<Rational> w = {r * Rational(10), r / Rational(10), Rational(base) - r, r * Rational(2),
                                   r / Rational(2), r + Rational(1)};
        // Up to level 4 wrong answers must be whole, since the answers at these levels are whole
        // and a lone decimal on a button would give itself away.
        return evaluateWithChoices("What is " + render(e) + "?", e, w, rng, plainFormat(),
                                   {.allowNegative = false, .wholeOnly = level <= 4, .exactWrong = false});
    };
    switch (open[static_cast<std::size_t>(slot) % open.size()]) {
        case T::Half:
            // The base is even, so half of it is whole: up to 40 at level 1 and up to 120 later.
            return percentOfQuestion(50, rng.range(1, level == 1 ? 20 : 60) * 2);
        case T::Tenth:
            return percentOfQuestion(10, rng.range(1, level == 1 ? 10 : 50) * 10);
        case T::Whole:
            return percentOfQuestion(100, rng.range(3, 99));
        case T::Quarter: {
            // A multiple of 4 makes both 25% and 75% whole. It is drawn in its own statement to
            // fix its place before the chance draw.
            std::int64_t of = rng.range(1, 25) * 4;
            return percentOfQuestion(rng.chance(60) ? 25 : 75, of);
        }
        case T::Simple: {
            static const std::vector<std::int64_t> ps = {5, 20, 30, 40, 60, 70, 80, 90, 15, 35};
            std::int64_t p = rng.pick(ps);
            // The percentages are multiples of 5 and the base is a multiple of 20. Since 5% of 20
            // is 1, the result is whole without a check.
            std::int64_t base = rng.range(1, 20) * 20;
            return percentOfQuestion(p, base);
        }
        case T::Harder: {
            static const std::vector<std::int64_t> ps = {12, 15, 35, 45, 65, 2, 120, 150};
            std::int64_t p = rng.pick(ps);
            std::int64_t base = rng.range(2, 40) * 10;
            // Before level 9 draws with a decimal result are turned down, for example 12% of 30 =
            // 3.6; levels 9 and 10 allow them.
            if (!evaluate(percentOf(num(p), num(base))).isInteger() && level < 9) {
                return std::nullopt;
            }
            return percentOfQuestion(p, base);
        }
        case T::FractionToPercent: {
            static const std::vector<std::pair<int, int>> fs = {{1, 2}, {1, 4}, {3, 4}, {1, 5}, {2, 5}, {3, 5}, {1, 10},
                                                                {3, 10}, {7, 10}, {1, 20}, {9, 20}, {1, 25}, {4, 25}};
            auto [n, d] = rng.pick(fs);
            Expr e = mul(div(num(n), num(d)), hidden(100));
            Rational r = evaluate(e);
            // For 3/4 these are 34 (digits side by side), 12 (top times bottom), 25 (the rest of
            // the hundred), 30, 80 and 7.5. Reading r.num() as the percentage needs a whole r,
            // which holds as the denominators in the list divide 100.
            std::vector<Rational> w = {Rational(n * 10 + d), Rational(n * d), Rational(100 - r.num()), Rational(n * 10),
                                       r + Rational(5), r / Rational(10)};
            return evaluateWithChoices("What is " + fracText(n, d) + " as a percentage?", e, w, rng, pct);
        }
        case T::ToDecimal: {
            std::int64_t p = rng.range(1, 99);
            Expr e = div(num(p), hidden(100));
            Rational r(p, 100);
            return evaluateWithChoices("Write " + str(p) + "% as a decimal.", e,
                                       {Rational(p, 10), Rational(p), Rational(p, 1000), r + Rational(1, 10)}, rng);
        }
        case T::WhatPercent: {
            static const std::vector<std::int64_t> ps = {10, 20, 25, 40, 50, 75, 5, 60, 80};
            std::int64_t p = rng.pick(ps);
            // The step fits the percentage so that the part is whole: 5% of 20, 25% of 4 and 10%
            // of 10 are each 1, and the other percentages are multiples of these.
            std::int64_t whole = rng.range(1, 12) * (p == 5 ? 20 : p == 25 || p == 75 ? 4 : 10);
            Rational part = Rational(p, 100) * Rational(whole);
            if (!part.isInteger() || part.num() == 0) {
                return std::nullopt;
            }
            Expr e = mul(div(num(part), num(whole)), hidden(100));
            // For 12 out of 48, 25%, the candidates are the part itself 12, the division the wrong
            // way round 4, the remaining 75, double 50 and half 12.5.
            std::vector<Rational> w = {part, Rational(whole, part.num()), Rational(100 - p), Rational(p * 2),
                                       Rational(p) / Rational(2)};
            return evaluateWithChoices("What percentage of " + str(whole) + " is " + str(part) + "?", e, w, rng, pct);
        }
        case T::Discount:
        case T::Increase: {
            bool up = open[static_cast<std::size_t>(slot) % open.size()] == T::Increase;
            static const std::vector<std::int64_t> ps = {10, 20, 25, 50, 5, 30, 40, 15};
            std::int64_t p = rng.pick(ps);
            std::int64_t price = rng.range(2, 30) * (p == 25 || p == 15 ? 4 : 10);
            Rational change = Rational(p, 100) * Rational(price);
            // The drawn price does not guarantee whole dollars: 5% of 30 is 1.5 and 15% of 8 is
            // 1.2. Such draws are turned down.
            if (!change.isInteger()) {
                return std::nullopt;
            }
            Expr amount = percentOf(num(p), num(price));
            Expr e = up ? add(num(price), amount) : sub(num(price), amount);
            Rational r = evaluate(e);
            // The percentage taken as dollars: a $40 bike going up by 20% becomes $60 instead of
            // $48. Ahead of it in the list stand the change alone, $8, and the change in the wrong
            // direction, $32.
            Rational wrongFlat = up ? Rational(price + p) : Rational(price - p);
            std::vector<Rational> w = {change, up ? Rational(price) - change : Rational(price) + change, wrongFlat,
                                       r + Rational(5), r - Rational(1)};
            AnswerFormat money = {.style = AnswerStyle::Number, .places = -1, .prefix = "$", .suffix = ""};
            std::string text = up ? "A bike costs $" + str(price) + ". The price goes up by " + str(p) +
                                        "%. What is the new price?"
                                  : "A toy costs $" + str(price) + ". In a sale it is " + str(p) +
                                        "% off. What is the sale price?";
            return evaluateWithChoices(text, e, w, rng, money);
        }
        case T::Change: {
            static const std::vector<std::int64_t> ps = {10, 20, 25, 50, 5, 40, 75};
            std::int64_t p = rng.pick(ps);
            std::int64_t from = rng.range(2, 20) * (p == 25 || p == 75 ? 4 : p == 5 ? 20 : 10);
            bool up = rng.chance(60);
            Rational delta = Rational(p, 100) * Rational(from);
            if (!delta.isInteger() || (!up && p >= 100)) {
                return std::nullopt;
            }
            std::int64_t to = up ? from + delta.num() : from - delta.num();
            // The smaller price is subtracted from the larger, so the percentage is positive for a
            // rise and a fall alike; the direction is told by the words. The divisor is the old
            // price in both cases.
            Expr e = mul(div(up ? sub(num(to), num(from)) : sub(num(from), num(to)), num(from)), hidden(100));
            // From $40 to $50 is 25%. The candidates are the dollar change 10, the change divided
            // by the new price 20, the new price as a share of the old 125, then 50 and 35.
            // Dividing by the new price is possible because a fall is at most 75% and leaves it
            // above zero.
            std::vector<Rational> w = {delta, Rational(delta.num() * 100, to), Rational(to * 100, from),
                                       Rational(p * 2), Rational(p + 10)};
            return evaluateWithChoices(std::string("A price ") + (up ? "rises" : "falls") + " from $" + str(from) +
                                           " to $" + str(to) + ". What is the percentage " +
                                           (up ? "increase?" : "decrease?"),
                                       e, w, rng, pct);
        }
        case T::Reverse: {
            static const std::vector<std::int64_t> ps = {10, 20, 25, 50, 40, 5};
            std::int64_t p = rng.pick(ps);
            // The whole is drawn first and the part worked out from it, with a step that makes the
            // part whole, so the number asked for is whole as well.
            std::int64_t whole = rng.range(2, 30) * (p == 25 ? 4 : p == 5 ? 20 : 10);
            Rational part = Rational(p, 100) * Rational(whole);
            if (!part.isInteger()) {
                return std::nullopt;
            }
            Expr e = mul(div(num(part), num(p)), hidden(100));
            // When 25% of a number is 15 the answer is 60. The first candidate takes 25% of 15
            // instead, 3.75, which the whole-number rule below leaves out; 375 and 40 come from
            // multiplying and adding the two numbers.
            std::vector<Rational> w = {Rational(p, 100) * part, part * Rational(p), part + Rational(p),
                                       Rational(whole) / Rational(2), Rational(whole + 10)};
            return evaluateWithChoices(str(p) + "% of a number is " + str(part) + ". What is the number?", e, w, rng,
                                       plainFormat(), {.allowNegative = false, .wholeOnly = true, .exactWrong = false});
        }
        case T::Successive: {
            static const std::vector<std::int64_t> ps = {10, 20, 50, 25};
            std::int64_t p = rng.pick(ps);
            std::int64_t price = rng.range(1, 10) * 100;
            // price + p% of price, less p% of that.
            Expr up = add(num(price), percentOf(num(p), num(price)));
            // The second percentage is taken of the raised price, so the whole first step appears
            // twice in the tree. $200 up by 10% is $220, less $22 gives $198, not the starting
            // price.
            Expr e = sub(up, percentOf(num(p), up));
            Rational r = evaluate(e);
            if (!r.isInteger()) {
                return std::nullopt;  // whole dollars only
            }
            AnswerFormat money = {.style = AnswerStyle::Number, .places = -1, .prefix = "$", .suffix = ""};
            // The starting price comes first, for the belief that equal percentages up and down
            // cancel out. Next are the prices after just one of the steps, $220 and $180 in the
            // example.
            std::vector<Rational> w = {Rational(price), Rational(price) + Rational(p, 100) * Rational(price),
                                       Rational(price) - Rational(p, 100) * Rational(price), r - Rational(1)};
            return evaluateWithChoices("A $" + str(price) + " price goes up by " + str(p) + "%, then down by " + str(p) +
                                           "%. What is the final price?",
                                       e, w, rng, money);
        }
    }
    return std::nullopt;
}

// ---- ratios --------------------------------------------------------------------------------

namespace {

// Builds the questions whose answer is a ratio in lowest terms. parts are the amounts in one
// common unit and must be positive and not empty; shown are the numbers as printed. The two differ
// when units are mixed: 50 cm : 2 m has parts 50 and 200 but shows 50 and 2.
std::optional<Question> simplifyRatio(std::string text, std::vector<std::int64_t> parts, std::vector<Rational> shown,
                                      Random& rng) {
    // Zero is the neutral start, as the greatest common divisor of 0 and p is p. The loop then
    // covers two or three parts alike: 8 and 12 give 4, and the answer becomes 2:3.
    std::int64_t g = 0;
    for (std::int64_t p : parts) {
        g = gcd64(g, p);
    }
    Value r;
    for (std::int64_t p : parts) {
        r.push_back(Rational(p / g));
    }
    Question q;
    q.text = std::move(text);
    q.format = ratioFormat();
    q.problem.kind = Kind::SimplifyRatio;
    // The amounts go in unreduced, since reducing them is the task.
    for (std::int64_t p : parts) {
        q.problem.params.push_back(Rational(p));
    }
    q.problem.shown = std::move(shown);
    std::vector<Value> w;
    // Order matters in a ratio, so the parts the other way round are the first wrong answer.
    Value reversed(r.rbegin(), r.rend());
    w.push_back(reversed);
    Value off = r;
    off.back() = off.back() + Rational(1);
    w.push_back(off);
    Value halfway = r;
    // Divided by a smaller common factor only: still not in lowest terms, and the value differs
    // once one part is nudged, so give the classic "divided only one part" slip instead.
    halfway[0] = Rational(parts[0]);
    // For 8:12 this is 8:3. When the amounts share no factor it equals the answer, and
    // placeAnswers skips it.
    w.push_back(halfway);
    if (parts.size() == 2) {
        // Part to whole instead of part to part: 2:3 leads to 2:5 and 3:5. With three parts there
        // is no such simple pair, so this is left to two.
        w.push_back({r[0], r[0] + r[1]});
        w.push_back({r[1], r[0] + r[1]});
    }
    Value first = r;
    first[0] = first[0] + Rational(1);
    w.push_back(first);
    // Parts that all came out equal (2:2) fool nobody.
    std::erase_if(w, [](const Value& v) {
        // Adding one to the first part of 2:3 gives 3:3, for example, and such an entry is removed
        // here.
        return std::all_of(v.begin(), v.end(), [&](const Rational& x) { return x == v[0]; });
    });
    if (!placeAnswers(q, r, w, rng)) {
        return std::nullopt;
    }
    return q;
}

}  // namespace

// Level, slot and empty results work as in decimalQuestion. The answer is itself a ratio in the
// cases that go through simplifyRatio; the others ask for one number or a fraction and build an
// expression for it.
std::optional<Question> ratioQuestion(int level, int slot, Random& rng) {
    enum class T { Count, Simplify, Missing, Share, Recipe, ShareThree, ToFraction, Difference, SimplifyThree, Units };
    std::vector<std::vector<T>> byLevel = {
        {T::Count, T::Count, T::Simplify},
        {T::Simplify, T::Count},
        {T::Simplify, T::Count, T::Missing},
        {T::Missing, T::Simplify, T::Recipe},
        {T::Share, T::Missing, T::Simplify},
        {T::Recipe, T::Share, T::Missing},
        {T::ShareThree, T::Share, T::Recipe},
        {T::ToFraction, T::ShareThree, T::Share},
        {T::Difference, T::ToFraction, T::ShareThree},
        {T::SimplifyThree, T::Units, T::Difference, T::ToFraction},
    };
    const std::vector<T>& open = byLevel[static_cast<std::size_t>(level - 1)];
    // Largest single part of a ratio in the two-part kinds that use it: 6 up to level 3 and 9
    // after that.
    const std::int64_t top = level <= 3 ? 6 : 9;
    static const std::vector<std::pair<std::string, std::string>> colours = {
        {"red", "blue"}, {"green", "yellow"}, {"white", "black"}, {"pink", "orange"}};
    switch (open[static_cast<std::size_t>(slot) % open.size()]) {
        case T::Count: {
            std::int64_t a = rng.range(1, top);
            std::int64_t b = rng.range(1, top);
            if (a == b) {
                return std::nullopt;
            }
            // Without a factor at levels 1 and 2 the counts may still share one, as 4 and 6 do.
            // That needs no check, because simplifyRatio divides by the full common divisor.
            std::int64_t k = level >= 3 ? rng.range(2, 4) : 1;
            const auto& [c1, c2] = rng.pick(colours);
            return simplifyRatio("A bag has " + str(a * k) + " " + c1 + " and " + str(b * k) + " " + c2 +
                                     " beads. What is the ratio of " + c1 + " to " + c2 + " in simplest form?",
                                 {a * k, b * k}, {Rational(a * k), Rational(b * k)}, rng);
        }
        case T::Simplify: {
            std::int64_t a = rng.range(1, top);
            std::int64_t b = rng.range(1, top);
            std::int64_t k = rng.range(2, level <= 2 ? 4 : 12);
            // With no factor left between a and b, k is exactly what has to be cancelled, and
            // being at least 2 it leaves something to do.
            if (a == b || gcd64(a, b) != 1) {
                return std::nullopt;
            }
            return simplifyRatio("Write " + str(a * k) + ":" + str(b * k) + " in its simplest form.", {a * k, b * k},
                                 {Rational(a * k), Rational(b * k)}, rng);
        }
        case T::SimplifyThree: {
            std::int64_t a = rng.range(1, 6);
            std::int64_t b = rng.range(1, 7);
            std::int64_t c = rng.range(2, 9);
            std::int64_t k = rng.range(2, 9);
            // No factor may be common to all three parts, though two of them may share one, as in
            // 2:4:3. Equal neighbours are turned down.
            if (gcd64(gcd64(a, b), c) != 1 || a == b || b == c) {
                return std::nullopt;
            }
            return simplifyRatio("Write " + str(a * k) + ":" + str(b * k) + ":" + str(c * k) + " in its simplest form.",
                                 {a * k, b * k, c * k}, {Rational(a * k), Rational(b * k), Rational(c * k)}, rng);
        }
        case T::Units: {
            std::int64_t a = rng.range(1, 9);
            std::int64_t b = rng.range(1, 5);
            std::int64_t cm = a * 10;
            std::int64_t m = b;
            // The metres are converted for the calculation while shown keeps the printed figure:
            // 50 cm : 2 m is worked out as 50:200, giving 1:4.
            return simplifyRatio("Write " + str(cm) + " cm : " + str(m) + " m as a ratio in simplest form.",
                                 {cm, m * 100}, {Rational(cm), Rational(m)}, rng);
        }
        case T::Missing: {
            std::int64_t a = rng.range(1, top);
            std::int64_t b = rng.range(1, top);
            std::int64_t k = rng.range(2, 6);
            if (a == b || gcd64(a, b) != 1) {
                return std::nullopt;
            }
            std::int64_t c = a * k;
            std::int64_t r = b * k;
            // For 2:3 = 8:? the answer is 12. The first candidate adds the difference instead of
            // scaling, 3 + 6 = 9; the others are one off, the given 8, and one step too far, 15.
            std::vector<Rational> w = {b + (c - a), r + 1, r - 1, c, r + b};
            return evaluateWithChoices(str(a) + ":" + str(b) + " = " + str(c) + ":? What is the missing number?",
                                       div(mul(num(b), num(c)), num(a)), w, rng);
        }
        case T::Share: {
            std::int64_t a = rng.range(1, top);
            std::int64_t b = rng.range(1, top);
            if (a == b || gcd64(a, b) != 1) {
                return std::nullopt;
            }
            std::int64_t k = rng.range(2, level >= 7 ? 15 : 8);
            // The total is a multiple of a + b, so both shares are whole: 2:3 with k = 5 shares 25
            // stickers as 10 and 15.
            std::int64_t total = (a + b) * k;
            bool larger = rng.chance(50);
            std::int64_t part = larger ? std::max(a, b) : std::min(a, b);
            std::int64_t r = part * k;
            const std::string& p1 = personName(rng);
            const std::string& p2 = personName(rng);
            if (p1 == p2) {
                return std::nullopt;
            }
            // For a share of 15 out of 25 the list has the other person's share 10, an equal split
            // 12 rounded down, and the total divided by one part. The last kind is often not whole
            // and then falls to the whole-number rule.
            std::vector<Rational> w = {total - r, total / 2 == r ? r + k : total / 2, Rational(total, part),
                                       r + k, Rational(total) / Rational(a)};
            // The first name goes with a and the second with b. The first is asked about when the
            // larger share is wanted and a is larger, or the smaller share is wanted and a is
            // smaller; comparing the two flags covers both.
            return evaluateWithChoices(p1 + " and " + p2 + " share " + str(total) + " stickers in the ratio " + str(a) + ":" +
                                           str(b) + ". How many does " + (larger == (a > b) ? p1 : p2) + " get?",
                                       div(mul(num(total), num(part)), add(num(a), num(b))), w, rng,
                                       plainFormat(), {.allowNegative = false, .wholeOnly = true, .exactWrong = false});
        }
        case T::Recipe: {
            std::int64_t cups = rng.range(1, 5);
            std::int64_t cakes = rng.range(2, 4);
            std::int64_t k = rng.range(2, 5);
            if (gcd64(cups, cakes) != 1) {
                return std::nullopt;
            }
            std::int64_t want = cakes * k;
            std::int64_t r = cups * k;
            // With 3 cups for 4 cakes, 8 cakes need 6 cups. The first candidate adds the 4 extra
            // cakes to the cups, 7; then come one batch too many, one cup short, the number of
            // cakes and double the answer.
            std::vector<Rational> w = {cups + (want - cakes), r + cups, r - 1, want, r * 2};
            return evaluateWithChoices("A recipe uses " + str(cups) + (cups == 1 ? " cup" : " cups") + " of flour for " + str(cakes) +
                                           " cakes. How many cups are needed for " + str(want) + " cakes?",
                                       div(mul(num(cups), num(want)), num(cakes)), w, rng);
        }
        case T::ShareThree: {
            std::int64_t a = rng.range(1, 4);
            // Each range starts above the part before, so the parts rise strictly and the last one
            // is the single largest share.
            std::int64_t b = rng.range(a + 1, 6);
            std::int64_t c = rng.range(b + 1, 8);
            std::int64_t k = rng.range(2, 10);
            std::int64_t total = (a + b + c) * k;
            std::int64_t r = c * k;
            // For 35 in the ratio 1:2:4 the largest share is 20. The candidates are the two
            // smaller shares 5 and 10, an equal split, which is not whole here and is left out,
            // one unit too many 25, and the two smaller shares together 15.
            std::vector<Rational> w = {a * k, b * k, Rational(total, 3), r + k, total - r};
            return evaluateWithChoices("Share " + str(total) + " in the ratio " + str(a) + ":" + str(b) + ":" + str(c) +
                                           ". What is the largest share?",
                                       div(mul(num(total), num(c)), add(add(num(a), num(b)), num(c))), w, rng,
                                       plainFormat(), {.allowNegative = false, .wholeOnly = true, .exactWrong = false});
        }
        case T::ToFraction: {
            std::int64_t a = rng.range(1, 7);
            std::int64_t b = rng.range(1, 9);
            if (a == b || gcd64(a, b) != 1) {
                return std::nullopt;
            }
            // Part to part instead of part to whole, the other part, one too many in the whole.
            std::vector<Rational> w = {Rational(a, b), Rational(b, a + b), Rational(a, a + b + 1), Rational(a + 1, a + b)};
            return evaluateWithChoices("Boys to girls in a club is " + str(a) + ":" + str(b) +
                                           ". What fraction of the club are boys?",
                                       div(num(a), add(num(a), num(b))), w, rng, fractionFormat());
        }
        case T::Difference: {
            std::int64_t a = rng.range(1, 6);
            // Blue is drawn above red, so "more blue than red" holds and the divisor b - a is not
            // zero.
            std::int64_t b = rng.range(a + 1, 9);
            if (gcd64(a, b) != 1) {
                return std::nullopt;
            }
            std::int64_t k = rng.range(2, 9);
            std::int64_t diff = (b - a) * k;
            std::int64_t r = b * k;
            // With 2:5 and 12 more blue, one part is 12 ÷ 3 = 4 and blue is 20. The candidates are
            // red 8, the difference times 5 without dividing 60, blue plus the difference 32, both
            // colours together 28, and 19.
            std::vector<Rational> w = {a * k, diff * b, r + diff, (a + b) * k, r - 1};
            return evaluateWithChoices("Red to blue counters are " + str(a) + ":" + str(b) + ". There are " + str(diff) +
                                           " more blue than red. How many blue are there?",
                                       mul(div(num(diff), sub(num(b), num(a))), num(b)), w, rng);
        }
    }
    return std::nullopt;
}

}  // namespace qvq
