#pragma once
// The PostgreSQL backend of Store (PgStore.cpp): any number of server processes on one
// database, each with its own pool of connections.

#include <memory>
#include <string>
#include <string_view>

#include "Server/store/PgPool.h"
#include "Server/store/Store.h"

namespace qvs {

struct PgStoreOptions {
    pg::PoolOptions pool;  // pool.connect.conninfo: the database's libpq URI or key=value string
};

// Whether a --db value names a PostgreSQL database rather than an SQLite file.
inline bool isPostgresUri(std::string_view db) {
    return db.rfind("postgresql://", 0) == 0 || db.rfind("postgres://", 0) == 0;
}

// The URI with any password left out, for logs.
std::string redactedUri(std::string_view uri);

// Connects, migrates and starts; null and a reason when the database cannot be reached or
// migrated.
std::unique_ptr<Store> openPgStore(const PgStoreOptions& options, std::string& error);

// The connection pool of a store openPgStore made (for its figures); null for any other.
const pg::Pool* pgPoolOf(const Store& store);

}  // namespace qvs
