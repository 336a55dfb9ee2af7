/*
 * Turns the server's command line into a ServerConfig, and prints the same options as help text
 * and as a Markdown table. One static table of rows drives all three, so a new option needs a row
 * and a field to store into, but no parser code. parseCommandLine hands the rows to CLI11, which
 * only splits the words into strings; each row then checks and stores its own string. Rules that
 * span several options, such as the certificate and its key, run after the last row, when all the
 * values are in.
 */
#include "Server/Config.h"

#include <algorithm>
#include <charconv>
#include <functional>
#include <vector>

#include <CLI/CLI.hpp>

#include "Server/store/PgStore.h"

namespace qvs {

namespace {

// One command-line option: its name, the shape of its value ("" for a flag), its help and
// how it sets the configuration (false with a reason for a value it refuses). Parsing,
// --help and the table in docs/server.md all come from these rows.
struct Option {
    // Serves as CLI11's option name as well as in the help, so it is written with its dashes.
    // parseCommandLine also looks up "--costly-workers" by this text; renaming that row means
    // changing the lookup too, or a number the user gave would count as absent.
    const char* name;
    // Decides how the option is registered: an empty text makes a flag that takes no value, and
    // such a row's set is called with an empty string.
    const char* value;
    // Display text only. An option left out keeps whatever the caller's ServerConfig already held,
    // so a new default has to be changed both there and here.
    const char* byDefault;
    // The backticks are dropped for the terminal and kept for the table. A "|" would end the table
    // cell early, because optionsMarkdown escapes only the value's text.
    const char* help;  // Markdown: `code` only
    // Runs only for an option that was given, and in table order, so it cannot rely on a later
    // row's field being final.
    std::function<bool(ServerConfig&, const std::string&, std::string&)> set;
};

// A decimal integer, all of the text, within [lo, hi].
std::function<bool(ServerConfig&, const std::string&, std::string&)> number(
    const char* name, std::int64_t lo, std::int64_t hi, std::function<void(ServerConfig&, std::int64_t)> store) {
    // Copies name, the bounds and store into the closure, since it stays in the static table long
    // after number has returned. name is copied as a pointer, so it must be a literal or live as
    // long as the table.
    return [=](ServerConfig& c, const std::string& v, std::string& error) {
        std::int64_t n = 0;
        auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
        // from_chars stops at the first character that is no digit, so "8x" yields 8 with end at
        // the x and fails the end test; a number too big for 64 bits sets ec. A leading "+" or
        // blank is refused too. The range test also keeps the rows' casts exact: the largest value
        // cast to int is 3600000, for --bot-tick.
        if (v.empty() || ec != std::errc() || end != v.data() + v.size() || n < lo || n > hi) {
            error = std::string(name) + " wants a number from " + std::to_string(lo) + " to " + std::to_string(hi);
            return false;
        }
        store(c, n);
        return true;
    };
}

// Splits ADDR:PORT into http, which is written only once everything has passed, so a refused text
// leaves the old address and port in place. "[::1]:8642" has its last colon at index 5: the port
// text is "8642" and the host "[::1]", stored as "::1".
bool parseListen(const std::string& v, HttpOptions& http) {
    auto colon = v.rfind(':');
    if (colon == std::string::npos || colon == 0) return false;
    std::string_view digits = std::string_view(v).substr(colon + 1);
    unsigned port = 0;
    // port is unsigned, so from_chars takes no minus sign. It is also wider than 16 bits, so 70000
    // is read whole and refused by the 65535 test instead of wrapping to 4464 in the cast.
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), port);
    if (digits.empty() || ec != std::errc() || end != digits.data() + digits.size() || port > 65535) return false;
    std::string host = v.substr(0, colon);
    if (host.size() > 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    http.address = host;
    http.port = static_cast<unsigned short>(port);
    return true;
}

using Ms = std::chrono::milliseconds;

// Built on the first call and kept until the process ends, so the reference and the row indices
// stay valid. The order of the rows is the order of the help, of the table and of the set calls.
const std::vector<Option>& options() {
    static const std::vector<Option> rows = {
        {"--listen", "ADDR:PORT", "127.0.0.1:8642",
         "listen address; port 0 picks a free one (the \"listening\" log line names it)",
         [](ServerConfig& c, const std::string& v, std::string& error) {
             if (parseListen(v, c.http)) return true;
             error = "--listen wants ADDR:PORT, e.g. 127.0.0.1:8642";
             return false;
         }},
        {"--threads", "N", "2", "network threads, each with its own event loop; a connection stays on one",
         number("--threads", 1, 256, [](ServerConfig& c, std::int64_t v) { c.http.ioThreads = static_cast<int>(v); })},
        {"--workers", "N", "64",
         "request threads for the requests that write; a durable write waiting for its commit holds one, so this "
         "bounds how many writes share a commit",
         number("--workers", 1, 1024, [](ServerConfig& c, std::int64_t v) { c.http.workers = static_cast<int>(v); })},
        {"--read-workers", "N", "4",
         "request threads for the cheap reads (the games list, questions, a game, a player)",
         number("--read-workers", 1, 1024,
                [](ServerConfig& c, std::int64_t v) { c.http.readWorkers = static_cast<int>(v); })},
        {"--costly-workers", "N", "2; PostgreSQL: half of --db-pool",
         "request threads for the costly reads (rankings, the friend lookup, generated pictures): also the most cores "
         "(on PostgreSQL, connections) a flood of them takes",
         number("--costly-workers", 1, 1024,
                [](ServerConfig& c, std::int64_t v) { c.http.costlyWorkers = static_cast<int>(v); })},
        {"--queue-limit", "N", "1024",
         "requests that may wait for a thread in each of the three lanes (reads, costly reads, writes); beyond, 503 "
         "\"server busy\" at once",
         number("--queue-limit", 0, 1 << 20,
                [](ServerConfig& c, std::int64_t v) { c.http.queueLimit = static_cast<std::size_t>(v); })},
        {"--max-queued-per-address", "N", "64",
         "requests of one peer address (an IPv6 /64 counts as one address) waiting or running in each lane, which "
         "serves addresses in turn; beyond, 503 (0: no limit; behind a proxy, raise it)",
         number("--max-queued-per-address", 0, 1 << 20,
                [](ServerConfig& c, std::int64_t v) { c.http.queuedPerAddress = static_cast<std::size_t>(v); })},
        {"--db", "PATH|URI", "quorvix.db",
         "SQLite database file (created and migrated on start), or a PostgreSQL database: a libpq URI starting "
         "`postgresql://` (see PostgreSQL)",
         [](ServerConfig& c, const std::string& v, std::string&) {
             c.db = v;
             return true;
         }},
        {"--db-pool", "N", "16", "PostgreSQL connections this process keeps at most",
         number("--db-pool", 1, 1000, [](ServerConfig& c, std::int64_t v) { c.dbPool = static_cast<int>(v); })},
        {"--sync", "full|normal", "full",
         "`full`: every commit syncs the log; `normal`: synced at checkpoints (see Storage)",
         [](ServerConfig& c, const std::string& v, std::string& error) {
             if (v != "full" && v != "normal") {
                 error = "--sync wants full or normal";
                 return false;
             }
             c.fullSync = v == "full";
             return true;
         }},
        {"--resources", "DIR", "build/Resources",
         "where the question banks (`<Chapter>Questions.json`) and `BaseResolution/Geometry Images/` are",
         [](ServerConfig& c, const std::string& v, std::string&) {
             c.resources = v;
             return true;
         }},
        {"--public-base", "URL", "http://ADDR:PORT",
         "start of the picture addresses put in answers; set it when clients reach the server under another name",
         [](ServerConfig& c, const std::string& v, std::string&) {
             // Trailing slashes go, so a path beginning with "/" can be appended without doubling
             // it. The empty test ends the loop for a value made of slashes alone, where back() on
             // an empty string would be undefined.
             c.publicBase = v;
             while (!c.publicBase.empty() && c.publicBase.back() == '/') c.publicBase.pop_back();
             return true;
         }},
        {"--picture-hosts", "HOSTS", "graph.facebook.com,.fbcdn.net,.fbsbx.com",
         "comma-separated hosts a Facebook player's picture address may be on (`.host`: every host under it), besides "
         "the server's own avatar address; another picture is not kept and the player gets the generated avatar; "
         "empty: only the generated avatars",
         [](ServerConfig& c, const std::string& v, std::string& error) {
             // The given list replaces the hosts already in the configuration instead of adding to
             // them; an empty value skips the loop and leaves none.
             c.pictureHosts.clear();
             std::string_view rest = v;
             while (!rest.empty()) {
                 auto comma = rest.find(',');
                 std::string_view one = rest.substr(0, comma);
                 std::string host;
                 // Lower-cases ASCII letters by hand, so the result does not depend on the locale
                 // and upper-case input passes the character test below.
                 for (char ch : one) host += static_cast<char>(ch >= 'A' && ch <= 'Z' ? ch - 'A' + 'a' : ch);
                 // Only the characters are checked. A blank fails, so "a.example, b.example" is
                 // refused, as are a scheme or a port, for their colon, and the empty piece in
                 // "a.example,,b.example". A leading dot is allowed because it marks every host
                 // under a name; a dot alone would name nothing.
                 bool shaped = !host.empty() &&
                               host.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789.-") == std::string::npos &&
                               host != ".";
                 if (!shaped) {
                     error = "--picture-hosts wants host names separated by commas";
                     return false;
                 }
                 c.pictureHosts.push_back(host);
                 if (comma == std::string_view::npos) break;
                 // Drops the host and its comma. After "a.example," nothing is left and the loop
                 // ends, so one trailing comma is accepted.
                 rest.remove_prefix(comma + 1);
             }
             return true;
         }},
        {"--session-idle", "SECONDS", "2592000 (30 days)",
         "an API key unused this long answers \"APIKey session out!!!\"",
         number("--session-idle", 1, 10LL * 365 * 86400, [](ServerConfig& c, std::int64_t v) { c.sessionIdle = v; })},
        {"--recent", "SECONDS", "604800 (7 days)", "players active this recently are random opponents",
         number("--recent", 1, 10LL * 365 * 86400, [](ServerConfig& c, std::int64_t v) { c.recentWindow = v; })},
        {"--bots", "N", "6", "bot accounts to seed (0: none)",
         number("--bots", 0, 100, [](ServerConfig& c, std::int64_t v) { c.bots = static_cast<int>(v); })},
        {"--bot-delay", "SECONDS", "20",
         "a bot answers a game, or starts the next one, this long after its last change",
         number("--bot-delay", 0, 86400, [](ServerConfig& c, std::int64_t v) { c.botDelay = v; })},
        {"--bot-tick", "MS", "1000", "how often the bots look for work",
         number("--bot-tick", 10, 3600000, [](ServerConfig& c, std::int64_t v) { c.botTickMs = static_cast<int>(v); })},
        {"--interstitial-freq", "N", "3", "what the init service answers as \"interstitial_freq\"",
         number("--interstitial-freq", 0, 1000,
                [](ServerConfig& c, std::int64_t v) { c.interstitialFrequency = static_cast<int>(v); })},
        {"--poke-limit", "SECONDS", "60",
         "the poke window (one poke per sender and target); a poke's \"limit\" may lengthen it, never shorten it",
         number("--poke-limit", 0, 86400, [](ServerConfig& c, std::int64_t v) { c.pokeLimit = v; })},
        {"--header-limit", "BYTES", "16384", "request line and headers (431 beyond)",
         number("--header-limit", 1024, 1 << 20,
                [](ServerConfig& c, std::int64_t v) { c.http.headerLimit = static_cast<std::size_t>(v); })},
        {"--line-limit", "BYTES", "4096", "request target (414 beyond)",
         number("--line-limit", 64, 1 << 20,
                [](ServerConfig& c, std::int64_t v) { c.http.lineLimit = static_cast<std::size_t>(v); })},
        {"--body-limit", "BYTES", "65536",
         "request body (413 beyond); the largest `submitchallenge` (ten questions of the longest texts, every byte "
         "encoded) is about 28 KB",
         number("--body-limit", 1024, 64 << 20,
                [](ServerConfig& c, std::int64_t v) { c.http.bodyLimit = static_cast<std::size_t>(v); })},
        {"--read-timeout", "MS", "10000", "from a request's first byte to its last; then the connection is closed",
         number("--read-timeout", 10, 3600000, [](ServerConfig& c, std::int64_t v) { c.http.readTimeout = Ms(v); })},
        {"--idle-timeout", "MS", "60000", "a kept-alive connection without a request is closed",
         number("--idle-timeout", 10, 86400000, [](ServerConfig& c, std::int64_t v) { c.http.idleTimeout = Ms(v); })},
        {"--write-timeout", "MS", "10000", "time to send an answer",
         number("--write-timeout", 10, 3600000, [](ServerConfig& c, std::int64_t v) { c.http.writeTimeout = Ms(v); })},
        {"--max-connections", "N", "20000",
         "connections served at once; lowered at start to the descriptor limit less a reserve (64 + 4 per request "
         "thread of the three lanes; the \"listening\" line gives the figure); beyond, answered 503 \"too many "
         "connections\" and closed",
         number("--max-connections", 1, 1000000,
                [](ServerConfig& c, std::int64_t v) { c.http.maxConnections = static_cast<std::size_t>(v); })},
        {"--max-connections-per-address", "N", "256",
         "connections from one peer address (an IPv6 /64 counts as one address); beyond, 503 (behind a proxy, raise "
         "it: every client has the proxy's address)",
         number("--max-connections-per-address", 1, 1000000,
                [](ServerConfig& c, std::int64_t v) {
                    c.http.maxConnectionsPerAddress = static_cast<std::size_t>(v);
                })},
        {"--pressure-idle-timeout", "MS", "5000", "the idle time-out while half of the connections are in use",
         number("--pressure-idle-timeout", 10, 86400000,
                [](ServerConfig& c, std::int64_t v) { c.http.pressureIdleTimeout = Ms(v); })},
        {"--min-body-rate", "BYTES", "1024",
         "after a 2 s grace a request body must keep up this many bytes a second, or the connection is closed (408 "
         "\"body too slow\" in the metrics); 0: no minimum",
         number("--min-body-rate", 0, 1 << 30,
                [](ServerConfig& c, std::int64_t v) { c.http.minBodyRate = static_cast<std::size_t>(v); })},
        {"--tls-cert", "FILE", "none",
         "PEM certificate chain: every connection speaks TLS 1.2 or later (with `--tls-key`)",
         [](ServerConfig& c, const std::string& v, std::string&) {
             // Stored without opening the file. The pairing with --tls-key is checked after all
             // rows have run, since this row comes before the key's.
             c.http.tlsCert = v;
             return true;
         }},
        {"--tls-key", "FILE", "none", "PEM private key of `--tls-cert`",
         [](ServerConfig& c, const std::string& v, std::string&) {
             c.http.tlsKey = v;
             return true;
         }},
        {"--games-cache-mb", "N", "16", "`getgames` answers kept per player and games-list version (0: none)",
         number("--games-cache-mb", 0, 4096,
                [](ServerConfig& c, std::int64_t v) { c.gamesCacheMb = static_cast<int>(v); })},
        {"--access-log", "", "off", "one log line per request (method, endpoint, status, milliseconds, peer)",
         [](ServerConfig& c, const std::string&, std::string&) {
             c.accessLog = true;
             return true;
         }},
        {"--log-level", "LEVEL", "info", "debug, info, warn, error",
         [](ServerConfig& c, const std::string& v, std::string& error) {
             if (v != "debug" && v != "info" && v != "warn" && v != "error") {
                 error = "--log-level wants debug, info, warn or error";
                 return false;
             }
             c.logLevel = v;
             return true;
         }},
        {"--facebook-verify", "sandbox|graph|off|none", "off",
         "how a Facebook sign-in's access token is proved (see Accounts): `sandbox`, tokens the desktop sandbox signs; "
         "`graph`, the provider's token check; `off`, every Facebook sign-in refused; `none`, every one trusted (tests "
         "only, said loudly at start)",
         [](ServerConfig& c, const std::string& v, std::string& error) {
             if (v != "sandbox" && v != "graph" && v != "off" && v != "none") {
                 error = "--facebook-verify wants sandbox, graph, off or none";
                 return false;
             }
             c.facebook.mode = v;
             return true;
         }},
        {"--facebook-secret-file", "FILE", "none",
         "`sandbox`: the secret the desktop sandbox signs with (mode 0600; made when missing)",
         [](ServerConfig& c, const std::string& v, std::string&) {
             // Only the path is kept and the file is not read while the command line is parsed;
             // the secret itself stays out of the process's arguments.
             c.facebook.secretFile = v;
             return true;
         }},
        {"--facebook-app-id", "ID", "none", "`graph`: the app the tokens must be issued for",
         [](ServerConfig& c, const std::string& v, std::string&) {
             c.facebook.appId = v;
             return true;
         }},
        {"--facebook-app-secret-file", "FILE", "none", "`graph`: the file holding the app secret (mode 0600)",
         [](ServerConfig& c, const std::string& v, std::string&) {
             c.facebook.appSecretFile = v;
             return true;
         }},
        {"--facebook-graph", "URL", "https://graph.facebook.com", "`graph`: the provider's https base address",
         [](ServerConfig& c, const std::string& v, std::string&) {
             // Trimmed like --public-base, for the same reason.
             c.facebook.graphBase = v;
             while (!c.facebook.graphBase.empty() && c.facebook.graphBase.back() == '/')
                 c.facebook.graphBase.pop_back();
             return true;
         }},
        {"--facebook-ca-file", "FILE", "the system's", "`graph`: PEM certificates to trust for the provider",
         [](ServerConfig& c, const std::string& v, std::string&) {
             c.facebook.caFile = v;
             return true;
         }},
        {"--signin-rate", "N", "60",
         "sign-ins a minute (and at once) from one peer address; beyond, 429 (0: no limit; behind a proxy every client "
         "has its address)",
         number("--signin-rate", 0, 1000000,
                [](ServerConfig& c, std::int64_t v) { c.signinRate = static_cast<int>(v); })},
        {"--submit-rate", "N", "60",
         "`submitchallenge` requests a minute (and at once) of one account; beyond, 429 (0: no limit)",
         number("--submit-rate", 0, 1000000,
                [](ServerConfig& c, std::int64_t v) { c.submitRate = static_cast<int>(v); })},
        {"--poke-rate", "N", "30", "pokes a minute (and at once) of one account, to anyone; beyond, 429 (0: no limit)",
         number("--poke-rate", 0, 1000000, [](ServerConfig& c, std::int64_t v) { c.pokeRate = static_cast<int>(v); })},
        {"--friends-rate", "N", "30",
         "`getfacebookusers` requests a minute (and at once) of one account; beyond, 429 (0: no limit)",
         number("--friends-rate", 0, 1000000,
                [](ServerConfig& c, std::int64_t v) { c.friendsRate = static_cast<int>(v); })},
        {"--ranking-rate", "N", "60",
         "ranking requests (both kinds together) a minute (and at once) of one account; beyond, 429 (0: no limit)",
         number("--ranking-rate", 0, 1000000,
                [](ServerConfig& c, std::int64_t v) { c.rankingRate = static_cast<int>(v); })},
        {"--init", "", "off",
         "a missing or empty SQLite file is created as a new database (`make server` and `make run` pass it); without "
         "it such a file is refused",
         [](ServerConfig& c, const std::string&, std::string&) {
             c.init = true;
             return true;
         }},
        {"--sandbox", "", "off",
         "the desktop host's push sandbox, `/sandbox/push` (`make run` and `make server` pass it; `--test-control` "
         "implies it)",
         [](ServerConfig& c, const std::string&, std::string&) {
             c.sandbox = true;
             return true;
         }},
        {"--metrics-token-file", "FILE", "none",
         "`/metrics` answers only with `Authorization: Bearer` and the file's text (mode 0600); without it, only to a "
         "loopback peer (behind a proxy on this machine every client is one: give a token file there, or keep the "
         "proxy from passing `/metrics` on)",
         [](ServerConfig& c, const std::string& v, std::string&) {
             c.metricsTokenFile = v;
             return true;
         }},
        {"--test-control", "", "off",
         "tests only: a manual clock that stands still (at `--clock-start`) and moves only by `POST "
         "/sandbox/clock?advance=SECONDS`; `POST /sandbox/tick` runs one bot pass and one clean-up step (and their "
         "timers are off)",
         [](ServerConfig& c, const std::string&, std::string&) {
             c.testControl = true;
             return true;
         }},
        {"--clock-start", "SECONDS", "the time at start",
         "where the manual clock of `--test-control` starts, in seconds since 1970",
         number("--clock-start", 1, 1LL << 40, [](ServerConfig& c, std::int64_t v) { c.clockStart = v; })},
    };
    return rows;
}

}  // namespace

