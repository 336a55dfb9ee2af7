#pragma once
// The game's one log macro. Every line reads "<file>|<function signature>:<line>:: <message>"
// so a line in a device log leads straight to the code that wrote it.
//
//   QVLOG("loaded %d questions", count);

#define QVLOG(...) ::QVLogWrite(__FILE__, __PRETTY_FUNCTION__, __LINE__, __VA_ARGS__)

// Formats the message printf-style and writes the whole line through the engine log.
// file may be a full path; only its last component is written.
void QVLogWrite(const char* file, const char* function, int line, const char* fmt, ...)
    __attribute__((format(printf, 4, 5)));
