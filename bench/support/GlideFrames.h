#pragma once
// The frames of a table gliding after flicks, timed as the list benchmarks time them, and
// the figures made of them: the headless frames inside a benchmark loop, and the glides of
// a fixed number of flicks in the desktop window.

#include <benchmark/benchmark.h>

#include <functional>
#include <string>
#include <vector>

#include "support/BudgetReport.h"
#include "widgets/TableView.h"

namespace qvbench {

// The median and the 95th percentile of frame times (0 for none).
double median(std::vector<double> times);
double percentile95(std::vector<double> times);
// The median of times as `figure` against budget, and their 95th percentile as the
// counter p95_<unit>.
void recordMedian(benchmark::State& state, const std::string& figure, const std::vector<double>& times,
                  const Budget& budget);

// Inside a benchmark loop: one frame per iteration, with a flick (not timed) whenever the
// glide has ended, noting the frames that brought another row of the table into view.
class GlideFrames {
public:
    GlideFrames();
    // Times one frame; false (the benchmark failed) when a flick started no glide.
    bool step(benchmark::State& state, kite::TableView* table, const std::function<void()>& flick);
    // The median frame as `figure` against budgetUs; the 95th percentile (p95_us), the
    // flicks and the frames with a new row as counters.
    void record(benchmark::State& state, const std::string& figure, double budgetUs) const;
    // The times of the frames that brought a row into view, in microseconds.
    const std::vector<double>& newRowFrames() const { return newRowUs_; }

private:
    std::vector<double> us_, newRowUs_;
    int flicks_ = 0;
    std::size_t framesWithNewRows_ = 0;
};

// The frames of the glides after `flicks` flicks in the desktop window (flick() starts one,
// the table says whether it goes on), each timed in milliseconds.
std::vector<double> windowGlide(int flicks, kite::TableView* table, const std::function<void()>& flick);

// The figure of a desktop-window glide: its 95th-percentile frame (p95_ms) against
// budgetMs, and the frames as a counter. Fails the benchmark instead when the screen was
// not shown (notShown says what was missing) or no flick started a glide.
void recordWindowGlide(benchmark::State& state, bool shown, const std::string& notShown, const std::vector<double>& ms,
                       double budgetMs);

}  // namespace qvbench
