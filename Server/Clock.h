#pragma once
// The server's idea of the time of day, in whole seconds since 1970. Every rule that
// depends on time (session idle time, poke windows, ranking periods, bot delays,
// "currentDate") takes the time a request read once from its clock, so one request never
// straddles a second. Tests run the server on a manual clock that moves only when told.

#include <atomic>
#include <cstdint>

namespace qvs {

class Clock {
public:
    virtual ~Clock() = default;
    virtual std::int64_t now() const = 0;
};

// The wall clock.
class SystemClock final : public Clock {
public:
    std::int64_t now() const override;
};

// A clock that stands still at the instant it was given until moved (tests; the sandbox).
class ManualClock final : public Clock {
public:
    explicit ManualClock(std::int64_t start) : now_(start) {}
    std::int64_t now() const override { return now_.load(std::memory_order_relaxed); }
    // Moves the clock forward (or back) by seconds; returns the new time.
    std::int64_t advance(std::int64_t seconds) { return now_.fetch_add(seconds, std::memory_order_relaxed) + seconds; }

private:
    std::atomic<std::int64_t> now_;
};

}  // namespace qvs
