/*
 * Reads the system's wall clock, cut to whole seconds since 1970.
 */
#include "Server/Clock.h"

#include <chrono>

namespace qvs {

std::int64_t SystemClock::now() const {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

}  // namespace qvs
