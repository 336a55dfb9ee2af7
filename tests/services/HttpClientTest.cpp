#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <map>

#include "base/Log.h"
#include "core/Director.h"
#include "services/HttpClient.h"
#include "support/LoopbackServer.h"

using kite::HttpClient;
using kite::HttpRequest;
using kite::HttpResponse;
using qvtest::LoopbackServer;
using qvtest::ScriptedResponse;

namespace {

struct Answer {
    bool ok = false;
    long code = 0;
    std::string body, error, tag, url;
};

// A handler target that counts its instances, so tests see when the client lets go of it.
class Receiver : public kite::Object {
public:
    Receiver() { ++alive; }
    ~Receiver() override { --alive; }
    void onAnswer(kite::Object* client, HttpResponse* r) {
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(client, nullptr);
        EXPECT_GE(refCount(), 1u);
        Answer a;
        a.ok = r->isSucceed();
        a.code = r->getResponseCode();
        a.body.assign(r->getResponseData()->begin(), r->getResponseData()->end());
        a.error = r->getErrorBuffer();
        a.tag = r->getHttpRequest()->getTag();
        a.url = r->getHttpRequest()->getUrl();
        answers.push_back(a);
    }
    std::vector<Answer> answers;
    static int alive;
};
int Receiver::alive = 0;

// Sends one request whose answer goes to receiver.
void send(Receiver* receiver, const std::string& url, HttpRequest::Method method = HttpRequest::Method::Get,
          const std::string& body = "", const std::string& tag = "GET test2",
          const std::vector<std::string>& headers = {}) {
    HttpRequest* r = HttpRequest::create();
    r->setUrl(url);
    r->setMethod(method);
    r->setBody(body);
    r->setTag(tag);
    r->setHeaders(headers);
    r->setResponseCallback(receiver, kite::httpHandler(&Receiver::onAnswer));
    HttpClient::get()->send(r);
}

// Port that nothing listens on: bound, then closed.
int deadPort() {
    int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
    close(s);
    return ntohs(a.sin_port);
}

class HttpClientTest : public ::testing::Test {
protected:
    void SetUp() override {
        http = HttpClient::get();
        receiver = new Receiver();
        kite::setLogSink([this](const std::string& l) { logs.push_back(l); });
    }
    void TearDown() override {
        http->shutdown();
        http->setTimeoutForConnect(10);
        http->setTimeoutForRead(30);
        http->setCaFile("");
        kite::drainAutoreleasePool();
        receiver->release();
        kite::setLogSink(nullptr);
        EXPECT_EQ(Receiver::alive, 0);
    }
    bool pumpUntil(std::size_t answers) {
        return qvtest::pumpHttpUntil([&] { return receiver->answers.size() >= answers; });
    }

    HttpClient* http = nullptr;
    Receiver* receiver = nullptr;
    LoopbackServer server;
    std::vector<std::string> logs;
};

TEST_F(HttpClientTest, GetAndPostArriveAsSentAndAnswersCarryTheRequest) {
    server.on("/api/getgames", {200, R"({"msg":"ok"})"});
    server.on("/api/submitchallenge", {200, R"({"msg":"submitted"})"});
    std::string binaryBody("APIKey=k&gameConfig=[{\"q\":\"1+1\"}]&raw=\x01\x00\xff", 38);
    struct Case {
        HttpRequest::Method method;
        std::string pathAndQuery, body, tag;
        std::string expectPath, expectQuery, expectBody, expectAnswer;
    } cases[] = {
        {HttpRequest::Method::Get, "/api/getgames?APIKey=abc&challengeId=", "", "GET test2", "/api/getgames",
         "APIKey=abc&challengeId=", "", R"({"msg":"ok"})"},
        {HttpRequest::Method::Get, "/api/getgames", "", "", "/api/getgames", "", "", R"({"msg":"ok"})"},
        {HttpRequest::Method::Post, "/api/submitchallenge", binaryBody, "", "/api/submitchallenge", "", binaryBody,
         R"({"msg":"submitted"})"},
        {HttpRequest::Method::Post, "/api/submitchallenge?APIKey=k", "&facebookId=1,2,", "7",
         "/api/submitchallenge", "APIKey=k", "&facebookId=1,2,", R"({"msg":"submitted"})"},
        {HttpRequest::Method::Post, "/api/submitchallenge", "", "empty", "/api/submitchallenge", "", "",
         R"({"msg":"submitted"})"},
    };
    for (const auto& c : cases) send(receiver, server.url(c.pathAndQuery), c.method, c.body, c.tag);
    ASSERT_TRUE(pumpUntil(std::size(cases)));
    EXPECT_EQ(http->pendingCount(), 0u);

    auto reqs = server.requests();
    ASSERT_EQ(reqs.size(), std::size(cases));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pathAndQuery + " " + c.tag);
        const char* method = c.method == HttpRequest::Method::Post ? "POST" : "GET";
        auto r = std::find_if(reqs.begin(), reqs.end(), [&](auto& q) {
            return q.method == method && q.path == c.expectPath && q.query == c.expectQuery && q.body == c.expectBody;
        });
        EXPECT_NE(r, reqs.end());
        if (c.method == HttpRequest::Method::Post && r != reqs.end()) {
            EXPECT_EQ(r->headers["content-length"], std::to_string(c.body.size()));
        }
        auto a = std::find_if(receiver->answers.begin(), receiver->answers.end(), [&](auto& x) {
            return x.url == server.url(c.pathAndQuery) && x.tag == c.tag;
        });
        ASSERT_NE(a, receiver->answers.end());
        EXPECT_TRUE(a->ok);
        EXPECT_EQ(a->code, 200);
        EXPECT_EQ(a->body, c.expectAnswer);
        EXPECT_EQ(a->error, "");
    }
}

