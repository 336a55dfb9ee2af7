#include "Server/Config.h"

#include <functional>
#include <vector>

#include "Server/Text.h"

namespace qvs {

namespace {

bool parseListen(const std::string& v, HttpOptions& http) {
    auto colon = v.rfind(':');
    if (colon == std::string::npos || colon == 0) return false;
    auto port = parseInt(v.substr(colon + 1));
    if (!port || *port < 0 || *port > 65535) return false;
    std::string host = v.substr(0, colon);
    if (host.size() > 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    http.address = host;
    http.port = static_cast<unsigned short>(*port);
    return true;
}

}  // namespace

std::string usage() {
    return "usage: quorvix_server [options]\n"
           "  --listen ADDR:PORT       listen address (default 127.0.0.1:8642; port 0 picks a free one)\n"
           "  --threads N              network threads (default 2)\n"
           "  --workers N              request threads (default 64; writes waiting for a commit hold one each)\n"
           "  --db PATH                SQLite database file (default quorvix.db)\n"
           "  --sync full|normal       full: every commit synced (default); normal: synced at checkpoints\n"
           "  --resources DIR          directory of the question banks and pictures (default build/Resources)\n"
           "  --public-base URL        start of picture links in answers (default http://ADDR:PORT)\n"
           "  --session-idle SECONDS   an API key unused this long is out (default 2592000)\n"
           "  --recent SECONDS         players active this recently are random opponents (default 604800)\n"
           "  --bots N                 bot accounts to seed (default 6; 0: none)\n"
           "  --bot-delay SECONDS      bots answer and start games after this (default 20)\n"
           "  --bot-tick MS            how often bots look for work (default 1000)\n"
           "  --interstitial-freq N    interstitial frequency the init service answers (default 3)\n"
           "  --poke-limit SECONDS     poke window when a poke gives no limit (default 10)\n"
           "  --header-limit BYTES     request line and headers (default 16384)\n"
           "  --line-limit BYTES       request target (default 4096)\n"
           "  --body-limit BYTES       request body (default 65536)\n"
           "  --read-timeout MS        time to receive a whole request (default 10000)\n"
           "  --idle-timeout MS        a kept-alive connection with no request (default 60000)\n"
           "  --write-timeout MS       time to send an answer (default 10000)\n"
           "  --max-connections N      connections served at once (default 20000)\n"
           "  --games-cache-mb N       getgames answers kept per list version (default 16; 0: none)\n"
           "  --access-log             one log line per request\n"
           "  --log-level LEVEL        debug, info, warn or error (default info)\n"
           "  --test-control           enable /sandbox/clock and /sandbox/tick; a manual clock (tests only)\n"
           "  --clock-start SECONDS    where the manual clock starts (default: the time at start)\n";
}

bool parseCommandLine(int argc, char** argv, ServerConfig& c, std::string& error, bool& wantsHelp) {
    wantsHelp = false;
    auto number = [&](const std::string& name, const std::string& v, std::int64_t lo, std::int64_t hi,
                      std::int64_t& out) {
        auto n = parseInt(v);
        if (!n || *n < lo || *n > hi) {
            error = name + " wants a number from " + std::to_string(lo) + " to " + std::to_string(hi);
            return false;
        }
        out = *n;
        return true;
    };
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        std::string value;
        bool hasValue = false;
        if (auto eq = arg.find('='); arg.rfind("--", 0) == 0 && eq != std::string::npos) {
            value = arg.substr(eq + 1);
            arg = arg.substr(0, eq);
            hasValue = true;
        }
        auto need = [&]() {
            if (hasValue) return true;
            if (i + 1 >= argc) {
                error = arg + " needs a value";
                return false;
            }
            value = argv[++i];
            return true;
        };
        std::int64_t n = 0;
        if (arg == "--help" || arg == "-h") {
            wantsHelp = true;
            return true;
        } else if (arg == "--access-log") {
            c.accessLog = true;
        } else if (arg == "--test-control") {
            c.testControl = true;
        } else if (arg == "--listen") {
            if (!need()) return false;
            if (!parseListen(value, c.http)) {
                error = "--listen wants ADDR:PORT, e.g. 127.0.0.1:8642";
                return false;
            }
        } else if (arg == "--db") {
            if (!need()) return false;
            c.db = value;
        } else if (arg == "--resources") {
            if (!need()) return false;
            c.resources = value;
        } else if (arg == "--public-base") {
            if (!need()) return false;
            while (!value.empty() && value.back() == '/') value.pop_back();
            c.publicBase = value;
        } else if (arg == "--sync") {
            if (!need()) return false;
            if (value != "full" && value != "normal") {
                error = "--sync wants full or normal";
                return false;
            }
            c.fullSync = value == "full";
        } else if (arg == "--log-level") {
            if (!need()) return false;
            if (value != "debug" && value != "info" && value != "warn" && value != "error") {
                error = "--log-level wants debug, info, warn or error";
                return false;
            }
            c.logLevel = value;
        } else {
            struct NumberOption {
                const char* name;
                std::int64_t lo, hi;
                std::function<void(std::int64_t)> set;
            };
            const std::vector<NumberOption> numbers = {
                {"--threads", 1, 256, [&](std::int64_t v) { c.http.ioThreads = static_cast<int>(v); }},
                {"--workers", 1, 1024, [&](std::int64_t v) { c.http.workers = static_cast<int>(v); }},
                {"--session-idle", 1, 10LL * 365 * 86400, [&](std::int64_t v) { c.sessionIdle = v; }},
                {"--recent", 1, 10LL * 365 * 86400, [&](std::int64_t v) { c.recentWindow = v; }},
                {"--bots", 0, 100, [&](std::int64_t v) { c.bots = static_cast<int>(v); }},
                {"--bot-delay", 0, 86400, [&](std::int64_t v) { c.botDelay = v; }},
                {"--bot-tick", 10, 3600000, [&](std::int64_t v) { c.botTickMs = static_cast<int>(v); }},
                {"--interstitial-freq", 0, 1000, [&](std::int64_t v) { c.interstitialFrequency = static_cast<int>(v); }},
                {"--poke-limit", 0, 86400, [&](std::int64_t v) { c.pokeLimit = v; }},
                {"--header-limit", 1024, 1 << 20, [&](std::int64_t v) { c.http.headerLimit = static_cast<std::size_t>(v); }},
                {"--line-limit", 64, 1 << 20, [&](std::int64_t v) { c.http.lineLimit = static_cast<std::size_t>(v); }},
                {"--body-limit", 1024, 64 << 20, [&](std::int64_t v) { c.http.bodyLimit = static_cast<std::size_t>(v); }},
                {"--read-timeout", 10, 3600000, [&](std::int64_t v) { c.http.readTimeout = std::chrono::milliseconds(v); }},
                {"--idle-timeout", 10, 86400000, [&](std::int64_t v) { c.http.idleTimeout = std::chrono::milliseconds(v); }},
                {"--write-timeout", 10, 3600000, [&](std::int64_t v) { c.http.writeTimeout = std::chrono::milliseconds(v); }},
                {"--clock-start", 1, 1LL << 40, [&](std::int64_t v) { c.clockStart = v; }},
                {"--games-cache-mb", 0, 4096, [&](std::int64_t v) { c.gamesCacheMb = static_cast<int>(v); }},
                {"--max-connections", 1, 1000000, [&](std::int64_t v) { c.http.maxConnections = static_cast<std::size_t>(v); }},
            };
            bool known = false;
            for (const auto& o : numbers) {
                if (arg != o.name) continue;
                known = true;
                if (!need() || !number(arg, value, o.lo, o.hi, n)) return false;
                o.set(n);
            }
            if (!known) {
                error = "unknown option " + arg;
                return false;
            }
        }
    }
    return true;
}

}  // namespace qvs
