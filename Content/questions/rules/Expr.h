#pragma once
// Arithmetic expressions as trees: the rules build a question's calculation from these, the
// question text is often the rendered tree, and the answer is its exact value.

#include <string>
#include <vector>

#include "Content/questions/rules/Rational.h"

namespace qvq {

// How a literal number is written.
enum class NumStyle {
    Plain,     // integer or terminating decimal: "12", "0.75"
    Fraction,  // "3/4", "7/4"
    Mixed,     // "1 3/4"
};

struct Expr {
    enum class Op { Num, Var, Add, Sub, Mul, Div, Pow, SquareRoot, CubeRoot, Mod, PercentOf };

    Op op = Op::Num;
    Rational value;  // Num: the literal; Var: the value the question gives the letter
    NumStyle style = NumStyle::Plain;
    // Num: the player sees this number, in the text or on the picture. Constants the player
    // is expected to know (180 degrees, 100 cm in a metre) are hidden.
    bool shown = true;
    std::string name;  // Var: the letter
    std::vector<Expr> args;
};

Expr num(Rational v, NumStyle style = NumStyle::Plain);
// A constant that takes part in the calculation but is not printed.
Expr hidden(Rational v);
Expr var(std::string name, Rational value);
Expr add(Expr a, Expr b);
Expr sub(Expr a, Expr b);
Expr mul(Expr a, Expr b);
Expr div(Expr a, Expr b);
Expr pow(Expr base, int exponent);
Expr squareRoot(Expr a);
Expr cubeRoot(Expr a);
Expr mod(Expr a, Expr b);
// p% of b.
Expr percentOf(Expr p, Expr b);

// Exact value. Roots of numbers that are not perfect powers are programmer errors (assert).
Rational evaluate(const Expr& e);

// The expression as a child reads it: "3 + 4 × 2", "(-3)²", "2x + 5", "36 ÷ (2 + 4)",
// "√(9 + 16)". Exponents 2 and 3 are written as superscripts, higher ones with "^".
std::string render(const Expr& e);

// A literal in the given style ("0.75", "3/4", "1 1/2", "-2").
std::string formatNumber(const Rational& v, NumStyle style = NumStyle::Plain);

}  // namespace qvq
