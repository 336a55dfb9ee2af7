#pragma once
// Asynchronous HTTP. The client hands each request to a transport (services/HttpTransport.h:
// libcurl on a worker thread by default, a scripted one in tests); every request ends in its
// handler exactly once, on the main thread, at the start of a frame. The request keeps its
// target alive until then. TLS verification stays on.
//
// Success means the transfer completed and an HTTP answer arrived, whatever its status: a
// 500 with a body is a success carrying status 500 and the body, so callers decide what a
// status means. Refused connections, DNS and TLS failures, time-outs and oversized bodies
// are failures with an error text and status -1 (or the status, when one arrived first).
// Logs name the tag, method, path and status only: never a query string or a body.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/Object.h"
#include "base/Ptr.h"

namespace kite {

class HttpResponse;

class HttpRequest : public Object {
public:
    enum class Method { Get, Post };
    using Handler = void (Object::*)(Object* client, HttpResponse* response);

    static HttpRequest* create();  // autoreleased

    void setUrl(const std::string& u) { url_ = u; }
    const std::string& getUrl() const { return url_; }
    void setMethod(Method m) { method_ = m; }
    Method getMethod() const { return method_; }
    void setBody(const std::string& b) { body_ = b; }
    const std::string& getBody() const { return body_; }
    void setTag(const std::string& t) { tag_ = t; }
    const std::string& getTag() const { return tag_; }
    // The address and the tag hold personal data (a picture address with a player's id,
    // used as its own tag): the transfer's log line shows neither.
    void setLogPrivate(bool p) { logPrivate_ = p; }
    bool isLogPrivate() const { return logPrivate_; }
    void setHeaders(const std::vector<std::string>& h) { headers_ = h; }
    const std::vector<std::string>& getHeaders() const { return headers_; }
    // target + method, or a function (both run when both are set). The handler's first
    // argument is always nullptr: the client is not an engine object.
    void setResponseCallback(Object* target, Handler h) { target_ = target; handler_ = h; }
    void setResponseCallback(std::function<void(HttpResponse*)> fn) { fn_ = std::move(fn); }
    Object* getTarget() const { return target_.get(); }
    Handler getHandler() const { return handler_; }
    const std::function<void(HttpResponse*)>& getFunction() const { return fn_; }

private:
    std::string url_, body_, tag_;
    Method method_ = Method::Get;
    bool logPrivate_ = false;
    std::vector<std::string> headers_;
    Ptr<Object> target_;
    Handler handler_ = nullptr;
    std::function<void(HttpResponse*)> fn_;
};

template <class T>
HttpRequest::Handler httpHandler(void (T::*f)(Object*, HttpResponse*)) {
    return static_cast<HttpRequest::Handler>(f);
}

class HttpResponse : public Object {
public:
    HttpRequest* getHttpRequest() const { return request_.get(); }
    bool isSucceed() const { return succeeded_; }
    long getResponseCode() const { return code_; }
    const std::vector<char>* getResponseData() const { return &data_; }
    std::string getResponseDataString() const { return std::string(data_.begin(), data_.end()); }
    const std::string& getErrorBuffer() const { return error_; }

    // Filled by the client.
    Ptr<HttpRequest> request_;
    bool succeeded_ = false;
    long code_ = 0;
    std::vector<char> data_;
    std::string error_;
};

class HttpTransport;

class HttpClient {
public:
    static HttpClient* get();
    // The client if one was made, else nullptr (destructors use it so they make none).
    static HttpClient* getIfExists();
    // Queues the request (retained until its handler has run).
    void send(HttpRequest* r);
    void setTimeoutForConnect(int seconds);
    void setTimeoutForRead(int seconds);  // total time-out
    int getTimeoutForConnect() const;
    int getTimeoutForRead() const;
    // Delivers finished answers (the director calls it at every frame start).
    void dispatchResponses();
    // Requests sent whose handler has not run yet.
    std::size_t pendingCount() const;
    // Blocks until at least n answers are ready to deliver or maxMs passed (tests and tools;
    // never in a frame). true when they are.
    bool waitForAnswers(std::size_t n, int maxMs);
    // CA certificates (PEM file) to trust instead of the system store; empty: the system store.
    void setCaFile(const std::string& pemPath);
    // Abandons transfers in flight: no handler runs afterwards; worker threads are joined.
    void shutdown();

    // Moves transfers through t from now on (not owned; nullptr: the built-in libcurl
    // transport). What is in flight on the previous one is abandoned, as by shutdown().
    void setTransport(HttpTransport* t);
    // The transport given to setTransport; nullptr while the built-in one is in use.
    HttpTransport* transport() const;
    ~HttpClient();

private:
    HttpClient();
    // Registers delivery and shutdown with the current director, once per director.
    void hook();
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace kite
