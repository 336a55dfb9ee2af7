// TrueType labels: metrics, wrapping, alignment (seen in rendered pixels), colour, fonts.

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

#include "core/Director.h"
#include "render/Label.h"
#include "render/RenderTest.h"
#include "services/FileUtils.h"
#include "support/TempDir.h"

#include <fstream>

namespace {

using namespace kite;
using rendertest::RenderTest;

// Nearly all the metric checks compare labels made with this one font, so they test ratios and
// limits instead of exact glyph widths.
constexpr const char* kFont = "fonts/DejaVuSans.ttf";

class LabelTest : public RenderTest {};

TEST_F(LabelTest, WidthGrowsWithTextAndHeightIsOneLine) {
    float previous = 0, lineHeight = 0;
    // Each string extends the one before it, so the width must rise strictly at each step;
    // starting previous at 0 also makes the first label prove that it has a width at all.
    for (const char* s : {"i", "ii", "iiW", "iiWW", "iiWW iiWW"}) {
        Label* l = Label::create(s, kFont, 24);
        Size sz = l->getContentSize();
        EXPECT_GT(sz.width, previous) << s;
        previous = sz.width;
        // Zero stands for "not measured yet": the lone "i" sets the height, and the later strings
        // with a capital W must match it, so line height cannot depend on which glyphs a line
        // holds.
        if (lineHeight == 0) lineHeight = sz.height;
        EXPECT_FLOAT_EQ(sz.height, lineHeight) << s;
        EXPECT_EQ(l->getLineCount(), 1);
    }
    // A 24-point font's line is a little taller than 24 points, never several lines.
    EXPECT_GT(lineHeight, 24);
    // Two lines would take more than 48 points, so a limit of 36 rules out a second line being
    // counted.
    EXPECT_LT(lineHeight, 36);
}

TEST_F(LabelTest, BiggerFontIsBigger) {
    Label* small = Label::create("Size", kFont, 20);
    Label* big = Label::create("Size", kFont, 40);
    // Doubling the font size only roughly doubles the measured size, hence the tolerance of 3
    // points.
    EXPECT_NEAR(big->getContentSize().width, 2 * small->getContentSize().width, 3);
    EXPECT_NEAR(big->getContentSize().height, 2 * small->getContentSize().height, 3);
    // After shrinking, the comparison is exact: the same text, font and size must measure the same
    // whether the label began at that size or was changed to it.
    big->setFontSize(20);
    EXPECT_EQ(big->getContentSize(), small->getContentSize());
}

TEST_F(LabelTest, NewlinesMakeLines) {
    Label* one = Label::create("one", kFont, 20);
    Label* three = Label::create("one\ntwo\nthree", kFont, 20);
    EXPECT_EQ(three->getLineCount(), 3);
    // The heights add up with no extra gap between lines, so three lines are exactly three times
    // one.
    EXPECT_FLOAT_EQ(three->getContentSize().height, 3 * one->getContentSize().height);
}

TEST_F(LabelTest, WrapsInsideItsBox) {
    const std::string text = "the quick brown fox jumps over the lazy dog";
    Label* free = Label::create(text, kFont, 20);
    Label* boxed = Label::create(text, kFont, 20, Size(150, 200), HAlign::Left);
    // Proves that the text really needs wrapping; if it fitted in 150 points unwrapped, the checks
    // on the boxed label would say little.
    EXPECT_GT(free->getContentSize().width, 150);
    EXPECT_GE(boxed->getLineCount(), 3);
    // With both dimensions given, the content size is the box itself, not the area the wrapped
    // text takes up.
    EXPECT_EQ(boxed->getContentSize(), Size(150, 200));
    // Every wrapped line fits the box: measured one by one with the same font.
    Label* probe = Label::create("", kFont, 20);
    for (std::string word : {"the quick", "brown fox", "jumps over", "the lazy dog"}) {
        probe->setString(word);
        EXPECT_LE(probe->getContentSize().width, 150) << word;
    }
    // A single word longer than the box is broken between characters.
    Label* word = Label::create("Supercalifragilisticexpialidocious", kFont, 20, Size(100, 0), HAlign::Left);
    EXPECT_GE(word->getLineCount(), 3);
    EXPECT_FLOAT_EQ(word->getContentSize().width, 100);
    // A box height of 0 leaves the height to the text: line count times line height. The probe
    // still holds "the lazy dog" from the loop, a single line at the same font size, so its height
    // is the unit here.
    EXPECT_FLOAT_EQ(word->getContentSize().height, static_cast<float>(word->getLineCount()) * probe->getContentSize().height);
}

TEST_F(LabelTest, EmptyTextHasLineHeightOrItsBox) {
    Label* x = Label::create("x", kFont, 30);
    Label* empty = Label::create("", kFont, 30);
    // Empty text has no width but keeps the height of a line, taken here from a label with one
    // letter.
    EXPECT_EQ(empty->getContentSize(), Size(0, x->getContentSize().height));
    EXPECT_EQ(empty->getTexture(), nullptr);
    Label* boxed = Label::create("", kFont, 30, Size(120, 60), HAlign::Center);
    EXPECT_EQ(boxed->getContentSize(), Size(120, 60));
    // Goes from empty to text and back on the same label, so the texture must be both created and
    // dropped again while the box keeps its size.
    boxed->setString("now text");
    EXPECT_NE(boxed->getTexture(), nullptr);
    boxed->setString("");
    EXPECT_EQ(boxed->getTexture(), nullptr);
    EXPECT_EQ(boxed->getContentSize(), Size(120, 60));
}

TEST_F(LabelTest, SizeInPointsIsTheSameAtEveryContentScaleButPixelsFollowIt) {
    setContentScale(1);
    Label* one = Label::create("Same size", kFont, 24);
    Size points1 = one->getContentSize();
    // The scale 1 figures are read before the scale changes, because they are the baseline for the
    // second label.
    int pixels1 = one->getTexture()->getPixelsWide();
    setContentScale(2);
    Label* two = Label::create("Same size", kFont, 24);
    EXPECT_NEAR(two->getContentSize().width, points1.width, 2);
    EXPECT_NEAR(two->getContentSize().height, points1.height, 1);
    // Rendered at twice the pixel size, so it stays sharp on a 2x screen.
    EXPECT_NEAR(two->getTexture()->getPixelsWide(), 2 * pixels1, 4);
}

TEST_F(LabelTest, ChangesRenderAgain) {
    // Texture identity is the evidence in this test: the same pointer means nothing was rendered
    // again, a different one means the change produced a new picture. Each step stores the current
    // pointer before making the next change.
    Label* l = Label::create("abc", kFont, 20);
    Texture* first = l->getTexture();
    float w = l->getContentSize().width;
    l->setString("abc");  // unchanged: nothing to do
    EXPECT_EQ(l->getTexture(), first);
    l->setString("abcdef");
    EXPECT_NE(l->getTexture(), first);
    EXPECT_GT(l->getContentSize().width, w);
    Texture* second = l->getTexture();
    l->setColor(Color3{255, 0, 0});
    EXPECT_NE(l->getTexture(), second);
    EXPECT_EQ(l->getColor(), (Color3{255, 0, 0}));
    Texture* third = l->getTexture();
    // Six letters at 20 points do not fit in 40, so the new width must force a wrap; the height of
    // 0 sets no fixed height.
    l->setDimensions(Size(40, 0));
    EXPECT_NE(l->getTexture(), third);
    EXPECT_GT(l->getLineCount(), 1);
}

// Labels are drawn one after another into one buffer: a label without ink shows none of
// the label drawn before it, and a label sharing another's picture draws what it draws.
TEST_F(LabelTest, EachLabelDrawsOnlyItsOwnTextAndASharingLabelDrawsTheSame) {
    makeFrame(200, 60);
    Label* before = Label::create("WWWW", kFont, 40);
    before->setPosition(100, 30);
    render(before);
    // Without ink from the first label, the empty frame expected after the blank one would prove
    // nothing.
    ASSERT_FALSE(inkColumns().empty());
    // Spaces make a string that is not empty yet leaves no ink, so leftovers from the previous
    // label would show up here.
    Label* blank = Label::create("   ", kFont, 40);
    blank->setPosition(100, 30);
    render(blank);
    EXPECT_TRUE(inkColumns().empty()) << "ink of the label drawn before";

    Label* original = Label::create("Row 17", kFont, 28);
    original->setPosition(100, 30);
    render(original);
    // The pixels are copied because the next render replaces what at() returns. They are stored
    // row by row, so pixel (x, y) sits at y * width + x, the same order in which i counts below.
    std::vector<Color4> drawn;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) drawn.push_back(at(x, y));
    Label* shared = Label::createSharing("Row 17", kFont, 28, original->getTexture());
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(shared->getTexture(), original->getTexture());
    EXPECT_EQ(shared->getContentSize(), original->getContentSize());
    shared->setPosition(100, 30);
    render(shared);
    // Differences are counted rather than expected one by one, so a mismatch gives a single
    // failure instead of up to 12,000.
    std::size_t differ = 0;
    for (int y = 0, i = 0; y < height; ++y)
        for (int x = 0; x < width; ++x, ++i) differ += !(at(x, y) == drawn[static_cast<std::size_t>(i)]);
    EXPECT_EQ(differ, 0u);
    // New text must give the sharing label a texture of its own rather than leave it on the
    // original's.
    shared->setString("Row 18");
    EXPECT_NE(shared->getTexture(), original->getTexture());
    EXPECT_EQ(shared->getString(), "Row 18");
    EXPECT_EQ(Label::createSharing("Row 17", kFont, 28, nullptr), nullptr);
}

