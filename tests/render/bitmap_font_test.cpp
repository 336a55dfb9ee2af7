// BMFont text files: parsing, and the bitmap label's layout from them.

#include <gtest/gtest.h>

#include <ostream>

#include "core/Director.h"
#include "render/BitmapFont.h"
#include "render/Label.h"
#include "render/RenderTest.h"
#include "support/TempDir.h"
#include "services/FileUtils.h"

#include <fstream>

namespace {

using namespace kite;
using rendertest::RenderTest;

// A small font that has one of each line kind. A and V sit on different pages, the space has an
// advance but no size, and one page name contains a space, so a parser that splits on blanks alone
// would cut it.
const char* kSmallFont =
    "info face=\"Test Face\" size=20 bold=0\n"
    "common lineHeight=24 base=18 scaleW=64 scaleH=32 pages=2 packed=0\n"
    "page id=0 file=\"page one.png\"\n"
    "page id=1 file=\"p1.png\"\n"
    "chars count=3\n"
    "char id=65 x=1 y=2 width=10 height=12 xoffset=1 yoffset=3 xadvance=11 page=0 chnl=15\n"
    "char id=86 x=12 y=2 width=9 height=12 xoffset=0 yoffset=3 xadvance=10 page=1 chnl=15\n"
    "char id=32 x=0 y=0 width=0 height=0 xoffset=0 yoffset=0 xadvance=5 page=0 chnl=15\n"
    "kernings count=1\n"
    "kerning first=65 second=86 amount=-2\n";

TEST(BitmapFontParse, ReadsEveryLineKind) {
    std::string error;
    auto f = BitmapFont::parse(kSmallFont, error);
    ASSERT_TRUE(f) << error;
    EXPECT_EQ(f->face, "Test Face");
    EXPECT_EQ(f->size, 20);
    EXPECT_EQ(f->lineHeight, 24);
    EXPECT_EQ(f->base, 18);
    EXPECT_EQ(f->scaleW, 64);
    EXPECT_EQ(f->scaleH, 32);
    ASSERT_EQ(f->pages.size(), 2u);
    EXPECT_EQ(f->pages[0], "page one.png");  // quoted value with a space
    EXPECT_EQ(f->pages[1], "p1.png");
    const BitmapFont::Glyph* a = f->glyph(U'A');
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->x, 1);
    EXPECT_EQ(a->y, 2);
    EXPECT_EQ(a->width, 10);
    EXPECT_EQ(a->height, 12);
    EXPECT_EQ(a->xoffset, 1);
    EXPECT_EQ(a->yoffset, 3);
    EXPECT_EQ(a->xadvance, 11);
    EXPECT_EQ(a->page, 0);
    EXPECT_EQ(f->glyph(U'V')->page, 1);
    EXPECT_EQ(f->glyph(U'Z'), nullptr);
    EXPECT_EQ(f->kerningAmount(U'A', U'V'), -2);
    // Kerning belongs to an ordered pair: A before V moves by -2, while V before A has no entry
    // and gives 0.
    EXPECT_EQ(f->kerningAmount(U'V', U'A'), 0);
}

TEST(BitmapFontParse, AcceptsWindowsLineEnds) {
    std::string text = kSmallFont;
    // After the replacement "\r" is at p and "\n" at p + 1, so the search goes on at p + 2. A step
    // of one would find the same "\n" again and never end.
    for (std::size_t p = 0; (p = text.find('\n', p)) != std::string::npos; p += 2) text.replace(p, 1, "\r\n");
    std::string error;
    auto f = BitmapFont::parse(text, error);
    ASSERT_TRUE(f) << error;
    // The file name is the last value on its line, right where a leftover "\r" would show up.
    EXPECT_EQ(f->pages[1], "p1.png");
    EXPECT_EQ(f->glyph(U'A')->page, 0);
}

// The name becomes part of the test name, so it must be unique and free of spaces. errorPart is
// only a fragment of the expected message, which leaves the rest of the wording free to change.
struct BrokenCase {
    const char* name;
    std::string text;
    const char* errorPart;
};

// Test names show the case name, not the bytes of the case.
void PrintTo(const BrokenCase& c, std::ostream* os) { *os << c.name; }

