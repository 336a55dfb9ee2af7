// Checks of the question banks in the generated resource tree: every file the game reads has
// the expected shape, its texts fit the quiz and its fonts, its pictures exist in every
// bucket, and every answer is worked out again here, independently of the rules, from the
// question's own description (the expression, equation, sequence or picture behind it).

#include <ft2build.h>
#include FT_FREETYPE_H
#include <gtest/gtest.h>
#include <rapidjson/document.h>
#include <rapidjson/error/en.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Content/questions/rules/Bank.h"

#include "support/TempDir.h"

namespace qvq {
// Readable failure messages.
inline void PrintTo(const Rational& r, std::ostream* os) {
    *os << r.debugString();
}
}  // namespace qvq

namespace {

using qvq::AnswerFormat;
using qvq::AnswerStyle;
using qvq::Expr;
using qvq::Kind;
using qvq::Question;
using qvq::Rational;
using qvq::Value;

// The build's resource tree. The file tests read from it, while the answer tests work on banks
// generated in memory; FilesHoldExactlyWhatTheRulesGenerate ties the two together.
const std::string kResources = QV_RESOURCES_DIR;

// Takes zero-based indices and prints one-based numbers: level 2, index 4 reads "level 3 question
// 5".
std::string where(int chapter, int level, int index) {
    return qvq::bankFileName(chapter) + " level " + std::to_string(level + 1) + " question " +
           std::to_string(index + 1);
}

// The banks, generated once for the whole test program.
const std::vector<qvq::ChapterBank>& banks() {
    // A function-local static, so generation runs at the first call and later tests reuse the
    // result. It is indexed by chapter, then level, then question, and stays const because the
    // tests share it.
    static const std::vector<qvq::ChapterBank> all = [] {
        std::vector<qvq::ChapterBank> v;
        for (int c = 0; c < qvq::kChapterCount; ++c) {
            v.push_back(qvq::generateChapter(c));
        }
        return v;
    }();
    return all;
}

// Calls f with the chapter, level and question index and the question itself. An ASSERT inside f
// returns from f alone, so the walk goes on to the next question and one run can report several
// broken ones.
template <typename F>
void forEachQuestion(F&& f) {
    for (int c = 0; c < qvq::kChapterCount; ++c) {
        for (int l = 0; l < qvq::kLevelCount; ++l) {
            const auto& level = banks()[static_cast<std::size_t>(c)][static_cast<std::size_t>(l)];
            for (std::size_t i = 0; i < level.size(); ++i) {
                f(c, l, static_cast<int>(i), level[i]);
            }
        }
    }
}

// ---- reading answers back ---------------------------------------------------------------

std::optional<std::int64_t> parseInt(const std::string& s) {
    // Fifteen characters at most keep the value far below the 64-bit limit, so the loop cannot
    // overflow. A longer text is refused rather than cut.
    if (s.empty() || s.size() > 15) {
        return std::nullopt;
    }
    std::size_t i = s[0] == '-' ? 1 : 0;
    // A lone minus sign has no digits to read.
    if (i == s.size()) {
        return std::nullopt;
    }
    std::int64_t v = 0;
    for (; i < s.size(); ++i) {
        if (s[i] < '0' || s[i] > '9') {
            return std::nullopt;
        }
        v = v * 10 + (s[i] - '0');
    }
    return s[0] == '-' ? -v : v;
}

// "12", "-0.75"; `places` receives the number of digits after the point.
std::optional<Rational> parseDecimal(const std::string& s, int* places = nullptr) {
    std::size_t dot = s.find('.');
    if (dot == std::string::npos) {
        if (places) {
            *places = 0;
        }
        // Without a point the text has to be a plain whole number, sign included.
        auto v = parseInt(s);
        return v ? std::optional<Rational>(Rational(*v)) : std::nullopt;
    }
    std::string whole = s.substr(0, dot);
    std::string frac = s.substr(dot + 1);
    // The digits are checked here because parseInt would take a sign, and "1.-5" must not pass. A
    // text ending in its point, such as "5.", is refused too.
    if (frac.empty() || frac.find_first_not_of("0123456789") != std::string::npos) {
        return std::nullopt;
    }
    // The sign is set aside and put back at the end, because the whole part of "-0.75" is a zero
    // that cannot carry it. The parts give 0 + 75/100, which is then negated. Adding the fraction
    // to a negative whole part would also go wrong: -2 + 0.5 is not -2.5.
    bool negative = !whole.empty() && whole[0] == '-';
    auto w = parseInt(negative ? whole.substr(1) : whole);
    auto f = parseInt(frac);
    // Nine decimals at most keep scale within 1,000,000,000. An empty whole part, as in ".5", has
    // already failed in parseInt.
    if (!w || !f || frac.size() > 9) {
        return std::nullopt;
    }
    std::int64_t scale = 1;
    for (std::size_t i = 0; i < frac.size(); ++i) {
        scale *= 10;
    }
    if (places) {
        *places = static_cast<int>(frac.size());
    }
    Rational v = Rational(*w) + Rational(*f, scale);
    return negative ? -v : v;
}

// "3/4", "-7/2", "5"; `reduced` tells whether a fraction was written in lowest terms.
std::optional<Rational> parseFraction(const std::string& s, bool* reduced = nullptr) {
    std::size_t slash = s.find('/');
    if (slash == std::string::npos) {
        // A whole number has nothing to cancel, so it counts as reduced.
        auto v = parseInt(s);
        if (reduced) {
            *reduced = true;
        }
        return v ? std::optional<Rational>(Rational(*v)) : std::nullopt;
    }
    auto n = parseInt(s.substr(0, slash));
    auto d = parseInt(s.substr(slash + 1));
    // Only the numerator may carry a sign; a zero or negative denominator makes the text
    // malformed.
    if (!n || !d || *d <= 0) {
        return std::nullopt;
    }
    // Judged on the two integers as they were written: 4/6 shares the factor 2, and 6/1 should
    // have been written 6, so both report false. The value is still returned, and the caller
    // decides whether the form matters.
    if (reduced) {
        *reduced = qvq::gcd64(*n, *d) == 1 && *d != 1;
    }
    return Rational(*n, *d);
}

// Keeps empty pieces, so "3::4" gives "3", "" and "4", and parseInt then refuses the middle one.
// The result has at least one piece, the whole text when sep does not occur. sep must not be
// empty, or start would never move forward.
std::vector<std::string> split(const std::string& s, const std::string& sep) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (true) {
        std::size_t at = s.find(sep, start);
        out.push_back(s.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos) {
            return out;
        }
        start = at + sep.size();
    }
}

