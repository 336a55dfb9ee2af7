/*
 * Collects figures while a benchmark runs and judges them once Google Benchmark reports its runs.
 * record(), recordIterationTime() and unavailable() fill two globals; Reporter::ReportRuns turns
 * these into rows and empties them for the next benchmark. After the last one, runBenchmarks()
 * derives the exit status from the rows and either appends them to the shared file or prints them
 * as a table.
 */
#include "support/BudgetReport.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

namespace qvbench {

namespace {

// With iterationTime set, value is only a placeholder: the real number is worked out from the
// finished run in Reporter::collect.
struct Pending {
    std::string figure;
    double value = 0;
    bool iterationTime = false;
    Budget budget;
};

// Missed and Failed make the program exit with 1; Unavailable leaves the status alone.
enum class Verdict { Met, Missed, Unavailable, Failed };

struct Row {
    std::string benchmark, figure, value, budget, verdict;
    Verdict kind = Verdict::Met;
};

// What the running benchmark recorded; moved into rows when its runs are reported.
std::vector<Pending> g_pending;
// Non-empty only after unavailable(), which is how collect tells a benchmark that cannot run here
// from one that failed.
std::string g_unavailable;

// Keeps fewer decimals as values grow: 1234.56 gives "1235", 123.45 one decimal, 12.346 "12.35"
// and 0.01234 "0.0123". Whole numbers such as 150 get no decimals at all.
std::string number(double v) {
    char buf[32];
    double a = std::fabs(v);
    if (v == std::floor(v) && a < 1e9) std::snprintf(buf, sizeof buf, "%.0f", v);
    else if (a >= 1000) std::snprintf(buf, sizeof buf, "%.0f", v);
    else if (a >= 100) std::snprintf(buf, sizeof buf, "%.1f", v);
    else if (a >= 1) std::snprintf(buf, sizeof buf, "%.2f", v);
    else std::snprintf(buf, sizeof buf, "%.3g", v);
    return buf;
}

std::string limitText(const Budget& b) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", b.limit);
    return std::string(b.better == Better::Lower ? "<= " : ">= ") + buf + " " + b.unit;
}

// Units per second of a time unit; 0 for anything else.
double perSecond(const std::string& unit) {
    if (unit == "ns") return 1e9;
    if (unit == "us") return 1e6;
    if (unit == "ms") return 1e3;
    if (unit == "s") return 1;
    return 0;
}

bool met(double value, const Budget& b) {
    // Without this check an infinite value would meet any budget where higher is better.
    if (!std::isfinite(value)) return false;
    return b.better == Better::Lower ? value <= b.limit : value >= b.limit;
}

// "BM_BuildRequest/12/min_time:2.000" with the label "getquestions" reads as
// "BuildRequest/12 (getquestions)".
std::string shortName(const benchmark::BenchmarkReporter::Run& run) {
    std::string name = run.run_name.function_name;
    // Searching backwards from position 0 can match only at the start, so this tests for the
    // prefix.
    if (name.rfind("BM_", 0) == 0) name.erase(0, 3);
    if (!run.run_name.args.empty()) name += "/" + run.run_name.args;
    if (!run.report_label.empty()) name += " (" + run.report_label + ")";
    return name;
}

class Reporter : public benchmark::ConsoleReporter {
public:
    using ConsoleReporter::ConsoleReporter;

    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        if (!runs.empty()) collect(runs);
        // Cleared even when there were no runs, so that one benchmark's figures cannot end up in
        // the rows of the next.
        g_pending.clear();
        g_unavailable.clear();
    }

    std::vector<Row> rows;

private:
    void collect(const std::vector<Run>& runs) {
        // With repetitions, the median of them; otherwise the one run.
        const Run* run = &runs.back();
        for (const Run& r : runs)
            if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median") run = &r;
        const std::string name = shortName(*run);

        if (run->error_occurred) {
            const bool here = !g_unavailable.empty();
            const Verdict kind = here ? Verdict::Unavailable : Verdict::Failed;
            const std::string verdict = here ? "n/a (" + g_unavailable + ")" : "FAILED (" + run->error_message + ")";
            // A benchmark that stopped before recording anything still gets a row; otherwise its
            // failure would be missing from both the table and the exit status.
            if (g_pending.empty()) rows.push_back({name, "-", "-", "-", verdict, kind});
            // Figures recorded before the stop keep their budget in the table but show no value,
            // as the run was not completed.
            for (const Pending& p : g_pending)
                rows.push_back({name, p.figure, "-", limitText(p.budget), verdict, kind});
            return;
        }
        for (const Pending& p : g_pending) {
            // An unknown unit has factor 0, which would turn the time into 0 and pass any upper
            // limit, so it is reported as a failure instead.
            if (p.iterationTime && perSecond(p.budget.unit) == 0) {
                rows.push_back({name, p.figure, "-", limitText(p.budget),
                                "FAILED (not a time unit: " + p.budget.unit + ")", Verdict::Failed});
                continue;
            }
            double value = p.value;
            // The adjusted time is in the benchmark's own unit; dividing by that unit's multiplier
            // gives seconds, which are then scaled to the budget's unit. For example, 420 us / 1e6
            // = 0.00042 s, and times 1e3 that is 0.42 ms.
            if (p.iterationTime)
                value = run->GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run->time_unit) *
                        perSecond(p.budget.unit);
            const bool ok = met(value, p.budget);
            rows.push_back({name, p.figure, number(value) + " " + p.budget.unit, limitText(p.budget),
                            ok ? "met" : "MISSED", ok ? Verdict::Met : Verdict::Missed});
        }
    }
};

