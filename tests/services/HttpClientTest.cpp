// The libcurl transport against a loopback server: what only real transfers show (statuses,
// redirects, failures, time-outs, big bodies, headers on the wire). The client's contract
// for every transport is in HttpClientContractTest.cpp.

#include <gtest/gtest.h>

#include "backends/curl/CurlTransport.h"
#include "base/Log.h"
#include "services/HttpClient.h"
#include "services/HttpTestSupport.h"
#include "support/LoopbackServer.h"

using httptest::deadPort;
using httptest::Receiver;
using httptest::send;
using kite::HttpClient;
using kite::HttpRequest;
using kite::HttpResponse;
using qvtest::LoopbackServer;
using qvtest::ScriptedResponse;

namespace {

// Runs the client from HttpClient::get() through real libcurl transfers. The transfer tests script
// answers by path on the loopback server, send requests, pump until the receiver has recorded
// enough answers, and then check what the receiver and the server saw. Answers may arrive in
// another order than the requests went out, so a test that cares which is which goes by the tag.
// The client's settings outlive a test, so TearDown() restores them, and it fails a test after
// which a receiver is still alive.
class HttpClientTest : public ::testing::Test {
protected:
    void SetUp() override {
        http = HttpClient::get();
        receiver = new Receiver();
        kite::setLogSink([this](const std::string& l) { logs.push_back(l); });
    }
    void TearDown() override {
        // The client and pooled objects can hold references to the receiver, so both are emptied
        // before the fixture gives up its own; any reference left keeps alive above 0.
        http->shutdown();
        // Same values as the defaults that TimeoutSettingsHaveDefaultsAndStayPositive expects; a
        // shorter time-out left behind could also cut off transfers in later tests.
        http->setTimeoutForConnect(10);
        http->setTimeoutForRead(30);
        http->setCaFile("");
        kite::drainAutoreleasePool();
        receiver->release();
        kite::setLogSink(nullptr);
        EXPECT_EQ(Receiver::alive, 0);
    }
    // Counts from the start of the test, not from the last call: after waiting for 1 answer, pass
    // 2 to wait for one more. Extra answers also satisfy it.
    bool pumpUntil(std::size_t answers) {
        return qvtest::pumpHttpUntil([&] { return receiver->answers.size() >= answers; });
    }

