/*
 * Renders the printable ASCII characters of one font into a single PNG page and writes the text
 * file that tells where each glyph lies. A first pass measures the glyphs on a tiny probe surface
 * and packs their boxes in rows, which settles the page height. A second pass draws into those
 * boxes, and the description is written from the same list. Both passes need the same role and
 * size, or glyphs would miss their boxes.
 */
#include <cairo.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Content/gen/Draw.h"
#include "Content/gen/Extras.h"

namespace qvart {

namespace {

// bearingX and bearingY give the box's top left corner relative to the pen origin on the baseline,
// while yoff counts from the top of the line. A width of 0 marks a glyph with nothing to draw.
struct GlyphBox {
    int code;
    int x = 0, y = 0, w = 0, h = 0;
    int xoff = 0, yoff = 0, adv = 0;
    double bearingX = 0, bearingY = 0;
};

}  // namespace

bool writeBitmapFont(const std::string& outDir, const rapidjson::Value& entry) {
    std::string file = str(entry, "file");
    std::string role = str(entry, "font", "display");
    double px = num(entry, "points", 40) * num(entry, "factor", 1);
    double outline = std::max(1.0, num(entry, "outline", 3) * num(entry, "factor", 1));
    int pageWidth = static_cast<int>(num(entry, "pageWidth", 512));
    std::string face = str(entry, "face", "debussy");
    // The stroke reaches outline pixels past the shape, and one more pixel leaves room for soft
    // edges: an outline of 3 gives 4.
    int pad = static_cast<int>(std::ceil(outline)) + 1;

    cairo_surface_t* probe = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 4, 4);
    cairo_t* pc = cairo_create(probe);
    useFont(pc, role, px);
    cairo_font_extents_t fe;
    cairo_font_extents(pc, &fe);
    int base = static_cast<int>(std::lround(fe.ascent)) + pad;
    int lineHeight = static_cast<int>(std::lround(fe.ascent + fe.descent)) + 2 * pad;

    std::vector<GlyphBox> glyphs;
    int x = 1, y = 1, rowH = 0;
    for (int c = 32; c < 127; ++c) {
        char s[2] = {static_cast<char>(c), 0};
        cairo_text_extents_t te;
        cairo_text_extents(pc, s, &te);
        GlyphBox g;
        g.code = c;
        // Part of the outline widens the step to the next character: 20 with an outline of 3 gives
        // 21.8, rounded to 22.
        g.adv = static_cast<int>(std::lround(te.x_advance + outline * 0.6));
        if (c == ' ') {
            glyphs.push_back(g);
            continue;
        }
        // Rounds outwards, so fractional edges stay inside the box.
        int x0 = static_cast<int>(std::floor(te.x_bearing)) - pad;
        int y0 = static_cast<int>(std::floor(te.y_bearing)) - pad;
        int x1 = static_cast<int>(std::ceil(te.x_bearing + te.width)) + pad;
        int y1 = static_cast<int>(std::ceil(te.y_bearing + te.height)) + pad;
        g.w = x1 - x0;
        g.h = y1 - y0;
        g.bearingX = x0;
        g.bearingY = y0;
        g.xoff = x0;
        g.yoff = base + y0;
        // On a 512 page a box 40 wide still fits at x = 471, as 471 + 40 + 1 = 512; at 472 it
        // starts a new row.
        if (x + g.w + 1 > pageWidth) {
            x = 1;
            y += rowH + 1;
            rowH = 0;
        }
        g.x = x;
        g.y = y;
        x += g.w + 1;
        rowH = std::max(rowH, g.h);
        glyphs.push_back(g);
    }
    cairo_destroy(pc);
    cairo_surface_destroy(probe);
    // Rounds up to a power of two: a needed height of 300 gives 512.
    int pageHeight = 1;
    while (pageHeight < y + rowH + 1) pageHeight *= 2;

    cairo_surface_t* page = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, pageWidth, pageHeight);
    cairo_t* cr = cairo_create(page);
    useFont(cr, role, px);
    RGBA top = pal(str(entry, "topColor", "#ffffff"));
    RGBA bottom = pal(str(entry, "bottomColor", "sun"));
    RGBA ink = pal(str(entry, "outlineColor", "navy"));
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    for (auto& g : glyphs) {
        if (g.w == 0) continue;
        char s[2] = {static_cast<char>(g.code), 0};
        // Undoes the bearing, so the box lands on its packed place: x = 100 with a bearing of -3
        // puts the origin at 103.
        double ox = g.x - g.bearingX, oy = g.y - g.bearingY;
        cairo_new_path(cr);
        cairo_move_to(cr, ox, oy);
        cairo_text_path(cr, s);
        setColor(cr, ink);
        // Half of a stroke falls inside the shape, hence the doubling; the fill painted afterwards
        // covers that inner half.
        cairo_set_line_width(cr, outline * 2);
        cairo_stroke_preserve(cr);
        verticalGradient(cr, oy - fe.ascent * 0.75, oy, top, bottom);
        cairo_fill(cr);
    }
    cairo_destroy(cr);

    std::filesystem::path fntPath = std::filesystem::path(outDir) / file;
    std::filesystem::create_directories(fntPath.parent_path());
    std::string pageName = fntPath.stem().string() + ".png";
    bool ok = writePng(page, (fntPath.parent_path() / pageName).string());
    cairo_surface_destroy(page);

    std::ofstream out(fntPath, std::ios::binary);
    out << "info face=\"" << face << "\" size=" << static_cast<int>(std::lround(px))
        << " bold=1 italic=0 charset=\"\" unicode=1 stretchH=100 smooth=1 aa=1 padding=0,0,0,0 spacing=1,1 outline="
        << static_cast<int>(std::lround(outline)) << "\n";
    out << "common lineHeight=" << lineHeight << " base=" << base << " scaleW=" << pageWidth
        << " scaleH=" << pageHeight << " pages=1 packed=0\n";
    out << "page id=0 file=\"" << pageName << "\"\n";
    out << "chars count=" << glyphs.size() << "\n";
    for (auto& g : glyphs) {
        out << "char id=" << g.code << " x=" << g.x << " y=" << g.y << " width=" << g.w << " height=" << g.h
            << " xoffset=" << g.xoff << " yoffset=" << g.yoff << " xadvance=" << g.adv << " page=0 chnl=15\n";
    }
    out << "kernings count=0\n";
    return ok && static_cast<bool>(out);
}

}  // namespace qvart
