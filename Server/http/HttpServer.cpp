#include "Server/http/HttpServer.h"

// The one translation unit that includes Boost.Beast and Boost.Asio (they are heavy to
// compile); everything else talks to it through HttpRequest and HttpResponse.

#include <sys/resource.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

#include <boost/asio/dispatch.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/ssl/stream.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/string.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/http/write.hpp>

#include "Server/PeerKey.h"
#include "Server/http/WorkQueue.h"

namespace qvs {

namespace net = boost::asio;
namespace ssl = net::ssl;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = net::ip::tcp;
using error_code = beast::error_code;

namespace {

// After an answer that closes the connection, unread bytes from the client would make the
// kernel reset the connection and the client could lose the answer; read and drop this
// much for at most this long before closing.
constexpr std::size_t kLingerBytes = 8 << 20;
constexpr std::chrono::seconds kLingerTime{2};

// A body may start slowly for this long; from then on it must keep up minBodyRate.
constexpr std::chrono::seconds kBodyGrace{2};

// Descriptors kept free of connections: the database's files and its read connections (a
// few per request thread), the log, the listening socket, the accept that finds the limit.
std::size_t descriptorReserve(int threads) { return 64 + 4 * static_cast<std::size_t>(std::max(1, threads)); }

int laneThreads(const HttpOptions& o) {
    return std::max(1, o.workers) + std::max(1, o.readWorkers) + std::max(1, o.costlyWorkers);
}

// Said to a connection refused at accept, before anything is read from it.
std::string busyAnswer(std::string_view reason) {
    HttpResponse r = HttpResponse::unavailable(reason);
    std::string out = "HTTP/1.1 503 Service Unavailable\r\nServer: quorvix\r\nContent-Type: " + r.contentType +
                      "\r\nContent-Length: " + std::to_string(r.body.size()) + "\r\n";
    for (const auto& [k, v] : r.headers) out += k + ": " + v + "\r\n";
    return out + "Connection: close\r\n\r\n" + r.body;
}

const char* admitReason(WorkQueue::Admit a) {
    return a == WorkQueue::Admit::SourceFull ? "too many requests waiting from one address" : "server busy";
}

// The path of a target ("/a?b" -> "/a") is one of these.
bool onPath(const std::vector<std::string>& paths, std::string_view target) {
    for (const std::string& path : paths)
        if (target.substr(0, path.size()) == path && (target.size() == path.size() || target[path.size()] == '?'))
            return true;
    return false;
}

const char* rejectReason(const error_code& ec) {
    if (ec == http::error::body_limit) return "body too large";
    if (ec == http::error::header_limit) return "headers too large";
    if (ec == http::error::partial_message) return "truncated request";
    if (ec == beast::error::timeout) return "request not received in time";
    return "malformed request";
}

int rejectStatus(const error_code& ec) {
    if (ec == http::error::body_limit) return 413;
    if (ec == http::error::header_limit) return 431;
    return 400;
}

}  // namespace

class Session;

struct HttpServer::Impl {
    HttpOptions opt;
    HttpHooks hooks;

    std::mutex sessionsMutex;
    std::unordered_map<Session*, std::weak_ptr<Session>> sessions;
    // Open connections, in all and by peer (an IPv6 /64 as one), under the mutex: counted
    // from accept to the socket's close, not to the session's end (a lane's thread may hold
    // a closed one a while).
    std::size_t connected = 0;
    PerPeerCount perAddress;
    std::atomic<std::size_t> open{0};    // sessions alive
    std::atomic<std::size_t> active{0};  // connections not yet closed (the pressure counts these)
    std::size_t connectionLimit = 0;  // maxConnections, kept below the descriptor limit by listen()
    std::atomic<bool> stopping{false};
    std::atomic<bool> finished{false};  // run() has returned: every thread is joined

    struct Periodic {
        explicit Periodic(net::io_context& ioc) : timer(ioc) {}
        net::steady_timer timer;
        std::chrono::milliseconds interval{};
        std::function<void()> fn;
    };

