/*
 * Checks that the key-value store keeps typed values, writes them to its JSON file on flush() and
 * loads them again after a restart, also when that file is damaged. The store and FileUtils are
 * shared objects, so the fixture points them at a temporary directory of its own and resets both
 * afterwards. A restart is played by reset(), which drops what is in memory, so a test that wants
 * values back must set, flush, reload and then read. Log lines are collected, as their number
 * shows whether a load found something to complain about.
 */
#include <gtest/gtest.h>
#include <rapidjson/document.h>
#include <sys/stat.h>

#include <climits>
#include <fstream>
#include <sstream>

#include "base/Log.h"
#include "services/FileUtils.h"
#include "services/KeyValueStore.h"
#include "support/TempDir.h"

using kite::FileUtils;
using kite::KeyValueStore;

namespace {

class KeyValueStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        FileUtils::get()->reset();
        // Set before the store is reset, so that its first read looks in this test's directory.
        FileUtils::get()->setWritablePath(tmp.path());
        kv = KeyValueStore::get();
        kv->reset();
        kite::setLogSink([this](const std::string& l) { logs.push_back(l); });
    }
    void TearDown() override {
        // The sink holds a pointer to this fixture, so it must be gone before the fixture is.
        kite::setLogSink(nullptr);
        kv->reset();
        FileUtils::get()->reset();
    }
    std::string file() const { return tmp.file(KeyValueStore::kFileName); }
    // Simulates a restart: the next read loads from disk.
    void reload() { kv->reset(); }

    qvtest::TempDir tmp;
    KeyValueStore* kv = nullptr;
    std::vector<std::string> logs;
};

TEST_F(KeyValueStoreTest, MissingKeysReadAsDefaults) {
    EXPECT_FALSE(kv->getBool("nope"));
    EXPECT_TRUE(kv->getBool("nope", true));
    EXPECT_EQ(kv->getInt("nope"), 0);
    EXPECT_EQ(kv->getInt("nope", 7), 7);
    EXPECT_EQ(kv->getString("nope"), "");
    EXPECT_EQ(kv->getString("nope", "dflt"), "dflt");
    EXPECT_FALSE(kv->has("nope"));
    // Reading never creates the file.
    EXPECT_TRUE(kv->flush());
    // The flush above succeeds but has no change to save, so it writes no file.
    EXPECT_FALSE(FileUtils::exists(file()));
}

TEST_F(KeyValueStoreTest, TypedValuesSurviveARestart) {
    std::string odd("nul\0inside \"quoted\" \\ \n\t \xc3\xa9 \xf0\x9f\x98\x80", 30);
    kv->setBool("isSoundOn", true);
    kv->setBool("isMusicOn", false);
    kv->setInt("interstitial_freq", 3);
    kv->setInt("neg", -42);
    kv->setInt("max", INT_MAX);
    kv->setInt("min", INT_MIN);
    kv->setString("userId", "0");
    kv->setString("APIKey", "");
    kv->setString("odd", odd);
    kv->setString("", "empty key");
    ASSERT_TRUE(kv->flush());

    reload();
    EXPECT_TRUE(kv->getBool("isSoundOn"));
    // The fallback is the opposite of the stored value, so a lost key would read as true and fail
    // here.
    EXPECT_FALSE(kv->getBool("isMusicOn", true));
    EXPECT_EQ(kv->getInt("interstitial_freq", 1), 3);
    EXPECT_EQ(kv->getInt("neg"), -42);
    EXPECT_EQ(kv->getInt("max"), INT_MAX);
    EXPECT_EQ(kv->getInt("min"), INT_MIN);
    EXPECT_EQ(kv->getString("userId"), "0");
    EXPECT_TRUE(kv->has("APIKey"));
    // An empty string is a stored value, not a missing one, so the fallback is not used.
    EXPECT_EQ(kv->getString("APIKey", "dflt"), "");
    // Compares the bytes after the embedded NUL too; treating the value as a C string would cut it
    // to "nul".
    EXPECT_EQ(kv->getString("odd"), odd);
    EXPECT_EQ(kv->getString(""), "empty key");

    // Overwrite and remove, then restart again.
    kv->setInt("interstitial_freq", 5);
    kv->remove("userId");
    ASSERT_TRUE(kv->flush());
    reload();
    EXPECT_EQ(kv->getInt("interstitial_freq"), 5);
    EXPECT_FALSE(kv->has("userId"));
    // Neither of the two loads found anything to report.
    EXPECT_TRUE(logs.empty());
}