// The value an answer text states, read in the question's answer format; nothing when the
// text is not a well-formed answer of that format.
std::optional<Value> readAnswer(const std::string& text, const AnswerFormat& f) {
    // The length is compared first, so that prefix and suffix cannot claim the same characters and
    // the subtraction below cannot wrap around.
    if (text.size() < f.prefix.size() + f.suffix.size() || text.compare(0, f.prefix.size(), f.prefix) != 0 ||
        text.compare(text.size() - f.suffix.size(), f.suffix.size(), f.suffix) != 0) {
        return std::nullopt;
    }
    const std::string body = text.substr(f.prefix.size(), text.size() - f.prefix.size() - f.suffix.size());
    switch (f.style) {
        case AnswerStyle::Number: {
            int places = 0;
            auto v = parseDecimal(body, &places);
            // A negative f.places accepts any number of decimals. Otherwise the count has to match
            // exactly: with two places "0.50" is read and "0.5" is refused.
            if (!v || (f.places >= 0 && places != f.places && !(f.places == 0 && places == 0))) {
                return std::nullopt;
            }
            return Value{*v};
        }
        case AnswerStyle::Fraction: {
            bool reduced = true;
            auto v = parseFraction(body, &reduced);
            if (!v || !reduced) {
                return std::nullopt;  // an answer written as 4/6 or 6/1
            }
            return Value{*v};
        }
        case AnswerStyle::Mixed: {
            // The sign belongs to the whole mixed number and is applied last: "-1 1/2" is read as
            // 1 + 1/2 = 3/2 and then negated to -3/2. Reading the parts with the sign on would
            // give -1 + 1/2.
            bool negative = !body.empty() && body[0] == '-';
            std::string b = negative ? body.substr(1) : body;
            std::size_t space = b.find(' ');
            Rational whole(0);
            std::string part = b;
            if (space != std::string::npos) {
                auto w = parseInt(b.substr(0, space));
                // A zero whole part is malformed: "0 1/2" should be written "1/2".
                if (!w || *w <= 0) {
                    return std::nullopt;
                }
                whole = Rational(*w);
                part = b.substr(space + 1);
                // After a whole part and a space there has to be a fraction, so "1 2" is refused.
                if (part.find('/') == std::string::npos) {
                    return std::nullopt;
                }
            }
            bool reduced = true;
            auto v = parseFraction(part, &reduced);
            // The leading sign is already off, so a second one, as in "1 -1/2", makes the text
            // malformed.
            if (!v || !reduced || v->isNegative()) {
                return std::nullopt;
            }
            // Tested only where a slash was written: "7/2" is refused and "3 1/2" is read, while a
            // plain "5" stays a valid answer.
            if (part.find('/') != std::string::npos && *v >= Rational(1)) {
                return std::nullopt;  // improper where a mixed number belongs
            }
            Rational r = whole + *v;
            return Value{negative ? -r : r};
        }
        // The parts are kept as written, without cancelling. sameClaim compares them as
        // proportions, and the simplest-form check needs the original numbers to tell 4:6 from
        // 2:3.
        case AnswerStyle::Ratio: {
            Value v;
            for (const std::string& p : split(body, ":")) {
                auto n = parseInt(p);
                if (!n || *n <= 0) {
                    return std::nullopt;
                }
                v.push_back(Rational(*n));
            }
            return v.size() >= 2 ? std::optional<Value>(v) : std::nullopt;
        }
        // Both numbers stay in the order they were written; sameClaim is what ignores the order.
        case AnswerStyle::Pair: {
            auto parts = split(body, " and ");
            if (parts.size() != 2) {
                return std::nullopt;
            }
            auto a = parseInt(parts[0]);
            auto b = parseInt(parts[1]);
            if (!a || !b) {
                return std::nullopt;
            }
            return Value{Rational(*a), Rational(*b)};
        }
        // Twelve-hour clock times with two-digit minutes: "3:05" is read, while "3:5", "0:30" and
        // "15:00" are refused.
        case AnswerStyle::Time: {
            auto parts = split(body, ":");
            if (parts.size() != 2 || parts[1].size() != 2) {
                return std::nullopt;
            }
            auto h = parseInt(parts[0]);
            auto m = parseInt(parts[1]);
            if (!h || !m || *h < 1 || *h > 12 || *m < 0 || *m > 59) {
                return std::nullopt;
            }
            return Value{Rational(*h), Rational(*m)};
        }
        // What is left between prefix and suffix is a coefficient. With a suffix of "x", the text
        // "x" has an empty body and means 1, "-x" means -1 and "4x" means 4. Written-out 0, 1 and
        // -1 are refused, since "1x" is not how a term is written.
        case AnswerStyle::Term: {
            if (body.empty()) {
                return Value{Rational(1)};
            }
            if (body == "-") {
                return Value{Rational(-1)};
            }
            auto c = parseInt(body);
            if (!c || *c == 0 || *c == 1 || *c == -1) {
                return std::nullopt;
            }
            return Value{Rational(*c)};
        }
    }
    return std::nullopt;
}

// Two answers that claim the same thing.
bool sameClaim(const Value& a, const Value& b, AnswerStyle style) {
    if (a.size() != b.size()) {
        return false;
    }
    // Cross-multiplied against the first part, so no division is needed: 2:3 and 4:6 give 2 * 6 =
    // 3 * 4 and claim the same. Parts read by readAnswer are positive; a zero first part on both
    // sides would make unlike ratios look equal.
    if (style == AnswerStyle::Ratio) {
        for (std::size_t i = 1; i < a.size(); ++i) {
            if (a[0] * b[i] != a[i] * b[0]) {
                return false;
            }
        }
        return true;
    }
    // "3 and 5" and "5 and 3" name the same two numbers, so copies are sorted before they are
    // compared.
    if (style == AnswerStyle::Pair) {
        Value x = a, y = b;
        std::sort(x.begin(), x.end());
        std::sort(y.begin(), y.end());
        return x == y;
    }
    return a == b;
}

// ---- solving again ------------------------------------------------------------------------

// Whole k-th root of n, or nothing.
std::optional<std::int64_t> wholeRoot(std::int64_t n, int k) {
    // An even root of a negative number does not exist. An odd one is taken from the positive
    // number and negated: the cube root of -8 is -2.
    if (n < 0) {
        if (k % 2 == 0) {
            return std::nullopt;
        }
        auto r = wholeRoot(-n, k);
        return r ? std::optional<std::int64_t>(-*r) : std::nullopt;
    }
    // Tries 0, 1, 2 and so on until the power reaches or passes n. For the square root of 30 it
    // passes 25 and stops at 36 without a result. k has to be at least 1, since with k = 0 the
    // power stays 1 and the search need not end; the callers use 2 and 3.
    for (std::int64_t r = 0;; ++r) {
        std::int64_t p = 1;
        for (int i = 0; i < k; ++i) {
            p *= r;
        }
        if (p == n) {
            return r;
        }
        if (p > n) {
            return std::nullopt;
        }
    }
}

// Works the tree out from the leaves up in exact fractions, so there is no rounding. A missing
// value anywhere below makes the whole expression empty, which the answer test reports as a
// failure.
std::optional<Rational> solveExpr(const Expr& e) {
    using Op = Expr::Op;
    if (e.op == Op::Num || e.op == Op::Var) {
        return e.value;
    }
    std::vector<Rational> a;
    for (const Expr& x : e.args) {
        auto v = solveExpr(x);
        if (!v) {
            return std::nullopt;
        }
        a.push_back(*v);
    }
    // A node with the wrong number of operands gives no value, instead of reading past the end of
    // a.
    auto arity = [&](std::size_t n) { return a.size() == n; };
    switch (e.op) {
        case Op::Add:
            return arity(2) ? std::optional<Rational>(a[0] + a[1]) : std::nullopt;
        case Op::Sub:
            return arity(2) ? std::optional<Rational>(a[0] - a[1]) : std::nullopt;
        case Op::Mul:
            return arity(2) ? std::optional<Rational>(a[0] * a[1]) : std::nullopt;
        case Op::Div:
            if (!arity(2) || a[1] == Rational(0)) {
                return std::nullopt;
            }
            return a[0] / a[1];
        case Op::PercentOf:
            // 15 and 80 give 15 * 80 / 100 = 12. The product is the same in either order, so it
            // does not matter here which operand is the percentage.
            return arity(2) ? std::optional<Rational>(a[0] * a[1] / Rational(100)) : std::nullopt;
        case Op::Mod: {
            // Restricted to whole numbers with a dividend of zero or more and a positive divisor,
            // where % is the remainder taught at school: 17 and 5 give 2. For a negative dividend
            // C++ would return a negative remainder.
            if (!arity(2) || !a[0].isInteger() || !a[1].isInteger() || a[1].num() <= 0 || a[0].isNegative()) {
                return std::nullopt;
            }
            return Rational(a[0].num() % a[1].num());
        }
        case Op::Pow: {
            // Whole exponents from -30 to 30 only, which bounds the repeated multiplication below.
            if (!arity(2) || !a[1].isInteger() || std::llabs(a[1].num()) > 30) {
                return std::nullopt;
            }
            Rational r(1);
            for (std::int64_t i = 0; i < std::llabs(a[1].num()); ++i) {
                r = r * a[0];
            }
            // A negative exponent is computed as the positive power and then inverted: 2 to the -3
            // becomes 8, then 1/8. Zero to a negative power would divide by zero and has no value.
            // An exponent of 0 skips the loop and leaves 1.
            if (a[1].isNegative()) {
                if (r == Rational(0)) {
                    return std::nullopt;
                }
                r = Rational(1) / r;
            }
            return r;
        }
        case Op::SquareRoot:
        case Op::CubeRoot: {
            int k = e.op == Op::SquareRoot ? 2 : 3;
            if (!arity(1)) {
                return std::nullopt;
            }
            // Numerator and denominator are rooted separately: 9/16 gives 3 and 4, so 3/4. If
            // either has no whole root, there is no exact answer.
            auto n = wholeRoot(a[0].num(), k);
            auto d = wholeRoot(a[0].den(), k);
            if (!n || !d) {
                return std::nullopt;  // not an exact root: no clean answer
            }
            return Rational(*n, *d);
        }
        default:
            return std::nullopt;
    }
}

