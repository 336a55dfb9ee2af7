#pragma once
// The server's settings, all from the command line: one table of options (Config.cpp)
// gives the parsing, usage() and the table in docs/server.md.

#include <cstdint>
#include <string>
#include <vector>

#include "Server/auth/FacebookVerifier.h"
#include "Server/http/HttpServer.h"

namespace qvs {

struct ServerConfig {
    HttpOptions http;
    std::string db = "quorvix.db";  // an SQLite file, or a postgresql:// URI
    int dbPool = 16;                // PostgreSQL connections of this process
    bool fullSync = true;
    std::string resources = "build/Resources";
    // The address that picture links in answers start with; "" means http://<listen>.
    std::string publicBase;
    // Hosts a player's picture address may be on, besides the server's own avatar address
    // (".host" for every host under it): where Facebook serves profile pictures.
    std::vector<std::string> pictureHosts = {"graph.facebook.com", ".fbcdn.net", ".fbsbx.com"};
    std::int64_t sessionIdle = 30LL * 86400;  // a key unused this long is out
    std::int64_t recentWindow = 7LL * 86400;  // "recently active" for random opponents
    int bots = 6;
    std::int64_t botDelay = 20;  // seconds before a bot answers or starts the next game
    int botTickMs = 1000;
    int interstitialFrequency = 3;
    std::int64_t pokeLimit = 60;  // the poke window; a poke's "limit" may only lengthen it
    int gamesCacheMb = 16;  // getgames answers kept per list version
    bool accessLog = false;
    // Rate limits, requests a minute (and at once): sign-ins per peer address; submissions,
    // pokes, friend lookups and rankings per account; 0: none.
    int signinRate = 60;
    int submitRate = 60;
    int pokeRate = 30;
    int friendsRate = 30;
    int rankingRate = 60;
    bool init = false;     // a missing or empty database file may be created
    bool sandbox = false;  // /sandbox/push for the desktop host (make run); --test-control implies it
    std::string metricsTokenFile;  // /metrics needs "Authorization: Bearer <its text>"
    bool testControl = false;  // /sandbox/clock and /sandbox/tick; the manual clock
    std::int64_t clockStart = 0;  // where the manual clock starts; 0: the time at start
    std::string logLevel = "info";
    FacebookVerifyOptions facebook;  // how a Facebook sign-in is proved
};

// Fills config from the arguments; false with a message for a bad command line. Sets
// wantsHelp for --help.
bool parseCommandLine(int argc, char** argv, ServerConfig& config, std::string& error, bool& wantsHelp);
std::string usage();
// The options as the Markdown table docs/server.md shows.
std::string optionsMarkdown();

}  // namespace qvs