// Google Benchmark may call a benchmark function several times while it searches for an iteration
// count, so the same figure arrives repeatedly. Replacing the entry keeps the latest value and
// avoids duplicate rows.
void remember(const Pending& p) {
    for (Pending& q : g_pending)
        if (q.figure == p.figure) {
            q = p;
            return;
        }
    g_pending.push_back(p);
}

void printTable(const std::vector<Row>& rows) {
    const char* heads[] = {"benchmark", "figure", "value", "budget", "verdict"};
    std::size_t w[5];
    // Columns start as wide as their headings and grow to the longest cell. The verdict comes last
    // and is printed without padding, so its width is never widened.
    for (int i = 0; i < 5; ++i) w[i] = std::string_view(heads[i]).size();
    for (const Row& r : rows) {
        w[0] = std::max(w[0], r.benchmark.size());
        w[1] = std::max(w[1], r.figure.size());
        w[2] = std::max(w[2], r.value.size());
        w[3] = std::max(w[3], r.budget.size());
    }
    auto line = [&](const std::string& a, const std::string& b, const std::string& c, const std::string& d,
                    const std::string& e) {
        std::printf("%-*s  %-*s  %*s  %-*s  %s\n", static_cast<int>(w[0]), a.c_str(), static_cast<int>(w[1]), b.c_str(),
                    static_cast<int>(w[2]), c.c_str(), static_cast<int>(w[3]), d.c_str(), e.c_str());
    };
    std::printf("\nBudgets\n");
    line(heads[0], heads[1], heads[2], heads[3], heads[4]);
    for (const Row& r : rows) line(r.benchmark, r.figure, r.value, r.budget, r.verdict);
}

// Tabs and line breaks would split a row of the shared table.
std::string cell(std::string s) {
    std::replace_if(
        s.begin(), s.end(), [](char c) { return c == '\t' || c == '\n' || c == '\r'; }, ' ');
    return s;
}

}  // namespace

void record(benchmark::State& state, const std::string& figure, double value, const Budget& budget) {
    state.counters[figure] = value;
    remember(Pending{figure, value, false, budget});
}

void recordIterationTime(benchmark::State&, const std::string& figure, const Budget& budget) {
    // The time is not known while the benchmark function is still running, so only the figure's
    // name and budget are stored here.
    remember(Pending{figure, 0, true, budget});
}

void unavailable(benchmark::State& state, const std::string& why) {
    g_unavailable = why;
    // SkipWithError does not leave the benchmark function; the caller still has to return by
    // itself.
    state.SkipWithError(why.c_str());
}

int runBenchmarks(int argc, char** argv) {
    std::string program = argc > 0 ? argv[0] : "bench";
    // Without a slash, find_last_of gives npos, and adding 1 wraps it to 0, so the whole name is
    // kept.
    program = program.substr(program.find_last_of('/') + 1);
    // Initialize takes the flags it knows out of argv, so whatever remains afterwards is a
    // mistyped or foreign argument and ends the program with 1.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;

    Reporter reporter(isatty(STDOUT_FILENO) ? benchmark::ConsoleReporter::OO_ColorTabular
                                            : benchmark::ConsoleReporter::OO_Tabular);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    // With no rows at all, for instance when no benchmark matched the filter, this is true and the
    // run passes.
    bool pass = std::none_of(reporter.rows.begin(), reporter.rows.end(),
                             [](const Row& r) { return r.kind == Verdict::Missed || r.kind == Verdict::Failed; });
    const char* shared = std::getenv("QV_BENCH_TABLE");
    if (shared && *shared) {
        // Append mode lets several benchmark programs add their rows to the same file one after
        // another.
        if (FILE* f = std::fopen(shared, "a")) {
            for (const Row& r : reporter.rows)
                std::fprintf(f, "%s\t%s\t%s\t%s\t%s\t%s\n", cell(program).c_str(), cell(r.benchmark).c_str(),
                             cell(r.figure).c_str(), cell(r.value).c_str(), cell(r.budget).c_str(),
                             cell(r.verdict).c_str());
            std::fclose(f);
        } else {
            std::fprintf(stderr, "%s: cannot append to %s\n", program.c_str(), shared);
            // Rows that cannot be delivered would go unnoticed in the shared table, so this fails
            // the run even if every budget was met.
            pass = false;
        }
    } else if (!reporter.rows.empty()) {
        printTable(reporter.rows);
    }
    std::fflush(stdout);
    return pass ? 0 : 1;
}

}  // namespace qvbench