// The next terms of a sequence from the terms shown, if they follow the stated rule.
std::optional<Rational> sequenceTerm(int rule, int ask, const std::vector<std::optional<Rational>>& shown) {
    // Pairs each known term with its position, so that the formulas below can allow for the gap
    // where the asked term is blank.
    std::vector<std::pair<int, Rational>> known;
    for (std::size_t i = 0; i < shown.size(); ++i) {
        if (shown[i]) {
            known.emplace_back(static_cast<int>(i), *shown[i]);
        }
    }
    // A line or a ratio is fixed by two terms, which leaves a third to test it. A parabola takes
    // all three, so only a fourth known term puts that rule to the test.
    if (known.size() < 3) {
        return std::nullopt;
    }
    // A formula t(i) through the first known terms, checked against all of them.
    std::function<std::optional<Rational>(int)> formula;
    switch (rule) {
        case 0: {  // constant difference
            // Named copies, not structured bindings: the formula captures them.
            const int i0 = known[0].first, i1 = known[1].first;
            const Rational t0 = known[0].second, t1 = known[1].second;
            // Divided by the distance between positions, because the blank may lie between the two
            // terms. For 5, ?, 11, 14 the first known terms stand at 0 and 2, so d = 6 / 2 = 3 and
            // the blank is 8.
            Rational d = (t1 - t0) / Rational(i1 - i0);
            // Captured by value, because the formula is called after the switch, when the locals
            // of this case no longer exist.
            formula = [=](int i) { return std::optional<Rational>(t0 + d * Rational(i - i0)); };
            break;
        }
        case 1: {  // constant ratio between neighbours
            // The ratio is taken from the terms at positions 0 and 1, so neither of them can be
            // the one asked for. A first term of zero has no ratio to its neighbour.
            if (known[0].first != 0 || known[1].first != 1 || known[0].second == Rational(0)) {
                return std::nullopt;
            }
            Rational t0 = known[0].second;
            Rational r = known[1].second / t0;
            // Multiplies forward from the first term: 3, 6, 12 gives r = 2, and position 3 is 3 *
            // 2 * 2 * 2 = 24.
            formula = [=](int i) {
                Rational v = t0;
                for (int k = 0; k < i; ++k) {
                    v = v * r;
                }
                return std::optional<Rational>(v);
            };
            break;
        }
        case 2: {  // constant second difference: the parabola through three known terms
            const int x0 = known[0].first, x1 = known[1].first, x2 = known[2].first;
            const Rational y0 = known[0].second, y1 = known[1].second, y2 = known[2].second;
            // Lagrange interpolation: each weight is 1 at its own position and 0 at the other two,
            // so the curve meets all three terms. For 1, 4, 9 at positions 0, 1, 2 and x = 3 the
            // weights are 1, -3 and 3, giving 1 - 12 + 27 = 16. The positions differ, so no
            // divisor is zero.
            formula = [=](int x) {
                Rational X(x);
                Rational l0 = (X - Rational(x1)) * (X - Rational(x2)) / (Rational(x0 - x1) * Rational(x0 - x2));
                Rational l1 = (X - Rational(x0)) * (X - Rational(x2)) / (Rational(x1 - x0) * Rational(x1 - x2));
                Rational l2 = (X - Rational(x0)) * (X - Rational(x1)) / (Rational(x2 - x0) * Rational(x2 - x1));
                return std::optional<Rational>(y0 * l0 + y1 * l1 + y2 * l2);
            };
            break;
        }
        case 3: {  // each term the sum of the two before
            // This rule builds no formula. It checks the terms and returns from inside the case,
            // so the common check after the switch does not apply to it.
            std::vector<std::optional<Rational>> t = shown;
            for (std::size_t i = 2; i < t.size(); ++i) {
                if (!t[i] || !t[i - 1] || !t[i - 2] || *t[i] != *t[i - 1] + *t[i - 2]) {
                    return std::nullopt;
                }
            }
            // The asked term has to come after all shown terms, because the sum is only carried
            // forward; a blank inside the row has already been refused above.
            if (ask < static_cast<int>(t.size()) || t.size() < 2 || !t[t.size() - 1] || !t[t.size() - 2]) {
                return std::nullopt;
            }
            Rational a = *t[t.size() - 2], b = *t[t.size() - 1];
            // Moves the last two terms along until b stands at position ask. From 1, 1, 2, 3, 5
            // with ask = 6 the pair goes from 3, 5 to 5, 8 and then 8, 13, and 13 is returned.
            for (int i = static_cast<int>(t.size()); i <= ask; ++i) {
                Rational c = a + b;
                a = b;
                b = c;
            }
            return b;
        }
        default:
            return std::nullopt;
    }
    // The terms that did not shape the formula are what this tests: 1, 2, 4 under a constant
    // difference predicts 3 at position 2, not 4, so the sequence is refused instead of getting a
    // plausible answer.
    for (const auto& [i, v] : known) {
        if (formula(i) != v) {
            return std::nullopt;  // the shown terms do not follow the rule
        }
    }
    return formula(ask);
}

Rational fromHalves(double d) {
    // Turns a drawn length into an exact fraction, to the nearest half: 2.5 doubles to 5 and
    // becomes 5/2.
    return Rational(static_cast<std::int64_t>(std::lround(d * 2)), 2);
}

// The outcome of solve(). Whether it worked is told by value alone: some cases fill in why even
// when they succeed, so a non-empty why is no sign of failure.
struct Expected {
    std::optional<Value> value;  // empty: no clean answer
    std::string why;
};

