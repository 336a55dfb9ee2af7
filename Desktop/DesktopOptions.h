#pragma once
// The desktop game's command line: one table of options gives the parser, `--help` and the
// README's options table (a test holds the README to it).

#include <string>
#include <utility>
#include <vector>

#include "Desktop/SandboxStore.h"

struct DesktopOptions {
    int width = 540;
    int height = 960;
    std::string data;
    std::string resources;
    std::string shots;
    std::string social;
    std::vector<std::pair<std::string, std::string>> config;
    SandboxStore::Mode store = SandboxStore::Mode::Complete;
    bool firstFrameMarker = false;
    bool fromNotification = false;
};

// One row of the table: the option, its value's name ("" for a switch) and what it means,
// as the README writes it (Markdown: `code` and \| in a cell).
struct DesktopOptionRow {
    const char* name;
    const char* value;
    const char* meaning;
};
const std::vector<DesktopOptionRow>& desktopOptionTable();

struct DesktopParse {
    enum class Outcome { Run, Help, Error };
    Outcome outcome = Outcome::Run;
    DesktopOptions options;
    std::string message;  // the help text, or what was wrong (and how to ask for help)
};
// Reads argv by the table. Never throws.
DesktopParse parseDesktopOptions(int argc, const char* const* argv);

// The README's table: a header and one line per row, "| `--size WxH` | window size ... |".
std::string desktopOptionsMarkdown();
