#pragma once
// Reading a server's SQLite file from a test, beside the running server.

#include <cstdint>
#include <string>

namespace qvtest {

// Every row of every table as text, in a fixed order: equal snapshots mean nothing changed.
// The times a session or an account was last used are left out.
std::string dbSnapshot(const std::string& path);
// The first column of the first row of a query (no parameters), or -1.
std::int64_t dbScalar(const std::string& path, const std::string& sql);
// The text result of a one-value query ("" when none).
std::string dbText(const std::string& path, const std::string& sql);

}  // namespace qvtest
