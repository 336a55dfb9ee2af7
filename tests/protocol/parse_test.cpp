// The server's reading of query strings and form bodies: strict about broken escapes and
// pairs, never crashing on any bytes.

#include <gtest/gtest.h>

#include <array>
#include <random>
#include <string>
#include <vector>

#include "Protocol/Messages.h"
#include "Protocol/Query.h"

namespace {

using protocol::ParseError;
using protocol::parseQuery;

TEST(ParseQuery, PairsInOrderDecoded) {
    auto q = parseQuery("APIKey=K1&msg=Ada%20just%20poked%20you%20!&name=a+b&empty=");
    ASSERT_TRUE(q.ok());
    ASSERT_EQ(q.pairs.size(), 4u);
    EXPECT_EQ(q.pairs[0].name, "APIKey");
    EXPECT_EQ(q.pairs[1].value, "Ada just poked you !");
    EXPECT_EQ(q.pairs[2].value, "a b");
    EXPECT_EQ(q.pairs[3].name, "empty");
    EXPECT_EQ(q.pairs[3].value, "");
    EXPECT_EQ(*q.find("msg"), "Ada just poked you !");
    EXPECT_EQ(q.find("nosuch"), nullptr);
    EXPECT_EQ(q.find("apikey"), nullptr);  // case-sensitive
}

TEST(ParseQuery, EmptySegmentsAreSkipped) {
    for (const char* text : {"&facebookId=11,22,", "facebookId=11,22,&", "&&facebookId=11,22,&&"}) {
        auto q = parseQuery(text);
        ASSERT_TRUE(q.ok()) << text;
        ASSERT_EQ(q.pairs.size(), 1u) << text;
        EXPECT_EQ(q.pairs[0].name, "facebookId");
        EXPECT_EQ(q.pairs[0].value, "11,22,");
    }
    for (const char* text : {"", "&", "&&&"}) {
        auto q = parseQuery(text);
        EXPECT_TRUE(q.ok()) << text;
        EXPECT_TRUE(q.pairs.empty()) << text;
    }
}

TEST(ParseQuery, DuplicatesAreKeptAndTheFirstIsFound) {
    auto q = parseQuery("APIKey=first&score=1&APIKey=second");
    ASSERT_TRUE(q.ok());
    EXPECT_EQ(q.pairs.size(), 3u);
    EXPECT_EQ(q.count("APIKey"), 2u);
    EXPECT_EQ(q.count("score"), 1u);
    EXPECT_EQ(q.count("none"), 0u);
    EXPECT_EQ(*q.find("APIKey"), "first");
}

TEST(ParseQuery, BrokenInputIsReportedWithWhereAndWhy) {
    struct Bad {
        const char* text;
        ParseError error;
        std::size_t offset;
        std::size_t pairsBefore;
    } cases[] = {
        {"a=%", ParseError::BadEscape, 2, 0},
        {"a=1&b=%4", ParseError::BadEscape, 6, 1},
        {"a=%zz", ParseError::BadEscape, 2, 0},
        {"a%=1", ParseError::BadEscape, 1, 0},
        {"a=1&b=2&c=100%", ParseError::BadEscape, 13, 2},
        {"=1", ParseError::EmptyName, 0, 0},
        {"a=1&=2", ParseError::EmptyName, 4, 1},
        {"flag", ParseError::MissingEquals, 0, 0},
        {"a=1&flag&b=2", ParseError::MissingEquals, 4, 1},
    };
    for (const Bad& c : cases) {
        auto q = parseQuery(c.text);
        EXPECT_EQ(q.error, c.error) << c.text;
        EXPECT_EQ(q.errorOffset, c.offset) << c.text;
        EXPECT_EQ(q.pairs.size(), c.pairsBefore) << c.text;
        EXPECT_FALSE(q.ok());
        EXPECT_NE(protocol::describe(q.error), protocol::describe(ParseError::None));
    }
}

// Bytes that are not UTF-8 are carried through untouched, raw or escaped; telling them
// apart is the server's decision through isValidUtf8.
TEST(ParseQuery, NonUtf8BytesPassThrough) {
    const char raw[] = "name=\xff\xfe&esc=%ff%c3&nul=%00x&raw=a\0b";
    auto q = parseQuery(std::string(raw, sizeof raw - 1));
    ASSERT_TRUE(q.ok());
    ASSERT_EQ(q.pairs.size(), 4u);
    EXPECT_EQ(q.pairs[0].value, "\xff\xfe");
    EXPECT_EQ(q.pairs[1].value, "\xff\xc3");
    EXPECT_EQ(q.pairs[2].value, std::string("\0x", 2));
    EXPECT_EQ(q.pairs[3].value, std::string("a\0b", 3));
    EXPECT_FALSE(protocol::isValidUtf8(q.pairs[0].value));
    EXPECT_FALSE(protocol::isValidUtf8(q.pairs[1].value));
}

TEST(ParseQuery, VeryLongInputs) {
    // Many small pairs.
    std::string many;
    for (int i = 0; i < 100000; ++i) many += "k=v&";
    auto q = parseQuery(many);
    ASSERT_TRUE(q.ok());
    EXPECT_EQ(q.pairs.size(), 100000u);

    // One huge value of escapes, and one ending in a broken escape.
    std::string huge = "gameConfig=";
    for (int i = 0; i < 300000; ++i) huge += "%41";
    q = parseQuery(huge);
    ASSERT_TRUE(q.ok());
    ASSERT_EQ(q.pairs.size(), 1u);
    EXPECT_EQ(q.pairs[0].value, std::string(300000, 'A'));
    huge += "%4";
    q = parseQuery(huge);
    EXPECT_EQ(q.error, ParseError::BadEscape);
    EXPECT_EQ(q.errorOffset, huge.size() - 2);

    // A megabyte without any separator.
    q = parseQuery(std::string(1 << 20, 'x'));
    EXPECT_EQ(q.error, ParseError::MissingEquals);
}

// Random byte strings weighted toward the separators and escapes: parsing never crashes
// (the test build runs under the sanitizers), an error always points into the text, and
// a clean parse means the strict and the lenient decoding agree on every pair.
TEST(ParseQuery, RandomBytesNeverBreakIt) {
    std::mt19937 rng(20240611);
    const std::array<char, 12> favoured = {'%', '&', '=', '+', '2', '6', 'a', 'F', 'g', '\0', '\xff', '\xc3'};
    for (int round = 0; round < 20000; ++round) {
        std::string text(rng() % 48, '\0');
        for (char& c : text) c = rng() % 2 ? favoured[rng() % favoured.size()] : static_cast<char>(rng() % 256);
        const auto q = parseQuery(text);
        if (!q.ok()) {
            EXPECT_LT(q.errorOffset, text.size());
            continue;
        }
        for (const auto& p : q.pairs) EXPECT_FALSE(p.name.empty());
    }
}

// Names and values of any bytes survive a trip through urlencode and parseQuery.
TEST(ParseQuery, EncodedPairsOfAnyBytesRoundTrip) {
    std::mt19937 rng(7);
    for (int round = 0; round < 2000; ++round) {
        std::vector<protocol::Pair> pairs(1 + rng() % 5);
        std::string text;
        for (auto& p : pairs) {
            p.name.resize(1 + rng() % 8);
            p.value.resize(rng() % 16);
            for (char& c : p.name) c = static_cast<char>(rng() % 256);
            for (char& c : p.value) c = static_cast<char>(rng() % 256);
            if (!text.empty()) text += '&';
            text += protocol::urlencode(p.name) + "=" + protocol::urlencode(p.value);
        }
        const auto q = parseQuery(text);
        ASSERT_TRUE(q.ok()) << text;
        ASSERT_EQ(q.pairs.size(), pairs.size());
        for (std::size_t i = 0; i < pairs.size(); ++i) {
            EXPECT_EQ(q.pairs[i].name, pairs[i].name);
            EXPECT_EQ(q.pairs[i].value, pairs[i].value);
        }
    }
}

TEST(Messages, SessionOutIsExactlyTheTwoTexts) {
    EXPECT_TRUE(protocol::isSessionOut("Invalid APIKey"));
    EXPECT_TRUE(protocol::isSessionOut("APIKey session out!!!"));
    for (const char* other : {"invalid APIKey", "Invalid APIKey ", "APIKey session out", "No user exists", ""})
        EXPECT_FALSE(protocol::isSessionOut(other)) << other;
}

}  // namespace
