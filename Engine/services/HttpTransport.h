#pragma once
// What moves HTTP transfers for the client. The client turns each request into a transfer
// (plain values, no engine objects), hands it to its transport and, at every frame start,
// collects the transfers that have finished and runs their handlers. A transport never runs
// game code and never calls back into the client: finished transfers wait until collected.
//
// Backends: backends/curl (libcurl on a worker thread, the default) and backends/scripted
// (answers from a test's script, no threads, no network).

#include <cstdint>
#include <string>
#include <vector>

namespace kite {

// One request as it goes out. The body is empty for GET (nothing else goes on the wire).
struct HttpTransfer {
    std::uint64_t id = 0;  // the client's, unique per transfer; echoed in the result
    bool post = false;
    std::string url, body;
    std::vector<std::string> headers;  // "Name: value"
    std::string tag;                   // the request's tag; transports do not send it
    long connectTimeoutMs = 10000, totalTimeoutMs = 30000;
    std::string caFile;  // PEM file to trust instead of the system store; empty: the system store
};

// How a transfer ended. completed: an HTTP answer arrived, whatever its status.
struct HttpResult {
    std::uint64_t id = 0;
    bool completed = false;
    long status = -1;  // -1 when no status arrived
    std::vector<char> body;
    std::string error;  // why it failed; empty when completed
};

class HttpTransport {
public:
    virtual ~HttpTransport() = default;
    // Takes the transfer over (main thread). Its result shows in a later collect(), never
    // from inside start().
    virtual void start(HttpTransfer transfer) = 0;
    // Appends every result finished since the last call, in the order they finished (main
    // thread, once per frame). Never waits for a transfer or for a thread of the transport.
    virtual void collect(std::vector<HttpResult>& out) = 0;
    // Takes back a result's buffers once its handlers have run, so that a transport whose
    // threads allocated them can free them there (main thread). Default: they are freed.
    virtual void recycle(HttpResult&& delivered) { (void)delivered; }
    // Drops every transfer in flight and every result not collected yet; afterwards no
    // thread of the transport touches them. The transport stays usable.
    virtual void abandon() = 0;
    // Waits until at least n results are ready to collect or maxMs passed; true when they
    // are (tests and tools of real transports; never in a frame).
    virtual bool waitForResults(std::size_t n, int maxMs) = 0;
};

}  // namespace kite
