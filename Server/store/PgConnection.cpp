/*
 * Sends SQL to a PostgreSQL server over libpq and turns the answers into C++ values and error
 * classes. Params keeps values as text, exec passes pointers into it to a prepared statement, and
 * the Result it returns owns the libpq result and decodes cells on demand. Both run and exec
 * record trouble through fail; success leaves an earlier error in place, so a caller judging a
 * group of statements clears it first. Without a connection both fail as Error::Connection.
 */
#include "Server/store/PgConnection.h"

#include <charconv>
#include <cstdlib>

#include <libpq-fe.h>

namespace qvs::pg {

Params& Params::add(std::int64_t v) {
    values_.emplace_back(std::to_string(v));
    return *this;
}

Params& Params::add(std::string_view v) {
    values_.emplace_back(std::string(v));
    return *this;
}

Params& Params::addNull() {
    values_.emplace_back(std::nullopt);
    return *this;
}

std::vector<const char*> Params::pointers() const {
    std::vector<const char*> out;
    out.reserve(values_.size());
    // A null pointer is how libpq is told SQL NULL; an empty string still yields a valid pointer
    // and stays distinct from it.
    for (const auto& v : values_) out.push_back(v ? v->c_str() : nullptr);
    return out;
}

//------------------------------------------------------------------------------------------

Result::~Result() {
    if (r_) PQclear(r_);
}

Result& Result::operator=(Result&& o) noexcept {
    if (this != &o) {
        if (r_) PQclear(r_);
        r_ = o.r_;
        ok_ = o.ok_;
        o.r_ = nullptr;
    }
    return *this;
}

int Result::rows() const { return ok_ && r_ ? PQntuples(r_) : 0; }

std::int64_t Result::affected() const {
    if (!ok_ || !r_) return 0;
    const char* n = PQcmdTuples(r_);
    return n && *n ? std::strtoll(n, nullptr, 10) : 0;
}

// Cells arrive as text, so "42" gives 42, but a boolean's "t" gives 0 and has to be read with
// text(). NULL gives 0 as well; isNull tells them apart.
std::int64_t Result::integer(int row, int col) const {
    if (!r_ || PQgetisnull(r_, row, col)) return 0;
    const char* v = PQgetvalue(r_, row, col);
    std::int64_t out = 0;
    std::from_chars(v, v + PQgetlength(r_, row, col), out);
    return out;
}

std::string Result::text(int row, int col) const {
    if (!r_ || PQgetisnull(r_, row, col)) return std::string();
    return std::string(PQgetvalue(r_, row, col), static_cast<std::size_t>(PQgetlength(r_, row, col)));
}

bool Result::isNull(int row, int col) const { return !r_ || PQgetisnull(r_, row, col); }

//------------------------------------------------------------------------------------------

Error classify(std::string_view s, bool connectionBad) {
    // Tested first, so a 40001 on a broken connection is Connection and the pool does not rerun it
    // as a lost race.
    if (connectionBad) return Error::Connection;
    if (s == "40001" || s == "40P01") return Error::Serialization;
    if (s == "55P03") return Error::LockTimeout;
    if (s == "57014") return Error::Timeout;
    if (s == "23505") return Error::Unique;
    if (s == "25006") return Error::ReadOnly;
    // Connection exceptions, an administrator's or a crash shutdown, a server still starting
    // up, and the session ended for idling in a transaction all leave this connection dead.
    if (s.substr(0, 2) == "08" || s == "57P01" || s == "57P02" || s == "57P03" || s == "25P03") return Error::Connection;
    return Error::Other;
}

Connection::~Connection() {
    if (conn_) PQfinish(conn_);
}

// Expects a fresh Connection, as the pool makes: conn_ and prepared_ belong to one session and
// neither is reset here.
bool Connection::connect(const ConnectOptions& o, std::string& error) {
    std::string timeout = std::to_string(o.connectTimeoutS);
    // Defaults first: what the connection string itself says wins (dbname is expanded in
    // place, overriding the keywords before it). Keep-alives and a TCP user time-out make a
    // primary that vanished without closing its sockets show up as an error, not a hang.
    const char* keys[] = {"connect_timeout", "application_name", "target_session_attrs", "keepalives",
                          "keepalives_idle", "keepalives_interval", "keepalives_count", "tcp_user_timeout",
                          "dbname", nullptr};
    const char* values[] = {timeout.c_str(), o.applicationName.c_str(), "read-write", "1", "10", "3", "3", "10000",
                            o.conninfo.c_str(), nullptr};
    conn_ = PQconnectdbParams(keys, values, 1);
    if (!conn_ || PQstatus(conn_) != CONNECTION_OK) {
        // Copied before PQfinish, which frees the text.
        error = conn_ ? PQerrorMessage(conn_) : "out of memory";
        while (!error.empty() && (error.back() == '\n' || error.back() == ' ')) error.pop_back();
        if (conn_) PQfinish(conn_);
        conn_ = nullptr;
        return false;
    }
    // Notices (a table that already exists, and the like) are not errors; no stray lines on
    // standard error, which carries the server's JSON log.
    PQsetNoticeProcessor(conn_, [](void*, const char*) {}, nullptr);
    // The values are integers of our own settings, not outside input.
    std::string set = "SET statement_timeout = " + std::to_string(o.statementTimeoutMs) +
                      "; SET lock_timeout = " + std::to_string(o.lockTimeoutMs) +
                      "; SET idle_in_transaction_session_timeout = " + std::to_string(o.idleInTransactionTimeoutMs);
    if (!run(set.c_str())) {
        error = message_;
        PQfinish(conn_);
        conn_ = nullptr;
        return false;
    }
    return true;
}

bool Connection::usable() const { return conn_ && PQstatus(conn_) == CONNECTION_OK; }

// A broken connection reports an unknown state, not idle, and so counts as in a transaction too;
// the pool drops both kinds on release.
bool Connection::inTransaction() const {
    return conn_ && PQtransactionStatus(conn_) != PQTRANS_IDLE;
}

int Connection::backendPid() const { return conn_ ? PQbackendPID(conn_) : 0; }

// Call it before PQclear: the SQLSTATE and the message are read out of r. With no SQLSTATE on a
// live connection the class is Other.
void Connection::fail(pg_result* r) {
    const char* state = r ? PQresultErrorField(r, PG_DIAG_SQLSTATE) : nullptr;
    error_ = classify(state ? state : "", !conn_ || PQstatus(conn_) != CONNECTION_OK);
    message_ = r ? PQresultErrorMessage(r) : (conn_ ? PQerrorMessage(conn_) : "no connection");
    while (!message_.empty() && (message_.back() == '\n' || message_.back() == ' ')) message_.pop_back();
}

bool Connection::run(const char* sql) {
    if (!conn_) {
        fail(nullptr);
        return false;
    }
    ++roundTrips_;
    // The string may hold several statements; PQexec stops at the first that fails and returns its
    // result.
    pg_result* r = PQexec(conn_, sql);
    auto st = r ? PQresultStatus(r) : PGRES_FATAL_ERROR;
    bool ok = st == PGRES_COMMAND_OK || st == PGRES_TUPLES_OK;
    if (!ok) fail(r);
    if (r) PQclear(r);
    return ok;
}

Result Connection::exec(const char* sql, const Params& p) {
    Result out;
    if (!conn_) {
        fail(nullptr);
        return out;
    }
    // The map compares addresses, not text, so a pointer must keep naming the same SQL while the
    // connection lives. Literals and the static table behind rankingStatement do; the c_str() of a
    // temporary string would not.
    auto it = prepared_.find(sql);
    if (it == prepared_.end()) {
        // Entries are added only after a successful prepare and never removed, so kept names do
        // not repeat: q0, q1, q2.
        std::string name = "q" + std::to_string(prepared_.size());
        ++roundTrips_;
        pg_result* r = PQprepare(conn_, name.c_str(), sql, 0, nullptr);
        bool ok = r && PQresultStatus(r) == PGRES_COMMAND_OK;
        if (!ok) fail(r);
        if (r) PQclear(r);
        if (!ok) return out;
        it = prepared_.emplace(sql, std::move(name)).first;
    }
    auto values = p.pointers();
    ++roundTrips_;
    // Null lengths and formats mean null-terminated text parameters, and the final 0 asks for text
    // results, which integer() and text() rely on.
    out.r_ = PQexecPrepared(conn_, it->second.c_str(), p.size(), values.data(), nullptr, nullptr, 0);
    auto st = out.r_ ? PQresultStatus(out.r_) : PGRES_FATAL_ERROR;
    out.ok_ = st == PGRES_COMMAND_OK || st == PGRES_TUPLES_OK;
    if (!out.ok_) fail(out.r_);
    return out;
}

}  // namespace qvs::pg
