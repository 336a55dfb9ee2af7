#include "services/HttpClient.h"

#include <algorithm>
#include <cstdlib>
#include <unordered_map>

#include "backends/curl/CurlTransport.h"
#include "base/Log.h"
#include "core/Director.h"
#include "services/HttpTransport.h"

namespace kite {

HttpRequest* HttpRequest::create() {
    auto* r = new HttpRequest();
    r->autorelease();
    return r;
}

namespace {

// "https://host:port/a/b?key=secret#x" -> "/a/b": the only part of an address we log.
std::string pathOf(const std::string& url) {
    std::string::size_type start = url.find("://");
    start = start == std::string::npos ? 0 : url.find('/', start + 3);
    if (start == std::string::npos) return "/";
    std::string::size_type end = url.find_first_of("?#", start);
    return url.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

std::string withoutQuery(const std::string& s) { return s.substr(0, s.find('?')); }

// Never destroyed: director shutdown tasks and exit handlers may reach it in any order.
HttpClient* g_client = nullptr;

}  // namespace

struct HttpClient::Impl {
    // Requests sent whose handler has not run, by transfer id. Main thread only, like
    // everything here: transports keep their threads to themselves.
    std::unordered_map<std::uint64_t, Ptr<HttpRequest>> pending;
    std::uint64_t nextId = 1;
    unsigned generation = 0;  // bumped by shutdown so a running dispatch stops delivering
    std::weak_ptr<int> hookToken;  // alive while the current director holds our frame task
    int connectTimeout = 10, totalTimeout = 30;
    std::string caFile;

    HttpTransport* chosen = nullptr;        // set by setTransport; nullptr: the built-in one
    std::unique_ptr<CurlTransport> builtIn;  // made when first needed
    std::vector<HttpResult> spare;          // a collection buffer kept between frames

    HttpTransport& transport() {
        if (chosen) return *chosen;
        if (!builtIn) builtIn = std::make_unique<CurlTransport>();
        return *builtIn;
    }
};

HttpClient::HttpClient() : impl_(std::make_unique<Impl>()) {}

HttpClient::~HttpClient() { shutdown(); }

HttpClient* HttpClient::get() {
    if (!g_client) {
        g_client = new HttpClient();
        std::atexit([] { g_client->shutdown(); });
    }
    g_client->hook();
    return g_client;
}

HttpClient* HttpClient::getIfExists() { return g_client; }

void HttpClient::hook() {
    // The token lives inside the director's frame task, so it expires exactly when that
    // director drops its tasks (destroy), and the next call registers with the new one.
    Impl& im = *impl_;
    if (!im.hookToken.expired()) return;
    auto token = std::make_shared<int>(0);
    im.hookToken = token;
    Director* d = Director::get();
    d->addFrameStartTask("http", [this, token] { dispatchResponses(); });
    d->addShutdownTask("http", [this] { shutdown(); });
}

void HttpClient::send(HttpRequest* r) {
    if (!r) return;
    hook();
    Impl& im = *impl_;
    HttpTransfer t;
    t.id = im.nextId++;
    t.post = r->getMethod() == HttpRequest::Method::Post;
    t.url = r->getUrl();
    if (t.post) t.body = r->getBody();
    t.headers = r->getHeaders();
    t.tag = r->getTag();
    t.connectTimeoutMs = im.connectTimeout * 1000L;
    t.totalTimeoutMs = im.totalTimeout * 1000L;
    t.caFile = im.caFile;
    im.pending.emplace(t.id, Ptr<HttpRequest>(r));
    im.transport().start(std::move(t));
}

void HttpClient::setTimeoutForConnect(int seconds) { impl_->connectTimeout = std::max(1, seconds); }
void HttpClient::setTimeoutForRead(int seconds) { impl_->totalTimeout = std::max(1, seconds); }
int HttpClient::getTimeoutForConnect() const { return impl_->connectTimeout; }
int HttpClient::getTimeoutForRead() const { return impl_->totalTimeout; }
void HttpClient::setCaFile(const std::string& pemPath) { impl_->caFile = pemPath; }

std::size_t HttpClient::pendingCount() const { return impl_->pending.size(); }

bool HttpClient::waitForAnswers(std::size_t n, int maxMs) { return impl_->transport().waitForResults(n, maxMs); }

void HttpClient::dispatchResponses() {
    Impl& im = *impl_;
    if (im.pending.empty()) return;  // nothing in flight, so nothing can have finished
    // A local buffer: a handler may send, or even dispatch, while this pass runs.
    std::vector<HttpResult> batch = std::move(im.spare);
    batch.clear();
    im.transport().collect(batch);
    const unsigned generation = im.generation;
    for (HttpResult& result : batch) {
        if (im.generation != generation) break;  // a handler shut the client down
        auto it = im.pending.find(result.id);
        if (it == im.pending.end()) continue;
        Ptr<HttpRequest> request = std::move(it->second);
        im.pending.erase(it);

        const char* method = request->getMethod() == HttpRequest::Method::Post ? "POST" : "GET";
        const bool hidden = request->isLogPrivate();
        const std::string path = hidden ? std::string("(private address)") : pathOf(request->getUrl());
        const std::string tag = hidden ? std::string("(private)") : withoutQuery(request->getTag());
        if (result.completed)
            log("http: %s %s [%s] -> %ld", method, path.c_str(), tag.c_str(), result.status);
        else
            log("http: %s %s [%s] failed (%ld): %s", method, path.c_str(), tag.c_str(), result.status,
                result.error.c_str());

        auto* response = new HttpResponse();
        response->request_ = request;
        response->succeeded_ = result.completed;
        response->code_ = result.status;
        response->data_ = std::move(result.body);
        response->error_ = std::move(result.error);
        if (Object* target = request->getTarget(); target && request->getHandler())
            (target->*(request->getHandler()))(nullptr, response);
        if (const auto& fn = request->getFunction()) fn(response);
        if (response->refCount() == 1) {
            // Nobody kept the answer: its buffers go back to where they were allocated.
            result.body = std::move(response->data_);
            result.error = std::move(response->error_);
            im.transport().recycle(std::move(result));
        }
        response->release();
    }
    batch.clear();
    if (batch.capacity() > im.spare.capacity()) im.spare = std::move(batch);
}

void HttpClient::shutdown() {
    Impl& im = *impl_;
    if (im.chosen) im.chosen->abandon();
    if (im.builtIn) im.builtIn->abandon();
    ++im.generation;
    // Released after the map is emptied: a target's destructor may send a new request.
    auto abandoned = std::move(im.pending);
    im.pending.clear();
    abandoned.clear();
}

void HttpClient::setTransport(HttpTransport* t) {
    Impl& im = *impl_;
    if (t == im.chosen) return;
    shutdown();
    im.chosen = t;
}

HttpTransport* HttpClient::transport() const { return impl_->chosen; }

}  // namespace kite
