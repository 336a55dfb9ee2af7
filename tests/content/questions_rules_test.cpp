// The building blocks of the question rules: exact numbers, expressions as children read
// them, answer formats, the choice of wrong answers and the mistake helpers.

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "Content/questions/rules/Breaks.h"
#include "Content/questions/rules/Choices.h"
#include "Content/questions/rules/Expr.h"
#include "Content/questions/rules/Question.h"
#include "Content/questions/rules/Random.h"
#include "Content/questions/rules/Rational.h"
#include "Content/questions/rules/Rules.h"

namespace qvq {
// GoogleTest finds PrintTo through argument-dependent lookup, so it has to sit in the same
// namespace as Rational. With it, a failed comparison of two Rationals shows their debugString()
// text.
inline void PrintTo(const Rational& r, std::ostream* os) {
    *os << r.debugString();
}
}  // namespace qvq

namespace {

using namespace qvq;

TEST(QuestionRational, KeepsLowestTermsAndAPositiveDenominator) {
    EXPECT_EQ(Rational(6, 8), Rational(3, 4));
    EXPECT_EQ(Rational(6, 8).num(), 3);
    EXPECT_EQ(Rational(6, 8).den(), 4);
    // The sign moves to the numerator: 3/-6 reduces by 3 to 1/-2 and is stored as -1/2.
    EXPECT_EQ(Rational(3, -6).num(), -1);
    EXPECT_EQ(Rational(3, -6).den(), 2);
    // Every zero shares the form 0/1, so zeros built with different denominators have the same
    // stored parts.
    EXPECT_EQ(Rational(0, 5).den(), 1);
    EXPECT_TRUE(Rational(10, 5).isInteger());
}

TEST(QuestionRational, ArithmeticIsExact) {
    // The same sum in binary floating point gives slightly more than 0.3, which is why exact
    // fractions are used.
    EXPECT_EQ(Rational(1, 10) + Rational(2, 10), Rational(3, 10));
    EXPECT_EQ(Rational(1, 3) + Rational(1, 4), Rational(7, 12));
    EXPECT_EQ(Rational(1, 2) - Rational(3, 4), Rational(-1, 4));
    EXPECT_EQ(Rational(2, 3) * Rational(3, 4), Rational(1, 2));
    EXPECT_EQ(Rational(3, 4) / Rational(1, 2), Rational(3, 2));
    EXPECT_EQ(power(Rational(2), 5), Rational(32));
    // A negative exponent inverts the result: 2^-3 is 1/(2^3) = 1/8. Exponent 0 below gives 1.
    EXPECT_EQ(power(Rational(2), -3), Rational(1, 8));
    EXPECT_EQ(power(Rational(-3), 2), Rational(9));
    EXPECT_EQ(power(Rational(7), 0), Rational(1));
}

TEST(QuestionRational, OrdersFloorsAndCountsDecimalPlaces) {
    EXPECT_LT(Rational(1, 3), Rational(1, 2));
    EXPECT_GT(Rational(-1, 3), Rational(-1, 2));
    EXPECT_EQ(Rational(7, 2).floor(), 3);
    // floor() rounds towards minus infinity. C++ integer division truncates, so a plain -7 / 2
    // would give -3 here instead of -4.
    EXPECT_EQ(Rational(-7, 2).floor(), -4);
    EXPECT_EQ(Rational(-4).floor(), -4);
    EXPECT_EQ(Rational(3).decimalPlaces(), 0);
    EXPECT_EQ(Rational(1, 8).decimalPlaces(), 3);
    EXPECT_EQ(Rational(7, 20).decimalPlaces(), 2);
    // -1 reports that the decimal never ends. The finite cases count digits after the point: 1/8 =
    // 0.125 gives 3 and 7/20 = 0.35 gives 2.
    EXPECT_EQ(Rational(1, 3).decimalPlaces(), -1);
    EXPECT_EQ(gcd64(12, 18), 6);
    // The result is positive even for a negative argument, and a zero argument yields the other
    // number.
    EXPECT_EQ(gcd64(-12, 18), 6);
    EXPECT_EQ(gcd64(0, 7), 7);
}

TEST(QuestionExpr, NumbersAreWrittenInTheirStyle) {
    EXPECT_EQ(formatNumber(Rational(3, 4)), "0.75");
    EXPECT_EQ(formatNumber(Rational(-5, 2)), "-2.5");
    EXPECT_EQ(formatNumber(Rational(1, 20)), "0.05");
    EXPECT_EQ(formatNumber(Rational(12)), "12");
    EXPECT_EQ(formatNumber(Rational(3, 4), NumStyle::Fraction), "3/4");
    EXPECT_EQ(formatNumber(Rational(7, 4), NumStyle::Fraction), "7/4");
    EXPECT_EQ(formatNumber(Rational(7, 4), NumStyle::Mixed), "1 3/4");
    // The sign is written once, before the whole part, and covers the fraction too: -3/2 is -(1 +
    // 1/2). Splitting with floor() would give -2 and 1/2 instead.
    EXPECT_EQ(formatNumber(Rational(-3, 2), NumStyle::Mixed), "-1 1/2");
    // Below one there is no whole part, so Mixed writes "2/3" and not "0 2/3".
    EXPECT_EQ(formatNumber(Rational(2, 3), NumStyle::Mixed), "2/3");
}

TEST(QuestionExpr, RenderingPutsBracketsOnlyWhereTheOrderNeedsThem) {
    // The expected texts are UTF-8 bytes: C3 97 is the multiplication sign, C3 B7 the division
    // sign, C2 B2 and C2 B3 the raised 2 and 3.
    EXPECT_EQ(render(add(num(2), mul(num(3), num(4)))), "2 + 3 \xC3\x97 4");
    EXPECT_EQ(render(mul(add(num(2), num(3)), num(4))), "(2 + 3) \xC3\x97 4");
    // A subtraction on the right needs its brackets: 10 - (4 - 1) is 7, while 10 - 4 - 1 is 5.
    // Nested on the left, as in the next line, it already reads in the right order.
    EXPECT_EQ(render(sub(num(10), sub(num(4), num(1)))), "10 - (4 - 1)");
    EXPECT_EQ(render(sub(sub(num(10), num(4)), num(1))), "10 - 4 - 1");
    // Without brackets this would be read from left to right as 20 ÷ 2 × 5 = 50 instead of 2.
    EXPECT_EQ(render(div(num(20), mul(num(2), num(5)))), "20 \xC3\xB7 (2 \xC3\x97 5)");
    EXPECT_EQ(render(add(num(5), num(-3))), "5 + (-3)");
    // The brackets carry meaning: (-3)² is 9, whereas -3² is read as -9.
    EXPECT_EQ(render(pow(num(-3), 2)), "(-3)\xC2\xB2");
    EXPECT_EQ(render(pow(num(2), 5)), "2^5");
    EXPECT_EQ(render(pow(num(Rational(2, 3), NumStyle::Fraction), 3)), "(2/3)\xC2\xB3");
    EXPECT_EQ(render(add(num(Rational(1, 3), NumStyle::Fraction), num(Rational(1, 4), NumStyle::Fraction))),
              "1/3 + 1/4");
    EXPECT_EQ(render(percentOf(num(25), num(80))), "25% of 80");
}

TEST(QuestionExpr, RenderingWritesLettersAndRootsTheTextbookWay) {
    // The second argument of var is the letter's value. It doesn't show in the text and matters
    // only to evaluate(), where x = 4 turns 3x + 5 into 17.
    EXPECT_EQ(render(add(mul(num(3), var("x", 2)), num(5))), "3x + 5");
    EXPECT_EQ(render(add(pow(var("x", 3), 2), mul(num(2), var("x", 3)))), "x\xC2\xB2 + 2x");
    EXPECT_EQ(render(mul(num(4), add(var("x", 1), num(2)))), "4(x + 2)");
    // The literal is split because a hex escape takes in every hex digit that follows, so \x9A81
    // would be read as one character. The next two lines need no split, since "(" is not a hex
    // digit.
    EXPECT_EQ(render(squareRoot(num(81))), "\xE2\x88\x9A" "81");
    EXPECT_EQ(render(squareRoot(add(num(9), num(16)))), "\xE2\x88\x9A(9 + 16)");
    EXPECT_EQ(render(squareRoot(num(Rational(9, 16), NumStyle::Fraction))), "\xE2\x88\x9A(9/16)");
}

TEST(QuestionExpr, EvaluationIsExact) {
    EXPECT_EQ(evaluate(add(num(2), mul(num(3), num(4)))), Rational(14));
    EXPECT_EQ(evaluate(sub(num(Rational(3, 10)), num(Rational(1, 10)))), Rational(1, 5));
    EXPECT_EQ(evaluate(add(mul(num(3), var("x", 4)), num(5))), Rational(17));
    // Roots stay exact: 9/16 gives 3/4 because both parts are perfect squares. The cube root below
    // also accepts a negative number.
    EXPECT_EQ(evaluate(squareRoot(num(Rational(9, 16)))), Rational(3, 4));
    EXPECT_EQ(evaluate(cubeRoot(num(-27))), Rational(-3));
    EXPECT_EQ(evaluate(mod(num(47), num(5))), Rational(2));
    EXPECT_EQ(evaluate(percentOf(num(15), num(60))), Rational(9));
    EXPECT_EQ(evaluate(pow(num(2), -2)), Rational(1, 4));
    EXPECT_EQ(evaluate(div(num(7), num(2))), Rational(7, 2));
}

// With places left at -1 the value decides how many decimals are written, so 5/2 gives "2.5"; with
// places = 2 it gives "2.50". Designated initialisers must follow the order in which AnswerFormat
// declares its members.
AnswerFormat style(AnswerStyle s, std::string prefix = "", std::string suffix = "", int places = -1) {
    return {.style = s, .places = places, .prefix = std::move(prefix), .suffix = std::move(suffix)};
}

TEST(QuestionFormat, AnswersAreWrittenInTheirFormatOrNotAtAll) {
    EXPECT_EQ(formatAnswer({Rational(5, 2)}, style(AnswerStyle::Number, "", " cm")), "2.5 cm");
    EXPECT_EQ(formatAnswer({Rational(5, 2)}, style(AnswerStyle::Number, "$", "", 2)), "$2.50");
    EXPECT_EQ(formatAnswer({Rational(3)}, style(AnswerStyle::Number, "$", "", 2)), "$3.00");
    // formatAnswer returns an empty optional when the style can't write the value exactly. 1/3 has
    // no finite decimal, and 1/8 = 0.125 doesn't fit two places, so it is refused rather than
    // rounded.
    EXPECT_FALSE(formatAnswer({Rational(1, 3)}, style(AnswerStyle::Number)).has_value());
    EXPECT_FALSE(formatAnswer({Rational(1, 8)}, style(AnswerStyle::Number, "$", "", 2)).has_value());
    EXPECT_EQ(formatAnswer({Rational(6, 8)}, style(AnswerStyle::Fraction)), "3/4");
    EXPECT_EQ(formatAnswer({Rational(11, 4)}, style(AnswerStyle::Mixed)), "2 3/4");
    EXPECT_EQ(formatAnswer({Rational(2), Rational(3)}, style(AnswerStyle::Ratio)), "2:3");
    // Both sides of a ratio must be non-zero whole numbers here; 0:3 and 1/2:3 are turned down.
    EXPECT_FALSE(formatAnswer({Rational(0), Rational(3)}, style(AnswerStyle::Ratio)).has_value());
    EXPECT_FALSE(formatAnswer({Rational(1, 2), Rational(3)}, style(AnswerStyle::Ratio)).has_value());
    EXPECT_EQ(formatAnswer({Rational(7), Rational(8)}, style(AnswerStyle::Pair)), "7 and 8");
    // Minutes are padded to two digits. The refusals below mark the limits of a twelve-hour clock:
    // hours 13 and 0 and minute 60 are not accepted.
    EXPECT_EQ(formatAnswer({Rational(3), Rational(5)}, style(AnswerStyle::Time)), "3:05");
    EXPECT_FALSE(formatAnswer({Rational(13), Rational(0)}, style(AnswerStyle::Time)).has_value());
    EXPECT_FALSE(formatAnswer({Rational(0), Rational(15)}, style(AnswerStyle::Time)).has_value());
    EXPECT_FALSE(formatAnswer({Rational(3), Rational(60)}, style(AnswerStyle::Time)).has_value());
    EXPECT_EQ(formatAnswer({Rational(8)}, style(AnswerStyle::Term, "", "a")), "8a");
    // A coefficient of 1 or -1 leaves only the letter and its sign, and a zero term is refused.
    EXPECT_EQ(formatAnswer({Rational(1)}, style(AnswerStyle::Term, "", "a")), "a");
    EXPECT_EQ(formatAnswer({Rational(-1)}, style(AnswerStyle::Term, "", "a")), "-a");
    EXPECT_FALSE(formatAnswer({Rational(0)}, style(AnswerStyle::Term, "", "a")).has_value());
}

// Gives placeAnswers a question with a one-character text and the wanted format; the other fields
// keep their defaults.
Question blank(AnswerFormat f = {}) {
    Question q;
    q.text.assign(1, '?');  // not = "?": GCC 12 warns falsely (-Wrestrict) at -O3
    q.format = std::move(f);
    return q;
}

TEST(QuestionChoices, TheRightAnswerAndThreeDistinctMistakesFillTheFourButtons) {
    // One generator serves all rounds, so its state moves on and the position of the right answer
    // varies. Creating it inside the loop would repeat the same draw 40 times.
    Random rng(1);
    std::set<int> positions;
    for (int round = 0; round < 40; ++round) {
        Question q = blank();
        // Four usable mistakes compete for three buttons, so one is left out each round. ASSERT
        // stops the test before answers that were never placed are read.
        ASSERT_TRUE(placeAnswers(q, Rational(41), {Rational(40), Rational(42), Rational(51), Rational(31)}, rng));
        EXPECT_EQ(q.correctAnswer(), "41");
        std::set<std::string> distinct(q.answers.begin(), q.answers.end());
        EXPECT_EQ(distinct.size(), 4u);
        for (const std::string& a : q.answers) {
            EXPECT_TRUE(a == "41" || a == "40" || a == "42" || a == "51" || a == "31") << a;
        }
        positions.insert(q.correct);
    }
    EXPECT_EQ(positions.size(), 4u) << "the right answer should land on every button";
}

TEST(QuestionChoices, UnusableMistakesAreSkippedAndNearMissesFillTheGaps) {
    Random rng(2);
    Question q = blank();
    // The answer itself, a duplicate and a negative are no use.
    ASSERT_TRUE(placeAnswers(q, Rational(5), {Rational(5), Rational(-2), Rational(6), Rational(6)}, rng));
    std::set<std::string> distinct(q.answers.begin(), q.answers.end());
    // Only 6 is usable among the four candidates, so placeAnswers has to find two more wrong
    // answers itself. No options are passed, which makes dropping negatives the default.
    EXPECT_EQ(distinct.size(), 4u);
    EXPECT_EQ(std::count(q.answers.begin(), q.answers.end(), "6"), 1);
    for (const std::string& a : q.answers) {
        EXPECT_NE(a.front(), '-') << a;
    }

    Question whole = blank();
    // wholeOnly rules out 9/2, leaving 3, 5 and 8, just enough for the three wrong buttons.
    ASSERT_TRUE(placeAnswers(whole, Rational(4), {Rational(9, 2), Rational(3), Rational(5), Rational(8)}, rng,
                             {.allowNegative = false, .wholeOnly = true, .exactWrong = false}));
    EXPECT_EQ(std::count(whole.answers.begin(), whole.answers.end(), "4.5"), 0);
}

TEST(QuestionChoices, ExactWrongAnswersFailRatherThanInventOthers) {
    Random rng(3);
    Question q = blank();
    // With exactWrong set, two mistakes can't fill three buttons and nothing is made up, so the
    // call returns false. Adding a third lets the same question succeed.
    EXPECT_FALSE(placeAnswers(q, Rational(1), {Rational(2), Rational(3)}, rng,
                              {.allowNegative = false, .wholeOnly = false, .exactWrong = true}));
    EXPECT_TRUE(placeAnswers(q, Rational(1), {Rational(2), Rational(3), Rational(4)}, rng,
                             {.allowNegative = false, .wholeOnly = false, .exactWrong = true}));
}

TEST(QuestionChoices, AnswersThatSayTheSameThingCountAsTheSame) {
    Random rng(4);
    for (int round = 0; round < 20; ++round) {
        Question ratio = blank(style(AnswerStyle::Ratio));
        // 4:6 and 6:9 both reduce to the right answer 2:3. That leaves exactly 3:2, 2:5 and 1:3.
        ASSERT_TRUE(placeAnswers(ratio, Value{2, 3}, {{4, 6}, {3, 2}, {6, 9}, {2, 5}, {1, 3}}, rng));
        for (const std::string& a : ratio.answers) {
            EXPECT_TRUE(a != "4:6" && a != "6:9") << "equivalent ratio offered as a wrong answer: " << a;
        }
        Question pair = blank(style(AnswerStyle::Pair));
        // Order doesn't matter in a pair, so "8 and 7" says the same as the right answer, and the
        // other three fill the buttons.
        ASSERT_TRUE(placeAnswers(pair, Value{7, 8}, {{8, 7}, {6, 7}, {8, 9}, {5, 6}}, rng));
        EXPECT_EQ(std::count(pair.answers.begin(), pair.answers.end(), "8 and 7"), 0);
    }
}

TEST(QuestionChoices, LongAnswersAreRefused) {
    Random rng(5);
    Question q = blank(style(AnswerStyle::Number, "", " km/h per hour"));
    // "12345 km/h per hour" has 19 characters. The three mistakes are distinct and positive, so
    // they give no reason for refusal.
    EXPECT_FALSE(placeAnswers(q, Rational(12345), {Rational(1), Rational(2), Rational(3)}, rng));
}

TEST(QuestionMistakes, ColumnSlipsAreThoseAChildMakes) {
    // Each column keeps only its last digit: 8 + 7 = 15 writes 5 and 5 + 6 = 11 writes 1, giving
    // 15 instead of 125.
    EXPECT_EQ(addWithoutCarry(58, 67), 15);
    EXPECT_EQ(addWithoutCarry(345, 278), 513);
    // Each column takes the smaller digit from the larger: 8 - 2 = 6 and 5 - 3 = 2, giving 26
    // instead of 14.
    EXPECT_EQ(subtractWithoutBorrow(52, 38), 26);
    EXPECT_EQ(subtractWithoutBorrow(400, 167), 367);
    // 7 × 3 = 21 writes 1 and loses the 2, then 4 × 3 = 12 is written in full, giving 121 instead
    // of 141. Unlike in addition, the leading column keeps both digits.
    EXPECT_EQ(multiplyWithoutCarry(47, 3), 121);
    EXPECT_EQ(swapLastDigits(47), 74);
    EXPECT_EQ(swapLastDigits(305), 350);
    EXPECT_EQ(swapLastDigits(7), 7);
    EXPECT_EQ(pow10(3), 1000);
}

TEST(QuestionRandom, IsReproducibleAndStaysInRange) {
    Random a(42);
    Random b(42);
    Random c(43);
    bool differs = false;
    for (int i = 0; i < 100; ++i) {
        std::uint64_t x = a.next();
        EXPECT_EQ(x, b.next());
        // The || short-circuits, so c is drawn only until the first difference, while a and b are
        // compared on all 100 draws.
        differs = differs || x != c.next();
    }
    EXPECT_TRUE(differs);
    std::set<std::int64_t> seen;
    for (int i = 0; i < 600; ++i) {
        // Both ends of range are included. Seeing six distinct values within 1 to 6 proves that
        // each one, ends too, is reached.
        std::int64_t v = a.range(1, 6);
        ASSERT_GE(v, 1);
        ASSERT_LE(v, 6);
        seen.insert(v);
    }
    EXPECT_EQ(seen.size(), 6u);
    EXPECT_NE(levelSeed(0, 0), levelSeed(0, 1));
    // Swapping the arguments must change the seed, so a plain sum of the two would not do.
    EXPECT_NE(levelSeed(0, 1), levelSeed(1, 0));
    EXPECT_EQ(levelSeed(3, 4), levelSeed(3, 4));
}

// "_" stands for the no-break space in the expected texts.
// Built by appending: GCC 12 misreads std::string::replace here as an overlapping copy.
std::string shownBreaks(const std::string& s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        // compare() shortens its range at the end of the string, so a short tail is simply unequal
        // and never read past the end.
        if (s.compare(i, kNoBreakSpace.size(), kNoBreakSpace) == 0) {
            out += '_';
            // The no-break space takes several bytes. This skips all but one of them, and the
            // loop's ++i steps over the last.
            i += kNoBreakSpace.size() - 1;
        } else {
            out += s[i];
        }
    }
    return out;
}

