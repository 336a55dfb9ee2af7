// Service addresses from config.json, their overrides and fallbacks; the game log line.

#include <gtest/gtest.h>

#include "Classes/QVLog.h"
#include "Classes/QVSettings.h"
#include "game/support/GameTest.h"
#include "services/FileUtils.h"

namespace {

using qvtest::GameTest;

// Checks how the service addresses are settled from several sources and how a log line is put
// together. config.json in a temporary resource folder supplies addresses, loopback defaults stand
// in for what it lacks, and an address set by hand beats the file. The tests work on the one
// shared QVSettings, so SetUp() resets it. A test has to write its file before the first getter or
// load(), since a getter reads the file by itself when nothing is loaded.
class SettingsTest : public GameTest {
protected:
    // The order matters: GameTest::SetUp() sets addresses that would otherwise win over the file,
    // so reset() has to follow it.
    void SetUp() override {
        GameTest::SetUp();
        QVSettings::get()->reset();  // GameTest points everything nowhere; start clean
        kite::FileUtils::get()->setResourceRoot(dir_.path());
    }
    QVSettings* settings() { return QVSettings::get(); }
};

TEST_F(SettingsTest, ReadsEveryAddressFromConfigFile) {
    writeFile("config.json", R"({
        "gameServer": "http://game.example:81",
        "initService": "http://init.example:82/",
        "shareService": "https://share.example",
        "facebookPictureService": "https://pictures.example",
        "makerSite": "http://maker.example"
    })");
    EXPECT_TRUE(settings()->load());
    EXPECT_EQ(settings()->getGameServer(), "http://game.example:81");
    EXPECT_EQ(settings()->getInitService(), "http://init.example:82");  // trailing "/" dropped
    EXPECT_EQ(settings()->getShareService(), "https://share.example");
    EXPECT_EQ(settings()->getFacebookPictureService(), "https://pictures.example");
    EXPECT_EQ(settings()->getMakerSite(), "http://maker.example");
    // The API base is built from the game server plus a fixed path and ends in a slash.
    EXPECT_EQ(settings()->getApiBase(), "http://game.example:81/quorvix/mathapi/api/");
}

TEST_F(SettingsTest, ShippedConfigurationPointsAtTheLocalServer) {
    kite::FileUtils::get()->setResourceRoot(QV_RESOURCES_DIR);
    // The ASSERT is needed: the built-in defaults are the same address, so with the file missing
    // the checks below would pass all the same.
    ASSERT_TRUE(settings()->load()) << "config.json missing or damaged in " << QV_RESOURCES_DIR;
    EXPECT_EQ(settings()->getGameServer(), "http://127.0.0.1:8642");  // the reference server
    EXPECT_EQ(settings()->getInitService(), "http://127.0.0.1:8642");
    EXPECT_EQ(settings()->getShareService(), "http://127.0.0.1:8642");
    EXPECT_EQ(settings()->getFacebookPictureService(), "http://127.0.0.1:8642");
    EXPECT_EQ(settings()->getMakerSite(), "http://127.0.0.1:8642");
}

TEST_F(SettingsTest, GettersReadTheFileOnFirstUse) {
    writeFile("config.json", R"({"gameServer": "http://lazy.example"})");
    // isLoaded() only reports; the getter on the next line does the reading.
    EXPECT_FALSE(settings()->isLoaded());
    EXPECT_EQ(settings()->getGameServer(), "http://lazy.example");
    EXPECT_TRUE(settings()->isLoaded());
}

struct BrokenConfig {
    const char* name;
    const char* content;  // nullptr: no file at all
};

void PrintTo(const BrokenConfig& c, std::ostream* os) { *os << c.name; }

class SettingsFallbackTest : public SettingsTest, public ::testing::WithParamInterface<BrokenConfig> {};

TEST_P(SettingsFallbackTest, MissingOrDamagedFileGivesLoopbackDefaultsAndOneLogLine) {
    if (GetParam().content) writeFile("config.json", GetParam().content);
    clearLog();
    EXPECT_FALSE(settings()->load());
    EXPECT_EQ(settings()->getGameServer(), "http://127.0.0.1:8642");
    for (const std::string& v : {settings()->getInitService(), settings()->getShareService(),
                                 settings()->getFacebookPictureService(), settings()->getMakerSite()})
        EXPECT_EQ(v, "http://127.0.0.1:8642");
    // One line in all: the getters called after the failed load() don't read and complain again.
    EXPECT_EQ(logLinesWith("config.json").size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Files, SettingsFallbackTest,
                         ::testing::Values(BrokenConfig{"Missing", nullptr}, BrokenConfig{"Truncated", "{\"gameServer\": "},
                                           BrokenConfig{"NotAnObject", "[\"http://x\"]"},
                                           BrokenConfig{"Empty", ""}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SettingsTest, WrongTypedKeysKeepTheirDefaultOthersApply) {
    // The number 8080 and the empty string both count as unset. load() still returns true, since
    // the file itself is a readable object.
    writeFile("config.json", R"({"gameServer": 8080, "initService": "http://init.example", "makerSite": ""})");
    EXPECT_TRUE(settings()->load());
    EXPECT_EQ(settings()->getGameServer(), "http://127.0.0.1:8642");
    EXPECT_EQ(settings()->getInitService(), "http://init.example");
    EXPECT_EQ(settings()->getMakerSite(), "http://127.0.0.1:8642");
}

TEST_F(SettingsTest, OverridesWinWhetherSetBeforeOrAfterTheFileIsRead) {
    writeFile("config.json", R"({"gameServer": "http://file.example", "initService": "http://file-init.example"})");
    // Set before anything is read. The getters below then load the file, which must not replace
    // this address. The trailing slash goes, as it does for the file's values.
    settings()->setGameServer("http://cli.example:9000/");
    EXPECT_EQ(settings()->getGameServer(), "http://cli.example:9000");
    EXPECT_EQ(settings()->getInitService(), "http://file-init.example");
    settings()->setInitService("http://cli-init.example");
    settings()->load();  // a later read does not undo an override
    EXPECT_EQ(settings()->getInitService(), "http://cli-init.example");
    EXPECT_EQ(settings()->getGameServer(), "http://cli.example:9000");
}

// ---- Log line -------------------------------------------------------------------

TEST_F(SettingsTest, LogLineCarriesFileFunctionLineAndMessage) {
    clearLog();
    // QVLOG has to stay on the very next line; anything put between them makes the expected number
    // wrong.
    const int line = __LINE__ + 1;
    QVLOG("coins %d of %s", 42, "Ada");
    std::string expected = std::string("game_manager_settings_test.cpp|") + __PRETTY_FUNCTION__ + ":" +
                           std::to_string(line) + ":: coins 42 of Ada";
    auto lines = logLinesWith("coins 42");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], expected);
}

TEST_F(SettingsTest, LogLineUsesOnlyTheFileNameAndKeepsLongMessages) {
    clearLog();
    // Long enough to show up a message cut to a small fixed buffer.
    std::string longText(3000, 'x');
    QVLogWrite("/some/dir/QVSomething.cpp", "void QVSomething::run(int)", 17, "%s", longText.c_str());
    // The format is applied even without arguments, so %% comes out as one %; a path without a
    // slash is kept whole.
    QVLogWrite("plain.cpp", "int main()", 3, "100%% sure");
    auto lines = logLinesWith("|");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "QVSomething.cpp|void QVSomething::run(int):17:: " + longText);
    EXPECT_EQ(lines[1], "plain.cpp|int main():3:: 100% sure");
}

}  // namespace
