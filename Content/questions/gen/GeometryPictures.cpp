/*
 * Draws the figure of a geometry question onto a rounded card and returns it as PNG bytes in
 * memory. drawFigurePng sets the label growth for the thread, paints the card and hands the figure
 * to the drawer for its shape. Drawers read measures and texts by position, so a figure must carry
 * as many dims as its shape reads. Many build a model with y upwards, have fit() place it in a
 * box, and then fill, outline and label the mapped corners. Later strokes cover earlier ones, so
 * the order of drawing calls matters.
 */
#include "Content/questions/gen/GeometryPictures.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace qvq {

namespace {

constexpr double kPi = 3.14159265358979323846;

struct Colour {
    double r, g, b;
};

// The game's palette: navy lines and text on a cream card, pastel fills, coral for the
// unknown.
constexpr Colour kNavy{0x1f / 255.0, 0x2a / 255.0, 0x56 / 255.0};
constexpr Colour kCream{0xff / 255.0, 0xfb / 255.0, 0xef / 255.0};
constexpr Colour kCardEdge{0xcd / 255.0, 0xd8 / 255.0, 0xee / 255.0};
constexpr Colour kCoral{0xff / 255.0, 0x6b / 255.0, 0x5b / 255.0};
constexpr Colour kWhite{1, 1, 1};
constexpr Colour kFills[] = {
    {0xcd / 255.0, 0xeb / 255.0, 0xff / 255.0},  // sky
    {0xc9 / 255.0, 0xf2 / 255.0, 0xdf / 255.0},  // mint
    {0xff / 255.0, 0xed / 255.0, 0xc4 / 255.0},  // cream deep
    {0xe3 / 255.0, 0xdc / 255.0, 0xff / 255.0},  // lavender
    {0xff / 255.0, 0xd9 / 255.0, 0xcf / 255.0},  // peach
};
constexpr Colour kPencil{0xff / 255.0, 0xc9 / 255.0, 0x3c / 255.0};
constexpr Colour kEraser{0xff / 255.0, 0x7f / 255.0, 0xb0 / 255.0};
constexpr Colour kWood{0xf3 / 255.0, 0xd2 / 255.0, 0xa2 / 255.0};

constexpr double kLine = 3.0;
constexpr double kLabelSize = 17.0;
// Labels are drawn larger than the layout's base size, and never under this many pixels, so
// they read in the smallest bucket too; the gaps around them grow with them.
constexpr double kLabelGrowth = 1.2;
// Measured in pixels of the finished picture, unlike kLabelSize, which is in design points;
// drawFigurePng converts between them through its scale.
constexpr double kMinLabelPixels = 15.0;

// Growth of the labels for the picture being drawn (pictures are drawn on several threads).
thread_local double tGrow = kLabelGrowth;

// For the gaps around labels, so that a larger text does not run into the line it belongs to.
double grown(double v) {
    return v * tGrow;
}

struct P {
    double x, y;
};

void set(cairo_t* cr, Colour c) {
    cairo_set_source_rgb(cr, c.r, c.g, c.b);
}

Colour fillFor(const Figure& f) {
    // A stable pastel per figure, so neighbouring questions do not all look the same.
    unsigned h = static_cast<unsigned>(f.shape) * 7u;
    // Doubling before rounding keeps half units apart: 2 gives 4 and 2.5 gives 5. The unsigned
    // arithmetic may wrap, which is well defined. Labels are not mixed in, so figures with equal
    // shape and measures share a colour.
    for (double d : f.dims) {
        h = h * 31u + static_cast<unsigned>(std::lround(d * 2));
    }
    return kFills[h % (sizeof kFills / sizeof kFills[0])];
}

// Replaces the current path and leaves the closed outline on the context for the caller to fill or
// stroke.
void polygonPath(cairo_t* cr, const std::vector<P>& pts) {
    cairo_new_path(cr);
    for (std::size_t i = 0; i < pts.size(); ++i) {
        if (i == 0) {
            cairo_move_to(cr, pts[i].x, pts[i].y);
        } else {
            cairo_line_to(cr, pts[i].x, pts[i].y);
        }
    }
    cairo_close_path(cr);
}

void fillAndStroke(cairo_t* cr, const std::vector<P>& pts, Colour fill) {
    polygonPath(cr, pts);
    set(cr, fill);
    // The path is kept for the stroke that follows. Drawn second, the outline covers the edge of
    // the fill by half its width.
    cairo_fill_preserve(cr);
    set(cr, kNavy);
    cairo_set_line_width(cr, kLine);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_stroke(cr);
}

void line(cairo_t* cr, P a, P b, double width = kLine, bool dashed = false) {
    cairo_new_path(cr);
    if (dashed) {
        const double dash[] = {6.0, 5.0};
        // Dashes of 6 with gaps of 5. The round caps lengthen each dash by the line width, so at
        // width 2 a gap looks like 3.
        cairo_set_dash(cr, dash, 2, 0);
    }
    cairo_move_to(cr, a.x, a.y);
    cairo_line_to(cr, b.x, b.y);
    set(cr, kNavy);
    cairo_set_line_width(cr, width);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_stroke(cr);
    // The dash pattern is state of the context; without this reset the outlines drawn later would
    // be dashed too.
    cairo_set_dash(cr, nullptr, 0, 0);
}

enum class Anchor { Centre, Left, Right };

// Shared by measuring and drawing, so both use the same size. A growth of 0 means the picture's
// own. With size 17 and growth 1.2 a text gets 20.4 points, and a lone "?" 25.5.
void useLabelFont(cairo_t* cr, const std::string& text, double size, double growth) {
    cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
    cairo_set_font_size(cr, (text == "?" ? size * 1.25 : size) * (growth > 0 ? growth : tGrow));
}

// Width and height of a label's ink.
P labelExtent(cairo_t* cr, const std::string& text, double size = kLabelSize) {
    // Measures with the picture's growth, as label() does by default. The halo is not included,
    // and an empty text measures zero.
    useLabelFont(cr, text, size, 0);
    cairo_text_extents_t ext;
    cairo_text_extents(cr, text.c_str(), &ext);
    return {ext.width, ext.height};
}

// Text at (x, y) with a white halo so it reads over lines and fills: centred on the point,
// or starting (Left) or ending (Right) at x. `size` is the layout's size before growth;
// `growth` overrides the picture's growth for texts in tight places. The text is kept on
// the card.
void label(cairo_t* cr, const std::string& text, double x, double y, double size = kLabelSize,
           double growth = 0, Anchor anchor = Anchor::Centre) {
    if (text.empty()) {
        return;
    }
    const double g = growth > 0 ? growth : tGrow;
    useLabelFont(cr, text, size, growth);
    cairo_text_extents_t ext;
    cairo_text_extents(cr, text.c_str(), &ext);
    double left = anchor == Anchor::Left ? x : anchor == Anchor::Right ? x - ext.width : x - ext.width / 2;
    const double margin = 7;
    // The inner max keeps the upper bound from falling below the lower one, which std::clamp does
    // not allow; a text wider than the card then simply starts at the margin.
    left = std::clamp(left, margin, std::max(margin, kPictureWidth - margin - ext.width));
    double top = std::clamp(y - ext.height / 2, margin, std::max(margin, kPictureHeight - margin - ext.height));
    // Cairo places text by its baseline origin, not by its ink, so the bearings are taken off.
    // With top = 50 and a y_bearing of -12 the baseline lies at 62.
    double tx = left - ext.x_bearing;
    double ty = top - ext.y_bearing;
    cairo_new_path(cr);
    cairo_move_to(cr, tx, ty);
    cairo_text_path(cr, text.c_str());
    set(cr, kWhite);
    // The halo is 5 wide at the usual growth of 1.2 and widens in step with the text. It is
    // stroked first; the fill then covers the half that falls inside the letters, so they keep
    // their full weight.
    cairo_set_line_width(cr, 5.0 * g / kLabelGrowth);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_stroke_preserve(cr);
    set(cr, text == "?" ? kCoral : kNavy);
    cairo_fill(cr);
}

P mid(P a, P b) {
    return {(a.x + b.x) / 2, (a.y + b.y) / 2};
}

P add(P a, P b) {
    return {a.x + b.x, a.y + b.y};
}

P scaled(P a, double k) {
    return {a.x * k, a.y * k};
}

double length(P a) {
    return std::sqrt(a.x * a.x + a.y * a.y);
}

// Two points that coincide give the zero vector instead of a division by zero; a label pushed
// along it stays where it is.
P unit(P a) {
    double l = length(a);
    return l > 0 ? P{a.x / l, a.y / l} : P{0, 0};
}

// Label beside the edge a-b, pushed away from the point `inside`.
void edgeLabel(cairo_t* cr, const std::string& text, P a, P b, P inside, double gap = 16) {
    P m = mid(a, b);
    // A normal of the edge, turned below if it points towards `inside`. For a bottom edge from (0,
    // 100) to (200, 100) with `inside` at (100, 50) it is (0, 1); the dot product is -50, so it
    // stays, and at growth 1.2 a gap of 16 puts the label at y = 119.2.
    P n = unit({-(b.y - a.y), b.x - a.x});
    if ((inside.x - m.x) * n.x + (inside.y - m.y) * n.y > 0) {
        n = scaled(n, -1);
    }
    label(cr, text, m.x + n.x * grown(gap), m.y + n.y * grown(gap));
}

// Label beside a vertical edge at x: to its right (side > 0) or left, a small gap away.
void sideLabel(cairo_t* cr, const std::string& text, double x, double y, int side, double gap = 12) {
    // The near end of the text is anchored at the gap, so a longer text extends away from the edge
    // instead of back over it.
    label(cr, text, x + side * grown(gap), y, kLabelSize, 0, side > 0 ? Anchor::Left : Anchor::Right);
}

// Two small ticks across an edge: the sides marked alike are equal.
void equalTicks(cairo_t* cr, P a, P b) {
    P m = mid(a, b);
    P d = unit({b.x - a.x, b.y - a.y});
    P n{-d.y, d.x};
    // The ticks sit 3.5 points either side of the edge's middle and reach 6 points to each side of
    // the line.
    for (double off : {-3.5, 3.5}) {
        P c = add(m, scaled(d, off));
        line(cr, add(c, scaled(n, -6)), add(c, scaled(n, 6)), 2.0);
    }
}

// Maps model points (y up) into the box, keeping proportions.
struct Fit {
    // oy is the picture's y for model height 0; subtracting p.y turns the upward model axis into
    // cairo's downward one.
    double scale = 1, ox = 0, oy = 0;
    P operator()(P p) const { return {ox + p.x * scale, oy - p.y * scale}; }
};

// The box is given by its top left corner and size. The points must not be empty, as the first one
// starts the search for the bounds.
Fit fit(const std::vector<P>& pts, double x0, double y0, double w, double h) {
    // Larger labels need more room around the shape.
    const double dx = (tGrow - 1) * 30, dy = (tGrow - 1) * 12;
    // At growth 1.2 the box loses 6 points on the left and right and 2.4 at the top and bottom; at
    // growth 1 it would stay as given.
    x0 += dx;
    w -= 2 * dx;
    y0 += dy;
    h -= 2 * dy;
    double minX = pts[0].x, maxX = pts[0].x, minY = pts[0].y, maxY = pts[0].y;
    for (const P& p : pts) {
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
    }
    // A model with no extent in one direction puts no limit on the scale there; the huge value
    // lets the other direction decide.
    double sw = maxX - minX > 0 ? w / (maxX - minX) : 1e9;
    double sh = maxY - minY > 0 ? h / (maxY - minY) : 1e9;
    Fit f;
    // The smaller scale fits both ways, and the spare room is split evenly. A 4 by 1 model in a
    // box of 200 by 100 gets min(50, 100) = 50 and uses 50 of the height, so its bottom lies 75
    // below the box's top and its top 25 below.
    f.scale = std::min(sw, sh);
    double usedW = (maxX - minX) * f.scale;
    double usedH = (maxY - minY) * f.scale;
    f.ox = x0 + (w - usedW) / 2 - minX * f.scale;
    f.oy = y0 + h - (h - usedH) / 2 + minY * f.scale;
    return f;
}

// Keeps the order of the points, so a corner has the same index in the model and on the picture;
// the drawers rely on this.
std::vector<P> mapAll(const Fit& f, const std::vector<P>& pts) {
    std::vector<P> out;
    for (const P& p : pts) {
        out.push_back(f(p));
    }
    return out;
}

// The mean of the corners, which lies inside any convex shape. The L shape is not convex and picks
// its own inner point instead. The list must not be empty.
P centroid(const std::vector<P>& pts) {
    P c{0, 0};
    for (const P& p : pts) {
        c = add(c, p);
    }
    return scaled(c, 1.0 / static_cast<double>(pts.size()));
}

// Angle mark at vertex v between rays to a and b: a small square for a right angle,
// otherwise an arc; the label sits on the bisector.
// Returns where the label goes; with drawLabel false the caller places it.
P angleMark(cairo_t* cr, P v, P a, P b, const std::string& text, double degrees, double radius = 22,
            double labelDistance = 0, bool drawLabel = true) {
    P da = unit({a.x - v.x, a.y - v.y});
    P db = unit({b.x - v.x, b.y - v.y});
    // `degrees` only selects the mark and the label distance; the directions come from the points,
    // so the two have to agree.
    if (std::fabs(degrees - 90) < 0.01) {
        double s = 13;
        // Three points are enough: the other two sides of the square lie on the rays themselves.
        std::vector<P> sq = {add(v, scaled(da, s)), add(add(v, scaled(da, s)), scaled(db, s)), add(v, scaled(db, s))};
        cairo_new_path(cr);
        cairo_move_to(cr, sq[0].x, sq[0].y);
        cairo_line_to(cr, sq[1].x, sq[1].y);
        cairo_line_to(cr, sq[2].x, sq[2].y);
        set(cr, kNavy);
        cairo_set_line_width(cr, 2.0);
        cairo_stroke(cr);
    } else {
        double a1 = std::atan2(da.y, da.x);
        double a2 = std::atan2(db.y, db.x);
        // Draw the arc the short way round.
        double sweep = a2 - a1;
        while (sweep <= -kPi) sweep += 2 * kPi;
        while (sweep > kPi) sweep -= 2 * kPi;
        cairo_new_path(cr);
        // The sweep now lies above -180 and up to 180 degrees: from 170 to -170 the raw difference
        // of -340 becomes 20. The sign chooses the call because cairo_arc only runs towards larger
        // angles and would go the long way round for a negative sweep.
        if (sweep > 0) {
            cairo_arc(cr, v.x, v.y, radius, a1, a1 + sweep);
        } else {
            cairo_arc_negative(cr, v.x, v.y, radius, a1, a1 + sweep);
        }
        set(cr, text == "?" ? kCoral : kNavy);
        cairo_set_line_width(cr, 2.0);
        cairo_stroke(cr);
    }
    // For rays in exactly opposite directions the sum is zero, so the label would land on the
    // vertex itself.
    P bis = unit(add(da, db));
    // A narrow angle needs its label further out, where the wedge is wider. At radius 22 and
    // growth 1.2 the distance is 40 from 45 degrees up and 48.4 below that. A given labelDistance
    // grows by only half the extra: 48 becomes 52.8.
    double dist = labelDistance > 0 ? labelDistance * (1 + (tGrow - 1) * 0.5)
                                    : radius + grown(degrees < 45 ? 22 : 15);
    P at{v.x + bis.x * dist, v.y + bis.y * dist};
    if (drawLabel) {
        label(cr, text, at.x, at.y);
    }
    return at;
}

// ---- shapes ----------------------------------------------------------------------------

void drawPolygon(cairo_t* cr, const Figure& f) {
    int n = static_cast<int>(f.dims[0]);
    std::vector<P> pts;
    double r = 68;
    // A flat side at the bottom.
    double start = kPi / 2 + kPi / n;
    // Angles run clockwise on the picture because y points down. With n = 4 the first corner is at
    // 135 degrees, lower left, and the last at 405, lower right, so the closing edge is the flat
    // bottom.
    for (int i = 0; i < n; ++i) {
        double a = start + 2 * kPi * i / n;
        pts.push_back({kPictureWidth / 2 + r * std::cos(a), kPictureHeight / 2 + 4 + r * std::sin(a)});
    }
    fillAndStroke(cr, pts, fillFor(f));
    for (const P& p : pts) {
        // Dots on the corners, painted after the outline so that they stay visible on it.
        cairo_new_path(cr);
        cairo_arc(cr, p.x, p.y, 4, 0, 2 * kPi);
        set(cr, kNavy);
        cairo_fill(cr);
    }
}

void drawRectangle(cairo_t* cr, const Figure& f) {
    double w = f.dims[0], h = f.dims[1];
    std::vector<P> model = {{0, 0}, {w, 0}, {w, h}, {0, h}};
    // The box leaves 70 points on the left, 80 on the right, 22 above and 40 below, since the
    // labels go under the bottom edge and beside the right one.
    Fit fitted = fit(model, 70, 22, kPictureWidth - 150, kPictureHeight - 62);
    std::vector<P> pts = mapAll(fitted, model);
    fillAndStroke(cr, pts, fillFor(f));
    P c = centroid(pts);
    // Equal sides get tick marks on all four edges. The comparison is exact, so the two measures
    // have to be the same number.
    bool square = w == h;
    if (square) {
        for (int i = 0; i < 4; ++i) {
            equalTicks(cr, pts[static_cast<std::size_t>(i)], pts[static_cast<std::size_t>((i + 1) % 4)]);
        }
    }
    // Right-angle marks in the corners.
    for (int i = 0; i < 4; ++i) {
        P v = pts[static_cast<std::size_t>(i)];
        // i + 3 is the previous corner without a negative index: corner 0 lies between corners 1
        // and 3. The text is empty, so only the square is drawn.
        angleMark(cr, v, pts[static_cast<std::size_t>((i + 1) % 4)], pts[static_cast<std::size_t>((i + 3) % 4)], "", 90);
    }
    if (!f.labels.empty()) {
        edgeLabel(cr, f.labels[0], pts[0], pts[1], c, 17);
    }
    if (f.labels.size() > 1) {
        P a = pts[1], b = pts[2];
        sideLabel(cr, f.labels[1], a.x, (a.y + b.y) / 2, 1);
    }
    if (f.labels.size() > 2) {
        label(cr, f.labels[2], c.x, c.y);
    }
}

// Corners A (left), B (right), C (top) from the angles at A and B.
std::vector<P> triangleFromAngles(double A, double B) {
    // The law of sines gives AC = sin B / sin C. With 60 and 60 degrees AC is 1 and the top lands
    // at (0.5, 0.866). Both angles must be positive and add up to less than 180, or the division
    // by sin C breaks down.
    double a = A * kPi / 180, b = B * kPi / 180;
    double c = kPi - a - b;
    double sideAC = std::sin(b) / std::sin(c);  // base AB has length 1
    return {{0, 0}, {1, 0}, {sideAC * std::cos(a), sideAC * std::sin(a)}};
}

// Draws the angle marks first, only noting where the labels would go, then moves labels that crowd
// each other and finally draws the texts. The shape follows from A and B alone; C picks the mark
// and label place at the top, so the three should add up to 180.
void drawTriangle(cairo_t* cr, const Figure& f) {
    double A = f.dims[0], B = f.dims[1], C = f.dims[2];
    std::vector<P> model = triangleFromAngles(A, B);
    Fit fitted = fit(model, 50, 18, kPictureWidth - 100, kPictureHeight - 36);
    std::vector<P> pts = mapAll(fitted, model);
    fillAndStroke(cr, pts, fillFor(f));
    const double angles[] = {A, B, C};
    std::string texts[3];
    P at[3];
    P size[3];
    for (std::size_t i = 0; i < 3; ++i) {
        texts[i] = i < f.labels.size() ? f.labels[i] : "";
        at[i] = angleMark(cr, pts[i], pts[(i + 1) % 3], pts[(i + 2) % 3], texts[i], angles[i], 22, 0, false);
        size[i] = labelExtent(cr, texts[i]);
    }
    // Compares the label boxes with 10 points of clearance across and 6 down; an empty text never
    // counts. It reads the positions by reference, so the checks for the base labels already see
    // where the top label was moved.
    auto overlap = [&](std::size_t i, std::size_t j) {
        return !texts[i].empty() && !texts[j].empty() &&
               std::fabs(at[i].x - at[j].x) < (size[i].x + size[j].x) / 2 + 10 &&
               std::fabs(at[i].y - at[j].y) < (size[i].y + size[j].y) / 2 + 6;
    };
    // Where the labels inside would crowd each other or the equal-side ticks (a narrow top
    // corner, a flat triangle), they go outside: the top angle's beside a sharp corner or
    // above a blunt one, the base angles' beside their corners.
    if (C < 45 || overlap(2, 0) || overlap(2, 1)) {
        // Labels are centred on their point, so half the width is added to start this one clear of
        // the corner. With C = 40 and growth 1.2 it begins 10.8 points right of the top; with C =
        // 60 or more it goes above.
        at[2] = C < 60 ? P{pts[2].x + grown(9) + size[2].x / 2, pts[2].y + size[2].y / 2 + 3}
                       : P{pts[2].x, pts[2].y - grown(6) - size[2].y / 2};
    }
    if (std::min(A, B) < 40 || overlap(0, 1) || overlap(0, 2) || overlap(1, 2)) {
        // Both base labels move together even if only one is crowded, which keeps them level. Each
        // ends 2 points above the base line, outside its corner.
        at[0] = {pts[0].x - grown(8) - size[0].x / 2, pts[0].y - size[0].y / 2 - 2};
        at[1] = {pts[1].x + grown(8) + size[1].x / 2, pts[1].y - size[1].y / 2 - 2};
    }
    for (std::size_t i = 0; i < 3; ++i) {
        label(cr, texts[i], at[i].x, at[i].y);
    }
    // Equal angles at A and B mean that the sides opposite them, BC and AC, are equal.
    if (std::fabs(A - B) < 0.01) {
        equalTicks(cr, pts[0], pts[2]);
        equalTicks(cr, pts[1], pts[2]);
    }
}

void drawRightTriangle(cairo_t* cr, const Figure& f) {
    double a = f.dims[0], b = f.dims[1];
    // The right angle is the second corner, at the bottom right; labels are the base, the upright
    // and the slanted side, drawn only if all three are given.
    std::vector<P> model = {{0, 0}, {a, 0}, {a, b}};
    Fit fitted = fit(model, 60, 20, kPictureWidth - 150, kPictureHeight - 52);
    std::vector<P> pts = mapAll(fitted, model);
    fillAndStroke(cr, pts, fillFor(f));
    angleMark(cr, pts[1], pts[0], pts[2], "", 90);
    P c = centroid(pts);
    if (f.labels.size() >= 3) {
        edgeLabel(cr, f.labels[0], pts[0], pts[1], c, 17);
        sideLabel(cr, f.labels[1], pts[1].x, (pts[1].y + pts[2].y) / 2, 1);
        edgeLabel(cr, f.labels[2], pts[0], pts[2], c, 22);
    }
}

void drawTriangleHeight(cairo_t* cr, const Figure& f) {
    double base = f.dims[0], h = f.dims[1];
    // The top stands over 35 percent of the base, so the height falls inside the triangle and is
    // not mistaken for a line of symmetry.
    double apexX = base * 0.35;
    std::vector<P> model = {{0, 0}, {base, 0}, {apexX, h}};
    Fit fitted = fit(model, 60, 20, kPictureWidth - 130, kPictureHeight - 50);
    std::vector<P> pts = mapAll(fitted, model);
    fillAndStroke(cr, pts, fillFor(f));
    // The foot goes through the same fit as the corners, which places it exactly on the drawn base
    // below the top.
    P foot = fitted({apexX, 0});
    line(cr, pts[2], foot, 2.0, true);
    angleMark(cr, foot, pts[1], pts[2], "", 90);
    P c = centroid(pts);
    if (f.labels.size() >= 2) {
        edgeLabel(cr, f.labels[0], pts[0], pts[1], c, 17);
        sideLabel(cr, f.labels[1], foot.x, (foot.y + pts[2].y) / 2 + 4, 1, 14);
    }
}

void drawStraightAngle(cairo_t* cr, const Figure& f) {
    double a = f.dims[0] * kPi / 180;
    P o{kPictureWidth / 2, kPictureHeight - 50};
    P left{30, o.y}, right{kPictureWidth - 30, o.y};
    // The angle is measured anticlockwise from the right arm; y is subtracted because it grows
    // downwards on the picture.
    P ray{o.x + 100 * std::cos(a), o.y - 100 * std::sin(a)};
    line(cr, left, right);
    line(cr, o, ray);
    cairo_new_path(cr);
    cairo_arc(cr, o.x, o.y, 4.5, 0, 2 * kPi);
    set(cr, kNavy);
    cairo_fill(cr);
    std::string known = !f.labels.empty() ? f.labels[0] : "";
    std::string unknown = f.labels.size() > 1 ? f.labels[1] : "";
    // The first label belongs to the angle on the right, the second to what remains of 180: a
    // first angle of 50 leaves 130. The radii differ so that the two arcs do not read as one.
    angleMark(cr, o, right, ray, known, f.dims[0], 26);
    angleMark(cr, o, ray, left, unknown, 180 - f.dims[0], 34);
}

void drawPointAngles(cairo_t* cr, const Figure& f) {
    P o{kPictureWidth / 2, kPictureHeight / 2 + 2};
    double r = 76;
    // Running totals of the given angles, of which three are needed. 90, 100 and 80 give cuts at
    // 0, 90, 190 and 270, and the fourth angle is the remaining 90.
    std::vector<double> cuts = {0};
    double sum = 0;
    for (double d : f.dims) {
        sum += d;
        cuts.push_back(sum);
    }
    // Rays at the start of each angle, turning anticlockwise from a slightly tilted start.
    const double tilt = 15;
    std::vector<P> ends;
    for (std::size_t i = 0; i < 4; ++i) {
        double a = (cuts[i] + tilt) * kPi / 180;
        ends.push_back({o.x + r * std::cos(a), o.y - r * std::sin(a)});
        line(cr, o, ends.back());
    }
    for (std::size_t i = 0; i < 4; ++i) {
        double size = i < 3 ? f.dims[i] : 360 - sum;
        std::string text = i < f.labels.size() ? f.labels[i] : "";
        // The last angle closes the circle, from ray 3 back to ray 0. Below 70 degrees the label
        // moves out from 48 to 58, where the wedge has more room.
        angleMark(cr, o, ends[i], ends[(i + 1) % 4], text, size, 22, size < 70 ? 58 : 48);
    }
    cairo_new_path(cr);
    cairo_arc(cr, o.x, o.y, 4.5, 0, 2 * kPi);
    set(cr, kNavy);
    cairo_fill(cr);
}

void drawCircle(cairo_t* cr, const Figure& f) {
    P o{kPictureWidth / 2 - 10, kPictureHeight / 2};
    // The circle has one fixed size whatever its measure; dims[0] only affects the colour, through
    // fillFor.
    double r = 66;
    cairo_new_path(cr);
    cairo_arc(cr, o.x, o.y, r, 0, 2 * kPi);
    set(cr, fillFor(f));
    cairo_fill_preserve(cr);
    set(cr, kNavy);
    cairo_set_line_width(cr, kLine);
    cairo_stroke(cr);
    // A second measure other than 0 asks for the diameter to be drawn; otherwise the line runs
    // from the centre to the right.
    bool diameter = f.dims.size() > 1 && f.dims[1] != 0;
    P end{o.x + r, o.y};
    line(cr, diameter ? P{o.x - r, o.y} : o, end, 2.5);
    cairo_new_path(cr);
    cairo_arc(cr, o.x, o.y, 4.5, 0, 2 * kPi);
    set(cr, kNavy);
    cairo_fill(cr);
    if (!f.labels.empty()) {
        label(cr, f.labels[0], o.x + r / 2 + 6, o.y - grown(16) + 3, 16);
    }
}

void drawParallelogram(cairo_t* cr, const Figure& f) {
    double b = f.dims[0], h = f.dims[1];
    // The top is shifted right by 0.6 of the height, but by at least 1: a height of 5 gives 3.
    double slant = std::max(1.0, h * 0.6);
    std::vector<P> model = {{0, 0}, {b, 0}, {b + slant, h}, {slant, h}};
    Fit fitted = fit(model, 50, 20, kPictureWidth - 100, kPictureHeight - 52);
    std::vector<P> pts = mapAll(fitted, model);
    fillAndStroke(cr, pts, fillFor(f));
    P top = pts[3];
    // Straight below the top left corner, so the dashed line shows the height and not the slanted
    // side.
    P foot = fitted({slant, 0});
    line(cr, top, foot, 2.0, true);
    angleMark(cr, foot, pts[1], top, "", 90);
    P c = centroid(pts);
    if (f.labels.size() >= 2) {
        edgeLabel(cr, f.labels[0], pts[0], pts[1], c, 17);
        sideLabel(cr, f.labels[1], foot.x, (foot.y + top.y) / 2, 1);
    }
}

void drawTrapezium(cairo_t* cr, const Figure& f) {
    double a = f.dims[0], b = f.dims[1], h = f.dims[2];
    // Centres the top side over the bottom one: sides of 4 and 10 leave 3 at each end.
    double inset = (b - a) / 2;
    std::vector<P> model = {{0, 0}, {b, 0}, {b - inset, h}, {inset, h}};
    Fit fitted = fit(model, 50, 30, kPictureWidth - 100, kPictureHeight - 62);
    std::vector<P> pts = mapAll(fitted, model);
    fillAndStroke(cr, pts, fillFor(f));
    P top = pts[3];
    P foot = fitted({inset, 0});
    line(cr, top, foot, 2.0, true);
    angleMark(cr, foot, pts[1], top, "", 90);
    P c = centroid(pts);
    if (f.labels.size() >= 3) {
        // Labels follow the measures: top side, bottom side, height. The points run along the
        // bottom first, so the top edge is pts[2] to pts[3].
        edgeLabel(cr, f.labels[0], pts[2], pts[3], c, 16);
        edgeLabel(cr, f.labels[1], pts[0], pts[1], c, 17);
        sideLabel(cr, f.labels[2], foot.x, (foot.y + top.y) / 2, 1);
    }
}

void drawCuboid(cairo_t* cr, const Figure& f) {
    double l = f.dims[0], w = f.dims[1], h = f.dims[2];
    // Oblique drawing: depth at 35 degrees, shortened to half.
    double dx = w * 0.5 * std::cos(35 * kPi / 180), dy = w * 0.5 * std::sin(35 * kPi / 180);
    // Points 0 to 3 are the front face, 4 and 5 the right side's back edge, and 6 the back left
    // corner of the top. The eighth corner would be hidden and is left out.
    std::vector<P> model = {{0, 0}, {l, 0}, {l, h}, {0, h}, {l + dx, dy}, {l + dx, h + dy}, {dx, h + dy}};
    Fit fitted = fit(model, 62, 18, kPictureWidth - 134, kPictureHeight - 48);
    std::vector<P> p = mapAll(fitted, model);
    Colour base = fillFor(f);
    Colour darker{base.r * 0.88, base.g * 0.88, base.b * 0.9};
    // Brightening can pass 1 for the pastel fills, so each channel is capped there.
    Colour lighter{std::min(1.0, base.r * 1.04), std::min(1.0, base.g * 1.04), std::min(1.0, base.b * 1.04)};
    fillAndStroke(cr, {p[0], p[1], p[2], p[3]}, base);
    fillAndStroke(cr, {p[1], p[4], p[5], p[2]}, darker);
    fillAndStroke(cr, {p[3], p[2], p[5], p[6]}, lighter);
    P c = centroid({p[0], p[1], p[2], p[3]});
    if (f.labels.size() >= 3) {
        edgeLabel(cr, f.labels[0], p[0], p[1], c, 17);
        // The depth label starts right of the middle of the receding bottom edge, clear of the
        // side face.
        sideLabel(cr, f.labels[1], (p[1].x + p[4].x) / 2, (p[1].y + p[4].y) / 2 + 6, 1, 10);
        sideLabel(cr, f.labels[2], p[0].x, (p[0].y + p[3].y) / 2, -1);
    }
}

void drawLShape(cairo_t* cr, const Figure& f) {
    double W = f.dims[0], H = f.dims[1], w = f.dims[2], h = f.dims[3];
    // W and H are the whole outline, w and h the piece cut from the top right corner, so w must be
    // below W and h below H to leave an L.
    std::vector<P> model = {{0, 0}, {W, 0}, {W, H - h}, {W - w, H - h}, {W - w, H}, {0, H}};
    Fit fitted = fit(model, 70, 34, kPictureWidth - 150, kPictureHeight - 64);
    std::vector<P> p = mapAll(fitted, model);
    fillAndStroke(cr, p, fillFor(f));
    // A point in the middle of the left column, which belongs to the shape whatever the size of
    // the cut; it tells edgeLabel which way is out.
    P inside = fitted({(W - w) / 2, H / 2});
    if (f.labels.size() >= 4) {
        edgeLabel(cr, f.labels[0], p[0], p[1], inside, 17);
        sideLabel(cr, f.labels[1], p[0].x, (p[0].y + p[5].y) / 2, -1);
        // The cut-out corner: its width above it, its height beside it, both in the open
        // space the cut leaves, with faint guides marking what they measure.
        P topRight = fitted({W, H});
        line(cr, p[4], topRight, 1.2, true);
        line(cr, p[2], topRight, 1.2, true);
        label(cr, f.labels[2], (p[4].x + topRight.x) / 2, topRight.y - grown(14));
        sideLabel(cr, f.labels[3], topRight.x, (topRight.y + p[2].y) / 2, 1);
    }
}

void drawClock(cairo_t* cr, const Figure& f) {
    double hour = f.dims[0], minute = f.dims[1];
    P o{kPictureWidth / 2, kPictureHeight / 2};
    double r = 76;
    cairo_new_path(cr);
    cairo_arc(cr, o.x, o.y, r, 0, 2 * kPi);
    set(cr, kWhite);
    cairo_fill_preserve(cr);
    set(cr, kNavy);
    cairo_set_line_width(cr, 4.5);
    cairo_stroke(cr);
    for (int i = 0; i < 60; ++i) {
        double a = i * kPi / 30;
        double inner = i % 5 == 0 ? r - 9 : r - 5;
        // Clock angles start at 12 and turn clockwise, hence sine for x and minus cosine for y:
        // tick 15 is at 90 degrees, directly to the right.
        P p1{o.x + inner * std::sin(a), o.y - inner * std::cos(a)};
        P p2{o.x + (r - 2.5) * std::sin(a), o.y - (r - 2.5) * std::cos(a)};
        line(cr, p1, p2, i % 5 == 0 ? 2.5 : 1.2);
    }
    // The numbers sit between the ticks and the hands, so they grow less than other labels.
    const double numberGrowth = std::min(tGrow, 1.3);
    // Larger numbers move inwards to stay off the ticks: the radius is 53.2 at growth 1.2 and 52.3
    // at the cap of 1.3.
    const double numberRadius = r - 12 - 9 * numberGrowth;
    for (int n = 1; n <= 12; ++n) {
        double a = n * kPi / 6;
        label(cr, std::to_string(n), o.x + numberRadius * std::sin(a), o.y - numberRadius * std::cos(a), 14,
              numberGrowth);
    }
    // The hour hand moves on with the minutes: 3:30 gives 3.5 times 30, or 105 degrees. The
    // remainder turns 12 into 0.
    double hourAngle = (std::fmod(hour, 12) + minute / 60) * kPi / 6;
    double minuteAngle = minute * kPi / 30;
    // Both hands stop short of the numbers, so the number each points at stays readable.
    line(cr, o, {o.x + 32 * std::sin(hourAngle), o.y - 32 * std::cos(hourAngle)}, 6.5);
    // Drawn by hand because line() always paints in navy, and the minute hand is coral to tell it
    // from the hour hand.
    cairo_set_source_rgb(cr, kCoral.r, kCoral.g, kCoral.b);
    cairo_new_path(cr);
    cairo_move_to(cr, o.x, o.y);
    cairo_line_to(cr, o.x + 46 * std::sin(minuteAngle), o.y - 46 * std::cos(minuteAngle));
    cairo_set_line_width(cr, 4);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_stroke(cr);
    cairo_new_path(cr);
    // The hub comes last so that it covers the inner ends of both hands.
    cairo_arc(cr, o.x, o.y, 6, 0, 2 * kPi);
    set(cr, kNavy);
    cairo_fill(cr);
}

void drawRuler(cairo_t* cr, const Figure& f) {
    // Both ends are in centimetres on the ruler's scale, which runs from 0 to 12; `end` must lie
    // beyond `start` for the pencil to have a length.
    double start = f.dims[0], end = f.dims[1];
    const double cm = 22;       // points per centimetre on the picture
    const double x0 = 28;       // the ruler's 0 mark
    const double top = 92;      // top edge of the ruler
    std::vector<P> body = {{x0 - 12, top}, {x0 + 12 * cm + 12, top}, {x0 + 12 * cm + 12, top + 56}, {x0 - 12, top + 56}};
    fillAndStroke(cr, body, kWood);
    for (int i = 0; i <= 24; ++i) {
        // Half-centimetre steps: i = 5 is the 2.5 mark, at x = 28 + 55 = 83. Even steps get the
        // longer line and a number.
        double x = x0 + i * cm / 2;
        bool whole = i % 2 == 0;
        line(cr, {x, top}, {x, top + (whole ? 16 : 9)}, whole ? 2.0 : 1.3);
        if (whole) {
            label(cr, std::to_string(i / 2), x, top + 33, 13, std::min(tGrow, 1.1));
        }
    }
    // The pencil lies just above the ruler, its tip at `end`.
    double xs = x0 + start * cm, xe = x0 + end * cm;
    // Tip and eraser shrink with a short pencil so that some body remains. At 1 cm, or 22 points,
    // the tip takes 6.6 and the eraser 3.3, which leaves 12.1.
    double tip = std::min(18.0, (xe - xs) * 0.3);
    double y = top - 24, half = 9;
    std::vector<P> wood = {{xe - tip, y - half}, {xe, y}, {xe - tip, y + half}};
    fillAndStroke(cr, wood, kWood);
    double eraser = std::min(12.0, (xe - xs) * 0.15);
    fillAndStroke(cr, {{xs, y - half}, {xs + eraser, y - half}, {xs + eraser, y + half}, {xs, y + half}}, kEraser);
    fillAndStroke(cr, {{xs + eraser, y - half}, {xe - tip, y - half}, {xe - tip, y + half}, {xs + eraser, y + half}}, kPencil);
    // Lead.
    cairo_new_path(cr);
    cairo_move_to(cr, xe, y);
    // The same share of the tip's length and half height, so the lead's edges follow those of the
    // wooden cone.
    cairo_line_to(cr, xe - tip * 0.35, y - half * 0.35);
    cairo_line_to(cr, xe - tip * 0.35, y + half * 0.35);
    cairo_close_path(cr);
    set(cr, kNavy);
    cairo_fill(cr);
    // Dotted guides from the pencil's ends down to the marks.
    line(cr, {xs, y + half}, {xs, top}, 1.2, true);
    // This guide starts at the pencil's mid height because the point is there; the one at the
    // eraser starts at the lower edge.
    line(cr, {xe, y}, {xe, top}, 1.2, true);
}

// Cairo hands over the PNG in pieces, in order; the closure is the string that collects them.
cairo_status_t appendPng(void* closure, const unsigned char* data, unsigned int length) {
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

}  // namespace

// Returns an empty string if the drawing or the encoding fails, so callers can tell failure by its
// emptiness. `scale` is pixels per design point and must be positive.
std::string drawFigurePng(const Figure& figure, double scale) {
    const int width = static_cast<int>(std::lround(kPictureWidth * scale));
    const int height = static_cast<int>(std::lround(kPictureHeight * scale));
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cairo_t* cr = cairo_create(surface);
    // Uses the rounded pixel sizes rather than `scale`, so the design area fills the surface
    // exactly.
    cairo_scale(cr, width / kPictureWidth, height / kPictureHeight);
    // Must be set before any drawing, since the value is kept per thread and would carry over from
    // the previous picture. At scale 1 the minimum needs only 0.88, so 1.2 holds; at scale 0.5 it
    // needs 1.76, which makes a label 17 x 1.76 x 0.5 = 15 pixels.
    tGrow = std::max(kLabelGrowth, kMinLabelPixels / (kLabelSize * scale));

    // The card: the picture reads on the white geometry panel and on the dark quiz board.
    const double inset = 2, radius = 16;
    cairo_new_path(cr);
    // Four quarter circles, clockwise from the top left; cairo joins each to the end of the
    // previous one with a straight line, which forms the sides.
    cairo_arc(cr, inset + radius, inset + radius, radius, kPi, 1.5 * kPi);
    cairo_arc(cr, kPictureWidth - inset - radius, inset + radius, radius, 1.5 * kPi, 2 * kPi);
    cairo_arc(cr, kPictureWidth - inset - radius, kPictureHeight - inset - radius, radius, 0, 0.5 * kPi);
    cairo_arc(cr, inset + radius, kPictureHeight - inset - radius, radius, 0.5 * kPi, kPi);
    cairo_close_path(cr);
    set(cr, kCream);
    cairo_fill_preserve(cr);
    set(cr, kCardEdge);
    cairo_set_line_width(cr, 2.5);
    cairo_stroke(cr);

    switch (figure.shape) {
        case Shape::Polygon: drawPolygon(cr, figure); break;
        case Shape::Rectangle: drawRectangle(cr, figure); break;
        case Shape::Triangle: drawTriangle(cr, figure); break;
        case Shape::RightTriangle: drawRightTriangle(cr, figure); break;
        case Shape::TriangleHeight: drawTriangleHeight(cr, figure); break;
        case Shape::StraightAngle: drawStraightAngle(cr, figure); break;
        case Shape::PointAngles: drawPointAngles(cr, figure); break;
        case Shape::Circle: drawCircle(cr, figure); break;
        case Shape::Parallelogram: drawParallelogram(cr, figure); break;
        case Shape::Trapezium: drawTrapezium(cr, figure); break;
        case Shape::Cuboid: drawCuboid(cr, figure); break;
        case Shape::LShape: drawLShape(cr, figure); break;
        case Shape::Clock: drawClock(cr, figure); break;
        case Shape::Ruler: drawRuler(cr, figure); break;
    }

    std::string png;
    // The context keeps its first error, so this covers everything drawn above; it has to be read
    // before the context is destroyed.
    bool ok = cairo_status(cr) == CAIRO_STATUS_SUCCESS;
    cairo_destroy(cr);
    if (ok) {
        ok = cairo_surface_write_to_png_stream(surface, appendPng, &png) == CAIRO_STATUS_SUCCESS;
    }
    cairo_surface_destroy(surface);
    return ok ? png : std::string();
}

}  // namespace qvq