std::string usage() {
    std::string out = "usage: quorvix_server [options]   (--name value or --name=value)\n";
    for (const Option& o : options()) {
        std::string left = std::string(o.name) + (*o.value ? std::string(" ") + o.value : "");
        std::string help = o.help;
        help.erase(std::remove(help.begin(), help.end(), '`'), help.end());
        // The option and its value fill a column of 25 characters: "--threads N" has 11, so 14
        // blanks follow. "--max-connections-per-address N" has 31 and gets a single blank, since
        // 25 - 31 in an unsigned size would wrap to a huge count.
        out += "  " + left + std::string(left.size() < 25 ? 25 - left.size() : 1, ' ') + help + " (default " +
               o.byDefault + ")\n";
    }
    // --help has no row, because parseCommandLine registers it by itself, so its line is added by
    // hand.
    out += "  --help                   this text\n";
    return out;
}

std::string optionsMarkdown() {
    std::string out = "| Option | Default | Meaning |\n|---|---|---|\n";
    for (const Option& o : options()) {
        std::string value;  // a "|" in a table cell is written "\|"
        for (const char* v = o.value; *v; ++v) {
            // "full|normal" comes out as "full\|normal"; a bare bar would split the cell in two.
            if (*v == '|') value.push_back('\\');
            value.push_back(*v);
        }
        out.append("| `").append(o.name);
        if (!value.empty()) out.append(" ").append(value);
        out.append("` | ").append(o.byDefault).append(" | ").append(o.help).append(" |\n");
    }
    return out;
}

