/*
 * Reads the stored version, runs the migrations that follow it and records the new version, all
 * before one commit, so a failure on the way leaves the file at its former version. The connection
 * must not be inside a transaction when this starts.
 */
#include "Server/store/SqliteSchema.h"

#include "Server/store/Migrations.h"
#include "Server/store/SqliteDb.h"

namespace qvs::sql {

int schemaVersion() { return schema::version(); }

bool migrate(Connection& c, std::string& error) {
    if (!c.run("CREATE TABLE IF NOT EXISTS schema_version (version INTEGER NOT NULL)")) {
        error = c.lastError();
        return false;
    }
    // Taking the write lock before the version is read keeps another process from migrating
    // between that read and the update.
    if (!c.run("BEGIN IMMEDIATE")) {
        error = c.lastError();
        return false;
    }
    int version = 0;
    bool hasRow = false;
    {
        auto st = c.prepare("SELECT version FROM schema_version");
        if (st.step()) {
            version = static_cast<int>(st.integer(0));
            hasRow = true;
        }
        if (st.failed()) {
            error = c.lastError();
            c.run("ROLLBACK");
            return false;
        }
    }
    if (version > schemaVersion()) {
        error = "the database was written by a newer server (schema " + std::to_string(version) + ")";
        c.run("ROLLBACK");
        return false;
    }
    // From version 3 to 5 this runs migration(3) and migration(4), which errors call migrations 4
    // and 5.
    for (int v = version; v < schemaVersion(); ++v) {
        if (!c.run(schema::migration(v, schema::Dialect::Sqlite).c_str())) {
            error = "migration " + std::to_string(v + 1) + ": " + c.lastError();
            c.run("ROLLBACK");
            return false;
        }
    }
    bool ok = hasRow ? c.prepare("UPDATE schema_version SET version = ?").bind(1, schemaVersion()).exec()
                     : c.prepare("INSERT INTO schema_version (version) VALUES (?)").bind(1, schemaVersion()).exec();
    if (!ok || !c.run("COMMIT")) {
        error = c.lastError();
        c.run("ROLLBACK");
        return false;
    }
    return true;
}

}  // namespace qvs::sql