TEST(QuestionBreaks, ExpressionsStayTogetherAndSentencesStillBreak) {
    // Each pair holds the input and the expected text, where a plain space marks a spot that may
    // still break. In the "Solve" case the whole equation is glued, the space after its full stop
    // stays open, and the final x is tied to "is".
    const std::pair<const char*, const char*> cases[] = {
        {"Find the missing number: 13 + ? = 49", "Find the missing number: 13_+_?_=_49"},
        {"What number is 4 more than 1?", "What number is 4_more_than_1?"},
        {"What number is 563 less than 3733?", "What number is 563_less_than_3733?"},
        {"What is 35% of 280?", "What is 35%_of_280?"},
        {"Solve 4x + 6 = -14. What is x?", "Solve 4x_+_6_=_-14. What is_x?"},
        {"If a = 5 and b = 8, what is 2a + b?", "If a_=_5 and b_=_8, what is 2a_+_b?"},
        {"What is 5 2/3 - 4 4/5?", "What is 5_2/3_-_4_4/5?"},
        {"What comes next? 36, 33, 30, 27, ?", "What comes next? 36,_33,_30,_27,_?"},
        {"4 l = ? ml", "4_l_=_?_ml"},
        {"What is 3.2 km + 330 m in metres?", "What is 3.2_km_+_330_m in metres?"},
        {"The area of this rectangle is 66 cm\xC2\xB2. What is the missing side?",
         "The area of this rectangle is 66_cm\xC2\xB2. What is the missing side?"},
        // Articles and pronouns are words, not variables; "7th" is a word too. A short number
        // at the end stays with the word before it.
        {"A $400 price goes up by 50%, then down by 50%.", "A $400 price goes up by 50%, then down by_50%."},
        {"I think of a number, multiply it by 3 and add 4.", "I think of a number, multiply it by 3 and add_4."},
        {"What is the 7th term of 3, 9, 27, 81, ...?", "What is the 7th term of 3,_9,_27,_81,_...?"},
        // A verbal operator glues only between two numbers.
        {"There are 21 bags with 5 apples in each.", "There are 21 bags with 5 apples in each."},
        {"Theo eats 1/4 and Ava eats 3/8 of it.", "Theo eats 1/4 and Ava eats 3/8 of it."},
        {"How much carpet covers this floor?", "How much carpet covers this floor?"},
        {"", ""},
    };
    for (const auto& [text, expected] : cases) {
        // All cases share this one assertion, so the input is added to the message to show which
        // one failed.
        EXPECT_EQ(shownBreaks(keepExpressionsTogether(text)), expected) << text;
    }
}

