/*
 * Pins down parsePlist and the PlistValue tree it fills: what good documents turn into, how the
 * readers convert, and how bad input is refused. Documents are strings in the tests, often given a
 * standard header by wrap, and a parse yields a bool, a value and an error text. Failure has a
 * fixed shape: the value becomes null whatever it held before, and the text starts with a line
 * number. A table lists known mistakes with their reasons, and a sweep over cut and altered
 * documents covers damage the table does not name.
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

// The result is well-formed at any depth above zero, so only the nesting itself can make a parse
// fail. A depth of 2 gives <array><array></array></array>.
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
    // Counts the members of the outer dict only: the comment adds nothing, and the keys inside
    // nested belong to their own dicts.
    EXPECT_EQ(v.size(), 11u);
    EXPECT_EQ(v["name"].type(), PlistValue::Type::String);
    // Numeric references become UTF-8: 233 is U+00E9, two bytes, and hex 65E5 takes three.
    EXPECT_EQ(v["name"].asString(), "star & <spark> \xC3\xA9\xE6\x97\xA5");
    EXPECT_EQ(v["count"].type(), PlistValue::Type::Integer);
    EXPECT_EQ(v["count"].asInt(), -42);
    // Too large for 32 bits, so integers have to be held and returned in 64.
    EXPECT_EQ(v["big"].asInt(), 9000000000LL);
    EXPECT_EQ(v["ratio"].type(), PlistValue::Type::Real);
    // The blanks around the digits in the document are not part of the number.
    EXPECT_DOUBLE_EQ(v["ratio"].asDouble(), 0.25);
    EXPECT_DOUBLE_EQ(v["exp"].asDouble(), -150.0);
    EXPECT_EQ(v["yes"].type(), PlistValue::Type::Bool);
    EXPECT_TRUE(v["yes"].asBool());
    // The argument is the fallback for a value that cannot be read; a stored false must win over
    // it.
    EXPECT_FALSE(v["no"].asBool(true));
    // An empty string element is a real value, distinct from the null that a missing key gives.
    EXPECT_EQ(v["empty"].type(), PlistValue::Type::String);
    EXPECT_EQ(v["empty"].asString(), "");

    const auto& list = v["list"].items();
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(list[0].asInt(), 1);
    EXPECT_DOUBLE_EQ(list[1].asDouble(), 2.5);
    EXPECT_EQ(list[2].asString(), "three");
    EXPECT_TRUE(list[3].isArray());
    EXPECT_EQ(list[3].size(), 0u);

    EXPECT_TRUE(v["nested"]["inner"]["deep"].asBool());
    EXPECT_EQ(v["cdata"].asString(), "a < b");
}

TEST(PropertyList, LenientReadersConvertAndFallBack) {
    PlistValue v;
    ASSERT_TRUE(parsePlist(wrap("<dict><key>n</key><string>12.5</string><key>i</key><integer>7</integer>"
                                "<key>t</key><string>word</string></dict>"),
                           v));
    EXPECT_DOUBLE_EQ(v["n"].asDouble(), 12.5);  // numeric text
    // The fraction is dropped: 12.5 gives 12, not a fallback.
    EXPECT_EQ(v["n"].asInt(), 12);
    EXPECT_DOUBLE_EQ(v["i"].asDouble(), 7.0);  // integer as real
    EXPECT_EQ(v["i"].asString(), "7");
    EXPECT_DOUBLE_EQ(v["t"].asDouble(-3), -3);  // not a number: fallback
    EXPECT_TRUE(v["missing"].isNull());
    EXPECT_TRUE(v["missing"]["deeper"].isNull());  // chained lookups on null stay null
    EXPECT_FALSE(v.has("missing"));
    EXPECT_TRUE(v.has("t"));
    // A value that is no array yields an empty list, so a caller can loop over items without
    // asking for the type first.
    EXPECT_TRUE(v["t"].items().empty());
}

TEST(PropertyList, LastDuplicateKeyWins) {
    PlistValue v;
    ASSERT_TRUE(parsePlist(wrap("<dict><key>a</key><integer>1</integer><key>a</key><integer>2</integer></dict>"), v));
    EXPECT_EQ(v["a"].asInt(), 2);
    // The second value replaces the first, so a repeated key is no error and counts once.
    EXPECT_EQ(v.size(), 1u);
}

TEST(PropertyList, AcceptsBareRootWithoutPlistElement) {
    PlistValue v;
    ASSERT_TRUE(parsePlist("<dict><key>k</key><real>1</real></dict>", v));
    EXPECT_DOUBLE_EQ(v["k"].asDouble(), 1.0);
}

// errorPart is looked for anywhere in the message, which leaves the wording around it free to
// change.
struct BadPlist {
    const char* name;
    std::string xml;
    const char* errorPart;
};

class PropertyListRejects : public ::testing::TestWithParam<BadPlist> {};

TEST_P(PropertyListRejects, WithReasonAndNullResult) {
    // Starts as 5, so a null afterwards shows that the failing parse cleared the value and did not
    // merely leave it alone.
    PlistValue v = PlistValue::integer(5);
    std::string err;
    EXPECT_FALSE(parsePlist(GetParam().xml, v, &err));
    EXPECT_TRUE(v.isNull());
    EXPECT_NE(err.find(GetParam().errorPart), std::string::npos) << err;
    // With start position 0, rfind can match only at the very front, which makes this a
    // starts-with test.
    EXPECT_EQ(err.rfind("line ", 0), 0u) << err;
}

// nulInsideTheDocument passes its length, 6 + 1 + 7 = 14, because a string built from the literal
// alone would end at the NUL. nestedArrays(200) is well-formed XML, so its error comes from the
// depth limit and not from the tags.
INSTANTIATE_TEST_SUITE_P(
    Malformed, PropertyListRejects,
    ::testing::Values(
        // Not well-formed XML: refused by the XML reader.
        BadPlist{"unclosedDict", wrap("<dict><key>a</key><integer>1</integer>"), "tags mismatch"},
        BadPlist{"mismatchedClose", wrap("<array><string>x</array>"), "tags mismatch"},
        BadPlist{"unclosedStartTag", "<dict", "start element tag"},
        BadPlist{"unterminatedCdata", wrap("<string><![CDATA[abc</string>"), "CDATA"},
        BadPlist{"unquotedAttribute", "<plist version=1.0><true/></plist>", "attribute"},
        BadPlist{"unterminatedComment", "<!-- forever", "comment"},
        BadPlist{"nulInsideTheDocument", std::string("<dict>\0</dict>", 14), "tags mismatch"},
        // Well-formed XML that is not a property list.
        BadPlist{"empty", "", "no root element"},
        BadPlist{"text", "not xml at all", "text outside the root element"},
        BadPlist{"trailingText", wrap("<true/>") + "trailing", "text outside the root element"},
        BadPlist{"secondRoot", wrap("<true/>") + "<true/>", "more than one root element"},
        BadPlist{"emptyPlist", "<plist version=\"1.0\"/>", "<plist> holds no value"},
        BadPlist{"twoValuesInPlist", wrap("<true/><false/>"), "more than one value"},
        BadPlist{"keyWithoutValue", wrap("<dict><key>a</key></dict>"), "has no value"},
        BadPlist{"keyAfterKey", wrap("<dict><key>a</key><key>b</key><true/></dict>"), "key 'a' has no value"},
        BadPlist{"valueWithoutKey", wrap("<dict><integer>1</integer></dict>"), "expected <key>"},
        BadPlist{"textInDict", wrap("<dict>stray<key>a</key><true/></dict>"), "text outside a value in <dict>"},
        BadPlist{"textInArray", wrap("<array><true/>stray</array>"), "text outside a value in <array>"},
        BadPlist{"elementInString", wrap("<string>a<b/></string>"), "<string> holds an element"},
        BadPlist{"textInBoolean", wrap("<true>yes</true>"), "<true> holds text"},
        BadPlist{"badInteger", wrap("<dict><key>a</key><integer>12x</integer></dict>"), "bad integer"},
        BadPlist{"integerOutOfRange", wrap("<integer>99999999999999999999</integer>"), "bad integer"},
        BadPlist{"badReal", wrap("<dict><key>a</key><real>1.2.3</real></dict>"), "bad real"},
        BadPlist{"emptyReal", wrap("<dict><key>a</key><real/></dict>"), "empty <real>"},
        BadPlist{"blankInteger", wrap("<integer> </integer>"), "empty <integer>"},
        BadPlist{"unknownElement", wrap("<dict><key>a</key><float>1</float></dict>"), "unknown element"},
        BadPlist{"tooDeep", nestedArrays(200), "too deep"}),
    [](const auto& info) { return std::string(info.param.name); });

// The XML reader decodes what XML defines and leaves the rest as written, so one odd
// entity in a particle file does not cost the whole effect.
TEST(PropertyList, KeepsUndecodableEntitiesAsText) {
    PlistValue v;
    std::string err;
    ASSERT_TRUE(parsePlist(wrap("<string>a&nbsp;b &amp;c</string>"), v, &err)) << err;
    // XML itself does not define nbsp, so it stays as written, while the amp after it in the same
    // string is still decoded.
    EXPECT_EQ(v.asString(), "a&nbsp;b &c");
}

// Whatever the damage, the result is either a value or a null with a reason: every
// prefix of a real document, and the document with each byte replaced by one of the
// characters that steer a parser.
TEST(PropertyList, DamagedDocumentsNeverCrash) {
    const std::string good = wrap(R"(<dict>
  <key>name</key><string>star &amp; spark</string>
  <key>list</key><array><integer>1</integer><real>2.5</real><string>x</string></array>
  <key>nested</key><dict><key>deep</key><true/></dict>
  <!-- between members -->
  <key>text</key><string><![CDATA[a < b]]></string>
</dict>)");
    PlistValue v;
    ASSERT_TRUE(parsePlist(good, v));
    // A prefix of up to this many bytes has nothing of the closing tag and must fail. Longer ones
    // are left open: without just the final newline, for example, the document is still whole.
    const std::size_t closing = good.rfind("</plist>");
    ASSERT_NE(closing, std::string::npos);

    auto check = [](const std::string& xml, bool mustFail, const std::string& what) {
        PlistValue out = PlistValue::integer(1);
        std::string err;
        bool ok = parsePlist(xml, out, &err);
        if (mustFail) {
            EXPECT_FALSE(ok) << what;
        }
        // Where failure is not demanded either outcome passes, but a failure must still null the
        // value and name a line.
        if (!ok) {
            EXPECT_TRUE(out.isNull()) << what;
            EXPECT_EQ(err.rfind("line ", 0), 0u) << what << ": " << err;
        }
    };
    for (std::size_t n = 0; n < good.size(); ++n)
        check(good.substr(0, n), n <= closing, "prefix of " + std::to_string(n) + " bytes");
    for (std::size_t i = 0; i < good.size(); ++i)
        for (char c : {'<', '>', '&', '/', '"', '\0', ']'}) {
            // A fresh copy each time, so only one byte differs from the good document. Some
            // changes do no harm, such as ']' inside the text of a string, which is why no failure
            // is demanded.
            std::string damaged = good;
            damaged[i] = c;
            check(damaged, false, "byte " + std::to_string(i) + " replaced");
        }
}

TEST(PropertyList, ErrorNamesTheLine) {
    struct Case {
        const char* xml;
        const char* line;
    };
    for (const Case& c : {Case{"<dict>\n<key>a</key>\n<integer>oops</integer>\n</dict>", "line 3:"},  // plist grammar
                          Case{"<dict>\n<key>a</key>\n\n<integer>1</string>\n</dict>", "line 4:"},  // XML
                          Case{"<dict>\r\n<key>a</key>\r\n<key>b</key><true/></dict>", "line 2:"}}) {
        PlistValue v;
        std::string err;
        EXPECT_FALSE(parsePlist(c.xml, v, &err)) << c.xml;
        EXPECT_EQ(err.rfind(c.line, 0), 0u) << c.xml << " -> " << err;
    }
}
