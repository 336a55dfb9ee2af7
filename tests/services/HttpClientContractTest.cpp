// The client's contract, whatever moves the transfers: every request ends in its handler
// exactly once, at the start of a frame, with its target alive until then; shutdown and
// director teardown abandon what is in flight. Run against libcurl over loopback and
// against the scripted transport.

#include <gtest/gtest.h>

#include <map>

#include "base/Log.h"
#include "core/Director.h"
#include "services/HttpClient.h"
#include "services/HttpTestSupport.h"
#include "support/Harness.h"

using httptest::Answer;
using httptest::Receiver;
using httptest::send;
using kite::HttpClient;
using kite::HttpRequest;
using kite::HttpResponse;

namespace {

// Runs the tests below once per transport. Backend scripts the answers and tells when transfers
// are held or finished; the client comes from HttpClient::get() and outlives the fixture, so
// TearDown must leave it idle for the next test.
template <class Backend>
class HttpContract : public ::testing::Test {
protected:
    void SetUp() override {
        http = HttpClient::get();
        receiver = new Receiver();
        kite::setLogSink([this](const std::string& l) { logs.push_back(l); });
    }
    void TearDown() override {
        // Shutdown comes first so that the client drops its requests, and the pool is drained so
        // that autoreleased ones let go of their targets. After the fixture's own release, a
        // Receiver still alive means that a reference was leaked. The log sink captures the
        // fixture, so it has to be removed before the fixture is destroyed.
        http->shutdown();
        kite::drainAutoreleasePool();
        receiver->release();
        kite::setLogSink(nullptr);
        EXPECT_EQ(Receiver::alive, 0);
    }
    bool deliverUntil(std::size_t answers) {
        // At least, not exactly: an extra answer ends the wait too and is left for the test's own
        // count to catch.
        return backend.deliverUntil([&] { return receiver->answers.size() >= answers; });
    }
    // Sets a function but no target, so these answers don't appear in the receiver's list.
    void sendFn(const std::string& url, std::function<void(HttpResponse*)> fn) {
        HttpRequest* r = HttpRequest::create();
        r->setUrl(url);
        r->setResponseCallback(std::move(fn));
        http->send(r);
    }

