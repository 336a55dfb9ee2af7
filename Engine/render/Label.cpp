/*
 * Draws text in two ways. One node turns TrueType lines into a single picture on the CPU and then
 * draws like a sprite; its setters ignore an equal value and otherwise rebuild the picture at
 * once, so several changes cost several rebuilds. The other node lays glyphs out as quads over
 * ready-made page textures, so new text costs a layout and a new colour costs nothing until
 * drawing. Both work in pixels and divide by the content scale for sizes the scene sees. The pixel
 * buffer is shared by all labels without a lock, so labels must be built on one thread.
 */
#include "render/Label.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/Log.h"
#include "core/Director.h"
#include "render/BitmapFont.h"
#include "render/FontCache.h"
#include "render/Renderer.h"
#include "render/TextLayout.h"

namespace kite {

namespace {

// Pixels per content unit. Zero or less counts as 1, because sizes are divided by it later.
float contentScale() {
    float s = Director::get()->getContentScaleFactor();
    return s > 0 ? s : 1;
}

int measureWidth(TTF_Font* f, const std::string& s) {
    if (s.empty()) return 0;
    int w = 0, h = 0;
    if (TTF_SizeUTF8(f, s.c_str(), &w, &h) != 0) return 0;
    return w;
}

// The pixels of the label being drawn. Kept from label to label and only ever grown, so a
// screen of new labels costs their glyphs, not fresh memory from the system for each one.
std::vector<std::uint32_t>& scratch(std::size_t pixels) {
    // Old pixels stay in the buffer and it may be larger than asked, so the caller must fill its
    // own part. A later call may move it: don't keep the pointer.
    static std::vector<std::uint32_t> buffer;
    if (buffer.size() < pixels) buffer.resize(pixels);
    return buffer;
}

// Copies the coverage of one rendered line into the label's picture. Every pixel keeps the
// text colour, transparent ones included, so filtering never blends in a dark fringe; only
// the alpha byte of a pixel is written.
void blitLine(SDL_Surface* line, std::uint32_t* px, int texW, int texH, int x0, int y0) {
    const SDL_PixelFormat* f = line->format;
    // The loop below needs 32-bit pixels with an alpha mask. The converted surface has both, so
    // the call goes only one level deep.
    if (f->BytesPerPixel != 4 || f->Amask == 0) {
        SDL_Surface* rgba = SDL_ConvertSurfaceFormat(line, SDL_PIXELFORMAT_ARGB8888, 0);
        if (!rgba) return;
        blitLine(rgba, px, texW, texH, x0, y0);
        SDL_FreeSurface(rgba);
        return;
    }
    const Uint32 amask = f->Amask;
    const Uint8 ashift = f->Ashift;
    const int xFrom = std::max(0, -x0), xTo = std::min(line->w, texW - x0);
    const int yFrom = std::max(0, -y0), yTo = std::min(line->h, texH - y0);
    if (xFrom >= xTo || yFrom >= yTo) return;
    SDL_LockSurface(line);
    for (int y = yFrom; y < yTo; ++y) {
        const auto* src = reinterpret_cast<const Uint32*>(static_cast<const std::uint8_t*>(line->pixels) +
                                                          static_cast<std::ptrdiff_t>(y) * line->pitch);
        auto* row = reinterpret_cast<std::uint8_t*>(px + static_cast<std::size_t>(y0 + y) * static_cast<std::size_t>(texW));
        for (int x = xFrom; x < xTo; ++x) {
            const auto a = static_cast<std::uint8_t>((src[x] & amask) >> ashift);
            std::uint8_t& dst = row[static_cast<std::size_t>(x0 + x) * 4 + 3];
            // Keeps the larger coverage: where lines overlap, the empty rows of one must not erase
            // the descenders of another.
            if (a > dst) dst = a;
        }
    }
    SDL_UnlockSurface(line);
}

}  // namespace

// ---- Label --------------------------------------------------------------------------

Label* Label::create(const std::string& text, const std::string& font, float size) {
    return create(text, font, size, Size(), HAlign::Left, VAlign::Top);
}

Label* Label::create(const std::string& text, const std::string& font, float size, Size dimensions, HAlign h,
                     VAlign v) {
    auto* l = new Label();
    l->initWithString(text, font, size, dimensions, h, v);  // a missing font gives an empty label
    l->autorelease();
    return l;
}

// Skips rerender, so no font is opened and hasFont_ is taken on trust from the caller. Text, font
// and size are still stored, because a setter or a lost picture later makes this label render its
// own.
Label* Label::createSharing(const std::string& text, const std::string& font, float size, Texture* picture) {
    if (!picture) return nullptr;
    auto* l = new Label();
    if (!l->Sprite::init()) {
        l->release();
        return nullptr;
    }
    l->text_ = text;
    l->font_ = font;
    l->fontSize_ = size;
    l->hasFont_ = true;
    l->setTexture(picture);
    l->autorelease();
    return l;
}

// False means the font was not found or opened; the node is still usable, empty and with the size
// of dimensions.
bool Label::initWithString(const std::string& text, const std::string& font, float size, Size dimensions,
                           HAlign h, VAlign v) {
    if (!Sprite::init()) return false;
    text_ = text;
    font_ = font;
    fontSize_ = size;
    dimensions_ = dimensions;
    halign_ = h;
    valign_ = v;
    rerender();
    return hasFont_;
}

void Label::mapSystemFont(const std::string& name, const std::string& file) {
    FontCache::get()->mapSystemFont(name, file);
}

void Label::setString(const std::string& text) {
    if (text == text_) return;
    text_ = text;
    rerender();
}

void Label::setFontSize(float size) {
    if (size == fontSize_) return;
    fontSize_ = size;
    rerender();
}

void Label::setFontName(const std::string& font) {
    if (font == font_) return;
    font_ = font;
    rerender();
}

void Label::setDimensions(Size d) {
    if (d == dimensions_) return;
    dimensions_ = d;
    rerender();
}

void Label::setHorizontalAlignment(HAlign h) {
    if (h == halign_) return;
    halign_ = h;
    rerender();
}

void Label::setVerticalAlignment(VAlign v) {
    if (v == valign_) return;
    valign_ = v;
    rerender();
}

// The colour is baked into the pixels, so changing it needs a new picture.
void Label::setColor(Color3 c) {
    if (c == textColor_) return;
    textColor_ = c;
    rerender();
}

// With no texture, draw skips its check for a lost picture. The size still counts for layout.
void Label::clearText(Size size) {
    texture_ = nullptr;
    rect_ = Rect();
    setContentSize(size);
}

void Label::rerender() {
    // Reset first, so the early returns for a missing font or empty text report no lines.
    lineCount_ = 0;
    const float scale = contentScale();
    FontCache* cache = FontCache::get();
    // A font that failed for this label has been reported once; later changes stay quiet.
    std::string path = font_ == missingFont_ ? std::string() : cache->resolve(font_);
    // Size 12.5 at scale 2 opens the font at 25 pixels; tiny or negative sizes end at 1.
    int pixelSize = std::max(1, static_cast<int>(std::lround(fontSize_ * scale)));
    TTF_Font* f = path.empty() ? nullptr : cache->open(path, pixelSize);
    hasFont_ = f != nullptr;
    if (!f) {
        // From now on this label doesn't look the same name up again, even at another size; a
        // different name is tried afresh.
        missingFont_ = font_;
        clearText(dimensions_);
        return;
    }
    const int lineSkip = std::max(1, TTF_FontLineSkip(f));
    const bool boxed = dimensions_.width > 0;
    const float boxW = boxed ? dimensions_.width * scale : 0;
    if (text_.empty()) {
        // Empty text without a box keeps the height of one line: a skip of 30 pixels at scale 2
        // gives 0 by 15.
        clearText(boxed || dimensions_.height > 0 ? dimensions_ : Size(0, static_cast<float>(lineSkip) / scale));
        return;
    }

    auto measure = [f](const std::string& s) { return static_cast<float>(measureWidth(f, s)); };
    std::vector<std::string> lines = wrapText(text_, boxW, measure);
    lineCount_ = static_cast<int>(lines.size());
    std::vector<int> widths;
    int widest = 0;
    for (auto& l : lines) {
        widths.push_back(measureWidth(f, l));
        widest = std::max(widest, widths.back());
    }
    const int textH = lineSkip * lineCount_;
    // The small subtraction absorbs float noise: 200.0001 gives 200 pixels, while 200.4 still
    // gives 201.
    const int texW = std::max(1, boxed ? static_cast<int>(std::ceil(boxW - 0.001f)) : widest);
    const int texH = std::max(1, dimensions_.height > 0 ? static_cast<int>(std::ceil(dimensions_.height * scale - 0.001f)) : textH);

    const std::size_t count = static_cast<std::size_t>(texW) * static_cast<std::size_t>(texH);
    std::uint32_t* px = scratch(count).data();
    // The text colour, fully transparent, in RGBA byte order.
    std::uint32_t clear = 0;
    const std::uint8_t rgba[4] = {textColor_.r, textColor_.g, textColor_.b, 0};
    std::memcpy(&clear, rgba, sizeof clear);
    std::fill(px, px + count, clear);
    int y = 0;
    // Text taller than its box makes y negative: 90 pixels in 60 start at -15 when centred, and
    // blitLine cuts both ends.
    if (valign_ == VAlign::Center) y = (texH - textH) / 2;
    else if (valign_ == VAlign::Bottom) y = texH - textH;
    // Only the coverage of the rendered line is used, so its colour doesn't matter.
    const SDL_Color white{255, 255, 255, 255};
    for (std::size_t i = 0; i < lines.size(); ++i, y += lineSkip) {
        // Skipped lines still advance y in the loop header, so blank lines keep their place.
        if (lines[i].empty()) continue;
        SDL_Surface* s = TTF_RenderUTF8_Blended(f, lines[i].c_str(), white);
        if (!s) continue;
        int x = 0;
        if (halign_ == HAlign::Center) x = (texW - widths[i]) / 2;
        else if (halign_ == HAlign::Right) x = texW - widths[i];
        blitLine(s, px, texW, texH, x, y);
        SDL_FreeSurface(s);
    }

    Texture* t = Texture::createFromPixels(reinterpret_cast<const unsigned char*>(px), texW, texH);
    if (!t) {
        clearText(dimensions_);
        return;
    }
    texture_ = t;
    rect_ = Rect(Vec2(), t->getContentSize());
    Size content = t->getContentSize();
    // The picture was rounded up to whole pixels, but the node reports the exact box: width 33.3
    // at scale 1 has a 34-pixel picture and stays 33.3.
    if (boxed) content.width = dimensions_.width;
    if (dimensions_.height > 0) content.height = dimensions_.height;
    setContentSize(content);
}

void Label::draw(Renderer& r, const Affine& world) {
    // A renderer change (tests, a re-created surface) loses the picture: draw it again.
    if (texture_ && !texture_->prepareFor(r)) rerender();
    // There may be no texture here, since rerender can end in clearText.
    Sprite::draw(r, world);
}

// ---- BitmapLabel ----------------------------------------------------------------------

BitmapLabel* BitmapLabel::create(const std::string& text, const std::string& fntFile) {
    auto* l = new BitmapLabel();
    l->initWithString(text, fntFile);
    l->autorelease();
    return l;
}

bool BitmapLabel::init() {
    if (!Node::init()) return false;
    setAnchorPoint(Vec2(0.5f, 0.5f));
    return true;
}

bool BitmapLabel::initWithString(const std::string& text, const std::string& fntFile) {
    init();
    text_ = text;
    fnt_ = fntFile;
    std::string full;
    // Also fills in the font's full path, from which the folder of its page pictures is taken.
    font_ = BitmapFont::load(fntFile, full);
    pages_.clear();
    if (font_) {
        std::string dir;
        std::size_t slash = full.find_last_of('/');
        if (slash != std::string::npos) dir = full.substr(0, slash + 1);
        for (const std::string& page : font_->pages) {
            // An unnamed page still takes a slot, so that page numbers in glyphs match the index.
            Texture* t = page.empty() ? nullptr : TextureCache::get()->addImage(dir + page);
            pages_.emplace_back(t);
        }
    }
    // Must come after the pages are loaded: layout divides by their sizes and drops glyphs whose
    // page is absent.
    layout();
    return font_ != nullptr;
}

void BitmapLabel::setString(const std::string& text) {
    if (text == text_) return;
    text_ = text;
    layout();
}

void BitmapLabel::setColor(Color3 c) { color_ = c; }

void BitmapLabel::layout() {
    quads_.clear();
    if (!font_) {
        setContentSize(Size());
        return;
    }
    const float scale = contentScale();
    std::vector<std::string> lines = wrapText(text_, 0, nullptr);
    const int lineH = font_->lineHeight;
    const int height = lineH * static_cast<int>(lines.size());
    int widest = 0;
    for (std::size_t li = 0; li < lines.size(); ++li) {
        const std::string& line = lines[li];
        int pen = 0;
        char32_t prev = 0;
        // Two lines of height 20 have tops at 40 and 20. A glyph with yoffset 3 and height 12 on
        // the first has its bottom at 40 - 3 - 12 = 25.
        const int top = height - static_cast<int>(li) * lineH;  // y up, pixels
        for (std::size_t i = 0; i < line.size();) {
            char32_t c = utf8Next(line, i);
            const BitmapFont::Glyph* g = font_->glyph(c);
            if (!g) {
                // An unknown character takes no room, and no kerning is applied across it.
                prev = 0;
                continue;
            }
            if (prev) pen += font_->kerningAmount(prev, c);
            prev = c;
            const auto page = static_cast<std::size_t>(g->page);
            // A negative page would become a huge index and fail this test too.
            Texture* tex = page < pages_.size() ? pages_[page].get() : nullptr;
            if (g->width > 0 && g->height > 0 && tex) {
                float pw = static_cast<float>(tex->getPixelsWide()), ph = static_cast<float>(tex->getPixelsHigh());
                Rect local(static_cast<float>(pen + g->xoffset) / scale,
                           static_cast<float>(top - g->yoffset - g->height) / scale,
                           static_cast<float>(g->width) / scale, static_cast<float>(g->height) / scale);
                // Fractions of the page: x 64 on a page 256 wide is 0.25.
                Rect uv(static_cast<float>(g->x) / pw, static_cast<float>(g->y) / ph,
                        static_cast<float>(g->width) / pw, static_cast<float>(g->height) / ph);
                quads_.push_back({local, uv, g->page});
            }
            // Outside the test above, so spaces and glyphs without a picture still move the pen.
            pen += g->xadvance;
        }
        widest = std::max(widest, pen);
    }
    setContentSize(Size(static_cast<float>(widest) / scale, static_cast<float>(height) / scale));
}

void BitmapLabel::draw(Renderer& r, const Affine& world) {
    // Colour and opacity are read at each draw, so fading needs no new layout.
    Color4 c{color_.r, color_.g, color_.b, displayedOpacity_};
    for (const Quad& q : quads_) {
        // The index needs no check, since layout makes quads only for pages that exist.
        Texture* tex = pages_[static_cast<std::size_t>(q.page)].get();
        if (!tex || !tex->prepareFor(r)) continue;
        r.drawQuad(tex, world, q.local, q.uv, c, kBlendPremultiplied);
    }
}

}  // namespace kite
