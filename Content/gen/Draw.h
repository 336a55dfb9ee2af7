#pragma once
// Small vector drawing kit shared by the content generators: colours, rounded shapes,
// outlined text from bundled font files and the icon set. Everything is drawn in design
// points on a cairo context that already carries the bucket's pixel scale.

#include <cairo.h>

#include <functional>
#include <map>
#include <string>

namespace qvart {

struct RGBA {
    double r = 0, g = 0, b = 0, a = 1;
};

// "#rrggbb" or "#rrggbbaa"; an unknown text gives opaque magenta so mistakes show up.
RGBA parseColor(const std::string& hex);
RGBA lighten(RGBA c, double amount);  // towards white, 0..1
RGBA darken(RGBA c, double amount);   // towards black, 0..1
RGBA mix(RGBA a, RGBA b, double t);
RGBA withAlpha(RGBA c, double a);
RGBA greyed(RGBA c);                  // desaturated, for disabled looks
void setColor(cairo_t* cr, RGBA c);

// Palette by name; filled from the manifest before anything is drawn.
void setPalette(const std::map<std::string, RGBA>& palette);
RGBA pal(const std::string& nameOrHex);

// Font roles ("display", "round", "text", "table", "sans", "sansBold", "mark") mapped to
// font files; each thread opens its own FreeType faces, so painters can run in parallel.
void setFontFiles(const std::map<std::string, std::string>& roleToFile);
void useFont(cairo_t* cr, const std::string& role, double size);
// Frees the calling thread's faces; call before a worker thread ends.
void releaseThreadFonts();

// Paths (the caller fills or strokes).
void roundedRect(cairo_t* cr, double x, double y, double w, double h, double r);
void circle(cairo_t* cr, double cx, double cy, double r);
void starPath(cairo_t* cr, double cx, double cy, double outer, double inner, int points, double rotation = 0);
void heartPath(cairo_t* cr, double cx, double cy, double size);

void verticalGradient(cairo_t* cr, double y0, double y1, RGBA top, RGBA bottom);

enum class Align { Left, Center, Right };

struct TextStyle {
    std::string font = "display";
    double size = 30;
    RGBA fill{1, 1, 1, 1};
    RGBA outline{0, 0, 0, 0};  // alpha 0: no outline
    double outlineWidth = 0;   // total stroke width in points
    RGBA shadow{0, 0, 0, 0};   // alpha 0: no drop shadow
    double shadowDy = 0;
    Align align = Align::Center;
    double maxWidth = 0;  // > 0: the size shrinks until the text fits
};

// Draws one line of text whose visual centre sits at y (cap-height centred) and whose
// anchor x follows the alignment. Returns the width drawn.
double drawText(cairo_t* cr, const std::string& text, double x, double y, const TextStyle& st);
double textWidth(cairo_t* cr, const std::string& text, const std::string& font, double size);

// Icons: vector symbols drawn in a box of the given size centred at (cx, cy), filled with
// `fill` and outlined with `outline` (outline width in points; 0 for none).
struct IconStyle {
    RGBA fill{1, 1, 1, 1};
    RGBA outline{0.12, 0.16, 0.34, 1};
    RGBA detail{0.12, 0.16, 0.34, 1};  // inner marks (clock hands, dice dots)
    double outlineWidth = 3;
};
bool hasIcon(const std::string& name);
void drawIcon(cairo_t* cr, const std::string& name, double cx, double cy, double size, const IconStyle& st);

}  // namespace qvart
