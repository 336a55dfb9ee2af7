#pragma once
// A thin layer over one libpq connection: statements are prepared once per connection and
// kept (keyed by their SQL text, which is always a literal of this program), values are only
// ever sent as parameters, never spliced into SQL. Every failure is classified, so the pool
// can tell a dead server from a serialization conflict from a row another session holds.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

struct pg_conn;
struct pg_result;

namespace qvs::pg {

// What went wrong with the last statement.
enum class Error {
    None,
    Connection,     // the server went away, shut down, or this connection is no longer usable
    Serialization,  // 40001 or a deadlock (40P01): the transaction may be run again
    LockTimeout,    // lock_timeout: another session held the row
    Timeout,        // statement_timeout or a cancel
    Unique,         // a unique constraint refused the row
    ReadOnly,       // connected to a standby (or a primary that was demoted)
    Other,
};

struct ConnectOptions {
    // A libpq connection string or URI, possibly with several hosts.
    std::string conninfo;
    int connectTimeoutS = 3;
    int statementTimeoutMs = 5000;
    int lockTimeoutMs = 2000;
    int idleInTransactionTimeoutMs = 10000;
    std::string applicationName = "quorvix_server";
};

// Parameters of one statement, in order ($1, $2, ...), sent as text.
class Params {
public:
    Params& add(std::int64_t v);
    Params& add(int v) { return add(static_cast<std::int64_t>(v)); }
    Params& add(bool v) { return add(static_cast<std::int64_t>(v ? 1 : 0)); }
    Params& add(std::string_view v);
    Params& add(const char* v) { return add(std::string_view(v)); }
    Params& add(const std::string& v) { return add(std::string_view(v)); }
    Params& addNull();
    template <typename T>
    Params& add(const std::optional<T>& v) {
        return v ? add(*v) : addNull();
    }
    int size() const { return static_cast<int>(values_.size()); }
    // Pointers into this object for libpq; valid while it lives and is not changed.
    std::vector<const char*> pointers() const;

private:
    std::vector<std::optional<std::string>> values_;
};

// The rows of one statement; frees itself.
class Result {
public:
    Result() = default;
    explicit Result(pg_result* r) : r_(r) {}
    ~Result();
    Result(Result&& o) noexcept : r_(o.r_), ok_(o.ok_) { o.r_ = nullptr; }
    Result& operator=(Result&& o) noexcept;
    Result(const Result&) = delete;
    Result& operator=(const Result&) = delete;

    // The statement ran (whether or not it returned rows).
    bool ok() const { return ok_; }
    int rows() const;
    // Rows changed by an INSERT, UPDATE or DELETE.
    std::int64_t affected() const;
    std::int64_t integer(int row, int col) const;
    std::string text(int row, int col) const;
    bool isNull(int row, int col) const;

private:
    friend class Connection;
    pg_result* r_ = nullptr;
    bool ok_ = false;
};

class Connection {
public:
    Connection() = default;
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Connects (trying each host of a multi-host string) and sets this session's
    // time-outs. False with a reason otherwise.
    bool connect(const ConnectOptions& o, std::string& error);
    // The connection is up as far as libpq knows.
    bool usable() const;

    // Runs fixed SQL of this program without parameters (transaction control, schema).
    bool run(const char* sql);
    // Runs the prepared statement of this literal (preparing it the first time).
    Result exec(const char* sql, const Params& p = Params());

    Error lastError() const { return error_; }
    const std::string& lastMessage() const { return message_; }
    // Forgets the last error (the pool does this when a transaction starts).
    void clearError() {
        error_ = Error::None;
        message_.clear();
    }
    // Statements sent to the server since the last call (round trips).
    std::uint64_t takeRoundTrips() {
        auto n = roundTrips_;
        roundTrips_ = 0;
        return n;
    }
    // A transaction is open (or failed and not yet rolled back) on this connection.
    bool inTransaction() const;
    // The backend's process id (for tests that look at pg_stat_activity).
    int backendPid() const;

private:
    void fail(pg_result* r);

    pg_conn* conn_ = nullptr;
    std::unordered_map<const char*, std::string> prepared_;
    Error error_ = Error::None;
    std::string message_;
    std::uint64_t roundTrips_ = 0;
};

// The five-character SQLSTATE of a result ("" when none) and its class as above.
Error classify(std::string_view sqlstate, bool connectionBad);

}  // namespace qvs::pg