TEST_F(KeyValueStoreTest, UnflushedChangesAreLostOnRestart) {
    kv->setInt("a", 1);
    ASSERT_TRUE(kv->flush());
    // The file still has a = 1 from the flush. This change and the new key b exist only in memory,
    // and the reload drops them.
    kv->setInt("a", 2);
    kv->setInt("b", 3);
    reload();
    EXPECT_EQ(kv->getInt("a"), 1);
    EXPECT_FALSE(kv->has("b"));
}

TEST_F(KeyValueStoreTest, FileIsPrivateJson) {
    kv->setString("APIKey", "secret");
    kv->setInt("coins", 12);
    ASSERT_TRUE(kv->flush());
    struct stat st{};
    ASSERT_EQ(stat(file().c_str(), &st), 0);
    // The mask removes the file type bits, leaving read and write for the owner and nothing for
    // others.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    rapidjson::Document doc;
    std::string text = qvtest::readWholeFile(file());
    doc.Parse(text.c_str());
    ASSERT_FALSE(doc.HasParseError());
    ASSERT_TRUE(doc.IsObject());
    EXPECT_STREQ(doc["APIKey"].GetString(), "secret");
    EXPECT_EQ(doc["coins"].GetInt(), 12);
}

TEST_F(KeyValueStoreTest, ValuesConvertBetweenTypes) {
    // Expected readings of one stored value under each getter. The fallbacks are true, -1 and "d",
    // so asBool true or asInt -1 can also mean that the value did not convert. For example,
    // "false" reads as the bool false but gives -1 as an int.
    struct Case {
        const char* what;
        void (*set)(KeyValueStore*);
        bool asBool;
        int asInt;
        std::string asString;
    } cases[] = {
        {"bool true", [](KeyValueStore* k) { k->setBool("k", true); }, true, 1, "true"},
        {"bool false", [](KeyValueStore* k) { k->setBool("k", false); }, false, 0, "false"},
        {"int 0", [](KeyValueStore* k) { k->setInt("k", 0); }, false, 0, "0"},
        {"int -5", [](KeyValueStore* k) { k->setInt("k", -5); }, true, -5, "-5"},
        {"string 17", [](KeyValueStore* k) { k->setString("k", "17"); }, true, 17, "17"},
        {"string 0", [](KeyValueStore* k) { k->setString("k", "0"); }, false, 0, "0"},
        {"string true", [](KeyValueStore* k) { k->setString("k", "true"); }, true, -1, "true"},
        {"string false", [](KeyValueStore* k) { k->setString("k", "false"); }, false, -1, "false"},
        // Not a number and not a bool: both read as the caller's default (-1 / true below).
        {"string abc", [](KeyValueStore* k) { k->setString("k", "abc"); }, true, -1, "abc"},
        {"string 12x", [](KeyValueStore* k) { k->setString("k", "12x"); }, true, -1, "12x"},
        {"string too big", [](KeyValueStore* k) { k->setString("k", "99999999999"); }, true, -1, "99999999999"},
        {"string empty", [](KeyValueStore* k) { k->setString("k", ""); }, true, -1, ""},
    };
    for (const auto& c : cases) {
        // Drops the value of the previous case from memory; set() then overwrites the same key
        // "k".
        kv->reset();
        c.set(kv);
        for (int pass = 0; pass < 2; ++pass) {  // in memory, then from the file
            EXPECT_EQ(kv->getBool("k", true), c.asBool) << c.what << " pass " << pass;
            EXPECT_EQ(kv->getInt("k", -1), c.asInt) << c.what << " pass " << pass;
            EXPECT_EQ(kv->getString("k", "d"), c.asString) << c.what << " pass " << pass;
            // Ends the first pass by moving the value through the file, so the second pass checks
            // that no conversion changes on the way.
            ASSERT_TRUE(kv->flush());
            reload();
        }
    }
}

