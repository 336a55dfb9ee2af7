/*
 * Opens a new store per call: SQLite as contract.db in the caller's directory, PostgreSQL as a new
 * database on one cluster shared by the calls of this process, with null and a reason on failure.
 */
#include "server/StoreBackends.h"

#include "Server/store/PgStore.h"
#include "support/PgCluster.h"

namespace qvtest {

std::unique_ptr<qvs::Store> SqliteBackend::open(const std::string& dir, std::string& error) {
    qvs::StoreOptions o;
    o.path = dir + "/contract.db";
    return qvs::openSqliteStore(o, error);
}

std::unique_ptr<qvs::Store> PgBackend::open(const std::string&, std::string& error) {
    static PgCluster cluster;
    // Only grows, so contract1 is followed by contract2.
    static int databases = 0;
    if (!cluster.started()) {
        error = "PostgreSQL did not start: " + cluster.log();
        return nullptr;
    }
    std::string name = "contract" + std::to_string(++databases);
    if (!cluster.createDatabase(name)) {
        error = "CREATE DATABASE failed: " + cluster.log();
        return nullptr;
    }
    qvs::PgStoreOptions o;
    o.pool.connect.conninfo = cluster.url(name);
    o.pool.size = 4;
    return qvs::openPgStore(o, error);
}

}  // namespace qvtest