    // One io_context per network thread, each run by that thread alone: a connection lives
    // on one of them, so its handlers never need a lock or wake another thread. Declared
    // after what sessions touch in their destructors: the contexts destroy pending handlers
    // (and with them sessions) before those members go.
    using Guard = net::executor_work_guard<net::io_context::executor_type>;
    std::vector<std::unique_ptr<net::io_context>> contexts;
    std::vector<Guard> keepRunning;  // until stop: a context with no connection stays up
    std::size_t nextContext = 0;
    net::io_context& ioc;            // the first: acceptor, signals, timers
    // Request handlers, one lane of threads and queue per Lane; periodic work on its own.
    WorkQueue readLane;
    WorkQueue costlyLane;
    WorkQueue writeLane;
    net::thread_pool background{1};
    std::atomic<bool> abandoned{false};  // the grace ran out: queued requests are dropped
    tcp::acceptor acceptor;
    net::signal_set signals;
    net::steady_timer graceTimer;
    net::steady_timer acceptRetry;
    std::vector<std::shared_ptr<Periodic>> periodic;
    // With a certificate and key every connection speaks TLS (made in listen()).
    std::unique_ptr<ssl::context> tls;

    Impl(HttpOptions o, HttpHooks h)
        : opt(std::move(o)),
          hooks(std::move(h)),
          contexts(makeContexts(std::max(1, opt.ioThreads))),
          ioc(*contexts.front()),
          readLane(laneLimits(opt, opt.readWorkers)),
          costlyLane(laneLimits(opt, opt.costlyWorkers)),
          writeLane(laneLimits(opt, opt.workers)),
          acceptor(ioc),
          signals(ioc),
          graceTimer(ioc),
          acceptRetry(ioc) {
        for (auto& c : contexts) keepRunning.push_back(net::make_work_guard(*c));
        connectionLimit = opt.maxConnections;
    }

    static WorkQueue::Limits laneLimits(const HttpOptions& o, int threads) {
        return WorkQueue::Limits{std::max(1, threads), o.queueLimit, o.queuedPerAddress};
    }

    WorkQueue& lane(Lane l) {
        switch (l) {
            case Lane::Read: return readLane;
            case Lane::Costly: return costlyLane;
            case Lane::Write: break;
        }
        return writeLane;
    }

    void joinLanes() {
        for (WorkQueue* l : {&readLane, &costlyLane, &writeLane}) {
            if (abandoned) l->abandon();
            l->join();
        }
        background.join();
    }

    static std::vector<std::unique_ptr<net::io_context>> makeContexts(int n) {
        std::vector<std::unique_ptr<net::io_context>> v;
        for (int i = 0; i < n; ++i) v.push_back(std::make_unique<net::io_context>(1));
        return v;
    }

    void accept();
    void schedule(const std::shared_ptr<Periodic>& p);
    void beginStop();
    void sessionGone(Session* s);
    void connectionClosed(const std::string& peer);
    // Half the connections in use: idle ones get the shorter time-out.
    bool underPressure() const { return active.load(std::memory_order_relaxed) * 2 >= connectionLimit; }
    // Takes one connection off the count if that leaves the pressure as it was: an idle
    // connection that may close for the pressure. Two idle connections timing out together
    // on two threads do not both close when one is enough.
    bool shedForPressure() {
        std::size_t cur = active.load(std::memory_order_relaxed);
        while (cur * 2 >= connectionLimit)
            if (active.compare_exchange_weak(cur, cur - 1, std::memory_order_relaxed)) return true;
        return false;
    }
    // Answers 503 on a connection that was not admitted and closes it.
    void refuse(tcp::socket& socket, const char* reason);
};

//------------------------------------------------------------------------------------------
// One connection: wait for a request (idle time-out), read it (read time-out and limits),
// hand it to a worker, write the answer, and either wait again or close.

class Session : public std::enable_shared_from_this<Session> {
public:
    Session(HttpServer::Impl& srv, tcp::socket&& socket, std::string peer)
        : srv_(srv), stream_(std::move(socket)), idleTimer_(stream_.get_executor()), remote_(std::move(peer)) {}

    ~Session() {
        if (counted_) srv_.active.fetch_sub(1, std::memory_order_relaxed);
        releaseConnection();
        srv_.sessionGone(this);
    }

    void start() {
        if (srv_.hooks.connections) srv_.hooks.connections(1);
        if (srv_.tls) tls_ = std::make_unique<ssl::stream<beast::tcp_stream&>>(stream_, *srv_.tls);
        net::dispatch(stream_.get_executor(), [self = shared_from_this()] {
            if (self->tls_) self->handshake();
            else self->waitForRequest();
        });
    }

