// Where the desktop game looks for its resources when started without --resources: the
// build tree and the install prefix next to the binary, then the configured tree; what
// counts as a resource tree; the line that says where it looked.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/TempDir.h"

#include "Desktop/ResourceLocator.h"

namespace fs = std::filesystem;

namespace {

// A resource tree as the content generator writes it (its config and base pictures).
void makeResources(const fs::path& dir) {
    // Creates missing parents too, so callers may name a nested path. It must come before the
    // config is written, because ofstream creates no directories.
    fs::create_directories(dir / "BaseResolution");
    std::ofstream(dir / "config.json") << "{}";
}

// Each test gets its own fixture object, hence its own temporary directory, so trees made in one
// test cannot be found by another.
class DesktopResources : public ::testing::Test {
protected:
    fs::path root() const { return fs::path(tmp.path()); }
    // Normalised as text without touching the disk, since the tests compare paths as plain strings
    // and some of them do not exist.
    std::string at(const std::string& rel) const { return (root() / rel).lexically_normal().string(); }
    qvtest::TempDir tmp;
};

}  // namespace

TEST_F(DesktopResources, ABuildTreeBinaryFindsTheBuildsResources) {
    fs::create_directories(root() / "build/release/Desktop");
    makeResources(root() / "build/Resources");
    // The empty second argument stands for no configured tree. The emptiness check must stop the
    // test before front(), which is undefined on an empty vector.
    std::vector<std::string> places = ResourceLocator::candidates(at("build/release/Desktop"), "");
    ASSERT_FALSE(places.empty());
    EXPECT_EQ(places.front(), at("build/Resources"));
    EXPECT_EQ(ResourceLocator::firstWithResources(places), at("build/Resources"));
}

// From usr/bin the prefix is one level up, which gives usr/share/quorvixquest. The configured tree
// passed here is not created, so it cannot be the answer.
TEST_F(DesktopResources, AnInstalledBinaryFindsTheSharedData) {
    fs::create_directories(root() / "usr/bin");
    makeResources(root() / "usr/share/quorvixquest");
    std::vector<std::string> places = ResourceLocator::candidates(at("usr/bin"), at("elsewhere"));
    EXPECT_EQ(ResourceLocator::firstWithResources(places), at("usr/share/quorvixquest"));
}

TEST_F(DesktopResources, NextToTheBinaryWinsOverTheConfiguredTreeWhichIsTheLastResort) {
    makeResources(root() / "build/Resources");
    makeResources(root() / "configured");
    // The binary's directory is not created in this test, so the candidates have to come from the
    // path text alone.
    std::vector<std::string> places = ResourceLocator::candidates(at("build/release/Desktop"), at("configured"));
    EXPECT_EQ(places.back(), at("configured"));
    EXPECT_EQ(ResourceLocator::firstWithResources(places), at("build/Resources"));
    // The same list is asked again after the removal: the disk is checked in firstWithResources,
    // not when the candidates are made.
    fs::remove_all(root() / "build/Resources");
    EXPECT_EQ(ResourceLocator::firstWithResources(places), at("configured"));
}

TEST_F(DesktopResources, OnlyATreeWithTheConfigAndTheBasePicturesCounts) {
    struct Case {
        const char* what;
        bool config, pictures;
        bool counts;
    } cases[] = {{"both", true, true, true},
                 {"no config", false, true, false},
                 {"no base pictures", true, false, false},
                 {"empty", false, false, false}};
    for (const Case& c : cases) {
        // The case's label doubles as its directory name, so the four cases do not share files.
        fs::path dir = root() / c.what;
        fs::create_directories(dir);
        if (c.config) std::ofstream(dir / "config.json") << "{}";
        if (c.pictures) fs::create_directories(dir / "BaseResolution");
        EXPECT_EQ(ResourceLocator::holdsResources(dir.string()), c.counts) << c.what;
    }
    // A path that does not exist and an empty path both answer false instead of throwing.
    EXPECT_FALSE(ResourceLocator::holdsResources(at("missing")));
    EXPECT_FALSE(ResourceLocator::holdsResources(""));
}

TEST_F(DesktopResources, NothingFoundNamesEveryPlaceItLookedInOneLine) {
    // Nothing is created under the root here, so no candidate can hold resources and the answer is
    // the empty string.
    std::vector<std::string> places = ResourceLocator::candidates(at("bin"), at("configured"));
    EXPECT_EQ(ResourceLocator::firstWithResources(places), "");
    std::string line = ResourceLocator::listed(places);
    EXPECT_EQ(line.find('\n'), std::string::npos);
    for (const std::string& p : places) EXPECT_NE(line.find(p), std::string::npos) << line;
    EXPECT_EQ(ResourceLocator::listed({"a", "b", "c"}), "a, b and c");
    EXPECT_EQ(ResourceLocator::listed({"a"}), "a");
    // A binary whose own place is unknown still looks in the configured tree.
    EXPECT_EQ(ResourceLocator::candidates("", at("configured")), std::vector<std::string>{at("configured")});
}

TEST(DesktopExecutable, KnowsItsOwnDirectory) {
    std::string dir = ResourceLocator::executableDir();
    // Checked first because an empty directory would turn the next path into plain "game_tests",
    // looked up in the working directory.
    ASSERT_FALSE(dir.empty());
    EXPECT_TRUE(fs::exists(fs::path(dir) / "game_tests")) << dir;
}
