// Addition, subtraction, multiplication, division and the first mixed bag.

#include "Content/questions/rules/Rules.h"

namespace qvq {

namespace {

// Bounds of one operand at one level. The question functions keep tables of ten of these, one row
// per level, indexed by level - 1.
struct Range {
    std::int64_t lo;
    std::int64_t hi;
};

// Passes both bounds straight to the generator. Each call moves the level's random sequence on, so
// adding, removing or reordering draws changes the questions that follow.
std::int64_t draw(Random& rng, Range r) {
    return rng.range(r.lo, r.hi);
}

// Picks the question type of a slot from the types open at this level.
template <typename T>
T typeForSlot(const std::vector<T>& open, int slot) {
    // The choice uses no randomness: with three types open, slot 4 gets index 1. A retry of the
    // same slot therefore gets the same type with new numbers. The list must not be empty, or the
    // modulo divides by zero.
    return open[static_cast<std::size_t>(slot) % open.size()];
}

// ---- addition ----------------------------------------------------------------------------

enum class AddType { Plain, Story, MoreThan, SumOf, Missing, Three };

// Builds wrong answers from typical slips around the true sum. For 27 + 15 = 42 the near misses
// are 43, 41, 52 and 32, and taking away instead of adding gives 12. The list is raw: entries may
// repeat, and 3 + 4 yields -3 from s - 10.
std::vector<Rational> sumMistakes(std::int64_t a, std::int64_t b) {
    std::int64_t s = a + b;
    std::vector<Rational> w = {s + 1, s - 1, addWithoutCarry(a, b), s + 10, s - 10, swapLastDigits(s)};
    // Equal operands would only add a 0 here, so the subtraction slip is left out for them.
    if (a != b) {
        w.push_back(a > b ? a - b : b - a);
    }
    // A slip in the hundreds column needs a sum that has one; from 100 on, s - 100 cannot drop
    // below zero.
    if (s >= 100) {
        w.push_back(s + 100);
        w.push_back(s - 100);
    }
    if (s < 20) {
        w.push_back(s + 2);
        w.push_back(s - 2);
    }
    return w;
}

}  // namespace

// Level is 1-based and must lie in 1 to 10, because level - 1 indexes both range tables unchecked.
// An empty result means the drawn numbers do not suit the wording, and the caller is expected to
// try again with the same generator.
std::optional<Question> additionQuestion(int level, int slot, Random& rng) {
    static const Range first[] = {{1, 9},       {10, 40},     {10, 59},     {20, 89},     {100, 499},
                                  {100, 899},   {200, 999},   {1000, 4999}, {1000, 8999}, {10000, 49999}};
    static const Range second[] = {{1, 9},     {1, 9},       {10, 39},     {10, 89},     {10, 99},
                                   {100, 899}, {100, 999},   {100, 999},   {1000, 8999}, {1000, 9999}};
    // The order matters, since typeForSlot indexes this list by slot. An entry listed twice comes
    // up twice as often: from level 4 there are seven entries with Plain at 0 and 6, so slots 6
    // and 7 are both Plain.
    std::vector<AddType> open = {AddType::Plain, AddType::Story, AddType::MoreThan};
    if (level >= 2) {
        open.push_back(AddType::SumOf);
    }
    if (level >= 3) {
        open.push_back(AddType::Missing);
    }
    if (level >= 4) {
        open.push_back(AddType::Three);
        open.push_back(AddType::Plain);
    }
    const int i = level - 1;
    std::int64_t a = draw(rng, first[i]);
    std::int64_t b = draw(rng, second[i]);
    // The second range is often the smaller one, as at level 2 with 10 to 40 against 1 to 9.
    // Swapping half the time lets the small number come first too. The chance is asked before the
    // level is tested, so level 1 uses up that call as well.
    if (rng.chance(50) && level > 1) {
        std::swap(a, b);
    }
    const std::string sa = str(a);
    const std::string sb = str(b);

    switch (typeForSlot(open, slot)) {
        case AddType::Plain:
            return evaluateWithChoices("What is " + sa + " + " + sb + "?", add(num(a), num(b)), sumMistakes(a, b), rng);
        case AddType::Story: {
            // The story puts a before a plural noun, so a single item would read wrongly. The
            // other operand needs no check, as "gets 1 more" reads well.
            if (a < 2) {
                return std::nullopt;
            }
            const std::string& who = personName(rng);
            const std::string& what = countable(rng);
            return evaluateWithChoices(who + " has " + sa + " " + what + " and gets " + sb + " more. How many " + what +
                                           " does " + who + " have now?",
                                       add(num(a), num(b)), sumMistakes(a, b), rng);
        }
        case AddType::MoreThan:
            return evaluateWithChoices("What number is " + sb + " more than " + sa + "?", add(num(a), num(b)),
                                       sumMistakes(a, b), rng);
        case AddType::SumOf:
            return evaluateWithChoices("Find the sum of " + sa + " and " + sb + ".", add(num(a), num(b)),
                                       sumMistakes(a, b), rng);
        case AddType::Missing: {
            // The sum is printed and b is the unknown, so the slips are built around b. For 12 + ?
            // = 20 the answer is 8, and adding the two printed numbers gives 32.
            std::int64_t c = a + b;
            std::vector<Rational> w = {c + a, b + 1, b - 1, b + 10, b - 10, swapLastDigits(b),
                                       subtractWithoutBorrow(c, a)};
            return evaluateWithChoices("Find the missing number: " + sa + " + ? = " + str(c), sub(num(c), num(a)), w,
                                       rng);
        }
        case AddType::Three: {
            // The third addend comes from the previous level's second range, which keeps the
            // longer sum manageable: at level 4 it is drawn from 10 to 39. The condition keeps the
            // index from falling below 0.
            std::int64_t c = draw(rng, second[i > 0 ? i - 1 : 0]);
            std::int64_t s = a + b + c;
            // Besides near misses, a + b is the result of forgetting the last addend.
            std::vector<Rational> w = {s + 1,  s - 1,  s + 10, s - 10, addWithoutCarry(addWithoutCarry(a, b), c),
                                       a + b, swapLastDigits(s)};
            return evaluateWithChoices("What is " + sa + " + " + sb + " + " + str(c) + "?",
                                       add(add(num(a), num(b)), num(c)), w, rng);
        }
    }
    return std::nullopt;
}

// ---- subtraction -------------------------------------------------------------------------

namespace {

enum class SubType { Plain, Story, LessThan, Difference, MissingSubtrahend, MissingMinuend, HowMuchMore };

// Wrong answers for a - b, with a larger than b. For 400 - 167 = 233 they include 234, 232, 243
// and 223, then 567 from adding instead, and 333 and 133 from a slip in the hundreds.
std::vector<Rational> differenceMistakes(std::int64_t a, std::int64_t b) {
    std::int64_t d = a - b;
    std::vector<Rational> w = {d + 1, d - 1, subtractWithoutBorrow(a, b), d + 10, d - 10, swapLastDigits(d)};
    if (a + b < 1000000) {
        w.push_back(a + b);
    }
    if (d >= 100) {
        w.push_back(d + 100);
        w.push_back(d - 100);
    }
    if (d < 20) {
        w.push_back(d + 2);
        w.push_back(d - 2);
    }
    return w;
}

// Tells whether written subtraction of b from a needs a borrow, comparing digits from the right.
// Comparing the plain digits is enough because the loop stops at the first borrow, so no earlier
// one can have changed a column. 58 - 27 gives false; 305 - 42 gives true at the tens, where 0 is
// less than 4.
bool borrows(std::int64_t a, std::int64_t b) {
    while (b > 0) {
        if (a % 10 < b % 10) {
            return true;
        }
        a /= 10;
        b /= 10;
    }
    return false;
}

}  // namespace

// Draws both numbers, then refuses pairs that do not fit the level, instead of adjusting them.
// Many draws can fail, so callers must be ready to repeat the call. Level must lie in 1 to 10, as
// it indexes the tables.
std::optional<Question> subtractionQuestion(int level, int slot, Random& rng) {
    static const Range first[] = {{3, 10},     {10, 20},     {25, 99},     {30, 99},     {120, 999},
                                  {300, 999},  {300, 1000},  {1000, 9999}, {3000, 9999}, {10000, 99999}};
    static const Range second[] = {{1, 9},     {1, 9},       {10, 89},     {11, 89},     {10, 99},
                                   {100, 899}, {101, 899},   {100, 999},   {1000, 8999}, {1000, 49999}};
    std::vector<SubType> open = {SubType::Plain, SubType::Story, SubType::LessThan};
    if (level >= 2) {
        open.push_back(SubType::Difference);
    }
    if (level >= 3) {
        open.push_back(SubType::MissingSubtrahend);
        open.push_back(SubType::MissingMinuend);
    }
    // Plain is added a second time so that it keeps a larger share, two of eight entries, once the
    // list has grown.
    if (level >= 6) {
        open.push_back(SubType::HowMuchMore);
        open.push_back(SubType::Plain);
    }
    const int i = level - 1;
    std::int64_t a = draw(rng, first[i]);
    std::int64_t b = draw(rng, second[i]);
    if (level == 7) {
        // Taking away across zeros: 400 - 167, 1000 - 358.
        a = rng.chance(50) ? rng.range(2, 9) * 100 : 1000;
    }
    // This must follow the level 7 replacement, which can put a below b, as with 200 and 450.
    // Refusing equal numbers as well keeps every difference at 1 or more.
    if (b >= a) {
        return std::nullopt;
    }
    // Level 3 keeps to subtraction without borrowing; from level 4 it borrows.
    if ((level == 3 && borrows(a, b)) || (level >= 4 && level != 7 && !borrows(a, b))) {
        // Levels 1 and 2 take either kind. Level 3 accepts 58 - 27 and refuses 52 - 27, while
        // level 4 does the opposite. Level 7 is exempt, so 400 - 300 may pass although nothing is
        // borrowed.
        return std::nullopt;
    }
    std::int64_t d = a - b;
    const std::string sa = str(a);
    const std::string sb = str(b);

    switch (typeForSlot(open, slot)) {
        case SubType::Plain:
            return evaluateWithChoices("What is " + sa + " - " + sb + "?", sub(num(a), num(b)),
                                       differenceMistakes(a, b), rng);
        // No check for a single item is needed here: the smallest first number in the table is 3.
        case SubType::Story: {
            const std::string& who = personName(rng);
            const std::string& what = countable(rng);
            return evaluateWithChoices(who + " had " + sa + " " + what + " and gave away " + sb +
                                           ". How many " + what + " are left?",
                                       sub(num(a), num(b)), differenceMistakes(a, b), rng);
        }
        case SubType::LessThan:
            return evaluateWithChoices("What number is " + sb + " less than " + sa + "?", sub(num(a), num(b)),
                                       differenceMistakes(a, b), rng);
        case SubType::Difference:
            return evaluateWithChoices("What is the difference between " + sa + " and " + sb + "?",
                                       sub(num(a), num(b)), differenceMistakes(a, b), rng);
        // The unknown is b, found as a - d. For 50 - ? = 18 the answer is 32, and adding the
        // printed numbers gives the slip 68.
        case SubType::MissingSubtrahend: {
            std::vector<Rational> w = {a + d, b + 1, b - 1, b + 10, b - 10, swapLastDigits(b)};
            return evaluateWithChoices("Find the missing number: " + sa + " - ? = " + str(d), sub(num(a), num(d)), w,
                                       rng);
        }
        // The unknown is a, found by adding. For ? - 17 = 25 the answer is 42, and the typical
        // slip subtracts the printed numbers to get 8. The larger is put first so that this slip
        // is never negative.
        case SubType::MissingMinuend: {
            std::vector<Rational> w = {d > b ? d - b : b - d, a + 1, a - 1, a + 10, a - 10, swapLastDigits(a),
                                       addWithoutCarry(d, b)};
            return evaluateWithChoices("Find the missing number: ? - " + sb + " = " + str(d), add(num(d), num(b)), w,
                                       rng);
        }
        case SubType::HowMuchMore: {
            return evaluateWithChoices("A shop sold " + sa + " tickets on Saturday and " + sb +
                                           " on Sunday. How many more were sold on Saturday?",
                                       sub(num(a), num(b)), differenceMistakes(a, b), rng);
        }
    }
    return std::nullopt;
}

// ---- multiplication ----------------------------------------------------------------------

namespace {

enum class MulType { Plain, Groups, Times, Missing, Double, Product, Three };

// Adding or dropping one group gives the main slips: for 7 × 8 = 56 they are 63, 49, 64 and 48,
// with 15 from adding the factors.
std::vector<Rational> productMistakes(std::int64_t a, std::int64_t b) {
    std::int64_t p = a * b;
    std::vector<Rational> w = {p + a, p - a, p + b, p - b, a + b, p + 1, p - 1, p + 10, p - 10, swapLastDigits(p)};
    // The carry slip is built only when one factor has a single digit, and that factor is passed
    // second. With two longer factors, such as 12 × 15, it is left out.
    if (b < 10) {
        w.insert(w.begin(), multiplyWithoutCarry(a, b));
    } else if (a < 10) {
        w.insert(w.begin(), multiplyWithoutCarry(b, a));
    }
    // With a factor ending in zero, a zero is easily lost or added: 30 × 4 = 120 also offers 12
    // and 1200. The division is exact because the product is then a multiple of 10.
    if (b % 10 == 0 || a % 10 == 0) {
        w.insert(w.begin(), p / 10);
        w.insert(w.begin(), p * 10);
    }
    return w;
}

}  // namespace

// Two factors are drawn from the level's row, some levels then replace one, and only after that
// are they swapped, multiplied and turned into text. Level must lie in 1 to 10. Double and Three
// ignore these factors and draw their own.
std::optional<Question> multiplicationQuestion(int level, int slot, Random& rng) {
    static const Range first[] = {{2, 10},   {2, 5},   {2, 10},    {2, 12},    {11, 50},
                                  {20, 99},  {11, 30}, {100, 499}, {100, 999}, {1000, 9999}};
    static const Range second[] = {{1, 10}, {1, 10},  {2, 10},  {2, 12},  {2, 9},
                                   {3, 9},  {11, 20}, {2, 9},   {11, 60}, {2, 9}};
    std::vector<MulType> open = {MulType::Plain, MulType::Groups, MulType::Times};
    if (level <= 2) {
        open.push_back(MulType::Double);
    }
    if (level >= 3) {
        open.push_back(MulType::Missing);
    }
    if (level >= 5) {
        open.push_back(MulType::Product);
    }
    if (level >= 8) {
        open.push_back(MulType::Three);
    }
    const int i = level - 1;
    std::int64_t a = draw(rng, first[i]);
    std::int64_t b = draw(rng, second[i]);
    if (level == 1) {
        // Level 1 keeps to the tables of 2, 5 and 10. The pick replaces the number drawn above,
        // but that draw has still moved the generator on.
        static const std::vector<std::int64_t> easy = {2, 5, 10};
        a = rng.pick(easy);
    }
    // Some level 6 questions multiply by a round number, such as 34 × 100. This has to come before
    // the swap and the product, which both use the final b.
    if (level == 6 && rng.chance(40)) {
        b = rng.chance(50) ? 10 : 100;
    }
    if (rng.chance(50)) {
        std::swap(a, b);
    }
    std::int64_t p = a * b;
    const std::string sa = str(a);
    const std::string sb = str(b);

    switch (typeForSlot(open, slot)) {
        case MulType::Plain:
            return evaluateWithChoices("What is " + sa + " \xC3\x97 " + sb + "?", mul(num(a), num(b)),
                                       productMistakes(a, b), rng);
        case MulType::Groups: {
            // Both numbers stand before plural nouns, so 1 is refused on either side. The second
            // range starts at 1 on levels 1 and 2, and the swap can move that 1 to a.
            if (a < 2 || b < 2) {
                return std::nullopt;
            }
            const std::string& what = countable(rng);
            return evaluateWithChoices("There are " + sa + " bags with " + sb + " " + what + " in each. How many " +
                                           what + " are there in all?",
                                       mul(num(a), num(b)), productMistakes(a, b), rng);
        }
        case MulType::Times:
            return evaluateWithChoices("Multiply " + sa + " by " + sb + ".", mul(num(a), num(b)),
                                       productMistakes(a, b), rng);
        // The unknown is b, found by dividing the product by a. For 6 × ? = 42 the answer is 7,
        // and subtracting gives the slip 36.
        case MulType::Missing: {
            if (a < 2) {
                return std::nullopt;
            }
            std::vector<Rational> w = {p - a, b + 1, b - 1, b + 2, b - 2, b * 10, swapLastDigits(b)};
            return evaluateWithChoices("Find the missing number: " + sa + " \xC3\x97 ? = " + str(p),
                                       div(num(p), num(a)), w, rng);
        }
        // Open on levels 1 and 2 only, with larger numbers on level 2. For double 7 the slips
        // include 9, from adding two, and 21, from tripling.
        case MulType::Double: {
            std::int64_t x = rng.range(level == 1 ? 2 : 6, level == 1 ? 10 : 25);
            std::vector<Rational> w = {x + 2, x * 2 + 1, x * 2 - 1, x * 2 + 2, x * 2 - 2, x * 3};
            // The 2 is wrapped in hidden and not num because the wording never shows it. The
            // values passed to num in these questions are all printed in the text.
            return evaluateWithChoices("What is double " + str(x) + "?", mul(hidden(2), num(x)), w, rng);
        }
        case MulType::Product:
            return evaluateWithChoices("What is the product of " + sa + " and " + sb + "?", mul(num(a), num(b)),
                                       productMistakes(a, b), rng);
        // Uses three small factors of its own, since the level's large pair would be too much with
        // a third. For 3 × 4 × 5 = 60 the first slip is 17, from adding the last number instead of
        // multiplying.
        case MulType::Three: {
            std::int64_t x = rng.range(2, 9);
            std::int64_t y = rng.range(2, 9);
            std::int64_t z = rng.range(2, level >= 10 ? 12 : 9);
            std::int64_t r = x * y * z;
            std::vector<Rational> w = {x * y + z, r + x * y, r - x * y, r + 10, r - 10, swapLastDigits(r),
                                       x * y * (z + 1)};
            return evaluateWithChoices("What is " + str(x) + " \xC3\x97 " + str(y) + " \xC3\x97 " + str(z) + "?",
                                       mul(mul(num(x), num(y)), num(z)), w, rng);
        }
    }
    return std::nullopt;
}

// ---- division ------------------------------------------------------------------------------

namespace {

enum class DivType { Plain, Share, Groups, Missing, Half, Remainder };

// Expects a to be an exact multiple of b, and b not to be 0. The slips are near misses, a factor
// of ten, and a - b from subtracting.
std::vector<Rational> quotientMistakes(std::int64_t a, std::int64_t b) {
    std::int64_t q = a / b;
    std::vector<Rational> w = {q + 1, q - 1, q * 10, swapLastDigits(q), q + 10, q - 10, a - b};
    // Uses the neighbouring times tables: for 24 ÷ 4 = 6, dividing by 3 gives 8, while 5 does not
    // divide 24 and is skipped. Divisors below 2 are passed over, which avoids dividing by zero or
    // offering a itself.
    for (std::int64_t d : {b - 1, b + 1}) {
        if (d > 1 && a % d == 0 && a / d != q) {
            w.insert(w.begin(), a / d);
        }
    }
    if (q < 20) {
        w.push_back(q + 2);
        w.push_back(q - 2);
    }
    return w;
}

}  // namespace

// Works backwards: divisor and quotient are drawn and the dividend is their product, so every
// division comes out whole. 6 and 7 give 42 ÷ 6. Level must lie in 1 to 10.
std::optional<Question> divisionQuestion(int level, int slot, Random& rng) {
    static const Range divisor[] = {{2, 10}, {2, 5},  {2, 10},  {2, 12},  {2, 9},
                                    {2, 9},  {3, 9},  {11, 25}, {12, 50}, {13, 99}};
    static const Range quotient[] = {{1, 10},  {1, 10}, {2, 10}, {2, 12},   {11, 30},
                                     {20, 120}, {12, 99}, {5, 40}, {20, 200}, {50, 400}};
    std::vector<DivType> open = {DivType::Plain, DivType::Share, DivType::Groups};
    if (level <= 2) {
        open.push_back(DivType::Half);
    }
    if (level >= 3) {
        open.push_back(DivType::Missing);
    }
    if (level >= 7) {
        open.push_back(DivType::Remainder);
    }
    const int i = level - 1;
    std::int64_t b = draw(rng, divisor[i]);
    std::int64_t q = draw(rng, quotient[i]);
    if (level == 1) {
        static const std::vector<std::int64_t> easy = {2, 5, 10};
        b = rng.pick(easy);
    }
    // Some level 7 questions divide by 10 or 100, as in 5700 ÷ 100. The divisor must be settled
    // before the dividend is computed below, or the division would no longer be exact.
    if (level == 7 && rng.chance(40)) {
        b = rng.chance(50) ? 10 : 100;
    }
    std::int64_t a = b * q;
    const std::string sa = str(a);
    const std::string sb = str(b);

    switch (typeForSlot(open, slot)) {
        case DivType::Plain:
            return evaluateWithChoices("What is " + sa + " \xC3\xB7 " + sb + "?", div(num(a), num(b)),
                                       quotientMistakes(a, b), rng);
        case DivType::Share: {
            // Refuses stories in which each friend gets a single item. This concerns levels 1 and
            // 2, where the quotient range starts at 1.
            if (q < 2) {
                return std::nullopt;
            }
            const std::string& who = personName(rng);
            const std::string& what = countable(rng);
            return evaluateWithChoices(who + " shares " + sa + " " + what + " equally among " + sb +
                                           " friends. How many " + what + " does each friend get?",
                                       div(num(a), num(b)), quotientMistakes(a, b), rng);
        }
        case DivType::Groups:
            return evaluateWithChoices("How many groups of " + sb + " are there in " + sa + "?", div(num(a), num(b)),
                                       quotientMistakes(a, b), rng);
        // The unknown is the dividend, found by multiplying. For ? ÷ 4 = 9 the answer is 36;
        // adding gives 13 and subtracting gives 5. The subtraction slip is used only when it is
        // positive.
        case DivType::Missing: {
            std::vector<Rational> w = {q + b, a + b, a - b, a + 1, a - 1, a + 10, swapLastDigits(a)};
            if (q > b) {
                w.insert(w.begin(), q - b);
            }
            return evaluateWithChoices("Find the missing number: ? \xC3\xB7 " + sb + " = " + str(q),
                                       mul(num(q), num(b)), w, rng);
        }
        case DivType::Half: {
            // The half is drawn first and then doubled, so the number shown is always even and its
            // half whole.
            std::int64_t x = rng.range(level == 1 ? 1 : 6, level == 1 ? 10 : 30) * 2;
            std::int64_t h = x / 2;
            std::vector<Rational> w = {x * 2, h + 1, h - 1, h + 2, h - 2, x - 2};
            return evaluateWithChoices("What is half of " + str(x) + "?", div(num(x), hidden(2)), w, rng);
        }
        case DivType::Remainder: {
            // A remainder from 1 to b - 1 is added to the exact multiple, so it is never 0 and
            // always below the divisor. With b = 7, q = 12 and r = 5 the question shows 89; the
            // quotient 12 and the gap 7 - 5 = 2 are among the slips.
            std::int64_t r = rng.range(1, b - 1);
            std::int64_t n = a + r;
            std::vector<Rational> w = {q, b - r, r + 1, r - 1, r + 2};
            return evaluateWithChoices("What is the remainder when " + str(n) + " is divided by " + sb + "?",
                                       mod(num(n), num(b)), w, rng, {}, {.allowNegative = false, .wholeOnly = true});
        }
    }
    return std::nullopt;
}

// ---- mixed bag 1 ---------------------------------------------------------------------------

namespace {

enum class MixType { OrderAddMul, OrderSubDiv, Brackets, TwoStep, Change };

// Questions with two operations. The type comes from slot / 5 because mixBag1Question sends only
// every fifth slot down each of its paths here; the plain slot would skip through the list.
std::optional<Question> mixedArithmetic(int level, int slot, Random& rng) {
    std::vector<MixType> open = {MixType::TwoStep, MixType::Change};
    if (level >= 3) {
        open.push_back(MixType::OrderAddMul);
    }
    if (level >= 5) {
        open.push_back(MixType::Brackets);
        open.push_back(MixType::OrderSubDiv);
    }
    // Upper bound for most operands: 9 up to level 4, 12 up to level 7, then 20.
    const std::int64_t top = level <= 4 ? 9 : level <= 7 ? 12 : 20;
    switch (typeForSlot(open, slot / 5)) {
        case MixType::OrderAddMul: {
            std::int64_t a = rng.range(2, top * 2);
            std::int64_t b = rng.range(2, top);
            std::int64_t c = rng.range(2, 9);
            std::int64_t r = a + b * c;
            std::vector<Rational> w = {(a + b) * c, r + 1, r - 1, r + c, a * b + c};
            // Both orders are asked, each with its own trap. 3 + 4 × 5 is 23, and working left to
            // right gives 35. In 4 × 5 + 3 left to right is correct, so the trap there is adding
            // first: 4 × 8 = 32.
            if (rng.chance(50)) {
                return evaluateWithChoices("What is " + str(a) + " + " + str(b) + " \xC3\x97 " + str(c) + "?",
                                           add(num(a), mul(num(b), num(c))), w, rng);
            }
            return evaluateWithChoices("What is " + str(b) + " \xC3\x97 " + str(c) + " + " + str(a) + "?",
                                       add(mul(num(b), num(c)), num(a)), {b * (c + a), r + 1, r - 1, r + 10, r - b},
                                       rng);
        }
        case MixType::OrderSubDiv: {
            std::int64_t c = rng.range(2, 9);
            std::int64_t q = rng.range(2, top);
            // Building b as c * q makes the inner division whole, and a is drawn above q so the
            // result stays positive. With c = 4, q = 6 and a = 36 the question is 36 - 24 ÷ 4 =
            // 30.
            std::int64_t b = c * q;
            std::int64_t a = q + rng.range(5, top * 3);
            std::int64_t r = a - q;
            std::vector<Rational> w = {r + 1, r - 1, r + c, a - b, r - 10};
            // The left-to-right slip counts only when it is a positive whole number: (36 - 24) ÷ 4
            // = 3 qualifies.
            if ((a - b) > 0 && (a - b) % c == 0) {
                w.insert(w.begin(), (a - b) / c);
            }
            return evaluateWithChoices("What is " + str(a) + " - " + str(b) + " \xC3\xB7 " + str(c) + "?",
                                       sub(num(a), div(num(b), num(c))), w, rng);
        }
        case MixType::Brackets: {
            std::int64_t a = rng.range(2, top);
            std::int64_t b = rng.range(2, top);
            std::int64_t c = rng.range(2, 9);
            std::int64_t r = (a + b) * c;
            // The first two slips ignore the brackets or multiply only one term: for (3 + 4) × 5 =
            // 35 they are 23 and 19.
            std::vector<Rational> w = {a + b * c, a * c + b, r + c, r - c, r + 10};
            return evaluateWithChoices("What is (" + str(a) + " + " + str(b) + ") \xC3\x97 " + str(c) + "?",
                                       mul(add(num(a), num(b)), num(c)), w, rng);
        }
        case MixType::TwoStep: {
            std::int64_t packs = rng.range(2, level <= 3 ? 5 : 9);
            std::int64_t each = rng.range(level <= 3 ? 2 : 4, level <= 3 ? 6 : top);
            std::int64_t total = packs * each;
            // Fewer items are given away than were bought, so at least one is left. For 3 packs of
            // 5 with 4 given away the answer is 11; 15 forgets the second step and 4 adds the
            // packs instead of multiplying.
            std::int64_t given = rng.range(1, total - 1);
            std::int64_t r = total - given;
            const std::string& who = personName(rng);
            const std::string& what = countable(rng);
            std::vector<Rational> w = {total + given, total, packs + each - given, r + 1, r - 1, r + each};
            return evaluateWithChoices(who + " buys " + str(packs) + " packs of " + str(each) + " " + what +
                                           " and gives away " + str(given) + ". How many " + what + " are left?",
                                       sub(mul(num(packs), num(each)), num(given)), w, rng);
        }
        case MixType::Change: {
            std::int64_t price = rng.range(2, level <= 3 ? 9 : 45);
            std::int64_t count = rng.range(2, level <= 3 ? 4 : 6);
            std::int64_t cost = price * count;
            // Picks the smallest of the four amounts that covers the cost, which is at most 45 × 6
            // = 270. Three pencils at $7 cost 21, so 50 is paid and 29 comes back.
            std::int64_t paid = cost <= 20 ? 20 : cost <= 50 ? 50 : cost <= 100 ? 100 : 500;
            // An exact payment would leave no change to ask for, so it is doubled: a cost of 50 is
            // paid with 100.
            if (paid == cost) {
                paid *= 2;
            }
            std::int64_t r = paid - cost;
            std::vector<Rational> w = {cost, paid - price, r + price, r + 1, r - 1, r + 10};
            return evaluateWithChoices(str(count) + " pencils cost $" + str(price) + " each. How much change do you get from $" +
                                           str(paid) + "?",
                                       sub(num(paid), mul(num(count), num(price))), w, rng,
                                       {.style = AnswerStyle::Number, .places = -1, .prefix = "$", .suffix = ""});
        }
    }
    return std::nullopt;
}

}  // namespace

// Deals the slots out in turn, so each group of five mixes the operations. Passing slot / 5 +
// level as the inner slot changes the question type from group to group and shifts the start with
// the level: at level 2, slots 0, 5 and 10 ask for addition types 2, 3 and 4.
std::optional<Question> mixBag1Question(int level, int slot, Random& rng) {
    switch (slot % 5) {
        case 0:
            return additionQuestion(level, slot / 5 + level, rng);
        case 1:
            return subtractionQuestion(level, slot / 5 + level, rng);
        case 2:
            return multiplicationQuestion(level, slot / 5 + level, rng);
        case 3:
            // From level 6 a second mixed question replaces plain division. The added 5 moves it
            // one type ahead of the default case in the same group: slot 3 gives index 1 while
            // slot 4 gives index 0.
            return level >= 6 ? mixedArithmetic(level, slot + 5, rng) : divisionQuestion(level, slot / 5 + level, rng);
        default:
            return mixedArithmetic(level, slot, rng);
    }
}

}  // namespace qvq
