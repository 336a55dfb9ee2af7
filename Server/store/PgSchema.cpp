#include "Server/store/PgSchema.h"

#include "Server/store/Migrations.h"
#include "Server/store/PgConnection.h"

namespace qvs::pg {

namespace {

bool fail(Connection& c, std::string& error, const std::string& what) {
    error = what + c.lastMessage();
    c.run("ROLLBACK");
    return false;
}

}  // namespace

int schemaVersion() { return schema::version(); }

bool migrate(Connection& c, std::string& error) {
    // Without the pool's time-outs for this transaction only: a second process waits here
    // for as long as the first one's migrations take, and a migration that fills a table
    // from a large one may run longer than any one request's statement may.
    if (!c.run("BEGIN") || !c.run("SET LOCAL statement_timeout = 0; SET LOCAL lock_timeout = 0"))
        return fail(c, error, "");
    // Held to the end of the transaction: a second process waits here, then finds the
    // schema already current.
    if (!c.exec("SELECT pg_advisory_xact_lock($1::bigint)", Params().add(static_cast<std::int64_t>(kMigrationLock))).ok() ||
        !c.run("CREATE TABLE IF NOT EXISTS schema_version (version INTEGER NOT NULL)"))
        return fail(c, error, "");
    auto r = c.exec("SELECT version FROM schema_version");
    if (!r.ok()) return fail(c, error, "");
    bool hasRow = r.rows() > 0;
    int version = hasRow ? static_cast<int>(r.integer(0, 0)) : 0;
    if (version > schemaVersion()) {
        c.run("ROLLBACK");
        error = "the database was written by a newer server (schema " + std::to_string(version) + ")";
        return false;
    }
    for (int v = version; v < schemaVersion(); ++v)
        if (!c.run(schema::migration(v, schema::Dialect::Postgres).c_str()))
            return fail(c, error, "migration " + std::to_string(v + 1) + ": ");
    Params p;
    p.add(schemaVersion());
    bool ok = hasRow ? c.exec("UPDATE schema_version SET version = $1", p).ok()
                     : c.exec("INSERT INTO schema_version (version) VALUES ($1)", p).ok();
    if (!ok || !c.run("COMMIT")) return fail(c, error, "");
    return true;
}

}  // namespace qvs::pg
