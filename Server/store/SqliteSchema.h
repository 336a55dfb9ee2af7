#pragma once
// The SQLite schema and its migrations. The database records its version in
// schema_version; opening a file applies every newer migration in one transaction.

#include <string>

namespace qvs::sql {

class Connection;

// The version this program writes.
int schemaVersion();
// Brings the database up to schemaVersion(); false with a reason when it cannot, or when
// the file comes from a newer program.
bool migrate(Connection& c, std::string& error);

}  // namespace qvs::sql