TEST_F(HttpClientTest, AnyHttpStatusIsACompletedTransferWithItsBody) {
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
    EXPECT_EQ(receiver->answers[0].url, server.url("/picture?width=200"));
}

TEST_F(HttpClientTest, FailedTransfersEndInTheHandlerWithAnError) {
    std::string dead = "http://127.0.0.1:" + std::to_string(deadPort()) + "/x";
    struct Case { std::string url; } cases[] = {
        {dead}, {""}, {"http://"}, {"ftp://127.0.0.1/file"}, {"not a url at all"},
    };
    for (const auto& c : cases) send(receiver, c.url, HttpRequest::Method::Get, "", "tag:" + c.url);
    ASSERT_TRUE(pumpUntil(std::size(cases)));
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

TEST_F(HttpClientTest, ASlowServerTimesOut) {
    http->setTimeoutForRead(1);
    EXPECT_EQ(http->getTimeoutForRead(), 1);
    server.on("/slow", ScriptedResponse(200, "late", "text/plain").held());
    send(receiver, server.url("/slow"));
    ASSERT_TRUE(pumpUntil(1));
    EXPECT_FALSE(receiver->answers[0].ok);
    EXPECT_NE(receiver->answers[0].error.find("imed out"), std::string::npos) << receiver->answers[0].error;
    server.releaseHeld();
}

TEST_F(HttpClientTest, LargeAndEmptyBodiesArriveWhole) {
    std::string big(10 * 1024 * 1024, '\0');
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
            EXPECT_TRUE(a.body == big);
        } else {
            EXPECT_EQ(a.body.size(), 0u);
        }
    }
}

TEST_F(HttpClientTest, ManyConcurrentRequestsEachEndOnceInTheirOwnHandler) {
    constexpr int kCount = 64;
    server.onRequest("/echo", [](const qvtest::RecordedRequest& r) { return ScriptedResponse{200, r.query}; });
    for (int i = 0; i < kCount; ++i)
        send(receiver, server.url("/echo?n=" + std::to_string(i)), HttpRequest::Method::Get, "", std::to_string(i));
    EXPECT_EQ(http->pendingCount(), static_cast<std::size_t>(kCount));
    ASSERT_TRUE(pumpUntil(kCount));
    // Any extra (duplicate) answer would already be queued by now; one more pass finds none.
    http->dispatchResponses();
    ASSERT_EQ(receiver->answers.size(), static_cast<std::size_t>(kCount));
    std::map<std::string, int> seen;
    for (const auto& a : receiver->answers) {
        ++seen[a.tag];
        EXPECT_EQ(a.body, "n=" + a.tag);
    }
    EXPECT_EQ(seen.size(), static_cast<std::size_t>(kCount));
    EXPECT_EQ(http->pendingCount(), 0u);
}

TEST_F(HttpClientTest, HeadersAndFunctionCallbacks) {
    server.onRequest("/h", [](const qvtest::RecordedRequest& r) {
        auto it = r.headers.find("x-kite-test");
        return ScriptedResponse{200, it == r.headers.end() ? "none" : it->second};
    });
    std::vector<std::string> got;
    HttpRequest* r = HttpRequest::create();
    r->setUrl(server.url("/h"));
    r->setHeaders({"X-Kite-Test: yes"});
    r->setResponseCallback([&](HttpResponse* resp) { got.push_back(resp->getResponseDataString()); });
    http->send(r);
    ASSERT_TRUE(qvtest::pumpHttpUntil([&] { return !got.empty(); }));
    EXPECT_EQ(got, std::vector<std::string>{"yes"});
}

