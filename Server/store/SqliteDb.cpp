/*
 * Wraps SQLite's C calls in a connection that owns its compiled statements and a short-lived
 * handle that borrows one of them. A failed bind or step sticks to the handle and adds one to the
 * connection's failure count, so a caller can chain binds and test once at the end. Handles must
 * be gone before their connection is, since its destructor finalizes the statements they point to.
 */
#include "Server/store/SqliteDb.h"

#include <sqlite3.h>

namespace qvs::sql {

Connection::~Connection() {
    // Statements go first: sqlite3_close_v2 keeps a connection half alive while any of its
    // statements is not finalized.
    for (auto& [sql, s] : cache_) sqlite3_finalize(s);
    if (db_) sqlite3_close_v2(db_);
}

bool Connection::open(const std::string& path, bool create, std::string& error) {
    int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | (create ? SQLITE_OPEN_CREATE : 0);
    if (sqlite3_open_v2(path.c_str(), &db_, flags, nullptr) != SQLITE_OK) {
        // SQLite usually hands out a handle even when opening fails; it carries the message, and
        // the destructor closes it.
        error = db_ ? sqlite3_errmsg(db_) : "out of memory";
        return false;
    }
    sqlite3_extended_result_codes(db_, 1);
    return true;
}

bool Connection::run(const char* sql) {
    // Fixed text of this program, possibly several statements.
    const char* rest = sql;
    while (rest && *rest) {
        sqlite3_stmt* s = nullptr;
        const char* tail = nullptr;
        if (sqlite3_prepare_v2(db_, rest, -1, &s, &tail) != SQLITE_OK) return false;
        if (!s) break;  // only white space or comments left
        int rc;
        while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
        }
        sqlite3_finalize(s);
        if (rc != SQLITE_DONE) return false;
        rest = tail;
    }
    return true;
}

Statement Connection::prepare(const char* sql) {
    auto it = cache_.find(sql);
    // The map compares the pointer, not the characters, so the text must keep its address while
    // the connection lives. Two live handles for one pointer would share one statement.
    if (it != cache_.end()) return Statement(it->second, &failures_);
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &s, nullptr) != SQLITE_OK) {
        return Statement(nullptr, &failures_);
    }
    cache_.emplace(sql, s);
    return Statement(s, &failures_);
}

std::string Connection::lastError() const { return db_ ? sqlite3_errmsg(db_) : "closed"; }
std::int64_t Connection::lastInsertId() const { return sqlite3_last_insert_rowid(db_); }
int Connection::changes() const { return sqlite3_changes(db_); }

Statement::~Statement() {
    if (s_) {
        sqlite3_reset(s_);
        sqlite3_clear_bindings(s_);
    }
}

void Statement::fail() {
    // Counted once per handle, however many calls fail after the first.
    if (!failed_ && failures_) ++*failures_;
    failed_ = true;
}

Statement& Statement::bind(int i, std::int64_t v) {
    if (s_ && sqlite3_bind_int64(s_, i, v) != SQLITE_OK) fail();
    return *this;
}

Statement& Statement::bind(int i, std::string_view v) {
    if (s_ && sqlite3_bind_text(s_, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT) != SQLITE_OK)
        fail();
    return *this;
}

Statement& Statement::bindNull(int i) {
    if (s_ && sqlite3_bind_null(s_, i) != SQLITE_OK) fail();
    return *this;
}

bool Statement::step() {
    if (!s_ || failed_) {
        fail();
        return false;
    }
    int rc = sqlite3_step(s_);
    if (rc == SQLITE_ROW) return true;
    if (rc != SQLITE_DONE) fail();
    return false;
}

bool Statement::exec() {
    while (step()) {
    }
    return !failed_;
}

std::int64_t Statement::integer(int col) const { return sqlite3_column_int64(s_, col); }

std::string Statement::text(int col) const {
    // Text before bytes: the first call may convert the value, and the length must be that of the
    // converted text.
    const unsigned char* t = sqlite3_column_text(s_, col);
    int n = sqlite3_column_bytes(s_, col);
    return t ? std::string(reinterpret_cast<const char*>(t), static_cast<std::size_t>(n)) : std::string();
}

bool Statement::isNull(int col) const { return sqlite3_column_type(s_, col) == SQLITE_NULL; }

}  // namespace qvs::sql
