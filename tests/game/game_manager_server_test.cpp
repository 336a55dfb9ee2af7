// Decoding server answers, percent-encoding, and the interstitial frequency asked from the
// init service, with answers from the scripted transport.

#include <gtest/gtest.h>

#include <climits>

#include "Android/CommonUtils.h"
#include "Classes/QVGameManager.h"
#include "Classes/QVGameUtility.h"
#include "Classes/QVSettings.h"
#include "game/support/GameTest.h"
#include "backends/scripted/ScriptedTransport.h"
#include "services/HttpClient.h"
#include "services/KeyValueStore.h"

namespace {

using kite::ScriptedAnswer;
using qvtest::GameTest;

// ---- getResponseBuffer ------------------------------------------------------------

class ResponseBufferTest : public GameTest {
protected:
    // Decodes what a request tagged `tag` gets for `answer`, in its handler, as the game does.
    void decode(const ScriptedAnswer& answer, rapidjson::Document& doc, const std::string& tag = "GET test2") {
        const std::string url = std::string(qvtest::kNowhere) + "/api/decode?APIKey=k";
        http_.on(kite::ScriptedTransport::prefix(url), answer);
        auto* request = kite::HttpRequest::create();
        request->setUrl(url);
        request->setTag(tag);
        int runs = 0;
        // The lambda captures doc and runs by reference. That holds only because
        // finishPendingRequests() below lets the callback run before decode() returns.
        request->setResponseCallback([&](kite::HttpResponse* r) {
            ++runs;
            QVGameUtility::getResponseBuffer(nullptr, r, doc);
        });
        kite::HttpClient::get()->send(request);
        ASSERT_TRUE(finishPendingRequests());
        ASSERT_EQ(runs, 1);
    }
    // A transfer that failed after part of an answer (a status, some bytes) had arrived.
    static ScriptedAnswer failedAfter(long status, const std::string& body) {
        ScriptedAnswer a = ScriptedAnswer::failure("Couldn't connect to server");
        a.status = status;
        a.body = body;
        return a;
    }
};

// A RapidJSON document starts as null, so null afterwards is how these tests recognise that
// nothing was decoded.
TEST_F(ResponseBufferTest, NullResponseLeavesTheDocumentNull) {
    rapidjson::Document doc(nullptr, 1024);
    QVGameUtility::getResponseBuffer(nullptr, nullptr, doc);
    EXPECT_TRUE(doc.IsNull());
}

// One body and how it arrives: succeeded chooses between a complete answer and failedAfter(),
// which adds the status and bytes to a failed transfer.
struct BodyCase {
    const char* name;
    bool succeeded;
    long code;
    std::string body;
    bool parses;  // a document results (object or array root)
};

// GoogleTest finds this by argument-dependent lookup and prints the case name instead of the
// struct's raw bytes.
void PrintTo(const BodyCase& c, std::ostream* os) { *os << c.name; }

// WithParamInterface adds only the parameter. TestWithParam would bring in a second testing::Test
// base beside the one from GameTest.
class ResponseBodyTest : public ResponseBufferTest, public ::testing::WithParamInterface<BodyCase> {};

// The body alone decides: status 500 and a failed transfer still give a document when their JSON
// is whole, while status 200 with a broken body gives null.
TEST_P(ResponseBodyTest, DecodesObjectOrArrayRootsOnly) {
    const BodyCase& c = GetParam();
    rapidjson::Document doc(nullptr, 1024);
    decode(c.succeeded ? ScriptedAnswer(c.code, c.body) : failedAfter(c.code, c.body), doc);
    if (c.parses)
        EXPECT_TRUE(doc.IsObject() || doc.IsArray());
    else
        EXPECT_TRUE(doc.IsNull());
}

// 42 and "text" are valid JSON, but their roots are neither object nor array, so they leave null.
// White space after the root is accepted, other bytes are not. ZeroByteThenMore passes its length,
// 9: seven bytes of object, the zero byte and a brace. Without the length the string would end at
// the zero byte and parse as a whole object. The lambda makes name part of the test's name, so
// names must be unique and hold no spaces or punctuation.
INSTANTIATE_TEST_SUITE_P(
    Bodies, ResponseBodyTest,
    ::testing::Values(BodyCase{"Object", true, 200, R"({"msg":"ok"})", true},
                      BodyCase{"EmptyArray", true, 200, "[]", true},
                      BodyCase{"ServerErrorWithJson", true, 500, R"({"msg":"Invalid APIKey"})", true},
                      BodyCase{"FailedTransferWithJson", false, -1, R"({"msg":"partial"})", true},
                      BodyCase{"TrailingWhiteSpace", true, 200, "{\"a\":1}\n \t", true},
                      BodyCase{"EmptyBody", true, 200, "", false},
                      BodyCase{"FailedTransferNoBody", false, -1, "", false},
                      BodyCase{"NotJson", true, 200, "<html>oops</html>", false},
                      BodyCase{"ScalarRoot", true, 200, "42", false},
                      BodyCase{"StringRoot", true, 200, "\"text\"", false},
                      BodyCase{"TrailingGarbage", true, 200, "{\"a\":1} x", false},
                      BodyCase{"ZeroByteThenMore", true, 200, std::string("{\"a\":1}\0{", 9), false},
                      BodyCase{"Truncated", true, 200, "{\"a\":[1,2", false}),
    [](const auto& info) { return std::string(info.param.name); });

// The members are read after the request has ended, so the document must not point into the
// response's own buffer.
TEST_F(ResponseBufferTest, ReadsMembersOfTheParsedBody) {
    rapidjson::Document doc(nullptr, 1024);
    decode({200, R"({"msg":"ok","games":[1,2,3]})"}, doc);
    ASSERT_TRUE(doc.IsObject());
    EXPECT_STREQ(doc["msg"].GetString(), "ok");
    EXPECT_EQ(doc["games"].Size(), 3u);
}

TEST_F(ResponseBufferTest, LogsTagStatusFailureAndBodyWithoutApiKeys) {
    clearLog();
    rapidjson::Document doc(nullptr, 1024);
    // The two keys differ in spelling, "APIKey" and "apiKey", and the first has a space before its
    // colon, so masking has to cope with both forms. Both values contain "secret", which lets one
    // search find either.
    decode(failedAfter(503, R"({"user":{"name":"Ada","APIKey" : "secret-key-1"},"apiKey":"secret-2"})"), doc,
           "randomplayer");
    EXPECT_EQ(logLinesWith(":: randomplayer completed").size(), 1u);
    EXPECT_EQ(logLinesWith(":: HTTP Status Code: 503, tag = randomplayer").size(), 1u);
    EXPECT_EQ(logLinesWith(":: response failed").size(), 1u);
    EXPECT_EQ(logLinesWith(":: error buffer: Couldn't connect to server").size(), 1u);
    auto dump = logLinesWith(":: Http Test, dump data:");
    ASSERT_EQ(dump.size(), 1u);
    EXPECT_NE(dump[0].find("\"name\":\"Ada\""), std::string::npos);
    EXPECT_EQ(dump[0].find("secret"), std::string::npos) << dump[0];
    EXPECT_EQ(logLinesWith("secret").size(), 0u);
    // The body is still decoded in full.
    ASSERT_TRUE(doc.IsObject());
    EXPECT_STREQ(doc["user"]["APIKey"].GetString(), "secret-key-1");
}

TEST_F(ResponseBufferTest, EmptyTagIsNotAnnouncedAsCompleted) {
    clearLog();
    rapidjson::Document doc(nullptr, 1024);
    decode({200, "{}"}, doc, "");
    // With an empty tag the completion line is left out, but the status line is still written with
    // nothing after "tag = ".
    EXPECT_EQ(logLinesWith("completed").size(), 0u);
    EXPECT_EQ(logLinesWith(":: HTTP Status Code: 200, tag = ").size(), 1u);
}

// ---- urlencode ----------------------------------------------------------------------

TEST(UrlEncode, KeepsUnreservedSetAndEncodesEverythingElseLowerCase) {
    // Letters, digits and ~!*()' pass through; the other bytes in the table become % and two
    // lower-case hex digits, even - _ and . which many encoders keep: "Guest_012345" becomes
    // "Guest%5f012345". A general-purpose encoder put in its place would change the URLs.
    struct Case {
        std::string in, out;
    } cases[] = {
        {"", ""},
        {"AZaz09", "AZaz09"},
        {"~!*()'", "~!*()'"},
        {"-", "%2d"},
        {"_", "%5f"},
        {".", "%2e"},
        {" ", "%20"},
        {"a&b=c/d:e", "a%26b%3dc%2fd%3ae"},
        {"Guest_012345", "Guest%5f012345"},
        {"\xc3\xa9", "%c3%a9"},                   // é: one group per byte
        {"\xf0\x9f\x98\x80", "%f0%9f%98%80"},     // an emoji
        {std::string("a\0b", 3), "a%00b"},
        {"\x7f\xff", "%7f%ff"},
    };
    // Bytes from 0x80 up must be taken as unsigned: 0xff in a signed char is -1 and could print as
    // ffffffff instead of ff.
    for (const Case& c : cases) EXPECT_EQ(urlencode(c.in), c.out) << c.in;
}

// ---- Interstitial frequency ------------------------------------------------------------

class InterstitialFrequencyTest : public GameTest {
protected:
    static constexpr const char* kInitService = "http://init-service.test";
    // The base set-up runs first because it sets addresses of its own. The init address must be in
    // place before the manager exists, since creating it sends the request.
    void SetUp() override {
        GameTest::SetUp();
        QVSettings::get()->setInitService(kInitService);
    }
    // Starts the manager (whose set-up asks the init service) and runs its answer.
    void startManagerWith(const ScriptedAnswer& answer) {
        // Scripted before sharedManager(), which sends the request. A test that needs an earlier
        // stored frequency has to set it before calling this helper.
        http_.on("/games/init", answer);
        ASSERT_NE(QVGameManager::sharedManager(), nullptr);
        ASSERT_TRUE(finishPendingRequests());
    }
};

TEST_F(InterstitialFrequencyTest, RequestGoesToTheInitServiceWithTheGameId) {
    startManagerWith({200, R"({"result":{"interstitial_freq":3}})"});
    const auto& requests = http_.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].url, std::string(kInitService) + "/games/init?game_id=quorvix_quest");
    EXPECT_EQ(requests[0].body, "");
    EXPECT_EQ(requests[0].tag, "GET test2");
    // The request carries its tag into the log.
    EXPECT_EQ(logLinesWith(":: GET test2 completed").size(), 1u);
}

