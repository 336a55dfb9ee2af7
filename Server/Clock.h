#pragma once
// The server's idea of the time of day, in whole seconds since 1970. Every rule that
// depends on time (session idle time, poke windows, ranking periods, bot delays,
// "currentDate") reads this clock, so tests can move it forward instead of waiting.

#include <atomic>
#include <cstdint>

namespace qvs {

class Clock {
public:
    std::int64_t now() const;
    // Moves the clock forward (or back) by seconds; only the test control endpoint does.
    void advance(std::int64_t seconds) { offset_.fetch_add(seconds, std::memory_order_relaxed); }

private:
    std::atomic<std::int64_t> offset_{0};
};

}  // namespace qvs
