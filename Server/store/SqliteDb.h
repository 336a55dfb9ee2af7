#pragma once
// A thin layer over one SQLite connection: statements are prepared once per connection and
// kept (keyed by their SQL text, which is always a literal of this program), values are
// only ever bound, never spliced into SQL.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

struct sqlite3;
struct sqlite3_stmt;

namespace qvs::sql {

class Statement;

class Connection {
public:
    Connection() = default;
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    bool open(const std::string& path, bool create, std::string& error);
    // Runs a statement without results (pragmas, schema, transaction control).
    bool run(const char* sql);
    // The cached prepared statement for this SQL literal, reset and unbound.
    Statement prepare(const char* sql);
    std::string lastError() const;
    std::int64_t lastInsertId() const;
    int changes() const;
    // Statements of this connection that failed so far (a reader's caller compares counts).
    std::uint64_t failures() const { return failures_; }
    sqlite3* raw() { return db_; }

private:
    sqlite3* db_ = nullptr;
    std::uint64_t failures_ = 0;
    std::unordered_map<const char*, sqlite3_stmt*> cache_;
};

// A prepared statement in use; resets itself (and drops its bindings) when it goes.
class Statement {
public:
    Statement(sqlite3_stmt* s, std::uint64_t* failures) : s_(s), failures_(failures) {}
    ~Statement();
    Statement(Statement&& o) noexcept : s_(o.s_), failures_(o.failures_), failed_(o.failed_) {
        o.s_ = nullptr;
        o.failures_ = nullptr;
    }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    bool ok() const { return s_ != nullptr; }
    Statement& bind(int index, std::int64_t v);
    Statement& bind(int index, int v) { return bind(index, static_cast<std::int64_t>(v)); }
    Statement& bind(int index, std::string_view v);
    Statement& bind(int index, const char* v) { return bind(index, std::string_view(v)); }
    Statement& bind(int index, const std::string& v) { return bind(index, std::string_view(v)); }
    Statement& bindNull(int index);
    template <typename T>
    Statement& bind(int index, const std::optional<T>& v) {
        return v ? bind(index, *v) : bindNull(index);
    }

    // true with a row to read; false when done or on error (see failed()).
    bool step();
    // Runs to completion; false on error.
    bool exec();
    bool failed() const { return failed_; }

    std::int64_t integer(int col) const;
    std::string text(int col) const;
    bool isNull(int col) const;

private:
    void fail();
    sqlite3_stmt* s_;
    std::uint64_t* failures_;  // the connection's count
    bool failed_ = false;
};

}  // namespace qvs::sql
