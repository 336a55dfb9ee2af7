#include "Server/http/HttpServer.h"

// The one translation unit that includes Boost.Beast and Boost.Asio (they are heavy to
// compile); everything else talks to it through HttpRequest and HttpResponse.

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
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/http/write.hpp>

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
    net::thread_pool workers;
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
          workers(static_cast<std::size_t>(std::max(1, opt.workers))),
          acceptor(ioc),
          signals(ioc),
          graceTimer(ioc),
          acceptRetry(ioc) {
        for (auto& c : contexts) keepRunning.push_back(net::make_work_guard(*c));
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
    std::size_t sessionCount() {
        std::lock_guard<std::mutex> lock(sessionsMutex);
        return sessions.size();
    }
};

//------------------------------------------------------------------------------------------
// One connection: wait for a request (idle time-out), read it (read time-out and limits),
// hand it to a worker, write the answer, and either wait again or close.

class Session : public std::enable_shared_from_this<Session> {
public:
    Session(HttpServer::Impl& srv, tcp::socket&& socket)
        : srv_(srv), stream_(std::move(socket)), idleTimer_(stream_.get_executor()) {
        error_code ec;
        auto ep = stream_.socket().remote_endpoint(ec);
        if (!ec) remote_ = ep.address().to_string();
    }

    ~Session() { srv_.sessionGone(this); }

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
            readHeader(srv_.opt.idleTimeout);
            state_ = State::Idle;
            return;
        }
        buffer_.shrink_to_fit();  // an idle connection keeps no buffer
        idleTimer_.expires_after(srv_.opt.idleTimeout);
        idleTimer_.async_wait([self = shared_from_this()](error_code ec) {
            if (!ec && self->state_ == State::Idle) self->close();
        });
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
        parser_.emplace();
        // Room for the longest target; onHeader holds the rest of the headers to headerLimit.
        const std::size_t longest = srv_.opt.longTargetPaths.empty() ? 0 : srv_.opt.longLineLimit;
        parser_->header_limit(static_cast<std::uint32_t>(srv_.opt.headerLimit + longest));
        parser_->body_limit(srv_.opt.bodyLimit);
        stream_.expires_after(timeout.value_or(srv_.opt.readTimeout));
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
        for (const std::string& path : srv_.opt.longTargetPaths)
            if (target.substr(0, path.size()) == path && (target.size() == path.size() || target[path.size()] == '?'))
                return std::max(srv_.opt.lineLimit, srv_.opt.longLineLimit);
        return srv_.opt.lineLimit;
    }

    void readBody() {
        onStream([this](auto& s) {
            http::async_read(s, buffer_, *parser_,
                             [self = shared_from_this()](error_code ec, std::size_t) { self->onBody(ec); });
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
            if (srv_.hooks.rejected) srv_.hooks.rejected(408, rejectReason(ec));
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
        bool keepAlive = req.keep_alive();
        unsigned version = req.version();
        parser_.reset();
        state_ = State::Busy;
        if (srv_.hooks.runInline && srv_.hooks.runInline(r.method, r.target)) {
            HttpResponse res;
            if (srv_.hooks.handle) srv_.hooks.handle(r, res);
            write(std::move(res), keepAlive, version);
            return;
        }
        // Nothing of this connection waits on the io_context while a worker has the request;
        // the guard keeps the io_context running until the answer has been handed back.
        auto work = net::make_work_guard(stream_.get_executor());
        net::post(srv_.workers, [self = shared_from_this(), r = std::move(r), keepAlive, version,
                                 work = std::move(work)]() mutable {
            auto res = std::make_shared<HttpResponse>();
            if (self->srv_.hooks.handle) self->srv_.hooks.handle(r, *res);
            net::post(self->stream_.get_executor(), [self, res, keepAlive, version] {
                self->write(std::move(*res), keepAlive, version);
            });
            work.reset();
        });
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
        state_ = State::Closing;
        idleTimer_.cancel();
        error_code ec;
        stream_.socket().shutdown(tcp::socket::shutdown_both, ec);
        stream_.socket().close(ec);
        if (srv_.hooks.connections) srv_.hooks.connections(-1);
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
    std::string remote_;
    State state_ = State::Idle;
    bool closed_ = false;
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
        if (sessionCount() >= opt.maxConnections) {
            if (hooks.rejected) hooks.rejected(503, "too many connections");
            error_code ig;
            socket.close(ig);
        } else {
            auto s = std::make_shared<Session>(*this, std::move(socket));
            {
                std::lock_guard<std::mutex> lock(sessionsMutex);
                sessions.emplace(s.get(), s);
            }
            s->start();
        }
        accept();
    });
}

void HttpServer::Impl::sessionGone(Session* s) {
    bool last = false;
    {
        std::lock_guard<std::mutex> lock(sessionsMutex);
        sessions.erase(s);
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
        net::post(workers, [this, p, work = net::make_work_guard(ioc)] {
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
        if (!tec)  // in-flight work did not finish in time
            for (auto& c : contexts) c->stop();
    });
}

//------------------------------------------------------------------------------------------

HttpServer::HttpServer(HttpOptions options, HttpHooks hooks)
    : impl_(std::make_unique<Impl>(std::move(options), std::move(hooks))) {}

HttpServer::~HttpServer() {
    impl_->workers.join();
}

bool HttpServer::listen(std::string& error) {
    error_code ec;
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
    m.workers.join();
    m.finished = true;
}

void HttpServer::stop() {
    net::post(impl_->ioc, [m = impl_.get()] { m->beginStop(); });
}

}  // namespace qvs
