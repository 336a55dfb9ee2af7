#pragma once
// Figures against their budgets. A benchmark records each budgeted figure with record()
// (or recordIterationTime() when the figure is Google Benchmark's own time per
// iteration); QV_BENCH_MAIN runs the benchmarks, ends with a table of every figure
// against its budget and exits with status 1 when a budget is missed or a benchmark that
// should have measured failed. Under scripts/run-bench.sh the rows go to the file named by
// QV_BENCH_TABLE instead, and the script prints one table for all programs.
//
// Figures belong to the benchmark that ran last, so benchmarks must not be interleaved
// (--benchmark_enable_random_interleaving).

#include <benchmark/benchmark.h>

#include <string>

namespace qvbench {

enum class Better { Lower, Higher };

struct Budget {
    double limit;
    std::string unit;  // "us", "ms", "MB", "allocs", "x", ...
    Better better = Better::Lower;
};

// A figure the benchmark measured itself. Also shown as a counter of that name; the last
// call for a figure in a benchmark run counts.
void record(benchmark::State& state, const std::string& figure, double value, const Budget& budget);

// The time per iteration (real time) that Google Benchmark measured for this run, in the
// budget's unit ("ns", "us", "ms" or "s"); known only once the run has ended.
void recordIterationTime(benchmark::State& state, const std::string& figure, const Budget& budget);

// The benchmark cannot measure here (no display, say): it is skipped, and its row says why
// instead of failing the run. Any other SkipWithError counts as a failure.
void unavailable(benchmark::State& state, const std::string& why);

// Runs the benchmarks the command line selects and reports the budgets; the exit status.
int runBenchmarks(int argc, char** argv);

}  // namespace qvbench

#define QV_BENCH_MAIN() \
    int main(int argc, char** argv) { return qvbench::runBenchmarks(argc, argv); }