// The right answer worked out from the problem; `answers` are the four parsed answers (used
// where the answers themselves are the data).
Expected solve(const Question& q, const std::array<Value, 4>& answers) {
    // The meaning of the parameters depends on the kind, so each case that reads them by index
    // checks their number first.
    const auto& p = q.problem.params;
    switch (q.problem.kind) {
        case Kind::Evaluate: {
            auto v = solveExpr(q.problem.expr);
            return {v ? std::optional<Value>(Value{*v}) : std::nullopt, "expression has no exact value"};
        }
        case Kind::LinearEquation: {
            // With equal factors of x on both sides x cancels out, and the division below would be
            // by zero. For 3(x + 2) + 1 = 1x + 11 the parameters are 3, 2, 1, 1, 11, and x = (11 -
            // 6 - 1) / (3 - 1) = 2.
            if (p.size() != 5 || p[0] == p[3]) {
                return {std::nullopt, "equation is not solvable"};
            }
            // p(x + q) + r = s x + t
            Rational x = (p[4] - p[0] * p[1] - p[2]) / (p[0] - p[3]);
            return {Value{x}, ""};
        }
        case Kind::SequenceTerm: {
            // The layout is the rule, the position asked for, the number of terms, and then the
            // terms themselves. The total is checked against that number before any term is read.
            if (p.size() < 3) {
                return {std::nullopt, "bad sequence"};
            }
            int rule = static_cast<int>(p[0].num());
            int ask = static_cast<int>(p[1].num());
            int n = static_cast<int>(p[2].num());
            if (static_cast<int>(p.size()) != 3 + n) {
                return {std::nullopt, "bad sequence"};
            }
            std::vector<std::optional<Rational>> shown;
            for (int i = 0; i < n; ++i) {
                // The asked term is blanked even when the parameters list it, so it has to be
                // worked out from its neighbours. A position past the last term leaves every term
                // known.
                if (i == ask) {
                    shown.push_back(std::nullopt);
                } else {
                    shown.push_back(p[static_cast<std::size_t>(3 + i)]);
                }
            }
            auto v = sequenceTerm(rule, ask, shown);
            return {v ? std::optional<Value>(Value{*v}) : std::nullopt, "terms do not follow the rule"};
        }
        case Kind::SimplifyRatio: {
            // Starts at 0 because the divisor of 0 and a number is that number. For 12:18 g
            // becomes 12, then 6, and the ratio is 2:3.
            std::int64_t g = 0;
            for (const Rational& r : p) {
                if (!r.isInteger() || r.num() <= 0) {
                    return {std::nullopt, "ratio parts must be positive whole numbers"};
                }
                g = qvq::gcd64(g, r.num());
            }
            Value v;
            for (const Rational& r : p) {
                v.push_back(Rational(r.num() / g));
            }
            return {v, ""};
        }
        case Kind::Round: {
            if (p.size() != 2) {
                return {std::nullopt, "bad rounding"};
            }
            std::int64_t k = p[1].num();
            // k counts powers of ten: 2 rounds to hundreds, 0 to whole numbers and -1 to tenths,
            // where unit is 1/10.
            Rational unit(1);
            for (std::int64_t i = 0; i < std::llabs(k); ++i) {
                unit = k > 0 ? unit * Rational(10) : unit / Rational(10);
            }
            // Rounds halves up by adding one half and taking the floor. 250 to the nearest hundred
            // gives 5/2 + 1/2 = 3 and so 300; 3.14 to tenths gives 31.4 + 0.5, floor 31, and so
            // 3.1. Exact fractions keep a half from slipping to the wrong side.
            Rational x = p[0] / unit + Rational(1, 2);
            return {Value{Rational(x.floor()) * unit}, ""};
        }
        case Kind::Largest:
        case Kind::Smallest: {
            // These questions ask about the four answers themselves, so the best is picked from
            // the parsed values and the marked index plays no part.
            Value best = answers[0];
            for (const Value& a : answers) {
                if (a.size() != 1 || best.size() != 1) {
                    return {std::nullopt, "answers are not single numbers"};
                }
                if (q.problem.kind == Kind::Largest ? a[0] > best[0] : a[0] < best[0]) {
                    best = a;
                }
            }
            return {best, ""};
        }
        case Kind::RootBetween: {
            if (p.size() != 1 || !p[0].isInteger() || p[0].num() < 2) {
                return {std::nullopt, "bad number"};
            }
            std::int64_t n = p[0].num();
            std::int64_t r = 0;
            // Stops at the largest r whose square is not above n. For 30 that is 5, since 25 <= 30
            // < 36, and the answer is 5 and 6.
            while ((r + 1) * (r + 1) <= n) {
                ++r;
            }
            if (r * r == n) {
                return {std::nullopt, "perfect square: the root is not between two numbers"};
            }
            return {Value{Rational(r), Rational(r + 1)}, ""};
        }
        case Kind::ExponentLaw: {
            if (p.size() != 4) {
                return {std::nullopt, "bad law"};
            }
            Rational b = p[0];
            // Repeated multiplication, meant for exponents of zero or more; with a negative one
            // the loop does not run and the result is 1.
            auto pw = [&](Rational base, std::int64_t e) {
                Rational v(1);
                for (std::int64_t i = 0; i < e; ++i) {
                    v = v * base;
                }
                return v;
            };
            // The last parameter picks the law: 0 is a product of powers, 1 a quotient, anything
            // else a power of a power. The value is multiplied out in full instead of adding or
            // multiplying exponents, so the check does not repeat the law it tests.
            Rational value = p[3].num() == 0   ? pw(b, p[1].num()) * pw(b, p[2].num())
                             : p[3].num() == 1 ? pw(b, p[1].num()) / pw(b, p[2].num())
                                               : pw(pw(b, p[1].num()), p[2].num());
            // Looks for the exponent that gives the same value: 2^3 * 2^4 = 128 is found at n = 7.
            // The smallest match from 0 to 60 wins, so a quotient whose result needs a negative
            // exponent has no answer here.
            for (std::int64_t n = 0; n <= 60; ++n) {
                if (pw(b, n) == value) {
                    return {Value{Rational(n)}, ""};
                }
            }
            return {std::nullopt, "not a power of the base"};
        }
        case Kind::ReadClock: {
            // The time is read from the drawn clock, hour first and minutes second, so the answer
            // is checked against what the player sees.
            if (!q.figure || q.figure->shape != qvq::Shape::Clock || q.figure->dims.size() != 2) {
                return {std::nullopt, "no clock picture"};
            }
            return {Value{Rational(std::lround(q.figure->dims[0])), Rational(std::lround(q.figure->dims[1]))}, ""};
        }
        case Kind::ReadRuler: {
            if (!q.figure || q.figure->shape != qvq::Shape::Ruler || q.figure->dims.size() != 2) {
                return {std::nullopt, "no ruler picture"};
            }
            // The object need not start at zero, so its length is the difference of the two ends:
            // from 2 to 7.5 is 11/2.
            return {Value{fromHalves(q.figure->dims[1]) - fromHalves(q.figure->dims[0])}, ""};
        }
        case Kind::CountSides: {
            // The first dimension of a polygon picture is its number of sides.
            if (!q.figure || q.figure->shape != qvq::Shape::Polygon || q.figure->dims.empty()) {
                return {std::nullopt, "no polygon picture"};
            }
            return {Value{Rational(std::lround(q.figure->dims[0]))}, ""};
        }
    }
    return {std::nullopt, "unknown kind"};
}

// ---- what the player can see ----------------------------------------------------------

constexpr const char* kNoBreakSpace = "\xC2\xA0";

// Built by appending: GCC 12 misreads std::string::replace here as an overlapping copy.
std::string plainSpaces(const std::string& s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        // The no-break space takes two bytes in UTF-8, and the extra step below jumps over the
        // second. Near the end of the text compare() looks at the one byte that is left, which
        // cannot match.
        if (s.compare(i, 2, kNoBreakSpace) == 0) {
            out += ' ';
            ++i;
        } else {
            out += s[i];
        }
    }
    return out;
}