    // From the server's stop: a connection between requests closes now; one with a request
    // in flight closes after answering it.
    void stopIfIdle() {
        net::post(stream_.get_executor(), [self = shared_from_this()] {
            if (self->state_ == State::Idle) self->close();
        });
    }

private:
    enum class State { Idle, Reading, Busy, Closing };

    // The stream requests and answers travel on: the TLS stream over the TCP stream, or the
    // TCP stream itself. Time-outs are always set on the TCP stream.
    template <class F>
    void onStream(F&& f) {
        if (tls_) f(*tls_);
        else f(stream_);
    }

    // The idle timer looks again at least every pressure time-out, so a connection that went
    // idle before the pressure began is closed as soon as one that goes idle under it.
    void armIdleTimer() {
        auto now = std::chrono::steady_clock::now();
        auto step = std::min(srv_.opt.idleTimeout, srv_.opt.pressureIdleTimeout);
        auto left = idleSince_ + srv_.opt.idleTimeout - now;
        idleTimer_.expires_after(std::min<std::chrono::steady_clock::duration>(step, left));
        idleTimer_.async_wait([self = shared_from_this()](error_code ec) {
            if (ec || self->state_ != State::Idle) return;
            auto idleFor = std::chrono::steady_clock::now() - self->idleSince_;
            if (idleFor >= self->srv_.opt.idleTimeout) {
                self->close();
            } else if (idleFor >= self->srv_.opt.pressureIdleTimeout && self->srv_.shedForPressure()) {
                self->counted_ = false;  // shedForPressure took it off the count
                self->close();
            } else {
                self->armIdleTimer();
            }
        });
    }

    std::chrono::milliseconds idleTimeout() const {
        return srv_.underPressure() ? std::min(srv_.opt.idleTimeout, srv_.opt.pressureIdleTimeout) : srv_.opt.idleTimeout;
    }

    // The TLS handshake is held to the read time-out, like a request.
    void handshake() {
        state_ = State::Reading;
        stream_.expires_after(srv_.opt.readTimeout);
        tls_->async_handshake(ssl::stream_base::server, [self = shared_from_this()](error_code ec) {
            self->stream_.expires_never();
            if (ec) {
                if (ec == beast::error::timeout && self->srv_.hooks.rejected)
                    self->srv_.hooks.rejected(408, "request not received in time");
                self->close();
                return;
            }
            self->waitForRequest();
        });
    }

    void waitForRequest() {
        if (srv_.stopping) {
            close();
            return;
        }
        state_ = State::Idle;
        if (buffer_.size() > 0) {  // the client pipelined its next request
            readHeader();
            return;
        }
        if (tls_) {
            // Records already read from the socket may wait inside the TLS stream, where a
            // wait for the socket would not see them: the header read is the wait, under
            // the idle time-out, and a stop may still close the connection meanwhile.
            readHeader(idleTimeout());
            state_ = State::Idle;
            return;
        }
        buffer_.shrink_to_fit();  // an idle connection keeps no buffer
        idleSince_ = std::chrono::steady_clock::now();
        armIdleTimer();
        stream_.socket().async_wait(tcp::socket::wait_read, [self = shared_from_this()](error_code ec) {
            self->idleTimer_.cancel();
            if (ec || self->state_ != State::Idle) {
                self->close();
                return;
            }
            self->readHeader();
        });
    }

    void readHeader(std::optional<std::chrono::milliseconds> timeout = std::nullopt) {
        state_ = State::Reading;
        slowBody_ = false;
        parser_.emplace();
        // Room for the longest target; onHeader holds the rest of the headers to headerLimit.
        const std::size_t longest = srv_.opt.longTargetPaths.empty() ? 0 : srv_.opt.longLineLimit;
        parser_->header_limit(static_cast<std::uint32_t>(srv_.opt.headerLimit + longest));
        // The longest body any path may have: the parser checks a body's announced length as
        // soon as the headers end, before onHeader sees the path.
        parser_->body_limit(srv_.opt.longBodyPaths.empty() ? srv_.opt.bodyLimit
                                                           : std::max(srv_.opt.bodyLimit, srv_.opt.longBodyLimit));
        stream_.expires_after(timeout.value_or(srv_.opt.readTimeout));
        readDeadline_ = std::chrono::steady_clock::now() + srv_.opt.readTimeout;
        onStream([this](auto& s) {
            http::async_read_header(s, buffer_, *parser_,
                                    [self = shared_from_this()](error_code ec, std::size_t) { self->onHeader(ec); });
        });
    }

