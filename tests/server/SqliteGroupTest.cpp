// The SQLite writer's group commit over a real file whose size is capped (max_page_count),
// so a write partway through a group fails with SQLITE_FULL as on a full disk. Whatever
// SQLite then rolls back by itself, what the callers are told must match the file: no
// write reported failed is in it, none reported done is missing.

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <string>
#include <vector>

#include "Server/store/SqliteDb.h"
#include "Server/store/SqliteGroup.h"
#include "server/Db.h"
#include "support/TempDir.h"

using namespace qvtest;

namespace {

// One write of the group: a row `key` of `bytes` bytes, then (when `thenKey` is set) a
// second small row whatever the first did, as a rule that goes on after a failed save does.
struct Write {
    const char* key;
    int bytes;
    bool keep;
    const char* thenKey = nullptr;
};

struct GroupCase {
    const char* label;
    const char* table;  // the schema of t
    std::vector<Write> writes;
    bool fills;  // one write runs into the size cap
};

constexpr int kSmall = 16;
constexpr int kLarge = 256 * 1024;

bool insert(qvs::sql::Connection& c, const char* key, int bytes) {
    return c.prepare("INSERT INTO t (k, v) VALUES (?, zeroblob(?))").bind(1, key).bind(2, bytes).exec();
}

bool present(const std::string& path, const char* key) {
    return dbScalar(path, std::string("SELECT count(*) FROM t WHERE k = '") + key + "'") == 1;
}

}  // namespace

TEST(SqliteGroupCommit, WhatCallersAreToldMatchesTheFileWhenAWriteFillsTheDisk) {
    const char* plain = "CREATE TABLE t (k TEXT NOT NULL, v BLOB)";
    const char* keyed = "CREATE TABLE t (k TEXT PRIMARY KEY, v BLOB); CREATE INDEX t_v ON t (length(v))";
    const std::vector<GroupCase> cases = {
        {"a group that fits", plain, {{"a", kSmall, true}, {"b", kSmall, false}, {"c", kSmall, true}}, false},
        {"a full disk mid-group",
         plain,
         {{"a", kSmall, true}, {"b", kLarge, true}, {"c", kSmall, true}, {"d", kSmall, true}},
         true},
        {"a full disk mid-group, indexed",
         keyed,
         {{"a", kSmall, true}, {"b", kLarge, true}, {"c", kSmall, true}, {"d", kSmall, true}},
         true},
        {"a write that goes on after the disk filled",
         plain,
         {{"a", kSmall, true}, {"b", kLarge, true, "e"}, {"c", kSmall, true}},
         true},
        {"a refused write, then a full disk",
         plain,
         {{"a", kSmall, false}, {"b", kSmall, true}, {"c", kLarge, true}, {"d", kSmall, true}},
         true},
        {"a full disk on the first write", keyed, {{"b", kLarge, true}, {"c", kSmall, true}}, true},
    };
    for (const GroupCase& gc : cases) {
        SCOPED_TRACE(gc.label);
        TempDir dir;
        const std::string path = dir.file("group.db");
        qvs::sql::Connection c;
        std::string error;
        ASSERT_TRUE(c.open(path, true, error)) << error;
        ASSERT_TRUE(c.run("PRAGMA journal_mode = WAL"));
        ASSERT_TRUE(c.run(gc.table));
        ASSERT_TRUE(insert(c, "before", kSmall));
        // Room for the small rows on the pages there are, none for a large one.
        const std::int64_t pages = dbScalar(path, "PRAGMA page_count");
        ASSERT_GT(pages, 0);
        ASSERT_TRUE(c.run(("PRAGMA max_page_count = " + std::to_string(pages + 1)).c_str()));

        std::vector<bool> kept(gc.writes.size(), false);
        bool full = false;
        bool committed = qvs::sql::commitGroup(c, gc.writes.size(), [&](std::size_t i) {
            const Write& w = gc.writes[i];
            bool ok = insert(c, w.key, w.bytes);
            if (!ok && (sqlite3_errcode(c.raw()) & 0xff) == SQLITE_FULL) full = true;
            if (w.thenKey) ok = insert(c, w.thenKey, kSmall) && ok;
            kept[i] = ok && w.keep;
            return kept[i];
        });
        EXPECT_EQ(full, gc.fills);
        if (!gc.fills) {
            EXPECT_TRUE(committed);
        }

        // A caller is told "done" exactly when the group committed with its write kept.
        for (std::size_t i = 0; i < gc.writes.size(); ++i) {
            const Write& w = gc.writes[i];
            bool done = committed && kept[i];
            EXPECT_EQ(present(path, w.key), done) << w.key << (done ? " reported done" : " reported failed");
            if (w.thenKey) {
                EXPECT_EQ(present(path, w.thenKey), done) << w.thenKey;
            }
        }
        EXPECT_TRUE(present(path, "before"));
        EXPECT_EQ(dbText(path, "PRAGMA integrity_check"), "ok");
        // The connection is usable again: the next group starts a transaction of its own.
        ASSERT_TRUE(c.run("PRAGMA max_page_count = 1000000"));
        EXPECT_TRUE(qvs::sql::commitGroup(c, 1, [&](std::size_t) { return insert(c, "next", kSmall); }));
        EXPECT_TRUE(present(path, "next"));
    }
}
