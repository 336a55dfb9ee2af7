/*
 * Runs a cpp-httplib server on the loopback address and answers requests from tables that tests
 * fill by path. Its handlers all lead to one function, which records the request, picks an answer
 * under a mutex and may park its worker thread until the test releases it. Test and worker threads
 * share this state, and a single condition variable announces new requests, held requests,
 * releases and shutdown. The free function at the end works on the client side, pumping HttpClient
 * until a condition holds.
 */
#include "support/LoopbackServer.h"

#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <deque>
#include <thread>

#include "services/HttpClient.h"

namespace qvtest {

struct LoopbackServer::Impl {
    std::unique_ptr<httplib::Server> server;
    std::thread thread;
    int port = -1;
    bool tls = false;

    // Guards the fields below it. The server, thread, port and tls flag above are set up during
    // construction and are read without it.
    mutable std::mutex m;
    mutable std::condition_variable changed;
    std::map<std::string, ScriptedResponse> standing;
    std::map<std::string, std::deque<ScriptedResponse>> queued;
    std::map<std::string, std::function<ScriptedResponse(const RecordedRequest&)>> computed;
    ScriptedResponse fallback{404, "not found", "text/plain"};
    std::vector<RecordedRequest> recorded;
    std::size_t held = 0;
    // Counts calls to releaseHeld(). A held request waits for this number to change, so no flag
    // has to be reset once everybody has woken.
    unsigned releases = 0;
    bool stopping = false;

    void handle(const httplib::Request& req, httplib::Response& res);
    void start();
};

void LoopbackServer::Impl::handle(const httplib::Request& req, httplib::Response& res) {
    RecordedRequest r;
    r.method = req.method;
    // "/a?x=1&y=%20" splits into path "/a" and query "x=1&y=%20", still encoded. Without a "?", q
    // is npos and substr returns the whole target.
    std::string::size_type q = req.target.find('?');
    r.path = req.target.substr(0, q);
    if (q != std::string::npos) r.query = req.target.substr(q + 1);
    r.body = req.body;
    for (const auto& [k, v] : req.headers) {
        std::string key = k;
        // Lets tests look headers up without caring how the client spelled them. The unsigned char
        // parameter keeps tolower defined for bytes above 127. If a name is repeated, the last
        // value stays.
        std::transform(key.begin(), key.end(), key.begin(), [](unsigned char c) { return std::tolower(c); });
        r.headers[key] = v;
    }

    ScriptedResponse answer;
    std::function<ScriptedResponse(const RecordedRequest&)> fn;
    {
        std::unique_lock<std::mutex> lock(m);
        // Recording and choosing happen under one lock, so requests arriving together take queued
        // answers in the order they are recorded. A path with 500 queued and 200 standing answers
        // 500 once and 200 from then on.
        recorded.push_back(r);
        if (auto c = computed.find(r.path); c != computed.end()) {
            fn = c->second;
        } else if (auto qd = queued.find(r.path); qd != queued.end() && !qd->second.empty()) {
            answer = std::move(qd->second.front());
            qd->second.pop_front();
        } else if (auto s = standing.find(r.path); s != standing.end()) {
            answer = s->second;
        } else {
            answer = fallback;
        }
    }
    // Sent before the answer is computed or held, so waitForRequests() can return while the
    // request is still unanswered.
    changed.notify_all();
    // Runs on a copy and outside the lock, so the function may call on(), requestCount() and the
    // like on this server without deadlocking.
    if (fn) answer = fn(r);
    if (answer.hold) {
        std::unique_lock<std::mutex> lock(m);
        // Read under the same lock that raises held, so a releaseHeld() made after waitForHeld()
        // has seen this request cannot be missed. Releases made earlier do not count: if the
        // counter is 3 here, the wait lasts until it is no longer 3, or the server stops.
        unsigned at = releases;
        ++held;
        changed.notify_all();
        changed.wait(lock, [&] { return releases != at || stopping; });
        --held;
    }
    res.status = answer.status;
    for (const auto& [k, v] : answer.headers) res.set_header(k, v);
    res.set_content(answer.body, answer.contentType.c_str());
}

namespace {

// cpp-httplib listens with a backlog of 5: a burst of connections beyond that waits for the
// client's SYN retry (a second or more). Find our listening socket and listen again with a
// deep backlog, which Linux applies to the live socket.
void widenBacklog(int port) {
    for (int fd = 0; fd < 4096; ++fd) {
        int listening = 0;
        socklen_t len = sizeof listening;
        // Unused descriptor numbers and files that are not sockets make getsockopt fail and are
        // passed over, as are sockets that are not listening.
        if (getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &listening, &len) != 0 || !listening) continue;
        sockaddr_in a{};
        socklen_t alen = sizeof a;
        if (getsockname(fd, reinterpret_cast<sockaddr*>(&a), &alen) != 0 || a.sin_family != AF_INET) continue;
        // The port comes back in network byte order. Comparing it tells this server's socket from
        // other listening sockets in the process.
        if (ntohs(a.sin_port) == port) {
            ::listen(fd, 1024);
            return;
        }
    }
}

}  // namespace

