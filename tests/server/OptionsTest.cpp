// The server's command line: one table of options gives the parsing, --help and the table
// in docs/server.md.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "Server/Config.h"

namespace {

// Runs qvs::parseCommandLine inside the test process and checks the filled ServerConfig, the
// reason given for a refusal and the help flag. The cases go through parse(), which starts from a
// new ServerConfig each time, so no case sees options left by another. The last test also compares
// the texts from usage() and optionsMarkdown() with expected rows and with docs/server.md on disk.
struct Parsed {
    bool ok = false;
    bool help = false;
    std::string error;
    qvs::ServerConfig config;
};

Parsed parse(std::vector<std::string> args) {
    // The program name fills argv[0]. This insert must come before the pointers below are taken,
    // since it can move the strings they point into.
    args.insert(args.begin(), "quorvix_server");
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    Parsed p;
    p.ok = qvs::parseCommandLine(static_cast<int>(argv.size()), argv.data(), p.config, p.error, p.help);
    return p;
}

}  // namespace

TEST(ServerOptions, ValuesAreParsedAndCheckedFromTheTable) {
    // Both ways of giving a value are mixed here, "--bots 5" and "--bots=7", and the later one
    // wins whatever its form. The brackets around ::1 only set the address apart from the port and
    // are not kept.
    auto p = parse({"--bots", "5", "--listen=[::1]:0", "--sync", "normal", "--public-base", "https://q.example//",
                    "--access-log", "--test-control", "--clock-start", "1700000000", "--read-timeout", "250", "--bots=7"});
    ASSERT_TRUE(p.ok) << p.error;
    EXPECT_EQ(p.config.bots, 7) << "the last one given";
    EXPECT_EQ(p.config.http.address, "::1");
    EXPECT_EQ(p.config.http.port, 0);
    EXPECT_FALSE(p.config.fullSync);
    EXPECT_EQ(p.config.publicBase, "https://q.example");
    EXPECT_TRUE(p.config.accessLog);
    EXPECT_TRUE(p.config.testControl);
    EXPECT_EQ(p.config.clockStart, 1700000000);
    EXPECT_EQ(p.config.http.readTimeout.count(), 250);
    EXPECT_EQ(parse({}).config.bots, 6) << "defaults kept";
    // Host names are lowered in case, and a leading dot stays part of the entry.
    EXPECT_EQ(parse({"--picture-hosts", "Pics.Example.org,.cdn.example"}).config.pictureHosts,
              (std::vector<std::string>{"pics.example.org", ".cdn.example"}));
    EXPECT_TRUE(parse({"--picture-hosts", ""}).config.pictureHosts.empty()) << "only the generated avatars";
    EXPECT_FALSE(parse({}).config.pictureHosts.empty());

    struct Bad {
        std::vector<std::string> args;
        const char* error;  // part of the reason
    };
    // The number checks are strict: a leading blank, a plus sign or trailing letters are refused,
    // though strtol would take them in part or whole. 65536 is one past the highest port, and the
    // twenty nines overflow 64 bits.
    const Bad bad[] = {
        {{"--bots", "101"}, "--bots wants a number from 0 to 100"},
        {{"--bots", "-1"}, "--bots wants a number from 0 to 100"},
        {{"--bots", "5x"}, "--bots wants a number"},
        {{"--bots", " 5"}, "--bots wants a number"},
        {{"--bots", ""}, "--bots wants a number"},
        {{"--threads", "99999999999999999999"}, "--threads wants a number"},
        {{"--picture-hosts", "a.example,,b.example"}, "--picture-hosts wants host names"},
        {{"--picture-hosts", "https://a.example"}, "--picture-hosts wants host names"},
        {{"--listen", "8642"}, "--listen wants ADDR:PORT"},
        {{"--listen", "127.0.0.1:65536"}, "--listen wants ADDR:PORT"},
        {{"--listen", "127.0.0.1:+80"}, "--listen wants ADDR:PORT"},
        {{"--sync", "sometimes"}, "--sync wants full or normal"},
        {{"--log-level", "loud"}, "--log-level wants"},
        {{"--bots"}, "--bots"},
        {{"--no-such-option"}, "no-such-option"},
    };
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.args.front() + " " + (b.args.size() > 1 ? b.args[1] : ""));
        auto r = parse(b.args);
        EXPECT_FALSE(r.ok);
        EXPECT_NE(r.error.find(b.error), std::string::npos) << r.error;
    }
}

TEST(ServerOptions, TheCostlyLaneOnPostgreSqlIsBoundedByThePool) {
    // Its threads wait on round trips there: two would cap the rankings at two in flight.
    struct Case {
        std::vector<std::string> args;
        int costly;
    };
    // With a PostgreSQL URL the lane gets half the pool, so 40 connections give 20 workers, but a
    // pool of 2 still gives 2 and not 1. A file database stays at 2 even with a pool of 40. A
    // count given by hand wins, also when it comes before --db as in the last row, so the default
    // cannot be settled until all options are read.
    const Case cases[] = {
        {{}, 2},
        {{"--db", "other.db", "--db-pool", "40"}, 2},
        {{"--db", "postgresql://q@127.0.0.1/q"}, 8},
        {{"--db", "postgres://q@127.0.0.1/q", "--db-pool", "40"}, 20},
        {{"--db", "postgresql://q@127.0.0.1/q", "--db-pool", "2"}, 2},
        {{"--db", "postgresql://q@127.0.0.1/q", "--db-pool", "40", "--costly-workers", "3"}, 3},
        {{"--costly-workers", "5", "--db", "postgresql://q@127.0.0.1/q"}, 5},
    };
    for (const Case& k : cases) {
        std::string shown;
        for (const auto& a : k.args) shown += a + " ";
        SCOPED_TRACE(shown);
        auto p = parse(k.args);
        ASSERT_TRUE(p.ok) << p.error;
        EXPECT_EQ(p.config.http.costlyWorkers, k.costly);
    }
}

TEST(ServerOptions, HelpAndTheDocumentedTableComeFromTheSameRows) {
    // Asking for help counts as a successful parse, so a caller has to look at the help flag as
    // well as the result.
    auto h = parse({"--bots", "3", "--help"});
    EXPECT_TRUE(h.ok);
    EXPECT_TRUE(h.help);
    std::string usage = qvs::usage();
    std::string table = qvs::optionsMarkdown();
    for (const char* name : {"--listen ADDR:PORT", "--session-idle SECONDS", "--test-control", "--clock-start SECONDS"})
        EXPECT_NE(usage.find(name), std::string::npos) << name;
    EXPECT_NE(table.find("| `--clock-start SECONDS` | the time at start |"), std::string::npos) << table;
    // The bar between the two values is escaped, as a bare one would end the Markdown table cell.
    EXPECT_NE(table.find("| `--sync full\\|normal` |"), std::string::npos) << table;
    // A file that cannot be opened leaves doc empty, so the search below fails then too.
    std::ifstream in(QV_SOURCE_DIR "/docs/server.md");
    std::stringstream doc;
    doc << in.rdbuf();
    EXPECT_NE(doc.str().find(table), std::string::npos) << "docs/server.md shows the option table as it is:\n" << table;
}