    HttpClient* http = nullptr;
    Receiver* receiver = nullptr;
    LoopbackServer server;
    std::vector<std::string> logs;
};

TEST_F(HttpClientTest, AnyHttpStatusIsACompletedTransferWithItsBody) {
    // Error statuses belong here too: ok tells that the transfer completed, not that the server
    // was content, so 404 and 500 expect ok with their own code and body.
    struct Case { int status; std::string body; } cases[] = {
        {200, "{}"}, {201, "created"}, {204, ""}, {400, "bad"}, {404, "nope"}, {500, R"({"msg":"Invalid APIKey"})"},
        {503, "busy"},
    };
    for (const auto& c : cases) {
        std::string path = "/status/" + std::to_string(c.status);
        server.on(path, {c.status, c.body});
        send(receiver, server.url(path), HttpRequest::Method::Get, "", path);
    }
    ASSERT_TRUE(pumpUntil(std::size(cases)));
    for (const auto& c : cases) {
        std::string path = "/status/" + std::to_string(c.status);
        auto a = std::find_if(receiver->answers.begin(), receiver->answers.end(), [&](auto& x) { return x.tag == path; });
        ASSERT_NE(a, receiver->answers.end()) << path;
        EXPECT_TRUE(a->ok) << path;
        EXPECT_EQ(a->code, c.status);
        EXPECT_EQ(a->body, c.body) << path;
    }
}

TEST_F(HttpClientTest, RedirectsAreFollowed) {
    server.on("/picture", ScriptedResponse(302, "", "text/plain").header("Location", "/cdn/pic.png"));
    server.on("/cdn/pic.png", {200, "PNG!", "image/png"});
    send(receiver, server.url("/picture?width=200"));
    ASSERT_TRUE(pumpUntil(1));
    EXPECT_TRUE(receiver->answers[0].ok);
    EXPECT_EQ(receiver->answers[0].code, 200);
    EXPECT_EQ(receiver->answers[0].body, "PNG!");
    // Read from the request, which keeps the address it was given, query included, and not the
    // redirect's target.
    EXPECT_EQ(receiver->answers[0].url, server.url("/picture?width=200"));
}

TEST_F(HttpClientTest, FailedTransfersEndInTheHandlerWithAnError) {
    std::string dead = "http://127.0.0.1:" + std::to_string(deadPort()) + "/x";
    struct Case { std::string url; } cases[] = {
        {dead}, {""}, {"http://"}, {"ftp://127.0.0.1/file"}, {"not a url at all"},
    };
    for (const auto& c : cases) send(receiver, c.url, HttpRequest::Method::Get, "", "tag:" + c.url);
    ASSERT_TRUE(pumpUntil(std::size(cases)));
    // pumpUntil() would accept extra answers; the exact count shows that no failure was reported
    // twice.
    ASSERT_EQ(receiver->answers.size(), std::size(cases));
    for (const auto& c : cases) {
        auto a = std::find_if(receiver->answers.begin(), receiver->answers.end(),
                              [&](auto& x) { return x.tag == "tag:" + c.url; });
        ASSERT_NE(a, receiver->answers.end()) << c.url;
        EXPECT_FALSE(a->ok) << c.url;
        EXPECT_EQ(a->code, -1) << c.url;
        EXPECT_FALSE(a->error.empty()) << c.url;
        EXPECT_TRUE(a->body.empty()) << c.url;
    }
    EXPECT_EQ(http->pendingCount(), 0u);
}

TEST_F(HttpClientTest, WithoutTheHttpLibraryEveryTransferFailsAtOnce) {
    // libcurl is loaded by the transport's worker; one that cannot be loaded fails the
    // transfers sent before the worker found out and those sent after, and hangs none.
    kite::CurlTransport missing("libcurl-not-installed.so.4");
    http->setTransport(&missing);
    server.on("/x", {200, "never"});
    send(receiver, server.url("/x"), HttpRequest::Method::Get, "", "first");
    // Waiting here lets the worker find out that the library is missing, so the second send covers
    // the case after that discovery.
    ASSERT_TRUE(pumpUntil(1));
    send(receiver, server.url("/x"), HttpRequest::Method::Post, "body", "second");
    ASSERT_TRUE(pumpUntil(2));
    for (const auto& a : receiver->answers) {
        SCOPED_TRACE(a.tag);
        EXPECT_FALSE(a.ok);
        EXPECT_EQ(a.code, -1);
        EXPECT_NE(a.error.find("no HTTP library"), std::string::npos) << a.error;
        EXPECT_NE(a.error.find("libcurl-not-installed.so.4"), std::string::npos) << a.error;
    }
    EXPECT_EQ(server.requestCount(), 0u);
    // The client was handed the address of a local object, so it has to let go of it before the
    // scope ends.
    http->setTransport(nullptr);
}

TEST_F(HttpClientTest, HeldLibraryLoadingDelaysTransfersUntilReleasedAndNeverBlocksAStop) {
    server.on("/x", {200, "late"});
    {
        // Stopped while held: the worker gives up waiting, and nothing was sent.
        kite::CurlTransport::holdLibraryLoad(true);
        // The hold is static and stays on past this block, so the transport created after it
        // starts held as well.
        kite::CurlTransport held;
        kite::HttpTransfer transfer;
        transfer.id = 1;
        transfer.url = server.url("/x");
        held.start(std::move(transfer));
        held.abandon();
        std::vector<kite::HttpResult> results;
        held.collect(results);
        EXPECT_TRUE(results.empty());
        EXPECT_EQ(server.requestCount(), 0u);
    }
    kite::CurlTransport transport;
    http->setTransport(&transport);
    send(receiver, server.url("/x"), HttpRequest::Method::Get, "", "waited");
    EXPECT_EQ(server.requestCount(), 0u);
    kite::CurlTransport::holdLibraryLoad(false);
    ASSERT_TRUE(pumpUntil(1));
    ASSERT_EQ(receiver->answers.size(), 1u);
    EXPECT_EQ(receiver->answers[0].tag, "waited");
    EXPECT_TRUE(receiver->answers[0].ok) << receiver->answers[0].error;
    EXPECT_EQ(receiver->answers[0].body, "late");
    // One, not two: the transfer abandoned in the block above must not go out once loading is
    // released.
    EXPECT_EQ(server.requestCount(), 1u);
    http->setTransport(nullptr);
}

TEST_F(HttpClientTest, ASlowServerTimesOut) {
    http->setTimeoutForRead(1);
    EXPECT_EQ(http->getTimeoutForRead(), 1);
    // Held until releaseHeld() below, so the read time-out of 1 second is what has to end the
    // transfer.
    server.on("/slow", ScriptedResponse(200, "late", "text/plain").held());
    send(receiver, server.url("/slow"));
    ASSERT_TRUE(pumpUntil(1));
    EXPECT_FALSE(receiver->answers[0].ok);
    // The first letter is left out so that both "Timed out" and "timed out" match.
    EXPECT_NE(receiver->answers[0].error.find("imed out"), std::string::npos) << receiver->answers[0].error;
    server.releaseHeld();
}

TEST_F(HttpClientTest, LargeAndEmptyBodiesArriveWhole) {
    std::string big(10 * 1024 * 1024, '\0');
    // i * 131 alone repeats every 256 bytes, so swapped blocks could go unnoticed. Adding i >> 12
    // shifts the pattern by one every 4096 bytes: byte 0 is 0, byte 4096 is 0 + 1 = 1.
    for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>((i * 131 + (i >> 12)) & 0xff);
    server.on("/big", {200, big, "application/octet-stream"});
    server.on("/empty", {200, ""});
    send(receiver, server.url("/big"), HttpRequest::Method::Get, "", "big");
    send(receiver, server.url("/empty"), HttpRequest::Method::Get, "", "empty");
    ASSERT_TRUE(pumpUntil(2));
    for (const auto& a : receiver->answers) {
        EXPECT_TRUE(a.ok);
        if (a.tag == "big") {
            EXPECT_EQ(a.body.size(), big.size());
            // Compared inside EXPECT_TRUE, as EXPECT_EQ would print both 10 MiB strings on a
            // mismatch.
            EXPECT_TRUE(a.body == big);
        } else {
            EXPECT_EQ(a.body.size(), 0u);
        }
    }
}

TEST_F(HttpClientTest, HeadersAndBodiesGoOnTheWireExactly) {
    // Echoes the test header back as the body, so each answer shows what its request carried.
    // Recorded names are looked up in lower case, although the cases send X-Kite-Test.
    server.onRequest("/h", [](const qvtest::RecordedRequest& r) {
        auto it = r.headers.find("x-kite-test");
        return ScriptedResponse{200, it == r.headers.end() ? "none" : it->second};
    });
    std::string binary("APIKey=k&gameConfig=[{\"q\":\"1+1\"}]&raw=\x01\x00\xff", 38);
    struct Case { HttpRequest::Method method; std::string body, header, tag; } cases[] = {
        {HttpRequest::Method::Get, "", "X-Kite-Test: yes", "get"},
        {HttpRequest::Method::Get, "ignored for GET", "", "get with body"},
        {HttpRequest::Method::Post, binary, "X-Kite-Test: binary", "post"},
        {HttpRequest::Method::Post, "", "", "empty post"},
    };
    // The index of the case, 0 to 3, travels in the query to pair each recorded request with its
    // case; c has to be a reference for the subtraction to work.
    for (const auto& c : cases)
        send(receiver, server.url("/h?tag=" + std::to_string(&c - cases)), c.method, c.body, c.tag,
             c.header.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.header});
    ASSERT_TRUE(pumpUntil(std::size(cases)));
    auto reqs = server.requests();
    ASSERT_EQ(reqs.size(), std::size(cases));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tag);
        std::string query = "tag=" + std::to_string(&c - cases);
        auto r = std::find_if(reqs.begin(), reqs.end(), [&](auto& q) { return q.query == query; });
        ASSERT_NE(r, reqs.end());
        bool post = c.method == HttpRequest::Method::Post;
        EXPECT_EQ(r->method, post ? "POST" : "GET");
        EXPECT_TRUE(r->body == (post ? c.body : std::string()));
        if (post) {
            // An empty post still has to state its length, as 0.
            EXPECT_EQ(r->headers["content-length"], std::to_string(c.body.size()));
        }
        auto a = std::find_if(receiver->answers.begin(), receiver->answers.end(), [&](auto& x) { return x.tag == c.tag; });
        ASSERT_NE(a, receiver->answers.end());
        // The value after the first space: "X-Kite-Test: yes" expects "yes", and a case without a
        // header expects "none".
        EXPECT_EQ(a->body, c.header.empty() ? "none" : c.header.substr(c.header.find(' ') + 1));
    }
}