void LoopbackServer::Impl::start() {
    // One request per connection, so idle keep-alive connections never tie up server threads.
    server->set_keep_alive_max_count(1);
    // A held answer keeps its worker thread occupied, so the pool has to be larger than the number
    // of requests a test holds at once.
    server->new_task_queue = [] { return new httplib::ThreadPool(32); };
    auto handler = [this](const httplib::Request& req, httplib::Response& res) { handle(req, res); };
    // The pattern matches any path, which leaves the choice by path to handle(). A method with no
    // handler here, such as PATCH, is neither recorded nor given a scripted answer.
    server->Get(".*", handler);
    server->Post(".*", handler);
    server->Put(".*", handler);
    server->Delete(".*", handler);
    // Binding before the thread starts means the port is known when the constructor returns. On
    // failure no thread is started, so running() stays false.
    port = server->bind_to_any_port("127.0.0.1");
    if (port <= 0) return;
    widenBacklog(port);
    // listen_after_bind() blocks until stop() is called, so it needs a thread of its own.
    thread = std::thread([this] { server->listen_after_bind(); });
    // listen_after_bind marks the server running before it accepts; connections made
    // earlier would wait in the backlog anyway, so this only makes running() truthful.
    while (!server->is_running()) std::this_thread::yield();
}

LoopbackServer::LoopbackServer() : impl_(std::make_unique<Impl>()) {
    impl_->server = std::make_unique<httplib::Server>();
    impl_->start();
}

LoopbackServer::LoopbackServer(const std::string& certFile, const std::string& keyFile)
    : impl_(std::make_unique<Impl>()) {
    impl_->server = std::make_unique<httplib::SSLServer>(certFile.c_str(), keyFile.c_str());
    impl_->tls = true;
    // A certificate or key that cannot be loaded leaves the server invalid. It is then never
    // started: the port stays -1 and running() reports false.
    if (impl_->server->is_valid()) impl_->start();
}

LoopbackServer::~LoopbackServer() {
    {
        // Set under the lock, so a handler cannot miss it between testing its condition and going
        // to sleep. Held handlers must be woken before the join below, because the listening
        // thread waits for its workers to finish.
        std::lock_guard<std::mutex> lock(impl_->m);
        impl_->stopping = true;
    }
    impl_->changed.notify_all();
    impl_->server->stop();
    if (impl_->thread.joinable()) impl_->thread.join();
}

bool LoopbackServer::running() const { return impl_->port > 0 && impl_->thread.joinable(); }
int LoopbackServer::port() const { return impl_->port; }
std::string LoopbackServer::base() const {
    return std::string(impl_->tls ? "https" : "http") + "://127.0.0.1:" + std::to_string(impl_->port);
}
std::string LoopbackServer::url(const std::string& pathAndQuery) const { return base() + pathAndQuery; }

void LoopbackServer::on(const std::string& path, ScriptedResponse r) {
    std::lock_guard<std::mutex> lock(impl_->m);
    impl_->standing[path] = std::move(r);
}

void LoopbackServer::queue(const std::string& path, ScriptedResponse r) {
    std::lock_guard<std::mutex> lock(impl_->m);
    impl_->queued[path].push_back(std::move(r));
}

void LoopbackServer::setFallback(ScriptedResponse r) {
    std::lock_guard<std::mutex> lock(impl_->m);
    impl_->fallback = std::move(r);
}

void LoopbackServer::onRequest(const std::string& path, std::function<ScriptedResponse(const RecordedRequest&)> fn) {
    std::lock_guard<std::mutex> lock(impl_->m);
    impl_->computed[path] = std::move(fn);
}

std::vector<RecordedRequest> LoopbackServer::requests() const {
    std::lock_guard<std::mutex> lock(impl_->m);
    // Returns a copy, so the caller can go through it while further requests arrive.
    return impl_->recorded;
}

std::size_t LoopbackServer::requestCount() const {
    std::lock_guard<std::mutex> lock(impl_->m);
    return impl_->recorded.size();
}

void LoopbackServer::clearRequests() {
    std::lock_guard<std::mutex> lock(impl_->m);
    impl_->recorded.clear();
}

bool LoopbackServer::waitForRequests(std::size_t n, int maxMs) const {
    std::unique_lock<std::mutex> lock(impl_->m);
    // The condition is tested before sleeping, so requests that have already arrived count and the
    // call may return at once. The count starts again from zero after clearRequests().
    return impl_->changed.wait_for(lock, std::chrono::milliseconds(maxMs), [&] { return impl_->recorded.size() >= n; });
}

std::size_t LoopbackServer::heldCount() const {
    std::lock_guard<std::mutex> lock(impl_->m);
    return impl_->held;
}

bool LoopbackServer::waitForHeld(std::size_t n, int maxMs) const {
    std::unique_lock<std::mutex> lock(impl_->m);
    return impl_->changed.wait_for(lock, std::chrono::milliseconds(maxMs), [&] { return impl_->held >= n; });
}

void LoopbackServer::releaseHeld() {
    {
        std::lock_guard<std::mutex> lock(impl_->m);
        // One step frees every request held at this moment. A request held later reads the new
        // value and waits for the next call.
        ++impl_->releases;
    }
    impl_->changed.notify_all();
}

bool pumpHttpUntil(const std::function<bool()>& done, int maxMs) {
    auto* http = kite::HttpClient::get();
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(maxMs);
    while (!done()) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        // The remaining time is cut to whole milliseconds, so less than 1 ms left counts as
        // expired. done() is asked one last time for the result.
        if (left.count() <= 0) return done();
        // Waits no longer than what is left of the whole limit: if an answer comes after 400 of
        // 10000 ms and done() is still false, the next wait gets about 9600.
        http->waitForAnswers(1, static_cast<int>(left.count()));
        http->dispatchResponses();
    }
    return true;
}

}  // namespace qvtest