// Every number written in a text: whole numbers, decimals, fractions ("3/4"), mixed numbers
// ("1 1/2") and the superscripts ² and ³; signs are ignored.
std::vector<Rational> numbersIn(const std::string& text) {
    // The no-break spaces that keep expressions on one line read as spaces.
    const std::string s = plainSpaces(text);
    std::vector<Rational> out;
    // Checks the bounds itself, so the scans below can look ahead without testing the length each
    // time.
    auto digit = [&](std::size_t i) { return i < s.size() && s[i] >= '0' && s[i] <= '9'; };
    for (std::size_t i = 0; i < s.size();) {
        // The superscripts are two-byte characters, not ASCII digits, so the digit scan would miss
        // the exponents they stand for.
        if (s.compare(i, 2, "\xC2\xB2") == 0) {
            out.push_back(Rational(2));
            i += 2;
            continue;
        }
        if (s.compare(i, 2, "\xC2\xB3") == 0) {
            out.push_back(Rational(3));
            i += 2;
            continue;
        }
        if (!digit(i)) {
            ++i;
            continue;
        }
        std::size_t j = i;
        while (digit(j)) {
            ++j;
        }
        // A point belongs to the number only when a digit follows; in "is 3." it ends the sentence
        // and the number is 3.
        if (j + 1 < s.size() && s[j] == '.' && digit(j + 1)) {
            ++j;
            while (digit(j)) {
                ++j;
            }
        }
        // The number is reported on its own even when it starts a fraction or a mixed number,
        // because the text alone does not tell which reading the question needs.
        auto v = parseDecimal(s.substr(i, j - i));
        if (v) {
            out.push_back(*v);
            // "n/d" right after it, and "w n/d" as one mixed number.
            if (v->isInteger() && j + 1 < s.size() && s[j] == '/' && digit(j + 1)) {
                std::size_t k = j + 1;
                while (digit(k)) {
                    ++k;
                }
                auto d = parseInt(s.substr(j + 1, k - j - 1));
                if (d && *d > 0) {
                    out.push_back(Rational(v->num(), *d));
                }
            }
            // Tried from the whole part: in "1 1/2" this adds 1 + 1/2 = 3/2.
            if (v->isInteger() && j + 1 < s.size() && s[j] == ' ' && digit(j + 1)) {
                std::size_t k = j + 1;
                while (digit(k)) {
                    ++k;
                }
                if (k + 1 < s.size() && s[k] == '/' && digit(k + 1)) {
                    std::size_t m = k + 1;
                    while (digit(m)) {
                        ++m;
                    }
                    auto n = parseInt(s.substr(j + 1, k - j - 1));
                    auto d = parseInt(s.substr(k + 1, m - k - 1));
                    if (n && d && *d > 0) {
                        out.push_back(*v + Rational(*n, *d));
                    }
                }
            }
        }
        // Goes on right after the first number, not after the whole fraction, so the parts are
        // reported as well. "1 1/2" yields 1, 3/2, 1, 1/2 and 2 in that order.
        i = j;
    }
    return out;
}

// Adds the size of each number the expression shows to out, which may already hold others. Signs
// are dropped because numbersIn() never reports one. A Num counts only when it is marked as shown,
// a Var in any case.
void shownNumbers(const Expr& e, std::vector<Rational>& out) {
    if ((e.op == Expr::Op::Num && e.shown) || e.op == Expr::Op::Var) {
        out.push_back(e.value.abs());
    }
    for (const Expr& a : e.args) {
        shownNumbers(a, out);
    }
}

// ---- fonts ------------------------------------------------------------------------------

std::vector<std::uint32_t> codePoints(const std::string& s, bool* valid) {
    std::vector<std::uint32_t> out;
    *valid = true;
    for (std::size_t i = 0; i < s.size();) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        // The leading bits of the first byte give the length. A continuation byte in first place,
        // or a byte of 0xF8 and above, gives 0.
        int len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        // Also catches a character cut off by the end of the text. The code points read so far are
        // returned, with valid set to false.
        if (len == 0 || i + static_cast<std::size_t>(len) > s.size()) {
            *valid = false;
            return out;
        }
        // Strips the length bits, then each following byte adds six bits. The superscript two is
        // C2 B2: C2 leaves 2, shifted to 0x80, and B2 adds 0x32, which makes U+00B2.
        std::uint32_t cp = len == 1 ? c : c & (0x7F >> len);
        for (int k = 1; k < len; ++k) {
            cp = (cp << 6) | (static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]) & 0x3F);
        }
        out.push_back(cp);
        i += static_cast<std::size_t>(len);
    }
    return out;
}

// Owns a FreeType library and one face opened from a font file, and tells whether the font has a
// glyph for a character. Callers check ok() before they use has(). Copying is ruled out because
// two objects would release the same handles.
class Font {
public:
    explicit Font(const std::string& path) {
        if (FT_Init_FreeType(&lib_) == 0 && FT_New_Face(lib_, path.c_str(), 0, &face_) == 0) {
            ok_ = true;
        }
    }
    ~Font() {
        if (face_) {
            // The face goes first: closing the library releases the faces it still holds, so the
            // other order would release this one twice.
            FT_Done_Face(face_);
        }
        if (lib_) {
            FT_Done_FreeType(lib_);
        }
    }
    Font(const Font&) = delete;
    Font& operator=(const Font&) = delete;
    bool ok() const { return ok_; }
    // FreeType returns index 0, the missing-glyph picture, for a character the font does not map.
    bool has(std::uint32_t cp) const { return FT_Get_Char_Index(face_, cp) != 0; }

private:
    FT_Library lib_ = nullptr;
    FT_Face face_ = nullptr;
    bool ok_ = false;
};

// Reads width and height from the start of the file: the signature fills bytes 0 to 7, the name of
// the first chunk stands at 12, the width at 16 and the height at 20, hence the minimum of 24
// bytes. The picture data is not decoded. An empty text, which a missing file gives, has no size.
std::optional<std::pair<std::uint32_t, std::uint32_t>> pngSize(const std::string& bytes) {
    static const std::string signature("\x89PNG\r\n\x1a\n", 8);
    if (bytes.size() < 24 || bytes.compare(0, 8, signature) != 0 || bytes.compare(12, 4, "IHDR") != 0) {
        return std::nullopt;
    }
    // PNG stores numbers with the highest byte first. Each char goes through unsigned char,
    // because a byte of 0x80 or more could otherwise be widened as a negative number and fill the
    // upper bits.
    auto be32 = [&](std::size_t at) {
        return (static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at])) << 24) |
               (static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 1])) << 16) |
               (static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 2])) << 8) |
               static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 3]));
    };
    return std::make_pair(be32(16), be32(20));
}

// ---- the files --------------------------------------------------------------------------

const char* const kMembers[] = {"question", "Answer-A", "Answer-B", "Answer-C", "Answer-D", "CorrectAnswer", "ImagePath"};

// Checks the shape on disk without using the generator's output. The ASSERTs go from the outside
// in, since each level of the document can only be read once its type and size are known.
TEST(QuestionFiles, EveryChapterFileHasTenLevelsOfFifteenQuestionsInTheGameFormat) {
    for (int c = 0; c < qvq::kChapterCount; ++c) {
        const std::string path = kResources + "/" + qvq::bankFileName(c);
        const std::string text = qvtest::readWholeFile(path);
        ASSERT_FALSE(text.empty()) << path << " is missing; run `make content`";
        rapidjson::Document doc;
        // This flag makes the parser refuse invalid UTF-8, which it would otherwise let through.
        doc.Parse<rapidjson::kParseValidateEncodingFlag>(text.c_str(), text.size());
        ASSERT_FALSE(doc.HasParseError()) << path << ": " << rapidjson::GetParseError_En(doc.GetParseError());
        ASSERT_TRUE(doc.IsObject() && doc.MemberCount() == 1 && doc.HasMember("Levels")) << path;
        const auto& levels = doc["Levels"];
        ASSERT_TRUE(levels.IsArray()) << path;
        ASSERT_EQ(levels.Size(), 10u) << path;
        for (rapidjson::SizeType l = 0; l < levels.Size(); ++l) {
            ASSERT_TRUE(levels[l].IsObject() && levels[l].MemberCount() == 1 && levels[l].HasMember("Questions"))
                << path << " level " << l + 1;
            const auto& qs = levels[l]["Questions"];
            ASSERT_TRUE(qs.IsArray()) << path << " level " << l + 1;
            ASSERT_EQ(qs.Size(), 15u) << path << " level " << l + 1;
            for (rapidjson::SizeType i = 0; i < qs.Size(); ++i) {
                const auto& q = qs[i];
                ASSERT_TRUE(q.IsObject()) << where(c, static_cast<int>(l), static_cast<int>(i));
                // Has to come before the loop: with exactly seven members, k stays inside
                // kMembers.
                ASSERT_EQ(q.MemberCount(), 7u) << where(c, static_cast<int>(l), static_cast<int>(i));
                int k = 0;
                // Compared by position, so the order of the members is part of the format, not
                // just their names.
                for (auto m = q.MemberBegin(); m != q.MemberEnd(); ++m, ++k) {
                    EXPECT_STREQ(m->name.GetString(), kMembers[k]) << where(c, static_cast<int>(l), static_cast<int>(i));
                    EXPECT_TRUE(m->value.IsString()) << where(c, static_cast<int>(l), static_cast<int>(i));
                }
            }
        }
    }
}

