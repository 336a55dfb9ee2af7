#pragma once
// Counters for /metrics in the Prometheus text format: requests by endpoint and status,
// a latency histogram per endpoint, errors by endpoint, requests refused before routing,
// open connections, and the database connections of this process when it pools them.
// Endpoints are fixed when the server starts, so recording is a few relaxed atomic
// additions and never takes a lock.

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace qvs {

// The database connection pool of this process, read when the page is asked for.
struct DbPoolFigures {
    int size = 0;  // the most it opens
    int open = 0;
    int inUse = 0;
    std::uint64_t waits = 0;         // requests that waited for a connection others held
    std::uint64_t waitTimeouts = 0;  // of those, the ones that got none in time
    std::uint64_t reconnects = 0;    // connections made again after the database was lost
    std::uint64_t connectFailures = 0;
    std::uint64_t dropped = 0;  // connections found dead
};

class Metrics {
public:
    explicit Metrics(const std::vector<std::string>& endpoints);

    // The slot of an endpoint name; names not given at construction share "other".
    int slot(std::string_view endpoint) const;
    void record(int slot, int status, double seconds);
    void rejected(int status, const char* reason);
    // A request answered 503 because a read of the database failed.
    void readFailed(int slot);
    void connections(long delta) { connections_.fetch_add(delta, std::memory_order_relaxed); }
    // Where the pool's figures come from; set once before serving (none: no pool figures).
    void dbPool(std::function<DbPoolFigures()> source) { dbPool_ = std::move(source); }

    std::string render() const;

    static constexpr std::array<double, 12> kBuckets{0.0005, 0.001, 0.0025, 0.005, 0.01, 0.025,
                                                     0.05,   0.1,   0.25,   0.5,   1.0,  2.5};
    static constexpr std::array<int, 15> kCodes{200, 301, 304, 400, 401, 403, 404, 405,
                                                408, 409, 413, 414, 429, 500, 503};

private:
    struct Slot {
        std::string name;
        std::array<std::atomic<std::uint64_t>, kCodes.size() + 1> byCode{};  // last: other codes
        std::array<std::atomic<std::uint64_t>, kBuckets.size() + 1> buckets{};  // last: +Inf
        std::atomic<std::uint64_t> micros{0};
        std::atomic<std::uint64_t> errors{0};
        std::atomic<std::uint64_t> readFailures{0};
    };
    std::vector<std::unique_ptr<Slot>> slots_;
    std::atomic<long> connections_{0};
    std::function<DbPoolFigures()> dbPool_;
    mutable std::mutex rejectMutex_;
    std::map<std::pair<int, std::string>, std::uint64_t> rejects_;
};

}  // namespace qvs
