#pragma once
// What the HTTP tests share: a handler target that records answers and counts its instances,
// a one-line send, and the two backends the client's contract is checked against. Each
// backend serves scripted answers by path, can hold answers back, and delivers answers to
// handlers: over libcurl to a loopback server (real transfers: it waits for real answers),
// or through the scripted transport (no threads: it only runs deliveries).

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "backends/scripted/ScriptedTransport.h"
#include "services/HttpClient.h"
#include "support/LoopbackServer.h"

namespace httptest {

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
    void onAnswer(kite::Object* client, kite::HttpResponse* r) {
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
    static inline int alive = 0;
};

// Sends one request whose answer goes to receiver.
inline void send(Receiver* receiver, const std::string& url, kite::HttpRequest::Method method = kite::HttpRequest::Method::Get,
                 const std::string& body = "", const std::string& tag = "GET test2",
                 const std::vector<std::string>& headers = {}) {
    kite::HttpRequest* r = kite::HttpRequest::create();
    r->setUrl(url);
    r->setMethod(method);
    r->setBody(body);
    r->setTag(tag);
    r->setHeaders(headers);
    r->setResponseCallback(receiver, kite::httpHandler(&Receiver::onAnswer));
    kite::HttpClient::get()->send(r);
}

// A request as it reached the other side.
struct Arrived {
    std::string method, url, body;
};

// Port that nothing listens on: bound, then closed.
int deadPort();

// The libcurl transport (the client's default) against a loopback server.
class CurlOverLoopback {
public:
    static constexpr const char* kName = "Curl";
    std::string url(const std::string& pathAndQuery) const { return server_.url(pathAndQuery); }
    void answer(const std::string& path, int status, const std::string& body) { server_.on(path, {status, body}); }
    void hold(const std::string& path, int status, const std::string& body) {
        server_.on(path, qvtest::ScriptedResponse(status, body, "text/plain").held());
    }
    // An address whose transfer fails.
    std::string failingUrl(const std::string& pathAndQuery) const {
        return "http://127.0.0.1:" + std::to_string(deadPort()) + pathAndQuery;
    }
    // Until n held requests are in flight (reached the server, unanswered).
    bool heldInFlight(std::size_t n) { return server_.waitForHeld(n); }
    void releaseHeld() { server_.releaseHeld(); }
    // Until n answers have finished, delivered or not.
    bool finished(std::size_t n) { return kite::HttpClient::get()->waitForAnswers(n, 10000); }
    // Whether n answers are ready to deliver now (no waiting).
    bool readyNow(std::size_t n) { return kite::HttpClient::get()->waitForAnswers(n, 0); }
    // Delivers answers until done() (real transfers: waits for them, bounded).
    bool deliverUntil(const std::function<bool()>& done) { return qvtest::pumpHttpUntil(done); }
    std::vector<Arrived> arrived() const;

private:
    qvtest::LoopbackServer server_;
};

// The scripted transport, installed for the backend's lifetime.
class Scripted {
public:
    static constexpr const char* kName = "Scripted";
    Scripted() { http_.install(); }
    ~Scripted() { http_.uninstall(); }
    std::string url(const std::string& pathAndQuery) const { return "http://scripted.test" + pathAndQuery; }
    void answer(const std::string& path, int status, const std::string& body) {
        http_.on(kite::ScriptedTransport::prefix(url(path)), {status, body});
    }
    void hold(const std::string& path, int status, const std::string& body) {
        http_.on(kite::ScriptedTransport::prefix(url(path)), kite::ScriptedAnswer(status, body).held());
    }
    std::string failingUrl(const std::string& pathAndQuery) {
        std::string u = "http://failing.test" + pathAndQuery;
        http_.on(kite::ScriptedTransport::prefix(u), kite::ScriptedAnswer::failure("Couldn't connect to server"));
        return u;
    }
    bool heldInFlight(std::size_t n) { return http_.held().size() >= n; }
    void releaseHeld() { http_.releaseAll(); }
    bool finished(std::size_t n) { return http_.readyCount() >= n; }
    bool readyNow(std::size_t n) { return http_.readyCount() >= n; }
    // Nothing to wait for: each delivery pass answers what was sent before it.
    bool deliverUntil(const std::function<bool()>& done) {
        for (int pass = 0; pass < 100 && !done(); ++pass) kite::HttpClient::get()->dispatchResponses();
        return done();
    }
    std::vector<Arrived> arrived() const;
    kite::ScriptedTransport& transport() { return http_; }

private:
    kite::ScriptedTransport http_;
};

}  // namespace httptest
