/*
 * Turns an event and its fields into one JSON object and hands it to standard error or to a sink.
 * A line passes the level test first, then, for warnings and errors, a token bucket kept per event
 * name, and only then is it built. Two mutexes split the shared state: one guards the buckets and
 * their clock, the other the sink and the output, and no path here holds both at once.
 */
#include "Server/Log.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <functional>
#include <mutex>
#include <string>
#include <unordered_map>

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

namespace qvs::log {

namespace {

// Held as an int in an atomic so that enabled() can test it on each call without a lock.
std::atomic<int> gLevel{static_cast<int>(Level::Info)};
std::mutex gOut;
std::function<void(std::string_view)> gSink;  // under gOut

const char* levelName(Level l) {
    switch (l) {
        case Level::Debug: return "debug";
        case Level::Info: return "info";
        case Level::Warn: return "warn";
        case Level::Error: return "error";
    }
    return "info";
}

// A text field longer than this is cut (at a character boundary) and marked: values that
// come from clients must not make a log line as long as the client likes.
constexpr std::size_t kMaxText = 256;
constexpr std::string_view kCutMark = "...[cut]";

// Since the text is longer than 256 bytes here, t[256] exists. If a three-byte character starts at
// 255, t[256] is a continuation byte, so the cut steps back and keeps 255 bytes.
std::string_view cutText(std::string_view t) {
    if (t.size() <= kMaxText) return t;
    std::size_t end = kMaxText;
    while (end > 0 && (static_cast<unsigned char>(t[end]) & 0xC0) == 0x80) --end;  // not inside a character
    return t.substr(0, end);
}

// Warnings and errors of one event: a burst, then a steady few a second; what is held back
// is counted and said on the next line of that event.
constexpr double kBurst = 20;
constexpr double kPerSecond = 5;
using PaceClock = std::function<std::chrono::steady_clock::time_point()>;
// A token bucket: one line costs one token, and a new event starts with a full bucket of 20.
struct Pace {
    double tokens = kBurst;
    std::chrono::steady_clock::time_point last{};
    bool started = false;
    unsigned long long held = 0;
};
std::mutex gPaceMutex;
std::unordered_map<std::string, Pace> gPace;  // by event, under gPaceMutex
PaceClock gPaceClock;                          // under gPaceMutex; empty: the steady clock

// False when this line is held back; otherwise how many were held before it.
bool admit(std::string_view event, unsigned long long& heldBefore) {
    std::lock_guard<std::mutex> lock(gPaceMutex);
    // The first line of an event creates its bucket, which stays until setPaceClock clears the
    // map, so event names should come from a fixed set.
    Pace& p = gPace[std::string(event)];
    auto now = gPaceClock ? gPaceClock() : std::chrono::steady_clock::now();
    // Refill by the time passed, capped at the burst: an emptied bucket has one token again after
    // 0.2 s and is full after 4 s. The first line has no earlier time to measure from, hence the
    // flag.
    if (p.started)
        p.tokens = std::min(kBurst, p.tokens + std::chrono::duration<double>(now - p.last).count() * kPerSecond);
    p.started = true;
    p.last = now;
    if (p.tokens < 1) {
        ++p.held;
        return false;
    }
    p.tokens -= 1;
    // The count goes to the line now let through and starts again at zero, so each held line is
    // reported once.
    heldBefore = p.held;
    p.held = 0;
    return true;
}

void timestamp(char (&out)[64]) {
    auto now = std::chrono::system_clock::now();
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
    std::time_t secs = static_cast<std::time_t>(ms / 1000);
    std::tm tm{};
    gmtime_r(&secs, &tm);
    std::snprintf(out, sizeof out, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", tm.tm_year + 1900, tm.tm_mon + 1,
                  tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<int>(ms % 1000));
}

}  // namespace

void setPaceClock(std::function<std::chrono::steady_clock::time_point()> clock) {
    std::lock_guard<std::mutex> lock(gPaceMutex);
    gPaceClock = std::move(clock);
    // Times taken from the previous clock cannot be compared with the new one's.
    gPace.clear();
}

void setLevel(Level level) { gLevel = static_cast<int>(level); }

bool enabled(Level level) { return static_cast<int>(level) >= gLevel.load(std::memory_order_relaxed); }

bool parseLevel(std::string_view t, Level& out) {
    if (t == "debug") out = Level::Debug;
    else if (t == "info") out = Level::Info;
    else if (t == "warn") out = Level::Warn;
    else if (t == "error") out = Level::Error;
    else return false;
    return true;
}

void write(Level level, std::string_view event, std::initializer_list<Field> fields) {
    if (!enabled(level)) return;
    unsigned long long held = 0;
    // The level test comes first so that a disabled line uses no token. Debug and info lines are
    // not paced.
    if (level >= Level::Warn && !admit(event, held)) return;
    char ts[64];
    timestamp(ts);
    rapidjson::StringBuffer sb;
    rapidjson::Writer<rapidjson::StringBuffer> w(sb);
    w.StartObject();
    w.Key("time");
    w.String(ts);
    w.Key("level");
    w.String(levelName(level));
    w.Key("event");
    w.String(event.data(), static_cast<rapidjson::SizeType>(event.size()));
    for (const Field& f : fields) {
        w.Key(f.key.data(), static_cast<rapidjson::SizeType>(f.key.size()));
        switch (f.kind) {
            case Field::Kind::Text: {
                std::string_view t = cutText(f.text);
                if (t.size() == f.text.size()) {
                    w.String(t.data(), static_cast<rapidjson::SizeType>(t.size()));
                } else {
                    // The mark comes on top of the limit, so a cut text is at most 264 bytes long.
                    std::string marked = std::string(t) + std::string(kCutMark);
                    w.String(marked.data(), static_cast<rapidjson::SizeType>(marked.size()));
                }
                break;
            }
            case Field::Kind::Int: w.Int64(f.integer); break;
            case Field::Kind::Real: w.Double(f.real); break;
            case Field::Kind::Bool: w.Bool(f.flag); break;
        }
    }
    if (held > 0) {
        w.Key("held_back");
        w.Uint64(held);
    }
    w.EndObject();
    // The line is complete before the lock is taken, so threads wait only for the output itself.
    // The sink runs under this lock and must not call write() or setSink(), which would deadlock.
    std::lock_guard<std::mutex> lock(gOut);
    if (gSink) {
        gSink(std::string_view(sb.GetString(), sb.GetSize()));
        return;
    }
    std::fwrite(sb.GetString(), 1, sb.GetSize(), stderr);
    std::fputc('\n', stderr);
}

void setSink(std::function<void(std::string_view line)> sink) {
    std::lock_guard<std::mutex> lock(gOut);
    gSink = std::move(sink);
}

}  // namespace qvs::log