TEST(QuestionFiles, FilesHoldExactlyWhatTheRulesGenerate) {
    for (int c = 0; c < qvq::kChapterCount; ++c) {
        const std::string text = qvtest::readWholeFile(kResources + "/" + qvq::bankFileName(c));
        ASSERT_FALSE(text.empty()) << qvq::bankFileName(c) << " is missing; run `make content`";
        // The whole text is compared byte for byte, so a difference in spacing fails too. It is an
        // EXPECT so that the field checks below still run and show which question differs.
        EXPECT_EQ(text, qvq::bankJson(banks()[static_cast<std::size_t>(c)]))
            << qvq::bankFileName(c) << " is out of date with the rules; run `make content`";
        rapidjson::Document doc;
        doc.Parse(text.c_str(), text.size());
        ASSERT_FALSE(doc.HasParseError());
        for (int l = 0; l < qvq::kLevelCount; ++l) {
            const auto& qs = doc["Levels"][static_cast<rapidjson::SizeType>(l)]["Questions"];
            const auto& gen = banks()[static_cast<std::size_t>(c)][static_cast<std::size_t>(l)];
            // Stops here when the counts differ, since the loop uses one index for both lists.
            ASSERT_EQ(qs.Size(), gen.size());
            for (rapidjson::SizeType i = 0; i < qs.Size(); ++i) {
                const Question& g = gen[i];
                const auto& q = qs[i];
                EXPECT_EQ(q["question"].GetString(), g.text);
                EXPECT_EQ(q["Answer-A"].GetString(), g.answers[0]);
                EXPECT_EQ(q["Answer-B"].GetString(), g.answers[1]);
                EXPECT_EQ(q["Answer-C"].GetString(), g.answers[2]);
                EXPECT_EQ(q["Answer-D"].GetString(), g.answers[3]);
                // The file stores the right answer as its text, while the generator keeps a
                // position from 0 to 3.
                EXPECT_EQ(q["CorrectAnswer"].GetString(), g.correctAnswer());
                EXPECT_EQ(q["ImagePath"].GetString(), g.imagePath);
            }
        }
    }
}

TEST(QuestionFiles, TextsFitTheQuizAndItsFonts) {
    Font questionFont(kResources + "/Calibri Bold.ttf");
    Font answerFont(kResources + "/arlrdbd.ttf");
    // Asked first, because has() needs an open face.
    ASSERT_TRUE(questionFont.ok()) << "question font missing from the resources; run `make content`";
    ASSERT_TRUE(answerFont.ok()) << "answer font missing from the resources; run `make content`";
    forEachQuestion([&](int c, int l, int i, const Question& q) {
        const std::string at = where(c, l, i);
        // The limit is in bytes, not characters: a no-break space or a multiplication sign counts
        // as two.
        EXPECT_LE(q.text.size(), 159u) << at << ": " << q.text;
        bool valid = false;
        // Anything below 0x20 is a control character and fails whatever the font says.
        // codePoints() sets valid before the first pass of the loop, and it is looked at
        // afterwards because the answers below reuse the variable.
        for (std::uint32_t cp : codePoints(q.text, &valid)) {
            EXPECT_TRUE(cp >= 0x20 && questionFont.has(cp)) << at << ": U+" << std::hex << cp << " in " << q.text;
        }
        EXPECT_TRUE(valid) << at;
        for (const std::string& a : q.answers) {
            EXPECT_FALSE(a.empty()) << at;
            // Longer answers are cut short on the buttons.
            EXPECT_LE(a.size(), 16u) << at << ": " << a;
            for (std::uint32_t cp : codePoints(a, &valid)) {
                EXPECT_TRUE(cp >= 0x20 && answerFont.has(cp)) << at << ": U+" << std::hex << cp << " in " << a;
            }
            EXPECT_TRUE(valid) << at;
        }
    });
}

// The quiz label breaks lines at ordinary spaces only: none may sit next to an operator
// that stands between two numbers ("13 +" / "? = 49"), and the no-break spaces are single
// gaps between words, never at an end or beside another space.
TEST(QuestionFiles, LinesCanBreakOnlyOutsideExpressions) {
    // The operators as whole words. The two escaped entries are the multiplication and division
    // signs in UTF-8; a minus attached to a number, as in "-5", is a different word and does not
    // match.
    const std::set<std::string> operators = {"+", "-", "\xC3\x97", "\xC3\xB7", "=", ":"};
    int marked = 0;
    forEachQuestion([&](int c, int l, int i, const Question& q) {
        const std::string at = where(c, l, i) + " \"" + plainSpaces(q.text) + "\"";
        if (q.text.find(kNoBreakSpace) != std::string::npos) {
            ++marked;
        }
        const std::string t = q.text;
        EXPECT_EQ(t.find(std::string(" ") + kNoBreakSpace), std::string::npos) << at;
        EXPECT_EQ(t.find(std::string(kNoBreakSpace) + " "), std::string::npos) << at;
        // rfind with position 0 looks only at the start of the text, so this says that the text
        // does not begin with a no-break space.
        EXPECT_NE(t.rfind(kNoBreakSpace, 0), 0u) << at;
        EXPECT_TRUE(t.size() < 2 || t.compare(t.size() - 2, 2, kNoBreakSpace) != 0) << at;
        // Every piece between two breakable spaces, split into its words.
        std::vector<std::vector<std::string>> pieces(1, std::vector<std::string>(1));
        // An ordinary space starts a new piece and a no-break space a new word within it. With _
        // for the no-break space, "Find 3_+_4 now" gives the pieces Find, then 3 + 4, then now.
        // Each new piece starts with one empty word, so there is a last word to append to.
        for (std::size_t k = 0; k < t.size();) {
            if (t[k] == ' ') {
                pieces.emplace_back(1);
                ++k;
            } else if (t.compare(k, 2, kNoBreakSpace) == 0) {
                pieces.back().emplace_back();
                k += 2;
            } else {
                pieces.back().back() += t[k++];
            }
        }
        for (std::size_t p = 0; p < pieces.size(); ++p) {
            // Only the inner ends matter, because a line can break only between two pieces: the
            // first piece may start with an operator and the last may end with one. With ordinary
            // spaces "13 + ?" makes "+" a piece of its own, and both checks fail.
            EXPECT_FALSE(p > 0 && operators.count(pieces[p].front()) != 0) << at << ": a line may start with an operator";
            EXPECT_FALSE(p + 1 < pieces.size() && operators.count(pieces[p].back()) != 0)
                << at << ": a line may end with an operator";
        }
        // Answers keep ordinary spaces; readAnswer splits mixed numbers and pairs at them.
        for (const std::string& a : q.answers) {
            EXPECT_EQ(a.find(kNoBreakSpace), std::string::npos) << at << ": answer " << a;
        }
    });
    // Most questions hold an expression; a bank without any marks was written without them.
    EXPECT_GT(marked, 1000);
}

