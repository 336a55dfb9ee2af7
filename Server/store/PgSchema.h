#pragma once
// The PostgreSQL schema and its migrations, one for one with SQLite's (the same versions,
// tables, columns, indexes and meanings; only the types are PostgreSQL's). The database
// records its version in schema_version; a process that starts applies every newer
// migration in one transaction, under an advisory lock, so processes starting together
// migrate once.

#include <string>

namespace qvs::pg {

class Connection;

// The key of the advisory lock that serialises migrations across processes.
inline constexpr long long kMigrationLock = 0x51564d4947;  // "QVMIG"

// The version this program writes.
int schemaVersion();
// Brings the database up to schemaVersion(); false with a reason when it cannot, or when
// the database comes from a newer program.
bool migrate(Connection& c, std::string& error);

}  // namespace qvs::pg
