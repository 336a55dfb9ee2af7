/*
 * Builds small calculation trees, works out their exact value and writes them the way a child
 * would read them. The builder functions make one node each, and evaluation and rendering both
 * walk the tree recursively, so a question's text and its answer can come from the same tree.
 * Brackets are not stored: rendering derives them from how tightly a child binds compared with its
 * parent and from the side it stands on. Both walks index the operands without checking, so trees
 * should be made with the builders.
 */
#include "Content/questions/rules/Expr.h"

#include <cassert>

namespace qvq {

namespace {

Expr node(Expr::Op op, std::vector<Expr> args) {
    Expr e;
    e.op = op;
    e.args = std::move(args);
    return e;
}

// Takes the root of numerator and denominator separately: the square root of 9/16 is 3/4. This
// works because a fraction in lowest terms has an exact root only when both its parts do.
Rational exactRoot(const Rational& v, int degree) {
    // Search for the integer (or integer-fraction) root; the rules only ask for exact roots.
    auto intRoot = [degree](std::int64_t n) -> std::int64_t {
        bool negative = n < 0;
        assert(!(negative && degree % 2 == 0) && "even root of a negative number");
        // The search runs on the magnitude and the sign is put back at the end, so the cube root
        // of -27 is found as 3 and returned as -3.
        std::int64_t a = negative ? -n : n;
        for (std::int64_t r = 0; r <= a; ++r) {
            std::int64_t p = 1;
            for (int i = 0; i < degree; ++i) {
                p *= r;
            }
            if (p == a) {
                return negative ? -r : r;
            }
            // Powers grow with r, so once one passes the target no later r can match. For 144 the
            // square search ends at 12.
            if (p > a) {
                break;
            }
        }
        assert(false && "root of a number that is not a perfect power");
        return 0;
    };
    return Rational(intRoot(v.num()), intRoot(v.den()));
}

// Binding strength, higher binds tighter.
int precedence(const Expr& e) {
    switch (e.op) {
        case Expr::Op::Add:
        case Expr::Op::Sub:
            return 1;
        case Expr::Op::Mul:
        case Expr::Op::Div:
        case Expr::Op::Mod:
        case Expr::Op::PercentOf:
            return 2;
        case Expr::Op::Pow:
            return 3;
        case Expr::Op::Num:
            // A negative literal or a fraction ranks with products, which is what makes a power
            // put brackets round it, as in (-3)² or (3/4)².
            return (e.value.isNegative() || e.style != NumStyle::Plain) ? 2 : 4;
        default:
            return 4;
    }
}

bool containsVar(const Expr& e) {
    if (e.op == Expr::Op::Var) {
        return true;
    }
    for (const Expr& a : e.args) {
        if (containsVar(a)) {
            return true;
        }
    }
    return false;
}

std::string paren(const std::string& s) {
    return "(" + s + ")";
}

std::string superscript(int n) {
    if (n == 2) {
        return "\xC2\xB2";
    }
    if (n == 3) {
        return "\xC2\xB3";
    }
    std::string s = "^";
    s += std::to_string(n);
    return s;
}

// Brackets go round a child that binds more loosely than its parent, as in 2 × (3 + 4), and round
// a right-hand child of equal strength: 10 - (5 - 2) needs them, while (10 - 5) - 2 is written 10
// - 5 - 2.
std::string renderChild(const Expr& child, int parentPrec, bool rightSide) {
    std::string s = render(child);
    int p = precedence(child);
    bool negativeLiteral = child.op == Expr::Op::Num && child.value.isNegative();
    // Tested before the strength rule, so that a negative number is bracketed after an operator,
    // as in 5 - (-3), but stands bare in front, as in -3 + 5.
    if (negativeLiteral) {
        return rightSide ? paren(s) : s;
    }
    if (p < parentPrec || (rightSide && p == parentPrec && p < 3)) {
        // Fractions and mixed numbers read fine next to + and - and as factors.
        if (child.op == Expr::Op::Num) {
            return s;
        }
        return paren(s);
    }
    return s;
}

}  // namespace

Expr num(Rational v, NumStyle style) {
    Expr e;
    e.op = Expr::Op::Num;
    e.value = v;
    e.style = style;
    return e;
}

// Only the flag differs from an ordinary literal. Evaluation uses the value and rendering would
// still print it, so a question with hidden numbers needs its text written by hand.
Expr hidden(Rational v) {
    Expr e = num(v);
    e.shown = false;
    return e;
}

// The letter carries its value with it, so evaluation needs no separate table of variables.
Expr var(std::string name, Rational value) {
    Expr e;
    e.op = Expr::Op::Var;
    e.name = std::move(name);
    e.value = value;
    return e;
}

Expr add(Expr a, Expr b) { return node(Expr::Op::Add, {std::move(a), std::move(b)}); }
Expr sub(Expr a, Expr b) { return node(Expr::Op::Sub, {std::move(a), std::move(b)}); }
Expr mul(Expr a, Expr b) { return node(Expr::Op::Mul, {std::move(a), std::move(b)}); }
Expr div(Expr a, Expr b) { return node(Expr::Op::Div, {std::move(a), std::move(b)}); }
Expr pow(Expr base, int exponent) {
    // The exponent is stored as a second literal operand; rendering reads its value directly to
    // write the superscript.
    return node(Expr::Op::Pow, {std::move(base), num(exponent)});
}
Expr squareRoot(Expr a) { return node(Expr::Op::SquareRoot, {std::move(a)}); }
Expr cubeRoot(Expr a) { return node(Expr::Op::CubeRoot, {std::move(a)}); }
Expr mod(Expr a, Expr b) { return node(Expr::Op::Mod, {std::move(a), std::move(b)}); }
Expr percentOf(Expr p, Expr b) { return node(Expr::Op::PercentOf, {std::move(p), std::move(b)}); }

Rational evaluate(const Expr& e) {
    switch (e.op) {
        case Expr::Op::Num:
        case Expr::Op::Var:
            return e.value;
        case Expr::Op::Add:
            return evaluate(e.args[0]) + evaluate(e.args[1]);
        case Expr::Op::Sub:
            return evaluate(e.args[0]) - evaluate(e.args[1]);
        case Expr::Op::Mul:
            return evaluate(e.args[0]) * evaluate(e.args[1]);
        case Expr::Op::Div:
            return evaluate(e.args[0]) / evaluate(e.args[1]);
        case Expr::Op::Pow: {
            Rational x = evaluate(e.args[1]);
            assert(x.isInteger());
            return power(evaluate(e.args[0]), static_cast<int>(x.num()));
        }
        case Expr::Op::SquareRoot:
            return exactRoot(evaluate(e.args[0]), 2);
        case Expr::Op::CubeRoot:
            return exactRoot(evaluate(e.args[0]), 3);
        case Expr::Op::Mod: {
            Rational a = evaluate(e.args[0]);
            Rational b = evaluate(e.args[1]);
            assert(a.isInteger() && b.isInteger() && b.num() > 0);
            // In C++ the remainder takes the sign of the left operand, so -7 % 3 is -1; adding the
            // divisor gives 2 and keeps the result between 0 and b - 1.
            std::int64_t r = a.num() % b.num();
            return r < 0 ? r + b.num() : r;
        }
        case Expr::Op::PercentOf:
            // The arithmetic is exact, so dividing first loses nothing: 35% of 280 is 7/20 × 280 =
            // 98.
            return evaluate(e.args[0]) / Rational(100) * evaluate(e.args[1]);
    }
    return Rational();
}

std::string formatNumber(const Rational& v, NumStyle style) {
    // Whole values ignore the style, so 4/2 is written "2" in fraction style as well.
    if (v.isInteger()) {
        return std::to_string(v.num());
    }
    if (style == NumStyle::Fraction) {
        return std::to_string(v.num()) + "/" + std::to_string(v.den());
    }
    if (style == NumStyle::Mixed) {
        // The split uses the magnitude because floor rounds down: -7/4 would give -2. From 7/4
        // come 1 and 3/4, written "-1 3/4"; a zero whole part is left out, so 3/4 stays "3/4".
        Rational a = v.abs();
        std::int64_t whole = a.floor();
        Rational part = a - Rational(whole);
        std::string s = v.isNegative() ? "-" : "";
        if (whole != 0) {
            s += std::to_string(whole) + " ";
        }
        return s + std::to_string(part.num()) + "/" + std::to_string(part.den());
    }
    int places = v.decimalPlaces();
    assert(places >= 0 && "a plain number must be a terminating decimal");
    Rational a = v.abs();
    std::int64_t scale = 1;
    for (int i = 0; i < places; ++i) {
        scale *= 10;
    }
    // Scaling by the number of places makes the value whole, so its digits can be taken from an
    // integer without rounding.
    std::int64_t scaled = (a * Rational(scale)).num();
    std::string digits = std::to_string(scaled);
    // Zeros are added in front until one digit is left before the point: 0.05 has the digits "5"
    // and two places, becomes "005" and then "0.05".
    while (static_cast<int>(digits.size()) <= places) {
        digits = "0" + digits;
    }
    std::string s = digits.substr(0, digits.size() - static_cast<std::size_t>(places)) + "." +
                    digits.substr(digits.size() - static_cast<std::size_t>(places));
    return (v.isNegative() ? "-" : "") + s;
}

std::string render(const Expr& e) {
    switch (e.op) {
        case Expr::Op::Num:
            return formatNumber(e.value, e.style);
        case Expr::Op::Var:
            return e.name;
        case Expr::Op::Add:
            return renderChild(e.args[0], 1, false) + " + " + renderChild(e.args[1], 1, true);
        case Expr::Op::Sub:
            return renderChild(e.args[0], 1, false) + " - " + renderChild(e.args[1], 1, true);
        case Expr::Op::Mul: {
            const Expr& l = e.args[0];
            const Expr& r = e.args[1];
            // A written coefficient: 3x, 2x², 4(x + 1).
            if (l.op == Expr::Op::Num && !l.value.isNegative() && l.style == NumStyle::Plain &&
                containsVar(r)) {
                if (r.op == Expr::Op::Var || (r.op == Expr::Op::Pow && r.args[0].op == Expr::Op::Var)) {
                    return render(l) + render(r);
                }
                // A sum next to a coefficient takes brackets and no multiplication sign. Other
                // products that hold a letter fall through to the sign, as in 3 × (x ÷ 2).
                if (precedence(r) < 2) {
                    return render(l) + paren(render(r));
                }
            }
            return renderChild(l, 2, false) + " \xC3\x97 " + renderChild(r, 2, true);
        }
        case Expr::Op::Div:
            return renderChild(e.args[0], 2, false) + " \xC3\xB7 " + renderChild(e.args[1], 2, true);
        case Expr::Op::Mod:
            return "the remainder of " + render(e.args[0]) + " \xC3\xB7 " + render(e.args[1]);
        case Expr::Op::PercentOf:
            return render(e.args[0]) + "% of " + renderChild(e.args[1], 2, true);
        case Expr::Op::Pow: {
            const Expr& b = e.args[0];
            std::string base = render(b);
            // Whatever binds less tightly than a plain number is bracketed, a nested power
            // included: (2³)².
            if (b.op != Expr::Op::Var && (precedence(b) < 4)) {
                base = paren(base);
            }
            return base + superscript(static_cast<int>(e.args[1].value.num()));
        }
        case Expr::Op::SquareRoot: {
            const Expr& a = e.args[0];
            // Only a plain number that is not negative may follow the root sign directly, as in
            // √49; sums, fractions and letters are bracketed.
            bool bare = a.op == Expr::Op::Num && precedence(a) == 4;
            return "\xE2\x88\x9A" + (bare ? render(a) : paren(render(a)));
        }
        case Expr::Op::CubeRoot:
            return "the cube root of " + render(e.args[0]);
    }
    return {};
}

}  // namespace qvq
