// Secret files: made once with private modes, read back the same by everyone who starts
// at the same time, and refused when others may read them.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <thread>
#include <vector>

#include "Server/auth/FacebookVerifier.h"
#include "Server/auth/SecretFile.h"
#include "support/TempDir.h"

namespace {

// Gives the permission bits alone, without the file type. A path that cannot be read gives 0,
// which matches none of the modes expected here, so a missing file fails the check.
mode_t modeOf(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? st.st_mode & 0777 : 0;
}

void writeFile(const std::string& path, const std::string& text, mode_t mode) {
    // The stream is a temporary that closes at the end of this statement, so the text is on file
    // before the mode changes. The chmod then sets the exact mode whatever the umask is.
    std::ofstream(path) << text;
    chmod(path.c_str(), mode);
}

TEST(SecretFile, AMissingSecretIsMadePrivateAndThenKept) {
    qvtest::TempDir tmp;
    // The test makes neither parent directory, so loadSecret has to create both, and the modes of
    // both are checked below.
    const std::string path = tmp.path() + "/sandbox/deeper/facebook-secret";
    std::string error;
    auto first = qvs::loadSecret(path, 32, error);
    ASSERT_TRUE(first) << error;
    EXPECT_EQ(first->size(), 64u);  // 32 bytes as hex
    EXPECT_EQ(modeOf(path), 0600u);
    EXPECT_EQ(modeOf(tmp.path() + "/sandbox"), 0700u);
    EXPECT_EQ(modeOf(tmp.path() + "/sandbox/deeper"), 0700u);
    auto again = qvs::loadSecret(path, 32, error);
    ASSERT_TRUE(again) << error;
    // A second load has to read the file back; making a new secret would replace the one already
    // in use.
    EXPECT_EQ(*again, *first);
    // The whole listing is compared, so a temporary file left beside the secret fails the test.
    EXPECT_EQ(qvtest::listDirectory(tmp.path() + "/sandbox/deeper"), std::vector<std::string>{"facebook-secret"});
}

TEST(SecretFile, ProcessesStartingTogetherReadOneSecret) {
    qvtest::TempDir tmp;
    const std::string path = tmp.path() + "/facebook-secret";
    // Sized before any thread starts: each thread writes through a reference to its own element,
    // which needs no lock as long as the vector does not grow.
    std::vector<std::string> seen(8);
    std::vector<std::thread> threads;
    for (auto& s : seen)
        threads.emplace_back([&s, &path] {
            std::string error;
            // A failure is stored as text, so it shows up in the comparison below with its reason.
            s = qvs::loadSecret(path, 32, error).value_or("failed: " + error);
        });
    for (auto& t : threads) t.join();
    for (const auto& s : seen) EXPECT_EQ(s, seen[0]);
    // Equality alone would also hold if all the threads failed with the same message; the length
    // of 64 rules out such a text unless it happened to be that long.
    EXPECT_EQ(seen[0].size(), 64u);
    EXPECT_EQ(qvtest::listDirectory(tmp.path()), std::vector<std::string>{"facebook-secret"});
}

TEST(SecretFile, RefusesWhatIsNotAPrivateSecret) {
    qvtest::TempDir tmp;
    // The content is the same as in the good file, so the mode is the one thing that can cause the
    // refusal.
    writeFile(tmp.file("readable"), "0123456789abcdef0123456789abcdef\n", 0644);
    writeFile(tmp.file("short"), "abc\n", 0600);
    writeFile(tmp.file("good"), "0123456789abcdef0123456789abcdef\n", 0600);
    // The link leads to the file that is accepted under its own name at the end of the test, so
    // the refusal is about the link itself.
    ASSERT_EQ(symlink(tmp.file("good").c_str(), tmp.file("link").c_str()), 0);
    struct Case {
        const char* what;
        std::string path;
        // The number of random bytes for a new secret when the file is missing; 0 means that a
        // missing file is an error.
        std::size_t create;
    } cases[] = {
        {"readable by others", tmp.file("readable"), 32},
        {"too short", tmp.file("short"), 32},
        {"a symbolic link", tmp.file("link"), 32},
        {"missing, not to be made", tmp.file("absent"), 0},
        {"no path", "", 32},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string error;
        EXPECT_FALSE(qvs::loadSecret(c.path, c.create, error));
        EXPECT_FALSE(error.empty());
        // Half of the secret is searched for, so a message quoting just its first 16 characters is
        // caught as well.
        EXPECT_EQ(error.find("0123456789abcdef"), std::string::npos) << "the secret is in the message";
    }
    std::string error;
    // The file ends in a line break and the result does not, so loading trims it.
    EXPECT_EQ(qvs::loadSecret(tmp.file("good"), 0, error).value_or(""), "0123456789abcdef0123456789abcdef");
    EXPECT_EQ(modeOf(tmp.file("readable")), 0644u) << "a refused file is left as it is";
}

TEST(FacebookVerifierOptions, EachModeAndItsMistakes) {
    qvtest::TempDir tmp;
    writeFile(tmp.file("app-secret"), "an app secret of enough length\n", 0600);
    auto opts = [](std::string mode, std::string secretFile, std::string appId, std::string appSecretFile,
                   std::string graphBase = "https://graph.facebook.com") {
        qvs::FacebookVerifyOptions o;
        o.mode = std::move(mode);
        o.secretFile = std::move(secretFile);
        o.appId = std::move(appId);
        o.appSecretFile = std::move(appSecretFile);
        o.graphBase = std::move(graphBase);
        return o;
    };
    const std::string app = tmp.file("app-secret");
    // The sandbox case names a file that does not exist yet and must still succeed, since a
    // sandbox secret is made on demand. The app secret in graph mode must exist already: a missing
    // one is an error.
    struct Case {
        const char* what;
        qvs::FacebookVerifyOptions o;
        bool made;
    } cases[] = {
        {"nothing configured", {}, true},
        {"none", opts("none", "", "", ""), true},
        {"sandbox", opts("sandbox", tmp.file("sandbox-secret"), "", ""), true},
        {"sandbox without a file", opts("sandbox", "", "", ""), false},
        {"graph", opts("graph", "", "123", app), true},
        {"graph without an app id", opts("graph", "", "", app), false},
        {"graph without its secret", opts("graph", "", "123", tmp.file("nope")), false},
        {"graph over plain http", opts("graph", "", "123", app, "http://graph.test"), false},
        {"a mode that is not one", opts("trust-me", "", "", ""), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string error;
        auto v = qvs::makeFacebookVerifier(c.o, error);
        // The error text is printed on a mismatch, which tells why a verifier that should have
        // been made was not.
        EXPECT_EQ(v != nullptr, c.made) << error;
        if (!c.made) {
            EXPECT_FALSE(error.empty());
        }
    }
    // With nothing configured, no Facebook sign-in is accepted.
    std::string error;
    // Default options still give a verifier object rather than null, and it is this object that
    // refuses.
    auto refusing = qvs::makeFacebookVerifier({}, error);
    ASSERT_TRUE(refusing);
    EXPECT_EQ(refusing->verify({"100012345678901", "Ada", "anything"}, 0), qvs::FacebookVerdict::Refused);
}

}  // namespace
