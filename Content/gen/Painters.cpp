/*
 * Turns manifest pictures into cairo drawings. paintPicture() looks the kind up in a table and
 * calls the matching painter between a save and a restore; the painter reads its options from the
 * picture's JSON entry and builds the image back to front from shared pieces such as plate(),
 * iconDisc() and priceTag(). preparePainters() belongs before the first drawing: it measures all
 * chapter labels and stores the common size that paintChapter() reads, and without it each chapter
 * button falls back to its own size. Scattered decoration comes from seeded generators, so the
 * same entry gives the same layout on every run.
 */
#include "Content/gen/Painters.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <vector>

#include "Content/gen/Draw.h"

namespace qvart {

namespace {

constexpr double kPi = 3.14159265358979323846;
// Cairo angles grow from the x axis towards the y axis. With y pointing down, 90 degrees is the
// bottom, 180 the left and 270 the top, which the arcs below count on.
double deg(double d) { return d * kPi / 180.0; }

// A function, unlike kWhite, so that pal() is asked while drawing and not during static
// initialisation.
RGBA navy() { return pal("navy"); }
const RGBA kWhite{1, 1, 1, 1};

// Small deterministic generator for scattered decoration (clouds, symbols, confetti).
struct Lcg {
    std::uint32_t s;
    // The multiplication spreads neighbouring seeds such as 3 and 4 over the whole 32-bit range,
    // so their sequences do not start alike. Unsigned overflow wraps by definition, here and in
    // next().
    explicit Lcg(std::uint32_t seed) : s(seed * 2654435761u + 12345u) {}
    double next() {
        s = s * 1664525u + 1013904223u;
        // The low bits of a generator that wraps at a power of two repeat after a short cycle, so
        // the lowest 8 are dropped. The remaining 24 bits are divided by 2^24, which gives a value
        // from 0 up to but not including 1.
        return (s >> 8) / double(1 << 24);
    }
    // Uses up one number of the sequence per call. The order of calls in a painter is therefore
    // part of its look: an extra call in the middle moves everything drawn after it.
    double range(double a, double b) { return a + (b - a) * next(); }
};

// A missing key or a value that is not an array gives an empty list, and elements that are not
// strings are skipped, so callers can loop over the result without checks.
std::vector<std::string> strings(const rapidjson::Value& v, const char* key) {
    std::vector<std::string> out;
    if (v.IsObject() && v.HasMember(key) && v[key].IsArray())
        for (auto& s : v[key].GetArray())
            if (s.IsString()) out.push_back(s.GetString());
    return out;
}

std::string colorOf(const Picture& p, const char* key, const std::string& def) { return str(*p.entry, key, def); }

// Text helpers: the house look for labels baked into pictures is white with a navy
// outline and a soft navy drop, which stays readable on every palette colour.
TextStyle labelStyle(double size, double maxWidth = 0) {
    TextStyle t;
    t.font = "label";
    t.size = size;
    t.fill = kWhite;
    t.outline = navy();
    // The outline grows with the text but never gets thinner than 2: size 30 gives 6, size 8 gives
    // 2 instead of 1.6. fittingSize() reads this value back, so a change here also changes the
    // common size of the chapter labels.
    t.outlineWidth = std::max(2.0, size * 0.2);
    t.shadow = withAlpha(navy(), 0.45);
    t.shadowDy = std::max(1.5, size * 0.07);
    t.maxWidth = maxWidth;
    return t;
}

TextStyle inkStyle(double size, RGBA c, double maxWidth = 0) {
    TextStyle t;
    t.font = "label";
    t.size = size;
    t.fill = c;
    t.maxWidth = maxWidth;
    return t;
}

// Five percent of the shorter side, kept between 2.5 and 5: a height of 80 gives 4, and from 100
// on it stays at 5. faceOf() and paintLevel() call this again to work out the margin plate() used,
// so all three depend on the same formula.
double outlineWidthFor(double w, double h) { return std::clamp(std::min(w, h) * 0.05, 2.5, 5.0); }

// The upper surface of a plate with its corner radius, as plate() drew it. Painters place icons
// and text relative to this box, which makes the contents sink together with a pressed plate.
struct Face {
    double x, y, w, h, r;
};

// A raised, rounded plate with a darker lip below it: the shape of every button. Pressed
// plates sink onto the lip and lose their gloss, so the "_hvr" pictures read as pushed in.
Face plate(cairo_t* cr, double w, double h, RGBA col, const std::string& state, bool pill, double radius = -1) {
    // Any state other than these two gives the normal raised plate.
    bool pressed = state == "pressed";
    bool disabled = state == "disabled";
    if (disabled) col = greyed(col);
    double ow = outlineWidthFor(w, h);
    // Half of a stroke falls outside its path. Moving the path in by half the outline plus half a
    // point keeps the whole outline inside the picture.
    double m = ow / 2 + 0.5;
    double lip = std::max(3.0, std::min(h, w) * 0.09);
    // For a picture of 200 by 80 the outline is 4, the margin 2.5 and the lip 7.2, which leaves a
    // face of 195 by 67.8.
    double faceH = h - 2 * m - lip;
    double faceW = w - 2 * m;
    // An explicit radius wins, 0 included. With the default of -1 a pill gets half the face
    // height, which makes its ends semicircles, and other plates get 30 percent of the shorter
    // face side.
    double r = radius >= 0 ? radius : pill ? faceH / 2 : std::min(faceH, faceW) * 0.3;
    // A pressed face moves down by three quarters of the lip, 5.4 of 7.2 in the example, so a thin
    // strip of lip stays visible. The face keeps its height.
    double shift = pressed ? lip * 0.75 : 0;

    // The base has the size of the face but sits one lip lower and ends exactly one margin above
    // the picture's bottom. It does not move with the state; the face drawn over it does.
    roundedRect(cr, m, m + lip, faceW, faceH, r);
    setColor(cr, darken(col, 0.38));
    cairo_fill_preserve(cr);
    setColor(cr, navy());
    cairo_set_line_width(cr, ow);
    cairo_stroke(cr);

    double fy = m + shift;
    roundedRect(cr, m, fy, faceW, faceH, r);
    if (pressed) verticalGradient(cr, fy, fy + faceH, darken(col, 0.12), darken(col, 0.2));
    else verticalGradient(cr, fy, fy + faceH, lighten(col, 0.28), col);
    cairo_fill_preserve(cr);
    setColor(cr, navy());
    cairo_set_line_width(cr, ow);
    cairo_stroke(cr);

    // The clip keeps shade and gloss inside the rounded face. A cairo clip can only get smaller,
    // so the save and restore around it are what lets later drawing reach the whole picture again.
    cairo_save(cr);
    roundedRect(cr, m, fy, faceW, faceH, r);
    cairo_clip(cr);
    if (pressed) {
        // A shadow over the top 35 percent, as if cast by the upper rim. cairo_paint covers the
        // whole clip, and below the gradient its last, fully transparent colour goes on, so the
        // rest of the face is unchanged.
        verticalGradient(cr, fy, fy + faceH * 0.35, RGBA{0, 0, 0, 0.22}, RGBA{0, 0, 0, 0});
        cairo_paint(cr);
    } else {
        double gi = ow * 0.9 + faceH * 0.05;
        double gh = faceH * 0.42;
        // The gloss is less than half as high as the face, so the face radius can be too large for
        // it and is capped at half the gloss height. A pill face of 67.8 has radius 33.9, but its
        // gloss is 28.5 high and gets 14.2.
        roundedRect(cr, m + gi + r * 0.25, fy + gi * 0.8, faceW - 2 * gi - r * 0.5, gh, std::min(r, gh / 2));
        verticalGradient(cr, fy, fy + gh + gi, RGBA{1, 1, 1, disabled ? 0.2 : 0.42}, RGBA{1, 1, 1, 0.05});
        cairo_fill(cr);
    }
    cairo_restore(cr);
    // The y returned already contains the pressed shift, so callers must not add it again.
    return {m, fy, faceW, faceH, r};
}

IconStyle iconStyle(double size, RGBA fill = kWhite) {
    IconStyle s;
    s.fill = fill;
    s.outline = navy();
    s.detail = navy();
    // Six percent of the icon size within limits: 50 gives 3, sizes below 25 stay at 1.5 and those
    // above about 83 stay at 5.
    s.outlineWidth = std::clamp(size * 0.06, 1.5, 5.0);
    return s;
}

// Round badge holding an icon, used at the left of list buttons.
void iconDisc(cairo_t* cr, double cx, double cy, double r, RGBA disc, const std::string& icon, RGBA iconFill) {
    circle(cr, cx, cy, r);
    verticalGradient(cr, cy - r, cy + r, lighten(disc, 0.15), darken(disc, 0.05));
    cairo_fill_preserve(cr);
    setColor(cr, navy());
    cairo_set_line_width(cr, std::clamp(r * 0.08, 2.0, 4.5));
    cairo_stroke(cr);
    // The icon's size is 1.25 times the radius, so a disc of radius 40 holds an icon of 50. An
    // empty name leaves the disc bare.
    if (!icon.empty()) drawIcon(cr, icon, cx, cy, r * 1.25, iconStyle(r * 1.25, iconFill));
}

// White badge holding an icon in the button's own colour, at the left of chapter and topic
// buttons.
void whiteIconDisc(cairo_t* cr, double cx, double cy, double r, const std::string& icon, RGBA iconFill) {
    circle(cr, cx, cy, r);
    setColor(cr, kWhite);
    cairo_fill_preserve(cr);
    setColor(cr, navy());
    cairo_set_line_width(cr, 4);
    cairo_stroke(cr);
    // The icon is larger in relation to its disc than in iconDisc(): radius 20 gives 29 here and
    // 25 there.
    double isz = r * 1.45;
    drawIcon(cr, icon, cx, cy, isz, iconStyle(isz, iconFill));
}

// Small pill with a coin and a number, or a word, at the right end of shop-like buttons.
void priceTag(cairo_t* cr, double right, double cy, double h, const std::string& text, RGBA col, bool coin) {
    cairo_save(cr);
    double size = h * 0.55;
    double tw = textWidth(cr, text, "label", size);
    // The tag grows to the left from its right edge. With a height of 40 and a text 30 wide it
    // measures 84 with a coin and 62 without. The width is not returned, so paintButton(),
    // paintTopic(), paintPack() and paintReward() repeat this sum, with the text at 0.55 of the
    // height, to find the room left over. Changing a factor here means changing it there too.
    double w = tw + h * (coin ? 1.35 : 0.8);
    double x = right - w;
    roundedRect(cr, x, cy - h / 2, w, h, h / 2);
    verticalGradient(cr, cy - h / 2, cy + h / 2, lighten(col, 0.2), col);
    cairo_fill_preserve(cr);
    setColor(cr, navy());
    cairo_set_line_width(cr, std::max(2.0, h * 0.08));
    cairo_stroke(cr);
    // Without a coin the text has 0.4 of the height free on both sides. With a coin it starts at
    // 0.95, which again leaves 0.4 at the right end, since 1.35 - 0.95 = 0.4.
    double tx = x + h * 0.4;
    if (coin) {
        drawIcon(cr, "coin", x + h * 0.5, cy, h * 0.78, iconStyle(h * 0.6));
        tx = x + h * 0.95;
    }
    TextStyle t = labelStyle(size);
    t.align = Align::Left;
    drawText(cr, text, tx, cy, t);
    cairo_restore(cr);
}

void cloud(cairo_t* cr, double cx, double cy, double s, double alpha) {
    struct B { double x, y, r; };
    const B blobs[] = {{-0.55, 0.1, 0.32}, {-0.2, -0.15, 0.42}, {0.25, -0.05, 0.36}, {0.6, 0.12, 0.26}, {0.05, 0.18, 0.3}};
    cairo_save(cr);
    // All blobs go into one path that is filled once. Filled one by one, the translucent colour
    // would add up where they overlap and show the single circles. The first pass is a bluish
    // shade set lower by 5 percent of s; the white pass covers most of it. A cloud is about 1.73
    // times s wide, from -0.87 to 0.86.
    cairo_new_path(cr);
    for (auto& b : blobs) circle(cr, cx + b.x * s, cy + b.y * s + s * 0.05, b.r * s);
    setColor(cr, RGBA{0.55, 0.75, 0.92, alpha * 0.35});
    cairo_fill(cr);
    cairo_new_path(cr);
    for (auto& b : blobs) circle(cr, cx + b.x * s, cy + b.y * s, b.r * s);
    setColor(cr, RGBA{1, 1, 1, alpha});
    cairo_fill(cr);
    cairo_restore(cr);
}

void mathConfetti(cairo_t* cr, double w, double h, int count, std::uint32_t seed, double alpha, double minSize,
                  double maxSize, double yMin, double yMax) {
    static const char* symbols[] = {"+", "\xe2\x88\x92", "\xc3\x97", "\xc3\xb7", "=", "%", "1", "2", "3", "7", "9"};
    Lcg rng(seed);
    for (int i = 0; i < count; ++i) {
        // Each symbol takes five numbers in a fixed order: x, y, size, angle and symbol. The same
        // seed with a higher count therefore keeps the first symbols where they were and adds new
        // ones after them.
        double x = rng.range(0, w), y = rng.range(yMin, yMax);
        double size = rng.range(minSize, maxSize);
        double rot = rng.range(-25, 25);
        // next() stays below 1, so the product is at most 10 after the cast. The 11 is the length
        // of the symbol list and has to change with it.
        const char* s = symbols[static_cast<int>(rng.next() * 11) % 11];
        cairo_save(cr);
        // Moving the origin first and turning second spins the symbol about its own centre. The
        // other order would swing it around the picture's corner.
        cairo_translate(cr, x, y);
        cairo_rotate(cr, deg(rot));
        TextStyle t;
        t.font = "mark";
        t.size = size;
        t.fill = RGBA{1, 1, 1, alpha};
        drawText(cr, s, 0, 0, t);
        cairo_restore(cr);
    }
}

// ---------------------------------------------------------------------------------------
// Full-screen and title art

void paintBackground(cairo_t* cr, const Picture& p) {
    double w = p.w, h = p.h;
    // Scaled by frame height / width and centred, a 3:4 picture always shows its middle
    // three quarters vertically (and less of its width on tall screens), so everything
    // worth seeing lives between vTop and vBottom, near the middle.
    double vTop = h * num(*p.entry, "visibleTop", 0.125), vBottom = h * num(*p.entry, "visibleBottom", 0.875);
    // With the default limits a picture 1200 high has its band from 150 to 1050, so vh is 900.
    // Clouds, hills and flowers are placed as fractions of this band, not of the full height.
    double vh = vBottom - vTop;
    std::uint32_t seed = static_cast<std::uint32_t>(num(*p.entry, "seed", 7));
    cairo_rectangle(cr, 0, 0, w, h);
    cairo_pattern_t* g = cairo_pattern_create_linear(0, 0, 0, h);
    RGBA top = pal("skyTop"), mid = pal("skyMid"), bottom = pal("skyBottom");
    cairo_pattern_add_color_stop_rgba(g, 0, top.r, top.g, top.b, 1);
    cairo_pattern_add_color_stop_rgba(g, 0.55, mid.r, mid.g, mid.b, 1);
    cairo_pattern_add_color_stop_rgba(g, 1, bottom.r, bottom.g, bottom.b, 1);
    cairo_set_source(cr, g);
    cairo_fill(cr);
    // cairo_set_source holds its own reference to the pattern, so the one from the create call can
    // be released here. Each pattern created in this function needs its own destroy.
    cairo_pattern_destroy(g);

    // Soft light from the top centre.
    double sunY = vTop + vh * 0.04;
    cairo_pattern_t* glow = cairo_pattern_create_radial(w / 2, sunY, 0, w / 2, sunY, w * 0.75);
    cairo_pattern_add_color_stop_rgba(glow, 0, 1, 1, 1, 0.45);
    cairo_pattern_add_color_stop_rgba(glow, 1, 1, 1, 1, 0);
    cairo_set_source(cr, glow);
    // Beyond the outer circle the gradient goes on with its last stop, which is fully transparent,
    // so painting the whole surface changes only the area around the light.
    cairo_paint(cr);
    cairo_pattern_destroy(glow);

    // Faint rays.
    cairo_save(cr);
    // Twelve wedges, each 12 degrees wide and starting 30 degrees apart, meet in the centre of the
    // light. They are collected in one path and filled together. They run far past the picture,
    // but the gradient below fades them out at 0.6 of the height.
    for (int i = 0; i < 12; ++i) {
        double a0 = deg(i * 30.0), a1 = deg(i * 30.0 + 12);
        cairo_move_to(cr, w / 2, sunY);
        cairo_line_to(cr, w / 2 + std::cos(a0) * h * 1.5, sunY + std::sin(a0) * h * 1.5);
        cairo_line_to(cr, w / 2 + std::cos(a1) * h * 1.5, sunY + std::sin(a1) * h * 1.5);
        cairo_close_path(cr);
    }
    cairo_pattern_t* rays = cairo_pattern_create_radial(w / 2, sunY, 0, w / 2, sunY, h * 0.6);
    cairo_pattern_add_color_stop_rgba(rays, 0, 1, 1, 1, 0.12);
    cairo_pattern_add_color_stop_rgba(rays, 1, 1, 1, 1, 0);
    cairo_set_source(cr, rays);
    cairo_fill(cr);
    cairo_pattern_destroy(rays);
    cairo_restore(cr);

    // The lower limit stays a tenth of the band above its end, so most of the symbols keep clear
    // of the hills, which are painted later and would hide them.
    mathConfetti(cr, w, h, 46, seed, 0.2, 26, 58, vTop, vBottom - vh * 0.1);

    // Clouds and flowers share a generator of their own. A different number of confetti symbols
    // therefore does not move them.
    Lcg rng(seed + 99);
    const double rows[] = {0.06, 0.22, 0.4, 0.58, 0.74};
    for (int i = 0; i < 5; ++i) {
        // Alternate sides, but never so far out that tall screens lose every cloud.
        double x = (i % 2 == 0) ? rng.range(w * 0.22, w * 0.42) : rng.range(w * 0.58, w * 0.78);
        double y = vTop + vh * rows[i];
        cloud(cr, x, y, rng.range(90, 130), 0.85);
        // Each cloud gets a smaller, fainter companion on the opposite side: the x is mirrored
        // about the middle and shifted by up to 60 points, and it hangs 30 to 60 points lower.
        cloud(cr, w - x + rng.range(-60, 60), y + rng.range(30, 60), rng.range(50, 75), 0.6);
    }

    // Rolling hills along the bottom of the visible band, running on to the picture's edge.
    RGBA back = pal("hillBack"), front = pal("hillFront");
    // Turns a height above the bottom of the band into a y coordinate: in the band from 150 to
    // 1050, 0.13 gives 1050 - 117 = 933. A larger t is higher up in the picture.
    auto Yb = [&](double t) { return vBottom - vh * t; };
    cairo_new_path(cr);
    cairo_move_to(cr, 0, Yb(0.13));
    cairo_curve_to(cr, w * 0.2, Yb(0.2), w * 0.42, Yb(0.18), w * 0.6, Yb(0.14));
    cairo_curve_to(cr, w * 0.78, Yb(0.1), w * 0.9, Yb(0.19), w, Yb(0.17));
    // Both hills are closed at the picture's lower edge and not at vBottom, so no sky shows below
    // the band when more of the picture is visible.
    cairo_line_to(cr, w, h);
    cairo_line_to(cr, 0, h);
    cairo_close_path(cr);
    verticalGradient(cr, Yb(0.2), vBottom, lighten(back, 0.1), back);
    cairo_fill(cr);
    cairo_new_path(cr);
    // The front hill is lower and painted second, so it covers the foot of the back one.
    cairo_move_to(cr, 0, Yb(0.075));
    cairo_curve_to(cr, w * 0.25, Yb(0.13), w * 0.5, Yb(0.02), w * 0.72, Yb(0.085));
    cairo_curve_to(cr, w * 0.86, Yb(0.12), w * 0.94, Yb(0.1), w, Yb(0.09));
    cairo_line_to(cr, w, h);
    cairo_line_to(cr, 0, h);
    cairo_close_path(cr);
    verticalGradient(cr, Yb(0.13), h, lighten(front, 0.12), darken(front, 0.1));
    cairo_fill(cr);
    // Little flowers on the front hill.
    for (int i = 0; i < 14; ++i) {
        double x = rng.range(w * 0.1, w * 0.9), y = vBottom - vh * rng.range(0.01, 0.05);
        RGBA c = i % 3 == 0 ? pal("sun") : i % 3 == 1 ? pal("pink") : kWhite;
        starPath(cr, x, y, 6, 3, 5, rng.range(0, 60));
        setColor(cr, c);
        cairo_fill(cr);
    }
}

// Every measure is a fraction of r, so the figure scales as a whole. Antenna, feet and arms come
// before the body, whose circle hides their inner ends; belly and face come after it. The figure
// is not centred on cy: the star on the antenna has its centre 1.4r above, while the feet end a
// little more than 1.07r below.
void mascot(cairo_t* cr, double cx, double cy, double r) {
    RGBA body = pal("violet");
    double ow = r * 0.06;
    // antenna
    cairo_move_to(cr, cx, cy - r * 0.9);
    cairo_curve_to(cr, cx + r * 0.05, cy - r * 1.15, cx + r * 0.2, cy - r * 1.25, cx + r * 0.25, cy - r * 1.35);
    setColor(cr, navy());
    cairo_set_line_width(cr, ow * 1.6);
    cairo_stroke(cr);
    IconStyle star = iconStyle(r * 0.5, pal("sun"));
    star.outlineWidth = ow;
    drawIcon(cr, "star", cx + r * 0.27, cy - r * 1.4, r * 0.5, star);
    // feet
    for (int s : {-1, 1}) {
        cairo_save(cr);
        cairo_translate(cr, cx + s * r * 0.45, cy + r * 0.9);
        cairo_scale(cr, r * 0.32, r * 0.17);
        cairo_arc(cr, 0, 0, 1, 0, 2 * kPi);
        // The ellipse is a unit circle drawn under a scale. The path keeps its shape through the
        // restore, but the pen does not: stroking before the restore would make the outline thick
        // in one direction and thin in the other.
        cairo_restore(cr);
        setColor(cr, darken(body, 0.3));
        cairo_fill_preserve(cr);
        setColor(cr, navy());
        cairo_set_line_width(cr, ow);
        cairo_stroke(cr);
    }
    // arms
    for (int s : {-1, 1}) {
        cairo_save(cr);
        cairo_translate(cr, cx + s * r * 0.95, cy + r * 0.15);
        // s is -1 for the left arm and 1 for the right, which mirrors both position and tilt. The
        // turn has to come before the scale, because scaling first would skew the ellipse instead
        // of tilting it.
        cairo_rotate(cr, deg(s * 35));
        cairo_scale(cr, r * 0.16, r * 0.3);
        cairo_arc(cr, 0, 0, 1, 0, 2 * kPi);
        cairo_restore(cr);
        setColor(cr, darken(body, 0.12));
        cairo_fill_preserve(cr);
        setColor(cr, navy());
        cairo_set_line_width(cr, ow);
        cairo_stroke(cr);
    }
    // body
    circle(cr, cx, cy, r);
    // The inner circle of the gradient sits up and to the left of the centre, so the light part
    // looks like a highlight on a ball.
    cairo_pattern_t* g = cairo_pattern_create_radial(cx - r * 0.35, cy - r * 0.45, r * 0.1, cx, cy, r * 1.05);
    RGBA l = lighten(body, 0.35), d = darken(body, 0.12);
    cairo_pattern_add_color_stop_rgba(g, 0, l.r, l.g, l.b, 1);
    cairo_pattern_add_color_stop_rgba(g, 1, d.r, d.g, d.b, 1);
    cairo_set_source(cr, g);
    cairo_fill_preserve(cr);
    cairo_pattern_destroy(g);
    setColor(cr, navy());
    cairo_set_line_width(cr, ow * 1.2);
    cairo_stroke(cr);
    // belly
    cairo_save(cr);
    cairo_translate(cr, cx, cy + r * 0.45);
    cairo_scale(cr, r * 0.55, r * 0.38);
    cairo_arc(cr, 0, 0, 1, 0, 2 * kPi);
    cairo_restore(cr);
    setColor(cr, withAlpha(lighten(body, 0.6), 0.85));
    cairo_fill(cr);
    TextStyle plus;
    plus.font = "label";
    plus.size = r * 0.45;
    plus.fill = darken(body, 0.05);
    drawText(cr, "+", cx, cy + r * 0.45, plus);
    // eyes
    for (int s : {-1, 1}) {
        double ex = cx + s * r * 0.36, ey = cy - r * 0.18;
        circle(cr, ex, ey, r * 0.27);
        setColor(cr, kWhite);
        cairo_fill_preserve(cr);
        setColor(cr, navy());
        cairo_set_line_width(cr, ow);
        cairo_stroke(cr);
        // The pupils move outwards by s, mirrored like the eyes. The white glints below carry an
        // extra shift to the left without s, so in both eyes the light comes from the same side.
        circle(cr, ex + s * r * 0.04, ey + r * 0.04, r * 0.14);
        setColor(cr, navy());
        cairo_fill(cr);
        circle(cr, ex + s * r * 0.04 - r * 0.05, ey - r * 0.02, r * 0.05);
        setColor(cr, kWhite);
        cairo_fill(cr);
    }
    // cheeks and smile
    for (int s : {-1, 1}) {
        circle(cr, cx + s * r * 0.62, cy + r * 0.15, r * 0.11);
        setColor(cr, withAlpha(pal("pink"), 0.75));
        cairo_fill(cr);
    }
    // cairo_arc joins a leftover current point to the start of the arc with a straight line, so
    // the path is emptied first. The sweep from 25 to 155 degrees passes through 90, the lowest
    // point, which makes a smile.
    cairo_new_path(cr);
    cairo_arc(cr, cx, cy + r * 0.05, r * 0.25, deg(25), deg(155));
    setColor(cr, navy());
    cairo_set_line_width(cr, ow * 1.1);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_stroke(cr);
}

// Chunky title lettering: navy outer outline, white inner outline, one palette colour per
// letter with a gentle bounce.
void titleWord(cairo_t* cr, const std::string& word, double cx, double cy, double size, double maxWidth,
               const std::vector<std::string>& colors, std::uint32_t seed) {
    // Lays the word out letter by letter and then paints it in layers: shadow, navy rim, white
    // rim, coloured faces. The word is cut into single bytes, so it must be plain ASCII and not
    // empty, and colors needs at least one entry.
    cairo_save(cr);
    useFont(cr, "display", size);
    cairo_text_extents_t te;
    cairo_text_extents(cr, word.c_str(), &te);
    double spacing = size * 0.04;
    // One gap fewer than there are letters, so that the last letter has no space behind it and the
    // word is centred exactly.
    double total = te.x_advance + spacing * (word.size() - 1);
    if (total > maxWidth) {
        // Shrinks in proportion: size 80 with a width of 800 and a limit of 600 becomes 60. Font,
        // extents and spacing all depend on the size, so each is set again before the layout uses
        // it.
        size *= maxWidth / total;
        useFont(cr, "display", size);
        cairo_text_extents(cr, word.c_str(), &te);
        spacing = size * 0.04;
        total = te.x_advance + spacing * (word.size() - 1);
    }
    cairo_text_extents_t cap;
    cairo_text_extents(cr, "H", &cap);
    // y_bearing is the distance from the baseline up to the top of the letter and is negative. A
    // capital 50 high has -50, so the baseline lands 25 below cy and the capitals are centred on
    // it.
    double base = cy - cap.y_bearing / 2;
    Lcg rng(seed);
    struct Letter { std::string s; double x, y; };
    std::vector<Letter> letters;
    double x = cx - total / 2;
    for (std::size_t i = 0; i < word.size(); ++i) {
        std::string s(1, word[i]);
        cairo_text_extents_t le;
        cairo_text_extents(cr, s.c_str(), &le);
        // Even letters go up and odd ones down by 3.5 percent of the size, 3.5 points at size 100,
        // plus a seeded jitter of at most one point. The bounce is stored with the letter, so all
        // layers stay aligned.
        letters.push_back({s, x, base + (i % 2 == 0 ? -1 : 1) * size * 0.035 + rng.range(-1, 1)});
        x += le.x_advance + spacing;
    }
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    // Filling or stroking without preserve empties the path, so each layer builds all letters
    // anew. Only the shadow passes a dy other than 0.
    auto pathAll = [&](double dy) {
        cairo_new_path(cr);
        for (auto& l : letters) {
            cairo_move_to(cr, l.x, l.y + dy);
            cairo_text_path(cr, l.s.c_str());
        }
    };
    pathAll(size * 0.09);
    setColor(cr, withAlpha(navy(), 0.45));
    cairo_set_line_width(cr, size * 0.26);
    cairo_stroke_preserve(cr);
    cairo_fill(cr);
    pathAll(0);
    setColor(cr, navy());
    // Half of a stroke lies outside the letter. At size 100 the navy reaches 13 points out and the
    // white 5.5, so 7.5 points of navy remain visible around the white.
    cairo_set_line_width(cr, size * 0.26);
    cairo_stroke_preserve(cr);
    cairo_fill(cr);
    pathAll(0);
    setColor(cr, kWhite);
    cairo_set_line_width(cr, size * 0.11);
    cairo_stroke(cr);
    for (std::size_t i = 0; i < letters.size(); ++i) {
        // The colours start over when the word is longer than the list. The letter is filled last,
        // so it covers the inner half of the white stroke and keeps its full shape.
        RGBA c = pal(colors[i % colors.size()]);
        cairo_new_path(cr);
        cairo_move_to(cr, letters[i].x, letters[i].y);
        cairo_text_path(cr, letters[i].s.c_str());
        verticalGradient(cr, letters[i].y - size * 0.75, letters[i].y, lighten(c, 0.3), c);
        cairo_fill(cr);
    }
    cairo_restore(cr);
}

void ribbon(cairo_t* cr, double cx, double cy, double w, double h, RGBA col, const std::string& text) {
    double tail = h * 0.6;
    for (int s : {-1, 1}) {
        // The tails start a little inside the band, which is drawn later and hides the joint. For
        // a band of 200 by 50 the tail is 30, so it begins 91 from the centre and its tips reach
        // 133: the whole ribbon is about a third wider than w.
        double x0 = cx + s * (w / 2 - tail * 0.3);
        cairo_new_path(cr);
        cairo_move_to(cr, x0, cy - h * 0.3);
        cairo_line_to(cr, x0 + s * tail * 1.4, cy - h * 0.3);
        cairo_line_to(cr, x0 + s * tail * 0.95, cy + h * 0.2);
        cairo_line_to(cr, x0 + s * tail * 1.4, cy + h * 0.7);
        cairo_line_to(cr, x0, cy + h * 0.7);
        cairo_close_path(cr);
        setColor(cr, darken(col, 0.25));
        cairo_fill_preserve(cr);
        setColor(cr, navy());
        cairo_set_line_width(cr, h * 0.07);
        cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
        cairo_stroke(cr);
    }
    roundedRect(cr, cx - w / 2, cy - h / 2, w, h, h * 0.22);
    verticalGradient(cr, cy - h / 2, cy + h / 2, lighten(col, 0.2), col);
    cairo_fill_preserve(cr);
    setColor(cr, navy());
    cairo_set_line_width(cr, h * 0.07);
    cairo_stroke(cr);
    if (!text.empty()) drawText(cr, text, cx, cy, labelStyle(h * 0.64, w - h));
}

void sparkleDots(cairo_t* cr, double w, double h, int n, std::uint32_t seed) {
    Lcg rng(seed);
    for (int i = 0; i < n; ++i) {
        double x = rng.range(w * 0.05, w * 0.95), y = rng.range(h * 0.05, h * 0.95);
        double s = rng.range(8, 18);
        IconStyle st = iconStyle(s * 2, i % 2 ? pal("sun") : kWhite);
        // Replaces the width that depends on the icon size, so the sparkles share one line weight
        // whatever size the generator picks.
        st.outlineWidth = 1.8;
        drawIcon(cr, "sparkle", x, y, s * 2, st);
    }
}

void paintTitle(cairo_t* cr, const Picture& p) {
    double w = p.w, h = p.h;
    bool compact = str(*p.entry, "variant") == "compact";
    std::vector<std::string> colors = {"coral", "sun", "mint", "sky", "violet", "pink", "sun"};
    // The mascot reaches far above its centre, which ties these two values together. With h = 400
    // the full variant has radius 80 and centre 136, so the antenna's star has its centre at 136 -
    // 112 = 24, just inside the picture.
    double mascotR = compact ? h * 0.17 : h * 0.2;
    double mascotY = compact ? h * 0.31 : h * 0.34;
    // Orbiting sums around the mascot.
    struct Orbit { const char* icon; double ax, ay; const char* col; };
    const Orbit orbit[] = {{"plus", -2.1, -0.5, "coral"}, {"times", 2.1, -0.6, "mint"}, {"divide", -1.75, 0.8, "sky"},
                           {"minus", 1.8, 0.75, "sun"}};
    for (auto& o : orbit) {
        // The offsets are multiples of the mascot's radius, so the ring of signs keeps its
        // distance in both variants.
        double cx = w / 2 + o.ax * mascotR, cy = mascotY + o.ay * mascotR;
        iconDisc(cr, cx, cy, mascotR * 0.33, pal(o.col), o.icon, kWhite);
    }
    // Drawn before the mascot and the word, so a sparkle that lands behind them is covered and
    // does not disturb the lettering. The sparkles stay in the upper 55 percent.
    sparkleDots(cr, w, h * 0.55, compact ? 6 : 9, compact ? 3 : 4);
    mascot(cr, w / 2, mascotY, mascotR);
    double wordY = compact ? h * 0.64 : h * 0.66;
    double wordSize = compact ? h * 0.2 : h * 0.19;
    titleWord(cr, "QUORVIX", w / 2, wordY, wordSize, w * 0.94, colors, 11);
    double ribY = compact ? h * 0.87 : h * 0.87;
    ribbon(cr, w / 2, ribY, w * 0.56, h * (compact ? 0.15 : 0.14), pal("coral"), "QUEST");
}

void paintSplash(cairo_t* cr, const Picture& p) {
    double w = p.w, h = p.h;
    cairo_rectangle(cr, 0, 0, w, h);
    setColor(cr, kWhite);
    cairo_fill(cr);
    double s = std::min(w, h) * 0.3;
    double cx = w / 2, cy = h * 0.44;
    // The maker's mark: three stacked blocks and a spark.
    const char* cols[] = {"coral", "sun", "sky"};
    for (int i = 0; i < 3; ++i) {
        double bw = s * 0.55, bh = s * 0.32;
        // Each block is one step further right and 0.92 of its height further up than the one
        // before. It overlaps that block slightly and, being drawn later, lies on top of it. The
        // tilt runs from -8 over 0 to 8 degrees.
        double bx = cx - bw / 2 + (i - 1) * s * 0.22 + (i == 1 ? 0 : 0), by = cy - s * 0.1 - i * bh * 0.92;
        cairo_save(cr);
        cairo_translate(cr, bx + bw / 2, by + bh / 2);
        cairo_rotate(cr, deg((i - 1) * 8.0));
        roundedRect(cr, -bw / 2, -bh / 2, bw, bh, bh * 0.25);
        verticalGradient(cr, -bh / 2, bh / 2, lighten(pal(cols[i]), 0.2), pal(cols[i]));
        cairo_fill_preserve(cr);
        setColor(cr, navy());
        cairo_set_line_width(cr, s * 0.025);
        cairo_stroke(cr);
        cairo_restore(cr);
    }
    IconStyle st = iconStyle(s * 0.4, pal("sun"));
    drawIcon(cr, "sparkle", cx + s * 0.42, cy - s * 0.82, s * 0.35, st);
    TextStyle t = inkStyle(s * 0.36, navy(), w * 0.8);
    t.font = "display";
    drawText(cr, "QUIBBIX", cx, cy + s * 0.45, t);
    TextStyle t2 = inkStyle(s * 0.16, pal("coral"), w * 0.6);
    t2.font = "display";
    drawText(cr, "G  A  M  E  S", cx, cy + s * 0.72, t2);
}

// ---------------------------------------------------------------------------------------
// Bars, panels, rows

void barPattern(cairo_t* cr, double w, double h, std::uint32_t seed) {
    static const char* symbols[] = {"+", "\xe2\x88\x92", "\xc3\x97", "\xc3\xb7"};
    Lcg rng(seed);
    // The spacing follows the height, so a wider bar gets more symbols and not larger gaps. A bar
    // of 640 by 100 has a step of 90 from x = 36 on, which gives seven symbols in two alternating
    // rows.
    double step = h * 0.9;
    int i = 0;
    for (double x = step * 0.4; x < w; x += step, ++i) {
        double y = h * (i % 2 ? 0.33 : 0.62) + rng.range(-4, 4);
        cairo_save(cr);
        cairo_translate(cr, x, y);
        cairo_rotate(cr, deg(rng.range(-20, 20)));
        TextStyle t;
        t.font = "mark";
        t.size = h * 0.34;
        t.fill = RGBA{1, 1, 1, 0.13};
        drawText(cr, symbols[i % 4], 0, 0, t);
        cairo_restore(cr);
    }
}

void paintBar(cairo_t* cr, const Picture& p) {
    double w = p.w, h = p.h;
    RGBA col = pal(colorOf(p, "color", "sky"));
    double edge = std::max(3.0, h * 0.05);
    double r = h * 0.28;
    // Leaves room for the lower half of the navy edge plus one point. For a height of 100 the edge
    // is 5 and the bottom lies at 96.5.
    double bottom = h - edge / 2 - 1;
    // Shape: square top (it meets the top of the screen or the banner), rounded bottom.
    auto shape = [&] {
        // The outline runs 10 points past the picture at the top and the sides, so the fill
        // reaches those borders without a soft edge.
        cairo_new_path(cr);
        cairo_move_to(cr, -10, -10);
        cairo_line_to(cr, w + 10, -10);
        cairo_line_to(cr, w + 10, bottom - r);
        cairo_line_to(cr, w - edge, bottom - r);
        // The first arc turns from the right side to the bottom and the second from the bottom to
        // the left side. cairo_arc connects them with a straight line, which is the bar's lower
        // edge.
        cairo_arc(cr, w - edge - r, bottom - r, r, 0, deg(90));
        cairo_arc(cr, edge + r, bottom - r, r, deg(90), deg(180));
        cairo_line_to(cr, -10, bottom - r);
        cairo_close_path(cr);
    };
    shape();
    verticalGradient(cr, 0, h, lighten(col, 0.18), darken(col, 0.12));
    cairo_fill(cr);
    cairo_save(cr);
    // The fill above used up the path, so it is built again, this time as the clip for pattern,
    // gloss and band.
    shape();
    cairo_clip(cr);
    // The seed comes from the size, so bars of equal size share a pattern and the layout stays the
    // same on every run.
    barPattern(cr, w, h, static_cast<std::uint32_t>(w + h));
    // Lighter upper half.
    cairo_rectangle(cr, 0, 0, w, h * 0.45);
    verticalGradient(cr, 0, h * 0.45, RGBA{1, 1, 1, 0.22}, RGBA{1, 1, 1, 0.0});
    cairo_fill(cr);
    // Under-edge band.
    cairo_rectangle(cr, 0, bottom - h * 0.16, w, h * 0.16);
    setColor(cr, withAlpha(darken(col, 0.25), 0.6));
    cairo_fill(cr);
    cairo_restore(cr);
    // Navy edge along the rounded bottom only.
    cairo_new_path(cr);
    // The path is left open and starts and ends above the picture. The stroke therefore shows only
    // at the sides and the bottom, and no line crosses the top.
    cairo_move_to(cr, w - edge / 2, -10);
    cairo_line_to(cr, w - edge / 2, bottom - r);
    cairo_arc(cr, w - edge / 2 - r, bottom - r, r, 0, deg(90));
    cairo_arc(cr, edge / 2 + r, bottom - r, r, deg(90), deg(180));
    cairo_line_to(cr, edge / 2, -10);
    setColor(cr, navy());
    cairo_set_line_width(cr, edge);
    cairo_stroke(cr);

    std::string label = str(*p.entry, "label");
    std::string icon = str(*p.entry, "icon");
    // Centres the label slightly above the middle, as the darker band takes 16 percent of the
    // height at the bottom. With a height of 100 the result is (96.5 - 8) / 2 + 1 = 45.25.
    double cy = (bottom - h * 0.08) / 2 + 1;
    double size = num(*p.entry, "labelSize", h * 0.4);
    if (!label.empty()) {
        double tw = textWidth(cr, label, "label", size);
        double iconW = icon.empty() ? 0 : size * 1.3;
        // Icon and text are centred as one group. The icon's slot is 1.3 times the text size while
        // the icon itself takes 1.05, and the difference is the gap before the text.
        double x = w / 2 - (tw + iconW) / 2;
        if (!icon.empty()) drawIcon(cr, icon, x + size * 0.5, cy, size * 1.05, iconStyle(size));
        TextStyle t = labelStyle(size, w * 0.62);
        t.align = Align::Left;
        drawText(cr, label, x + iconW, cy, t);
    }
}

// Declared ahead because paintPanel() needs it, while the pile itself is built further down by
// coinPile().
void coinPileAt(cairo_t* cr, double cx, double bottom, double coin, int count);

void paintPanel(cairo_t* cr, const Picture& p) {
    double w = p.w, h = p.h;
    const auto& s = *p.entry;
    double ow = 6;
    double m = ow / 2 + 1;
    // Twelve percent of the shorter side, but at most 40, which is reached at about 333 points.
    double r = std::min(40.0, std::min(w, h) * 0.12);
    RGBA accent = pal(str(s, "color", "sky"));
    // Soft shadow inside the picture's box.
    roundedRect(cr, m + 2, m + 8, w - 2 * m - 4, h - 2 * m - 8, r);
    setColor(cr, withAlpha(navy(), 0.25));
    cairo_fill(cr);
    // The panel ends 6 points earlier than the shadow behind it, and this strip is what remains
    // visible of the shadow.
    roundedRect(cr, m, m, w - 2 * m, h - 2 * m - 6, r);
    verticalGradient(cr, 0, h, pal("cream"), pal("creamDeep"));
    cairo_fill_preserve(cr);
    setColor(cr, navy());
    cairo_set_line_width(cr, ow);
    cairo_stroke(cr);

    // A height of 0 or a missing key means no header. The stitched border, the sparkles and the
    // default places of icon and lines below are all measured from this value.
    double header = num(s, "headerHeight", 0);
    if (header > 0) {
        cairo_save(cr);
        roundedRect(cr, m, m, w - 2 * m, h - 2 * m - 6, r);
        // The header is a plain shape with square corners; the clip gives it the rounded upper
        // corners of the panel.
        cairo_clip(cr);
        cairo_new_path(cr);
        cairo_move_to(cr, 0, 0);
        cairo_line_to(cr, w, 0);
        cairo_line_to(cr, w, header);
        // Walks the lower edge from right to left in twelve steps, with every odd point 6 lower.
        // The loop for the navy line further down visits the same points from left to right, so
        // both need the same step count and depth to stay on top of each other.
        for (int i = 12; i >= 0; --i) {
            double x = w * i / 12.0;
            cairo_line_to(cr, x, header + (i % 2 ? 6 : 0));
        }
        cairo_close_path(cr);
        verticalGradient(cr, 0, header, lighten(accent, 0.15), accent);
        cairo_fill(cr);
        barPattern(cr, w, header, 5);
        cairo_restore(cr);
        cairo_new_path(cr);
        cairo_move_to(cr, m, header);
        for (int i = 0; i <= 12; ++i) cairo_line_to(cr, w * i / 12.0, header + (i % 2 ? 6 : 0));
        setColor(cr, navy());
        cairo_set_line_width(cr, 3.5);
        cairo_stroke(cr);
        std::string label = str(s, "label");
        if (!label.empty()) drawText(cr, label, w / 2, header / 2 + 2, labelStyle(header * 0.48, w - 120));
    }
    // Stitched inner border.
    roundedRect(cr, m + 13, m + 13 + (header > 0 ? header - 6 : 0), w - 2 * m - 26,
                h - 2 * m - 32 - (header > 0 ? header - 6 : 0), r * 0.6);
    double dash[] = {10, 8};
    cairo_set_dash(cr, dash, 2, 0);
    setColor(cr, withAlpha(accent, 0.45));
    cairo_set_line_width(cr, 3);
    cairo_stroke(cr);
    // The dash pattern stays in the cairo state after the stroke. A count of 0 switches it off,
    // otherwise the outlines drawn after this one would be dashed too.
    cairo_set_dash(cr, nullptr, 0, 0);

    // Corner sparkles keep plain dialogs from looking empty.
    if (flag(s, "sparkles", true)) {
        IconStyle st = iconStyle(28, pal("sun"));
        st.outlineWidth = 2;
        double top = header > 0 ? header + 26 : 34;
        drawIcon(cr, "sparkle", 36, top, 26, st);
        drawIcon(cr, "sparkle", w - 36, h - 44, 26, st);
        drawIcon(cr, "sparkle", 52, h - 48, 16, st);
    }

    if (str(s, "decor") == "coins") {
        // Coin piles in the lower corners, clear of the buttons in the middle.
        coinPileAt(cr, 70, h - 40, 44, 3);
        coinPileAt(cr, w - 70, h - 40, 44, 2);
    }
    std::string icon = str(s, "icon");
    if (!icon.empty()) {
        // iconSize is a diameter, so half of it goes to iconDisc(). Without own coordinates the
        // disc is centred across the panel, 70 points below the header.
        double isz = num(s, "iconSize", 90);
        iconDisc(cr, num(s, "iconX", w / 2), num(s, "iconY", header + 70), isz / 2, pal(str(s, "iconColor", "sky")),
                 icon, kWhite);
    }
    auto lines = strings(s, "lines");
    double ly = num(s, "lineTop", header + 60);
    double lsize = num(s, "lineSize", 30);
    for (auto& line : lines) {
        TextStyle t = inkStyle(lsize, navy(), w - 80);
        t.font = "text";
        drawText(cr, line, w / 2, ly, t);
        // With size 30 the lines are 40.5 points apart. Under a header of 80 the first one sits at
        // 140 and the second at 180.5. Each line is limited to the panel's width less 80.
        ly += lsize * 1.35;
    }
}

// Dark rounded card for content that the game labels in white (panels, list rows).
void paintCard(cairo_t* cr, const Picture& p) {
    double w = p.w, h = p.h;
    const auto& s = *p.entry;
    RGBA col = pal(str(s, "color", "royal"));
    double ow = outlineWidthFor(w, h);
    double m = ow / 2 + 0.5;
    // The manifest may set any radius. The inner highlight further down subtracts the outline
    // width from it and stops at 0, so a radius of 3 with an outline of 5 gives square corners
    // there and not a negative radius.
    double r = num(s, "radius", std::min(w, h) * 0.2);
    roundedRect(cr, m, m, w - 2 * m, h - 2 * m, r);
    verticalGradient(cr, 0, h, lighten(col, 0.12), darken(col, 0.1));
    cairo_fill_preserve(cr);
    setColor(cr, navy());
    cairo_set_line_width(cr, ow);
    cairo_stroke(cr);
    roundedRect(cr, m + ow * 1.2, m + ow * 1.2, w - 2 * m - ow * 2.4, h - 2 * m - ow * 2.4, std::max(0.0, r - ow));
    setColor(cr, RGBA{1, 1, 1, 0.35});
    cairo_set_line_width(cr, std::max(1.5, ow * 0.5));
    cairo_stroke(cr);
    // Gloss on the upper third.
    cairo_save(cr);
    roundedRect(cr, m, m, w - 2 * m, h - 2 * m, r);
    cairo_clip(cr);
    cairo_rectangle(cr, 0, 0, w, h * 0.35);
    verticalGradient(cr, 0, h * 0.35, RGBA{1, 1, 1, 0.16}, RGBA{1, 1, 1, 0});
    cairo_fill(cr);
    cairo_restore(cr);
    if (s.HasMember("frame")) {
        // Four numbers in the picture's own coordinates: x, y, width and height. They are read
        // without a check, so the manifest has to supply all four.
        auto& f = s["frame"];
        double fx = f[0].GetDouble(), fy = f[1].GetDouble(), fw = f[2].GetDouble(), fh = f[3].GetDouble();
        roundedRect(cr, fx, fy, fw, fh, std::min(fw, fh) * 0.18);
        setColor(cr, withAlpha(darken(col, 0.35), 0.7));
        cairo_fill_preserve(cr);
        setColor(cr, RGBA{1, 1, 1, 0.55});
        cairo_set_line_width(cr, 3);
        cairo_stroke(cr);
    }
    if (s.HasMember("stripe")) {
        // A lighter band behind a label, e.g. the name strip of a player panel.
        auto& f = s["stripe"];
        // Only y and height are given. The band always spans the card, and its left and right
        // margins come from the outline width.
        double sy = f[0].GetDouble(), sh = f[1].GetDouble();
        roundedRect(cr, ow * 2.5, sy, w - ow * 5, sh, sh / 2);
        setColor(cr, withAlpha(darken(col, 0.3), 0.55));
        cairo_fill(cr);
    }
}

// Flat strip for table rows and headers.
void paintStrip(cairo_t* cr, const Picture& p) {
    double w = p.w, h = p.h;
    const auto& s = *p.entry;
    RGBA col = pal(str(s, "color", "royal"));
    double alpha = num(s, "alpha", 1);
    double inset = num(s, "inset", 6);
    double r = h * 0.45;
    roundedRect(cr, inset, 1.5, w - 2 * inset, h - 3, r);
    verticalGradient(cr, 0, h, withAlpha(lighten(col, 0.12), alpha), withAlpha(darken(col, 0.08), alpha));
    cairo_fill_preserve(cr);
    // The border is a little more opaque than the fill, so a faint strip keeps a visible edge: 0.5
    // becomes 0.7. The cap holds the sum at 1 for strips that are nearly solid.
    setColor(cr, withAlpha(navy(), std::min(1.0, alpha + 0.2)));
    cairo_set_line_width(cr, 2.5);
    cairo_stroke(cr);
    roundedRect(cr, inset + 4, 4, w - 2 * inset - 8, h * 0.38, r * 0.6);
    setColor(cr, RGBA{1, 1, 1, 0.16});
    cairo_fill(cr);
}

void paintLine(cairo_t* cr, const Picture& p) {
    cairo_pattern_t* g = cairo_pattern_create_linear(0, 0, p.w, 0);
    cairo_pattern_add_color_stop_rgba(g, 0, 1, 1, 1, 0);
    cairo_pattern_add_color_stop_rgba(g, 0.1, 1, 1, 1, 0.85);
    cairo_pattern_add_color_stop_rgba(g, 0.9, 1, 1, 1, 0.85);
    cairo_pattern_add_color_stop_rgba(g, 1, 1, 1, 1, 0);
    roundedRect(cr, 0, 0, p.w, p.h, p.h / 2);
    cairo_set_source(cr, g);
    cairo_fill(cr);
    cairo_pattern_destroy(g);
}

// ---------------------------------------------------------------------------------------
// Buttons

void paintButton(cairo_t* cr, const Picture& p) {
    const auto& s = *p.entry;
    RGBA col = pal(str(s, "color", "sky"));
    bool pill = str(s, "shape", "pill") == "pill";
    Face f = plate(cr, p.w, p.h, col, p.state, pill);
    std::string label = str(s, "label");
    std::string icon = str(s, "icon");
    std::string badge = str(s, "badge");
    // These two limits start a quarter of the face height inside the plate. Icon and badge then
    // each move one of them inwards, and the label is centred in whatever is left.
    double left = f.x + f.h * 0.25, right = f.x + f.w - f.h * 0.25;
    double cy = f.y + f.h / 2;
    if (!icon.empty()) {
        double isz = f.h * num(s, "iconScale", 0.66);
        // On a pill face 60 high the icon's centre is 33 from the edge and its size is 39.6, so
        // the label may begin 54.8 from the edge.
        double icx = f.x + std::max(f.h * 0.55, f.r * 0.8);
        RGBA ifill = pal(str(s, "iconColor", "#ffffff"));
        if (p.state == "disabled") ifill = greyed(ifill);
        drawIcon(cr, icon, icx, cy, isz, iconStyle(isz, ifill));
        left = icx + isz * 0.55;
    }
    if (!badge.empty()) {
        double bh = f.h * 0.56;
        RGBA bc = pal(str(s, "badgeColor", "sun"));
        if (p.state == "disabled") bc = greyed(bc);
        double before = right;
        priceTag(cr, right, cy, bh, badge, bc, flag(s, "badgeCoin", true));
        // Takes off the width that priceTag() worked out for itself, plus a gap. With a face of 50
        // the badge is 28 high; a text 30 wide and a coin make it 67.8, and the gap adds 6.
        right = before - (textWidth(cr, badge, "label", bh * 0.55) + bh * (flag(s, "badgeCoin", true) ? 1.35 : 0.8)) -
                f.h * 0.12;
    }
    if (!label.empty()) {
        double size = num(s, "labelSize", f.h * 0.46);
        TextStyle t = labelStyle(size, right - left);
        if (p.state == "disabled") {
            // Greying the plate alone would leave a bright label on it, so fill, outline and
            // shadow are all toned down here as well.
            t.fill = RGBA{0.92, 0.93, 0.95, 1};
            t.outline = darken(greyed(col), 0.45);
            t.shadow.a = 0.2;
        }
        double lx = (left + right) / 2;
        std::string sub = str(s, "sublabel");
        if (!sub.empty()) {
            // With a second line the label moves up by 13 percent of the face height, and the
            // smaller text sits 25 percent below the middle.
            drawText(cr, label, lx, cy - f.h * 0.13, t);
            TextStyle t2 = labelStyle(size * 0.55, right - left);
            drawText(cr, sub, lx, cy + f.h * 0.25, t2);
        } else {
            drawText(cr, label, lx, cy, t);
        }
    }
}

void paintRound(cairo_t* cr, const Picture& p) {
    const auto& s = *p.entry;
    RGBA col = pal(str(s, "color", "sky"));
    // The pill shape gives the face a radius of half its height. Because the lip takes part of the
    // height, a square picture of 100 has a face of 94 by 85 with radius 42.5, nearly a circle.
    // The icon is sized from the shorter side, here 51.
    Face f = plate(cr, p.w, p.h, col, p.state, true);
    std::string icon = str(s, "icon");
    double isz = std::min(f.w, f.h) * num(s, "iconScale", 0.6);
    RGBA ifill = pal(str(s, "iconColor", "#ffffff"));
    drawIcon(cr, icon, f.x + f.w / 2, f.y + f.h / 2, isz, iconStyle(isz, ifill));
}

void paintTab(cairo_t* cr, const Picture& p) {
    const auto& s = *p.entry;
    RGBA col = pal(str(s, "color", "sky"));
    bool selected = p.state == "selected";
    double w = p.w, h = p.h;
    double ow = outlineWidthFor(w, h) * 0.8;
    double m = ow / 2 + 0.5;
    double r = (h - 2 * m) * 0.45;
    roundedRect(cr, m, m, w - 2 * m, h - 2 * m, r);
    // Only the selected tab is solid. The others are 70 percent opaque at most, so the picture's
    // background shows through and the selected one stands out.
    if (selected) verticalGradient(cr, 0, h, lighten(col, 0.3), col);
    else verticalGradient(cr, 0, h, RGBA{1, 1, 1, 0.7}, withAlpha(lighten(col, 0.6), 0.7));
    cairo_fill_preserve(cr);
    setColor(cr, navy());
    cairo_set_line_width(cr, ow);
    cairo_stroke(cr);
    if (selected) {
        roundedRect(cr, m + ow * 1.5, m + ow * 1.2, w - 2 * m - ow * 3, (h - 2 * m) * 0.42, r * 0.7);
        setColor(cr, RGBA{1, 1, 1, 0.35});
        cairo_fill(cr);
    }
    std::string label = str(s, "label");
    double size = num(s, "labelSize", h * 0.44);
    // Twice the corner radius is taken off the width, which keeps the label between the rounded
    // ends.
    if (selected) drawText(cr, label, w / 2, h / 2, labelStyle(size, w - 2 * r));
    else drawText(cr, label, w / 2, h / 2, inkStyle(size, darken(col, 0.45), w - 2 * r));
}

// Transparent hit area of a tab: only a faint outline, so the highlight above it shows.
void paintGhostTab(cairo_t* cr, const Picture& p) {
    double w = p.w, h = p.h;
    roundedRect(cr, 3, 3, w - 6, h - 6, h * 0.35);
    setColor(cr, RGBA{1, 1, 1, 0.18});
    cairo_fill_preserve(cr);
    setColor(cr, RGBA{1, 1, 1, 0.45});
    cairo_set_line_width(cr, 3);
    cairo_stroke(cr);
}

// Label sizes shared by every picture of a kind (the chapter buttons), so a screen of them
// reads as one set: the largest size at which every label of the kind fits its button.
// Filled by preparePainters before any drawing starts, read-only afterwards.
std::map<std::string, double>& sharedLabelSizes() {
    static std::map<std::string, double> sizes;
    return sizes;
}

double sharedLabelSize(const std::string& kind, double fallback) {
    // Uses find() and not the index operator, which would insert an entry for an unknown kind and
    // so change the map while drawing. The smaller value wins: an own size of 30 and a shared one
    // of 25.6 give 25.6, while an own size of 20 stays at 20.
    auto it = sharedLabelSizes().find(kind);
    return it == sharedLabelSizes().end() ? fallback : std::min(fallback, it->second);
}

// Horizontal extent of a button's face (the same in every state).
Face faceOf(double w, double h) {
    // Repeats the margin and lip of plate() without drawing, for callers that measure before there
    // is a picture, so both have to change together. Position and width hold for every state, but
    // y is that of the raised plate and the radius is left at 0.
    double ow = outlineWidthFor(w, h);
    double m = ow / 2 + 0.5;
    double lip = std::max(3.0, std::min(h, w) * 0.09);
    return {m, m, w - 2 * m, h - 2 * m - lip, 0};
}

// Where a label may go: between left and right, with this much kept clear of both ends.
struct Span {
    double left, right;
};
constexpr double kLabelClearance = 5;

// The size at which the widest line of the label fits the span, at most `size`.
double fittingSize(cairo_t* cr, const std::string& label, double size, Span span) {
    double widest = 0;
    std::size_t start = 0;
    for (;;) {
        std::size_t nl = label.find('\n', start);
        // For the last line nl is npos, and the count becomes so large that substr() simply takes
        // the rest of the text. A label without a break goes through the loop once.
        widest = std::max(widest, textWidth(cr, label.substr(start, nl - start), "label", size));
        if (nl == std::string::npos) break;
        start = nl + 1;
    }
    double room = span.right - span.left - 2 * kLabelClearance;
    // The measured width is that of the bare text. The outline adds half its width on both sides,
    // so one full width in total.
    double drawn = widest + labelStyle(size).outlineWidth;
    return drawn <= room ? size : size * room / drawn * 0.995;
}

// The chapter button: a white badge with the chapter's icon at the left, the name beside it.
struct ChapterLayout {
    // Shared by preparePainters(), which measures labels, and paintChapter(), which draws them. As
    // both take the span from here, a label that fitted when measured also fits when drawn.
    double badgeX, badgeR;
    Span label;
};

ChapterLayout chapterLayout(double w, double h) {
    // For a button of 300 by 100 the face is 294 by 85 and starts at 3. The badge then has radius
    // 22.95 and centre 37.95, and the label may use 66.9 to 289.
    Face f = faceOf(w, h);
    double r = f.h * 0.27;
    double cx = f.x + 12 + r;
    return {cx, r, {cx + r + 6, f.x + f.w - 8}};
}

void paintChapter(cairo_t* cr, const Picture& p) {
    const auto& s = *p.entry;
    RGBA col = pal(str(s, "color", "sky"));
    Face f = plate(cr, p.w, p.h, col, p.state, false, p.h * 0.22);
    // Worked out from the picture's size and not from the face, since pressing changes nothing
    // sideways. The vertical centre has to come from the face, which does move.
    ChapterLayout l = chapterLayout(p.w, p.h);
    double cy = f.y + f.h / 2;
    whiteIconDisc(cr, l.badgeX, cy, l.badgeR, str(s, "icon"), col);
    std::string label = str(s, "label");
    // The button's own labelSize is only an upper limit, as the size common to all chapter buttons
    // may be smaller. The default of 30 is the one preparePainters() measures with, so the two
    // must match.
    double size = sharedLabelSize("chapter", num(s, "labelSize", 30));
    double x = (l.label.left + l.label.right) / 2, room = l.label.right - l.label.left - 2 * kLabelClearance;
    auto nl = label.find('\n');
    if (nl == std::string::npos) {
        drawText(cr, label, x, cy, labelStyle(size, room));
    } else {
        // A label may hold one line break. Its two lines are placed 0.62 of the size above and
        // below the centre, so at size 25 they are 31 points apart.
        drawText(cr, label.substr(0, nl), x, cy - size * 0.62, labelStyle(size, room));
        drawText(cr, label.substr(nl + 1), x, cy + size * 0.62, labelStyle(size, room));
    }
}

void paintTopic(cairo_t* cr, const Picture& p) {
    const auto& s = *p.entry;
    RGBA col = pal(str(s, "color", "sky"));
    Face f = plate(cr, p.w, p.h, col, p.state, false, p.h * 0.28);
    double r = f.h * 0.36;
    double cx = f.x + f.h * 0.52, cy = f.y + f.h / 2;
    whiteIconDisc(cr, cx, cy, r, str(s, "icon"), col);
    // The space is used up from the right: first the tag, then the check mark, each moving the
    // limit to the left. The label is centred in the remainder and restricted to its width.
    double left = cx + r + 12, right = f.x + f.w - 16;
    double th = f.h * 0.5;
    std::string price = str(s, "price");
    std::string tag = str(s, "tag");
    if (!price.empty() || !tag.empty()) {
        // A price takes precedence over a tag when the entry has both. It also decides whether a
        // coin is drawn, and which colour is used if the entry names none.
        bool coin = !price.empty();
        std::string text = coin ? price : tag;
        RGBA tc = pal(str(s, "tagColor", coin ? "sun" : "mint"));
        priceTag(cr, right, cy, th, text, tc, coin);
        // Repeats the width formula of priceTag(). With a tag height of 30 and a text 40 wide this
        // takes off 40 + 40.5 + 10 = 90.5 points.
        right -= textWidth(cr, text, "label", th * 0.55) + th * (coin ? 1.35 : 0.8) + 10;
    }
    if (flag(s, "owned")) {
        double br = th * 0.55;
        iconDisc(cr, right - br, cy, br, pal("mint"), "check", kWhite);
        right -= br * 2 + 10;
    }
    drawText(cr, str(s, "label"), (left + right) / 2, cy, labelStyle(num(s, "labelSize", 34), right - left));
}

// ---------------------------------------------------------------------------------------
// Level grid

void smallStar(cairo_t* cr, double cx, double cy, double r, bool filled) {
    starPath(cr, cx, cy, r, r * 0.48, 5);
    if (filled) {
        verticalGradient(cr, cy - r, cy + r, pal("starLight"), pal("starDeep"));
    } else {
        setColor(cr, RGBA{0.1, 0.14, 0.3, 0.45});
    }
    cairo_fill_preserve(cr);
    setColor(cr, filled ? navy() : RGBA{1, 1, 1, 0.7});
    cairo_set_line_width(cr, std::max(1.5, r * 0.14));
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_stroke(cr);
    if (filled) {
        starPath(cr, cx - r * 0.08, cy - r * 0.12, r * 0.45, r * 0.2, 5);
        setColor(cr, RGBA{1, 1, 1, 0.45});
        cairo_fill(cr);
    }
}

void paintStarsRow(cairo_t* cr, const Picture& p) {
    int n = p.number;
    double w = p.w, h = p.h;
    double r = h * 0.42;
    double rMid = h * 0.48;
    // The stars fill from left to right, so the thresholds are 1, 3 and 2 in drawing order: a
    // value of 2 fills the left and the middle one. The middle star is larger and drawn last
    // because its reach slightly overlaps the others: at height 50 the centres are 44.1 apart and
    // the radii add up to 45.
    smallStar(cr, w / 2 - r * 2.1, h * 0.56, r, n >= 1);
    smallStar(cr, w / 2 + r * 2.1, h * 0.56, r, n >= 3);
    smallStar(cr, w / 2, h * 0.5, rMid, n >= 2);
}

void paintLevel(cairo_t* cr, const Picture& p) {
    const auto& s = *p.entry;
    bool locked = flag(s, "locked");
    std::vector<std::string> cycle = strings(s, "colors");
    // The colours repeat along the series, which counts from 1: with four colours, number 6 takes
    // index 1, the second. The entry therefore needs a range that starts at 1 or higher.
    std::string cname = cycle.empty() ? "sky" : cycle[(p.number - 1) % cycle.size()];
    RGBA col = locked ? pal("slate") : pal(cname);
    Face f = plate(cr, p.w, p.h, col, p.state, false, p.w * 0.24);
    double cx = f.x + f.w / 2;
    // Layout: the game puts the stars 12 points and the best score 50 points below the
    // picture's centre, so the darker plate holds the lower half and the number the upper.
    double sink = f.y - (outlineWidthFor(p.w, p.h) / 2 + 0.5);
    // From here on this local name hides the num() lookup, so options of the entry have to be read
    // before this line.
    std::string num = std::to_string(p.number);
    if (!locked) {
        double plateTop = p.h / 2 - 18 + sink;
        roundedRect(cr, f.x + 9, plateTop, f.w - 18, f.y + f.h - plateTop - 9, 20);
        setColor(cr, withAlpha(darken(col, 0.5), 0.5));
        cairo_fill(cr);
        // Centred between the top of the face and the darker plate, 3 points lower. In a raised
        // picture of 160 by 160 the face starts at 3 and the plate at 62, so the number sits at
        // 35.5.
        drawText(cr, num, cx, (f.y + plateTop) / 2 + 3, labelStyle(p.h * 0.33));
    } else {
        double lsz = p.h * 0.4;
        IconStyle st = iconStyle(lsz, pal("sun"));
        drawIcon(cr, "lock:gold", cx, f.y + f.h * 0.42, lsz, st);
        TextStyle t = labelStyle(p.h * 0.17);
        t.fill = lighten(col, 0.6);
        drawText(cr, num, cx, f.y + f.h * 0.8, t);
    }
}

// ---------------------------------------------------------------------------------------
// Results

void paintBigStar(cairo_t* cr, const Picture& p) {
    bool filled = p.state == "filled";
    double w = p.w, h = p.h;
    double rot = num(*p.entry, "rotation", 0);
    double R = std::min(w, h) * 0.46;
    // A five-pointed star standing on two points reaches R above its centre but only about 0.81R
    // below. The centre is therefore set a little under the middle so that the star looks centred.
    double cx = w / 2, cy = h * 0.53;
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    if (filled) {
        // Each layer receives the same rotation, otherwise the shadow, the inner line and the
        // highlight would no longer follow the outer star.
        starPath(cr, cx, cy + R * 0.05, R, R * 0.5, 5, rot);
        setColor(cr, withAlpha(navy(), 0.3));
        cairo_fill(cr);
        starPath(cr, cx, cy, R, R * 0.5, 5, rot);
        verticalGradient(cr, cy - R, cy + R, pal("starLight"), pal("starDeep"));
        cairo_fill_preserve(cr);
        setColor(cr, navy());
        cairo_set_line_width(cr, R * 0.09);
        cairo_stroke(cr);
        starPath(cr, cx, cy + R * 0.03, R * 0.7, R * 0.35, 5, rot);
        setColor(cr, withAlpha(pal("starDeep"), 0.55));
        cairo_set_line_width(cr, R * 0.05);
        cairo_stroke(cr);
        starPath(cr, cx - R * 0.1, cy - R * 0.18, R * 0.42, R * 0.18, 5, rot);
        setColor(cr, RGBA{1, 1, 1, 0.5});
        cairo_fill(cr);
    } else {
        starPath(cr, cx, cy, R, R * 0.5, 5, rot);
        setColor(cr, RGBA{0.12, 0.16, 0.34, 0.35});
        cairo_fill_preserve(cr);
        setColor(cr, navy());
        cairo_set_line_width(cr, R * 0.09);
        cairo_stroke(cr);
        starPath(cr, cx, cy, R * 0.8, R * 0.4, 5, rot);
        // Dash and gap are fractions of the radius, so the star shows the same number of dashes at
        // any size.
        double dash[] = {R * 0.12, R * 0.1};
        cairo_set_dash(cr, dash, 2, 0);
        setColor(cr, RGBA{1, 1, 1, 0.7});
        cairo_set_line_width(cr, R * 0.045);
        cairo_stroke(cr);
        cairo_set_dash(cr, nullptr, 0, 0);
    }
}

void paintMark(cairo_t* cr, const Picture& p) {
    // Anything other than "right" draws the cross, a missing variant included.
    bool right = str(*p.entry, "variant") == "right";
    double r = std::min(p.w, p.h) * 0.44;
    iconDisc(cr, p.w / 2, p.h / 2, r, pal(right ? "mint" : "coral"), right ? "check" : "cross", kWhite);
}

void paintNumber(cairo_t* cr, const Picture& p) {
    RGBA col = pal(str(*p.entry, "color", "mint"));
    TextStyle t;
    t.font = "label";
    t.size = p.h * 0.82;
    t.fill = col;
    t.outline = navy();
    t.outlineWidth = p.h * 0.14;
    t.shadow = withAlpha(navy(), 0.4);
    t.shadowDy = p.h * 0.05;
    t.maxWidth = p.w - 4;
    // The text is the value of the series, so the entry needs a range; an entry without one
    // carries -1.
    drawText(cr, std::to_string(p.number), p.w / 2, p.h / 2 - p.h * 0.02, t);
}

void paintCoin(cairo_t* cr, const Picture& p) {
    double r = std::min(p.w, p.h) * 0.46;
    double cx = p.w / 2, cy = p.h / 2;
    // A darker disc, 6 percent of the radius lower than the coin, shows as a thin rim below it and
    // gives it thickness.
    circle(cr, cx, cy + r * 0.06, r);
    setColor(cr, pal("starDeep"));
    cairo_fill(cr);
    circle(cr, cx, cy, r);
    verticalGradient(cr, cy - r, cy + r, pal("starLight"), pal("sun"));
    cairo_fill_preserve(cr);
    setColor(cr, navy());
    cairo_set_line_width(cr, r * 0.1);
    cairo_stroke(cr);
    circle(cr, cx, cy, r * 0.72);
    setColor(cr, pal("starDeep"));
    cairo_set_line_width(cr, r * 0.08);
    cairo_stroke(cr);
    starPath(cr, cx, cy + r * 0.03, r * 0.42, r * 0.19, 5);
    setColor(cr, pal("starDeep"));
    cairo_fill(cr);
    cairo_new_path(cr);
    // From 200 to 250 degrees is the upper left, between the raised ring at 0.72 of the radius and
    // the outer edge.
    cairo_arc(cr, cx, cy, r * 0.84, deg(200), deg(250));
    setColor(cr, RGBA{1, 1, 1, 0.75});
    cairo_set_line_width(cr, r * 0.1);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_stroke(cr);
}

void paintAvatar(cairo_t* cr, const Picture& p) {
    double w = p.w, h = p.h;
    double ow = outlineWidthFor(w, h);
    roundedRect(cr, ow / 2 + 1, ow / 2 + 1, w - ow - 2, h - ow - 2, w * 0.2);
    verticalGradient(cr, 0, h, pal("skyPale"), pal("sky"));
    cairo_fill_preserve(cr);
    cairo_save(cr);
    // The figure is centred at 60 percent of the height and nearly as wide as the picture, so it
    // can run past the bottom. The clip cuts it off along the rounded frame, and the frame is
    // stroked once more at the end to cover the cut.
    cairo_clip_preserve(cr);
    IconStyle st = iconStyle(w, kWhite);
    st.outlineWidth = 0;
    drawIcon(cr, "person", w / 2, h * 0.6, w * 0.9, st);
    cairo_restore(cr);
    roundedRect(cr, ow / 2 + 1, ow / 2 + 1, w - ow - 2, h - ow - 2, w * 0.2);
    setColor(cr, navy());
    cairo_set_line_width(cr, ow);
    cairo_stroke(cr);
}

void paintBadge(cairo_t* cr, const Picture& p) {
    double w = p.w, h = p.h;
    // The centre lies above the middle to leave room for the ribbon tails, which end near the
    // picture's lower edge. They are drawn first, so the rosette hides their upper ends.
    double cx = w / 2, cy = h * 0.42, R = w * 0.33;
    // ribbon tails
    for (int sgn : {-1, 1}) {
        cairo_new_path(cr);
        cairo_move_to(cr, cx + sgn * R * 0.2, cy + R * 0.5);
        cairo_line_to(cr, cx + sgn * R * 0.9, cy + R * 0.55);
        cairo_line_to(cr, cx + sgn * R * 1.0, h * 0.96);
        cairo_line_to(cr, cx + sgn * R * 0.7, h * 0.88);
        cairo_line_to(cr, cx + sgn * R * 0.42, h * 0.97);
        cairo_close_path(cr);
        setColor(cr, pal(sgn < 0 ? "coral" : "sky"));
        cairo_fill_preserve(cr);
        setColor(cr, navy());
        cairo_set_line_width(cr, 5);
        cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
        cairo_stroke(cr);
    }
    // scalloped rosette
    cairo_new_path(cr);
    int bumps = 18;
    // Goes round in 36 steps of 10 degrees, starting at the top, and switches between 1.18 and
    // 1.05 of the medal's radius. That gives 18 points; the last step returns to the first one and
    // closes the ring.
    for (int i = 0; i <= bumps * 2; ++i) {
        double a = deg(i * 180.0 / bumps - 90);
        double rr = (i % 2 == 0) ? R * 1.18 : R * 1.05;
        double x = cx + rr * std::cos(a), y = cy + rr * std::sin(a);
        if (i == 0) cairo_move_to(cr, x, y);
        else cairo_line_to(cr, x, y);
    }
    cairo_close_path(cr);
    setColor(cr, pal("violet"));
    cairo_fill_preserve(cr);
    setColor(cr, navy());
    cairo_set_line_width(cr, 5);
    cairo_stroke(cr);
    // medal
    circle(cr, cx, cy, R);
    verticalGradient(cr, cy - R, cy + R, pal("starLight"), pal("starDeep"));
    cairo_fill_preserve(cr);
    setColor(cr, navy());
    cairo_set_line_width(cr, 6);
    cairo_stroke(cr);
    circle(cr, cx, cy, R * 0.8);
    setColor(cr, withAlpha(pal("starDeep"), 0.9));
    cairo_set_line_width(cr, 4);
    cairo_stroke(cr);
    // laurel leaves
    for (int sgn : {-1, 1}) {
        for (int i = 0; i < 5; ++i) {
            // The five leaves run from 110 to 222 degrees, that is from beside the lowest point up
            // along one side. The factor -0.66 with sgn puts them on the right for 1 and mirrors
            // them to the left for -1.
            double a = deg(110 + i * 28) * 1.0;
            double lx = cx + sgn * std::cos(a) * R * -0.66, ly = cy + std::sin(a) * R * 0.66;
            cairo_save(cr);
            cairo_translate(cr, lx, ly);
            cairo_rotate(cr, sgn * (a - kPi / 2) * -1 + (sgn < 0 ? 0 : 0));
            cairo_scale(cr, R * 0.07, R * 0.15);
            cairo_arc(cr, 0, 0, 1, 0, 2 * kPi);
            cairo_restore(cr);
            setColor(cr, withAlpha(darken(pal("starDeep"), 0.2), 0.9));
            cairo_fill(cr);
        }
    }
    IconStyle st = iconStyle(R, kWhite);
    st.outlineWidth = 4;
    drawIcon(cr, "star", cx, cy, R * 0.95, st);
    sparkleDots(cr, w, h * 0.35, 4, 21);
}

// ---------------------------------------------------------------------------------------
// Quiz pieces

void paintBoard(cairo_t* cr, const Picture& p) {
    double w = p.w, h = p.h;
    double ow = 6, m = ow / 2 + 1, r = 34;
    roundedRect(cr, m, m + 6, w - 2 * m, h - 2 * m - 6, r);
    setColor(cr, withAlpha(navy(), 0.3));
    cairo_fill(cr);
    roundedRect(cr, m, m, w - 2 * m, h - 2 * m - 6, r);
    RGBA col = pal(str(*p.entry, "color", "board"));
    verticalGradient(cr, 0, h, lighten(col, 0.1), darken(col, 0.08));
    cairo_fill_preserve(cr);
    setColor(cr, navy());
    cairo_set_line_width(cr, ow);
    cairo_stroke(cr);
    // Squared paper, faint.
    cairo_save(cr);
    roundedRect(cr, m + 10, m + 10, w - 2 * m - 20, h - 2 * m - 26, r - 10);
    cairo_clip(cr);
    // All lines of the grid are gathered in one path and stroked once. Separate strokes would make
    // the crossings brighter, because the colour is translucent. The clip ends the lines at the
    // inner frame.
    for (double x = 30; x < w; x += 32) {
        cairo_move_to(cr, x, 0);
        cairo_line_to(cr, x, h);
    }
    for (double y = 30; y < h; y += 32) {
        cairo_move_to(cr, 0, y);
        cairo_line_to(cr, w, y);
    }
    setColor(cr, RGBA{1, 1, 1, 0.06});
    cairo_set_line_width(cr, 1.5);
    cairo_stroke(cr);
    cairo_restore(cr);
    roundedRect(cr, m + 10, m + 10, w - 2 * m - 20, h - 2 * m - 26, r - 10);
    setColor(cr, RGBA{1, 1, 1, 0.3});
    cairo_set_line_width(cr, 3);
    cairo_stroke(cr);
    // A few chalk sums in the corners.
    TextStyle t;
    t.font = "mark";
    t.size = 26;
    t.fill = RGBA{1, 1, 1, 0.16};
    drawText(cr, "1+2=3", 80, h - 40, t);
    // The text is split in two literals on purpose. A hexadecimal escape takes in every hex digit
    // that follows, so an 8 written directly behind it would become part of the escape.
    drawText(cr, "7\xc3\x97" "8", w - 70, 36, t);
    drawText(cr, "\xc3\xb7", w - 50, h - 42, t);
}

void paintColumn(cairo_t* cr, const Picture& p) {
    double w = p.w, h = p.h;
    const auto& s = *p.entry;
    double ow = 3.5, m = ow / 2 + 0.5;
    double r = (h - 2 * m) / 2;
    roundedRect(cr, m, m, w - 2 * m, h - 2 * m, r);
    verticalGradient(cr, 0, h, withAlpha(pal("navy"), 0.72), withAlpha(darken(pal("navy"), 0.2), 0.8));
    cairo_fill_preserve(cr);
    setColor(cr, RGBA{1, 1, 1, 0.85});
    cairo_set_line_width(cr, ow);
    cairo_stroke(cr);
    std::string icon = str(s, "icon");
    if (!icon.empty()) {
        double dr = r * 0.86;
        // This is the centre of the rounded left end, so the disc or coin sits evenly inside the
        // curve.
        double cx = m + r, cy = h / 2;
        if (icon == "coin") {
            // The coin is a round badge in itself and is drawn without a disc around it, at about
            // twice dr so that it fills the space the disc would take.
            drawIcon(cr, "coin", cx, cy, dr * 2.1, iconStyle(dr * 2));
        } else {
            iconDisc(cr, cx, cy, dr, pal(str(s, "color", "sun")), icon, kWhite);
        }
    }
}

void paintTrack(cairo_t* cr, const Picture& p) {
    double w = p.w, h = p.h;
    double ow = 3.5, m = ow / 2 + 0.5;
    roundedRect(cr, m, m, w - 2 * m, h - 2 * m, (h - 2 * m) / 2);
    setColor(cr, withAlpha(navy(), 0.55));
    cairo_fill_preserve(cr);
    setColor(cr, navy());
    cairo_set_line_width(cr, ow);
    cairo_stroke(cr);
    roundedRect(cr, m + 3, m + 3, w - 2 * m - 6, (h - 2 * m) * 0.4, (h - 2 * m) * 0.2);
    setColor(cr, RGBA{0, 0, 0, 0.18});
    cairo_fill(cr);
}

void paintFill(cairo_t* cr, const Picture& p) {
    double w = p.w, h = p.h;
    // The inset clears the border of paintTrack(), which reaches 4 points inwards. When both
    // pictures have the same size and lie on top of each other, 2 points of track stay visible
    // around the fill.
    double in = 6;
    double r = (h - 2 * in) / 2;
    cairo_save(cr);
    roundedRect(cr, in, in, w - 2 * in, h - 2 * in, r);
    // The preserving variant keeps the path after clipping, and the next fill uses it.
    cairo_clip_preserve(cr);
    verticalGradient(cr, in, h - in, pal("starLight"), pal("orange"));
    cairo_fill(cr);
    // Starts one height to the left of the picture because the stripes lean right by half a height
    // and would otherwise leave a gap at the upper left. Each is 0.4 of the height wide in a step
    // of 0.8, so bright and plain parts are equally wide.
    for (double x = -h; x < w + h; x += h * 0.8) {
        cairo_move_to(cr, x, h);
        cairo_line_to(cr, x + h * 0.4, h);
        cairo_line_to(cr, x + h * 0.9, 0);
        cairo_line_to(cr, x + h * 0.5, 0);
        cairo_close_path(cr);
    }
    setColor(cr, RGBA{1, 1, 1, 0.2});
    cairo_fill(cr);
    cairo_rectangle(cr, 0, in, w, (h - 2 * in) * 0.4);
    setColor(cr, RGBA{1, 1, 1, 0.3});
    cairo_fill(cr);
    cairo_restore(cr);
}

void paintSearch(cairo_t* cr, const Picture& p) {
    double w = p.w, h = p.h;
    double ow = 4, m = ow / 2 + 0.5;
    double r = (h - 2 * m) / 2;
    roundedRect(cr, m, m, w - 2 * m, h - 2 * m, r);
    setColor(cr, kWhite);
    cairo_fill_preserve(cr);
    setColor(cr, navy());
    cairo_set_line_width(cr, ow);
    cairo_stroke(cr);
    // Left segment with the magnifier; the game's text field starts 180 points in.
    double seg = num(*p.entry, "segment", 160);
    cairo_save(cr);
    // The blue segment is a plain rectangle. Clipping it to the field's shape rounds its left end,
    // while its right edge stays straight and gets the dividing line.
    roundedRect(cr, m, m, w - 2 * m, h - 2 * m, r);
    cairo_clip(cr);
    cairo_rectangle(cr, 0, 0, seg, h);
    verticalGradient(cr, 0, h, lighten(pal("sky"), 0.2), pal("sky"));
    cairo_fill(cr);
    cairo_restore(cr);
    cairo_move_to(cr, seg, m);
    cairo_line_to(cr, seg, h - m);
    setColor(cr, navy());
    cairo_set_line_width(cr, ow * 0.8);
    cairo_stroke(cr);
    drawIcon(cr, "search", h * 0.6, h / 2, h * 0.55, iconStyle(h * 0.55));
    // The text starts one height in, behind the magnifier. With a segment of 160 and a height of
    // 80 it may be 76 wide and so ends at 156, before the divider.
    TextStyle t = labelStyle(h * 0.3, seg - h * 1.05);
    t.align = Align::Left;
    drawText(cr, "FIND", h * 1.0, h / 2, t);
    roundedRect(cr, seg + 8, h * 0.2, w - seg - 8 - r * 0.7, h * 0.22, h * 0.1);
    setColor(cr, RGBA{0.9, 0.94, 1, 0.7});
    cairo_fill(cr);
}

void paintDot(cairo_t* cr, const Picture& p) {
    bool on = p.state == "on";
    // The outline adds an eighth of the radius outside the circle, which brings the total to 0.45
    // of the side and leaves a small margin.
    double r = std::min(p.w, p.h) * 0.4;
    circle(cr, p.w / 2, p.h / 2, r);
    if (on) verticalGradient(cr, 0, p.h, pal("starLight"), pal("sun"));
    else setColor(cr, RGBA{1, 1, 1, 0.65});
    cairo_fill_preserve(cr);
    setColor(cr, navy());
    cairo_set_line_width(cr, r * 0.25);
    cairo_stroke(cr);
    if (on) {
        circle(cr, p.w / 2 - r * 0.3, p.h / 2 - r * 0.3, r * 0.25);
        setColor(cr, RGBA{1, 1, 1, 0.7});
        cairo_fill(cr);
    }
}

// Coin pack for the shop: a pile of coins that grows with the pack.
void coinPile(cairo_t* cr, double cx, double bottom, double coin, int count) {
    struct C { double dx, dy; };
    std::vector<C> pos;
    // Up to two coins lie side by side, three or four start with a row of two, and larger piles
    // with a row of three. Each row above has one coin fewer, but at least one: 6 coins give rows
    // of 3, 2 and 1. A count of 0 draws nothing.
    int cols = count <= 2 ? count : count <= 4 ? 2 : 3;
    int placed = 0;
    for (int row = 0; placed < count; ++row) {
        int inRow = std::max(1, cols - row);
        for (int i = 0; i < inRow && placed < count; ++i, ++placed)
            pos.push_back({(i - (inRow - 1) / 2.0) * coin * 0.7, -row * coin * 0.5});
    }
    // The list runs from the bottom row upwards, and each row is only half a coin higher than the
    // one below, so upper coins partly cover the lower ones.
    for (auto& c : pos) drawIcon(cr, "coin", cx + c.dx, bottom - coin / 2 + c.dy, coin, iconStyle(coin));
}

void coinPileAt(cairo_t* cr, double cx, double bottom, double coin, int count) { coinPile(cr, cx, bottom, coin, count); }

void paintPack(cairo_t* cr, const Picture& p) {
    const auto& s = *p.entry;
    RGBA col = pal(str(s, "color", "sun"));
    Face f = plate(cr, p.w, p.h, col, p.state, false, p.h * 0.3);
    double coin = f.h * 0.5;
    int pile = static_cast<int>(num(s, "pile", 1));
    double iconCx = f.x + f.h * 0.78;
    // Piles of more than two coins have a second row and therefore stand lower. On a face 100 high
    // the coins measure 50, so a pile of 3 reaches from 13 to 88, while a single coin lies between
    // 28 and 78.
    coinPile(cr, iconCx, f.y + f.h * (pile > 2 ? 0.88 : 0.78), coin, pile);
    double left = f.x + f.h * 1.5, right = f.x + f.w - 16;
    std::string price = str(s, "price");
    double th = f.h * 0.56;
    priceTag(cr, right, f.y + f.h / 2, th, price, pal("mint"), false);
    // The width of a price tag without a coin, hence the factor 0.8, plus a gap of 14.
    right -= textWidth(cr, price, "label", th * 0.55) + th * 0.8 + 14;
    double cy = f.y + f.h / 2;
    std::string sub = str(s, "sublabel");
    if (sub.empty()) {
        drawText(cr, str(s, "label"), (left + right) / 2, cy, labelStyle(f.h * 0.42, right - left));
    } else {
        drawText(cr, str(s, "label"), (left + right) / 2, cy - f.h * 0.12, labelStyle(f.h * 0.42, right - left));
        drawText(cr, sub, (left + right) / 2, cy + f.h * 0.27, labelStyle(f.h * 0.22, right - left));
    }
}

void paintReward(cairo_t* cr, const Picture& p) {
    const auto& s = *p.entry;
    bool disabled = p.state == "disabled";
    RGBA col = pal(str(s, "color", "sky"));
    Face f = plate(cr, p.w, p.h, col, p.state, false, p.h * 0.26);
    double cy = f.y + f.h / 2;
    double isz = f.h * 0.62;
    double icx = f.x + f.h * 0.6;
    IconStyle st = iconStyle(isz, kWhite);
    if (disabled) st.fill = RGBA{0.85, 0.87, 0.9, 1};
    drawIcon(cr, str(s, "icon"), icx, cy, isz, st);
    if (disabled) {
        // Greyed marks, so a used reward reads as done at a glance.
        circle(cr, icx, cy, isz * 0.55);
        setColor(cr, RGBA{0.8, 0.82, 0.86, 0.55});
        cairo_fill(cr);
    }
    double left = icx + isz * 0.65, right = f.x + f.w - 16;
    double th = f.h * 0.5;
    // A used reward shows a check mark where the price tag was. Both branches move the right limit
    // by what they drew, so the text below gets the correct width in either case.
    if (disabled) {
        double br = th * 0.6;
        iconDisc(cr, right - br, cy, br, greyed(pal("mint")), "check", kWhite);
        right -= br * 2 + 12;
    } else {
        std::string reward = str(s, "reward");
        priceTag(cr, right, cy, th, reward, pal("sun"), true);
        right -= textWidth(cr, reward, "label", th * 0.55) + th * 1.35 + 12;
    }
    TextStyle t = labelStyle(f.h * 0.3, right - left);
    if (disabled) {
        t.fill = RGBA{0.93, 0.94, 0.96, 1};
        t.outline = darken(greyed(col), 0.45);
        t.shadow.a = 0.15;
    }
    std::string label = str(s, "label");
    // In the disabled state the second line is replaced by doneLabel, or by a fixed word if the
    // entry has none.
    std::string sub = disabled ? str(s, "doneLabel", "DONE") : str(s, "sublabel");
    double lx = (left + right) / 2;
    drawText(cr, label, lx, cy - f.h * 0.14, t);
    TextStyle t2 = t;
    t2.size = f.h * 0.19;
    // The copy brings along the disabled colours, but its outline belongs to the larger size. On a
    // face 80 high the text goes from 24 to 15.2, so the outline has to shrink from 4.8 to 3.04.
    t2.outlineWidth = std::max(2.0, t2.size * 0.2);
    drawText(cr, sub, lx, cy + f.h * 0.23, t2);
}

using Painter = void (*)(cairo_t*, const Picture&);

const std::map<std::string, Painter>& painters() {
    // Built on the first call and constant from then on. knownKind() and paintPicture() both
    // consult this table, so a new kind needs just its painter and one entry here.
    static const std::map<std::string, Painter> m = {
        {"background", paintBackground}, {"title", paintTitle},     {"splash", paintSplash},
        {"bar", paintBar},               {"panel", paintPanel},     {"card", paintCard},
        {"strip", paintStrip},           {"line", paintLine},       {"button", paintButton},
        {"round", paintRound},           {"tab", paintTab},         {"ghost-tab", paintGhostTab},
        {"chapter", paintChapter},       {"topic", paintTopic},     {"stars", paintStarsRow},
        {"level", paintLevel},           {"star", paintBigStar},    {"mark", paintMark},
        {"number", paintNumber},         {"coin", paintCoin},       {"avatar", paintAvatar},
        {"badge", paintBadge},           {"board", paintBoard},     {"column", paintColumn},
        {"track", paintTrack},           {"fill", paintFill},       {"search", paintSearch},
        {"dot", paintDot},               {"pack", paintPack},       {"reward", paintReward},
    };
    return m;
}

}  // namespace

// Lets a caller reject a kind in advance, since paintPicture() passes over an unknown one without
// a message.
bool knownKind(const std::string& kind) { return painters().count(kind) != 0; }

void preparePainters(const std::vector<Picture>& pictures) {
    // Measuring text needs a cairo context, and a context needs a surface. Nothing is drawn on it,
    // so one pixel is enough.
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
    cairo_t* cr = cairo_create(surface);
    auto& sizes = sharedLabelSizes();
    // A second call starts afresh, so sizes from an earlier list cannot hold down the new ones.
    sizes.clear();
    for (const Picture& p : pictures) {
        double fit = 0;
        if (p.kind == "chapter") {
            fit = fittingSize(cr, str(*p.entry, "label"), num(*p.entry, "labelSize", 30), chapterLayout(p.w, p.h).label);
        } else {
            continue;
        }
        // emplace() stores the first value of a kind and leaves an existing one alone, in which
        // case the next line keeps the smaller. Fits of 28, 30 and 25.6 end up as 25.6, the size
        // at which the tightest label still fits.
        auto [it, fresh] = sizes.emplace(p.kind, fit);
        if (!fresh) it->second = std::min(it->second, fit);
    }
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
}

void paintPicture(cairo_t* cr, const Picture& pic) {
    auto it = painters().find(pic.kind);
    if (it == painters().end()) return;
    // Gives each painter a clean start and undoes what it leaves behind, such as line caps, joins,
    // colours or a clip, so pictures drawn on the same context do not affect each other's
    // settings.
    cairo_save(cr);
    it->second(cr, pic);
    cairo_restore(cr);
}

}  // namespace qvart
