/*
 * Checks resource lookup, file reading, the writable directory and zip entry reading against real
 * files in temporary directories. The tests of FileUtils share one instance, which the fixture
 * resets before and after each test and points at a fresh root, so search paths and names don't
 * leak into the next test. The writable directory tests extend that fixture and also put back the
 * environment variables they change. The zip tests use no fixture: they build archives with libzip
 * and pass the archive's path to free functions.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <cstdlib>
#include <fstream>

#include "services/FileUtils.h"
#include "support/TempDir.h"

using kite::FileUtils;

namespace {

// The stream closes on return, so the bytes are in the file before the caller reads it. Parent
// directories must exist already; a failed open is silent and shows only in the caller's later
// checks.
void writeFile(const std::string& path, const std::string& data) {
    std::ofstream f(path, std::ios::binary);
    f << data;
}

void makeDir(const std::string& path) { ASSERT_EQ(mkdir(path.c_str(), 0755), 0) << path; }

// Gives 0 for a path that can't be examined, which a test below uses to show that nothing was
// created. The mask drops the file type bits, so a directory with st_mode 040700 yields 0700.
mode_t modeOf(const std::string& path) {
    struct stat st{};
    if (stat(path.c_str(), &st) != 0) return 0;
    return st.st_mode & 07777;
}

class FileUtilsTest : public ::testing::Test {
protected:
    void SetUp() override {
        fu = FileUtils::get();
        fu->reset();
        root = tmp.path() + "/res";
        makeDir(root);
        fu->setResourceRoot(root);
    }
    void TearDown() override { fu->reset(); }

    qvtest::TempDir tmp;
    std::string root;
    FileUtils* fu = nullptr;
};

TEST_F(FileUtilsTest, SearchPathsAreTriedFrontFirstThenTheRoot) {
    makeDir(root + "/hi");
    makeDir(root + "/lo");
    writeFile(root + "/hi/a.png", "hi-a");
    writeFile(root + "/lo/a.png", "lo-a");
    writeFile(root + "/lo/b.png", "lo-b");
    writeFile(root + "/c.png", "root-c");
    // Only the start of this name matches c.png. It lies in the first search directory, so a
    // lookup by prefix would pick it over the real file in the root.
    writeFile(root + "/hi/c.png.not", "x");

    fu->addSearchPathFront("lo");
    fu->addSearchPathFront("hi");
    ASSERT_EQ(fu->getSearchPaths(), (std::vector<std::string>{"hi", "lo"}));

    // a.png exists in both directories and the front one wins, b.png is found in the second, and
    // c.png falls through to the root. An empty name gives an empty string, not the root directory
    // itself.
    struct Case { const char* name; std::string expected; } cases[] = {
        {"a.png", root + "/hi/a.png"},
        {"b.png", root + "/lo/b.png"},
        {"c.png", root + "/c.png"},
        {"missing.png", ""},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(fu->fullPathForFilename(c.name), c.expected) << c.name;

    // Adding an existing path again moves it to the front instead of duplicating it.
    fu->addSearchPathFront("lo");
    EXPECT_EQ(fu->getSearchPaths(), (std::vector<std::string>{"lo", "hi"}));
    EXPECT_EQ(fu->fullPathForFilename("a.png"), root + "/lo/a.png");
}

TEST_F(FileUtilsTest, AbsoluteSearchPathsAndNamesAndDirectories) {
    qvtest::TempDir other;
    writeFile(other.file("x.txt"), "outside");
    makeDir(root + "/sub");
    fu->setSearchPaths({other.path()});
    EXPECT_EQ(fu->fullPathForFilename("x.txt"), other.file("x.txt"));
    // Absolute inputs come back unchanged, whether or not they exist.
    EXPECT_EQ(fu->fullPathForFilename("/no/such/file"), "/no/such/file");
    // A directory is not a file.
    EXPECT_EQ(fu->fullPathForFilename("sub"), "");
    // Unlike fullPathForFilename, this checks the disk for absolute names too: "/no/such/file"
    // resolves to itself yet doesn't exist. A non-empty resolved path is therefore no proof of a
    // file.
    EXPECT_FALSE(fu->isFileExist("sub"));
    EXPECT_TRUE(fu->isFileExist("x.txt"));
    EXPECT_FALSE(fu->isFileExist("/no/such/file"));
}

TEST_F(FileUtilsTest, ReadsWholeFilesIncludingBinaryAndEmpty) {
    // The explicit length keeps the bytes after the embedded null; without it the string would end
    // at "a".
    std::string binary("a\0b\xff\n", 5);
    writeFile(root + "/bin.dat", binary);
    writeFile(root + "/empty.txt", "");
    std::string out = "junk";
    ASSERT_TRUE(fu->readFile("bin.dat", out));
    EXPECT_EQ(out, binary);
    ASSERT_TRUE(fu->readFile("empty.txt", out));
    EXPECT_EQ(out, "");
    out = "junk";
    EXPECT_FALSE(fu->readFile("missing.txt", out));
    EXPECT_EQ(out, "");
    EXPECT_EQ(fu->readText("bin.dat"), binary);
    // readText returns the same empty string for a missing file and an empty one; a caller that
    // must tell them apart needs the result of readFile.
    EXPECT_EQ(fu->readText("missing.txt"), "");
}

TEST_F(FileUtilsTest, PlainFileFacts) {
    std::string p = root + "/facts.txt";
    writeFile(p, "12345");
    EXPECT_TRUE(FileUtils::exists(p));
    EXPECT_TRUE(FileUtils::readable(p));
    EXPECT_EQ(FileUtils::fileSize(p), 5);
    struct stat st{};
    ASSERT_EQ(stat(p.c_str(), &st), 0);
    EXPECT_EQ(FileUtils::modificationTime(p), st.st_mtime);

    EXPECT_FALSE(FileUtils::exists(root));  // a directory
    EXPECT_FALSE(FileUtils::exists(root + "/none"));
    EXPECT_FALSE(FileUtils::readable(root + "/none"));
    // -1 marks a missing file, since 0 is the size of an empty one.
    EXPECT_EQ(FileUtils::fileSize(root + "/none"), -1);
    EXPECT_EQ(FileUtils::modificationTime(root + "/none"), -1);

    if (geteuid() != 0) {  // root reads everything
        // Write-only for the owner: checking existence needs no read permission on the file, but
        // opening it for reading does.
        chmod(p.c_str(), 0200);
        EXPECT_TRUE(FileUtils::exists(p));
        EXPECT_FALSE(FileUtils::readable(p));
        std::string out;
        EXPECT_FALSE(fu->readFile(p, out));
    }
}

// The default writable directory follows XDG_DATA_HOME, then HOME.
class WritableDirTest : public FileUtilsTest {
protected:
    void SetUp() override {
        FileUtilsTest::SetUp();
        saveEnv("XDG_DATA_HOME", xdg_);
        saveEnv("HOME", home_);
    }
    void TearDown() override {
        restoreEnv("XDG_DATA_HOME", xdg_);
        restoreEnv("HOME", home_);
        FileUtilsTest::TearDown();
    }
    // The flag records whether the variable was set at all, because unset and empty must be
    // restored differently. The value is copied since a later setenv may invalidate the pointer
    // from getenv.
    static void saveEnv(const char* k, std::pair<bool, std::string>& v) {
        const char* e = std::getenv(k);
        v = {e != nullptr, e ? e : ""};
    }
    static void restoreEnv(const char* k, const std::pair<bool, std::string>& v) {
        if (v.first) setenv(k, v.second.c_str(), 1);
        else unsetenv(k);
    }
    std::pair<bool, std::string> xdg_, home_;
};

TEST_F(WritableDirTest, UsesXdgDataHomeAndCreatesItOwnerOnly) {
    setenv("XDG_DATA_HOME", (tmp.path() + "/xdg").c_str(), 1);
    fu->setDataDirName("somegame");
    std::string w = fu->getWritablePath();
    EXPECT_EQ(w, tmp.path() + "/xdg/somegame/");
    EXPECT_EQ(modeOf(w), 0700u);
    EXPECT_EQ(modeOf(tmp.path() + "/xdg"), 0700u);
}

TEST_F(WritableDirTest, FallsBackToHomeWhenXdgIsUnsetOrRelative) {
    for (const char* xdg : {static_cast<const char*>(nullptr), "relative/dir"}) {
        // Without the reset the second round would carry over the state of the first. The
        // directory from round one is still on disk, so round two also covers one that already
        // exists.
        fu->reset();
        if (xdg) setenv("XDG_DATA_HOME", xdg, 1);
        else unsetenv("XDG_DATA_HOME");
        setenv("HOME", tmp.path().c_str(), 1);
        fu->setDataDirName("somegame");
        std::string w = fu->getWritablePath();
        EXPECT_EQ(w, tmp.path() + "/.local/share/somegame/");
        EXPECT_EQ(modeOf(w), 0700u);
    }
}

// The host names the directory, possibly after something asked for it already; a
// directory given outright stays put.
TEST_F(WritableDirTest, NameMovesTheDefaultDirectoryButNotAnOverride) {
    setenv("XDG_DATA_HOME", (tmp.path() + "/xdg").c_str(), 1);
    EXPECT_EQ(fu->getWritablePath(), tmp.path() + "/xdg/kite/");  // unnamed: the engine's own
    fu->setDataDirName("somegame");
    EXPECT_EQ(fu->getWritablePath(), tmp.path() + "/xdg/somegame/");
    // An empty name is ignored and the previous one stays.
    fu->setDataDirName("");
    EXPECT_EQ(fu->getWritablePath(), tmp.path() + "/xdg/somegame/");

    const std::string dir = tmp.path() + "/given";
    fu->setWritablePath(dir);
    fu->setDataDirName("othergame");
    EXPECT_EQ(fu->getWritablePath(), dir + "/");

    fu->reset();
    EXPECT_EQ(fu->getDataDirName(), "kite");
    EXPECT_EQ(fu->getWritablePath(), tmp.path() + "/xdg/kite/");
}

TEST_F(WritableDirTest, OverrideIsCreatedOnDemandAndAgainAfterRemoval) {
    std::string dir = tmp.path() + "/a/b/save";
    fu->setWritablePath(dir);
    EXPECT_EQ(modeOf(dir), 0u);  // nothing created yet
    EXPECT_EQ(fu->getWritablePath(), dir + "/");
    EXPECT_EQ(modeOf(dir), 0700u);
    // Removing the directory shows that a later call creates it again instead of relying on having
    // done so once.
    ASSERT_EQ(rmdir(dir.c_str()), 0);
    EXPECT_EQ(fu->getWritablePath(), dir + "/");
    EXPECT_EQ(modeOf(dir), 0700u);
}

// --- Zip -----------------------------------------------------------------------------

// Builds a zip with libzip: entries name -> contents.
void makeZip(const std::string& path, const std::vector<std::pair<std::string, std::string>>& entries) {
    int err = 0;
    zip_t* z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    ASSERT_NE(z, nullptr);
    for (const auto& [name, data] : entries) {
        // libzip reads the buffer at zip_close, so it must outlive the archive handle: the
        // vector of entries does.
        zip_source_t* src = zip_source_buffer(z, data.data(), data.size(), 0);
        ASSERT_NE(src, nullptr);
        // The result is the index of the new entry, so 0 is a success for the first one. Once
        // added, the source belongs to the archive and must not be freed here.
        ASSERT_GE(zip_file_add(z, name.c_str(), src, ZIP_FL_ENC_UTF_8), 0) << name;
    }
    ASSERT_EQ(zip_close(z), 0);
}

TEST(Zip, LooksUpAndReadsEntriesByExactName) {
    qvtest::TempDir tmp;
    std::string big(300000, '\0');
    // The values repeat every 251 bytes, which lines up with no power-of-two buffer size, so a
    // lost or repeated chunk changes the content.
    for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7 % 251);
    std::string zipPath = tmp.file("app.apk");
    std::vector<std::pair<std::string, std::string>> entries = {
        {"assets/BaseResolution/btn.png", "PNGDATA"},
        {"assets/BaseResolution/Intro&home_screen/multi_playr_btn_hvr.png", "hover"},
        {"assets/empty.txt", ""},
        {"assets/big.bin", big},
    };
    makeZip(zipPath, entries);

    struct Case { std::string entry; bool found; std::string data; } cases[] = {
        {"assets/BaseResolution/btn.png", true, "PNGDATA"},
        {"assets/BaseResolution/Intro&home_screen/multi_playr_btn_hvr.png", true, "hover"},
        {"assets/empty.txt", true, ""},
        {"assets/big.bin", true, big},
        {"assets/baseresolution/btn.png", false, ""},  // case-sensitive
        {"assets/BaseResolution/btn", false, ""},
        {"btn.png", false, ""},
        {"", false, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(kite::zipHasEntry(zipPath, c.entry), c.found) << c.entry;
        // A miss must clear the old content. An empty entry also leaves out empty, so the return
        // value is what tells the two apart.
        std::string out = "junk";
        EXPECT_EQ(kite::zipReadEntry(zipPath, c.entry, out), c.found) << c.entry;
        EXPECT_EQ(out, c.data) << c.entry;
    }
}

TEST(Zip, MissingOrDamagedArchivesFindNothing) {
    qvtest::TempDir tmp;
    std::string notZip = tmp.file("broken.zip");
    // The text starts with a zip local header signature but has no central directory, so a check
    // of the first bytes alone would take it for an archive.
    writeFile(notZip, "PK\x03\x04 this is not really a zip archive");
    for (const std::string& archive : {std::string(), tmp.file("none.zip"), notZip, tmp.path()}) {
        EXPECT_FALSE(kite::zipHasEntry(archive, "a")) << archive;
        std::string out = "junk";
        EXPECT_FALSE(kite::zipReadEntry(archive, "a", out)) << archive;
        EXPECT_EQ(out, "");
    }
}

}  // namespace
