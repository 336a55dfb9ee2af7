// Algebra, exponents, roots, sequences and the second mixed bag.

#include <algorithm>

#include "Content/questions/rules/Rules.h"

namespace qvq {

namespace {

// Builds one multiple-choice question per call for algebra, exponents, roots, sequences or a
// mixture of topics. Each topic function uses the level to choose a row of question types, the
// slot to choose an entry in that row, and rng to draw the numbers. Questions that can be written
// as an expression go to evaluateWithChoices; the others fill in the problem's kind and parameters
// by hand and go to placeAnswers. An empty result means the drawn numbers gave no usable question.
// The draws come from one shared rng, so adding, removing or reordering a draw changes every
// number drawn after it.
const std::string kTimes = " \xC3\x97 ";
const std::string kDivide = " \xC3\xB7 ";
const std::string kSquared = "\xC2\xB2";
const std::string kCubed = "\xC2\xB3";

// The default format under a name, for a call that has to fill the format argument in order to
// reach the options behind it.
AnswerFormat numberFormat() { return {}; }

// "x", "3x", "-x", "x/4" for the coefficient of the letter.
std::string term(const Rational& c, const std::string& letter) {
    // A coefficient of 1 or -1 leaves out the digit, so the text reads "x" and not "1x".
    if (c == Rational(1)) {
        return letter;
    }
    if (c == Rational(-1)) {
        return "-" + letter;
    }
    // Zero counts as an integer and would be written "0x", so equationText tests s for zero before
    // it asks for a term.
    if (c.isInteger()) {
        return str(c) + letter;
    }
    // Only unit fractions are used as coefficients: x/4.
    return letter + "/" + std::to_string(c.den());
}

// " + 5", " - 3", "" for zero.
std::string signedPart(const Rational& v) {
    if (v == Rational(0)) {
        return "";
    }
    // The sign becomes the spaced operator and the number is written without it: -3 gives " - 3",
    // where str alone would lead to " + -3".
    return v.isNegative() ? " - " + str(v.abs()) : " + " + str(v);
}

// p(x + q) + r = s·x + t written the way a textbook would.
std::string equationText(const Rational& p, const Rational& q, const Rational& r, const Rational& s,
                         const Rational& t) {
    std::string left;
    // Brackets appear only when there is something to add inside them. p = 3, q = -2, r = 0, s =
    // 0, t = 12 reads "3(x - 2) = 12"; with q = 0 the same p is written as the plain term "3x".
    if (q != Rational(0)) {
        left = (p == Rational(1) ? "" : str(p)) + "(x" + signedPart(q) + ")";
    } else {
        left = term(p, "x");
    }
    left += signedPart(r);
    // Without an x on the right, t is written on its own, even when it is 0, so the right side is
    // never blank. With an x, a zero t simply disappears: "2x".
    std::string right = s != Rational(0) ? term(s, "x") + signedPart(t) : str(t);
    return left + " = " + right;
}

std::optional<Question> equation(std::string text, Rational p, Rational q, Rational r, Rational s, Rational x,
                                 std::vector<Rational> wrong, std::vector<Rational> shown, Random& rng,
                                 bool allowNegative) {
    // The caller chooses the solution x and t is worked out from it, so the equation holds by
    // construction. p = 5, q = 0, r = 3, s = 2, x = 4 gives t = 20 + 3 - 8 = 15, which reads "5x +
    // 3 = 2x + 15".
    Rational t = p * (x + q) + r - s * x;
    Question question;
    // A caller that passes its own wording must use the same numbers as the coefficients, because
    // only the coefficients are stored in the problem.
    question.text = text.empty() ? "Solve " + equationText(p, q, r, s, t) + ". What is x?" : std::move(text);
    question.problem.kind = Kind::LinearEquation;
    question.problem.params = {p, q, r, s, t};
    // Callers list the other numbers that their text shows; t is known only here, so it is added
    // here. It goes in without its sign, as the callers do with theirs.
    shown.push_back(t.abs());
    question.problem.shown = std::move(shown);
    // The wrong values are candidates, not finished answers: they may be fractions, such as c/a,
    // and they are passed on unfiltered. When placeAnswers cannot use them the whole question is
    // dropped.
    if (!placeAnswers(question, x, wrong, rng, {.allowNegative = allowNegative, .wholeOnly = x.isInteger(), .exactWrong = false})) {
        return std::nullopt;
    }
    return question;
}

}  // namespace

// ---- algebra -------------------------------------------------------------------------------

std::optional<Question> algebraQuestion(int level, int slot, Random& rng) {
    enum class T { AddEq, SubEq, MulEq, DivEq, Substitute, TwoStep, Collect, TwoLetters, DivTwoStep, ThinkOfNumber,
                   BothSides, Squares, Negative, NegativeValue, Brackets, Perimeter };
    // One row per level, 1 to 10. A type listed twice comes up more often: at level 1, slots 0 and
    // 2 both give AddEq and slot 1 gives SubEq.
    std::vector<std::vector<T>> byLevel = {
        {T::AddEq, T::SubEq, T::AddEq},
        {T::SubEq, T::MulEq, T::Substitute, T::AddEq},
        {T::MulEq, T::DivEq, T::Substitute},
        {T::TwoStep, T::Substitute, T::MulEq, T::DivEq},
        {T::TwoStep, T::Collect, T::Substitute},
        {T::Collect, T::TwoStep, T::TwoLetters},
        {T::DivTwoStep, T::ThinkOfNumber, T::Collect, T::TwoLetters},
        {T::BothSides, T::Squares, T::ThinkOfNumber, T::DivTwoStep},
        {T::Negative, T::NegativeValue, T::BothSides, T::Squares},
        {T::Brackets, T::Perimeter, T::BothSides, T::Negative},
    };
    // The level is not checked, so it must be 1 to 10; a level of 0 would turn into a huge index.
    // The slot must not be negative, but it may exceed the row, since it wraps: slot 5 at level 2,
    // with four entries, gives entry 1, MulEq.
    const std::vector<T>& open = byLevel[static_cast<std::size_t>(level - 1)];
    // Read by AddEq, SubEq and MulEq. Of these only MulEq is listed above level 3, so the limit of
    // 20 takes effect at level 4 alone.
    const std::int64_t top = level <= 3 ? 12 : 20;
    switch (open[static_cast<std::size_t>(slot) % open.size()]) {
        case T::AddEq: {
            std::int64_t x = rng.range(1, top);
            std::int64_t b = rng.range(1, top);
            std::int64_t c = x + b;
            // With x = 5 and b = 3 the text is "x + 3 = 8". The candidates are 11 (3 added instead
            // of taken away), 8 (the right side copied) and the neighbours 6 and 4.
            return equation("", 1, 0, b, 0, x, {Rational(c + b), Rational(c), Rational(x + 1), Rational(x - 1)}, {b}, rng,
                            false);
        }
        case T::SubEq: {
            std::int64_t x = rng.range(2, top + 5);
            // b ends at x - 1, which keeps c at 1 or more, and x starts at 2 so that this range is
            // not empty. x = 9 and b = 4 give "x - 4 = 5".
            std::int64_t b = rng.range(1, x - 1);
            std::int64_t c = x - b;
            // b goes in negated as the added constant, but positive in the list of shown numbers,
            // because the text writes the minus as an operator.
            return equation("", 1, 0, -b, 0, x, {Rational(c - b), Rational(c), Rational(x + 1), Rational(x - 1)}, {b},
                            rng, false);
        }
        case T::MulEq: {
            std::int64_t a = rng.range(2, 9);
            std::int64_t x = rng.range(2, top);
            std::int64_t c = a * x;
            // For 4x = 28 the candidates are 24 (subtracting 4), 112 (multiplying again) and the
            // neighbours 8 and 6.
            return equation("", a, 0, 0, 0, x, {Rational(c - a), Rational(c * a), Rational(x + 1), Rational(x - 1)}, {a},
                            rng, false);
        }
        case T::DivEq: {
            std::int64_t a = rng.range(2, 6);
            std::int64_t c = rng.range(2, 10);
            // x is made as a multiple of a, so the division comes out whole: a = 3 and c = 5 give
            // x = 15 and the text "x/3 = 5".
            std::int64_t x = a * c;
            return equation("", Rational(1, a), 0, 0, 0, x, {Rational(c, a), Rational(c + a), Rational(x + a), Rational(x - 1)},
                            {a}, rng, false);
        }
        case T::TwoStep: {
            std::int64_t a = rng.range(2, level >= 6 ? 9 : 5);
            std::int64_t x = rng.range(1, 12);
            std::int64_t b = rng.range(1, 15);
            // Below level 6 the test stops before rng.chance, so no draw is used up there. The
            // constant may turn negative only from level 6.
            if (level >= 6 && rng.chance(50)) b = -b;
            std::int64_t c = a * x + b;
            // A negative b can pull the right side down to zero or below: a = 2, x = 1, b = -9
            // gives -7. Such draws are refused.
            if (c <= 0) {
                return std::nullopt;
            }
            // For 2x + 3 = 11 the candidates are 8 (the division forgotten), 7 (3 added instead of
            // subtracted), 5/2 (divided before subtracting) and the neighbours 5 and 3.
            std::vector<Rational> w = {Rational(c - b), Rational(c + b, a), Rational(c, a) - Rational(b), Rational(x + 1),
                                       Rational(x - 1)};
            return equation("", a, 0, b, 0, x, w, {a, Rational(b).abs()}, rng, false);
        }
        case T::DivTwoStep: {
            std::int64_t a = rng.range(2, 5);
            std::int64_t c = rng.range(2, 9);
            std::int64_t b = rng.range(1, 9);
            // Here c is the quotient x/a, not the right side of the equation. a = 3, c = 4, b = 5
            // give x = 12 and "x/3 + 5 = 9".
            std::int64_t x = a * c;
            // In that example, 27 comes from multiplying 9 by 3 without first taking away 5, 9 is
            // the right side itself, and 17 is 4 · 3 + 5.
            std::vector<Rational> w = {Rational((c + b) * a), Rational(c + b), Rational(c * a + b), Rational(x + a)};
            return equation("", Rational(1, a), 0, b, 0, x, w, {a, b}, rng, false);
        }
        case T::ThinkOfNumber: {
            std::int64_t a = rng.range(2, 6);
            std::int64_t b = rng.range(1, 15);
            std::int64_t x = rng.range(2, 15);
            // This is the same value that equation works out as t, so the sentence and the stored
            // problem agree. a = 3, b = 4, x = 5 give 19 in both.
            std::int64_t c = a * x + b;
            std::vector<Rational> w = {Rational(c - b), Rational(c + b, a), Rational(x + 1), Rational(c, a) - Rational(b)};
            return equation("I think of a number, multiply it by " + str(a) + " and add " + str(b) + ". The answer is " +
                                str(c) + ". What is my number?",
                            a, 0, b, 0, x, w, {a, b}, rng, false);
        }
        case T::BothSides: {
            std::int64_t s = rng.range(1, 5);
            // p is larger than s, so x keeps a positive coefficient once the letters are
            // collected, and t = (p - s)x + r is at least 2.
            std::int64_t p = s + rng.range(1, 4);
            std::int64_t x = rng.range(1, 12);
            std::int64_t r = rng.range(1, 12);
            std::int64_t t = p * x + r - s * x;
            // For 5x + 3 = 2x + 15 these are 12/7 (the x terms added instead of subtracted), 6 (3
            // added instead of subtracted), 12 (the division forgotten) and the neighbours 5 and
            // 3.
            std::vector<Rational> w = {Rational(t - r, p + s), Rational(t + r, p - s), Rational(t - r), Rational(x + 1),
                                       Rational(x - 1)};
            // p is at least 2, so its digit is always written and can be listed without a test.
            std::vector<Rational> shown = {p, r};
            if (s != 1) {
                shown.push_back(s);  // a coefficient of 1 is not written
            }
            return equation("", p, 0, r, s, x, w, shown, rng, false);
        }
        case T::Negative: {
            std::int64_t x = -rng.range(1, 12);
            std::int64_t a = rng.range(1, 4);
            std::int64_t b = rng.range(1, 15);
            // For 2x + 3 = -7, where x is -5, the candidates are 5 (the sign lost), -6, -4 and the
            // constant 3.
            std::vector<Rational> w = {-Rational(x), Rational(x - 1), Rational(x + 1), Rational(b)};
            // Refuses equations whose right side would be 0, such as 3x + 12 = 0 with x = -4.
            if (a * x + b == 0) {
                return std::nullopt;
            }
            std::vector<Rational> shown = {b};
            if (a != 1) {
                shown.push_back(a);
            }
            // This is the one equation type that allows negative answers, because its solution is
            // itself negative.
            return equation("", a, 0, b, 0, x, w, shown, rng, true);
        }
        case T::Brackets: {
            std::int64_t p = rng.range(2, 6);
            std::int64_t q = rng.range(1, 6);
            if (rng.chance(40)) q = -q;
            // The lower bound keeps x + q at 1 or more, so p(x + q) is positive. With q = -6, x
            // starts at 7; with a positive q it starts at 1.
            std::int64_t x = rng.range(std::max<std::int64_t>(1, 1 - q), 12);
            std::int64_t c = p * (x + q);
            if (c <= 0) {
                return std::nullopt;
            }
            // For 3(x + 2) = 18 the first candidate is 18/3 + 2 = 8, where 2 is added instead of
            // subtracted, and the second is (18 - 2)/3 = 16/3, where 2 is subtracted before
            // dividing.
            std::vector<Rational> w = {Rational(c, p) + Rational(q), Rational(c - q, p), Rational(c - p * 0 - q),
                                       Rational(x + 1), Rational(x - 1)};
            return equation("", p, q, 0, 0, x, w, {p, Rational(q).abs()}, rng, false);
        }
        case T::Perimeter: {
            std::int64_t width = rng.range(2, 9);
            // The length starts above the width, so the side called long really is the longer one.
            std::int64_t x = rng.range(width + 1, 20);
            std::int64_t per = 2 * (x + width);
            // Width 4 and x = 7 give a perimeter of 22. The candidates are 18 (one width removed),
            // 11 (only halved), 14 (both widths removed but not halved) and 8. The perimeter is
            // even, so the halving is exact.
            std::vector<Rational> w = {Rational(per - width), Rational(per / 2), Rational(per - 2 * width),
                                       Rational(x + 1)};
            // The problem is stored as 2(x + width) = perimeter. The 2 does not appear in the
            // sentence, so only the width is listed as shown, and equation adds the perimeter.
            return equation("A rectangle is x cm long and " + str(width) + " cm wide. Its perimeter is " + str(per) +
                                " cm. What is x?",
                            2, width, 0, 0, x, w, {width}, rng, false);
        }
        case T::Substitute: {
            static const std::vector<std::string> letters = {"a", "b", "n", "y", "m"};
            const std::string& letter = rng.pick(letters);
            std::int64_t v = rng.range(2, 10);
            std::int64_t k = rng.range(2, 9);
            std::int64_t c = rng.range(1, 12);
            // c is drawn before this choice and is used below even when the text has no constant,
            // so it has to stay a draw of its own.
            bool withConstant = level >= 3 && rng.chance(70);
            Expr e = withConstant ? add(mul(num(k), var(letter, v)), num(c)) : mul(num(k), var(letter, v));
            Rational r = evaluate(e);
            // For 3n + 5 with n = 4, the answer is 17. The candidates are 39 (3n read as the
            // digits 34, then + 5), 12 (everything added), 20, 16 and 27, which is 3(4 + 5).
            std::vector<Rational> w = {Rational(k * 10 + v + (withConstant ? c : 0)), Rational(k + v + (withConstant ? c : 0)),
                                       r + Rational(k), r - Rational(1), Rational(k * (v + c))};
            return evaluateWithChoices("If " + letter + " = " + str(v) + ", what is " + render(e) + "?", e, w, rng);
        }
        case T::TwoLetters: {
            std::int64_t a = rng.range(2, 9);
            std::int64_t b = rng.range(2, 9);
            std::int64_t k = rng.range(2, 5);
            Expr e = add(mul(num(k), var("a", a)), var("b", b));
            Rational r = evaluate(e);
            // For 2a + b with a = 4 and b = 3, the answer is 11. The candidates are 14 (both
            // letters doubled), 10 (the letters swapped), 9 (everything added) and 12.
            std::vector<Rational> w = {Rational(k * (a + b)), Rational(k * b + a), Rational(k + a + b), r + Rational(1)};
            return evaluateWithChoices("If a = " + str(a) + " and b = " + str(b) + ", what is " + render(e) + "?", e, w,
                                       rng);
        }
        case T::Squares: {
            std::int64_t v = rng.range(2, 6);
            std::int64_t k = rng.range(2, 5);
            Expr e = add(pow(var("x", v), 2), mul(num(k), var("x", v)));
            Rational r = evaluate(e);
            // For x² + 2x with x = 3, the answer is 15. The first candidate, 12, takes the square
            // as a doubling, and the second, 14, adds 2 and 3 instead of multiplying them.
            std::vector<Rational> w = {Rational(2 * v + k * v), Rational(v * v + k + v), Rational((v + k) * v * 2),
                                       r + Rational(v), r - Rational(1)};
            return evaluateWithChoices("If x = " + str(v) + ", what is " + render(e) + "?", e, w, rng);
        }
        case T::NegativeValue: {
            std::int64_t v = -rng.range(1, 6);
            std::int64_t k = rng.range(2, 5);
            std::int64_t c = rng.range(1, 15);
            Expr e = add(mul(num(k), var("x", v)), num(c));
            Rational r = evaluate(e);
            // For 4x + 5 with x = -3, the answer is -7. The candidates are 17 (the minus lost),
            // -17 (5 subtracted instead of added), -6, -8 and 6 (everything added).
            std::vector<Rational> w = {Rational(-k * v + c), Rational(k * v - c), r + Rational(1), r - Rational(1),
                                       Rational(k + v + c)};
            return evaluateWithChoices("If x = " + str(v) + ", what is " + render(e) + "?", e, w, rng, numberFormat(),
                                       {.allowNegative = true, .wholeOnly = true, .exactWrong = false});
        }
        case T::Collect: {
            static const std::vector<std::string> letters = {"a", "b", "y", "m", "p"};
            const std::string& letter = rng.pick(letters);
            std::int64_t a = rng.range(2, 12);
            std::int64_t b = rng.range(1, 9);
            bool minus = level >= 6 && rng.chance(60);
            // Puts the larger coefficient first so that the difference is not negative: 3y - 7y
            // becomes 7y - 3y. Equal values stay equal after the swap and are refused next,
            // because nothing would remain.
            if (minus && b >= a) {
                std::swap(a, b);
            }
            if (minus && a == b) {
                return std::nullopt;
            }
            // The expression works on the coefficients alone; the letter is attached to the
            // answers through the format's suffix. 7y - 3y is evaluated as 7 - 3, with the suffix
            // y.
            Expr e = minus ? sub(num(a), num(b)) : add(num(a), num(b));
            Rational r = evaluate(e);
            AnswerFormat f = {.style = AnswerStyle::Term, .places = -1, .prefix = "", .suffix = letter};
            std::vector<Rational> w = {minus ? Rational(a + b) : Rational(a > b ? a - b : b - a), r + Rational(1),
                                       r - Rational(1), Rational(a * b), r * Rational(2)};
            // Only b needs the bare form. a is drawn from 2 upwards, and a swap happens only when
            // b is at least as large, so a never becomes 1.
            std::string bText = b == 1 ? letter : str(b) + letter;
            if (b == 1) {
                e.args[1].shown = false;  // written as the bare letter
            }
            return evaluateWithChoices("Simplify " + str(a) + letter + (minus ? " - " : " + ") + bText + ".", e, w, rng, f,
                                       {.allowNegative = false, .wholeOnly = true, .exactWrong = false});
        }
    }
    // Reached by no listed type, since each case above returns; it gives the function a result
    // after the switch.
    return std::nullopt;
}

// ---- exponents -----------------------------------------------------------------------------

std::optional<Question> exponentQuestion(int level, int slot, Random& rng) {
    enum class T { Square, WhichSquared, Cube, SquareSum, Power, PowerOfTen, TimesPowerOfTen, Zero, ProductLaw,
                   QuotientLaw, NegativeExp, NegativeBase, MinusSquare, PowerOfPower, Sum, Scientific };
    // Same scheme as the algebra table: ten rows for levels 1 to 10, with the slot wrapping inside
    // the row.
    std::vector<std::vector<T>> byLevel = {
        {T::Square, T::WhichSquared},
        {T::Cube, T::SquareSum, T::Square},
        {T::Power, T::Cube, T::WhichSquared},
        {T::PowerOfTen, T::Power, T::TimesPowerOfTen},
        {T::Zero, T::Power, T::PowerOfTen, T::SquareSum},
        {T::ProductLaw, T::QuotientLaw, T::Zero, T::Power},
        {T::NegativeExp, T::ProductLaw, T::QuotientLaw},
        {T::NegativeBase, T::MinusSquare, T::NegativeExp, T::ProductLaw},
        {T::PowerOfPower, T::NegativeBase, T::QuotientLaw, T::NegativeExp},
        {T::Sum, T::Scientific, T::PowerOfPower, T::MinusSquare},
    };
    const std::vector<T>& open = byLevel[static_cast<std::size_t>(level - 1)];
    // Asks for the value of b to the power e. pow builds an expression that can be rendered, while
    // power, used for the candidates, works out a number directly. For 7² the list is 14, 9, 50,
    // 64, 36 and 56. For 2² it also holds the answer: 2 · 2 and 2 + 2 are both 4.
    auto powerQuestion = [&](std::int64_t b, int e) {
        Expr x = pow(num(b), e);
        Rational r = evaluate(x);
        // Base times exponent (the classic slip), base plus exponent, and for squares the
        // neighbouring squares, for higher powers one factor too few or too many.
        std::vector<Rational> w = {Rational(b * e), Rational(b + e), r + Rational(1)};
        if (e == 2) {
            w.push_back(Rational((b + 1) * (b + 1)));
            w.push_back(Rational((b - 1) * (b - 1)));
            w.push_back(r + Rational(b));
        } else {
            w.push_back(power(Rational(b), e - 1));
            w.push_back(power(Rational(b), e + 1));
        }
        return evaluateWithChoices("What is " + render(x) + "?", x, w, rng);
    };
    // Asks for the exponent n, not for the value of the power. op is 0 for a product, 1 for a
    // quotient and 2 for a power of a power. The code is also stored in the parameters, so its
    // numbering is part of the problem's data.
    auto lawQuestion = [&](std::int64_t b, std::int64_t e1, std::int64_t e2, int op) -> std::optional<Question> {
        // Exponents 2 and 3 use the raised characters and larger ones a caret. b = 5, e1 = 4, e2 =
        // 3 reads "5^4 × 5³" for a product and "(5^4)³" for a power of a power.
        std::string p1 = e1 == 2 ? kSquared : e1 == 3 ? kCubed : "^" + str(e1);
        std::string p2 = e2 == 2 ? kSquared : e2 == 3 ? kCubed : "^" + str(e2);
        std::string lhs = op == 0   ? str(b) + p1 + kTimes + str(b) + p2
                          : op == 1 ? str(b) + p1 + kDivide + str(b) + p2
                                    : "(" + str(b) + p1 + ")" + p2;
        Rational n = op == 0 ? Rational(e1 + e2) : op == 1 ? Rational(e1 - e2) : Rational(e1 * e2);
        Question q;
        q.text = lhs + " = " + str(b) + "^n. What is n?";
        q.problem.kind = Kind::ExponentLaw;
        q.problem.params = {b, e1, e2, op};
        q.problem.shown = {b, e1, e2};
        // Multiplying exponents that should be added, adding those that should be
        // subtracted or multiplied, and the neighbours.
        std::vector<Rational> w;
        // With e1 = 4 and e2 = 3: the product has n = 7 and gets 12, 1, 8 and 6; the quotient has
        // n = 1 and gets 7, 4/3, 2 and 0; the power of a power has n = 12 and gets 7, 13, 11 and
        // 16.
        if (op == 0) {
            w = {Rational(e1 * e2), Rational(e1 - e2), n + Rational(1), n - Rational(1)};
        } else if (op == 1) {
            w = {Rational(e1 + e2), Rational(e1, e2), n + Rational(1), n - Rational(1)};
        } else {
            w = {Rational(e1 + e2), n + Rational(1), n - Rational(1), n + Rational(e1)};
        }
        if (!placeAnswers(q, n, w, rng, {.allowNegative = false, .wholeOnly = true, .exactWrong = false})) {
            return std::nullopt;
        }
        return q;
    };
    switch (open[static_cast<std::size_t>(slot) % open.size()]) {
        case T::Square:
            return powerQuestion(level == 1 ? rng.range(2, 12) : rng.range(11, 20), 2);
        case T::WhichSquared: {
            std::int64_t r = rng.range(2, level == 1 ? 12 : 20);
            std::int64_t n = r * r;
            std::vector<Rational> w = {r + 1, r - 1, 2 * r};
            // Half of n is offered only when it is whole: 36 adds 18, while 49 adds nothing.
            if (n % 2 == 0) {
                w.insert(w.begin(), n / 2);
            }
            // The answer is r, so the stored expression is the square root of n, although the
            // sentence speaks of squaring.
            return evaluateWithChoices("Which number squared gives " + str(n) + "?", squareRoot(num(n)), w, rng);
        }
        case T::Cube:
            return powerQuestion(rng.range(2, level <= 2 ? 7 : 10), 3);
        case T::SquareSum: {
            std::int64_t a = rng.range(1, 6);
            std::int64_t b = rng.range(1, 6);
            if (a == b) {
                return std::nullopt;
            }
            Expr x = add(pow(num(a), 2), pow(num(b), 2));
            Rational r = evaluate(x);
            // For 2² + 5², which is 29, the candidates are 14 (squares taken as doubles), 49 (the
            // sum squared), 30 and 27.
            std::vector<Rational> w = {Rational(2 * a + 2 * b), Rational((a + b) * (a + b)), r + Rational(1), r - Rational(2)};
            return evaluateWithChoices("What is " + render(x) + "?", x, w, rng);
        }
        case T::TimesPowerOfTen: {
            std::int64_t m = rng.range(2, 9);
            int e = rng.rangeInt(2, 4);
            Expr x = mul(num(m), pow(num(10), e));
            Rational r = evaluate(x);
            // For 4 × 10³, which is 4000, the candidates are 400 and 40000 (one zero too few or
            // too many), 1004 (added instead of multiplied) and 120 (10³ taken as 30).
            std::vector<Rational> w = {r / Rational(10), r * Rational(10), m + power(Rational(10), e), Rational(m * 10 * e)};
            return evaluateWithChoices("What is " + render(x) + "?", x, w, rng);
        }
        case T::Power: {
            std::int64_t b = rng.range(2, 5);
            // The exponent limit shrinks as the base grows, which keeps results small enough for
            // mental work: 2^8 = 256, 3^5 = 243, 4^4 = 256, and the largest, 5^4 = 625.
            int e = rng.rangeInt(4, b == 2 ? 8 : b == 3 ? 5 : 4);
            return powerQuestion(b, e);
        }
        case T::PowerOfTen: {
            int e = rng.rangeInt(2, 7);
            Expr x = pow(num(10), e);
            Rational r = evaluate(x);
            return evaluateWithChoices("What is " + render(x) + "?", x,
                                       {Rational(10 * e), r / Rational(10), r * Rational(10)}, rng);
        }
        case T::Zero: {
            std::int64_t b = rng.range(2, 30);
            // The exponent is either 0 or 1, and each has its own candidates. 7 to the power 0 is
            // 1 and is set against 0, 7, 70 and 10; 7 to the power 1 is 7 and is set against 1, 0,
            // 70 and 8.
            bool zero = rng.chance(70);
            Expr x = pow(num(b), zero ? 0 : 1);
            std::vector<Rational> w = zero ? std::vector<Rational>{Rational(0), Rational(b), Rational(b * 10), Rational(10)}
                                           : std::vector<Rational>{Rational(1), Rational(0), Rational(b * 10), Rational(b + 1)};
            return evaluateWithChoices("What is " + render(x) + "?", x, w, rng);
        }
        case T::ProductLaw: {
            // Drawn last to first: the order the banks were first made in.
            std::int64_t e2 = rng.range(2, 6);
            std::int64_t e1 = rng.range(2, 7);
            // The base is the only draw inside the call. C++ does not fix the order in which
            // arguments are evaluated, so moving the exponent draws in here could change which
            // number goes where.
            return lawQuestion(rng.range(2, 9), e1, e2, 0);
        }
        case T::QuotientLaw: {
            std::int64_t e2 = rng.range(2, 5);
            std::int64_t e1 = e2 + rng.range(1, 6);
            // Refuses pairs for which dividing the exponents happens to give the right answer:
            // with 4 and 2, both 4/2 and 4 - 2 are 2, so the slip could not be told from the rule.
            if (e1 % e2 == 0 && e1 / e2 == e1 - e2) {
                return std::nullopt;
            }
            return lawQuestion(rng.range(2, 9), e1, e2, 1);
        }
        case T::PowerOfPower: {
            std::int64_t e2 = rng.range(2, 4);
            std::int64_t e1 = rng.range(2, 5);
            return lawQuestion(rng.range(2, 9), e1, e2, 2);
        }
        case T::NegativeExp: {
            std::int64_t b = rng.range(2, 5);
            int e = rng.rangeInt(1, b == 2 ? 4 : 3);
            Expr x = pow(num(b), -e);
            AnswerFormat f = {.style = AnswerStyle::Fraction, .places = -1, .prefix = "", .suffix = ""};
            // For 2 to the power -3, which is 1/8, the candidates are -8 and -6 (the minus moved
            // to the result), 1/6 (base times exponent), 8 (the minus ignored) and 1/5. That is
            // why negatives and fractions are both allowed here.
            std::vector<Rational> w = {-power(Rational(b), e), Rational(-b * e), Rational(1, b * e), power(Rational(b), e),
                                       Rational(1, b + e)};
            return evaluateWithChoices("What is " + render(x) + "?", x, w, rng, f,
                                       {.allowNegative = true, .wholeOnly = false, .exactWrong = false});
        }
        case T::NegativeBase: {
            std::int64_t b = rng.range(2, 9);
            int e = rng.chance(70) ? 2 : 3;
            Expr x = pow(num(-b), e);
            Rational r = evaluate(x);
            // The sign depends on the exponent: (-3)² is 9, with candidates -9, -6, 6 and 10,
            // while (-3)³ is -27, with candidates 27, -9, 9 and -26.
            std::vector<Rational> w = {-r, Rational(-b * e), Rational(b * e), r + Rational(1)};
            return evaluateWithChoices("What is " + render(x) + "?", x, w, rng, {},
                                       {.allowNegative = true, .wholeOnly = true, .exactWrong = false});
        }
        case T::MinusSquare: {
            std::int64_t b = rng.range(2, 9);
            // -b² is minus (b²), not (-b)².
            Expr x = mul(hidden(-1), pow(num(b), 2));
            Rational r = evaluate(x);
            std::vector<Rational> w = {-r, Rational(-2 * b), Rational(2 * b), r - Rational(1)};
            // The sentence is put together by hand, because the expression is a product with -1
            // while the text shows only a minus sign. b = 4 asks for -4², which is -16, against
            // 16, -8, 8 and -17.
            return evaluateWithChoices("What is -" + str(b) + kSquared + "?", x, w, rng, {},
                                       {.allowNegative = true, .wholeOnly = true, .exactWrong = false});
        }
        case T::Sum: {
            std::int64_t a = rng.range(2, 5);
            std::int64_t b = rng.range(2, 6);
            int e1 = rng.rangeInt(2, 3);
            int e2 = rng.rangeInt(2, 3);
            if (a == b) {
                return std::nullopt;
            }
            Expr x = add(pow(num(a), e1), pow(num(b), e2));
            Rational r = evaluate(x);
            // For 2³ + 3², which is 17, the candidates are 12 (bases times exponents), 25 (the sum
            // of the bases squared), 18, 15 and 13 (the exponents exchanged).
            std::vector<Rational> w = {Rational(a * e1 + b * e2), power(Rational(a + b), 2), r + Rational(1),
                                       r - Rational(a), Rational(a * e2 + b * e1)};
            return evaluateWithChoices("What is " + render(x) + "?", x, w, rng);
        }
        case T::Scientific: {
            // m is a count of tenths, from 1.1 to 9.9. The power is at least 10², so the product
            // is whole: 3.7 × 10² = 370.
            Rational m(rng.range(11, 99), 10);
            int e = rng.rangeInt(2, 5);
            Expr x = mul(num(m), pow(num(10), e));
            Rational r = evaluate(x);
            // The point moved one place too few or too many, or the power added instead of
            // multiplied.
            std::vector<Rational> w = {r / Rational(10), r * Rational(10), m + power(Rational(10), e),
                                       r + power(Rational(10), e - 1)};
            return evaluateWithChoices("What is " + render(x) + "?", x, w, rng);
        }
    }
    return std::nullopt;
}

// ---- roots ---------------------------------------------------------------------------------

std::optional<Question> rootsQuestion(int level, int slot, Random& rng) {
    enum class T { Small, Times, Square, Tens, Cube, CubeRoot, SumOfRoots, Between, FractionRoot, DecimalRoot, Big,
                   RootOfSum, BigCube, Combined };
    // Ten rows again, for levels 1 to 10. The types change with the level, and several of them
    // also widen their own number ranges by it.
    std::vector<std::vector<T>> byLevel = {
        {T::Small, T::Times, T::Square},
        {T::Small, T::Times, T::Square},
        {T::Square, T::Small, T::Times},
        {T::Tens, T::Small, T::Square},
        {T::CubeRoot, T::Cube, T::Tens},
        {T::SumOfRoots, T::CubeRoot, T::Small},
        {T::Between, T::SumOfRoots, T::Cube},
        {T::FractionRoot, T::DecimalRoot, T::Between},
        {T::Big, T::RootOfSum, T::FractionRoot, T::Between},
        {T::BigCube, T::Combined, T::Big, T::DecimalRoot},
    };
    const std::vector<T>& open = byLevel[static_cast<std::size_t>(level - 1)];
    const std::int64_t maxRoot = level == 1 ? 10 : level == 2 ? 12 : 15;
    auto rootWrong = [](std::int64_t n, std::int64_t r) {
        // Halving instead of rooting, the neighbours, doubling.
        std::vector<Rational> w = {r + 1, r - 1, 2 * r};
        // Half of n is offered when it is whole and at most ten times the root. As n is r², the
        // second test holds up to r = 20. For 36 the list is 18, 7, 5 and 12; for 81 it is 10, 8
        // and 18.
        if (n % 2 == 0 && n / 2 <= 10 * r) {
            w.insert(w.begin(), n / 2);
        }
        return w;
    };
    // Words first; from level 3 the root sign.
    auto rootText = [level](std::int64_t n) {
        return level <= 2 ? "What is the square root of " + str(n) + "?" : "What is " + render(squareRoot(num(n))) + "?";
    };
    switch (open[static_cast<std::size_t>(slot) % open.size()]) {
        case T::Small: {
            std::int64_t r = rng.range(2, maxRoot);
            std::int64_t n = r * r;
            return evaluateWithChoices(rootText(n), squareRoot(num(n)), rootWrong(n, r), rng);
        }
        case T::Times: {
            std::int64_t r = rng.range(2, maxRoot);
            std::int64_t n = r * r;
            return evaluateWithChoices("Which number multiplied by itself gives " + str(n) + "?", squareRoot(num(n)),
                                       rootWrong(n, r), rng);
        }
        case T::Square: {
            std::int64_t b = rng.range(3, level <= 2 ? 10 : 15);
            Expr x = pow(num(b), 2);
            return evaluateWithChoices("What is " + render(x) + "?", x,
                                       {Rational(2 * b), Rational(b * b + b), Rational(b * b - 1), Rational(b + 2)}, rng);
        }
        case T::Tens: {
            std::int64_t r = rng.range(2, 9) * 10;
            // The multiple of ten has been drawn by this point and may be replaced by a root from
            // 13 to 20, so the type covers both 1600 and 289.
            if (rng.chance(40)) {
                r = rng.range(13, 20);
            }
            std::int64_t n = r * r;
            // The third candidate depends on the root: 40 offers 4, a zero dropped, while 17
            // offers 19, since a tenth of it would not be whole.
            std::vector<Rational> w = {r + 10, r - 10, r % 10 == 0 ? r / 10 : r + 2, r + 1, r - 1, r * 10};
            return evaluateWithChoices(rootText(n), squareRoot(num(n)), w, rng);
        }
        case T::Cube: {
            std::int64_t b = rng.range(2, level >= 7 ? 10 : 6);
            Expr x = pow(num(b), 3);
            return evaluateWithChoices("What is " + render(x) + "?", x,
                                       {Rational(3 * b), Rational(b * b), Rational(b * b * b + b * b),
                                        Rational((b - 1) * (b - 1) * (b - 1))},
                                       rng);
        }
        case T::CubeRoot: {
            std::int64_t r = rng.range(2, level >= 6 ? 9 : 7);
            std::int64_t n = r * r * r;
            std::vector<Rational> w = {r + 1, r - 1, r * r, r * 3};
            // A third of n is offered only when it is whole: 216, the cube of 6, adds 72, next to
            // 7, 5, 36 and 18.
            if (n % 3 == 0) {
                w.insert(w.begin(), n / 3);
            }
            return evaluateWithChoices("What is the cube root of " + str(n) + "?", cubeRoot(num(n)), w, rng);
        }
        case T::SumOfRoots: {
            std::int64_t a = rng.range(2, 10);
            std::int64_t b = rng.range(2, 10);
            if (a == b) {
                return std::nullopt;
            }
            std::int64_t r = a + b;
            std::vector<Rational> w = {a * a + b * b, r + 1, r - 1, a * b};
            // The root of the sum, a classic slip, when it is whole.
            for (std::int64_t k = 1; k * k <= a * a + b * b; ++k) {
                // Matches at most once. √36 + √64 is 14, and since 36 + 64 = 100 the value 10
                // joins the candidates; for √4 + √9 the sum 13 has no whole root and nothing is
                // added.
                if (k * k == a * a + b * b) {
                    w.insert(w.begin(), k);
                }
            }
            Expr e = add(squareRoot(num(a * a)), squareRoot(num(b * b)));
            return evaluateWithChoices("What is " + render(e) + "?", e, w, rng);
        }
        case T::Between: {
            std::int64_t low = rng.range(2, level >= 8 ? 15 : 9);
            // n lies strictly between two neighbouring squares, so it is never a square itself and
            // exactly one pair is right. low = 5 allows 26 to 35.
            std::int64_t n = rng.range(low * low + 1, (low + 1) * (low + 1) - 1);
            Question q;
            q.text = render(squareRoot(num(n))) + " lies between which two whole numbers?";
            q.format = {.style = AnswerStyle::Pair, .places = -1, .prefix = "", .suffix = ""};
            q.problem.kind = Kind::RootBetween;
            q.problem.params = {n};
            q.problem.shown = {n};
            // For √30 the answer is 5 and 6. The candidates are the pairs 4 and 5, 6 and 7, 15 and
            // 16 (around half of 30), and 3 and 4.
            std::vector<Value> w = {{low - 1, low}, {low + 1, low + 2}, {n / 2, n / 2 + 1}, {low - 2, low - 1}};
            if (!placeAnswers(q, Value{low, low + 1}, w, rng)) {
                return std::nullopt;
            }
            return q;
        }
        case T::FractionRoot: {
            std::int64_t a = rng.range(1, 9);
            std::int64_t b = rng.range(2, 10);
            // Keeps the root below 1 and in lowest terms. When a and b share no factor, neither do
            // their squares, so 9/25 stands as written, whereas 2/4 would turn 4/16 into 1/4.
            if (a >= b || gcd64(a, b) != 1) {
                return std::nullopt;
            }
            Expr x = squareRoot(num(Rational(a * a, b * b), NumStyle::Fraction));
            AnswerFormat f = {.style = AnswerStyle::Fraction, .places = -1, .prefix = "", .suffix = ""};
            // For √(9/25), which is 3/5, the candidates are 9/5 and 3/25 (only one part rooted),
            // 9/50 (halved), 4/5 and 5/3 (upside down).
            std::vector<Rational> w = {Rational(a * a, b), Rational(a, b * b), Rational(a * a, 2 * b * b),
                                       Rational(a + 1, b), Rational(b, a)};
            return evaluateWithChoices("What is " + render(x) + "?", x, w, rng, f);
        }
        case T::DecimalRoot: {
            // The roots in tenths. 10 is left out because 10/10 is the whole number 1, not a
            // decimal.
            static const std::vector<std::int64_t> roots = {1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 12};
            std::int64_t r = rng.pick(roots);
            Rational root(r, 10);
            Rational n = root * root;
            // For √1.44, which is 1.2, the candidates are 0.12 and 12 (the point misplaced), 0.72
            // (halved) and 1.3.
            std::vector<Rational> w = {root / Rational(10), n / Rational(2), root * Rational(10), root + Rational(1, 10)};
            return evaluateWithChoices("What is " + render(squareRoot(num(n))) + "?",
                                       squareRoot(num(n)), w, rng);
        }
        case T::Big: {
            std::int64_t r = rng.range(21, 40);
            std::int64_t n = r * r;
            std::vector<Rational> w = {r + 1, r - 1, r + 10, r - 10, swapLastDigits(r), r * 2};
            return evaluateWithChoices(rootText(n), squareRoot(num(n)), w, rng);
        }
        case T::RootOfSum: {
            // In each triple the squares of the first two numbers add up to the square of the
            // third, so the root is whole. A new row must keep this property.
            static const std::vector<std::array<std::int64_t, 3>> triples = {
                {3, 4, 5}, {6, 8, 10}, {5, 12, 13}, {8, 15, 17}, {9, 12, 15}, {12, 16, 20}, {7, 24, 25}, {20, 21, 29}};
            auto t = rng.pick(triples);
            std::int64_t a = t[0] * t[0];
            std::int64_t b = t[1] * t[1];
            // For √(36 + 64), which is 10, the candidates are 14 (each part rooted on its own),
            // 100 (the root forgotten), 11, 9 and 50 (halved). The halving is integer division, so
            // 25 gives 12.
            std::vector<Rational> w = {t[0] + t[1], a + b, t[2] + 1, t[2] - 1, (a + b) / 2};
            Expr e = squareRoot(add(num(a), num(b)));
            return evaluateWithChoices("What is " + render(e) + "?", e, w, rng);
        }
        case T::BigCube: {
            std::int64_t r = rng.range(6, 10);
            std::int64_t n = r * r * r;
            std::vector<Rational> w = {r + 1, r - 1, r * r, n / 3 == r ? r + 2 : r * 3};
            return evaluateWithChoices("What is the cube root of " + str(n) + "?", cubeRoot(num(n)), w, rng);
        }
        case T::Combined: {
            std::int64_t a = rng.range(3, 10);
            // b stays below a, so the first two candidates, a - b and 2(a - b), are positive.
            std::int64_t b = rng.range(2, a - 1);
            std::int64_t r = 2 * a - b;
            // For 2√25 - √9, which is 7, the candidates are 2 (the factor 2 forgotten), 4 (the 2
            // applied to both roots), 8 and 41 (the roots not taken).
            std::vector<Rational> w = {a - b, 2 * (a - b), r + 1, 2 * a * a - b * b};
            Expr e = sub(mul(num(2), squareRoot(num(a * a))), squareRoot(num(b * b)));
            return evaluateWithChoices("What is " + render(e) + "?", e, w, rng);
        }
    }
    return std::nullopt;
}

// ---- sequences -----------------------------------------------------------------------------

namespace {

// The numbers are written into the problem's first parameter, so changing one changes the stored
// data. Falling sequences have no rule of their own: they use Arithmetic with a negative step, or
// Geometric with the terms reversed.
enum class SeqRule { Arithmetic = 0, Geometric = 1, Quadratic = 2, Fibonacci = 3 };

struct Sequence {
    SeqRule rule;
    std::vector<Rational> terms;  // enough terms to cover the one asked for
};

// Counts from zero, so the nth term is at index n - 1. a = 3, d = 4 and count = 5 give 3, 7, 11,
// 15, 19; a negative d makes the list fall.
std::vector<Rational> arithmeticTerms(std::int64_t a, std::int64_t d, int count) {
    std::vector<Rational> t;
    for (int i = 0; i < count; ++i) {
        t.push_back(Rational(a + d * i));
    }
    return t;
}

// Has three outcomes, shown here for 2, 4, 6, 8, 10. ask = 2 with five shown gives "2, 4, ?, 8,
// 10"; ask = 4 with four shown gives "2, 4, 6, 8, ?"; an ask further on, with dots set, gives "2,
// 4, 6, 8, ...". dots has no effect when the asked term comes directly after the list.
std::string listText(const std::vector<Rational>& terms, int shownCount, int ask, bool dots) {
    std::string s;
    for (int i = 0; i < shownCount; ++i) {
        s += (i ? ", " : "") + (i == ask ? std::string("?") : str(terms[static_cast<std::size_t>(i)]));
    }
    if (ask == shownCount) {
        s += ", ?";
    } else if (dots) {
        s += ", ...";
    }
    return s;
}

// rule ask n t0..t(n-1); the asked term is not shown (stored as 0 when inside the list).
std::optional<Question> sequenceQuestion(std::string text, SeqRule rule, const std::vector<Rational>& terms,
                                         int shownCount, int ask, std::vector<Rational> wrong, Random& rng,
                                         bool allowNegative) {
    Question q;
    q.text = std::move(text);
    q.problem.kind = Kind::SequenceTerm;
    // 3, 7, ?, 15, 19 is stored as 0, 2, 5, then 3, 7, 0, 15, 19. The zero keeps each later term
    // in its place; it is not a number on the screen, so it is left out of the shown list.
    q.problem.params = {Rational(static_cast<int>(rule)), Rational(ask), Rational(shownCount)};
    for (int i = 0; i < shownCount; ++i) {
        Rational t = i == ask ? Rational(0) : terms[static_cast<std::size_t>(i)];
        q.problem.params.push_back(t);
        if (i != ask) {
            q.problem.shown.push_back(t.abs());
        }
    }
    // terms must reach as far as the asked index, even when far fewer terms are shown.
    Rational answer = terms[static_cast<std::size_t>(ask)];
    if (!placeAnswers(q, answer, wrong, rng, {.allowNegative = allowNegative, .wholeOnly = true, .exactWrong = false})) {
        return std::nullopt;
    }
    return q;
}

}  // namespace

// Shares its name with the helper above; the arguments decide which one is called. The level must
// be 1 to 10 here too, because it indexes two tables without a check.
std::optional<Question> sequenceQuestion(int level, int slot, Random& rng) {
    enum class T { Next, Missing, Down, Geometric, Squares, Triangular, Fibonacci, Nth, Quadratic, GeometricNth };
    std::vector<std::vector<T>> byLevel = {
        {T::Next, T::Next},
        {T::Next, T::Missing, T::Down},
        {T::Next, T::Missing, T::Down},
        {T::Down, T::Missing, T::Next},
        {T::Next, T::Down, T::Missing},
        {T::Geometric, T::Next, T::Missing},
        {T::Squares, T::Triangular, T::Geometric, T::Down},
        {T::Fibonacci, T::Squares, T::Geometric, T::Missing},
        {T::Nth, T::Fibonacci, T::Triangular, T::Geometric},
        {T::Quadratic, T::GeometricNth, T::Nth, T::Down},
    };
    const std::vector<T>& open = byLevel[static_cast<std::size_t>(level - 1)];
    // Smallest and largest step for each level, used by Next and Missing, and by Down from level
    // 3. The other types draw their own ranges.
    static const std::int64_t stepsByLevel[][2] = {{1, 2}, {2, 10}, {3, 4}, {3, 9}, {6, 25},
                                                   {4, 15}, {5, 20}, {6, 25}, {3, 12}, {7, 30}};
    const auto& steps = stepsByLevel[level - 1];
    const std::string next = "What comes next? ";
    const std::string missing = "What is the missing number? ";
    switch (open[static_cast<std::size_t>(slot) % open.size()]) {
        case T::Next: {
            std::int64_t d = rng.range(steps[0], steps[1]);
            if (level == 1 && rng.chance(30)) {
                d = 10;
            }
            std::int64_t a = rng.range(level <= 2 ? 0 : 1, level <= 2 ? 10 : 40);
            // At level 2 a step above 2 is replaced by 5 or 10, and the start by a multiple of it,
            // so the list follows a times table: step 5 from 15 gives 15, 20, 25, 30, ?.
            if (level == 2 && d > 2) {
                d = rng.chance(50) ? 5 : 10;
                a = d * rng.range(0, 5);
            }
            auto t = arithmeticTerms(a, d, 5);
            Rational r = t[4];
            return sequenceQuestion(next + listText(t, 4, 4, false), SeqRule::Arithmetic, t, 4, 4,
                                    {r + Rational(1), r - Rational(1), r + Rational(d), t[3] + Rational(d + 1),
                                     t[3] + Rational(d - 1)},
                                    rng, false);
        }
        case T::Down: {
            // Level 2 has its own small steps here, 1 or 2, instead of the table's range, which
            // goes up to 10.
            std::int64_t d = rng.range(level <= 2 ? 1 : steps[0], level <= 2 ? 2 : steps[1]);
            // Starting at five steps or more leaves the fifth term at one step or more, so the
            // list never falls to zero. d = 7 with 3 extra gives 38, 31, 24, 17 and then 10.
            std::int64_t a = d * 5 + rng.range(0, 30);
            auto t = arithmeticTerms(a, -d, 5);
            Rational r = t[4];
            return sequenceQuestion(next + listText(t, 4, 4, false), SeqRule::Arithmetic, t, 4, 4,
                                    {t[3] + Rational(d), r - Rational(1), r + Rational(1), r - Rational(d),
                                     t[3] - Rational(d + 1)},
                                    rng, level >= 10);
        }
        case T::Missing: {
            std::int64_t d = rng.range(steps[0] + 1, steps[1] + 1);
            std::int64_t a = rng.range(1, 30);
            auto t = arithmeticTerms(a, d, 5);
            // The gap is never at either end, so the missing term has a shown neighbour on both
            // sides and lies halfway between them.
            int ask = rng.rangeInt(1, 3);
            Rational r = t[static_cast<std::size_t>(ask)];
            return sequenceQuestion(missing + listText(t, 5, ask, false), SeqRule::Arithmetic, t, 5, ask,
                                    {r + Rational(1), r - Rational(1), r + Rational(d), r - Rational(d),
                                     r + Rational(2)},
                                    rng, false);
        }
        case T::Geometric: {
            std::int64_t ratio = rng.range(2, level >= 8 ? 4 : 3);
            // Ratio 2 allows starts up to 7 and larger ratios only up to 4, which keeps the fifth
            // term at 1024 or below (4 · 4^4).
            std::int64_t a = rng.range(1, ratio == 2 ? 7 : 4);
            std::vector<Rational> t;
            for (int i = 0; i < 5; ++i) {
                t.push_back(Rational(a) * power(Rational(ratio), i));
            }
            bool halving = level >= 7 && rng.chance(40);
            // Reversing turns 3, 6, 12, 24, 48 into 48, 24, 12, 6, 3. It must happen before r and
            // the gap are read, since both go by position. Despite the name, the terms are divided
            // by the ratio, which can also be 3 or 4.
            if (halving) {
                std::reverse(t.begin(), t.end());
            }
            Rational r = t[4];
            Rational gap = t[3] - t[2];
            // For 3, 6, 12, 24, ? the answer is 48. 36 repeats the last difference, 96 goes one
            // term too far, 26 adds the ratio instead of multiplying, and 49 and 47 are
            // neighbours.
            std::vector<Rational> w = {t[3] + gap, r + Rational(1), r * Rational(ratio), t[3] + Rational(ratio),
                                       r - Rational(1)};
            if (halving) {
                // A falling list needs other slips. For 48, 24, 12, 6, ? the answer is 3, and the
                // candidates are 6 (the last term repeated), 0 (the last difference subtracted
                // again), 4 and 5.
                w = {t[3], t[3] - (t[2] - t[3]), r + Rational(1), t[3] - Rational(ratio), r + Rational(ratio)};
            }
            return sequenceQuestion(next + listText(t, 4, 4, false), SeqRule::Geometric, t, 4, 4, w, rng, false);
        }
        case T::Squares:
        case T::Triangular: {
            // Looks the type up again because both labels share this block. Start 3 gives 9, 16,
            // 25, 36, 49 for squares and 6, 10, 15, 21, 28 for triangular numbers. The differences
            // grow evenly in both, so both are stored as Quadratic.
            bool squares = open[static_cast<std::size_t>(slot) % open.size()] == T::Squares;
            std::int64_t start = rng.range(1, level >= 8 ? 9 : 6);
            std::vector<Rational> t;
            for (std::int64_t i = 0; i < 5; ++i) {
                std::int64_t n = start + i;
                t.push_back(squares ? Rational(n * n) : Rational(n * (n + 1) / 2));
            }
            Rational r = t[4];
            Rational gap = t[3] - t[2];
            return sequenceQuestion(next + listText(t, 4, 4, false), SeqRule::Quadratic, t, 4, 4,
                                    {t[3] + gap, r + Rational(1), r - Rational(1), r + Rational(2), t[3] + gap + Rational(1)},
                                    rng, false);
        }
        case T::Fibonacci: {
            std::int64_t a = rng.range(1, 5);
            std::int64_t b = rng.range(a, a + 5);
            std::vector<Rational> t = {Rational(a), Rational(b)};
            // Six terms are made: five are shown and the sixth is asked. a = 2 and b = 5 give 2,
            // 5, 7, 12, 19 and then 31. The candidates include 26 (the last difference repeated)
            // and 38 (the last term doubled).
            while (t.size() < 6) {
                t.push_back(t[t.size() - 1] + t[t.size() - 2]);
            }
            Rational r = t[5];
            Rational gap = t[4] - t[3];
            return sequenceQuestion("Each number is the sum of the two before it. What comes next? " + listText(t, 5, 5, false),
                                    SeqRule::Fibonacci, t, 5, 5,
                                    {t[4] + gap, r + Rational(1), r - Rational(1), t[4] * Rational(2), r + t[2]}, rng, false);
        }
        case T::Nth: {
            std::int64_t d = rng.range(2, 9);
            std::int64_t a = rng.range(1, 20);
            int n = rng.rangeInt(level >= 10 ? 20 : 8, level >= 10 ? 50 : 20);
            // Builds all n terms although only four are shown, because the answer is read from
            // index n - 1. a = 5, d = 3 and n = 12 give 5 + 11 · 3 = 38; the candidate 41 counts
            // 12 steps instead of 11.
            auto t = arithmeticTerms(a, d, n);
            Rational r = t[static_cast<std::size_t>(n - 1)];
            // 11, 12 and 13 take "th" in spite of their last digit, while 21 becomes "21st". n is
            // at most 50, so 111 and the like need no test.
            std::string ord = std::to_string(n) + (n % 10 == 1 && n != 11 ? "st" : n % 10 == 2 && n != 12 ? "nd"
                                                   : n % 10 == 3 && n != 13 ? "rd" : "th");
            return sequenceQuestion("What is the " + ord + " term of " + listText(t, 4, n - 1, true) + "?",
                                    SeqRule::Arithmetic, t, 4, n - 1,
                                    {r + Rational(d), Rational(d * n), r - Rational(d), Rational(a * n), r + Rational(1)},
                                    rng, false);
        }
        case T::Quadratic: {
            std::int64_t c2 = rng.range(1, 3);
            std::int64_t c1 = rng.range(0, 5);
            std::int64_t c0 = rng.range(1, 9);
            std::vector<Rational> t;
            for (std::int64_t i = 1; i <= 5; ++i) {
                t.push_back(Rational(c2 * i * i + c1 * i + c0));
            }
            Rational r = t[4];
            // Repeating the last difference misses the answer by 2 · c2, the amount by which the
            // differences grow. c2 = 2, c1 = 3, c0 = 1 give 6, 15, 28, 45, 66, where 45 + 17 = 62
            // falls 4 short.
            Rational gap = t[3] - t[2];
            return sequenceQuestion(next + listText(t, 4, 4, false), SeqRule::Quadratic, t, 4, 4,
                                    {t[3] + gap, r + Rational(1), r - Rational(1), t[3] + gap * Rational(2),
                                     r + Rational(2 * c2)},
                                    rng, false);
        }
        case T::GeometricNth: {
            std::int64_t ratio = rng.range(2, 3);
            std::int64_t a = rng.range(1, 5);
            // The range shrinks for ratio 3, so the largest answer is 5 · 3^6 = 3645. n stays
            // between 6 and 10, so "th" is the right ending without a test.
            int n = rng.rangeInt(6, ratio == 2 ? 10 : 7);
            std::vector<Rational> t;
            for (int i = 0; i < n; ++i) {
                t.push_back(Rational(a) * power(Rational(ratio), i));
            }
            // For 3, 6, 12, 24, ... and n = 7 the answer is 192. The candidates are 384 and 96
            // (one term too far or too few), 60 (24 plus three more steps of 12, as if the steps
            // were equal) and 193.
            Rational r = t[static_cast<std::size_t>(n - 1)];
            std::string ord = std::to_string(n) + "th";
            return sequenceQuestion("What is the " + ord + " term of " + listText(t, 4, n - 1, true) + "?",
                                    SeqRule::Geometric, t, 4, n - 1,
                                    {r * Rational(ratio), r / Rational(ratio),
                                     t[3] + (t[3] - t[2]) * Rational(n - 4), r + Rational(1)},
                                    rng, false);
        }
    }
    return std::nullopt;
}

// ---- mixed bag 2 ---------------------------------------------------------------------------

std::optional<Question> mixBag2Question(int level, int slot, Random& rng) {
    // The order of this list decides which topic a slot gets, so moving or adding an entry changes
    // the mixed questions. Each entry is called with the same level as the mixture.
    static const std::vector<QuestionRule> topics = {decimalQuestion,  fractionQuestion, percentageQuestion,
                                                     ratioQuestion,    algebraQuestion,  exponentQuestion,
                                                     rootsQuestion,    sequenceQuestion};
    // Neighbouring slots get neighbouring topics, wrapping after the eighth, and each level starts
    // one topic later. Level 4, slot 1 gives index 5, exponents.
    const std::size_t topic = static_cast<std::size_t>(slot + level) % topics.size();
    // The topic gets a slot of its own, which picks the type within its row. Level 4, slot 1
    // passes on 0 + 4 = 4, and in that row of three exponent types it selects entry 1, Power. An
    // empty result from the topic is returned as it is.
    return topics[topic](level, slot / 2 + level, rng);
}

}  // namespace qvq