TEST(QuestionFiles, PicturesExistInEveryBucketAtThePictureSize) {
    // Each folder with its scale against the 320 x 170 picture: 640 x 340, 320 x 170, and 201 x
    // 107 after rounding 201.25 and 106.91.
    const std::pair<const char*, double> buckets[] = {
        {"BaseResolution", 2.0}, {"tempresolution", 1.0}, {"lowResolution", 483.0 / 768.0}};
    forEachQuestion([&](int c, int l, int i, const Question& q) {
        const std::string at = where(c, l, i);
        // A figure and a file name come together or not at all; the solver reads the figure while
        // the player sees the file.
        EXPECT_EQ(q.figure.has_value(), !q.imagePath.empty()) << at;
        if (q.imagePath.empty()) {
            return;
        }
        for (const auto& [dir, scale] : buckets) {
            const std::string path = kResources + "/" + dir + "/Geometry Images/" + q.imagePath;
            auto size = pngSize(qvtest::readWholeFile(path));
            // Leaves only this question when a file is missing, skipping its other folders; the
            // walk then goes on.
            ASSERT_TRUE(size.has_value()) << path << " missing or not a PNG";
            EXPECT_EQ(size->first, static_cast<std::uint32_t>(std::lround(320 * scale))) << path;
            EXPECT_EQ(size->second, static_cast<std::uint32_t>(std::lround(170 * scale))) << path;
        }
    });
}

// ---- the answers --------------------------------------------------------------------------

TEST(QuestionAnswers, ExactlyOneOfFourDistinctAnswersIsRightWhenSolvedAgain) {
    forEachQuestion([](int c, int l, int i, const Question& q) {
        const std::string at = where(c, l, i) + " \"" + q.text + "\"";
        std::array<Value, 4> parsed;
        // All four have to be readable in the question's format, the wrong ones included: a
        // malformed wrong answer would give itself away.
        for (std::size_t k = 0; k < 4; ++k) {
            auto v = readAnswer(q.answers[k], q.format);
            ASSERT_TRUE(v.has_value()) << at << ": answer \"" << q.answers[k] << "\" is not a well-formed answer";
            parsed[k] = *v;
        }
        // Compares each of the six pairs by what they claim, not by their text, so 2:3 beside 4:6
        // counts as a duplicate although the strings differ.
        for (std::size_t a = 0; a < 4; ++a) {
            for (std::size_t b = a + 1; b < 4; ++b) {
                EXPECT_FALSE(sameClaim(parsed[a], parsed[b], q.format.style))
                    << at << ": \"" << q.answers[a] << "\" and \"" << q.answers[b] << "\" say the same";
            }
        }
        // The marked answer is not passed on; it is compared only at the end, with the index found
        // here.
        Expected e = solve(q, parsed);
        ASSERT_TRUE(e.value.has_value()) << at << ": " << e.why;
        int right = 0;
        int rightIndex = -1;
        for (std::size_t k = 0; k < 4; ++k) {
            if (sameClaim(parsed[k], *e.value, q.format.style)) {
                ++right;
                rightIndex = static_cast<int>(k);
            }
        }
        // Exactly one match also means that rightIndex is no longer -1 when it is used as an index
        // below.
        ASSERT_EQ(right, 1) << at << ": " << right << " answers match the worked-out answer";
        EXPECT_EQ(rightIndex, q.correct) << at << ": the marked answer \"" << q.correctAnswer() << "\" is not the right one";
        // sameClaim accepts 4:6 for 2:3, so for this kind the parts themselves have to equal the
        // reduced ratio.
        if (q.problem.kind == Kind::SimplifyRatio) {
            EXPECT_EQ(parsed[static_cast<std::size_t>(rightIndex)], *e.value) << at << ": not in simplest form";
        }
    });
}

TEST(QuestionAnswers, EveryNumberTheAnswerDependsOnIsShownToThePlayer) {
    forEachQuestion([](int c, int l, int i, const Question& q) {
        // Begins with the numbers the problem itself lists as shown; an expression adds its own
        // below. Signs are dropped to match numbersIn().
        std::vector<Rational> needed = q.problem.shown;
        for (Rational& r : needed) {
            r = r.abs();
        }
        if (q.problem.kind == Kind::Evaluate) {
            shownNumbers(q.problem.expr, needed);
        }
        std::vector<Rational> seen = numbersIn(q.text);
        if (q.figure) {
            // A number may stand on the picture instead of in the text, so the labels count as
            // seen too.
            for (const std::string& label : q.figure->labels) {
                auto more = numbersIn(label);
                seen.insert(seen.end(), more.begin(), more.end());
            }
        }
        // Looks for each value, not for how often it occurs: one 4 in the text is enough for an
        // expression that uses 4 twice.
        for (const Rational& n : needed) {
            EXPECT_NE(std::find(seen.begin(), seen.end(), n), seen.end())
                << where(c, l, i) << " \"" << q.text << "\": " << n.debugString() << " is used but not shown";
        }
    });
}

TEST(QuestionAnswers, PicturesAgreeWithTheirQuestions) {
    forEachQuestion([](int c, int l, int i, const Question& q) {
        if (!q.figure) {
            return;
        }
        const std::string at = where(c, l, i);
        const qvq::Figure& f = *q.figure;
        // Holds for every shape; the switch below then checks what the dimensions of the single
        // shapes mean.
        for (double d : f.dims) {
            EXPECT_TRUE(std::isfinite(d) && d >= 0) << at;
        }
        switch (f.shape) {
            case qvq::Shape::Triangle:
                ASSERT_EQ(f.dims.size(), 3u) << at;
                // The three dimensions are the angles in degrees, so they have to add up to a
                // straight angle. DOUBLE_EQ leaves room for the last bits of rounding in the sum.
                EXPECT_DOUBLE_EQ(f.dims[0] + f.dims[1] + f.dims[2], 180.0) << at << ": triangle angles";
                for (double a : f.dims) {
                    EXPECT_GT(a, 0) << at;
                }
                break;
            case qvq::Shape::PointAngles:
                ASSERT_EQ(f.dims.size(), 3u) << at;
                // The three given angles must leave something of the full turn for a fourth.
                EXPECT_LT(f.dims[0] + f.dims[1] + f.dims[2], 360.0) << at;
                break;
            case qvq::Shape::StraightAngle:
                ASSERT_EQ(f.dims.size(), 1u) << at;
                EXPECT_LT(f.dims[0], 180.0) << at;
                break;
            case qvq::Shape::Polygon:
                ASSERT_EQ(f.dims.size(), 1u) << at;
                EXPECT_GE(f.dims[0], 3.0) << at;
                break;
            case qvq::Shape::Clock:
                ASSERT_EQ(f.dims.size(), 2u) << at;
                EXPECT_TRUE(f.dims[0] >= 1 && f.dims[0] <= 12 && f.dims[1] >= 0 && f.dims[1] < 60) << at;
                break;
            case qvq::Shape::Ruler:
                ASSERT_EQ(f.dims.size(), 2u) << at;
                // The dimensions are the two ends that solve() subtracts, so the first has to be
                // smaller for the length to be positive.
                EXPECT_TRUE(f.dims[0] < f.dims[1] && f.dims[1] <= 12) << at << ": the pencil must fit the ruler";
                break;
            case qvq::Shape::LShape:
                ASSERT_EQ(f.dims.size(), 4u) << at;
                // The first two dimensions are the outer sides and the last two the piece cut out.
                // A cut as long as a side would leave a plain rectangle or nothing.
                EXPECT_TRUE(f.dims[2] < f.dims[0] && f.dims[3] < f.dims[1]) << at << ": the cut must leave an L";
                break;
            case qvq::Shape::Trapezium:
                ASSERT_EQ(f.dims.size(), 3u) << at;
                EXPECT_LT(f.dims[0], f.dims[1]) << at;
                break;
            // Shapes without a case get only the general checks before and after the switch.
            default:
                break;
        }
        // A picture with an unknown marks it with "?", and a "?" is what the question asks.
        int unknowns = static_cast<int>(std::count(f.labels.begin(), f.labels.end(), "?"));
        EXPECT_LE(unknowns, 1) << at;
    });
}

