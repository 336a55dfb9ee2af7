#pragma once
// The PostgreSQL connections of one server process: at most `size` of them, made when first
// needed and kept. A connection that failed as dead (the server stopped, restarted, or
// failed over) is dropped together with every idle one made before it, and new ones are
// made with back-off: while the database is away, a request fails at once instead of
// waiting for a connect time-out, and the process keeps running until it is back.
//
// The sum of `size` over every process on one database must stay below its
// max_connections (less the superuser reserve). A pooler in between must run in session
// mode: the time-outs are session settings and the bots' lease a session advisory lock
// (docs/server.md).

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Server/store/PgConnection.h"

namespace qvs::pg {

struct PoolOptions {
    ConnectOptions connect;
    int size = 8;
    int acquireWaitMs = 2000;  // a request waits this long for a connection another one holds
    int backoffMinMs = 50;
    int backoffMaxMs = 2000;
    int serializationAttempts = 4;  // runs of one transaction that lost a serialization race
    // Monotonic milliseconds (tests hold it still); the steady clock when empty.
    std::function<std::int64_t()> nowMs;
};

struct PoolStats {
    std::uint64_t connects = 0;
    std::uint64_t connectFailures = 0;
    // Connects that made good a loss: in place of a connection found dead, or after a
    // connect that failed (the database back after it went away).
    std::uint64_t reconnects = 0;
    std::uint64_t dropped = 0;       // connections found dead
    std::uint64_t waits = 0;         // acquisitions that waited for a connection another one held
    std::uint64_t waitTimeouts = 0;  // of those, the ones that got none within acquireWaitMs
    std::uint64_t retries = 0;       // transactions run again after a serialization failure
    std::uint64_t roundTrips = 0;    // statements sent, over every connection
    int size = 0;                    // at most this many open
    int open = 0;                    // idle, leased or being made
    int idle = 0;
    int inUse = 0;  // leased to a request now
};

enum class Isolation { ReadCommitted, Serializable };

enum class Outcome {
    Committed,
    Declined,  // the work said no (a rule refused it); rolled back, nothing written
    Failed,    // the database could not do it; rolled back (or the connection died)
};

class Pool {
public:
    explicit Pool(PoolOptions o);
    ~Pool();
    Pool(const Pool&) = delete;
    Pool& operator=(const Pool&) = delete;

    // One connection for the length of one operation; returned to the pool when it goes.
    class Lease {
    public:
        Lease() = default;
        Lease(Pool* p, std::unique_ptr<Connection> c) : pool_(p), c_(std::move(c)) {}
        ~Lease();
        Lease(Lease&& o) noexcept = default;
        Lease& operator=(Lease&&) = delete;
        explicit operator bool() const { return c_ != nullptr; }
        Connection* operator->() { return c_.get(); }
        Connection& operator*() { return *c_; }

    private:
        Pool* pool_ = nullptr;
        std::unique_ptr<Connection> c_;
    };

    // An empty lease when none can be had now (why says so): the database is away (or in
    // back-off after failing), or every connection stayed busy for acquireWaitMs.
    Lease acquire(std::string* why = nullptr);

    // Runs work in one transaction on one connection and commits when it returns true.
    // A serialization failure, a deadlock or a unique key violation runs it again (a bounded
    // number of times), so the work must only change state through the connection it is
    // given and reset what it computes at its start.
    Outcome transact(const std::function<bool(Connection&)>& work, Isolation isolation = Isolation::ReadCommitted);
    // Runs work outside a transaction (single statements, each committed by itself); false
    // when no connection could be had or a statement failed.
    bool read(const std::function<bool(Connection&)>& work);

    PoolStats stats() const;
    const PoolOptions& options() const { return opt_; }

private:
    friend class Lease;
    void release(std::unique_ptr<Connection> c);
    std::int64_t now() const;

    PoolOptions opt_;
    mutable std::mutex m_;
    std::condition_variable cv_;
    std::vector<std::unique_ptr<Connection>> idle_;
    int open_ = 0;        // idle, leased or being made
    bool connecting_ = false;
    std::int64_t nextConnectAt_ = 0;
    int backoffMs_ = 0;
    int making_ = 0;      // connects under way (counted in open_)
    int unreplaced_ = 0;  // connections found dead and not yet made again
    std::string lastConnectError_;

    std::atomic<std::uint64_t> connects_{0}, connectFailures_{0}, reconnects_{0}, dropped_{0}, waits_{0},
        waitTimeouts_{0}, retries_{0}, roundTrips_{0};
};

}  // namespace qvs::pg