class BitmapFontBroken : public ::testing::TestWithParam<BrokenCase> {};

// A rejected text has to give both a null font and a message that names the cause.
TEST_P(BitmapFontBroken, IsRejectedWithAReason) {
    std::string error;
    EXPECT_EQ(BitmapFont::parse(GetParam().text, error), nullptr);
    EXPECT_NE(error.find(GetParam().errorPart), std::string::npos) << error;
}

// Some cases break more than one rule and so fix which reason wins. The empty text lacks both
// common and page but must report "no common", and "lineHeight=ten" must be reported ahead of the
// page that is missing too. CharOnMissingPage asks for page 3 where only page 0 is defined.
INSTANTIATE_TEST_SUITE_P(
    Cases, BitmapFontBroken,
    ::testing::Values(
        BrokenCase{"Empty", "", "no common"},
        BrokenCase{"NoPage", "common lineHeight=10 base=8\n", "no page"},
        BrokenCase{"ZeroLineHeight", "common lineHeight=0\npage id=0 file=\"a.png\"\n", "lineHeight"},
        BrokenCase{"TextForNumber", "common lineHeight=ten\n", "lineHeight"},
        BrokenCase{"CharWithoutWidth", "common lineHeight=10\npage id=0 file=\"a.png\"\nchar id=65 x=0 y=0 height=3\n", "bad char"},
        BrokenCase{"CharOnMissingPage", "common lineHeight=10\npage id=0 file=\"a.png\"\nchar id=65 x=0 y=0 width=1 height=1 page=3\n", "missing page"},
        BrokenCase{"PageWithoutFile", "common lineHeight=10\npage id=0\n", "bad page"}),
    [](const auto& info) { return std::string(info.param.name); });

class BitmapLabelTest : public RenderTest {};

// The expected numbers are taken from the parsed fixture, not written out here, so the font can be
// replaced as long as it still has A and V.
TEST_F(BitmapLabelTest, LaysOutAdvancesAndKerningInPoints) {
    std::string error;
    std::string text;
    ASSERT_TRUE(FileUtils::get()->readFile(rendertest::fixture("fonts/digits.fnt"), text));
    auto font = BitmapFont::parse(text, error);
    ASSERT_TRUE(font) << error;
    const auto* a = font->glyph(U'A');
    const auto* v = font->glyph(U'V');
    ASSERT_TRUE(a && v);

    for (float scale : {1.0f, 2.0f}) {
        // Set before the label is created, so its layout is worked out at this scale.
        setContentScale(scale);
        BitmapLabel* av = BitmapLabel::create("AV", "fonts/digits.fnt");
        // Font units are divided by the content scale to give points. With advances of 11 and 10
        // and a kerning of -2, the width would be 19 points at scale 1 and 9.5 at scale 2.
        float expected = static_cast<float>(a->xadvance + font->kerningAmount(U'A', U'V') + v->xadvance) / scale;
        EXPECT_FLOAT_EQ(av->getContentSize().width, expected) << "scale " << scale;
        EXPECT_FLOAT_EQ(av->getContentSize().height, static_cast<float>(font->lineHeight) / scale);
        ASSERT_EQ(av->getQuadCount(), 2u);
        // The second glyph starts after the first's advance, moved in by the kerning.
        EXPECT_FLOAT_EQ(av->getQuadRect(1).minX(),
                        static_cast<float>(a->xadvance + font->kerningAmount(U'A', U'V') + v->xoffset) / scale);
        EXPECT_FLOAT_EQ(av->getQuadRect(0).size.width, static_cast<float>(a->width) / scale);

        // The newline makes no quad, so quad 0 is the A of the first line and quad 1 the A of the
        // second. The widest line sets the width, which is why it equals that of "AV" alone.
        BitmapLabel* two = BitmapLabel::create("A\nAV", "fonts/digits.fnt");
        EXPECT_FLOAT_EQ(two->getContentSize().height, 2.0f * static_cast<float>(font->lineHeight) / scale);
        EXPECT_FLOAT_EQ(two->getContentSize().width, expected);
        // First line above the second.
        EXPECT_GT(two->getQuadRect(0).minY(), two->getQuadRect(1).minY());
    }
}

