#pragma once
// One group commit on the writer connection: every write of the group in its own savepoint
// inside one transaction, committed once. All or nothing: either the group committed, each
// write kept or rolled back by its own verdict, or none of it is in the file.

#include <cstddef>
#include <functional>

namespace qvs::sql {

class Connection;

// Runs write(i) for i in [0, count) in one transaction on c, each in a savepoint that its
// false rolls back alone; true once the whole group has committed. After a false nothing
// the writes did is in the database, whatever each of them returned.
bool commitGroup(Connection& c, std::size_t count, const std::function<bool(std::size_t)>& write);

}  // namespace qvs::sql
