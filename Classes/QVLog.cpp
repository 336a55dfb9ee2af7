/*
 * Builds one log line from a printf-style message and its source position, then hands it to the
 * engine log in a single call.
 */
#include "Classes/QVLog.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "base/Log.h"

namespace {

const char* baseName(const char* path) {
    if (!path) return "";
    const char* slash = std::strrchr(path, '/');
    return slash ? slash + 1 : path;
}

std::string vformat(const char* fmt, va_list ap) {
    // The first pass uses up the copy, so ap is still fresh for the second pass when the message
    // is too long.
    va_list copy;
    va_copy(copy, ap);
    char small[512];
    int n = std::vsnprintf(small, sizeof small, fmt, copy);
    va_end(copy);
    if (n < 0) return std::string();
    // At most 511 characters fit beside the terminator; a result of exactly 512 already means a
    // cut-off message, hence the strict comparison.
    if (static_cast<std::size_t>(n) < sizeof small) return std::string(small, static_cast<std::size_t>(n));
    std::string big(static_cast<std::size_t>(n) + 1, '\0');
    std::vsnprintf(big.data(), big.size(), fmt, ap);
    big.resize(static_cast<std::size_t>(n));
    return big;
}

}  // namespace

void QVLogWrite(const char* file, const char* function, int line, const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    std::string message = vformat(fmt ? fmt : "", ap);
    va_end(ap);

    std::string out;
    out.reserve(message.size() + 128);
    out += baseName(file);
    out += '|';
    out += function ? function : "";
    out += ':';
    out += std::to_string(line);
    out += ":: ";
    out += message;
    kite::logLine(out);
}
