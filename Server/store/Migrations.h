#pragma once
// The one schema of both backends: each migration written once, in SQL both dialects share,
// with a few words that each renders its own way:
//   {key}     the primary key the database numbers (SQLite's rowid; an identity column)
//   {int64}   a 64-bit integer column (INTEGER; BIGINT)
//   {norowid} after a table keyed by its primary key alone (WITHOUT ROWID; nothing)
//   {days}    the 30 offsets 0 to 29 as a table o(n) (a recursive CTE; generate_series)
//   {cover players} after a primary key: the column that its index also carries (nothing;
//             INCLUDE)
// Each database records its version in schema_version; a backend applies every newer
// migration in one transaction (SqliteSchema.cpp, PgSchema.cpp). Never edit a released
// migration: add one.

#include <string>

namespace qvs::schema {

enum class Dialect { Sqlite, Postgres };

// How many migrations there are: the version this program writes.
int version();
// Migration `index` (0 moves version 0 to 1) as `dialect` runs it.
std::string migration(int index, Dialect dialect);

}  // namespace qvs::schema