TEST(QuestionRules, EveryRuleGivesAQuestionAtEveryLevelAndSlot) {
    // The position in this array goes into the seed and the failure message, so reordering the
    // rules changes the random numbers each one is tested with.
    const QuestionRule rules[] = {additionQuestion, subtractionQuestion, multiplicationQuestion, divisionQuestion,
                                  mixBag1Question,  mixBag2Question,     decimalQuestion,        fractionQuestion,
                                  algebraQuestion,  measurementQuestion, rootsQuestion,          geometryQuestion,
                                  percentageQuestion, ratioQuestion,     exponentQuestion,       sequenceQuestion};
    for (std::size_t r = 0; r < std::size(rules); ++r) {
        for (int level = 1; level <= 10; ++level) {
            for (int slot = 0; slot < 15; ++slot) {
                // The seed depends only on rule, level and slot, so a failing combination can be
                // repeated on its own.
                Random rng(levelSeed(static_cast<int>(r), level, slot + 100));
                bool made = false;
                // A rule may return an empty optional for an unlucky draw, so it gets up to 400
                // tries. The generator lives outside this loop; reseeding it for each attempt
                // would repeat the same draw.
                for (int attempt = 0; attempt < 400 && !made; ++attempt) {
                    made = rules[r](level, slot, rng).has_value();
                }
                // EXPECT lets the loops go on after a failure, so one run reports every failing
                // combination out of 16 × 10 × 15 = 2400.
                EXPECT_TRUE(made) << "rule " << r << " level " << level << " slot " << slot;
            }
        }
    }
}

}  // namespace
