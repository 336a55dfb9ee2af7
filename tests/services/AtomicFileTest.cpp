/*
 * Checks atomicWriteFile from the outside: each test works in its own temporary directory, then
 * compares file contents and the directory listing. The listing shows whether a temporary file was
 * left behind. Success must give mode 0600, and failure must leave the earlier contents.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <fstream>
#include <sstream>

#include "services/FileUtils.h"
#include "support/TempDir.h"

namespace {

mode_t modeOf(const std::string& path) {
    struct stat st{};
    if (stat(path.c_str(), &st) != 0) return 0;
    // Drops the file type bits: a regular file's 0100600 becomes 0600.
    return st.st_mode & 07777;
}

TEST(AtomicWrite, CreatesAndReplacesOwnerOnlyWithoutLeftovers) {
    qvtest::TempDir tmp;
    std::string p = tmp.file("data.json");
    ASSERT_TRUE(kite::atomicWriteFile(p, "first"));
    EXPECT_EQ(qvtest::readWholeFile(p), "first");
    EXPECT_EQ(modeOf(p), 0600u);

    // A file that was world-readable becomes private when replaced.
    chmod(p.c_str(), 0644);
    // The length is explicit because a plain literal would end at the NUL byte.
    std::string binary("x\0y\xff", 4);
    ASSERT_TRUE(kite::atomicWriteFile(p, binary));
    EXPECT_EQ(qvtest::readWholeFile(p), binary);
    EXPECT_EQ(modeOf(p), 0600u);

    ASSERT_TRUE(kite::atomicWriteFile(p, ""));
    EXPECT_EQ(kite::FileUtils::fileSize(p), 0);
    EXPECT_EQ(qvtest::listDirectory(tmp.path()), std::vector<std::string>{"data.json"});
}

TEST(AtomicWrite, FailuresLeaveTheOldFileAndNoTemporary) {
    qvtest::TempDir tmp;
    std::string p = tmp.file("keep.txt");
    ASSERT_TRUE(kite::atomicWriteFile(p, "old contents"));
    ASSERT_EQ(mkdir(tmp.file("adir").c_str(), 0700), 0);

    struct Case { std::string path; } cases[] = {
        {tmp.file("adir")},            // rename over a directory fails
        {tmp.file("missing/x.txt")},   // no such directory
        {tmp.path() + "/"},            // not a file name
        {""},
    };
    for (const auto& c : cases) EXPECT_FALSE(kite::atomicWriteFile(c.path, "new")) << c.path;
    EXPECT_EQ(qvtest::readWholeFile(p), "old contents");
    EXPECT_EQ(qvtest::listDirectory(tmp.path()), (std::vector<std::string>{"adir", "keep.txt"}));
    // A temporary created inside the target directory would show here.
    EXPECT_TRUE(qvtest::listDirectory(tmp.file("adir")).empty());
}

TEST(AtomicWrite, AShortWriteLeavesTheOldFile) {
    qvtest::TempDir tmp;
    std::string p = tmp.file("keep.txt");
    ASSERT_TRUE(kite::atomicWriteFile(p, "old contents"));

    // Cap the file size so write() fails part-way (EFBIG) instead of the disk filling up.
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    rlimit capped = old;
    // Only the soft limit changes, so the old value can be restored without privileges; the first
    // 4096 of 100000 bytes still fit.
    capped.rlim_cur = 4096;
    // SIGXFSZ has to be ignored by now, as its default action kills the process.
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &capped), 0);
    bool ok = kite::atomicWriteFile(p, std::string(100000, 'n'));
    // Restored before the checks, so a failure message written to a file is not cut off.
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_FALSE(ok);
    EXPECT_EQ(qvtest::readWholeFile(p), "old contents");
    EXPECT_EQ(qvtest::listDirectory(tmp.path()), std::vector<std::string>{"keep.txt"});
}

}  // namespace