    void onHeader(error_code ec) {
        if (tls_ && !ec && state_ == State::Idle) {
            // The header a TLS connection waited for: from here the read time-out applies.
            state_ = State::Reading;
            stream_.expires_after(srv_.opt.readTimeout);
            readDeadline_ = std::chrono::steady_clock::now() + srv_.opt.readTimeout;
        }
        if (ec && tls_ && state_ == State::Idle && ec == beast::error::timeout) {
            close();  // an idle connection's time-out, not a slow request
            return;
        }
        if (ec) {
            onReadError(ec);
            return;
        }
        auto& req = parser_->get();
        const std::string_view target(req.target().data(), req.target().size());
        if (target.size() > lineLimitFor(target)) {
            reject(414, "request target too long");
            return;
        }
        // The parser's limit left room for a long target; the headers are held to their own
        // limit here, with the target counted unless it is one of the long ones.
        std::size_t head = req.method_string().size() + 16;
        if (target.size() <= srv_.opt.lineLimit) head += target.size();
        for (const auto& field : req) head += field.name_string().size() + field.value().size() + 4;
        if (head > srv_.opt.headerLimit) {
            reject(431, "headers too large");
            return;
        }
        if (!onPath(srv_.opt.longBodyPaths, target)) {
            if (auto length = parser_->content_length(); length && *length > srv_.opt.bodyLimit) {
                reject(413, "body too large");
                return;
            }
            parser_->body_limit(srv_.opt.bodyLimit);  // a chunked body is counted as it comes
        }
        // Only chunked is understood; a body in any other coding would be read as if plain.
        if (auto te = req[http::field::transfer_encoding]; !te.empty() && !beast::iequals(te, "chunked")) {
            reject(501, "transfer coding not implemented");
            return;
        }
        if (req[http::field::expect] == "100-continue") {
            // The client waits for this before it sends the body.
            auto cont = std::make_shared<http::response<http::empty_body>>(http::status::continue_, req.version());
            onStream([this, &cont](auto& s) {
                http::async_write(s, *cont, [self = shared_from_this(), cont](error_code wec, std::size_t) {
                    if (wec) {
                        self->close();
                        return;
                    }
                    self->readBody();
                });
            });
            return;
        }
        readBody();
    }

    std::size_t lineLimitFor(std::string_view target) const {
        return onPath(srv_.opt.longTargetPaths, target) ? std::max(srv_.opt.lineLimit, srv_.opt.longLineLimit)
                                                        : srv_.opt.lineLimit;
    }

    // The body is read piece by piece, each piece due by the time the bytes so far would
    // fall below the minimum rate (after a grace), and all of it within the read time-out:
    // a trickling body does not hold its buffer for the whole read time-out.
    void readBody() {
        bodyStart_ = std::chrono::steady_clock::now();
        bodyBytes_ = 0;
        readBodySome();
    }

    void readBodySome() {
        if (parser_->is_done()) {
            onBody({});
            return;
        }
        auto deadline = readDeadline_;
        slowBody_ = false;
        if (srv_.opt.minBodyRate > 0) {
            auto due = bodyStart_ + kBodyGrace +
                       std::chrono::milliseconds(bodyBytes_ * 1000 / srv_.opt.minBodyRate);
            if (due < deadline) {
                deadline = due;
                slowBody_ = true;
            }
        }
        stream_.expires_at(deadline);
        onStream([this](auto& s) {
            http::async_read_some(s, buffer_, *parser_, [self = shared_from_this()](error_code ec, std::size_t n) {
                self->bodyBytes_ += n;
                if (ec) {
                    self->onBody(ec);
                    return;
                }
                self->readBodySome();
            });
        });
    }

    void onReadError(error_code ec) {
        stream_.expires_never();
        if (ec == http::error::end_of_stream || ec == net::error::operation_aborted ||
            ec == net::error::connection_reset || ec == net::error::eof || ec == ssl::error::stream_truncated) {
            close();
            return;
        }
        if (ec == beast::error::timeout) {
            // The stream has closed the socket already: nothing can be answered.
            if (srv_.hooks.rejected) srv_.hooks.rejected(408, slowBody_ ? "body too slow" : rejectReason(ec));
            close();
            return;
        }
        reject(rejectStatus(ec), rejectReason(ec));
    }

