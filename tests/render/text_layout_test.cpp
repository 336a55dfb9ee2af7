// Line breaking, with a fixed-advance measure so the expected lines can be worked out by hand.

#include <gtest/gtest.h>

#include <ostream>

#include "render/TextLayout.h"

namespace {

using kite::wrapText;

// Every character (code point) is 10 units wide.
float tenPerChar(const std::string& s) {
    float n = 0;
    for (std::size_t i = 0; i < s.size();) {
        kite::utf8Next(s, i);
        n += 10;
    }
    return n;
}

// The text with every "_" turned into U+00A0 (no-break space).
std::string nb(std::string s) {
    for (std::size_t p = s.find('_'); p != std::string::npos; p = s.find('_', p + 2)) s.replace(p, 1, "\xC2\xA0");
    return s;
}

struct WrapCase {
    const char* name;
    std::string text;
    float width;
    std::vector<std::string> lines;
};

// Test names show the case name, not the bytes of the case.
void PrintTo(const WrapCase& c, std::ostream* os) { *os << c.name; }

class WrapText : public ::testing::TestWithParam<WrapCase> {};

TEST_P(WrapText, BreaksAsExpected) {
    const WrapCase& c = GetParam();
    EXPECT_EQ(wrapText(c.text, c.width, tenPerChar), c.lines);
    // Every line fits, except a lone character in a box narrower than it.
    if (c.width > 0) {
        for (const std::string& l : wrapText(c.text, c.width, tenPerChar))
            EXPECT_TRUE(tenPerChar(l) <= c.width || tenPerChar(l) == 10) << l;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WrapText,
    ::testing::Values(
        WrapCase{"NoWidthKeepsOneLine", "one two three", 0, {"one two three"}},
        WrapCase{"NewlinesAlwaysBreak", "one\ntwo", 0, {"one", "two"}},
        WrapCase{"FitsExactly", "one two", 70, {"one two"}},
        WrapCase{"WrapsAtSpaces", "one two three four", 90, {"one two", "three", "four"}},
        WrapCase{"GreedyFill", "a b c d e f", 50, {"a b c", "d e f"}},
        WrapCase{"LongWordBrokenByCharacters", "abcdefghij", 40, {"abcd", "efgh", "ij"}},
        WrapCase{"LongWordBetweenShortOnes", "ab abcdefgh cd", 50, {"ab", "abcde", "fgh", "cd"}},
        WrapCase{"NewlineInsideWrappedText", "one two\nthree four", 90, {"one two", "three", "four"}},
        WrapCase{"EmptyParagraphKept", "one\n\ntwo", 100, {"one", "", "two"}},
        WrapCase{"MultibyteCharactersStayWhole", "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9", 20, {"\xC3\xA9\xC3\xA9", "\xC3\xA9\xC3\xA9"}},
        WrapCase{"NarrowerThanOneCharacterStillProgresses", "abc", 5, {"a", "b", "c"}},
        // nb(): "_" stands for U+00A0, the no-break space the question banks put in expressions.
        WrapCase{"NoBreakSpaceKeepsExpressionTogether", nb("is 13_+_?_=_49"), 110,
                 {"is", "13 + ? = 49"}},
        WrapCase{"NoBreakSpaceBeforeLastWord", nb("4 more than_1?"), 110, {"4 more", "than 1?"}},
        WrapCase{"NoBreakSpaceDrawnAsSpaceWhenNothingWraps", nb("a_b c"), 0, {"a b c"}},
        WrapCase{"NoBreakSpaceDrawnAsSpaceOnFittingLine", nb("x a_b"), 100, {"x a b"}},
        WrapCase{"TooWideGroupBreaksAtItsNoBreakSpaces", nb("ab 1_+_22_=_23"), 60,
                 {"ab 1 +", "22 =", "23"}},
        WrapCase{"TooWideGroupWordStillBrokenByCharacters", nb("abcdefg_h"), 40, {"abcd", "efg", "h"}},
        WrapCase{"DoubleNoBreakSpaceKeepsBothGaps", nb("a__b c"), 50, {"a  b", "c"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Utf8, DecodesAndRecoversFromBadBytes) {
    std::string s = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\xFFz\xE2\x82";
    std::vector<char32_t> got;
    for (std::size_t i = 0; i < s.size();) got.push_back(kite::utf8Next(s, i));
    std::vector<char32_t> want = {U'a', 0xE9, 0x20AC, 0x1F600, 0xFFFD, U'z', 0xFFFD};
    EXPECT_EQ(got, want);
}

}  // namespace
