#pragma once
// Counts calls of the global operator new (every form) in this process, so a benchmark can
// show that a steady frame allocates nothing. Linked into every benchmark that does not
// define its own operator new.

#include <cstdint>

namespace qvbench {

// Calls of operator new since the program started (all threads).
std::uint64_t allocationCount();

}  // namespace qvbench
