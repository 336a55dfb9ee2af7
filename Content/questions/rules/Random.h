#pragma once
// The banks' own pseudo-random generator (SplitMix64). Its sequence is fixed by this file
// alone, so a bank comes out byte for byte the same on every machine and library.

#include <cstdint>
#include <utility>
#include <vector>

namespace qvq {

class Random {
public:
    explicit Random(std::uint64_t seed) : state_(seed) {}

    std::uint64_t next() {
        state_ += 0x9E3779B97F4A7C15ull;
        std::uint64_t z = state_;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }

    // Uniform in [lo, hi], both included; lo <= hi.
    std::int64_t range(std::int64_t lo, std::int64_t hi) {
        const std::uint64_t span = static_cast<std::uint64_t>(hi - lo) + 1;
        if (span == 0) {
            return static_cast<std::int64_t>(next());
        }
        // Rejection keeps the draw unbiased.
        const std::uint64_t limit = UINT64_MAX - UINT64_MAX % span;
        std::uint64_t r = next();
        while (r >= limit) {
            r = next();
        }
        return lo + static_cast<std::int64_t>(r % span);
    }

    int rangeInt(int lo, int hi) { return static_cast<int>(range(lo, hi)); }

    // True with the given chance in percent.
    bool chance(int percent) { return range(0, 99) < percent; }

    template <typename T>
    const T& pick(const std::vector<T>& items) {
        return items[static_cast<std::size_t>(range(0, static_cast<std::int64_t>(items.size()) - 1))];
    }

    template <typename T>
    void shuffle(std::vector<T>& items) {
        for (std::size_t i = items.size(); i > 1; --i) {
            std::size_t j = static_cast<std::size_t>(range(0, static_cast<std::int64_t>(i) - 1));
            std::swap(items[i - 1], items[j]);
        }
    }

private:
    std::uint64_t state_;
};

// Seed of one level of one chapter: fixed, different for every (chapter, level, attempt).
inline std::uint64_t levelSeed(int chapter, int level, int attempt = 0) {
    Random mix(0x51F0C0DEull ^ (static_cast<std::uint64_t>(chapter) << 40) ^
               (static_cast<std::uint64_t>(level) << 20) ^ static_cast<std::uint64_t>(attempt));
    return mix.next();
}

}  // namespace qvq
