// QVGameUtility's two decoders over hand-made HTTP responses, and the safe reader that
// every answer handler reads its members through.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "Classes/QVGameUtility.h"
#include "Protocol/Messages.h"
#include "game/support/GameTest.h"
#include "services/HttpClient.h"

namespace {

using qvtest::GameTest;

// Stands in for a finished transfer by filling the response's fields directly, so no network is
// involved. It attaches a new request carrying the tag, which the decoders print in their log
// lines. The error text is set just for a failed transfer.
kite::Ptr<kite::HttpResponse> response(bool succeeded, long code, const std::string& body,
                                       const std::string& tag = "GET test2") {
    auto r = kite::Ptr<kite::HttpResponse>::adopt(new kite::HttpResponse());
    auto* request = kite::HttpRequest::create();
    request->setTag(tag);
    r->request_ = request;
    r->succeeded_ = succeeded;
    r->code_ = code;
    r->data_.assign(body.begin(), body.end());
    // The log test of the pointer variant looks for this exact text after "error buffer:", so the
    // two must change together.
    if (!succeeded) r->error_ = "Operation timed out";
    return r;
}

// ---- The two decoders -------------------------------------------------------------

enum class Root { Null, Object, Array };

// One row holds a response and what both decoders must make of it. The name becomes the test's
// suffix, so gtest needs it unique and made of letters and digits.
struct DecodeCase {
    const char* name;
    bool succeeded;
    long code;
    std::string body;
    Root root;             // getResponseBuffer's document
    // False means no document at all, which differs from a returned document that is null: an
    // empty body with status 200 gives the latter.
    bool pointerReturned;  // getResponseBufferPointer gives a document at all
};

// gtest finds this by argument-dependent lookup, so it has to stay in the namespace of DecodeCase.
// Without it a failing row would be printed as raw bytes.
void PrintTo(const DecodeCase& c, std::ostream* os) { *os << c.name; }

class DecodeTest : public GameTest, public ::testing::WithParamInterface<DecodeCase> {};
class UtilityTest : public GameTest {};

// The same response goes through both decoders in turn, so the first decode must leave the body
// usable for the second.
TEST_P(DecodeTest, BothDecodersAgreeWithTheRules) {
    const DecodeCase& c = GetParam();
    auto r = response(c.succeeded, c.code, c.body);

    // With a null allocator the document creates and owns one itself; 1024 is the starting
    // capacity of its parse stack.
    rapidjson::Document doc(nullptr, 1024);
    doc.SetObject();  // whatever the caller left in it, a failed decode leaves it null
    QVGameUtility::getResponseBuffer(nullptr, r.get(), doc);
    // The three checks together pin the kind of root. A document still holding the number 1200
    // would fail here, because the NumberRoot row expects null.
    EXPECT_EQ(doc.IsNull(), c.root == Root::Null);
    EXPECT_EQ(doc.IsObject(), c.root == Root::Object);
    EXPECT_EQ(doc.IsArray(), c.root == Root::Array);

    std::unique_ptr<rapidjson::Document> owned = QVGameUtility::getResponseBufferPointer(nullptr, r.get());
    // An assertion, because the checks below dereference the pointer. Where the row expects
    // nothing, the block is skipped.
    ASSERT_EQ(owned != nullptr, c.pointerReturned);
    if (owned) {
        EXPECT_EQ(owned->IsNull(), c.root == Root::Null);
        EXPECT_EQ(owned->IsObject(), c.root == Root::Object);
        EXPECT_EQ(owned->IsArray(), c.root == Root::Array);
    }
}

// The status alone does not settle the outcome: the 500 row keeps its object, while the 503 row
// comes out null. The row with a zero byte passes the length 13 because a plain literal would end
// at the zero, after nine characters. Text after the root spoils the decode unless it is white
// space.
INSTANTIATE_TEST_SUITE_P(
    Answers, DecodeTest,
    ::testing::Values(
        DecodeCase{"ServerError500WithJson", true, 500, R"({"msg":"APIKey session out!!!"})", Root::Object, true},
        DecodeCase{"EmptyBody200", true, 200, "", Root::Null, true},
        DecodeCase{"EmptyArray", true, 200, "[]", Root::Array, true},
        DecodeCase{"Truncated", true, 200, R"({"games":[{"challengeId":"7")", Root::Null, true},
        DecodeCase{"TrailingGarbage", true, 200, R"({"msg":"ok"}{"msg":"again"})", Root::Null, true},
        DecodeCase{"TrailingWord", true, 200, "[1] ok", Root::Null, true},
        DecodeCase{"TrailingWhiteSpace", true, 200, "{}\r\n\t ", Root::Object, true},
        DecodeCase{"LeadingWhiteSpace", true, 200, "\n  {}", Root::Object, true},
        DecodeCase{"NumberRoot", true, 200, "1200", Root::Null, true},
        DecodeCase{"NullRoot", true, 200, "null", Root::Null, true},
        // The reference server's 503 (busy, its database away): JSON, but no answer to any
        // handler, so each takes its failure path.
        DecodeCase{"ServerUnavailable503", true, 503, protocol::failureBody("storage unavailable"), Root::Null, true},
        DecodeCase{"HtmlErrorPage", true, 502, "<html><body>Bad Gateway</body></html>", Root::Null, true},
        DecodeCase{"ZeroByteInside", true, 200, std::string("{\"msg\":\"a\0b\"}", 13), Root::Null, true},
        DecodeCase{"InvalidUtf8InString", true, 200, "{\"msg\":\"\xff\"}", Root::Object, true},
        // A failed transfer is still decoded by getResponseBuffer; the pointer variant
        // gives up on it.
        DecodeCase{"FailedTransferWithJson", false, 200, R"({"msg":"ok"})", Root::Object, false},
        DecodeCase{"FailedTransferNoBody", false, -1, "", Root::Null, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(UtilityTest, NoResponseGivesNullOrNothing) {
    rapidjson::Document doc(nullptr, 1024);
    // Starting as an array makes the null seen below the decoder's doing, not the document's
    // initial state.
    doc.SetArray();
    QVGameUtility::getResponseBuffer(nullptr, nullptr, doc);
    EXPECT_TRUE(doc.IsNull());
    EXPECT_EQ(QVGameUtility::getResponseBufferPointer(nullptr, nullptr), nullptr);
}

// The response is filled by hand here because the helper above attaches a request to whatever it
// builds.
TEST_F(UtilityTest, ResponseWithoutRequestStillDecodes) {
    auto r = kite::Ptr<kite::HttpResponse>::adopt(new kite::HttpResponse());
    r->succeeded_ = true;
    r->code_ = 200;
    const std::string body = R"({"msg":"ok"})";
    r->data_.assign(body.begin(), body.end());
    // Drops the lines logged so far, so the counts below belong to this one decode.
    clearLog();
    rapidjson::Document doc(nullptr, 1024);
    QVGameUtility::getResponseBuffer(nullptr, r.get(), doc);
    EXPECT_TRUE(doc.IsObject());
    EXPECT_EQ(logLinesWith(":: HTTP Status Code: 200, tag = ").size(), 1u);
    // The "completed" line names the request, so it is left out when there is none, while the
    // status line is still written.
    EXPECT_EQ(logLinesWith("completed").size(), 0u);
}

TEST_F(UtilityTest, DecodedMembersOfA500AndAnEmptyArray) {
    rapidjson::Document doc(nullptr, 1024);
    auto r = response(true, 500, R"({"msg":"Invalid APIKey"})");
    QVGameUtility::getResponseBuffer(nullptr, r.get(), doc);
    ASSERT_TRUE(doc.IsObject());
    EXPECT_EQ(QVJsonReader(doc).string("msg"), "Invalid APIKey");

    r = response(true, 200, "[]");
    // The same document is decoded into again, so the array must fully replace the object of the
    // first answer.
    QVGameUtility::getResponseBuffer(nullptr, r.get(), doc);
    ASSERT_TRUE(doc.IsArray());
    EXPECT_EQ(doc.Size(), 0u);
    QVJsonReader root(doc);
    EXPECT_FALSE(root.has("msg"));
    // The returned text is ignored; the read is made for its effect on ok().
    root.string("msg");
    EXPECT_FALSE(root.ok());  // a handler reading "msg" ends as a failure
}

// The pointer variant logs the same steps and stops at a failed transfer without
// dumping the body.
TEST_F(UtilityTest, PointerVariantLogsAndStopsAtAFailedTransfer) {
    clearLog();
    auto r = response(false, 0, R"({"msg":"late"})", "randomplayer");
    EXPECT_EQ(QVGameUtility::getResponseBufferPointer(nullptr, r.get()), nullptr);
    EXPECT_EQ(logLinesWith(":: randomplayer completed").size(), 1u);
    EXPECT_EQ(logLinesWith(":: HTTP Status Code: 0, tag = randomplayer").size(), 1u);
    EXPECT_EQ(logLinesWith(":: response failed").size(), 1u);
    EXPECT_EQ(logLinesWith(":: error buffer: Operation timed out").size(), 1u);
    EXPECT_EQ(logLinesWith("dump data").size(), 0u);

    // Without this the lines of the failed transfer would be counted with those of the second
    // decode.
    clearLog();
    r = response(true, 200, R"({"user":{"APIKey":"k-123"}})", "7");
    auto doc = QVGameUtility::getResponseBufferPointer(nullptr, r.get());
    ASSERT_NE(doc, nullptr);
    EXPECT_STREQ((*doc)["user"]["APIKey"].GetString(), "k-123");
    EXPECT_EQ(logLinesWith(":: 7 completed").size(), 1u);
    EXPECT_EQ(logLinesWith(":: Http Test, dump data:").size(), 1u);
    // The dump is announced in the log, yet the value of the APIKey must not appear in any line of
    // it.
    EXPECT_EQ(logLinesWith("k-123").size(), 0u);
}

// ---- QVJsonReader -------------------------------------------------------------------

rapidjson::Document parse(const char* json) {
    // Checks the test's own JSON first, so a typing slip is reported with its text and not
    // mistaken for a fault of the reader. The document is moved out on return.
    rapidjson::Document d(nullptr, 1024);
    d.Parse(json);
    EXPECT_FALSE(d.HasParseError()) << json;
    return d;
}

// The reader tests depend on this mix of types: challengeId is a string in the first game and a
// number in the second, the third element is no object, and one member is an explicit null.
// Changing a value changes what several tests prove.
const char* kGames = R"({
  "msg": "Success",
  "currentDate": "1700000000",
  "errorCode": 1,
  "games": [
    {"challengeId": "7", "previousChallengeId": null, "win": "2", "loss": "1"},
    {"challengeId": 8, "previousChallengeId": "7"},
    "not an object"
  ],
  "user": {"userId": "42", "name": "Guest_000042"}
})";

TEST(QVJsonReader, ReadsPresentMembersOfTheirType) {
    auto d = parse(kGames);
    QVJsonReader answer(d);
    EXPECT_EQ(answer.string("msg"), "Success");
    EXPECT_EQ(answer.string("currentDate"), "1700000000");
    EXPECT_EQ(answer.integer("errorCode"), 1);
    QVJsonReader user = answer.object("user");
    EXPECT_EQ(user.string("userId"), "42");
    EXPECT_EQ(user.string("name"), "Guest_000042");
    QVJsonReader games = answer.array("games");
    ASSERT_EQ(games.size(), 3u);
    QVJsonReader first = games.at(0);
    EXPECT_EQ(first.string("challengeId"), "7");
    EXPECT_TRUE(first.isNull("previousChallengeId"));
    // To an optional read an explicit null counts the same as a missing member, and the ok() check
    // at the end shows that it is no failure.
    EXPECT_EQ(first.optString("previousChallengeId"), std::nullopt);
    EXPECT_EQ(games.at(1).optString("previousChallengeId"), "7");
    EXPECT_TRUE(answer.ok());
}

// Each of these reads is one way a server answer can be wrong; each must fail the reader
// that the handler tests, never crash, and give an empty value.
TEST(QVJsonReader, MissingOrMistypedMembersFailTheWholeAnswer) {
    auto d = parse(kGames);
    using Read = std::function<void(const QVJsonReader&)>;
    // The reads take a const reader and still have to mark it as failed, so the failure is kept in
    // state that the child readers of a chain share with it.
    const std::pair<const char*, Read> reads[] = {
        {"missing string", [](const QVJsonReader& a) { EXPECT_EQ(a.string("nosuch"), ""); }},
        {"number read as string", [](const QVJsonReader& a) { EXPECT_EQ(a.array("games").at(1).string("challengeId"), ""); }},
        {"null read as string", [](const QVJsonReader& a) { EXPECT_EQ(a.array("games").at(0).string("previousChallengeId"), ""); }},
        {"string read as int", [](const QVJsonReader& a) { EXPECT_EQ(a.integer("currentDate"), 0); }},
        {"object read as array", [](const QVJsonReader& a) { EXPECT_EQ(a.array("user").size(), 0u); }},
        {"array read as object", [](const QVJsonReader& a) { EXPECT_EQ(a.object("games").string("x"), ""); }},
        {"missing object, then a member", [](const QVJsonReader& a) { EXPECT_EQ(a.object("nosuch").string("userId"), ""); }},
        {"index past the end", [](const QVJsonReader& a) { EXPECT_EQ(a.array("games").at(3).string("challengeId"), ""); }},
        {"element not an object", [](const QVJsonReader& a) { EXPECT_EQ(a.array("games").at(2).string("challengeId"), ""); }},
        {"element not a string", [](const QVJsonReader& a) { EXPECT_EQ(a.array("games").at(0).asString(), ""); }},
        {"member of a string", [](const QVJsonReader& a) { EXPECT_EQ(a.object("user").object("name").string("x"), ""); }},
    };
    for (const auto& [what, read] : reads) {
        // A failure sticks to its reader, so each row gets a new one. With a single shared reader
        // the first row would make the checks of the later rows pass by themselves.
        QVJsonReader answer(d);
        read(answer);
        EXPECT_FALSE(answer.ok()) << what;
        EXPECT_FALSE(static_cast<bool>(answer)) << what;
    }
}

TEST(QVJsonReader, OptionalReadsNeverFail) {
    auto d = parse(kGames);
    QVJsonReader answer(d);
    EXPECT_EQ(answer.optString("nosuch"), std::nullopt);
    EXPECT_EQ(answer.optString("errorCode"), std::nullopt);
    EXPECT_EQ(answer.optInt("msg"), std::nullopt);
    EXPECT_EQ(answer.optInt("errorCode"), 1);
    EXPECT_FALSE(answer.has("nosuch"));
    // A missing member is not a null one, so isNull is false for both a missing name and a real
    // value.
    EXPECT_FALSE(answer.isNull("nosuch"));
    EXPECT_TRUE(answer.ok());
}

// An int has to hold the number exactly. 2147483647 is the largest that fits, 4294967296 is a
// whole number but too large, and 1.5, "1" and true are refused for their type.
TEST(QVJsonReader, IntegersOnlyWithinInt) {
    auto d = parse(R"({"a":1,"b":-3,"c":1.5,"d":4294967296,"e":"1","f":true,"g":2147483647})");
    QVJsonReader r(d);
    EXPECT_EQ(r.optInt("a"), 1);
    EXPECT_EQ(r.optInt("b"), -3);
    EXPECT_EQ(r.optInt("c"), std::nullopt);
    EXPECT_EQ(r.optInt("d"), std::nullopt);
    EXPECT_EQ(r.optInt("e"), std::nullopt);
    EXPECT_EQ(r.optInt("f"), std::nullopt);
    EXPECT_EQ(r.optInt("g"), 2147483647);
}

TEST(QVJsonReader, NonObjectRootsAndNoValue) {
    auto d = parse("[]");
    QVJsonReader array(d);
    // An array root is no failure in itself; the reader turns bad at the first required member
    // read from it.
    EXPECT_TRUE(array.ok());
    EXPECT_TRUE(array.isArray());
    EXPECT_EQ(array.string("msg"), "");
    EXPECT_FALSE(array.ok());

    rapidjson::Document null(nullptr, 1024);  // what a failed decode leaves
    QVJsonReader onNull(null);
    EXPECT_EQ(onNull.string("msg"), "");
    EXPECT_FALSE(onNull.ok());

    // Built on no value, the reader is failed from the start, before anything is read.
    QVJsonReader none(nullptr);
    EXPECT_FALSE(none.ok());
    EXPECT_EQ(none.size(), 0u);
    EXPECT_EQ(none.value(), nullptr);
}

// Readers taken from another share its failure both ways, and stay usable after the
// reader they came from has gone (the document must still be alive).
TEST(QVJsonReader, ChildrenShareTheFailureAndOutliveTheirParent) {
    auto d = parse(kGames);
    // The parent is a temporary that is gone when this statement ends, while the document d lives
    // on.
    QVJsonReader user = QVJsonReader(d).object("user");
    EXPECT_EQ(user.string("userId"), "42");
    EXPECT_TRUE(user.ok());

    QVJsonReader answer(d);
    QVJsonReader games = answer.array("games");
    QVJsonReader sibling = answer.object("user");
    // The failure arises two levels down, yet it must reach the root reader and also a sibling
    // that was taken earlier.
    games.at(0).integer("win");  // "win" is a string
    EXPECT_FALSE(answer.ok());
    EXPECT_FALSE(sibling.ok());

    // A fresh reader of the same document starts clean.
    EXPECT_TRUE(QVJsonReader(d).ok());
    QVJsonReader again(d);
    again.fail();
    // The "user" member is present and well formed, but a child taken after fail() is born failed.
    EXPECT_FALSE(again.object("user").ok());
}

// ---- Game-facing text helpers -------------------------------------------------------

TEST(GameTextHelpers, ForwardToTheWireFormat) {
    // The underscore is escaped too, hex digits are in lower case, and two spaces give two %20.
    EXPECT_EQ(urlencode("Guest_000042 challenged  you"), "Guest%5f000042%20challenged%20%20you");
    EXPECT_EQ(urlDecode("%7b%22q%22%3a%221%20%26%202%22%7d"), R"({"q":"1 & 2"})");
    // Decoding turns a plus into a space and keeps a percent sign that has no digits after it.
    EXPECT_EQ(urlDecode("a+b%"), "a b%");
    // The limit counts the kept characters without the dots: 14 remain and "..." makes the result
    // 17 long. The next text has 12 characters and stays whole.
    EXPECT_EQ(strtruncate("Guest_000042_and_more", 14), "Guest_000042_a...");
    EXPECT_EQ(strtruncate("Guest_000042", 14), "Guest_000042");
}

}  // namespace

// The largest accepted value is 9223372036854775807; one more is refused instead of wrapping.
// Signs, blanks, fractions, exponents and hex are refused even where other parsers would take
// them.
TEST(ParseSeconds, DecimalDigitsWithinLongLongOnly) {
    const struct {
        const char* text;
        bool ok;
        long long value;
    } cases[] = {
        {"0", true, 0},
        {"1700000000", true, 1700000000},
        {"9223372036854775807", true, 9223372036854775807LL},
        {"9223372036854775808", false, 0},
        {"", false, 0},
        {"-1", false, 0},
        {"+1", false, 0},
        {" 1", false, 0},
        {"1 ", false, 0},
        {"1.5", false, 0},
        {"1e9", false, 0},
        {"0x10", false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // The accepted values in the table are zero or more, so -7 can be left over from here
        // alone. In the refused rows the table's 0 is not used.
        long long out = -7;
        EXPECT_EQ(parseSeconds(c.text, out), c.ok);
        EXPECT_EQ(out, c.ok ? c.value : -7) << "a refused text leaves the value as it was";
    }
}
