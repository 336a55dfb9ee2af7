// The database file at start and under a running server: no silent new database where one
// was expected, a damaged file refused with a clear message, a file deleted under the
// server (or replaced) noticed, and two servers started together on a new file both starting.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "server/ServerProcess.h"
#include "support/TempDir.h"

using namespace qvtest;

namespace {

long long sizeOf(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? static_cast<long long>(st.st_size) : -1;
}

TEST(ServerStartup, AMissingOrEmptyFileIsADatabaseOnlyWithInit) {
    TempDir tmp;
    std::ofstream(tmp.file("empty.db")).flush();
    struct Case {
        const char* what;
        std::string path;
        long long sizeBefore;
    } cases[] = {
        {"no file", tmp.file("absent.db"), -1},
        {"an empty file", tmp.file("empty.db"), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ServerProcess refused({"--bots", "0"}, c.path);
        EXPECT_FALSE(refused.started());
        EXPECT_NE(refused.stop(), 0);
        EXPECT_NE(refused.log().find("start with --init"), std::string::npos) << refused.log();
        EXPECT_EQ(sizeOf(c.path), c.sizeBefore) << "the file was touched";
        ServerProcess made({"--bots", "0", "--init"}, c.path);
        EXPECT_TRUE(made.started()) << made.log();
        EXPECT_EQ(signInGuest(made, "Guest_000001").key.size(), 32u);
    }
}

TEST(ServerStartup, ADamagedDatabaseIsRefusedWithAClearMessage) {
    TempDir tmp;
    const std::string db = tmp.file("q.db");
    {
        ServerProcess first({"--bots", "3", "--init"}, db);
        ASSERT_TRUE(first.started()) << first.log();
        for (int i = 0; i < 20; ++i) signInGuest(first, "Guest_" + std::to_string(100000 + i));
        ASSERT_EQ(first.stop(), 0);
    }
    const long long size = sizeOf(db);
    ASSERT_GE(size, 4 * 4096);
    {
        // Every page after the first two overwritten: the tables' own pages.
        std::fstream f(db, std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(2 * 4096);
        f << std::string(static_cast<std::size_t>(size - 2 * 4096), '\xA5');
    }
    ServerProcess again({"--bots", "0"}, db);
    EXPECT_FALSE(again.started());
    EXPECT_NE(again.stop(), 0);
    // Found by the check, or by the first statement to read the file before it.
    EXPECT_NE(again.log().find(" is damaged ("), std::string::npos) << again.log();
    EXPECT_NE(again.log().find("restore a backup"), std::string::npos) << again.log();
}

TEST(ServerStartup, AFileDeletedOrReplacedUnderARunningServerIsNoticed) {
    struct Case {
        const char* what;
        // Done to the path of the running server's database.
        std::function<bool(const std::string& db, const TempDir& tmp)> change;
    } cases[] = {
        {"deleted", [](const std::string& db, const TempDir&) { return unlink(db.c_str()) == 0; }},
        {"replaced by a copy of itself",
         [](const std::string& db, const TempDir& tmp) {
             const std::string copy = tmp.file("copy.db");
             std::filesystem::copy_file(db, copy);
             return std::rename(copy.c_str(), db.c_str()) == 0;
         }},
        {"replaced by another database",
         [](const std::string& db, const TempDir& tmp) {
             ServerProcess other({"--bots", "0", "--init"}, tmp.file("other.db"));
             if (!other.started() || other.stop() != 0) return false;
             return std::rename(tmp.file("other.db").c_str(), db.c_str()) == 0;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir tmp;
        ServerProcess s({"--bots", "0"});
        ASSERT_TRUE(s.started()) << s.log();
        ASSERT_EQ(signInGuest(s, "Guest_000001").key.size(), 32u);
        EXPECT_EQ(s.get("/healthz").status, 200);
        ASSERT_TRUE(c.change(s.dbPath(), tmp));
        Reply h = s.get("/healthz");
        EXPECT_EQ(h.status, 503) << h.body;
        // The log reaches the test through a pipe in its own time: a bounded number of looks.
        bool logged = false;
        for (int attempt = 0; attempt < 200 && !logged; ++attempt) {
            logged = s.log().find("db_file_gone") != std::string::npos;
            if (!logged) s.get("/healthz");
        }
        EXPECT_TRUE(logged) << s.log();
    }
}

TEST(ServerStartup, TwoServersStartedTogetherOnANewFileBothStart) {
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        TempDir tmp;
        const std::string db = tmp.file("q.db");
        // Both forked before either is waited for, from this thread (which outlives them).
        ServerProcess a(ServerProcess::kLater, {"--bots", "2", "--init"}, db);
        ServerProcess b(ServerProcess::kLater, {"--bots", "2", "--init"}, db);
        EXPECT_TRUE(a.awaitStarted()) << a.log();
        EXPECT_TRUE(b.awaitStarted()) << b.log();
    }
}

}  // namespace