TEST(QuestionAnswers, WrongAnswersAreNearMissesNotNoise) {
    // At least two of the three wrong answers lie near the right one (within twenty times it,
    // give or take ten); one may come from a wrong operation and stand further off. Checked
    // for single numbers of 1 or more; below that, reciprocals and signs are the mistakes.
    // No negative numbers in chapters that have none.
    const std::set<std::string> mayBeNegative = {"Algebra", "Exponent", "Sequence", "MixBag2"};
    forEachQuestion([&](int c, int l, int i, const Question& q) {
        // Here the four answers are the numbers to compare, not one result with its near misses.
        if (q.problem.kind == Kind::Largest || q.problem.kind == Kind::Smallest) {
            return;
        }
        const std::string at = where(c, l, i) + " \"" + q.text + "\"";
        auto right = readAnswer(q.correctAnswer(), q.format);
        ASSERT_TRUE(right.has_value()) << at;
        // Looked up by chapter name, so a renamed chapter falls back to allowing no negative
        // answers.
        const bool negativesAllowed =
            mayBeNegative.count(std::string(qvq::chapterNames()[static_cast<std::size_t>(c)])) != 0;
        int near = 0;
        for (std::size_t k = 0; k < 4; ++k) {
            if (static_cast<int>(k) == q.correct) {
                continue;
            }
            auto v = readAnswer(q.answers[k], q.format);
            ASSERT_TRUE(v.has_value()) << at;
            bool close = true;
            for (std::size_t part = 0; part < v->size(); ++part) {
                if (!negativesAllowed) {
                    EXPECT_FALSE((*v)[part].isNegative()) << at << ": " << q.answers[k];
                }
                // Distance is judged on sizes alone, so a wrong sign still counts as a near miss.
                Rational r = (*right)[part].abs();
                Rational w = (*v)[part].abs();
                // The limit works both ways. For a right answer of 500, a wrong one is close up to
                // 20 * 500 + 10 = 10010 and down to 24.5, where 24.5 * 20 + 10 = 500. Every part
                // of an answer has to be close.
                close = close && w <= r * Rational(20) + Rational(10) && w * Rational(20) + Rational(10) >= r;
            }
            near += close ? 1 : 0;
        }
        const bool single = q.format.style != AnswerStyle::Ratio && q.format.style != AnswerStyle::Pair &&
                            q.format.style != AnswerStyle::Time;
        // Ratios, pairs, times and answers smaller than 1 leave here; the sign check in the loop
        // above has already covered them.
        if (!single || (*right)[0].abs() < Rational(1)) {
            return;
        }
        EXPECT_GE(near, 2) << at << ": answers " << q.answers[0] << " / " << q.answers[1] << " / " << q.answers[2]
                           << " / " << q.answers[3];
    });
}

// ---- the banks as a whole -----------------------------------------------------------------

TEST(QuestionBanks, GenerationIsDeterministic) {
    for (int c = 0; c < qvq::kChapterCount; ++c) {
        // Generates the first and the last level again on their own and compares them with those
        // from the whole-chapter run, so a level that depended on the ones generated before it
        // would show up.
        for (int l : {0, 9}) {
            qvq::LevelQuestions again = qvq::generateLevel(c, l);
            const auto& first = banks()[static_cast<std::size_t>(c)][static_cast<std::size_t>(l)];
            ASSERT_EQ(again.size(), first.size());
            for (std::size_t i = 0; i < again.size(); ++i) {
                EXPECT_EQ(again[i].text, first[i].text);
                EXPECT_EQ(again[i].answers, first[i].answers);
                EXPECT_EQ(again[i].correct, first[i].correct);
            }
        }
    }
}

TEST(QuestionBanks, NoQuestionRepeatsWithinALevelAndLevelsDiffer) {
    for (int c = 0; c < qvq::kChapterCount; ++c) {
        // Holds each level as the ordered list of its questions. A level counts as repeated only
        // when every entry is the same and in the same order; single questions may return in
        // another level.
        std::set<std::vector<std::string>> levels;
        for (int l = 0; l < qvq::kLevelCount; ++l) {
            std::set<std::string> seen;
            std::vector<std::string> all;
            for (const Question& q : banks()[static_cast<std::size_t>(c)][static_cast<std::size_t>(l)]) {
                // The answer is part of the key because picture questions can share one wording
                // and differ only in the picture.
                std::string key = q.text + "|" + q.correctAnswer();
                EXPECT_TRUE(seen.insert(key).second) << where(c, l, 0) << ": repeated \"" << q.text << "\"";
                all.push_back(q.text + "|" + q.correctAnswer());
            }
            EXPECT_TRUE(levels.insert(all).second) << qvq::bankFileName(c) << " level " << l + 1 << " repeats a level";
        }
    }
}

TEST(QuestionBanks, TheRightAnswerMovesBetweenPositions) {
    for (int c = 0; c < qvq::kChapterCount; ++c) {
        std::set<int> chapterPositions;
        for (int l = 0; l < qvq::kLevelCount; ++l) {
            std::set<int> positions;
            for (const Question& q : banks()[static_cast<std::size_t>(c)][static_cast<std::size_t>(l)]) {
                positions.insert(q.correct);
                chapterPositions.insert(q.correct);
            }
            // Fifteen questions with the right answer in a single place would give it away after a
            // few. Each level needs at least two places, and the chapter as a whole has to use all
            // four.
            EXPECT_GE(positions.size(), 2u) << qvq::bankFileName(c) << " level " << l + 1;
        }
        EXPECT_EQ(chapterPositions.size(), 4u) << qvq::bankFileName(c);
    }
}

TEST(QuestionBanks, ArithmeticChaptersGetHarderFromLevelToLevel) {
    // The largest number a child works with, typically, in each level: it grows with the
    // level in the four arithmetic chapters.
    for (int c = 0; c < 4; ++c) {
        std::vector<Rational> medians;
        for (int l = 0; l < qvq::kLevelCount; ++l) {
            std::vector<Rational> largest;
            for (const Question& q : banks()[static_cast<std::size_t>(c)][static_cast<std::size_t>(l)]) {
                std::vector<Rational> shown;
                // Only numbers in the expression count, so every question in these chapters needs
                // one that shows at least one number; max_element below could not be read for an
                // empty list.
                shownNumbers(q.problem.expr, shown);
                ASSERT_FALSE(shown.empty()) << where(c, l, 0);
                largest.push_back(*std::max_element(shown.begin(), shown.end()));
            }
            std::sort(largest.begin(), largest.end());
            // With fifteen questions this is index 7, the true middle, so one unusually large
            // number does not make a level look hard.
            medians.push_back(largest[largest.size() / 2]);
        }
        // Compares levels 4 with 1, 7 with 4 and 10 with 7. Neighbouring levels are not compared,
        // so a small dip from one to the next is allowed.
        for (int l : {3, 6, 9}) {
            EXPECT_GT(medians[static_cast<std::size_t>(l)], medians[static_cast<std::size_t>(l - 3)])
                << qvq::bankFileName(c) << ": level " << l + 1 << " is not harder than level " << l - 2;
        }
    }
}

}  // namespace
