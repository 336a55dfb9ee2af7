/*
 * Feeds property-list text to parsePlist and checks the PlistValue tree or the error text that
 * comes back. The accepting tests cover the value types, the converting readers, duplicate keys
 * and a root without a plist element. The rejecting tests run one shared body over a table of
 * malformed documents, and a last test pins the line number in the message. Each test parses its
 * own text into its own value, so they share no state and can run in any order.
 */
#include "widgets/PropertyList.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using kite::PlistValue;
using kite::parsePlist;

namespace {

std::string wrap(const std::string& body) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
           "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
           "<plist version=\"1.0\">\n" +
           body + "\n</plist>\n";
}

// Opening and closing tags balance, so depth is the only reason for the parser to refuse the
// result.
std::string nestedArrays(int depth) {
    std::string s;
    for (int i = 0; i < depth; ++i) s += "<array>";
    for (int i = 0; i < depth; ++i) s += "</array>";
    return s;
}

}  // namespace

TEST(PropertyList, ReadsEveryValueType) {
    const std::string xml = wrap(R"(<dict>
  <key>name</key><string>star &amp; &lt;spark&gt; &#233;&#x65E5;</string>
  <key>count</key><integer>-42</integer>
  <key>big</key><integer>9000000000</integer>
  <key>ratio</key><real> 0.25 </real>
  <key>exp</key><real>-1.5e2</real>
  <key>yes</key><true/>
  <key>no</key><false/>
  <key>empty</key><string/>
  <!-- a comment between members -->
  <key>list</key><array><integer>1</integer><real>2.5</real><string>three</string><array/></array>
  <key>nested</key><dict><key>inner</key><dict><key>deep</key><true></true></dict></dict>
  <key>cdata</key><string><![CDATA[a < b]]></string>
</dict>)");
    PlistValue v;
    std::string err;
    ASSERT_TRUE(parsePlist(xml, v, &err)) << err;
    ASSERT_TRUE(v.isDict());
    // Eleven keys; the comment between the members must not count as one.
    EXPECT_EQ(v.size(), 11u);
    EXPECT_EQ(v["name"].type(), PlistValue::Type::String);
    // The character references come out as UTF-8: &#233; is the two bytes C3 A9 and &#x65E5; the
    // three bytes E6 97 A5.
    EXPECT_EQ(v["name"].asString(), "star & <spark> \xC3\xA9\xE6\x97\xA5");
    EXPECT_EQ(v["count"].type(), PlistValue::Type::Integer);
    EXPECT_EQ(v["count"].asInt(), -42);
    // Above 2147483647, so a reader that goes through 32 bits would fail here.
    EXPECT_EQ(v["big"].asInt(), 9000000000LL);
    EXPECT_EQ(v["ratio"].type(), PlistValue::Type::Real);
    EXPECT_DOUBLE_EQ(v["ratio"].asDouble(), 0.25);
    EXPECT_DOUBLE_EQ(v["exp"].asDouble(), -150.0);
    EXPECT_EQ(v["yes"].type(), PlistValue::Type::Bool);
    EXPECT_TRUE(v["yes"].asBool());
    // The fallback is true, so false can only come from the stored value, not from a failed read.
    EXPECT_FALSE(v["no"].asBool(true));
    EXPECT_EQ(v["empty"].type(), PlistValue::Type::String);
    EXPECT_EQ(v["empty"].asString(), "");

    const auto& list = v["list"].items();
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(list[0].asInt(), 1);
    EXPECT_DOUBLE_EQ(list[1].asDouble(), 2.5);
    EXPECT_EQ(list[2].asString(), "three");
    EXPECT_TRUE(list[3].isArray());
    EXPECT_EQ(list[3].size(), 0u);

    // The innermost value is written as an open and close pair, which must read the same as the
    // short <true/>.
    EXPECT_TRUE(v["nested"]["inner"]["deep"].asBool());
    EXPECT_EQ(v["cdata"].asString(), "a < b");
}

