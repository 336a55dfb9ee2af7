#include "Server/store/SqliteGroup.h"

#include <sqlite3.h>

#include "Server/Log.h"
#include "Server/store/SqliteDb.h"

namespace qvs::sql {

namespace {

// Nothing commits on the writer connection but the group's own COMMIT. Once SQLite has
// rolled the group's transaction back by itself, a savepoint or any statement after it
// would otherwise start a transaction of its own and commit it at once.
int refuseStrayCommit(void* allowed) { return *static_cast<bool*>(allowed) ? 0 : 1; }

struct CommitGuard {
    sqlite3* db;
    bool allowed = false;
    explicit CommitGuard(sqlite3* d) : db(d) { sqlite3_commit_hook(db, refuseStrayCommit, &allowed); }
    ~CommitGuard() { sqlite3_commit_hook(db, nullptr, nullptr); }
};

}  // namespace

bool commitGroup(Connection& c, std::size_t count, const std::function<bool(std::size_t)>& write) {
    CommitGuard guard(c.raw());
    if (!c.run("BEGIN IMMEDIATE")) {
        log::error("db_begin_failed", {{"error", c.lastError()}});
        return false;
    }
    for (std::size_t i = 0; i < count; ++i) {
        bool ok = c.prepare("SAVEPOINT job").exec();
        if (ok) {
            ok = write(i) ? c.prepare("RELEASE job").exec()
                          : c.prepare("ROLLBACK TO job").exec() && c.prepare("RELEASE job").exec();
        }
        // A full disk, an I/O error or no memory may make SQLite roll the whole transaction
        // back, the writes before this one included; the autocommit flag is the only sign.
        // The group is then lost: the writes not run yet are answered as failed, not run
        // one by one outside it.
        if (!ok || sqlite3_get_autocommit(c.raw())) {
            log::error("db_group_lost", {{"error", c.lastError()},
                                         {"writes", static_cast<long long>(count)},
                                         {"at", static_cast<long long>(i)}});
            if (!sqlite3_get_autocommit(c.raw())) c.run("ROLLBACK");
            return false;
        }
    }
    guard.allowed = true;
    if (c.run("COMMIT")) return true;
    guard.allowed = false;
    log::error("db_commit_failed", {{"error", c.lastError()}, {"writes", static_cast<long long>(count)}});
    if (!sqlite3_get_autocommit(c.raw())) c.run("ROLLBACK");
    return false;
}

}  // namespace qvs::sql