// One alignment pair and the name its test is shown under. The cases cover five of the nine
// combinations, with each horizontal and each vertical value used at least once.
struct AlignCase {
    const char* name;
    HAlign h;
    VAlign v;
};

// Test names show the case name, not the bytes of the case.
void PrintTo(const AlignCase& c, std::ostream* os) { *os << c.name; }

class LabelAlignment : public RenderTest, public ::testing::WithParamInterface<AlignCase> {};

// A short word in a 300 × 150 box at the bottom-left corner of the frame: the ink's place
// in the box follows the alignment.
TEST_P(LabelAlignment, MovesTheInk) {
    // Frame and box have the same size, and the anchor and position at (0, 0) lay one over the
    // other, so gaps measured to the frame's edges are also the gaps inside the box.
    makeFrame(300, 150);
    Label* l = Label::create("Mid", kFont, 30, Size(300, 150), GetParam().h, GetParam().v);
    l->setAnchorPoint(Vec2(0, 0));
    l->setPosition(0, 0);
    render(l);
    Span cols = inkColumns(), rows = inkRows();
    ASSERT_FALSE(cols.empty());
    Label* probe = Label::create("Mid", kFont, 30);
    // Both ends are inclusive: ink from column 10 to column 60 is 51 columns wide.
    float inkW = static_cast<float>(cols.max - cols.min + 1);
    EXPECT_LE(inkW, probe->getContentSize().width + 1);
    // Both gaps count empty columns. The last column is width - 1 = 299, so ink ending at 290
    // leaves 9 on the right.
    float left = static_cast<float>(cols.min), right = static_cast<float>(width - 1 - cols.max);
    switch (GetParam().h) {
        case HAlign::Left: EXPECT_LT(left, 6); EXPECT_GT(right, 150); break;
        case HAlign::Center: EXPECT_NEAR(left, right, 6); break;
        case HAlign::Right: EXPECT_LT(right, 6); EXPECT_GT(left, 150); break;
    }
    // Row 0 is the bottom of the frame, so the lowest ink row is itself the gap below.
    float below = static_cast<float>(rows.min), above = static_cast<float>(height - 1 - rows.max);
    // The vertical limits are looser than the horizontal ones because ink does not fill its line:
    // "Mid" has no descenders, which leaves space under the letters even at the bottom.
    switch (GetParam().v) {
        case VAlign::Top: EXPECT_LT(above, 12); EXPECT_GT(below, 80); break;
        case VAlign::Center: EXPECT_NEAR(below, above, 12); break;
        case VAlign::Bottom: EXPECT_LT(below, 12); EXPECT_GT(above, 80); break;
    }
}

