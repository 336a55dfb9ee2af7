#pragma once
// The HTTP/1.1 front: accepts connections, reads requests within limits and time-outs, runs
// the handler on a lane of worker threads (never on a network thread, so a database call or a
// costly answer never stalls other connections' reads and writes) and writes the answer,
// keeping the connection alive when the client asks. Each lane has a bounded queue served
// round robin by peer address; a request it has no room for is answered 503 at once.
// SIGINT and SIGTERM stop it gracefully: no new connections, idle ones closed, requests in
// flight finished and answered with "Connection: close".
//
// This header keeps the HTTP library out of its users; only HttpServer.cpp includes it.

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Protocol/Endpoints.h"
#include "Server/http/Message.h"

namespace qvs {

struct HttpOptions {
    std::string address = "127.0.0.1";
    unsigned short port = 8642;  // 0: the system picks one
    int ioThreads = 2;
    int workers = 64;  // the write lane's threads: also how many durable writes can share one commit
    int readWorkers = 4;
    int costlyWorkers = 2;
    // Requests waiting in each lane for a thread; beyond, 503.
    std::size_t queueLimit = 1024;
    // Requests of one peer address waiting or running in each lane; beyond, 503 (0: none).
    std::size_t queuedPerAddress = 64;
    std::size_t lineLimit = 4096;     // request target
    std::size_t headerLimit = 16384;  // request line and headers together, but a long target
    // Targets that carry a list of ids (a player's Facebook friends, up to 5,000 of them and
    // the player: about 23 bytes each when encoded) may be up to longLineLimit on these
    // paths; their headers apart from the target stay within headerLimit.
    std::vector<std::string> longTargetPaths = {std::string(protocol::kApiPath) + "getsingleplayerranking1",
                                                std::string(protocol::kApiPath) + "getmultiplayerranking"};
    std::size_t longLineLimit = 131072;
    std::size_t bodyLimit = 65536;
    // Bodies that carry such a list (the friends whose accounts the game asks for) may be up
    // to longBodyLimit on these paths.
    std::vector<std::string> longBodyPaths = {std::string(protocol::kApiPath) + "getfacebookusers"};
    std::size_t longBodyLimit = 131072;
    std::size_t minBodyRate = 1024;  // bytes a second a body must keep up after a short grace (0: none)
    std::chrono::milliseconds readTimeout{10000};  // from a request's first byte to its last
    std::chrono::milliseconds idleTimeout{60000};  // a kept-alive connection with no request
    std::chrono::milliseconds writeTimeout{10000};
    std::chrono::milliseconds shutdownGrace{10000};  // then in-flight work is abandoned
    std::size_t maxConnections = 20000;  // lowered to stay below the descriptor limit
    std::size_t maxConnectionsPerAddress = 256;
    // While half the connections are in use, an idle one is closed after this instead.
    std::chrono::milliseconds pressureIdleTimeout{5000};
    // PEM certificate chain and private key: with both, every connection speaks TLS.
    std::string tlsCert;
    std::string tlsKey;
};

struct HttpHooks {
    // Every request that passed the limits; fills the response. Runs on a thread of the
    // request's lane, never on a network thread.
    std::function<void(const HttpRequest&, HttpResponse&)> handle;
    // The lane of a request (none given: every request writes).
    std::function<Lane(const std::string& method, const std::string& target)> laneOf;
    // A request refused before it reached the handler (status 400, 408, 413, 414, 431, 503).
    std::function<void(int status, const char* reason)> rejected;
    // Connections opened and closed, for the gauge.
    std::function<void(long delta)> connections;
};

class HttpServer {
public:
    HttpServer(HttpOptions options, HttpHooks hooks);
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    // Binds and listens; false with a reason when the address cannot be used.
    bool listen(std::string& error);
    // The port actually bound (after listen).
    unsigned short port() const;
    // Connections served at once (after listen): maxConnections, or fewer when the
    // descriptor limit does not leave room for them.
    std::size_t connectionLimit() const;
    // Calls fn on a background thread every interval until the server stops; a run that takes
    // longer than the interval delays the next one instead of overlapping it.
    void every(std::chrono::milliseconds interval, std::function<void()> fn);
    // Serves until stop() or a signal; returns once in-flight requests are answered.
    void run();
    // Thread-safe; also what SIGINT and SIGTERM do.
    void stop();

    struct Impl;  // the HTTP library's objects; defined in HttpServer.cpp only

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace qvs
