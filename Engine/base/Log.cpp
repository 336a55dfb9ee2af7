/*
 * Formats printf-style messages and hands each finished line, under one lock, to the installed
 * sink or else to stderr.
 */
#include "base/Log.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <vector>

namespace kite {

namespace {
std::function<void(const std::string&)>& sink() {
    // Built on first use, so a log call from another file's static initialiser finds it ready.
    static std::function<void(const std::string&)> s;
    return s;
}
// Lines come from the disk writer's thread too; a sink that logs again stays on its thread.
std::recursive_mutex& sinkLock() {
    static std::recursive_mutex m;
    return m;
}
}  // namespace

void setLogSink(std::function<void(const std::string&)> s) {
    std::lock_guard<std::recursive_mutex> lock(sinkLock());
    sink() = std::move(s);
}

void logLine(const std::string& line) {
    std::lock_guard<std::recursive_mutex> lock(sinkLock());
    if (sink()) {
        sink()(line);
        return;
    }
    std::fprintf(stderr, "%s\n", line.c_str());
}

void log(const char* fmt, ...) {
    char small[512];
    va_list ap;
    va_start(ap, fmt);
    va_list ap2;
    // The first vsnprintf uses up ap, so a second pass needs its own copy.
    va_copy(ap2, ap);
    int n = std::vsnprintf(small, sizeof small, fmt, ap);
    va_end(ap);
    if (n < 0) {
        va_end(ap2);
        return;
    }
    // n leaves out the terminator: 511 characters fit in small, 512 take the second pass.
    if (static_cast<std::size_t>(n) < sizeof small) {
        va_end(ap2);
        logLine(small);
        return;
    }
    std::vector<char> big(static_cast<std::size_t>(n) + 1);
    std::vsnprintf(big.data(), big.size(), fmt, ap2);
    va_end(ap2);
    logLine(big.data());
}

}  // namespace kite