TEST_F(InterstitialFrequencyTest, NumericAnswerIsStoredAndDrivesTheCounter) {
    startManagerWith({200, R"({"result":{"interstitial_freq":3}})"});
    EXPECT_EQ(kite::KeyValueStore::get()->getInt("interstitial_freq", 1), 3);

    host_.clear();
    // With a frequency of 3, two calls stay silent and the third shows the ad: 3, 6 and 9.
    // Comparing the host's count before and after a call tells which call showed it.
    std::vector<int> shownAt;
    for (int call = 1; call <= 9; ++call) {
        std::size_t before = host_.count("showInterstitialAd");
        showInterstitialAdIfRequired();
        if (host_.count("showInterstitialAd") > before) shownAt.push_back(call);
    }
    EXPECT_EQ(shownAt, (std::vector<int>{3, 6, 9}));
}

struct FreqAnswer {
    const char* name;
    int status;
    const char* body;
    int expected;  // stored value afterwards (7: the value stored before the answer)
};

void PrintTo(const FreqAnswer& c, std::ostream* os) { *os << c.name; }

class InterstitialAnswerTest : public InterstitialFrequencyTest,
                               public ::testing::WithParamInterface<FreqAnswer> {};

TEST_P(InterstitialAnswerTest, OnlyANumericResultMemberChangesTheStoredValue) {
    // 7 is neither the default 1 nor a number in any of the answers, so a lost key and an unwanted
    // write both show. It is stored before the manager starts because the answer is handled inside
    // startManagerWith().
    kite::KeyValueStore::get()->setInt("interstitial_freq", 7);
    startManagerWith({GetParam().status, GetParam().body});
    EXPECT_EQ(http_.requests().size(), 1u);
    EXPECT_EQ(kite::KeyValueStore::get()->getInt("interstitial_freq", 1), GetParam().expected);
}