TEST_F(KeyValueStoreTest, DamagedFilesAreMovedAsideAndTheStoreStartsEmpty) {
    struct Case { const char* what; std::string contents; } cases[] = {
        {"truncated", "{\"isSoundOn\": true, \"coi"},
        {"empty", ""},
        {"garbage", std::string("\x00\xff\xfe junk", 8)},
        {"array root", "[1, 2, 3]"},
        {"trailing data", "{\"a\": 1} {\"b\": 2}"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears what the previous case left, since the directory entries are counted below.
        for (const auto& n : qvtest::listDirectory(tmp.path())) std::remove(tmp.file(n).c_str());
        {
            std::ofstream f(file(), std::ios::binary);
            // Binary mode and a std::string with its own length keep the NUL in the garbage case.
            f << c.contents;
        }
        logs.clear();
        reload();
        // This first read triggers the load. In the truncated case the key is there to see in the
        // text, but nothing is taken from a file that does not parse as a whole.
        EXPECT_FALSE(kv->has("isSoundOn"));
        EXPECT_EQ(kv->getInt("a", 9), 9);
        // Two reads, one line: the damaged file is met once, and the store then carries on from
        // empty.
        EXPECT_EQ(logs.size(), 1u);
        auto names = qvtest::listDirectory(tmp.path());
        // One entry means the file was renamed, not copied.
        ASSERT_EQ(names.size(), 1u);
        // A result of 0 from rfind() with start 0 means that the name begins with this prefix.
        EXPECT_EQ(names[0].rfind(std::string(KeyValueStore::kFileName) + ".damaged-", 0), 0u) << names[0];
        EXPECT_EQ(qvtest::readWholeFile(tmp.file(names[0])), c.contents);

        // The store works normally afterwards and leaves the damaged copy alone.
        kv->setInt("a", 4);
        ASSERT_TRUE(kv->flush());
        reload();
        EXPECT_EQ(kv->getInt("a"), 4);
        // The new store file and the damaged copy.
        EXPECT_EQ(qvtest::listDirectory(tmp.path()).size(), 2u);
    }
}

TEST_F(KeyValueStoreTest, ValuesOfUnknownTypesAreSkipped) {
    {
        std::ofstream f(file());
        // Only "ok" and "s" have types the store keeps. 5000000000 is a whole number but above
        // INT_MAX, 2147483647, so it is skipped like the fraction.
        f << R"({"ok": 5, "f": 1.5, "n": null, "arr": [1], "obj": {}, "big": 5000000000, "s": "x"})";
    }
    EXPECT_EQ(kv->getInt("ok"), 5);
    EXPECT_EQ(kv->getString("s"), "x");
    for (const char* k : {"f", "n", "arr", "obj", "big"}) EXPECT_FALSE(kv->has(k)) << k;
    // Five values are skipped, but the load reports them in a single line.
    EXPECT_EQ(logs.size(), 1u);
}

TEST_F(KeyValueStoreTest, FlushFailsWhenTheDirectoryIsNotWritable) {
    // A file where the writable directory should be: nothing can be created inside it.
    std::string blocker = tmp.file("blocked");
    // The temporary stream closes at the end of this statement, so the file exists before the path
    // is set.
    std::ofstream(blocker) << "x";
    FileUtils::get()->setWritablePath(blocker);
    // Starts the store afresh after the path change.
    kv->reset();
    kv->setInt("a", 1);
    EXPECT_FALSE(kv->flush());
    EXPECT_EQ(kv->getInt("a"), 1);  // still in memory
    // A later flush to a working directory succeeds once the store is pointed there.
    FileUtils::get()->setWritablePath(tmp.path());
    // Also drops the a = 1 that could not be saved, so the last flush has only a = 2 to write.
    kv->reset();
    kv->setInt("a", 2);
    EXPECT_TRUE(kv->flush());
}

}  // namespace