    Backend backend;
    HttpClient* http = nullptr;
    Receiver* receiver = nullptr;
    std::vector<std::string> logs;
};

struct BackendName {
    template <class T>
    static std::string GetName(int) { return T::kName; }
};

using Backends = ::testing::Types<httptest::CurlOverLoopback, httptest::Scripted>;
TYPED_TEST_SUITE(HttpContract, Backends, BackendName);

TYPED_TEST(HttpContract, EveryRequestArrivesAsSentAndEndsOnceInItsOwnHandler) {
    constexpr int kCount = 48;
    // The body holds a null byte, so its length comes from the array size less the terminator
    // rather than from a string scan.
    static const char kBinary[] = "k=1&cfg=[{\"q\":\"1+1\"}]&raw=\x01\x00\xff";
    const std::string binary(kBinary, sizeof kBinary - 1);
    std::map<std::string, std::string> sentBody;  // url -> body that must arrive
    for (int i = 0; i < kCount; ++i) {
        std::string path = "/r/" + std::to_string(i);
        // Every seventh answer is a 500, for both methods: i = 3 is a POST and i = 10 a GET.
        this->backend.answer(path, i % 7 == 3 ? 500 : 200, "answer " + std::to_string(i));
        bool post = i % 2 == 1;
        // n makes each address unique, which the sentBody map needs; the answer is registered
        // under the path without its query.
        std::string url = this->backend.url(path + "?APIKey=k&n=" + std::to_string(i));
        std::string body = post ? binary + std::to_string(i) : "";
        sentBody[url] = body;
        send(this->receiver, url, post ? HttpRequest::Method::Post : HttpRequest::Method::Get, body,
             std::to_string(i));
    }
    // Requests count as pending until they are dispatched, even if their transfer has finished by
    // now.
    EXPECT_EQ(this->http->pendingCount(), static_cast<std::size_t>(kCount));
    ASSERT_TRUE(this->deliverUntil(kCount));
    // A duplicate answer would be ready by now; further passes deliver nothing more.
    this->http->dispatchResponses();
    this->http->dispatchResponses();
    ASSERT_EQ(this->receiver->answers.size(), static_cast<std::size_t>(kCount));
    EXPECT_EQ(this->http->pendingCount(), 0u);

    std::map<std::string, int> seen;
    for (const Answer& a : this->receiver->answers) {
        int i = std::stoi(a.tag);
        ++seen[a.tag];
        EXPECT_TRUE(a.ok) << a.tag;
        EXPECT_EQ(a.code, i % 7 == 3 ? 500 : 200) << a.tag;
        EXPECT_EQ(a.body, "answer " + std::to_string(i));
        EXPECT_EQ(a.url, this->backend.url("/r/" + a.tag + "?APIKey=k&n=" + a.tag));
    }
    // 48 answers with 48 different tags leave no request answered twice or not at all.
    EXPECT_EQ(seen.size(), static_cast<std::size_t>(kCount));

    auto arrived = this->backend.arrived();
    ASSERT_EQ(arrived.size(), static_cast<std::size_t>(kCount));
    for (const auto& r : arrived) {
        ASSERT_EQ(sentBody.count(r.url), 1u) << r.url;
        // Each POST body ends in its index and so can't be empty, which lets an empty body
        // identify a GET.
        EXPECT_EQ(r.method, sentBody[r.url].empty() ? "GET" : "POST") << r.url;
        EXPECT_TRUE(r.body == sentBody[r.url]) << r.url;
        sentBody.erase(r.url);  // each arrived once
    }
}

TYPED_TEST(HttpContract, AnswersAreDeliveredAtTheStartOfAFrameOnly) {
    qvtest::Harness h({768, 1024});
    this->backend.answer("/a", 200, "first");
    send(this->receiver, this->backend.url("/a"));
    ASSERT_TRUE(this->backend.finished(1));
    // Finished, but nothing runs outside a frame.
    EXPECT_TRUE(this->receiver->answers.empty());
    // The frame counter has already moved when handlers run: with before at 5, the function
    // records 6.
    std::uint64_t before = h.director()->getTotalFrames();
    std::vector<std::uint64_t> frames;
    HttpRequest* r = HttpRequest::create();
    r->setUrl(this->backend.url("/a"));
    r->setResponseCallback([&](HttpResponse*) { frames.push_back(h.director()->getTotalFrames()); });
    this->http->send(r);
    ASSERT_TRUE(this->backend.finished(2));
    h.advance(1);
    ASSERT_EQ(this->receiver->answers.size(), 1u);
    EXPECT_EQ(this->receiver->answers[0].body, "first");
    // It ran inside the first frame after the answer finished.
    EXPECT_EQ(frames, std::vector<std::uint64_t>{before + 1});
    h.advance(3);
    EXPECT_EQ(this->receiver->answers.size(), 1u);
    EXPECT_EQ(frames.size(), 1u);
    EXPECT_EQ(this->http->pendingCount(), 0u);
}

TYPED_TEST(HttpContract, TargetAndFunctionHandlersBothRunOnce) {
    this->backend.answer("/both", 200, "b");
    int functionRuns = 0;
    HttpRequest* r = HttpRequest::create();
    r->setUrl(this->backend.url("/both"));
    r->setResponseCallback(this->receiver, kite::httpHandler(&Receiver::onAnswer));
    // Setting a function leaves the target handler in place, so both are called for one answer.
    r->setResponseCallback([&](HttpResponse* resp) {
        ++functionRuns;
        EXPECT_EQ(resp->getResponseDataString(), "b");
    });
    this->http->send(r);
    ASSERT_TRUE(this->backend.deliverUntil([&] { return functionRuns > 0; }));
    // One more pass gives a repeated call the chance to show before the counts are checked.
    this->http->dispatchResponses();
    EXPECT_EQ(functionRuns, 1);
    ASSERT_EQ(this->receiver->answers.size(), 1u);
    EXPECT_EQ(this->receiver->answers[0].body, "b");
}

TYPED_TEST(HttpContract, TheRequestKeepsItsTargetAliveUntilTheHandlerRan) {
    this->backend.hold("/hold", 200, "done");
    // The new object starts with one reference and the request adds another. Once the test drops
    // its own and the pool is drained, the target lives only as long as the client keeps the
    // request.
    auto* target = new Receiver();
    send(target, this->backend.url("/hold"));
    target->release();  // the request now holds the only reference
    kite::drainAutoreleasePool();
    ASSERT_TRUE(this->backend.heldInFlight(1));
    this->http->dispatchResponses();
    EXPECT_EQ(Receiver::alive, 2);  // receiver + target
    this->backend.releaseHeld();

    // The handler runs on the still-living target; afterwards the client lets go of it.
    EXPECT_TRUE(this->backend.deliverUntil([&] { return Receiver::alive < 2; }));
    EXPECT_EQ(Receiver::alive, 1);
    EXPECT_EQ(this->http->pendingCount(), 0u);
}

TYPED_TEST(HttpContract, ShutdownAbandonsTransfersInFlightWithoutHandlers) {
    this->backend.hold("/hold", 200, "late");
    this->backend.answer("/fast", 200, "quick");
    auto* target = new Receiver();
    for (int i = 0; i < 3; ++i) send(target, this->backend.url("/hold"));
    send(target, this->backend.url("/fast"));
    target->release();
    kite::drainAutoreleasePool();
    // Both waits are needed so that shutdown meets requests in both states, three in transfer and
    // one finished.
    ASSERT_TRUE(this->backend.heldInFlight(3));
    // The fast answer has finished but was never delivered: it is dropped too.
    ASSERT_TRUE(this->backend.finished(1));
    this->http->shutdown();
    EXPECT_EQ(this->http->pendingCount(), 0u);
    EXPECT_EQ(Receiver::alive, 1);  // the abandoned requests released their target
    // Lets the held answers go after the shutdown. Their target is deleted by now, so a handler
    // run here would touch freed memory.
    this->backend.releaseHeld();
    this->http->dispatchResponses();
    EXPECT_FALSE(this->backend.readyNow(1));

    // The client starts again on the next request.
    send(this->receiver, this->backend.url("/fast"));
    ASSERT_TRUE(this->deliverUntil(1));
    EXPECT_EQ(this->receiver->answers[0].body, "quick");
}

TYPED_TEST(HttpContract, DirectorTeardownAbandonsTransfersAndANewDirectorDeliversAgain) {
    this->backend.hold("/hold", 200, "late");
    this->backend.answer("/fast", 200, "fast");
    auto* target = new Receiver();
    {
        qvtest::Harness h({768, 1024});
        send(target, this->backend.url("/hold"));
        send(target, this->backend.url("/hold"));
        ASSERT_TRUE(this->backend.heldInFlight(2));
        EXPECT_EQ(this->http->pendingCount(), 2u);
    }  // the harness destroys the director
    EXPECT_EQ(this->http->pendingCount(), 0u);
    // The test keeps its own reference here, unlike in the shutdown test, so the count can still
    // be read: 1 means that no request holds the target.
    EXPECT_EQ(target->refCount(), 1u);  // the abandoned requests let go of it
    this->backend.releaseHeld();

    qvtest::Harness h2({768, 1024});
    send(target, this->backend.url("/fast"));
    ASSERT_TRUE(this->backend.finished(1));
    h2.advance(1);
    ASSERT_EQ(target->answers.size(), 1u);
    EXPECT_EQ(target->answers[0].body, "fast");  // never "late"
    // The test's own reference must go before TearDown, which expects no Receiver left.
    target->release();
}

TYPED_TEST(HttpContract, AHandlerMaySendAgainOrShutTheClientDown) {
    this->backend.answer("/a", 200, "a");
    std::vector<std::string> order;
    this->sendFn(this->backend.url("/a"), [&](HttpResponse*) {
        order.push_back("first");
        // Sent from within a dispatch, so the client must accept new requests while it is handing
        // out answers.
        this->sendFn(this->backend.url("/a"), [&](HttpResponse*) { order.push_back("second"); });
    });
    ASSERT_TRUE(this->backend.deliverUntil([&] { return order.size() == 2; }));
    EXPECT_EQ(order, (std::vector<std::string>{"first", "second"}));

    // Two answers ready together; the first handler shuts down, so the second never runs.
    this->backend.hold("/hold", 200, "h");
    order.clear();
    for (int i = 0; i < 2; ++i)
        this->sendFn(this->backend.url("/hold"), [&](HttpResponse*) {
            order.push_back("x");
            this->http->shutdown();
        });
    ASSERT_TRUE(this->backend.heldInFlight(2));
    this->backend.releaseHeld();
    // Both answers must be waiting before the single dispatch; with one ready, a count of 1 would
    // prove nothing.
    ASSERT_TRUE(this->backend.finished(2));
    this->http->dispatchResponses();
    EXPECT_EQ(order.size(), 1u);
    EXPECT_EQ(this->http->pendingCount(), 0u);
}

TYPED_TEST(HttpContract, LogsNeverShowQueriesOrBodies) {
    this->backend.answer("/api/signin", 200, R"({"user":{"APIKey":"SECRET-ANSWER"}})");
    send(this->receiver, this->backend.url("/api/signin?APIKey=SECRET-QUERY&name=x"));
    send(this->receiver, this->backend.url("/api/signin"), HttpRequest::Method::Post, "APIKey=SECRET-BODY", "post");
    // The tag is itself an address with a query, and this transfer fails, so the failure message
    // is checked for leaking either.
    send(this->receiver, this->backend.failingUrl("/api/dead?APIKey=SECRET-FAIL"), HttpRequest::Method::Get, "",
         this->backend.url("/tagged?APIKey=SECRET-TAG"));
    ASSERT_TRUE(this->deliverUntil(3));
    int paths = 0, failures = 0;
    for (const auto& l : this->logs) {
        EXPECT_EQ(l.find("SECRET"), std::string::npos) << l;
        if (l.find("/api/signin") != std::string::npos) ++paths;
        if (l.find("/api/dead") != std::string::npos && l.find("failed") != std::string::npos) ++failures;
    }
    // Counting the path lines keeps the test from passing just because nothing was logged: two
    // sign-in requests, two lines.
    EXPECT_EQ(paths, 2);
    EXPECT_EQ(failures, 1);
}

}  // namespace