// Numbers are stored as int: 4.0 gives 4, and 1e300 or 99999999999, beyond the 2147483647 of
// INT_MAX, are clamped, because converting an out-of-range double to int is undefined in C++. Zero
// is stored as it is. Strings, booleans, null and a result that isn't an object leave 7. The
// status plays no part: 500 with good JSON stores 5, and 404 keeps 7 because its body isn't JSON.
INSTANTIATE_TEST_SUITE_P(
    Answers, InterstitialAnswerTest,
    ::testing::Values(
        FreqAnswer{"Number", 200, R"({"result":{"interstitial_freq":2}})", 2},
        FreqAnswer{"Zero", 200, R"({"result":{"interstitial_freq":0}})", 0},
        FreqAnswer{"Fraction", 200, R"({"result":{"interstitial_freq":4.0}})", 4},
        FreqAnswer{"Huge", 200, R"({"result":{"interstitial_freq":1e300}})", INT_MAX},
        FreqAnswer{"BeyondInt", 200, R"({"result":{"interstitial_freq":99999999999}})", INT_MAX},
        FreqAnswer{"NegativeBeyondInt", 200, R"({"result":{"interstitial_freq":-99999999999}})", INT_MIN},
        FreqAnswer{"ServerErrorStillJson", 500, R"({"result":{"interstitial_freq":5}})", 5},
        FreqAnswer{"StringValue", 200, R"({"result":{"interstitial_freq":"3"}})", 7},
        FreqAnswer{"NoResult", 200, R"({"interstitial_freq":3})", 7},
        FreqAnswer{"NullResult", 200, R"({"result":null})", 7},
        FreqAnswer{"ResultIsArray", 200, R"({"result":[3]})", 7},
        FreqAnswer{"NullFrequency", 200, R"({"result":{"interstitial_freq":null}})", 7},
        FreqAnswer{"BoolFrequency", 200, R"({"result":{"interstitial_freq":true}})", 7},
        FreqAnswer{"RootArray", 200, R"([{"result":{"interstitial_freq":3}}])", 7},
        FreqAnswer{"NotJson", 200, "interstitial_freq=3", 7},
        FreqAnswer{"EmptyBody", 200, "", 7},
        FreqAnswer{"NotFound", 404, "not found", 7}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(InterstitialFrequencyTest, AnswerWithoutResultLeavesTheDefaultInForce) {
    startManagerWith({200, R"({"msg":"ok"})"});
    EXPECT_FALSE(kite::KeyValueStore::get()->has("interstitial_freq"));
    host_.clear();
    showInterstitialAdIfRequired();
    showInterstitialAdIfRequired();
    EXPECT_EQ(host_.count("showInterstitialAd"), 2u);  // default 1: every call
}

// A failed transfer with no body decodes to null, so the stored 6 stays.
TEST_F(InterstitialFrequencyTest, UnreachableServiceChangesNothing) {
    kite::KeyValueStore::get()->setInt("interstitial_freq", 6);
    startManagerWith(ScriptedAnswer::failure("Couldn't connect to server"));
    EXPECT_EQ(http_.requests().size(), 1u);
    EXPECT_EQ(kite::KeyValueStore::get()->getInt("interstitial_freq", 1), 6);
    EXPECT_EQ(logLinesWith(":: error buffer: Couldn't connect to server").size(), 1u);
}

TEST_F(InterstitialFrequencyTest, AnswerArrivingAfterSignOutStillCountsAndHarmsNothing) {
    http_.on("/games/init", ScriptedAnswer(200, R"({"result":{"interstitial_freq":4}})").held());
    ASSERT_NE(QVGameManager::sharedManager(), nullptr);
    QVGameManager::purgeSharedManager();  // the request keeps the old instance until it ends
    runFrames(5);
    // Still pending: purging the manager doesn't cancel the request, and its answer has not been
    // handled yet.
    EXPECT_EQ(kite::HttpClient::get()->pendingCount(), 1u);
    EXPECT_FALSE(kite::KeyValueStore::get()->has("interstitial_freq"));
    ASSERT_EQ(http_.held(), std::vector<std::size_t>{0});
    // The answer goes into the key-value store, not into a manager field, so it still counts after
    // the purge.
    http_.release(0);
    ASSERT_TRUE(finishPendingRequests());
    EXPECT_EQ(kite::KeyValueStore::get()->getInt("interstitial_freq", 1), 4);
}

}  // namespace