// Fills c, which should arrive holding the defaults, from the arguments. True with wantsHelp set
// means help was asked for and c is untouched, so the caller must look at wantsHelp before using
// c. False means error holds the reason; c may then be partly changed, since the rows before the
// refused one have already stored their values.
bool parseCommandLine(int argc, char** argv, ServerConfig& c, std::string& error, bool& wantsHelp) {
    wantsHelp = false;
    CLI::App app("quorvix_server");
    // Called without a name, this removes CLI11's own help flag. Left in, it would clash with the
    // flag added below, and a request for help would arrive as an exception.
    app.set_help_flag();  // usage() is the help, from the same rows
    // On Windows CLI11 would otherwise read a word like "/db" as an option; with this off, the
    // same command line means the same everywhere.
    app.allow_windows_style_options(false);
    app.add_flag("-h,--help", wantsHelp);
    const auto& rows = options();
    // Sized once and not grown afterwards: add_option keeps a reference to values[i] and parse
    // writes through it, so a reallocation would leave the options writing to freed memory.
    std::vector<std::string> values(rows.size());
    std::vector<CLI::Option*> given(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (*rows[i].value) {
            // Repeating an option is an error in CLI11 by default; TakeLast makes "--bots 3 --bots
            // 5" mean 5, so a setting can be overridden by appending another. The value stays a
            // string, so the row's set does the checking and words the message.
            given[i] = app.add_option(rows[i].name, values[i])->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
        } else {
            given[i] = app.add_flag(rows[i].name);
        }
    }
    try {
        // Fills values and wantsHelp, and throws on an unknown option or a missing value, before
        // any row has touched c.
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // Help wins over the error if its flag had been stored by the time the exception came.
        if (wantsHelp) return true;
        error = e.what();
        return false;
    }
    // Returns before any value is checked, so "--help --threads 0" shows the help instead of the
    // range message.
    if (wantsHelp) return true;
    // count() separates an option that was given from one left out; an empty string in values
    // could be either. The first refusal in table order ends the loop: with "--sync x --listen y"
    // the message is about --listen.
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (given[i]->count() > 0 && !rows[i].set(c, values[i], error)) return false;
    // On PostgreSQL a costly read's thread spends most of its time waiting for its round
    // trips, not on a core: two threads would cap the rankings at two requests in flight.
    // There the lane is bounded by the connections it may hold instead, half the pool's.
    bool costlyGiven = false;
    // Whether it was given has to be known apart from the value: an explicit "--costly-workers 2"
    // equals the default and must still be kept on PostgreSQL. string_view compares the
    // characters, where == on two const char* would compare addresses.
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (std::string_view(rows[i].name) == "--costly-workers") costlyGiven = given[i]->count() > 0;
    // Needs the final db and dbPool, so it comes after the rows. A pool of 16 gives 16 / 2 = 8
    // threads; a pool of 3 gives 1, and max then keeps the number c already has, 2 by the help
    // text.
    if (isPostgresUri(c.db) && !costlyGiven) c.http.costlyWorkers = std::max(c.http.costlyWorkers, c.dbPool / 2);
    // The two empty() results differ just when one file is named without the other; naming neither
    // or both passes.
    if (c.http.tlsCert.empty() != c.http.tlsKey.empty()) {
        error = "--tls-cert and --tls-key go together";
        return false;
    }
    return true;
}

}  // namespace qvs
