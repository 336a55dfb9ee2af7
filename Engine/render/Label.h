#pragma once
// Text labels. Label renders a TrueType font (a font file, or a system font name mapped
// to a bundled font) with SDL_ttf; metrics are real in every backend. BitmapLabel draws a
// BMFont text file with its page pictures.

#include <memory>
#include <string>
#include <vector>

#include "base/Ptr.h"
#include "render/Sprite.h"

namespace kite {

enum class HAlign { Left, Center, Right };
enum class VAlign { Top, Center, Bottom };

class Label : public Sprite {
public:
    // font: a .ttf path resolved through the search paths, or a system name such as
    // "Helvetica" / "Helvetica-Bold" (mapped with mapSystemFont). A missing font logs one
    // line and gives an empty label.
    static Label* create(const std::string& text, const std::string& font, float size);
    // dimensions: a box in points; text wraps at word boundaries inside it and is aligned.
    static Label* create(const std::string& text, const std::string& font, float size, Size dimensions,
                         HAlign h, VAlign v = VAlign::Top);
    bool initWithString(const std::string& text, const std::string& font, float size, Size dimensions,
                        HAlign h, VAlign v);
    // A label of text in font at size (no box, white) showing picture, which a label of the
    // same text, font and size drew earlier: a list that shows one text on many rows draws
    // it once. In every other respect it is a label: a change draws its own picture.
    // nullptr without a picture.
    static Label* createSharing(const std::string& text, const std::string& font, float size, Texture* picture);

    void setString(const std::string& text);
    const std::string& getString() const { return text_; }
    void setFontSize(float size);
    float getFontSize() const { return fontSize_; }
    void setFontName(const std::string& font);
    const std::string& getFontName() const { return font_; }
    void setDimensions(Size d);
    Size getDimensions() const { return dimensions_; }
    void setHorizontalAlignment(HAlign h);
    void setVerticalAlignment(VAlign v);
    HAlign getHorizontalAlignment() const { return halign_; }
    VAlign getVerticalAlignment() const { return valign_; }
    // Text colour (the label re-renders; node colour stays white).
    void setColor(Color3 c) override;
    Color3 getColor() const { return textColor_; }
    // Number of lines after wrapping (for tests and layout).
    int getLineCount() const { return lineCount_; }

    // Maps a system font name to a font file found through the search paths.
    static void mapSystemFont(const std::string& name, const std::string& file);

    void draw(Renderer& r, const Affine& world) override;

protected:
    void rerender();
    void clearText(Size size);
    std::string text_, font_;
    float fontSize_ = 12;
    Size dimensions_;
    HAlign halign_ = HAlign::Left;
    VAlign valign_ = VAlign::Top;
    Color3 textColor_ = colors::white;
    int lineCount_ = 0;
    bool hasFont_ = false;
    std::string missingFont_;
};

struct BitmapFont;

class BitmapLabel : public Node {
public:
    // fntFile: BMFont text format; page pictures are found next to it. A missing or broken
    // file logs one line and gives an empty label.
    static BitmapLabel* create(const std::string& text, const std::string& fntFile);
    bool init() override;
    bool initWithString(const std::string& text, const std::string& fntFile);
    void setString(const std::string& text);
    const std::string& getString() const { return text_; }
    void setColor(Color3 c) override;
    void draw(Renderer& r, const Affine& world) override;

    // Glyph quads in the label's space (for tests and hit boxes).
    std::size_t getQuadCount() const { return quads_.size(); }
    Rect getQuadRect(std::size_t i) const { return quads_[i].local; }

protected:
    void layout();
    std::string text_, fnt_;
    std::shared_ptr<const BitmapFont> font_;
    struct Quad { Rect local; Rect uv; int page; };
    std::vector<Quad> quads_;
    std::vector<Ptr<Texture>> pages_;
};

}  // namespace kite
