/*
 * Adds the offset accumulated by advance() to the system's wall clock, read afresh on each call.
 */
#include "Server/Clock.h"

#include <chrono>

namespace qvs {

std::int64_t Clock::now() const {
    auto s = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch());
    return s.count() + offset_.load(std::memory_order_relaxed);
}

}  // namespace qvs
