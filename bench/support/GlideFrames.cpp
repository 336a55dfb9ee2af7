/*
 * Times single frames of a gliding table and turns the times into median and 95th-percentile
 * figures. GlideFrames does one frame per benchmark iteration and flicks again whenever the table
 * has come to rest, while windowGlide runs a fixed number of flicks to their end and hands its
 * times to recordWindowGlide. Both drive the game through HostEntries::renderFrame, so the game
 * must be launched first.
 */
#include "support/GlideFrames.h"

#include <algorithm>
#include <chrono>

#include "Classes/HostEntries.h"

namespace qvbench {

namespace {

constexpr float kDt = 1 / 60.f;
// A glide that has not ended after this many frames is cut short.
constexpr int kMaxGlideFrames = 600;

// Which rows are in view.
struct Range {
    unsigned first = 0, last = 0;
    bool operator==(const Range&) const = default;
};

Range inView(kite::TableView* t) {
    Range r;
    t->visibleRange(t->getContentOffset(), r.first, r.last);
    return r;
}

}  // namespace

double median(std::vector<double> times) {
    if (times.empty()) return 0;
    std::sort(times.begin(), times.end());
    // An even count gives the upper of the two middle values: four times give index 2.
    return times[times.size() / 2];
}

double percentile95(std::vector<double> times) {
    if (times.empty()) return 0;
    std::sort(times.begin(), times.end());
    // Twenty times give index 19, the slowest; a hundred give index 95.
    return times[std::min(times.size() - 1, times.size() * 95 / 100)];
}

void recordMedian(benchmark::State& state, const std::string& figure, const std::vector<double>& times,
                  const Budget& budget) {
    record(state, figure, median(times), budget);
    state.counters["p95_" + budget.unit] = percentile95(times);
}

GlideFrames::GlideFrames() {
    // Room for every frame up front: no allocation inside the timed loop.
    us_.reserve(1 << 20);
    newRowUs_.reserve(1 << 18);
}

bool GlideFrames::step(benchmark::State& state, kite::TableView* table, const std::function<void()>& flick) {
    if (!table->isScrolling()) {
        // Starting the glide is kept out of the iteration's time; the frame after it is timed as
        // usual.
        state.PauseTiming();
        flick();
        ++flicks_;
        state.ResumeTiming();
        if (!table->isScrolling()) {
            state.SkipWithError("the flick did not start a glide");
            return false;
        }
    }
    const Range before = inView(table);
    auto t0 = std::chrono::steady_clock::now();
    HostEntries::renderFrame(kDt);
    auto t1 = std::chrono::steady_clock::now();
    const double us = std::chrono::duration<double, std::micro>(t1 - t0).count();
    if (!(inView(table) == before)) {
        ++framesWithNewRows_;
        // Stops at the reserved capacity, since growing the vector would allocate inside the timed
        // loop. The counter above goes on counting.
        if (newRowUs_.size() < newRowUs_.capacity()) newRowUs_.push_back(us);
    }
    if (us_.size() < us_.capacity()) us_.push_back(us);
    return true;
}

void GlideFrames::record(benchmark::State& state, const std::string& figure, double budgetUs) const {
    recordMedian(state, figure, us_, {budgetUs, "us"});
    state.counters["flicks"] = flicks_;
    state.counters["frames_with_new_rows"] = static_cast<double>(framesWithNewRows_);
}

std::vector<double> windowGlide(int flicks, kite::TableView* table, const std::function<void()>& flick) {
    std::vector<double> ms;
    for (int i = 0; i < flicks; ++i) {
        flick();
        // A flick that starts no glide adds no frames, so an empty result means that none did.
        for (int frame = 0; frame < kMaxGlideFrames && table->isScrolling(); ++frame) {
            auto t0 = std::chrono::steady_clock::now();
            HostEntries::renderFrame(kDt);
            ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
        }
    }
    return ms;
}

void recordWindowGlide(benchmark::State& state, bool shown, const std::string& notShown, const std::vector<double>& ms,
                       double budgetMs) {
    if (!shown || ms.empty()) {
        state.SkipWithError(shown ? "the flicks did not start a glide" : notShown.c_str());
        return;
    }
    qvbench::record(state, "p95_ms", percentile95(ms), {budgetMs, "ms"});
    state.counters["frames"] = static_cast<double>(ms.size());
}

}  // namespace qvbench