TEST_F(BitmapLabelTest, UnknownCharactersAreSkipped) {
    BitmapLabel* l = BitmapLabel::create("a1", "fonts/digits.fnt");  // no lower case in the font
    // Equal widths show that the skipped letter leaves no gap either.
    BitmapLabel* one = BitmapLabel::create("1", "fonts/digits.fnt");
    EXPECT_EQ(l->getQuadCount(), 1u);
    EXPECT_FLOAT_EQ(l->getContentSize().width, one->getContentSize().width);
}

TEST_F(BitmapLabelTest, DrawsTintedGlyphs) {
    makeFrame(200, 80);
    BitmapLabel* l = BitmapLabel::create("88", "fonts/digits.fnt");
    l->setColor(Color3{255, 0, 0});
    // The middle of the 200 by 80 frame. The label is centred on its position, so its ink should
    // reach half its width to either side.
    l->setPosition(100, 40);
    render(l);
    // Lower than the default of 96, so dimmer pixels at the glyph edges count as well.
    Span cols = inkColumns(60);
    ASSERT_FALSE(cols.empty());
    float w = l->getContentSize().width;
    // The slack of 4 pixels allows for the blank space between a glyph's ink and its advance.
    EXPECT_NEAR(cols.min, 100 - w / 2, 4);
    EXPECT_NEAR(cols.max, 100 + w / 2, 4);
    // Tinted red: wherever there is ink, green and blue stay dark.
    for (int x = 0; x < width; ++x)
        for (int y = 0; y < height; ++y) {
            Color4 c = at(x, y);
            EXPECT_LE(c.g, 20);
            EXPECT_LE(c.b, 20);
        }
}

TEST_F(BitmapLabelTest, BrokenOrMissingFileGivesEmptyLabelAndOneLine) {
    qvtest::TempDir dir;
    {
        // The unnamed stream closes at the end of the statement, so the file is complete before
        // the label reads it. The text has a char line but no common line, which makes parsing
        // fail.
        std::ofstream(dir.file("broken.fnt")) << "info face=\"x\"\nchar id=65\n";
    }
    FileUtils::get()->addSearchPathFront(dir.path());
    struct Case {
        const char* file;
        const char* logPart;
    };
    // The first file is found but can't be parsed, the second isn't there at all. Callers get the
    // same result for both: a label that is not null, has no size and draws nothing.
    for (Case c : {Case{"broken.fnt", "broken.fnt"}, Case{"fonts/absent.fnt", "fonts/absent.fnt"}}) {
        // Starts the count afresh, so the "one line" check holds for each file by itself.
        logs.clear();
        BitmapLabel* l = BitmapLabel::create("123", c.file);
        ASSERT_NE(l, nullptr);
        EXPECT_EQ(l->getQuadCount(), 0u);
        EXPECT_EQ(l->getContentSize(), Size());
        EXPECT_EQ(logs.size(), 1u) << c.file;
        EXPECT_EQ(logCount(c.logPart), 1) << c.file;
    }
}

TEST_F(BitmapLabelTest, MissingPagePictureLogsItAndDrawsNothing) {
    qvtest::TempDir dir;
    {
        // The font text itself is valid; only the picture it names doesn't exist.
        std::ofstream(dir.file("nopage.fnt")) << "common lineHeight=10 base=8\npage id=0 file=\"gone.png\"\n"
                                                 "char id=65 x=0 y=0 width=4 height=4 xadvance=5 page=0\n";
    }
    FileUtils::get()->addSearchPathFront(dir.path());
    BitmapLabel* l = BitmapLabel::create("AA", "nopage.fnt");
    EXPECT_EQ(l->getQuadCount(), 0u);
    // The layout still works from the metrics: two advances of 5 give a width of 10, although
    // there are no quads.
    EXPECT_FLOAT_EQ(l->getContentSize().width, 10);
    // Both letters need the same page, yet its absence is logged once, not once per glyph.
    EXPECT_EQ(logs.size(), 1u);
    EXPECT_EQ(logCount("gone.png"), 1);
}

}  // namespace