// The last argument turns each case's name into the test's suffix. GoogleTest wants these unique
// and free of spaces and punctuation, which a new case must respect.
INSTANTIATE_TEST_SUITE_P(Cases, LabelAlignment,
                         ::testing::Values(AlignCase{"LeftTop", HAlign::Left, VAlign::Top},
                                           AlignCase{"CenterCenter", HAlign::Center, VAlign::Center},
                                           AlignCase{"RightBottom", HAlign::Right, VAlign::Bottom},
                                           AlignCase{"LeftBottom", HAlign::Left, VAlign::Bottom},
                                           AlignCase{"RightTop", HAlign::Right, VAlign::Top}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(LabelTest, CentredLinesOfDifferentWidthsShareACentre) {
    makeFrame(300, 120);
    // The wide first line makes centring visible: lines merely starting at the same left edge
    // would put the narrow "ii" far from the middle.
    Label* l = Label::create("WWWWWW\nii", kFont, 30, Size(300, 120), HAlign::Center, VAlign::Center);
    l->setAnchorPoint(Vec2(0, 0));
    render(l);
    // Ink of the lower line (ii) alone: rows of the bottom half.
    int minX = width, maxX = -1;
    for (int y = 0; y < height / 2; ++y)
        for (int x = 0; x < width; ++x)
            if (at(x, y).r > 96) { minX = std::min(minX, x); maxX = std::max(maxX, x); }
    // maxX is still -1 if no pixel passed the threshold, which would make the centre below
    // meaningless.
    ASSERT_GE(maxX, 0);
    EXPECT_NEAR((minX + maxX) / 2.0, width / 2.0, 4);
    // Guards the measurement itself: ink from the row of W's would spread much wider than 40
    // pixels.
    EXPECT_LT(maxX - minX, 40);
}

TEST_F(LabelTest, DrawsInItsColourAndOpacity) {
    makeFrame(200, 60);
    Label* l = Label::create("HHHH", kFont, 40);
    l->setPosition(100, 30);
    l->setColor(Color3{0, 255, 0});
    render(l);
    Span cols = inkColumns();
    ASSERT_FALSE(cols.empty());
    // The bar of the first H is solid: find the brightest pixel, it is pure green.
    Color4 best{0, 0, 0, 0};
    for (int x = 0; x < width; ++x)
        for (int y = 0; y < height; ++y)
            if (at(x, y).g > best.g) best = at(x, y);
    EXPECT_EQ(best.g, 255);
    EXPECT_LE(best.r, 2);
    EXPECT_LE(best.b, 2);
    // Full green at opacity 128 gives 255 * 128 / 255 = 128; the tolerance of 3 allows for
    // rounding.
    l->setOpacity(128);
    render(l);
    int brightest = 0;
    for (int x = 0; x < width; ++x)
        for (int y = 0; y < height; ++y) brightest = std::max<int>(brightest, at(x, y).g);
    EXPECT_NEAR(brightest, 128, 3);
}

TEST_F(LabelTest, SystemFontNamesUseTheMapOrTheDesktopFonts) {
    // The mapping is in place before the label is created, so the name leads to the same font file
    // as byFile: equal sizes and nothing logged.
    Label::mapSystemFont("Helvetica", kFont);
    Label* mapped = Label::create("Mapped", "Helvetica", 22);
    Label* byFile = Label::create("Mapped", kFont, 22);
    EXPECT_EQ(mapped->getContentSize(), byFile->getContentSize());
    EXPECT_EQ(logs.size(), 0u);

    // A name with no mapping still has to give a visible label, at the price of one log line
    // naming the font.
    Label* unmapped = Label::create("Fallback", "Unmapped-Sans-Name", 22);
    EXPECT_NE(unmapped->getTexture(), nullptr);
    EXPECT_GT(unmapped->getContentSize().width, 0);
    EXPECT_EQ(logCount("Unmapped-Sans-Name"), 1);
    Label::create("Again", "Unmapped-Sans-Name", 22);  // reported once only
    EXPECT_EQ(logCount("Unmapped-Sans-Name"), 1);
}

TEST_F(LabelTest, MissingFontGivesEmptyLabelAndOneLine) {
    Label* l = Label::create("text", "fonts/NoSuchFont.ttf", 20);
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->getTexture(), nullptr);
    // Unlike empty text in a working font, which keeps a line's height, a label without a font has
    // no line to measure and is zero in both directions.
    EXPECT_EQ(l->getContentSize(), Size());
    // The total and the count by name work together: exactly one line was logged, and it is the
    // one that names the font.
    EXPECT_EQ(logs.size(), 1u);
    EXPECT_EQ(logCount("fonts/NoSuchFont.ttf"), 1);
    l->setString("more text");  // already reported
    EXPECT_EQ(logs.size(), 1u);

    Label* boxed = Label::create("text", "fonts/NoSuchFont.ttf", 20, Size(50, 40), HAlign::Left);
    // A given box does not depend on the font, so it still sets the size.
    EXPECT_EQ(boxed->getContentSize(), Size(50, 40));

    qvtest::TempDir dir;
    { std::ofstream(dir.file("broken.ttf")) << "not a font at all"; }
    // Lets the bare name "broken.ttf" be found in the temporary directory, so the test covers a
    // file that exists but cannot be read as a font, not another missing one.
    FileUtils::get()->addSearchPathFront(dir.path());
    // Drops the lines logged for the missing font, so the count of 1 below belongs to the broken
    // file alone.
    logs.clear();
    Label* broken = Label::create("text", "broken.ttf", 20);
    EXPECT_EQ(broken->getTexture(), nullptr);
    EXPECT_EQ(logs.size(), 1u);
    EXPECT_EQ(logCount("broken.ttf"), 1);
}

}  // namespace