TEST_F(HttpClientTest, TheRequestKeepsItsTargetAliveUntilTheHandlerRan) {
    server.on("/hold", ScriptedResponse(200, "done", "text/plain").held());
    auto* target = new Receiver();
    send(target, server.url("/hold"));
    target->release();  // the request now holds the only reference
    kite::drainAutoreleasePool();
    ASSERT_TRUE(server.waitForHeld(1));
    http->dispatchResponses();
    EXPECT_EQ(Receiver::alive, 2);  // receiver + target
    server.releaseHeld();

    // The handler runs on the still-living target; afterwards the client lets go of it.
    int before = Receiver::alive;
    bool ran = qvtest::pumpHttpUntil([&] { return Receiver::alive < before; });
    EXPECT_TRUE(ran);
    EXPECT_EQ(Receiver::alive, 1);
    EXPECT_EQ(http->pendingCount(), 0u);
}

TEST_F(HttpClientTest, ShutdownAbandonsTransfersInFlightWithoutHandlers) {
    server.on("/hold", ScriptedResponse(200, "late", "text/plain").held());
    server.on("/fast", {200, "quick"});
    auto* target = new Receiver();
    for (int i = 0; i < 3; ++i) send(target, server.url("/hold"));
    send(target, server.url("/fast"));
    target->release();
    kite::drainAutoreleasePool();
    ASSERT_TRUE(server.waitForHeld(3));
    // The fast answer has finished but was never delivered: it is dropped too.
    ASSERT_TRUE(http->waitForAnswers(1, 10000));
    http->shutdown();
    EXPECT_EQ(http->pendingCount(), 0u);
    EXPECT_EQ(Receiver::alive, 1);  // the abandoned requests released their target
    server.releaseHeld();
    http->dispatchResponses();
    EXPECT_FALSE(http->waitForAnswers(1, 0));

    // The client starts again on the next request.
    send(receiver, server.url("/fast"));
    ASSERT_TRUE(pumpUntil(1));
    EXPECT_EQ(receiver->answers[0].body, "quick");
}

TEST_F(HttpClientTest, AHandlerMayShutTheClientDownOrSendAgain) {
    server.on("/a", {200, "a"});
    std::vector<std::string> order;
    auto sendFn = [&](const std::string& path, std::function<void(HttpResponse*)> fn) {
        HttpRequest* r = HttpRequest::create();
        r->setUrl(server.url(path));
        r->setResponseCallback(std::move(fn));
        http->send(r);
    };
    sendFn("/a", [&](HttpResponse*) {
        order.push_back("first");
        sendFn("/a", [&](HttpResponse*) { order.push_back("second"); });
    });
    ASSERT_TRUE(qvtest::pumpHttpUntil([&] { return order.size() == 2; }));
    EXPECT_EQ(order, (std::vector<std::string>{"first", "second"}));

    // Two answers queued together; the first handler shuts down, so the second never runs.
    server.on("/hold", ScriptedResponse(200, "h", "text/plain").held());
    order.clear();
    for (int i = 0; i < 2; ++i) sendFn("/hold", [&](HttpResponse*) { order.push_back("x"); http->shutdown(); });
    ASSERT_TRUE(server.waitForHeld(2));
    server.releaseHeld();
    ASSERT_TRUE(http->waitForAnswers(2, 10000));
    http->dispatchResponses();
    EXPECT_EQ(order.size(), 1u);
    EXPECT_EQ(http->pendingCount(), 0u);
}

TEST_F(HttpClientTest, LogsNeverShowQueriesOrBodies) {
    server.on("/api/signin", {200, R"({"user":{"APIKey":"SECRET-ANSWER"}})"});
    send(receiver, server.url("/api/signin?APIKey=SECRET-QUERY&name=x"), HttpRequest::Method::Get, "", "GET test2");
    send(receiver, server.url("/api/signin"), HttpRequest::Method::Post, "APIKey=SECRET-BODY", "post");
    send(receiver, "http://127.0.0.1:" + std::to_string(deadPort()) + "/api/dead?APIKey=SECRET-FAIL",
         HttpRequest::Method::Get, "", server.url("/tagged?APIKey=SECRET-TAG"));
    ASSERT_TRUE(pumpUntil(3));
    bool sawPath = false;
    for (const auto& l : logs) {
        EXPECT_EQ(l.find("SECRET"), std::string::npos) << l;
        if (l.find("/api/signin") != std::string::npos) sawPath = true;
    }
    EXPECT_TRUE(sawPath);
}

TEST_F(HttpClientTest, TimeoutSettingsHaveDefaultsAndStayPositive) {
    EXPECT_EQ(http->getTimeoutForConnect(), 10);
    EXPECT_EQ(http->getTimeoutForRead(), 30);
    http->setTimeoutForConnect(0);
    http->setTimeoutForRead(-5);
    EXPECT_EQ(http->getTimeoutForConnect(), 1);
    EXPECT_EQ(http->getTimeoutForRead(), 1);
}

}  // namespace
