#pragma once
// Log lines as JSON objects, one per line on standard error:
//   {"time":"2024-05-01T10:00:00.123Z","level":"info","event":"listening","address":"..."}
// Callers pass named fields; nothing ever logs a query string, a body or an API key, so a
// key cannot reach the log by accident. The log stays bounded whatever clients send: a text
// field is cut after 256 bytes (marked "...[cut]"), and warnings and errors of one event
// come in a burst of 20, then 5 a second, the lines held back counted in "held_back" on the
// next line of that event.

#include <chrono>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>

namespace qvs::log {

enum class Level { Debug, Info, Warn, Error };

struct Field {
    enum class Kind { Text, Int, Real, Bool };
    Field(std::string_view k, std::string_view v) : key(k), kind(Kind::Text), text(v) {}
    Field(std::string_view k, const char* v) : key(k), kind(Kind::Text), text(v ? v : "") {}
    Field(std::string_view k, const std::string& v) : key(k), kind(Kind::Text), text(v) {}
    Field(std::string_view k, int v) : key(k), kind(Kind::Int), integer(v) {}
    Field(std::string_view k, long v) : key(k), kind(Kind::Int), integer(v) {}
    Field(std::string_view k, long long v) : key(k), kind(Kind::Int), integer(v) {}
    Field(std::string_view k, unsigned v) : key(k), kind(Kind::Int), integer(v) {}
    Field(std::string_view k, unsigned long v) : key(k), kind(Kind::Int), integer(static_cast<long long>(v)) {}
    Field(std::string_view k, double v) : key(k), kind(Kind::Real), real(v) {}
    Field(std::string_view k, bool v) : key(k), kind(Kind::Bool), flag(v) {}

    std::string_view key;
    Kind kind;
    std::string_view text;
    long long integer = 0;
    double real = 0;
    bool flag = false;
};

void setLevel(Level level);
bool enabled(Level level);
// Parses "debug", "info", "warn", "error"; false for anything else.
bool parseLevel(std::string_view text, Level& out);

// Lines go to `sink` instead of standard error (tests of the server in process); null: back
// to standard error.
void setSink(std::function<void(std::string_view line)> sink);
// The clock the pacing of warnings reads (tests hold it still); empty: the steady clock.
// Forgets what was paced so far.
void setPaceClock(std::function<std::chrono::steady_clock::time_point()> clock);

void write(Level level, std::string_view event, std::initializer_list<Field> fields = {});

inline void debug(std::string_view e, std::initializer_list<Field> f = {}) { write(Level::Debug, e, f); }
inline void info(std::string_view e, std::initializer_list<Field> f = {}) { write(Level::Info, e, f); }
inline void warn(std::string_view e, std::initializer_list<Field> f = {}) { write(Level::Warn, e, f); }
inline void error(std::string_view e, std::initializer_list<Field> f = {}) { write(Level::Error, e, f); }

}  // namespace qvs::log
