// Geometry and measurement; most of these questions come with a picture.

#include <algorithm>
#include <array>

#include "Content/questions/rules/Rules.h"

namespace qvq {

namespace {

// Builds one question per call: the level selects a list of question types, the slot selects a
// type from it, and the numbers are then drawn from the generator. The answer is normally
// described by an expression made from those numbers, with wrong answers computed from the same
// numbers by plausible slips, and a figure is attached where one is needed. Unsuitable draws end
// in an empty result, which asks the caller to draw again. The generator is shared by all steps,
// so adding, removing or reordering a draw changes what comes after it for the same seed.
const std::string kDegree = "\xC2\xB0";
const std::string kSquareUnit = "\xC2\xB2";
const std::string kCubeUnit = "\xC2\xB3";

// The suffix is appended as given, so it must bring its own leading space: " cm" has one, the
// degree sign has none. With places at -1 the number of decimals is not fixed, so 12 and 31.4 can
// share this format.
AnswerFormat unit(std::string suffix) {
    return {.style = AnswerStyle::Number, .places = -1, .prefix = "", .suffix = std::move(suffix)};
}

// Nothing here checks dims or labels against the shape. Their count and order must follow the list
// beside Shape, since a swapped pair would still compile and only show up in the picture.
Figure figure(Shape shape, std::vector<double> dims, std::vector<std::string> labels = {}) {
    return Figure{shape, std::move(dims), std::move(labels)};
}

// Adds the space itself, unlike unit(), so pass "cm" and not " cm".
std::string withUnit(const Rational& v, const std::string& u) {
    return str(v) + " " + u;
}

std::string degrees(std::int64_t a) {
    return str(a) + kDegree;
}

// x² in a formula the child is expected to know: the 2 is not printed anywhere.
Expr squared(Expr x) {
    Expr e = pow(std::move(x), 2);
    // Relies on pow() storing the exponent as the second argument. The mark must be cleared
    // because shown leaves stand for numbers the player can see, and the exponent is part of the
    // remembered formula.
    e.args[1].shown = false;
    return e;
}

// An empty question passes through unchanged, so callers can wrap evaluateWithChoices() without
// testing it first. Both arguments are evaluated before the call in an order C++ does not fix, so
// keep random draws out of the figure argument; otherwise the same seed could give different
// questions.
std::optional<Question> withFigure(std::optional<Question> q, Figure f) {
    if (q) {
        q->figure = std::move(f);
    }
    return q;
}

// The table is indexed by the number of sides, with unused entries for 0 to 2, and the bounds test
// keeps other values from reading outside it. Entry 4 is "square", which fits only a regular
// shape, so do not use it for a general quadrilateral.
const char* polygonName(int n) {
    static const char* names[] = {"", "", "", "triangle", "square", "pentagon", "hexagon", "heptagon", "octagon",
                                  "nonagon", "decagon"};
    return n >= 3 && n <= 10 ? names[n] : "polygon";
}

}  // namespace

// ---- geometry ------------------------------------------------------------------------------

std::optional<Question> geometryQuestion(int level, int slot, Random& rng) {
    // A new question type needs three things: a name here, a place in at least one row of byLevel,
    // and a case in the switch.
    enum class T { Sides, Corners, SquarePerimeter, RectPerimeter, RectArea, StraightLine, TriangleAngle, RightAngle,
                   SquareArea, AroundPoint, SquareSide, MissingSide, TriangleArea, Isosceles, Parallelogram,
                   Circumference, Diameter, Trapezium, CircleArea, LShape, Hypotenuse, InteriorSum, Volume,
                   Exterior, Interior, MissingLeg };
    std::vector<std::vector<T>> byLevel = {
        {T::Sides, T::SquarePerimeter, T::Corners},
        {T::RectPerimeter, T::Sides, T::SquarePerimeter},
        {T::RectArea, T::StraightLine, T::RectPerimeter},
        {T::TriangleAngle, T::RightAngle, T::SquareArea, T::StraightLine},
        {T::AroundPoint, T::SquareSide, T::MissingSide, T::TriangleAngle},
        {T::TriangleArea, T::Isosceles, T::Parallelogram, T::AroundPoint},
        {T::Circumference, T::Diameter, T::Trapezium, T::TriangleArea},
        {T::CircleArea, T::Trapezium, T::LShape, T::Isosceles},
        {T::Hypotenuse, T::InteriorSum, T::Volume, T::CircleArea},
        {T::Exterior, T::Interior, T::MissingLeg, T::Volume, T::LShape},
    };
    // The level must lie in 1 to 10, one row each; the index is not checked, and level 0 would
    // wrap round to a huge one.
    const std::vector<T>& open = byLevel[static_cast<std::size_t>(level - 1)];
    const std::int64_t top = level <= 3 ? 10 : 20;
    const AnswerFormat length = unit(" cm");
    const AnswerFormat area = unit(" cm" + kSquareUnit);
    const AnswerFormat angle = unit(kDegree);
    // Slots walk through the row and start again at its end. A row of three types serves slots 0
    // to 14 five times each, while in a row of four the first three types come up four times and
    // the last one three times. The order within a row therefore decides which types are more
    // frequent.
    switch (open[static_cast<std::size_t>(slot) % open.size()]) {
        case T::Sides:
        case T::Corners: {
            int n = rng.rangeInt(3, 10);
            Question q;
            // Sides and corners are equal in number for a polygon, so both types share all the
            // code and differ only in this sentence.
            q.text = open[static_cast<std::size_t>(slot) % open.size()] == T::Sides ? "How many sides does this shape have?"
                                                                                  : "How many corners does this shape have?";
            q.problem.kind = Kind::CountSides;
            q.figure = figure(Shape::Polygon, {static_cast<double>(n)});
            // These three candidates exist for every n, so even a triangle has enough wrong
            // answers: n = 3 gives 4, 5 and 6, while the loop below adds nothing. For n = 5 the
            // loop adds 4 and 3.
            std::vector<Rational> w = {n + 1, n + 2, 2 * n};
            for (int k : {n - 1, n - 2}) {
                if (k >= 3) {
                    w.push_back(k);  // no shape has fewer than three sides
                }
            }
            if (!placeAnswers(q, Rational(n), w, rng, {.allowNegative = false, .wholeOnly = true, .exactWrong = true})) {
                return std::nullopt;
            }
            return q;
        }
        case T::SquarePerimeter: {
            std::int64_t s = rng.range(2, top);
            // The 4 is hidden because the text and picture never print it; only the side is given.
            // The wrong answers include two sides only, the area, side plus 4, and one side too
            // many: for s = 6 the answer is 24 and these are 12, 36, 10 and 30.
            return withFigure(evaluateWithChoices("What is the perimeter of this square?", mul(hidden(4), num(s)),
                                                  {s * 2, s * s, s + 4, s * 4 + s}, rng, length),
                              figure(Shape::Rectangle, {double(s), double(s)}, {withUnit(s, "cm")}));
        }
        case T::RectPerimeter: {
            std::int64_t w = rng.range(3, top + 2);
            // Keeping h below w means the rectangle is never a square. The lower bound of 3 for w
            // is what keeps this range valid, as w = 3 leaves just h = 2.
            std::int64_t h = rng.range(2, w - 1);
            std::int64_t p = 2 * (w + h);
            return withFigure(evaluateWithChoices("What is the perimeter of this rectangle?",
                                                  mul(hidden(2), add(num(w), num(h))),
                                                  {w + h, w * h, 2 * w + h, p + 2, p - 2}, rng, length),
                              figure(Shape::Rectangle, {double(w), double(h)}, {withUnit(w, "cm"), withUnit(h, "cm")}));
        }
        case T::RectArea: {
            std::int64_t w = rng.range(3, top + 2);
            std::int64_t h = rng.range(2, w - 1);
            std::int64_t a = w * h;
            return withFigure(evaluateWithChoices("What is the area of this rectangle?", mul(num(w), num(h)),
                                                  {2 * (w + h), w + h, a + w, a - h, a + 10}, rng, area),
                              figure(Shape::Rectangle, {double(w), double(h)}, {withUnit(w, "cm"), withUnit(h, "cm")}));
        }
        case T::SquareArea: {
            std::int64_t s = rng.range(3, 15);
            return withFigure(evaluateWithChoices("What is the area of this square?", squared(num(s)),
                                                  {4 * s, 2 * s, s * s + s, s * s - 1}, rng, area),
                              figure(Shape::Rectangle, {double(s), double(s)}, {withUnit(s, "cm")}));
        }
        case T::StraightLine: {
            std::int64_t a = rng.range(3, 17) * 10;
            // From level 4 the angle is no longer a multiple of ten. The largest possible value is
            // 170 + 9 = 179, so the missing angle is at least 1.
            if (level >= 4) a += rng.range(0, 9);
            if (a >= 180) {
                return std::nullopt;
            }
            std::int64_t r = 180 - a;
            // The first candidate uses a full turn in place of a half turn. For a = 60 the answer
            // is 120 and the list is 300, 130, 110 and 60; the right-angle slip 90 - 60 = 30 is
            // added below, only for a under 90, where it stays positive.
            std::vector<Rational> w = {360 - a, r + 10, r - 10, a};
            if (a < 90) {
                w.insert(w.begin(), 90 - a);
            }
            return withFigure(evaluateWithChoices("The angles are on a straight line. What is the missing angle?",
                                                  sub(hidden(180), num(a)), w, rng, angle),
                              figure(Shape::StraightAngle, {double(a)}, {degrees(a), "?"}));
        }
        case T::TriangleAngle: {
            std::int64_t a = rng.range(30, 90);
            // The upper bound depends on a, so a + b is at most 150 and the third angle is at
            // least 30. With a at its maximum of 90 the range is still valid, 25 to 60.
            std::int64_t b = rng.range(25, 150 - a);
            std::int64_t c = 180 - a - b;
            if (c < 20) {
                return std::nullopt;
            }
            // The slips are a full turn instead of 180, the sum of the known angles, ten either
            // way, and 90 - c. That last one would be zero or negative for c of 90 or more, so c +
            // 20 takes its place there. For 80 and 70 the answer is 30, against 210, 150, 40, 20
            // and 60.
            std::vector<Rational> w = {360 - a - b, a + b, c + 10, c - 10, 90 - c > 0 ? 90 - c : c + 20};
            return withFigure(evaluateWithChoices("What is the missing angle in this triangle?",
                                                  sub(sub(hidden(180), num(a)), num(b)), w, rng, angle),
                              figure(Shape::Triangle, {double(a), double(b), double(c)}, {degrees(a), degrees(b), "?"}));
        }
        case T::RightAngle: {
            std::int64_t a = rng.range(20, 70);
            std::int64_t c = 90 - a;
            // Forgetting the right angle gives 180 - a, and adding instead of subtracting gives 90
            // + a. With a = 35 the answer is 55, against 145, 125, 65, 45 and 35.
            std::vector<Rational> w = {180 - a, 90 + a, c + 10, c - 10, a};
            return withFigure(evaluateWithChoices("This triangle has a right angle. What is the missing angle?",
                                                  sub(sub(hidden(180), hidden(90)), num(a)), w, rng, angle),
                              figure(Shape::Triangle, {90.0, double(a), double(c)}, {"", degrees(a), "?"}));
        }
        case T::AroundPoint: {
            std::int64_t a = rng.range(6, 14) * 10;
            std::int64_t b = rng.range(5, 12) * 10;
            std::int64_t c = rng.range(4, 10) * 10;
            if (level >= 6) c += rng.range(0, 9);
            std::int64_t d = 360 - a - b - c;
            // The three drawn angles can use up nearly the whole turn or more, so d may come out
            // tiny or negative. A d equal to a given angle is also dropped, so the answer can
            // never be copied from a label.
            if (d < 30 || d == a || d == b || d == c) {
                return std::nullopt;
            }
            // Using 180 instead of 360 works as a slip only while the given angles sum to less
            // than 180: 60, 50 and 40 give 30. For 90, 80 and 70 it would be -60, so d + 20 = 140
            // is offered instead.
            std::vector<Rational> w = {180 - a - b - c > 0 ? 180 - a - b - c : d + 20, d + 10, d - 10, a + b + c};
            return withFigure(evaluateWithChoices("The angles meet at a point. What is the missing angle?",
                                                  sub(sub(sub(hidden(360), num(a)), num(b)), num(c)), w, rng, angle),
                              figure(Shape::PointAngles, {double(a), double(b), double(c)},
                                     {degrees(a), degrees(b), degrees(c), "?"}));
        }
        case T::SquareSide: {
            std::int64_t s = rng.range(3, 25);
            std::int64_t p = 4 * s;
            std::vector<Rational> w = {p / 2, s + 4, p - 4, 2 * s};
            return evaluateWithChoices("A square has a perimeter of " + str(p) + " cm. How long is each side?",
                                       div(num(p), hidden(4)), w, rng, length);
        }
        case T::MissingSide: {
            std::int64_t w = rng.range(4, 15);
            std::int64_t h = rng.range(2, 12);
            if (w == h) {
                return std::nullopt;
            }
            std::int64_t a = w * h;
            // The last candidate treats the area as if it were the perimeter, from a = 2(w + h).
            // For w = 8 and h = 5 the area is 40, and 40 / 2 - 8 gives 12 where the answer is 5.
            // Rational keeps the half exact when the area is odd.
            std::vector<Rational> wr = {a - w, a / 2, h + 1, h - 1, Rational(a, 2) - Rational(w)};
            return withFigure(evaluateWithChoices("The area of this rectangle is " + str(a) + " cm" + kSquareUnit +
                                                      ". What is the missing side?",
                                                  div(num(a), num(w)), wr, rng, length),
                              figure(Shape::Rectangle, {double(w), double(h)}, {withUnit(w, "cm"), "?"}));
        }
        case T::TriangleArea: {
            std::int64_t b = rng.range(3, 16);
            std::int64_t h = rng.range(2, 12);
            // An odd product would give an area ending in a half, such as 5 by 3 giving 7.5. Those
            // draws are dropped before the integer division below, which would otherwise cut the
            // half off.
            if ((b * h) % 2 != 0) {
                return std::nullopt;
            }
            std::int64_t a = b * h / 2;
            return withFigure(evaluateWithChoices("What is the area of this triangle?",
                                                  div(mul(num(b), num(h)), hidden(2)),
                                                  {b * h, b + h, a + b, 2 * (b + h)}, rng, area),
                              figure(Shape::TriangleHeight, {double(b), double(h)}, {withUnit(b, "cm"), withUnit(h, "cm")}));
        }
        case T::Isosceles: {
            // Drawing half the angle and doubling it makes the apex even, so the two equal angles
            // are whole. An apex of 40 leaves 140, or 70 each; 140 is also the first wrong answer,
            // from forgetting to halve.
            std::int64_t apex = rng.range(10, 70) * 2;
            if (apex >= 180) {
                return std::nullopt;
            }
            std::int64_t base = (180 - apex) / 2;
            std::vector<Rational> w = {180 - apex, 180 - base, base + 10, apex / 2, 90 - apex / 2 + 10};
            return withFigure(evaluateWithChoices("This triangle has two equal sides. What is the missing angle?",
                                                  div(sub(hidden(180), num(apex)), hidden(2)), w, rng, angle),
                              figure(Shape::Triangle, {double(base), double(base), double(apex)},
                                     {"", "?", degrees(apex)}));
        }
        case T::Parallelogram: {
            std::int64_t b = rng.range(4, 15);
            std::int64_t h = rng.range(2, 10);
            std::int64_t a = b * h;
            return withFigure(evaluateWithChoices("What is the area of this parallelogram?", mul(num(b), num(h)),
                                                  {Rational(a, 2), 2 * (b + h), b + h, a + b}, rng, area),
                              figure(Shape::Parallelogram, {double(b), double(h)}, {withUnit(b, "cm"), withUnit(h, "cm")}));
        }
        case T::Circumference: {
            std::int64_t r = rng.range(2, 12);
            // Pi is the exact fraction 314/100, so the result is precisely what the child gets
            // with 3.14: r = 5 gives 31.4. It goes into the expression as a shown number because
            // the text prints it. The wrong answers drop the 2, take the area, drop pi, or add 1.
            Rational pi(314, 100);
            Rational c = Rational(2 * r) * pi;
            return withFigure(evaluateWithChoices("What is the circumference of this circle? Use 3.14 for \xCF\x80.",
                                                  mul(mul(hidden(2), num(pi)), num(r)),
                                                  {pi * Rational(r), pi * Rational(r * r), Rational(2 * r), c + Rational(1)},
                                                  rng, length),
                              figure(Shape::Circle, {double(r), 0.0}, {"r = " + withUnit(r, "cm")}));
        }
        case T::Diameter: {
            std::int64_t r = rng.range(2, 25);
            return withFigure(evaluateWithChoices("What is the diameter of this circle?", mul(hidden(2), num(r)),
                                                  {Rational(r, 2), r + 2, 4 * r, r * r}, rng, length),
                              figure(Shape::Circle, {double(r), 0.0}, {"r = " + withUnit(r, "cm")}));
        }
        case T::Trapezium: {
            std::int64_t a = rng.range(2, 10);
            // The lower parallel side is at least 2 cm longer than the upper one, so the shape
            // never turns into a parallelogram. As a is at most 10, the range never becomes empty.
            std::int64_t b = rng.range(a + 2, 16);
            std::int64_t h = rng.range(2, 10);
            if (((a + b) * h) % 2 != 0) {
                return std::nullopt;
            }
            // The wrong answers forget the halving, use only one of the parallel sides, or add all
            // three lengths. For 4, 8 and 5 the answer is 30, against 60, 40, 20 and 17.
            return withFigure(evaluateWithChoices("What is the area of this trapezium?",
                                                  div(mul(add(num(a), num(b)), num(h)), hidden(2)),
                                                  {Rational((a + b) * h), Rational(b * h), Rational(a * h), Rational(a + b + h)},
                                                  rng, area),
                              figure(Shape::Trapezium, {double(a), double(b), double(h)},
                                     {withUnit(a, "cm"), withUnit(b, "cm"), withUnit(h, "cm")}));
        }
        case T::CircleArea: {
            std::int64_t r = rng.range(2, 12);
            Rational pi(314, 100);
            return withFigure(evaluateWithChoices("What is the area of this circle? Use 3.14 for \xCF\x80.",
                                                  mul(num(pi), squared(num(r))),
                                                  {pi * Rational(2 * r), pi * Rational(r), pi * Rational(4 * r * r),
                                                   Rational(r * r)},
                                                  rng, area),
                              figure(Shape::Circle, {double(r), 0.0}, {"r = " + withUnit(r, "cm")}));
        }
        case T::LShape: {
            std::int64_t W = rng.range(6, 14);
            std::int64_t H = rng.range(5, 12);
            // The cut-out leaves at least 3 cm of the width and 2 cm of the height, so the shape
            // always keeps both arms. The minimums of W and H keep these two ranges valid.
            std::int64_t w = rng.range(2, W - 3);
            std::int64_t h = rng.range(2, H - 2);
            std::int64_t a = W * H - w * h;
            // For 10 by 8 with a 4 by 3 corner removed the answer is 68. The slips are ignoring
            // the cut 80, adding it 92, and the outer perimeter 36; 72 and 65 are near misses.
            std::vector<Rational> wr = {W * H, W * H + w * h, a + w, 2 * (W + H), a - h};
            return withFigure(evaluateWithChoices("What is the area of this shape?",
                                                  sub(mul(num(W), num(H)), mul(num(w), num(h))), wr, rng, area),
                              figure(Shape::LShape, {double(W), double(H), double(w), double(h)},
                                     {withUnit(W, "cm"), withUnit(H, "cm"), withUnit(w, "cm"), withUnit(h, "cm")}));
        }
        case T::Hypotenuse:
        case T::MissingLeg: {
            // Whole-number right triangles only, so the square roots in both questions below come
            // out exact. Any row added here must satisfy a² + b² = c² with the longest side last,
            // because the code reads t[2] as the hypotenuse.
            static const std::vector<std::array<std::int64_t, 3>> triples = {
                {3, 4, 5}, {6, 8, 10}, {5, 12, 13}, {8, 15, 17}, {9, 12, 15}, {12, 16, 20}, {7, 24, 25}, {9, 40, 41}};
            // Without a reference, auto makes a copy, so the swap below changes this question and
            // not the shared table. Swapping lets either leg come first, which in the missing-side
            // question also changes which leg is asked for.
            auto t = rng.pick(triples);
            if (rng.chance(50)) {
                std::swap(t[0], t[1]);
            }
            bool leg = open[static_cast<std::size_t>(slot) % open.size()] == T::MissingLeg;
            if (!leg) {
                std::int64_t c = t[2];
                // The first two slips add the legs without squaring and forget the square root:
                // for 6, 8, 10 they are 14 and 100.
                std::vector<Rational> w = {t[0] + t[1], t[0] * t[0] + t[1] * t[1], c + 1, c - 1, c + 2};
                return withFigure(evaluateWithChoices("How long is the longest side of this right triangle?",
                                                      squareRoot(add(squared(num(t[0])), squared(num(t[1])))), w, rng, length),
                                  figure(Shape::RightTriangle, {double(t[0]), double(t[1])},
                                         {withUnit(t[0], "cm"), withUnit(t[1], "cm"), "?"}));
            }
            std::int64_t b = t[1];
            // The slips subtract or add the lengths directly, miss by one, or leave out the root.
            // For 5, 12, 13 with 12 missing they are 8, 18, 13, 11 and 144.
            std::vector<Rational> w = {t[2] - t[0], t[2] + t[0], b + 1, b - 1, t[2] * t[2] - t[0] * t[0]};
            return withFigure(evaluateWithChoices("What is the missing side of this right triangle?",
                                                  squareRoot(sub(squared(num(t[2])), squared(num(t[0])))), w, rng, length),
                              figure(Shape::RightTriangle, {double(t[0]), double(t[1])},
                                     {withUnit(t[0], "cm"), "?", withUnit(t[2], "cm")}));
        }
        case T::InteriorSum: {
            int n = rng.rangeInt(5, 10);
            std::int64_t r = (n - 2) * 180;
            std::vector<Rational> w = {n * 180, (n - 1) * 180, 360, r + 90};
            // The number of sides is hidden because the text gives it as a word, not a numeral.
            // For a pentagon (5 - 2) × 180 = 540, while the slips use five or four triangles, 900
            // and 720.
            Expr e = mul(sub(hidden(n), hidden(2)), hidden(180));
            std::string name = polygonName(n);
            // Among the names for 5 to 10 sides only "octagon" starts with a vowel, so testing for
            // 'o' is enough here.
            std::string article = name[0] == 'o' ? "an " : "a ";
            auto q = evaluateWithChoices("What do the inside angles of " + article + name + " add up to?", e,
                                         w, rng, angle);
            return withFigure(std::move(q), figure(Shape::Polygon, {double(n)}));
        }
        case T::Volume: {
            std::int64_t l = rng.range(3, 12);
            std::int64_t w = rng.range(2, 8);
            std::int64_t h = rng.range(2, 8);
            std::int64_t v = l * w * h;
            AnswerFormat cubic = unit(" cm" + kCubeUnit);
            return withFigure(evaluateWithChoices("What is the volume of this box?", mul(mul(num(l), num(w)), num(h)),
                                                  {l + w + h, l * w, v + l * w, 2 * (l * w + w * h + l * h)}, rng, cubic),
                              figure(Shape::Cuboid, {double(l), double(w), double(h)},
                                     {withUnit(l, "cm"), withUnit(w, "cm"), withUnit(h, "cm")}));
        }
        case T::Exterior:
        case T::Interior: {
            // Every count in the list divides 360, so the integer division below is exact. Seven
            // is left out because it would give a fraction of a degree.
            static const std::vector<int> sides = {3, 4, 5, 6, 8, 9, 10, 12};
            int n = rng.pick(sides);
            bool inside = open[static_cast<std::size_t>(slot) % open.size()] == T::Interior;
            if (n == 12 || n == 9) {
                // Named in words only up to ten sides.
                return std::nullopt;
            }
            std::int64_t ext = 360 / n;
            std::int64_t in = 180 - ext;
            Expr e = inside ? sub(hidden(180), div(hidden(360), hidden(n))) : div(hidden(360), hidden(n));
            // Each version offers the other's answer as a slip. A pentagon has 72 outside and 108
            // inside: inside adds 252, the full sum 540 and 118, outside adds 36, 82 and 144.
            std::vector<Rational> w = inside ? std::vector<Rational>{ext, 360 - in, (n - 2) * 180, in + 10}
                                             : std::vector<Rational>{in, Rational(180, n), ext + 10, ext * 2};
            // Regular polygons by the names children know: an equilateral triangle, a square.
            std::string shape = n == 3   ? "an equilateral triangle"
                                : n == 4 ? "a square"
                                         : std::string("a regular ") + polygonName(n);
            return withFigure(evaluateWithChoices(std::string("What is each ") + (inside ? "inside" : "outside") +
                                                      " angle of " + shape + "?",
                                                  e, w, rng, angle),
                              figure(Shape::Polygon, {double(n)}));
        }
    }
    return std::nullopt;
}

// ---- measurement ---------------------------------------------------------------------------

namespace {

std::optional<Question> clockQuestion(int level, Random& rng) {
    std::int64_t h = rng.range(1, 12);
    // The minutes get finer with the level: full and half hours, then quarters, then steps of
    // five. They are always a multiple of 5, so the minute hand points exactly at a number.
    std::int64_t m = level == 1   ? rng.range(0, 1) * 30
                     : level == 2 ? rng.range(0, 3) * 15
                                  : rng.range(0, 11) * 5;
    Question q;
    q.text = "What time does the clock show?";
    q.format = {.style = AnswerStyle::Time, .places = -1, .prefix = "", .suffix = ""};
    q.problem.kind = Kind::ReadClock;
    q.figure = figure(Shape::Clock, {double(h), double(m)});
    // Hands read the wrong way round, the hour read as the next one, the minute hand's number
    // taken for minutes.
    std::int64_t handNumber = m == 0 ? 12 : m / 5;
    // For 3:30 the candidates are 6:15, 4:30, 2:30, 3:06 and 3:00. The hour arithmetic wraps, 12
    // to 1 and 1 to 12, and % 60 keeps the minutes in range, so each candidate is a valid time.
    std::vector<Value> w = {{Rational(handNumber), Rational((h % 12) * 5)},
                            {Rational(h % 12 + 1), Rational(m)},
                            {Rational(h == 1 ? 12 : h - 1), Rational(m)},
                            {Rational(h), Rational(handNumber)},
                            {Rational(h), Rational((m + 30) % 60)}};
    if (!placeAnswers(q, Value{Rational(h), Rational(m)}, w, rng)) {
        return std::nullopt;
    }
    return q;
}

std::optional<Question> rulerQuestion(int level, Random& rng) {
    // Whole centimetres at first, then objects that do not start at zero, then halves.
    Rational start = level <= 1 ? Rational(0) : Rational(rng.range(0, 3));
    // From level 4 lengths run from 1.5 to 9.5 in half steps, whole ones included. A late start
    // with a long pencil can pass 12, as 3 + 10 does, and such draws are dropped below.
    Rational len = level >= 4 ? Rational(rng.range(3, 19), 2) : Rational(rng.range(2, 10));
    Rational end = start + len;
    if (end > Rational(12)) {
        return std::nullopt;
    }
    Question q;
    q.text = "How long is the pencil?";
    q.format = unit(" cm");
    q.problem.kind = Kind::ReadRuler;
    q.figure = figure(Shape::Ruler, {start.toDouble(), end.toDouble()});
    // The first slip reads the end mark without subtracting the start: a pencil from 2 to 7 is 5
    // cm long, not 7. When the start is 0 this equals the right answer.
    std::vector<Rational> w = {end, len + Rational(1), len - Rational(1), len + Rational(1, 2), len - Rational(1, 2)};
    // wholeOnly uses the same level limit as the half lengths above, so change the two together.
    if (!placeAnswers(q, len, w, rng, {.allowNegative = false, .wholeOnly = level < 4, .exactWrong = false})) {
        return std::nullopt;
    }
    return q;
}

// The factor says how many small units make one big unit. The questions below divide it by ten, so
// it must be a multiple of 10 to keep their numbers exact.
struct Conversion {
    const char* big;
    const char* small;
    std::int64_t factor;
};

}  // namespace

std::optional<Question> measurementQuestion(int level, int slot, Random& rng) {
    // This T is separate from the one in geometryQuestion(); names found in both, such as Volume,
    // lead to different questions.
    enum class T { Clock, Ruler, WeekDays, CmInM, Minutes, ToSmall, ToBig, Duration, Perimeter, Area, Volume,
                   Speed, Distance, Time, SumUnits, SquareUnits, Seconds };
    // Repeating a type in a row raises its share. Over slots 0 to 14, level 1 gives five clocks,
    // five rulers, three week questions and two on centimetres.
    std::vector<std::vector<T>> byLevel = {
        {T::Clock, T::Ruler, T::WeekDays, T::CmInM, T::Clock, T::Ruler},
        {T::Clock, T::Ruler, T::Minutes, T::WeekDays},
        {T::ToSmall, T::Clock, T::Minutes, T::Ruler},
        {T::ToSmall, T::Clock, T::Ruler, T::Seconds},
        {T::ToBig, T::ToSmall, T::Ruler},
        {T::Duration, T::ToBig, T::ToSmall},
        {T::Perimeter, T::Area, T::ToSmall, T::Duration},
        {T::Volume, T::Area, T::ToBig, T::Duration},
        {T::Speed, T::Distance, T::Time, T::Perimeter},
        {T::SumUnits, T::SquareUnits, T::Seconds, T::Speed, T::Volume},
    };
    static const std::vector<Conversion> conversions = {
        {"m", "cm", 100}, {"cm", "mm", 10}, {"km", "m", 1000}, {"kg", "g", 1000}, {"l", "ml", 1000}};
    const std::vector<T>& open = byLevel[static_cast<std::size_t>(level - 1)];
    switch (open[static_cast<std::size_t>(slot) % open.size()]) {
        case T::Clock:
            return clockQuestion(level, rng);
        case T::Ruler:
            return rulerQuestion(level, rng);
        case T::WeekDays: {
            std::int64_t n = rng.range(2, level == 1 ? 5 : 9);
            std::int64_t r = n * 7;
            return evaluateWithChoices("How many days are there in " + str(n) + " weeks?", mul(num(n), hidden(7)),
                                       {r + 7, r - 7, n * 5, r + 1, n * 10}, rng);
        }
        case T::CmInM: {
            std::int64_t n = rng.range(1, 5);
            std::int64_t r = n * 100;
            return evaluateWithChoices("How many centimetres are there in " + str(n) + (n == 1 ? " metre?" : " metres?"),
                                       mul(num(n), hidden(100)), {n * 10, n * 1000, r + 10, r + 100}, rng);
        }
        case T::Minutes: {
            std::int64_t n = rng.range(2, 5);
            std::int64_t r = n * 60;
            return evaluateWithChoices("How many minutes are there in " + str(n) + " hours?", mul(num(n), hidden(60)),
                                       {n * 100, r + 60, r - 60, n * 30, r + 10}, rng);
        }
        case T::Seconds: {
            bool half = level >= 10;
            // Halves such as 1.5 still give whole seconds, here 90, since 60 is even. Level 4 uses
            // whole minutes only.
            Rational n = half ? Rational(rng.range(3, 19), 2) : Rational(rng.range(2, 9));
            Rational r = n * Rational(60);
            return evaluateWithChoices("How many seconds are there in " + str(n) + " minutes?", mul(num(n), hidden(60)),
                                       {n * Rational(100), r + Rational(60), r - Rational(30), r / Rational(2), r + Rational(10)},
                                       rng, {}, {.allowNegative = false, .wholeOnly = true, .exactWrong = false});
        }
        case T::ToSmall: {
            const Conversion& c = rng.pick(conversions);
            // At level 4 and above about half the questions start from tenths, and because the
            // factors are multiples of 10 the result stays whole: 2.5 kg is 2500 g. Below level 4
            // the chance is not even drawn, so the generator advances by one step less.
            Rational n = level >= 4 && rng.chance(50) ? Rational(rng.range(11, 99), 10) : Rational(rng.range(2, 9));
            Rational r = n * Rational(c.factor);
            Rational f(c.factor);
            std::vector<Rational> w = {r / Rational(10), r * Rational(10), n + f, r + f};
            return evaluateWithChoices(str(n) + " " + c.big + " = ? " + c.small, mul(num(n), hidden(c.factor)), w, rng,
                                       unit(std::string(" ") + c.small));
        }
        case T::ToBig: {
            const Conversion& c = rng.pick(conversions);
            // This picks a number of tenths of the big unit, multiplying first so that the
            // division is exact: 23 tenths of a km is 2300 m.
            std::int64_t n = rng.range(2, 99) * c.factor / 10;
            // Sometimes hundredths are added, turning 2300 m into 2340 m, or 2.34 km. A factor of
            // 10 is excluded because 10 / 100 is 0 in integer division and would add nothing.
            if (c.factor >= 100 && rng.chance(30)) n += c.factor / 100 * rng.range(1, 9);
            // Whole results such as 3000 m = 3 km are drawn again, so the answer needs a decimal
            // point.
            if (n <= 0 || n % c.factor == 0) {
                return std::nullopt;
            }
            Rational r = Rational(n) / Rational(c.factor);
            std::vector<Rational> w = {r * Rational(10), r / Rational(10), r * Rational(100), r + Rational(1)};
            return evaluateWithChoices(str(n) + " " + c.small + " = ? " + c.big, div(num(n), hidden(c.factor)), w, rng,
                                       unit(std::string(" ") + c.big));
        }
        case T::Duration: {
            std::int64_t h1 = rng.range(1, 9);
            // Starts at 5 because a film beginning on the hour could never pass the test below:
            // the end minutes cannot be smaller than 0.
            std::int64_t m1 = rng.range(1, 11) * 5;
            std::int64_t len = rng.range(5, 30) * 5;
            std::int64_t total = h1 * 60 + m1 + len;
            std::int64_t h2 = total / 60;
            std::int64_t m2 = total % 60;
            if (h2 > 12 || h2 == h1 || m2 >= m1) {
                return std::nullopt;  // only the harder case where the minutes cross the hour
            }
            Expr e = sub(add(mul(num(h2), hidden(60)), num(m2)), add(mul(num(h1), hidden(60)), num(m1)));
            // The slip of subtracting clock times as plain numbers. From 2:50 to 3:15 is 25
            // minutes, but 315 - 250 gives 65. It is wrong by 40 for each hour crossed, and the
            // test above guarantees at least one.
            std::int64_t naive = (h2 * 100 + m2) - (h1 * 100 + m1);
            std::vector<Rational> w = {naive, len + 10, len - 10, len + 60, len - 5};
            std::string t1 = str(h1) + ":" + (m1 < 10 ? "0" : "") + str(m1);
            std::string t2 = str(h2) + ":" + (m2 < 10 ? "0" : "") + str(m2);
            return evaluateWithChoices("A film starts at " + t1 + " and ends at " + t2 + ". How many minutes long is it?", e,
                                       w, rng, unit(" min"));
        }
        case T::Perimeter: {
            std::int64_t w = rng.range(4, 25);
            std::int64_t h = rng.range(2, w - 1);
            std::int64_t p = 2 * (w + h);
            return withFigure(evaluateWithChoices("A garden is this shape. How much fence goes all the way round?",
                                                  mul(hidden(2), add(num(w), num(h))), {w + h, w * h, p + 2, 2 * w + h}, rng,
                                                  unit(" m")),
                              figure(Shape::Rectangle, {double(w), double(h)}, {withUnit(w, "m"), withUnit(h, "m")}));
        }
        case T::Area: {
            std::int64_t w = rng.range(4, 20);
            std::int64_t h = rng.range(2, w - 1);
            std::int64_t a = w * h;
            return withFigure(evaluateWithChoices("How much carpet covers this floor?", mul(num(w), num(h)),
                                                  {2 * (w + h), w + h, a + w, a - h}, rng, unit(" m" + kSquareUnit)),
                              figure(Shape::Rectangle, {double(w), double(h)}, {withUnit(w, "m"), withUnit(h, "m")}));
        }
        case T::Volume: {
            std::int64_t l = rng.range(2, 10);
            std::int64_t w = rng.range(2, 6);
            std::int64_t h = rng.range(2, 6);
            std::int64_t v = l * w * h;
            // The answer is a count of cubes, so it has no unit. Half the volume is not whole when
            // the volume is odd, 27 giving 13.5, so wholeOnly matters here.
            return withFigure(evaluateWithChoices("How many 1 cm cubes fill this box?", mul(mul(num(l), num(w)), num(h)),
                                                  {l + w + h, l * w, v + w * h, Rational(v, 2)}, rng,
                                                  {}, {.allowNegative = false, .wholeOnly = true, .exactWrong = false}),
                              figure(Shape::Cuboid, {double(l), double(w), double(h)},
                                     {withUnit(l, "cm"), withUnit(w, "cm"), withUnit(h, "cm")}));
        }
        case T::Speed: {
            // Speed and time are drawn first and the distance is computed from them, so the
            // division asked for always comes out whole.
            std::int64_t s = rng.range(4, 24) * 5;
            std::int64_t t = rng.range(2, 5);
            std::int64_t d = s * t;
            return evaluateWithChoices("A car travels " + str(d) + " km in " + str(t) + " hours. What is its average speed?",
                                       div(num(d), num(t)), {d * t, d - t, s + 10, s - 5}, rng, unit(" km/h"));
        }
        case T::Distance: {
            std::int64_t s = rng.range(3, 18) * 5;
            std::int64_t t = rng.range(2, 6);
            std::int64_t d = s * t;
            return evaluateWithChoices("A train goes " + str(s) + " km/h for " + str(t) + " hours. How far does it go?",
                                       mul(num(s), num(t)), {s + t, d + s, d - s, s * (t + 2)}, rng,
                                       unit(" km"));
        }
        case T::Time: {
            std::int64_t s = rng.range(2, 16) * 5;
            Rational t = Rational(rng.range(2, 10), 2);
            Rational d = Rational(s) * t;
            // An odd speed with a half hour gives a fractional distance, such as 15 × 2.5 = 37.5,
            // and is drawn again. Only the time may contain a half.
            if (!d.isInteger()) {
                return std::nullopt;
            }
            return evaluateWithChoices("A cyclist rides " + str(d) + " km at " + str(s) + " km/h. How many hours does it take?",
                                       div(num(d), num(s)), {t + Rational(1), t * Rational(2), t + Rational(1, 2), t - Rational(1, 2)},
                                       rng, unit(" h"));
        }
        case T::SumUnits: {
            Rational km(rng.range(11, 49), 10);
            std::int64_t m = rng.range(11, 95) * 10;
            Rational r = km * Rational(1000) + Rational(m);
            // For 2.3 km + 450 m the answer is 2750. The first slip adds without converting,
            // 452.3, and the second takes 100 m to the km, 680.
            return evaluateWithChoices("What is " + str(km) + " km + " + str(m) + " m in metres?",
                                       add(mul(num(km), hidden(1000)), num(m)),
                                       {km + Rational(m), km * Rational(100) + Rational(m), r + Rational(100), r - Rational(100)},
                                       rng, unit(" m"));
        }
        case T::SquareUnits: {
            std::int64_t n = rng.range(1, 9);
            std::int64_t r = n * 10000;
            // Both sides of the square are converted, so the factor is 100 × 100. The main slip
            // converts only once: 3 m² would give 300 instead of 30000.
            return evaluateWithChoices("How many cm" + kSquareUnit + " are there in " + str(n) + " m" + kSquareUnit + "?",
                                       mul(num(n), hidden(10000)), {n * 100, n * 1000, n * 100000, r * 2}, rng);
        }
    }
    // Every case above returns, so this line is not reached for a listed type; a new case must
    // return too, or it would fall into the one after it.
    return std::nullopt;
}

}  // namespace qvq