TEST(PropertyList, LenientReadersConvertAndFallBack) {
    PlistValue v;
    ASSERT_TRUE(parsePlist(wrap("<dict><key>n</key><string>12.5</string><key>i</key><integer>7</integer>"
                                "<key>t</key><string>word</string></dict>"),
                           v));
    EXPECT_DOUBLE_EQ(v["n"].asDouble(), 12.5);  // numeric text
    EXPECT_EQ(v["n"].asInt(), 12);
    EXPECT_DOUBLE_EQ(v["i"].asDouble(), 7.0);  // integer as real
    EXPECT_EQ(v["i"].asString(), "7");
    EXPECT_DOUBLE_EQ(v["t"].asDouble(-3), -3);  // not a number: fallback
    EXPECT_TRUE(v["missing"].isNull());
    EXPECT_TRUE(v["missing"]["deeper"].isNull());  // chained lookups on null stay null
    // Checked after the lookups above, so it also shows that reading an absent key does not insert
    // it, as std::map's operator[] would.
    EXPECT_FALSE(v.has("missing"));
    EXPECT_TRUE(v.has("t"));
    EXPECT_TRUE(v["t"].items().empty());
}

TEST(PropertyList, LastDuplicateKeyWins) {
    PlistValue v;
    ASSERT_TRUE(parsePlist(wrap("<dict><key>a</key><integer>1</integer><key>a</key><integer>2</integer></dict>"), v));
    EXPECT_EQ(v["a"].asInt(), 2);
    EXPECT_EQ(v.size(), 1u);
}

TEST(PropertyList, AcceptsBareRootWithoutPlistElement) {
    PlistValue v;
    ASSERT_TRUE(parsePlist("<dict><key>k</key><real>1</real></dict>", v));
    EXPECT_DOUBLE_EQ(v["k"].asDouble(), 1.0);
}

// The name becomes part of the test's name, so it must be unique and use only letters and digits.
// The last member is a fragment that the error must contain, not the whole message.
struct BadPlist {
    const char* name;
    std::string xml;
    const char* errorPart;
};

class PropertyListRejects : public ::testing::TestWithParam<BadPlist> {};

TEST_P(PropertyListRejects, WithReasonAndNullResult) {
    // Starts as a non-null value, so the null check below proves that a failed parse clears the
    // result.
    PlistValue v = PlistValue::integer(5);
    std::string err;
    EXPECT_FALSE(parsePlist(GetParam().xml, v, &err));
    EXPECT_TRUE(v.isNull());
    EXPECT_NE(err.find(GetParam().errorPart), std::string::npos) << err;
    // Searching backwards from position 0 can only match at the start, which makes this a "begins
    // with" test.
    EXPECT_EQ(err.rfind("line ", 0), 0u) << err;
}

// Some cases fail for a less obvious reason. In unclosedDict the parser meets </plist> where a key
// or </dict> is due; &nbsp; belongs to HTML and is not predefined in XML; D800 is a surrogate, not
// a character; and trailingText adds a second root after a complete document.
INSTANTIATE_TEST_SUITE_P(
    Malformed, PropertyListRejects,
    ::testing::Values(
        BadPlist{"empty", "", "end of the document"},
        BadPlist{"text", "not xml at all", "expected an element"},
        BadPlist{"unclosedDict", wrap("<dict><key>a</key><integer>1</integer>"), "expected"},
        BadPlist{"keyWithoutValue", wrap("<dict><key>a</key></dict>"), "has no value"},
        BadPlist{"valueWithoutKey", wrap("<dict><integer>1</integer></dict>"), "expected <key>"},
        BadPlist{"badInteger", wrap("<dict><key>a</key><integer>12x</integer></dict>"), "bad integer"},
        BadPlist{"badReal", wrap("<dict><key>a</key><real>1.2.3</real></dict>"), "bad real"},
        BadPlist{"emptyReal", wrap("<dict><key>a</key><real/></dict>"), "empty <real>"},
        BadPlist{"unknownElement", wrap("<dict><key>a</key><float>1</float></dict>"), "unknown element"},
        BadPlist{"mismatchedClose", wrap("<array><string>x</array>"), "expected </string>"},
        BadPlist{"unknownEntity", wrap("<string>&nbsp;</string>"), "unknown entity"},
        BadPlist{"badCharRef", wrap("<string>&#xD800;</string>"), "bad character reference"},
        BadPlist{"trailingText", wrap("<true/>") + "<true/>", "after the end"},
        BadPlist{"unterminatedComment", "<!-- forever", "unterminated comment"},
        BadPlist{"tooDeep", nestedArrays(200), "too deep"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PropertyList, ErrorNamesTheLine) {
    PlistValue v;
    std::string err;
    EXPECT_FALSE(parsePlist("<dict>\n<key>a</key>\n<integer>oops</integer>\n</dict>", v, &err));
    EXPECT_EQ(err.rfind("line 3:", 0), 0u) << err;
}
