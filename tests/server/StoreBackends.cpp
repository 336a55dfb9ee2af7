#include "server/StoreBackends.h"

namespace qvtest {

std::unique_ptr<qvs::Store> SqliteBackend::open(const std::string& dir, std::string& error) {
    qvs::StoreOptions o;
    o.path = dir + "/contract.db";
    return qvs::openSqliteStore(o, error);
}

}  // namespace qvtest
