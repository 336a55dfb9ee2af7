/*
 * Reads a SQLite file for tests, either as one text dump of its tables or as a single value. Each
 * call opens its own connection, runs its SQL through a helper that turns every column into text,
 * and closes the connection on return, so no state is shared between calls. A database that can't
 * be opened gives a fallback value instead of an error.
 */
#include "server/Db.h"

#include <sqlite3.h>

#include <vector>

namespace qvtest {

namespace {

struct Conn {
    explicit Conn(const std::string& path) {
        // Without the create flag, a missing file is an error and no empty database appears in its
        // place.
        if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
            // SQLite can hand back a handle even when opening fails, and it has to be closed too.
            // The null left in db is how callers detect the failure.
            sqlite3_close(db);
            db = nullptr;
        } else {
            // Waits up to 10 seconds for another connection's lock before a query gives up.
            sqlite3_busy_timeout(db, 10000);
        }
    }
    ~Conn() {
        if (db) sqlite3_close(db);
    }
    sqlite3* db = nullptr;
};

// SQL that can't be prepared gives no rows, just like an empty result.
std::vector<std::vector<std::string>> rows(sqlite3* db, const std::string& sql) {
    std::vector<std::vector<std::string>> out;
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) return out;
    while (sqlite3_step(st) == SQLITE_ROW) {
        std::vector<std::string> row;
        for (int i = 0; i < sqlite3_column_count(st); ++i) {
            const unsigned char* t = sqlite3_column_text(st, i);
            // The text belongs to SQLite and lasts only until the next step, so it is copied here.
            row.push_back(t ? reinterpret_cast<const char*>(t) : "NULL");
        }
        out.push_back(std::move(row));
    }
    sqlite3_finalize(st);
    return out;
}

}  // namespace

std::string dbSnapshot(const std::string& path) {
    Conn c(path);
    if (!c.db) return "<no database>";
    std::string out;
    for (const auto& t : rows(c.db, "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name")) {
        out += "[" + t[0] + "]\n";
        // Names come from the schema itself. When a key was last used is not part of what
        // a request changes: any request with a valid key may record it.
        std::string cols;
        for (const auto& col : rows(c.db, "SELECT name FROM pragma_table_info('" + t[0] + "')")) {
            if (col[0] == "last_used" || col[0] == "last_active") continue;
            cols += (cols.empty() ? "\"" : ", \"") + col[0] + "\"";
        }
        for (const auto& r : rows(c.db, "SELECT " + cols + " FROM \"" + t[0] + "\" ORDER BY 1, 2")) {
            for (const auto& v : r) out += v + "|";
            out += "\n";
        }
    }
    return out;
}

std::int64_t dbScalar(const std::string& path, const std::string& sql) {
    Conn c(path);
    if (!c.db) return -1;
    auto r = rows(c.db, sql);
    // The first column of the first row must be numeric, as std::stoll throws on other text.
    return r.empty() || r[0].empty() || r[0][0] == "NULL" ? -1 : std::stoll(r[0][0]);
}

std::string dbText(const std::string& path, const std::string& sql) {
    Conn c(path);
    if (!c.db) return "";
    auto r = rows(c.db, sql);
    // Unlike dbScalar, an SQL NULL comes back as the text "NULL".
    return r.empty() || r[0].empty() ? "" : r[0][0];
}

}  // namespace qvtest
