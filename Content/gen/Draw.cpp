/*
 * Drawing helpers on top of cairo: colours and a named palette, fonts chosen by role, basic
 * shapes, outlined text and a set of named icons. setPalette and setFontFiles fill maps shared by
 * the whole process, which pal and useFont read without a lock, so they have to run before drawing
 * starts on several threads. Font faces are cached per thread instead. The shape helpers just add
 * to the current path, and the caller then fills or strokes it. An icon is drawn by running one
 * routine twice, first for the outlines and then for the parts.
 */
#include "Content/gen/Draw.h"

#include <cairo-ft.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

namespace qvart {

namespace {

constexpr double kPi = 3.14159265358979323846;
// Cairo takes radians, and on its y-down surface angles grow clockwise: deg(-90) points up,
// deg(90) down.
double deg(double d) { return d * kPi / 180.0; }

// Built on first use, so it does not depend on the order in which static objects are initialised.
std::map<std::string, RGBA>& paletteStore() {
    static std::map<std::string, RGBA> p;
    return p;
}

std::map<std::string, std::string>& fontFileStore() {
    static std::map<std::string, std::string> f;
    return f;
}

// Faces are per thread: FreeType faces must not be shared between threads that render at
// the same time, and opening a handful of files per worker costs nothing.
struct ThreadFonts {
    FT_Library lib = nullptr;
    std::map<std::string, cairo_font_face_t*> faces;
    ~ThreadFonts() {
        // Roles that failed are stored as null, which cairo ignores here. This drops the cache's
        // own reference; a face that a context still uses lives on until cairo lets go of it.
        for (auto& [role, face] : faces) cairo_font_face_destroy(face);
        // The library stays open: cairo may still hold scaled fonts that refer to faces,
        // and they are released only when cairo itself drops them.
    }
};

// Made by faceFor on a thread's first font use, and dropped by releaseThreadFonts or when the
// thread ends.
thread_local std::unique_ptr<ThreadFonts> tlsFonts;

// Cairo identifies user data by the address of its key, so the content is irrelevant.
const cairo_user_data_key_t kFaceKey{};

// Opens the font file of a role on first use and then answers from the thread's cache. The result
// is borrowed: the cache owns the reference, so callers must not destroy it. Null means that the
// font could not be provided.
cairo_font_face_t* faceFor(const std::string& role) {
    if (!tlsFonts) tlsFonts = std::make_unique<ThreadFonts>();
    auto& tf = *tlsFonts;
    // Also finds remembered failures, so a missing font is reported once per thread cache and not
    // for each text drawn.
    if (auto it = tf.faces.find(role); it != tf.faces.end()) return it->second;
    if (!tf.lib && FT_Init_FreeType(&tf.lib) != 0) return nullptr;
    auto file = fontFileStore().find(role);
    if (file == fontFileStore().end()) {
        std::fprintf(stderr, "content_gen: no font for role %s\n", role.c_str());
        tf.faces[role] = nullptr;
        return nullptr;
    }
    FT_Face face = nullptr;
    if (FT_New_Face(tf.lib, file->second.c_str(), 0, &face) != 0) {
        std::fprintf(stderr, "content_gen: cannot open font %s\n", file->second.c_str());
        tf.faces[role] = nullptr;
        return nullptr;
    }
    cairo_font_face_t* cf = cairo_ft_font_face_create_for_ft_face(face, 0);
    // The FreeType face has to outlive the cairo face built on it, and cairo may keep that one
    // longer than the cache does. Closing it from the user data's destructor ties the two
    // lifetimes together.
    cairo_font_face_set_user_data(cf, &kFaceKey, face, [](void* p) { FT_Done_Face(static_cast<FT_Face>(p)); });
    tf.faces[role] = cf;
    return cf;
}

}  // namespace

// Accepts # followed by 6 or 8 hex digits, the last pair being alpha. "#ff8000" gives red 1, green
// 128 / 255 = 0.50, blue 0 and alpha 1. A text of another length, or without the #, gives opaque
// magenta, which stands out in a picture.
RGBA parseColor(const std::string& hex) {
    unsigned r = 255, g = 0, b = 255, a = 255;
    if (hex.size() == 7 && hex[0] == '#') {
        std::sscanf(hex.c_str() + 1, "%02x%02x%02x", &r, &g, &b);
    } else if (hex.size() == 9 && hex[0] == '#') {
        std::sscanf(hex.c_str() + 1, "%02x%02x%02x%02x", &r, &g, &b, &a);
    }
    return {r / 255.0, g / 255.0, b / 255.0, a / 255.0};
}

// Moves the channels the fraction t of the way to white and keeps alpha: 0.4 with t = 0.5 becomes
// 0.7.
RGBA lighten(RGBA c, double t) { return {c.r + (1 - c.r) * t, c.g + (1 - c.g) * t, c.b + (1 - c.b) * t, c.a}; }
// Scales towards black and keeps alpha: 0.4 with t = 0.25 becomes 0.3.
RGBA darken(RGBA c, double t) { return {c.r * (1 - t), c.g * (1 - t), c.b * (1 - t), c.a}; }
// Blends alpha as well; t = 0 gives a and t = 1 gives b. t is not clamped, so callers keep it
// between 0 and 1.
RGBA mix(RGBA a, RGBA b, double t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}
RGBA withAlpha(RGBA c, double a) { return {c.r, c.g, c.b, a}; }
// Takes the weighted brightness of the colour and moves it halfway to a fixed blue-grey, keeping
// alpha. Pure red has brightness 0.3 and ends as (0.46, 0.48, 0.51).
RGBA greyed(RGBA c) {
    double l = 0.3 * c.r + 0.59 * c.g + 0.11 * c.b;
    RGBA g{l, l, l, c.a};
    return mix(g, RGBA{0.62, 0.66, 0.72, c.a}, 0.5);
}
void setColor(cairo_t* cr, RGBA c) { cairo_set_source_rgba(cr, c.r, c.g, c.b, c.a); }

// Replaces the whole palette; names from an earlier call do not survive.
void setPalette(const std::map<std::string, RGBA>& palette) { paletteStore() = palette; }
// A leading # bypasses the palette. An unknown name is reported on stderr and still yields a
// colour, so generation goes on.
RGBA pal(const std::string& name) {
    if (!name.empty() && name[0] == '#') return parseColor(name);
    auto it = paletteStore().find(name);
    if (it == paletteStore().end()) {
        std::fprintf(stderr, "content_gen: unknown colour %s\n", name.c_str());
        return parseColor("");
    }
    return it->second;
}

// A thread that has already looked up a role keeps its cached face, so a changed table reaches it
// only after releaseThreadFonts.
void setFontFiles(const std::map<std::string, std::string>& roleToFile) { fontFileStore() = roleToFile; }

// Changes the context's font and leaves it changed; callers that need the old one wrap the call in
// save and restore. If faceFor gives null, cairo uses its default face.
void useFont(cairo_t* cr, const std::string& role, double size) {
    cairo_set_font_face(cr, faceFor(role));
    cairo_set_font_size(cr, size);
    // Unhinted outlines scale exactly with the bucket factor, so the three buckets match.
    cairo_font_options_t* fo = cairo_font_options_create();
    cairo_font_options_set_hint_style(fo, CAIRO_HINT_STYLE_NONE);
    // Keeps advances fractional, so measured widths scale along with the outlines.
    cairo_font_options_set_hint_metrics(fo, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_antialias(fo, CAIRO_ANTIALIAS_GRAY);
    cairo_set_font_options(cr, fo);
    cairo_font_options_destroy(fo);
}

// The next useFont on this thread builds a new cache and opens its files again.
void releaseThreadFonts() { tlsFonts.reset(); }

void roundedRect(cairo_t* cr, double x, double y, double w, double h, double r) {
    // Limits the radius to half the shorter side, where the arcs just meet: a box 76 by 15 allows
    // at most 7.5. A negative radius becomes 0.
    r = std::max(0.0, std::min(r, std::min(w, h) / 2));
    cairo_new_sub_path(cr);
    // Four clockwise corner arcs starting at the top right; cairo joins each to the one before
    // with a straight line, and these lines are the sides.
    cairo_arc(cr, x + w - r, y + r, r, deg(-90), 0);
    cairo_arc(cr, x + w - r, y + h - r, r, 0, deg(90));
    cairo_arc(cr, x + r, y + h - r, r, deg(90), deg(180));
    cairo_arc(cr, x + r, y + r, r, deg(180), deg(270));
    cairo_close_path(cr);
}

void circle(cairo_t* cr, double cx, double cy, double r) {
    // Without a new sub-path cairo would draw a line from the current point to the start of the
    // arc. This lets a circle be added to an existing path, as the gear does for its hole.
    cairo_new_sub_path(cr);
    cairo_arc(cr, cx, cy, r, 0, 2 * kPi);
    cairo_close_path(cr);
}

// Places points * 2 corners at equal angles, alternating between the outer and inner radius, with
// the first one straight up when rotation is 0. Five points give ten corners, 36 degrees apart.
void starPath(cairo_t* cr, double cx, double cy, double outer, double inner, int points, double rotation) {
    cairo_new_sub_path(cr);
    for (int i = 0; i < points * 2; ++i) {
        double a = deg(-90 + rotation) + i * kPi / points;
        double rad = (i % 2 == 0) ? outer : inner;
        double x = cx + rad * std::cos(a), y = cy + rad * std::sin(a);
        if (i == 0) cairo_move_to(cr, x, y);
        else cairo_line_to(cr, x, y);
    }
    cairo_close_path(cr);
}

// Laid out on a grid where s is 100 units, so s = 200 puts the lower tip 80 below the centre. The
// last two curves mirror the first two about cx; a change to one side needs the same change on the
// other.
void heartPath(cairo_t* cr, double cx, double cy, double s) {
    double u = s / 100.0;
    cairo_new_sub_path(cr);
    cairo_move_to(cr, cx, cy + 40 * u);
    cairo_curve_to(cr, cx - 10 * u, cy + 30 * u, cx - 48 * u, cy + 8 * u, cx - 46 * u, cy - 16 * u);
    cairo_curve_to(cr, cx - 44 * u, cy - 40 * u, cx - 12 * u, cy - 46 * u, cx, cy - 24 * u);
    cairo_curve_to(cr, cx + 12 * u, cy - 46 * u, cx + 44 * u, cy - 40 * u, cx + 46 * u, cy - 16 * u);
    cairo_curve_to(cr, cx + 48 * u, cy + 8 * u, cx + 10 * u, cy + 30 * u, cx, cy + 40 * u);
    cairo_close_path(cr);
}

// Sets the source and paints nothing. Above y0 and below y1 the end colours continue.
void verticalGradient(cairo_t* cr, double y0, double y1, RGBA top, RGBA bottom) {
    cairo_pattern_t* p = cairo_pattern_create_linear(0, y0, 0, y1);
    cairo_pattern_add_color_stop_rgba(p, 0, top.r, top.g, top.b, top.a);
    cairo_pattern_add_color_stop_rgba(p, 1, bottom.r, bottom.g, bottom.b, bottom.a);
    cairo_set_source(cr, p);
    // The context holds its own reference to the pattern, so the local one can go.
    cairo_pattern_destroy(p);
}

// Gives the advance, meaning how far the pen moves, rather than the width of the visible ink. Save
// and restore keep the caller's font as it was.
double textWidth(cairo_t* cr, const std::string& text, const std::string& font, double size) {
    cairo_save(cr);
    useFont(cr, font, size);
    cairo_text_extents_t te;
    cairo_text_extents(cr, text.c_str(), &te);
    cairo_restore(cr);
    return te.x_advance;
}

// Draws one line of text. x is its left edge, middle or right edge depending on the alignment, and
// y is the middle of the capital letters, not the baseline. Returns the advance at the size
// finally used, or 0 for an empty text.
double drawText(cairo_t* cr, const std::string& text, double x, double y, const TextStyle& st) {
    if (text.empty()) return 0;
    cairo_save(cr);
    double size = st.size;
    useFont(cr, st.font, size);
    cairo_text_extents_t te;
    cairo_text_extents(cr, text.c_str(), &te);
    // One proportional step shrinks a text that is too wide: an advance of 190 plus an outline of
    // 10 against a maximum of 100 halves the size. The outline keeps its width.
    if (st.maxWidth > 0 && te.x_advance + st.outlineWidth > st.maxWidth) {
        size *= st.maxWidth / (te.x_advance + st.outlineWidth);
        useFont(cr, st.font, size);
        cairo_text_extents(cr, text.c_str(), &te);
    }
    cairo_text_extents_t cap;
    cairo_text_extents(cr, "H", &cap);
    // The bearing of H is negative because its top lies above the baseline: -20 with y = 100 puts
    // the baseline at 110. Measuring H instead of the text gives labels with and without
    // descenders the same baseline.
    double baseline = y - (cap.y_bearing / 2);
    double left = x;
    if (st.align == Align::Center) left = x - te.x_advance / 2;
    else if (st.align == Align::Right) left = x - te.x_advance;

    // Painting consumes the path, so each layer builds it again, at its own offset.
    auto path = [&](double dx, double dy) {
        cairo_new_path(cr);
        cairo_move_to(cr, left + dx, baseline + dy);
        cairo_text_path(cr, text.c_str());
    };
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    // Layers go from bottom to top: shadow, outline, fill. The shadow is stroked as well when
    // there is an outline, so that it matches the size of the outlined letters.
    if (st.shadow.a > 0) {
        path(0, st.shadowDy);
        setColor(cr, st.shadow);
        if (st.outlineWidth > 0) {
            cairo_fill_preserve(cr);
            cairo_set_line_width(cr, st.outlineWidth);
            cairo_stroke(cr);
        } else {
            cairo_fill(cr);
        }
    }
    if (st.outline.a > 0 && st.outlineWidth > 0) {
        path(0, 0);
        setColor(cr, st.outline);
        // Centred on the letter's edge, with the inner half hidden by the fill: a width of 6 shows
        // as a border of 3. Icons differ, as Pen doubles the width and shows all of it.
        cairo_set_line_width(cr, st.outlineWidth);
        cairo_stroke(cr);
    }
    path(0, 0);
    setColor(cr, st.fill);
    cairo_fill(cr);
    cairo_restore(cr);
    return te.x_advance;
}

// ---------------------------------------------------------------------------------------
// Icons

namespace {

// An icon is drawn twice: pass 0 paints every part in the outline colour, grown by the
// outline width; pass 1 paints the parts themselves. Parts that touch therefore merge into
// one sticker-like shape with a single outer outline.
struct Pen {
    cairo_t* cr;
    // The icon's centre and the size of one icon unit. Icons are laid out roughly from -50 to 50
    // with y pointing down; with u = 2 the point (10, -20) lands 20 to the right of the centre and
    // 40 above it.
    double cx, cy, u;
    int pass;
    // A reference, so the style has to outlive the pen.
    const IconStyle& st;

    double X(double x) const { return cx + x * u; }
    double Y(double y) const { return cy + y * u; }
    void M(double x, double y) { cairo_move_to(cr, X(x), Y(y)); }
    void L(double x, double y) { cairo_line_to(cr, X(x), Y(y)); }
    void C(double x1, double y1, double x2, double y2, double x3, double y3) {
        cairo_curve_to(cr, X(x1), Y(y1), X(x2), Y(y2), X(x3), Y(y3));
    }
    void Z() { cairo_close_path(cr); }
    void circ(double x, double y, double r) { circle(cr, X(x), Y(y), r * u); }
    // x and y are the top left corner here, whereas circ takes a centre.
    void rrect(double x, double y, double w, double h, double r) { roundedRect(cr, X(x), Y(y), w * u, h * u, r * u); }
    void poly(std::initializer_list<std::pair<double, double>> pts) {
        bool first = true;
        cairo_new_sub_path(cr);
        for (auto& p : pts) {
            if (first) M(p.first, p.second);
            else L(p.first, p.second);
            first = false;
        }
        Z();
    }

    // Filled part; `override` replaces the fill colour for parts of a fixed colour.
    void fill(const RGBA* override = nullptr, bool evenOdd = false) {
        cairo_set_fill_rule(cr, evenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
        if (pass == 0) {
            if (st.outlineWidth > 0) {
                setColor(cr, st.outline);
                cairo_fill_preserve(cr);
                // In the context's units, not in icon units, so the outline does not grow with the
                // icon. It is doubled because half of the stroke lies inside the part.
                cairo_set_line_width(cr, st.outlineWidth * 2);
                cairo_stroke(cr);
            } else {
                // The path has to go even when nothing is painted, or it would become part of the
                // next shape.
                cairo_new_path(cr);
            }
        } else {
            setColor(cr, override ? *override : st.fill);
            cairo_fill(cr);
        }
        // Even-odd holds for one part; the fills that follow expect the winding rule.
        cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
    }
    // Stroked part (open or closed path) of the given width in icon units.
    void line(double width, const RGBA* override = nullptr) {
        // The first pass adds the outline on both sides: width 13 with u = 2 and an outline of 4
        // strokes 26 + 8 = 34, and the second pass paints 26 over it.
        double w = width * u;
        if (pass == 0) {
            if (st.outlineWidth > 0) {
                setColor(cr, st.outline);
                cairo_set_line_width(cr, w + st.outlineWidth * 2);
                cairo_stroke(cr);
            } else {
                cairo_new_path(cr);
            }
        } else {
            setColor(cr, override ? *override : st.fill);
            cairo_set_line_width(cr, w);
            cairo_stroke(cr);
        }
    }
    // Inner marks, painted only in the second pass.
    void detailFill(const RGBA* override = nullptr) {
        // Uses the style's detail colour unless one is given. In the first pass the path is
        // dropped unpainted, so that marks get no outline of their own.
        if (pass == 1) {
            setColor(cr, override ? *override : st.detail);
            cairo_fill(cr);
        } else {
            cairo_new_path(cr);
        }
    }
    void detailLine(double width, const RGBA* override = nullptr) {
        if (pass == 1) {
            setColor(cr, override ? *override : st.detail);
            cairo_set_line_width(cr, width * u);
            cairo_stroke(cr);
        } else {
            cairo_new_path(cr);
        }
    }
    // Text as a shape: centred at (x, y) in icon units.
    void text(const std::string& s, const std::string& font, double size, double x, double y) {
        // Leaves the letters as a path for fill or detailFill to paint. The height of "0" sets the
        // vertical middle, so different texts of one size share a baseline.
        useFont(cr, font, size * u);
        cairo_text_extents_t te, cap;
        cairo_text_extents(cr, s.c_str(), &te);
        cairo_text_extents(cr, "0", &cap);
        cairo_move_to(cr, X(x) - te.x_advance / 2 - te.x_bearing * 0, Y(y) - cap.y_bearing / 2);
        cairo_text_path(cr, s.c_str());
    }
};

const RGBA kGold{1.0, 0.80, 0.20, 1};
const RGBA kGoldDark{0.85, 0.55, 0.05, 1};
const RGBA kFbBlue{0.23, 0.39, 0.77, 1};
const RGBA kBirdBlue{0.20, 0.65, 0.95, 1};
const RGBA kWhite{1, 1, 1, 1};

// Head and shoulders as two parts. ox and oy are in icon units and s scales the figure, which lets
// the people icon place two of them.
void person(Pen& p, double ox, double oy, double s) {
    p.circ(ox, oy - 20 * s, 17 * s);
    p.fill();
    cairo_new_sub_path(p.cr);
    p.M(ox - 33 * s, oy + 40 * s);
    p.C(ox - 33 * s, oy + 4 * s, ox + 33 * s, oy + 4 * s, ox + 33 * s, oy + 40 * s);
    p.Z();
    p.fill();
}

// Builds the bird from tail, body, head, beak, wing and eye, in that order, since later parts
// cover earlier ones. A null col means the style's fill colour; the beak keeps its own colour.
void bird(Pen& p, double ox, double oy, double s, const RGBA* col) {
    // A small songbird: raised wing, fanned tail, round head.
    auto P = [&](double x, double y) { return std::pair{ox + x * s, oy + y * s}; };
    cairo_new_sub_path(p.cr);
    auto [t0x, t0y] = P(-14, 12);
    p.M(t0x, t0y);
    auto [t1x, t1y] = P(-46, 22);
    p.L(t1x, t1y);
    auto [t2x, t2y] = P(-40, 8);
    p.L(t2x, t2y);
    auto [t3x, t3y] = P(-48, -2);
    p.L(t3x, t3y);
    auto [t4x, t4y] = P(-18, 0);
    p.L(t4x, t4y);
    p.Z();
    p.fill(col);
    cairo_save(p.cr);
    cairo_new_sub_path(p.cr);
    // The body is a unit circle drawn under a moved, turned and stretched matrix, which makes it a
    // tilted ellipse. The matrix is restored before the fill, because a stroke made under it would
    // have an uneven width; the path keeps its shape.
    cairo_translate(p.cr, p.X(ox + 2 * s), p.Y(oy + 10 * s));
    cairo_rotate(p.cr, deg(-14));
    cairo_scale(p.cr, 29 * s * p.u, 19 * s * p.u);
    cairo_arc(p.cr, 0, 0, 1, 0, 2 * kPi);
    cairo_restore(p.cr);
    p.fill(col);
    p.circ(ox + 22 * s, oy - 8 * s, 15 * s);
    p.fill(col);
    p.poly({P(33, -13), P(47, -7), P(33, -2)});
    RGBA beak{1.0, 0.70, 0.20, 1};
    p.fill(&beak);
    // Wing raised over the back.
    cairo_new_sub_path(p.cr);
    auto [w0x, w0y] = P(-8, 6);
    p.M(w0x, w0y);
    auto [w1x, w1y] = P(-16, -22);
    auto [w2x, w2y] = P(-34, -36);
    auto [w3x, w3y] = P(-44, -34);
    p.C(w1x, w1y, w2x, w2y, w3x, w3y);
    auto [w4x, w4y] = P(-34, -14);
    auto [w5x, w5y] = P(-22, 4);
    auto [w6x, w6y] = P(6, 12);
    p.C(w4x, w4y, w5x, w5y, w6x, w6y);
    p.Z();
    p.fill(col);
    p.circ(ox + 26 * s, oy - 11 * s, 3.2 * s);
    p.detailFill();
}

// Runs once per pass. Branches build the same paths both times and mostly leave it to Pen to
// decide what a pass paints. Within a pass later parts cover earlier ones, so the order of the
// calls matters. An unknown name draws nothing.
void drawIconPass(Pen& p, const std::string& name, const std::string& arg) {
    cairo_t* cr = p.cr;
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    if (name == "home") {
        p.poly({{0, -44}, {46, -4}, {33, -4}, {33, 40}, {-33, 40}, {-33, -4}, {-46, -4}});
        p.fill();
        p.rrect(18, -40, 10, 20, 2);
        p.fill();
        p.rrect(-10, 12, 20, 28, 4);
        p.detailFill();
    } else if (name == "back" || name == "next") {
        // Mirrors one arrow: the tip is at x = -42 for back and at 42 for next.
        double d = name == "back" ? 1 : -1;
        p.poly({{-42 * d, 0}, {-4 * d, -36}, {-4 * d, -15}, {40 * d, -15}, {40 * d, 15}, {-4 * d, 15}, {-4 * d, 36}});
        p.fill();
    } else if (name == "play") {
        p.poly({{-26, -38}, {40, 0}, {-26, 38}});
        p.fill();
    } else if (name == "replay") {
        cairo_new_path(cr);
        // Sweeps 255 degrees clockwise and leaves the gap at the top, between 205 and 310 degrees.
        cairo_arc(cr, p.X(0), p.Y(6), 28 * p.u, deg(-50), deg(205));
        p.line(13);
        double a = deg(205);
        // The arrowhead follows from the end of the arc, here about (-25.4, -5.8). Its tip lies 20
        // units further along the tangent, near (-16.9, -24), and its base corners 17 to either
        // side and 4 back. Changing the arc's end angle means changing a as well.
        double ex = 28 * std::cos(a), ey = 6 + 28 * std::sin(a);
        double tx = -std::sin(a), ty = std::cos(a);  // clockwise tangent
        double nx = -ty, ny = tx;
        p.poly({{ex + tx * 20, ey + ty * 20}, {ex - nx * 17 - tx * 4, ey - ny * 17 - ty * 4}, {ex + nx * 17 - tx * 4, ey + ny * 17 - ty * 4}});
        p.fill();
    } else if (name == "cart") {
        cairo_new_path(cr);
        p.M(-48, -34);
        p.L(-36, -34);
        p.L(-22, 20);
        p.L(34, 20);
        p.line(8);
        p.poly({{-32, -24}, {44, -24}, {34, 10}, {-23, 10}});
        p.fill();
        p.circ(-14, 34, 8);
        p.fill();
        p.circ(28, 34, 8);
        p.fill();
    } else if (name == "star") {
        starPath(cr, p.X(0), p.Y(4), 48 * p.u, 21 * p.u, 5);
        // The argument "gold" fixes the colour; otherwise the style's fill applies.
        p.fill(arg == "gold" ? &kGold : nullptr);
    } else if (name == "coin") {
        p.circ(0, 0, 44);
        // A coin is gold whatever the style's fill colour says.
        p.fill(&kGold);
        p.circ(0, 0, 33);
        p.detailLine(5, &kGoldDark);
        starPath(cr, p.X(0), p.Y(2), 20 * p.u, 9 * p.u, 5);
        p.detailFill(&kGoldDark);
    } else if (name == "lock") {
        cairo_new_path(cr);
        // The shackle comes first, so that the body, whose top edge is at -4, covers its ends at
        // 0.
        p.M(-20, 0);
        p.L(-20, -16);
        cairo_arc(cr, p.X(0), p.Y(-16), 20 * p.u, deg(180), deg(360));
        p.L(20, 0);
        p.line(11);
        p.rrect(-34, -4, 68, 50, 10);
        p.fill(arg == "gold" ? &kGold : nullptr);
        p.circ(0, 14, 7);
        p.detailFill();
        p.poly({{-4, 16}, {4, 16}, {6, 32}, {-6, 32}});
        p.detailFill();
    } else if (name == "trophy") {
        const RGBA* col = arg == "gold" ? &kGold : nullptr;
        cairo_new_path(cr);
        cairo_arc(cr, p.X(-30), p.Y(-20), 15 * p.u, deg(90), deg(270));
        p.line(8, col);
        cairo_new_path(cr);
        // The negative direction runs from the bottom to the top through the right side, mirroring
        // the left handle.
        cairo_arc_negative(cr, p.X(30), p.Y(-20), 15 * p.u, deg(90), deg(-90));
        p.line(8, col);
        cairo_new_sub_path(cr);
        p.M(-31, -42);
        p.L(31, -42);
        p.C(31, -6, 18, 10, 0, 10);
        p.C(-18, 10, -31, -6, -31, -42);
        p.Z();
        p.fill(col);
        p.rrect(-7, 6, 14, 20, 2);
        p.fill(col);
        p.rrect(-25, 24, 50, 16, 5);
        p.fill(col);
        starPath(cr, p.X(0), p.Y(-18), 13 * p.u, 6 * p.u, 5);
        // Without gold the star takes the cup's own colour, 20 percent darker, so it stays visible
        // on any fill that is not black: 0.5 becomes 0.4.
        RGBA mark = col ? kGoldDark : darken(p.st.fill, 0.2);
        p.detailFill(&mark);
    } else if (name == "sound_on" || name == "sound_off") {
        p.poly({{-44, -14}, {-22, -14}, {2, -36}, {2, 36}, {-22, 14}, {-44, 14}});
        p.fill();
        if (name == "sound_on") {
            cairo_new_path(cr);
            // Both waves share the centre (4, 0), with radii 18 and 33.
            cairo_arc(cr, p.X(4), p.Y(0), 18 * p.u, deg(-45), deg(45));
            p.line(7);
            cairo_new_path(cr);
            cairo_arc(cr, p.X(4), p.Y(0), 33 * p.u, deg(-48), deg(48));
            p.line(7);
        } else {
            cairo_new_path(cr);
            p.M(18, -16);
            p.L(44, 16);
            p.M(18, 16);
            p.L(44, -16);
            p.line(9);
        }
    } else if (name == "fbmark" || name == "f") {
        if (name == "fbmark") {
            p.rrect(-44, -44, 88, 88, 22);
            p.fill(&kFbBlue);
            // Text needs its font role in the table given to setFontFiles.
            p.text("f", "sansBold", 86, 6, 10);
            p.detailFill(&kWhite);
        } else {
            p.text("f", "sansBold", 100, 0, 4);
            p.fill();
        }
    } else if (name == "birdmark") {
        p.rrect(-44, -44, 88, 88, 22);
        p.fill(&kBirdBlue);
        // The bird sits inside the mark without its own outline.
        if (p.pass == 1) {
            IconStyle inner = p.st;
            inner.fill = kWhite;
            inner.outlineWidth = 0;
            // The pass is fixed at 1 because this pen has no outline and would paint nothing in
            // pass 0. It refers to the local style, which lives until the end of this block.
            Pen q{cr, p.cx, p.cy, p.u * 0.78, 1, inner};
            bird(q, 2, 4, 1, &kWhite);
        }
    } else if (name == "bird") {
        bird(p, 0, 2, 1, nullptr);
    } else if (name == "gear") {
        cairo_new_sub_path(cr);
        const int teeth = 8;
        // 32 corners, 11.25 degrees apart. In each group of four, two lie at radius 46 and two at
        // 34, which makes eight teeth.
        for (int i = 0; i < teeth * 4; ++i) {
            double a = deg(i * 360.0 / (teeth * 4) - 90);
            int ph = i % 4;
            double r = (ph == 0 || ph == 1) ? 46 : 34;
            double x = r * std::cos(a), y = r * std::sin(a);
            if (i == 0) p.M(x, y);
            else p.L(x, y);
        }
        p.Z();
        p.circ(0, 0, 14);
        // Even-odd turns the circle inside the wheel into a hole that shows the background.
        p.fill(nullptr, true);
    } else if (name == "person") {
        person(p, 0, 2, 1.0);
    } else if (name == "people") {
        // The rear figure is drawn first. Both outlines belong to the first pass, so the two fills
        // meet with no line between them.
        person(p, 16, -2, 0.82);
        person(p, -12, 6, 0.9);
    } else if (name == "grid") {
        p.rrect(-40, -40, 36, 36, 8);
        p.fill();
        p.rrect(4, -40, 36, 36, 8);
        p.fill();
        p.rrect(-40, 4, 36, 36, 8);
        p.fill();
        p.rrect(4, 4, 36, 36, 8);
        p.fill();
    } else if (name == "menu") {
        p.rrect(-38, -32, 76, 15, 7);
        p.fill();
        p.rrect(-38, -7, 76, 15, 7);
        p.fill();
        p.rrect(-38, 18, 76, 15, 7);
        p.fill();
    } else if (name == "check") {
        cairo_new_path(cr);
        p.M(-32, 2);
        p.L(-9, 25);
        p.L(34, -24);
        p.line(15);
    } else if (name == "cross") {
        cairo_new_path(cr);
        p.M(-26, -26);
        p.L(26, 26);
        p.M(-26, 26);
        p.L(26, -26);
        p.line(15);
    } else if (name == "clock") {
        p.circ(0, 0, 43);
        p.fill();
        cairo_new_path(cr);
        p.M(0, 0);
        p.L(0, -27);
        p.M(0, 0);
        p.L(19, 9);
        p.detailLine(7);
        // The hub comes last and covers the joint of the two hands.
        p.circ(0, 0, 6);
        p.detailFill();
    } else if (name == "hourglass") {
        p.rrect(-30, -46, 60, 12, 5);
        p.fill();
        p.rrect(-30, 34, 60, 12, 5);
        p.fill();
        p.poly({{-24, -36}, {24, -36}, {5, 0}, {24, 36}, {-24, 36}, {-5, 0}});
        p.fill();
        // A fixed colour; the two heaps of sand are details and get no outline.
        RGBA sand{1.0, 0.78, 0.25, 1};
        p.poly({{-14, -24}, {14, -24}, {0, -4}});
        p.detailFill(&sand);
        p.poly({{-16, 32}, {16, 32}, {0, 16}});
        p.detailFill(&sand);
    } else if (name == "dice") {
        p.rrect(-40, -40, 80, 80, 18);
        p.fill();
        for (auto [x, y] : {std::pair{-19.0, -19.0}, {19.0, 19.0}, {0.0, 0.0}, {19.0, -19.0}, {-19.0, 19.0}}) {
            p.circ(x, y, 7.5);
            p.detailFill();
        }
    } else if (name == "search") {
        cairo_new_path(cr);
        // The handle starts 28.3 units from the lens centre, within the ring's outer edge at 24 +
        // 5.5 = 29.5, so the two join. The lens is stroked, not filled, and stays open.
        p.M(12, 12);
        p.L(36, 36);
        p.line(15);
        cairo_new_path(cr);
        circle(cr, p.X(-8), p.Y(-8), 24 * p.u);
        p.line(11);
    } else if (name == "heart") {
        heartPath(cr, p.X(0), p.Y(2), 100 * p.u);
        p.fill();
    } else if (name == "gamepad") {
        p.rrect(-48, -24, 96, 50, 25);
        p.fill();
        cairo_new_path(cr);
        p.M(-32, 1);
        p.L(-12, 1);
        p.M(-22, -9);
        p.L(-22, 11);
        p.detailLine(7);
        p.circ(16, -4, 6);
        p.detailFill();
        p.circ(29, 8, 6);
        p.detailFill();
    } else if (name == "logout") {
        p.rrect(-40, -42, 44, 84, 6);
        p.fill();
        p.circ(-8, 2, 4);
        p.detailFill();
        // Drawn after the door, so the arrow's shaft lies on top of it.
        p.poly({{-4, -9}, {20, -9}, {20, -24}, {46, 0}, {20, 24}, {20, 9}, {-4, 9}});
        p.fill();
    } else if (name == "plus") {
        cairo_new_path(cr);
        p.M(-32, 0);
        p.L(32, 0);
        p.M(0, -32);
        p.L(0, 32);
        p.line(17);
    } else if (name == "minus") {
        cairo_new_path(cr);
        p.M(-32, 0);
        p.L(32, 0);
        p.line(17);
    } else if (name == "times") {
        cairo_new_path(cr);
        p.M(-25, -25);
        p.L(25, 25);
        p.M(-25, 25);
        p.L(25, -25);
        p.line(17);
    } else if (name == "divide") {
        cairo_new_path(cr);
        p.M(-32, 0);
        p.L(32, 0);
        p.line(14);
        p.circ(0, -25, 9);
        p.fill();
        p.circ(0, 25, 9);
        p.fill();
    } else if (name == "bag") {
        cairo_new_sub_path(cr);
        p.M(-30, 44);
        p.C(-50, 44, -46, 0, -16, -14);
        p.L(-24, -36);
        p.C(-10, -28, 10, -28, 24, -36);
        p.L(16, -14);
        p.C(46, 0, 50, 44, 30, 44);
        p.Z();
        p.fill();
        cairo_new_path(cr);
        p.M(-17, -15);
        p.L(17, -15);
        p.detailLine(6);
        // The label has a fixed size of 44 and is not shrunk for longer texts; an empty argument
        // shows a question mark.
        p.text(arg.empty() ? "?" : arg, "display", 44, 0, 18);
        p.detailFill();
    } else if (name == "fraction") {
        p.text("1", "round", 46, 0, -24);
        p.fill();
        p.rrect(-24, -5, 48, 10, 5);
        p.fill();
        p.text("2", "round", 46, 0, 25);
        p.fill();
    } else if (name == "ruler") {
        cairo_save(cr);
        cairo_translate(cr, p.X(0), p.Y(0));
        cairo_rotate(cr, deg(-35));
        // The context's origin has already moved to the icon's centre, so this pen is centred on
        // (0, 0); using cx and cy again would shift the ruler twice.
        Pen q{cr, 0, 0, p.u, p.pass, p.st};
        q.rrect(-48, -15, 96, 30, 5);
        q.fill();
        cairo_new_path(cr);
        for (int i = 0; i < 9; ++i) {
            // Nine marks from -38 to 38. Even ones are 13 units long, odd ones 7.
            double x = -38 + i * 9.5;
            q.M(x, -15);
            q.L(x, i % 2 == 0 ? -2 : -8);
        }
        q.detailLine(3.5);
        cairo_restore(cr);
    } else if (name == "triangle") {
        // Drawn before the triangle, which covers part of it.
        p.circ(18, 16, 22);
        RGBA mint{0.35, 0.85, 0.62, 1};
        p.fill(&mint);
        p.poly({{-42, 34}, {-4, -40}, {34, 34}});
        p.fill();
    } else if (name == "stairs") {
        p.rrect(-44, 10, 26, 30, 5);
        p.fill();
        p.rrect(-13, -10, 26, 50, 5);
        p.fill();
        p.rrect(18, -34, 26, 74, 5);
        p.fill();
    } else if (name == "power") {
        p.text("x", "round", 76, -8, 8);
        p.fill();
        p.text("2", "round", 42, 26, -22);
        p.fill();
    } else if (name == "text") {
        // Longer texts get smaller type. The length counts bytes, so a single character of three
        // bytes in UTF-8 is sized like three letters.
        double size = arg.size() <= 1 ? 80 : arg.size() == 2 ? 60 : arg.size() == 3 ? 46 : 38;
        p.text(arg, "round", size, 0, 0);
        p.fill();
    } else if (name == "mark") {
        // Symbols from the wide-coverage face (square root, per cent).
        p.text(arg, "mark", arg.size() > 3 ? 58 : 76, 0, 2);
        p.fill();
    } else if (name == "sparkle") {
        starPath(cr, p.X(0), p.Y(0), 46 * p.u, 12 * p.u, 4);
        p.fill();
    } else if (name == "bell") {
        cairo_new_sub_path(cr);
        p.M(-34, 26);
        p.C(-22, 14, -28, -34, 0, -36);
        p.C(28, -34, 22, 14, 34, 26);
        p.Z();
        p.fill();
        p.circ(0, 34, 9);
        p.fill();
    }
}

}  // namespace

// Checks the part before the colon, so "star:gold" is looked up as "star". The list repeats the
// names handled by drawIconPass; an icon added there has to be added here too.
bool hasIcon(const std::string& full) {
    static const char* names[] = {"home", "back", "next", "play", "replay", "cart", "star", "coin", "lock", "trophy",
                                  "sound_on", "sound_off", "fbmark", "f", "birdmark", "bird", "gear", "person",
                                  "people", "grid", "menu", "check", "cross", "clock", "hourglass", "dice",
                                  "search", "heart", "gamepad", "logout", "plus", "minus", "times", "divide",
                                  "bag", "fraction", "ruler", "triangle", "stairs", "power", "text", "mark",
                                  "sparkle", "bell"};
    std::string name = full.substr(0, full.find(':'));
    return std::find_if(std::begin(names), std::end(names), [&](const char* n) { return name == n; }) != std::end(names);
}

// Draws an icon given as "name" or "name:argument", centred on (cx, cy), with size covering 100
// icon units. The split is at the first colon, so the argument may contain further colons.
void drawIcon(cairo_t* cr, const std::string& full, double cx, double cy, double size, const IconStyle& st) {
    auto colon = full.find(':');
    std::string name = full.substr(0, colon);
    std::string arg = colon == std::string::npos ? "" : full.substr(colon + 1);
    cairo_save(cr);
    // The outlines of all parts are finished before a part is painted; otherwise the outline of a
    // later part would cut across an earlier one.
    for (int pass = 0; pass < 2; ++pass) {
        Pen p{cr, cx, cy, size / 100.0, pass, st};
        // cairo_save does not cover the path, so anything left by the caller or by the first pass
        // is cleared here.
        cairo_new_path(cr);
        drawIconPass(p, name, arg);
    }
    cairo_restore(cr);
}

}  // namespace qvart
