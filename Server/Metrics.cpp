/*
 * Counts requests in one slot per endpoint and prints all the counters as Prometheus text. A
 * caller looks up a slot number by name once it knows the endpoint, then passes that number when
 * it records the outcome. The slots are all made in the constructor and the vector is not changed
 * afterwards, which is what lets threads update the atomics in them without a lock. Refusals are
 * kept apart in a map under a mutex, and pool figures are fetched through a callback while the
 * page is rendered.
 */
#include "Server/Metrics.h"

#include <cstdio>

namespace qvs {

Metrics::Metrics(const std::vector<std::string>& endpoints) {
    for (const auto& e : endpoints) {
        // Each slot is allocated on its own because its atomics can be neither copied nor moved
        // when the vector grows.
        slots_.push_back(std::make_unique<Slot>());
        slots_.back()->name = e;
    }
    // Must stay last: slot(), record() and readFailed() all take the final index as the fallback.
    slots_.push_back(std::make_unique<Slot>());
    slots_.back()->name = "other";
}

int Metrics::slot(std::string_view endpoint) const {
    // The bound leaves out the last slot, which is the answer when no name matches.
    for (std::size_t i = 0; i + 1 < slots_.size(); ++i)
        if (slots_[i]->name == endpoint) return static_cast<int>(i);
    return static_cast<int>(slots_.size() - 1);
}

void Metrics::record(int slot, int status, double seconds) {
    // A number out of range is counted under "other" instead of indexing past the vector.
    if (slot < 0 || slot >= static_cast<int>(slots_.size())) slot = static_cast<int>(slots_.size() - 1);
    Slot& s = *slots_[static_cast<std::size_t>(slot)];
    // Starts at the extra cell after the known codes and is replaced if the status is in the
    // table: 404 gives index 6, while 418 stays at 15.
    std::size_t code = kCodes.size();
    for (std::size_t i = 0; i < kCodes.size(); ++i)
        if (kCodes[i] == status) code = i;
    s.byCode[code].fetch_add(1, std::memory_order_relaxed);
    // Finds the first bound that is not below the time, since a Prometheus "le" bound includes its
    // own value: 0.025 s goes in bucket 5, 0.03 s in bucket 6, and 3 s in bucket 12, the +Inf one.
    // Just this one cell is raised; render() does the summing.
    std::size_t b = 0;
    while (b < kBuckets.size() && seconds > kBuckets[b]) ++b;
    s.buckets[b].fetch_add(1, std::memory_order_relaxed);
    // Kept as whole microseconds so that an integer addition is enough; the fraction below one is
    // dropped.
    s.micros.fetch_add(static_cast<std::uint64_t>(seconds * 1e6), std::memory_order_relaxed);
    if (status >= 400) s.errors.fetch_add(1, std::memory_order_relaxed);
}

void Metrics::readFailed(int slot) {
    if (slot < 0 || slot >= static_cast<int>(slots_.size())) slot = static_cast<int>(slots_.size() - 1);
    slots_[static_cast<std::size_t>(slot)]->readFailures.fetch_add(1, std::memory_order_relaxed);
}

void Metrics::rejected(int status, const char* reason) {
    // Reasons are not known when the server starts, so they cannot have fixed atomic cells. A null
    // reason is counted under an empty one.
    std::lock_guard<std::mutex> lock(rejectMutex_);
    ++rejects_[{status, reason ? reason : ""}];
}

std::string Metrics::render() const {
    std::string out;
    char line[512];
    // Formats through one fixed buffer: a single call must stay within 511 characters or snprintf
    // cuts it, line break included. Names and reasons go into the labels as they are, so they must
    // not hold a quote, a backslash or a line break.
    auto add = [&](const char* fmt, auto... args) {
        std::snprintf(line, sizeof line, fmt, args...);
        out += line;
    };
    out += "# HELP quorvix_requests_total Requests answered, by endpoint and HTTP status.\n";
    out += "# TYPE quorvix_requests_total counter\n";
    for (const auto& s : slots_) {
        for (std::size_t i = 0; i <= kCodes.size(); ++i) {
            // The counters are read one by one while requests go on, so figures on the same page
            // may differ by a few requests.
            auto n = s->byCode[i].load(std::memory_order_relaxed);
            // Codes an endpoint has not answered with get no line, which keeps the page short; the
            // error and read failure counters below are printed even at zero.
            if (n == 0) continue;
            if (i < kCodes.size())
                add("quorvix_requests_total{endpoint=\"%s\",code=\"%d\"} %llu\n", s->name.c_str(), kCodes[i],
                    static_cast<unsigned long long>(n));
            else
                add("quorvix_requests_total{endpoint=\"%s\",code=\"other\"} %llu\n", s->name.c_str(),
                    static_cast<unsigned long long>(n));
        }
    }
    out += "# HELP quorvix_request_errors_total Requests answered with a status of 400 or more, by endpoint.\n";
    out += "# TYPE quorvix_request_errors_total counter\n";
    for (const auto& s : slots_)
        add("quorvix_request_errors_total{endpoint=\"%s\"} %llu\n", s->name.c_str(),
            static_cast<unsigned long long>(s->errors.load(std::memory_order_relaxed)));
    out += "# HELP quorvix_read_failures_total Requests answered 503 because a read of the database failed, by endpoint.\n";
    out += "# TYPE quorvix_read_failures_total counter\n";
    for (const auto& s : slots_)
        add("quorvix_read_failures_total{endpoint=\"%s\"} %llu\n", s->name.c_str(),
            static_cast<unsigned long long>(s->readFailures.load(std::memory_order_relaxed)));
    out += "# HELP quorvix_request_duration_seconds Time from a parsed request to its answer, by endpoint.\n";
    out += "# TYPE quorvix_request_duration_seconds histogram\n";
    for (const auto& s : slots_) {
        // Prometheus expects each bucket to include the ones below it: stored counts of 2, 3 and 0
        // are printed as 2, 5 and 5.
        unsigned long long cumulative = 0;
        for (std::size_t b = 0; b <= kBuckets.size(); ++b) {
            cumulative += s->buckets[b].load(std::memory_order_relaxed);
            if (b < kBuckets.size())
                add("quorvix_request_duration_seconds_bucket{endpoint=\"%s\",le=\"%g\"} %llu\n", s->name.c_str(),
                    kBuckets[b], cumulative);
            else
                add("quorvix_request_duration_seconds_bucket{endpoint=\"%s\",le=\"+Inf\"} %llu\n", s->name.c_str(),
                    cumulative);
        }
        add("quorvix_request_duration_seconds_sum{endpoint=\"%s\"} %.6f\n", s->name.c_str(),
            static_cast<double>(s->micros.load(std::memory_order_relaxed)) / 1e6);
        // The count is the total just summed, not a counter of its own, so it equals the +Inf
        // bucket even if requests are recorded meanwhile.
        add("quorvix_request_duration_seconds_count{endpoint=\"%s\"} %llu\n", s->name.c_str(), cumulative);
    }
    out += "# HELP quorvix_http_rejected_total Requests refused before they reached an endpoint.\n";
    out += "# TYPE quorvix_http_rejected_total counter\n";
    {
        // The lock covers the map walk only and is released before the pool callback runs.
        std::lock_guard<std::mutex> lock(rejectMutex_);
        for (const auto& [key, n] : rejects_)
            add("quorvix_http_rejected_total{code=\"%d\",reason=\"%s\"} %llu\n", key.first, key.second.c_str(),
                static_cast<unsigned long long>(n));
    }
    out += "# HELP quorvix_connections_open Client connections open now.\n";
    out += "# TYPE quorvix_connections_open gauge\n";
    add("quorvix_connections_open %ld\n", connections_.load(std::memory_order_relaxed));
    if (dbPool_) {
        // Called once per page, so that all the pool lines come from the same set of figures.
        const DbPoolFigures f = dbPool_();
        auto gauge = [&](const char* name, const char* help, long v) {
            // The name is passed three times: for the HELP line, the TYPE line and the sample.
            add("# HELP %s %s\n# TYPE %s gauge\n%s %ld\n", name, help, name, name, v);
        };
        auto counter = [&](const char* name, const char* help, std::uint64_t v) {
            add("# HELP %s %s\n# TYPE %s counter\n%s %llu\n", name, help, name, name,
                static_cast<unsigned long long>(v));
        };
        gauge("quorvix_db_pool_size", "Database connections this process opens at most.", f.size);
        gauge("quorvix_db_connections_open",
              "Database connections of this process open now (idle, in use or being made).", f.open);
        gauge("quorvix_db_connections_in_use", "Database connections of this process held by a request now.", f.inUse);
        counter("quorvix_db_connection_waits_total",
                "Requests that waited for a database connection because every one was in use.", f.waits);
        counter("quorvix_db_connection_wait_timeouts_total",
                "Requests that got no database connection within the wait (answered 503).", f.waitTimeouts);
        counter("quorvix_db_reconnects_total",
                "Database connections made again after one was found dead or a connect failed.", f.reconnects);
        counter("quorvix_db_connect_failures_total", "Attempts to connect to the database that failed.",
                f.connectFailures);
        counter("quorvix_db_connections_dropped_total",
                "Database connections found dead (the server stopped, restarted or failed over).", f.dropped);
    }
    return out;
}

}  // namespace qvs
