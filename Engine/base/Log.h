#pragma once
// Engine log. Lines go to stderr and to an optional capture sink (tests read it).

#include <functional>
#include <string>

namespace kite {

void log(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void logLine(const std::string& line);
// Replaces the sink (default: stderr). Pass nullptr to restore the default.
void setLogSink(std::function<void(const std::string&)> sink);

}  // namespace kite

#define KITE_LOG(...) ::kite::log(__VA_ARGS__)
