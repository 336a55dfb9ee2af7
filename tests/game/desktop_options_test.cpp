// The desktop game's command line from its one option table: what each option sets, the
// values it refuses, --help listing every row, and the README's table being that table.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Desktop/DesktopOptions.h"

namespace {

// Runs the parser as main would: the program name goes in front as argv[0], so args[0] in a test
// is the first real argument.
DesktopParse parse(std::vector<std::string> args) {
    // The insert has to come before the c_str() pointers are taken, since it can move the strings
    // and leave earlier pointers dangling. argv gets no closing null, so the count passed is the
    // only bound.
    args.insert(args.begin(), "quorvix");
    std::vector<const char*> argv;
    for (const std::string& a : args) argv.push_back(a.c_str());
    return parseDesktopOptions(static_cast<int>(argv.size()), argv.data());
}

TEST(DesktopOptions, EachOptionSetsItsField) {
    // Mixes both spellings of a value, "--data /tmp/d" and "--resources=/r", and gives --config
    // twice to show that it accumulates.
    DesktopParse p = parse({"--size", "720x1280", "--data", "/tmp/d", "--resources=/r", "--config", "gameServer=http://a",
                            "--config", "makerSite=http://m=x", "--store", "noaccount", "--social", "g.json",
                            "--shots", "/s", "--first-frame-marker", "--from-notification"});
    ASSERT_EQ(p.outcome, DesktopParse::Outcome::Run) << p.message;
    const DesktopOptions& o = p.options;
    EXPECT_EQ(o.width, 720);
    EXPECT_EQ(o.height, 1280);
    EXPECT_EQ(o.data, "/tmp/d");
    EXPECT_EQ(o.resources, "/r");
    using Pairs = std::vector<std::pair<std::string, std::string>>;
    EXPECT_EQ(o.config, (Pairs{{"gameServer", "http://a"}, {"makerSite", "http://m=x"}}));
    EXPECT_EQ(o.store, SandboxStore::Mode::NoAccount);
    EXPECT_EQ(o.social, "g.json");
    EXPECT_EQ(o.shots, "/s");
    EXPECT_TRUE(o.firstFrameMarker);
    EXPECT_TRUE(o.fromNotification);

    // An empty command line is a valid run, and these are the defaults it gets.
    DesktopParse none = parse({});
    ASSERT_EQ(none.outcome, DesktopParse::Outcome::Run);
    EXPECT_EQ(none.options.width, 540);
    EXPECT_EQ(none.options.height, 960);
    EXPECT_EQ(none.options.store, SandboxStore::Mode::Complete);
    EXPECT_TRUE(none.options.config.empty());
    EXPECT_FALSE(none.options.firstFrameMarker);
}

TEST(DesktopOptions, BadCommandLinesAreRefusedWithWhatIsWrong) {
    // says is a part of the message, not all of it; the last three cases only need the offending
    // argument to be named. "32x960" has the right shape but is still refused, so the width's
    // range is checked too.
    struct Case {
        std::vector<std::string> args;
        std::string says;
    } cases[] = {
        {{"--size", "540"}, "--size wants WxH, e.g. 540x960"},
        {{"--size", "32x960"}, "--size wants WxH, e.g. 540x960"},
        {{"--size", "540x960x2"}, "--size wants WxH, e.g. 540x960"},
        {{"--store", "maybe"}, "--store wants complete, noaccount or nonetwork"},
        {{"--config", "gameServer"}, "--config wants KEY=VALUE"},
        {{"--config", "=http://a"}, "--config wants KEY=VALUE"},
        {{"--data"}, "--data"},
        {{"--colour", "red"}, "--colour"},
        {{"extra"}, "extra"},
    };
    for (const Case& c : cases) {
        DesktopParse p = parse(c.args);
        EXPECT_EQ(p.outcome, DesktopParse::Outcome::Error) << c.args[0];
        EXPECT_NE(p.message.find(c.says), std::string::npos) << c.args[0] << ": " << p.message;
    }
}

TEST(DesktopOptions, HelpListsEveryRowOfTheTable) {
    for (const char* flag : {"--help", "-h"}) {
        DesktopParse p = parse({flag});
        ASSERT_EQ(p.outcome, DesktopParse::Outcome::Help);
        // Walks the live table, so a new row is covered here without touching the test.
        for (const DesktopOptionRow& row : desktopOptionTable()) {
            EXPECT_NE(p.message.find(row.name), std::string::npos) << row.name;
            EXPECT_EQ(p.message.find('`'), std::string::npos);  // plain text, not Markdown
        }
        EXPECT_NE(p.message.find("complete|noaccount|nonetwork"), std::string::npos) << p.message;
    }
}

TEST(DesktopOptions, TheReadmeTableIsTheOptionTable) {
    // Goes from this source file's directory up to the root, so a relative __FILE__ only resolves
    // from the directory the compiler ran in.
    const std::filesystem::path readme = std::filesystem::path(__FILE__).parent_path() / "../../README.md";
    std::ifstream in(readme);
    ASSERT_TRUE(in) << readme;
    std::stringstream text;
    text << in.rdbuf();
    const std::string table = desktopOptionsMarkdown();
    // An exact match, spacing and line breaks included: after a table change, paste the text
    // printed on failure into the README.
    EXPECT_NE(text.str().find(table), std::string::npos) << "README.md should hold, as it is:\n" << table;
}

}  // namespace
