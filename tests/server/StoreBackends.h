#pragma once
// The storage backends the store contract suite runs over. A backend is a type with a name
// and a factory of fresh, empty stores in a directory the test owns; add its type to
// StoreBackends and every case of the contract runs against it too.

#include <memory>
#include <string>
#include <tuple>

#include "Server/store/Store.h"

namespace qvtest {

struct SqliteBackend {
    static constexpr const char* kName = "Sqlite";
    // Null (and a reason) when the store cannot be opened; the case then fails.
    static std::unique_ptr<qvs::Store> open(const std::string& dir, std::string& error);
};

// A PostgreSQL started for the test program (initdb in a temporary directory, stopped at
// its end); each store gets a new database of it.
struct PgBackend {
    static constexpr const char* kName = "Postgres";
    static std::unique_ptr<qvs::Store> open(const std::string& dir, std::string& error);
};

using StoreBackends = std::tuple<SqliteBackend, PgBackend>;

}  // namespace qvtest