TEST_F(HttpClientTest, AnAnswerKeptByItsHandlerStaysWhole) {
    // Delivered buffers go back to the transfer thread to be freed; one that a handler kept
    // must not. Later transfers give that thread every chance to free it wrongly.
    std::string body(256 * 1024, 'k');
    server.on("/keep", {200, body, "application/octet-stream"});
    // Filled with another byte than the kept body, so memory wrongly reused for these answers
    // would show in the comparison at the end.
    server.on("/other", {200, std::string(300 * 1024, 'o'), "application/octet-stream"});
    kite::Ptr<HttpResponse> kept;
    HttpRequest* r = HttpRequest::create();
    r->setUrl(server.url("/keep"));
    r->setResponseCallback([&](HttpResponse* resp) { kept = resp; });
    http->send(r);
    ASSERT_TRUE(qvtest::pumpHttpUntil([&] { return kept.get() != nullptr; }));
    for (int i = 0; i < 8; ++i) send(receiver, server.url("/other"));
    // 8 and not 9: the answer for /keep went to the lambda, not to the receiver.
    ASSERT_TRUE(pumpUntil(8));
    ASSERT_NE(kept->getResponseData(), nullptr);
    EXPECT_EQ(kept->getResponseDataString(), body);
    EXPECT_EQ(kept->getResponseCode(), 200);
}

TEST_F(HttpClientTest, TimeoutSettingsHaveDefaultsAndStayPositive) {
    EXPECT_EQ(http->getTimeoutForConnect(), 10);
    EXPECT_EQ(http->getTimeoutForRead(), 30);
    // Values below 1 are raised to 1, so 0 and -5 both end up as 1; to libcurl a transfer time-out
    // of 0 would mean no limit.
    http->setTimeoutForConnect(0);
    http->setTimeoutForRead(-5);
    EXPECT_EQ(http->getTimeoutForConnect(), 1);
    EXPECT_EQ(http->getTimeoutForRead(), 1);
}

}  // namespace
