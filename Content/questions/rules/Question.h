#pragma once
// One generated question: what the player reads, the four answers, and the structured
// problem behind them, from which the answer can be worked out again.

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "Content/questions/rules/Expr.h"
#include "Content/questions/rules/Rational.h"

namespace qvq {

// An answer's value: one number, or two for ratios ("2:3"), pairs ("7 and 8") and times.
using Value = std::vector<Rational>;

enum class AnswerStyle {
    Number,    // integer or terminating decimal, "places" fixes the decimals when >= 0
    Fraction,  // "3/4"; whole numbers as "2"
    Mixed,     // "1 3/4"; proper fractions as "3/4"
    Ratio,     // "2:3" (two or three whole parts)
    Pair,      // "7 and 8"
    Time,      // "3:05" (hours 1..12, minutes 0..59)
    Term,      // "8a", "a", "-3a": the value is the coefficient, the suffix the letter
};

struct AnswerFormat {
    AnswerStyle style = AnswerStyle::Number;
    int places = -1;
    std::string prefix;  // "$"
    std::string suffix;  // " cm", "\xC2\xB0", "%", "a"
};

// What the question asks, in a form that can be solved again without the rule that made it.
enum class Kind {
    Evaluate,        // the value of expr
    LinearEquation,  // params p q r s t: p(x + q) + r = s·x + t, find x
    SequenceTerm,    // params rule ask n t0..t(n-1); rule 0 arithmetic, 1 geometric,
                     // 2 quadratic, 3 each term the sum of the two before; the term at
                     // index ask is the one asked for (not shown when ask < n)
    SimplifyRatio,   // params: the parts; answer: the ratio in lowest terms
    Round,           // params v k: v rounded half up to a multiple of 10^k
    Largest,         // the largest of the four answers
    Smallest,        // the smallest of the four answers
    RootBetween,     // params n: the two whole numbers whose squares enclose n
    ExponentLaw,     // params b e1 e2 op: b^e1 × b^e2 (op 0), b^e1 ÷ b^e2 (op 1),
                     // (b^e1)^e2 (op 2) equals b^n, find n
    ReadClock,       // the time on the clock of the figure
    ReadRuler,       // the length measured by the ruler of the figure
    CountSides,      // the number of sides of the figure's polygon
};

struct Problem {
    Kind kind = Kind::Evaluate;
    Expr expr;
    std::vector<Rational> params;
    // Numbers the player must be shown (text or picture) besides the shown leaves of expr.
    std::vector<Rational> shown;
};

// A picture drawn for the question. dims by shape:
//   Polygon n | Rectangle w h | Triangle A B C (angles, degrees) |
//   RightTriangle a b (legs) | TriangleHeight base height | StraightAngle a |
//   PointAngles a b c (three angles round a point, the fourth asked) |
//   Circle r showDiameter(0/1) | Parallelogram base height | Trapezium top bottom height |
//   Cuboid l w h | LShape W H w h (outer size, cut-out corner size) |
//   Clock hour minute | Ruler start end (cm)
// labels: the texts written on the picture, by shape:
//   Polygon none | Rectangle bottom side [inside] | Triangle at A at B at C |
//   RightTriangle bottom leg, upright leg, hypotenuse | TriangleHeight base height |
//   StraightAngle known unknown | PointAngles a b c unknown | Circle radius-or-diameter |
//   Parallelogram base height | Trapezium top bottom height | Cuboid l w h |
//   LShape bottom left cut-width cut-height | Clock none | Ruler none
enum class Shape {
    Polygon,
    Rectangle,
    Triangle,
    RightTriangle,
    TriangleHeight,
    StraightAngle,
    PointAngles,
    Circle,
    Parallelogram,
    Trapezium,
    Cuboid,
    LShape,
    Clock,
    Ruler,
};

struct Figure {
    Shape shape = Shape::Polygon;
    std::vector<double> dims;
    std::vector<std::string> labels;
};

struct Question {
    std::string text;
    std::array<std::string, 4> answers;
    int correct = 0;  // index into answers
    std::string imagePath;
    Problem problem;
    AnswerFormat format;
    std::optional<Figure> figure;

    const std::string& correctAnswer() const { return answers[static_cast<std::size_t>(correct)]; }
};

// The answer text for a value, or nothing when the value cannot be written in the format
// (a non-terminating decimal, a fraction where whole parts are needed, ...).
std::optional<std::string> formatAnswer(const Value& v, const AnswerFormat& f);

}  // namespace qvq