    void onBody(error_code ec) {
        stream_.expires_never();
        if (ec) {
            onReadError(ec);
            return;
        }
        auto& req = parser_->get();
        HttpRequest r;
        r.method = std::string(req.method_string());
        r.target = std::string(req.target());
        r.body = std::move(req.body());
        r.remote = remote_;
        r.authorization = std::string(req[http::field::authorization]);
        bool keepAlive = req.keep_alive();
        unsigned version = req.version();
        parser_.reset();
        state_ = State::Busy;
        const Lane lane = srv_.hooks.laneOf ? srv_.hooks.laneOf(r.method, r.target) : Lane::Write;
        // Nothing of this connection waits on the io_context while a lane has the request;
        // the guard keeps the io_context running until the answer has been handed back.
        auto work = net::make_work_guard(stream_.get_executor());
        auto request = std::make_shared<HttpRequest>(std::move(r));
        auto admitted = srv_.lane(lane).push(peerKey(remote_), [self = shared_from_this(), request, keepAlive, version,
                                                                work]() mutable {
            auto res = std::make_shared<HttpResponse>();
            if (self->srv_.hooks.handle) self->srv_.hooks.handle(*request, *res);
            net::post(self->stream_.get_executor(), [self, res, keepAlive, version] {
                self->write(std::move(*res), keepAlive, version);
            });
            work.reset();
        });
        if (admitted == WorkQueue::Admit::Queued) return;
        // No room in the lane: said at once, on this thread, without touching the store.
        if (srv_.hooks.rejected) srv_.hooks.rejected(503, admitReason(admitted));
        write(HttpResponse::unavailable(admitReason(admitted)), keepAlive, version);
    }

    void write(HttpResponse&& r, bool keepAlive, unsigned version) {
        res_.emplace(static_cast<http::status>(r.status), version);
        res_->set(http::field::server, "quorvix");
        res_->set(http::field::content_type, r.contentType);
        for (const auto& [k, v] : r.headers) res_->set(k, v);
        res_->body() = std::move(r.body);
        res_->keep_alive(keepAlive && !srv_.stopping);
        res_->prepare_payload();
        stream_.expires_after(srv_.opt.writeTimeout);
        onStream([this](auto& s) {
            http::async_write(s, *res_, [self = shared_from_this()](error_code ec, std::size_t) {
                self->stream_.expires_never();
                bool again = self->res_->keep_alive();
                self->res_.reset();
                if (ec) {
                    self->close();
                    return;
                }
                if (!again) {
                    self->lingerClose();
                    return;
                }
                self->waitForRequest();
            });
        });
    }

    void reject(int status, const char* reason) {
        if (srv_.hooks.rejected) srv_.hooks.rejected(status, reason);
        parser_.reset();
        state_ = State::Busy;
        write(HttpResponse::text(status, std::string(reason) + "\n"), false, 11);
    }

    void lingerClose() {
        state_ = State::Closing;
        error_code ec;
        stream_.socket().shutdown(tcp::socket::shutdown_send, ec);
        if (ec) {
            close();
            return;
        }
        drain_ = std::make_unique<std::array<char, 4096>>();
        lingerLeft_ = kLingerBytes;
        stream_.expires_after(kLingerTime);
        drain();
    }

    void drain() {
        stream_.async_read_some(net::buffer(*drain_), [self = shared_from_this()](error_code ec, std::size_t n) {
            if (ec || n >= self->lingerLeft_) {
                self->close();
                return;
            }
            self->lingerLeft_ -= n;
            self->drain();
        });
    }

    void close() {
        if (closed_) return;
        closed_ = true;
        if (counted_) srv_.active.fetch_sub(1, std::memory_order_relaxed);
        counted_ = false;
        state_ = State::Closing;
        idleTimer_.cancel();
        error_code ec;
        stream_.socket().shutdown(tcp::socket::shutdown_both, ec);
        stream_.socket().close(ec);
        releaseConnection();
        if (srv_.hooks.connections) srv_.hooks.connections(-1);
    }

    // The connection no longer counts against the limits (once, at close or at the end).
    void releaseConnection() {
        if (released_) return;
        released_ = true;
        srv_.connectionClosed(remote_);
    }

