/*
 * Turns the command line into a DesktopParse and prints the same options as a Markdown table, both
 * from the single row list in desktopOptionTable(). Parsing takes two passes: CLI11 first gathers
 * raw strings per option and flags for the switches, then checkValue() converts each string into
 * DesktopOptions. The first problem ends the parse with an outcome and a message, so the options
 * are complete only when the outcome is Run. A new row is accepted by the parser at once, but has
 * an effect only when checkValue() or the switch lookups know its name.
 */
#include "Desktop/DesktopOptions.h"

#include <CLI/CLI.hpp>

#include <cstdio>
#include <map>

namespace {

// Markdown cell text as a terminal shows it: no code marks, a plain bar.
std::string plain(const std::string& markdown) {
    std::string out;
    for (std::size_t i = 0; i < markdown.size(); ++i) {
        if (markdown[i] == '`') continue;
        // Only the backslash is dropped; the bar is copied on the next turn, so
        // "complete\|noaccount" becomes "complete|noaccount". A backslash before anything else
        // stays.
        if (markdown[i] == '\\' && i + 1 < markdown.size() && markdown[i + 1] == '|') continue;
        out += markdown[i];
    }
    return out;
}

bool parseSize(const std::string& text, int& w, int& h) {
    int a = 0, b = 0;
    char x = 0;
    char rest = 0;
    // The fourth conversion is there to catch trailing text: "540x960" fills three fields and
    // passes, while "540x960px" fills four and is refused. Both sides must lie within 64 to 8192,
    // and w and h stay untouched on failure.
    if (std::sscanf(text.c_str(), "%d%c%d%c", &a, &x, &b, &rest) != 3 || (x != 'x' && x != 'X') || a < 64 ||
        b < 64 || a > 8192 || b > 8192)
        return false;
    w = a;
    h = b;
    return true;
}

// What a value must look like, as the error says it; "" when it is good.
std::string checkValue(const std::string& name, const std::string& value, DesktopOptions& o) {
    if (name == "--size") return parseSize(value, o.width, o.height) ? "" : "--size wants WxH, e.g. 540x960";
    if (name == "--store")
        return SandboxStore::parseMode(value, o.store) ? "" : "--store wants complete, noaccount or nonetwork";
    if (name == "--config") {
        // The first '=' splits the pair, so "KEY=a=b" gives the value "a=b". An empty value is
        // accepted, an empty key is not.
        const auto eq = value.find('=');
        if (eq == std::string::npos || eq == 0) return "--config wants KEY=VALUE";
        o.config.emplace_back(value.substr(0, eq), value.substr(eq + 1));
        return "";
    }
    // Paths are stored as given, without looking at the disk. An empty result means success to the
    // caller.
    if (name == "--data") o.data = value;
    else if (name == "--resources") o.resources = value;
    else if (name == "--social") o.social = value;
    else if (name == "--shots") o.shots = value;
    return "";
}

}  // namespace

const std::vector<DesktopOptionRow>& desktopOptionTable() {
    // The names are also the keys used by checkValue() and the switch lookups, so a rename here
    // has to be made there too. Bars in the value column are escaped because
    // desktopOptionsMarkdown() writes the cells unchanged.
    static const std::vector<DesktopOptionRow> rows = {
        {"--size", "WxH", "window size in pixels (the resolution bucket follows the height)"},
        {"--data", "DIR",
         "writable directory (default: `$XDG_DATA_HOME/quorvixquest`, else `~/.local/share/quorvixquest`)"},
        {"--resources", "DIR", "resource tree (default: found next to the program, see above)"},
        {"--config", "KEY=VALUE",
         "a base address: `gameServer`, `initService`, `shareService`, `facebookPictureService`, `makerSite` "
         "(also `QV_GAME_SERVER` and friends in the environment)"},
        {"--store", "complete\\|noaccount\\|nonetwork",
         "how the sandbox store answers purchases (default: they complete after a short delay)"},
        {"--social", "FILE",
         "the sandbox Facebook friend graph (default: the one every desktop player of the machine shares, below)"},
        {"--shots", "DIR",
         "where F12 writes screenshots (default: `screenshots/` in the data directory; each one's path is printed)"},
        {"--first-frame-marker", "",
         "prints `quorvix: first frame presented` once the first frame is on screen (the start-up benchmark)"},
        {"--from-notification", "", "start as if opened from a push notification (straight to the multiplayer hub)"},
    };
    return rows;
}

DesktopParse parseDesktopOptions(int argc, const char* const* argv) {
    DesktopParse result;
    CLI::App app("Quorvix Quest on the desktop: a portrait window running the game.", "quorvix");
    app.get_formatter()->column_width(34);
    // One string per value as given, kept in command-line order per option.
    std::map<std::string, std::vector<std::string>> values;
    std::map<std::string, bool> switches;
    for (const DesktopOptionRow& row : desktopOptionTable()) {
        const std::string name = row.name;
        if (*row.value == '\0') {
            // CLI11 keeps a reference to the map's element and writes to it during parse().
            // std::map never moves its elements on insertion, so references bound in earlier
            // rounds stay valid as later rows are added.
            app.add_flag(name, switches[name], plain(row.meaning));
        } else {
            CLI::Option* option = app.add_option(name, values[name], plain(row.meaning));
            option->type_name(plain(row.value));
            // One value per occurrence; --config gathers every occurrence, the rest keep the last.
            option->expected(1);
            option->multi_option_policy(name == "--config" ? CLI::MultiOptionPolicy::TakeAll
                                                           : CLI::MultiOptionPolicy::TakeLast);
        }
    }
    // CLI11 reports a bad command line by throwing; the exception ends here.
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        // CallForHelp derives from ParseError, so its handler has to come first, or --help would
        // end as an error.
        result.outcome = DesktopParse::Outcome::Help;
        result.message = app.help();
        return result;
    } catch (const CLI::ParseError& e) {
        result.outcome = DesktopParse::Outcome::Error;
        result.message = std::string(e.what()) + "\nRun with --help for more information.";
        return result;
    }
    // Values are checked in table order, not in the order typed: with a bad --store before a bad
    // --size, the --size error is reported.
    for (const DesktopOptionRow& row : desktopOptionTable()) {
        const std::string name = row.name;
        if (*row.value == '\0') continue;
        // For an option that keeps the last value, the earlier ones are gone by now and are not
        // checked. An option that was not given has an empty list and leaves its default alone.
        for (const std::string& value : values[name]) {
            std::string error = checkValue(name, value, result.options);
            if (!error.empty()) {
                result.outcome = DesktopParse::Outcome::Error;
                result.message = error;
                return result;
            }
        }
    }
    result.options.firstFrameMarker = switches["--first-frame-marker"];
    result.options.fromNotification = switches["--from-notification"];
    return result;
}

std::string desktopOptionsMarkdown() {
    std::string out = "| option | meaning |\n|---|---|\n";
    for (const DesktopOptionRow& row : desktopOptionTable()) {
        out += "| `";
        out += row.name;
        // A switch has an empty value, so its cell holds the bare name, without a trailing space
        // inside the code marks.
        if (*row.value) {
            out += ' ';
            out += row.value;
        }
        out += "` | ";
        out += row.meaning;
        out += " |\n";
    }
    return out;
}
