// urlencode, urlDecode and its strict form, strtruncate and the UTF-8 check.

#include <gtest/gtest.h>

#include <string>

#include "Protocol/Query.h"

namespace {

using protocol::urlDecode;
using protocol::urlencode;

struct Case {
    std::string in, out;
};

TEST(UrlEncode, PartCharactersAndUtf8) {
    const Case cases[] = {
        {"", ""},
        {"0123456789", "0123456789"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz", "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"},
        {"~!*()'", "~!*()'"},
        {" ", "%20"},
        {"-", "%2d"},
        {"_", "%5f"},
        {".", "%2e"},
        {"&=/:", "%26%3d%2f%3a"},
        {"+%#?", "%2b%25%23%3f"},
        {"\"{}[],", "%22%7b%7d%5b%5d%2c"},
        {"\xc3\xa9", "%c3%a9"},                  // é, two bytes
        {"\xe2\x82\xac", "%e2%82%ac"},           // €, three bytes
        {"\xf0\x9f\x98\x80", "%f0%9f%98%80"},    // an emoji, four bytes
        {"Zo\xc3\xab!", "Zo%c3%ab!"},
        {std::string("\0\x01\x7f", 3), "%00%01%7f"},
        {"\xff\x80", "%ff%80"},                  // bytes that are not UTF-8 at all
    };
    for (const Case& c : cases) EXPECT_EQ(urlencode(c.in), c.out) << c.in;
}

// Every one of the 256 bytes, against the rule stated independently of the code.
TEST(UrlEncode, EveryByteEitherItselfOrALowerCaseGroup) {
    const std::string plain = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz~!*()'";
    for (int b = 0; b < 256; ++b) {
        const std::string in(1, static_cast<char>(b));
        const std::string out = urlencode(in);
        if (plain.find(static_cast<char>(b)) != std::string::npos) {
            EXPECT_EQ(out, in) << b;
        } else {
            char expected[4];
            std::snprintf(expected, sizeof expected, "%%%02x", b);
            EXPECT_EQ(out, expected) << b;
        }
    }
}

TEST(UrlDecode, EscapesPlusAndBrokenPercents) {
    const Case cases[] = {
        {"%26", "&"},
        {"a%26b", "a&b"},
        {"+", " "},
        {"a+b++c", "a b  c"},
        {"%2b", "+"},       // an encoded plus stays a plus
        {"%2F%2f", "//"},   // either case of hex digit
        {"%", "%"},         // a "%" without two hex digits is kept
        {"100%", "100%"},
        {"%4", "%4"},
        {"%zz", "%zz"},
        {"%4g", "%4g"},
        {"%%41", "%A"},     // the first "%" is kept, the second starts a group
        {"%c3%a9", "\xc3\xa9"},
        {"%00", std::string(1, '\0')},
        {"", ""},
        {"plain", "plain"},
    };
    for (const Case& c : cases) EXPECT_EQ(urlDecode(c.in), c.out) << c.in;
}

// The opponent's game configuration travels encoded and is decoded before parsing.
TEST(UrlDecode, ReversesUrlencodeForEveryByte) {
    std::string all;
    for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
    EXPECT_EQ(urlDecode(urlencode(all)), all);
    const std::string config = R"({"Questions":[{"question":"5 + 3 & 2 = ?","ImagePath":"a_b.png"}]})";
    EXPECT_EQ(urlDecode(urlencode(config)), config);
}

TEST(UrlDecodeStrict, RejectsBrokenPercentsWithTheirOffset) {
    struct Bad {
        std::string in;
        std::size_t offset;
    } bad[] = {{"%", 0}, {"ab%", 2}, {"ab%4", 2}, {"%zz", 0}, {"%4g", 0}, {"x%41%", 4}, {"%%41", 0}};
    for (const Bad& b : bad) {
        std::size_t offset = 999;
        EXPECT_FALSE(protocol::urlDecodeStrict(b.in, &offset).has_value()) << b.in;
        EXPECT_EQ(offset, b.offset) << b.in;
    }
    EXPECT_EQ(protocol::urlDecodeStrict("a%26b+c"), "a&b c");
    EXPECT_EQ(protocol::urlDecodeStrict(""), "");
    EXPECT_FALSE(protocol::urlDecodeStrict("%").has_value());  // no offset asked
}

TEST(StrTruncate, CutsAfterNCharactersOnly) {
    struct T {
        std::string in;
        std::size_t n;
        std::string out;
    } cases[] = {
        {"ABCDEFGHIJKLMNOPQRST", 14, "ABCDEFGHIJKLMN..."},  // 20 characters
        {"ABCDEFGHIJKLMN", 14, "ABCDEFGHIJKLMN"},           // exactly 14: unchanged
        {"ABCDEFGHIJKLMNO", 14, "ABCDEFGHIJKLMN..."},
        {"ABCDEFGHIJKLMNOPQRSTU", 20, "ABCDEFGHIJKLMNOPQRST..."},
        {"ABCDEFGHIJKLMNOPQRST", 20, "ABCDEFGHIJKLMNOPQRST"},
        {"", 14, ""},
        {"", 0, ""},
        {"A", 0, "..."},
        // Characters, not bytes: a name of accented letters is cut between characters.
        {"\xc3\x89\xc3\x89\xc3\x89", 2, "\xc3\x89\xc3\x89..."},
        {"\xc3\x89\xc3\x89\xc3\x89", 3, "\xc3\x89\xc3\x89\xc3\x89"},
        {"a\xf0\x9f\x98\x80" "b", 2, "a\xf0\x9f\x98\x80..."},
        // A stray byte counts as one character.
        {"\xff\xfe\xfd", 2, "\xff\xfe..."},
        {"\xc3", 1, "\xc3"},
        {"\xc3" "ab", 1, "\xc3..."},
    };
    for (const T& c : cases) EXPECT_EQ(protocol::strtruncate(c.in, c.n), c.out) << c.in << " / " << c.n;
}

TEST(Utf8, WellFormedOnly) {
    const std::pair<std::string, bool> cases[] = {
        {"", true},
        {"plain ascii", true},
        {"\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80", true},
        {"\xf4\x8f\xbf\xbf", true},     // U+10FFFF
        {"\xff", false},
        {"\xc3", false},                // truncated
        {"\xc0\xaf", false},            // overlong "/"
        {"\xe0\x80\xaf", false},        // overlong
        {"\xed\xa0\x80", false},        // surrogate
        {"\xf4\x90\x80\x80", false},    // above U+10FFFF
        {"\x80", false},                // lone continuation
        {"\xe2\x82", false},
    };
    for (const auto& [in, valid] : cases) EXPECT_EQ(protocol::isValidUtf8(in), valid) << in;
}

}  // namespace