    HttpServer::Impl& srv_;
    beast::tcp_stream stream_;
    std::unique_ptr<ssl::stream<beast::tcp_stream&>> tls_;  // over stream_, when serving TLS
    beast::flat_buffer buffer_;
    net::steady_timer idleTimer_;
    std::optional<http::request_parser<http::string_body>> parser_;
    std::optional<http::response<http::string_body>> res_;
    std::unique_ptr<std::array<char, 4096>> drain_;
    std::size_t lingerLeft_ = 0;
    std::chrono::steady_clock::time_point idleSince_{};
    std::chrono::steady_clock::time_point readDeadline_{};
    std::chrono::steady_clock::time_point bodyStart_{};
    std::size_t bodyBytes_ = 0;
    bool slowBody_ = false;  // the body's current deadline is its rate, not the read time-out
    std::string remote_;
    State state_ = State::Idle;
    bool closed_ = false;
    bool released_ = false;  // taken off the connection counts
    bool counted_ = true;  // still in the server's count of active connections
};

//------------------------------------------------------------------------------------------

void HttpServer::Impl::accept() {
    net::io_context& home = *contexts[nextContext++ % contexts.size()];
    acceptor.async_accept(home, [this](error_code ec, tcp::socket socket) {
        if (stopping || !acceptor.is_open()) return;
        if (ec) {
            // Out of descriptors and the like: try again shortly rather than spin.
            acceptRetry.expires_after(std::chrono::milliseconds(50));
            acceptRetry.async_wait([this](error_code tec) {
                if (!tec) accept();
            });
            return;
        }
        error_code pec;
        auto ep = socket.remote_endpoint(pec);
        std::string peer = pec ? std::string() : ep.address().to_string();
        const char* refusal = nullptr;
        std::shared_ptr<Session> s;
        {
            std::lock_guard<std::mutex> lock(sessionsMutex);
            std::size_t& fromPeer = perAddress[peer];
            if (connected >= connectionLimit) refusal = "too many connections";
            else if (fromPeer >= opt.maxConnectionsPerAddress) refusal = "too many connections from one address";
            if (!refusal) {
                s = std::make_shared<Session>(*this, std::move(socket), peer);
                sessions.emplace(s.get(), s);
                ++fromPeer;
                ++connected;
                active.fetch_add(1, std::memory_order_relaxed);
                open.store(sessions.size(), std::memory_order_relaxed);
            } else if (fromPeer == 0) {
                perAddress.erase(peer);
            }
        }
        if (s) s->start();
        else refuse(socket, refusal);
        accept();
    });
}

void HttpServer::Impl::refuse(tcp::socket& socket, const char* reason) {
    if (hooks.rejected) hooks.rejected(503, reason);
    // Nothing is read from a refused connection: the answer goes into the socket's empty send
    // buffer at once, without waiting on the client.
    error_code ig;
    socket.non_blocking(true, ig);
    const std::string answer = busyAnswer(reason);
    socket.send(net::buffer(answer.data(), answer.size()), 0, ig);
    socket.shutdown(tcp::socket::shutdown_send, ig);
    socket.close(ig);
}

void HttpServer::Impl::connectionClosed(const std::string& peer) {
    std::lock_guard<std::mutex> lock(sessionsMutex);
    --connected;
    if (auto it = perAddress.find(peer); it != perAddress.end() && --it->second == 0) perAddress.erase(it);
}

void HttpServer::Impl::sessionGone(Session* s) {
    bool last = false;
    {
        std::lock_guard<std::mutex> lock(sessionsMutex);
        sessions.erase(s);
        open.store(sessions.size(), std::memory_order_relaxed);
        last = sessions.empty();
    }
    // Once run() has returned, sessions left in abandoned handlers die with the contexts
    // (the first of them, ioc, perhaps already gone): nothing is left to wake.
    if (last && stopping && !finished) net::post(ioc, [this] { graceTimer.cancel(); });
}

void HttpServer::Impl::schedule(const std::shared_ptr<Periodic>& p) {
    p->timer.expires_after(p->interval);
    p->timer.async_wait([this, p](error_code ec) {
        if (ec || stopping) return;
        net::post(background, [this, p, work = net::make_work_guard(ioc)] {
            p->fn();
            net::post(ioc, [this, p] {
                if (!stopping) schedule(p);
            });
        });
    });
}

void HttpServer::Impl::beginStop() {
    if (stopping.exchange(true)) return;
    error_code ec;
    acceptor.close(ec);
    signals.cancel(ec);
    acceptRetry.cancel();
    for (auto& p : periodic) p->timer.cancel();
    std::vector<std::shared_ptr<Session>> live;
    {
        std::lock_guard<std::mutex> lock(sessionsMutex);
        for (auto& [raw, weak] : sessions)
            if (auto s = weak.lock()) live.push_back(std::move(s));
    }
    for (auto& s : live) s->stopIfIdle();
    // Only now may the contexts run out of work: a context whose last handler finished
    // before the notices were posted would already have stopped, leaving its session's
    // notice unrun and the session alive until the grace time ran out.
    keepRunning.clear();
    if (live.empty()) return;
    graceTimer.expires_after(opt.shutdownGrace);
    graceTimer.async_wait([this](error_code tec) {
        if (tec) return;
        // In-flight work did not finish in time: what has not begun is not begun.
        abandoned = true;
        for (auto& c : contexts) c->stop();
    });
}

//------------------------------------------------------------------------------------------

HttpServer::HttpServer(HttpOptions options, HttpHooks hooks)
    : impl_(std::make_unique<Impl>(std::move(options), std::move(hooks))) {}

HttpServer::~HttpServer() { impl_->joinLanes(); }

bool HttpServer::listen(std::string& error) {
    error_code ec;
    // Every connection is a descriptor: past the limit accept fails and nobody is answered,
    // so connections stop short of it and the ones beyond are answered 503.
    rlimit r{};
    if (getrlimit(RLIMIT_NOFILE, &r) == 0 && r.rlim_cur != RLIM_INFINITY) {
        std::size_t reserve = descriptorReserve(laneThreads(impl_->opt));
        std::size_t room = r.rlim_cur > reserve + 1 ? static_cast<std::size_t>(r.rlim_cur) - reserve : 1;
        impl_->connectionLimit = std::min(impl_->opt.maxConnections, room);
    }
    if (!impl_->opt.tlsCert.empty() || !impl_->opt.tlsKey.empty()) {
        auto ctx = std::make_unique<ssl::context>(ssl::context::tls_server);
        ctx->set_options(ssl::context::default_workarounds | ssl::context::no_sslv2 | ssl::context::no_sslv3 |
                             ssl::context::no_tlsv1 | ssl::context::no_tlsv1_1 | ssl::context::single_dh_use,
                         ec);
        if (!ec) ctx->use_certificate_chain_file(impl_->opt.tlsCert, ec);
        if (ec) {
            error = "cannot use the TLS certificate " + impl_->opt.tlsCert + ": " + ec.message();
            return false;
        }
        ctx->use_private_key_file(impl_->opt.tlsKey, ssl::context::pem, ec);
        if (ec) {
            error = "cannot use the TLS key " + impl_->opt.tlsKey + ": " + ec.message();
            return false;
        }
        impl_->tls = std::move(ctx);
    }
    auto address = net::ip::make_address(impl_->opt.address, ec);
    if (ec) {
        error = "not an IP address: " + impl_->opt.address;
        return false;
    }
    tcp::endpoint ep(address, impl_->opt.port);
    auto& a = impl_->acceptor;
    a.open(ep.protocol(), ec);
    if (!ec) a.set_option(net::socket_base::reuse_address(true), ec);
    if (!ec) a.bind(ep, ec);
    if (!ec) a.listen(net::socket_base::max_listen_connections, ec);
    if (ec) {
        error = ec.message();
        return false;
    }
    return true;
}

std::size_t HttpServer::connectionLimit() const { return impl_->connectionLimit; }

unsigned short HttpServer::port() const {
    error_code ec;
    auto ep = impl_->acceptor.local_endpoint(ec);
    return ec ? 0 : ep.port();
}

void HttpServer::every(std::chrono::milliseconds interval, std::function<void()> fn) {
    auto p = std::make_shared<Impl::Periodic>(impl_->ioc);
    p->interval = interval;
    p->fn = std::move(fn);
    impl_->periodic.push_back(p);
    impl_->schedule(p);
}

void HttpServer::run() {
    Impl& m = *impl_;
    m.signals.add(SIGINT);
    m.signals.add(SIGTERM);
    m.signals.async_wait([&m](error_code ec, int) {
        if (!ec) m.beginStop();
    });
    m.accept();
    std::vector<std::thread> threads;
    for (std::size_t i = 1; i < m.contexts.size(); ++i) threads.emplace_back([&m, i] { m.contexts[i]->run(); });
    m.ioc.run();
    for (auto& t : threads) t.join();
    m.joinLanes();
    m.finished = true;
}

void HttpServer::stop() {
    net::post(impl_->ioc, [m = impl_.get()] { m->beginStop(); });
}

}  // namespace qvs
