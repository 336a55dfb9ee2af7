// Migrations on PostgreSQL run on a pooled connection, whose statement and lock time-outs
// are a request's. A process that starts while another one migrates must wait for it for
// as long as that takes, then find the schema current.

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Server/store/PgConnection.h"
#include "Server/store/PgSchema.h"
#include "server/ServerProcess.h"
#include "support/PgCluster.h"

using namespace qvs;
using qvtest::PgCluster;
using qvtest::ServerProcess;

#define ASSERT_CLUSTER(db) ASSERT_TRUE((db).started()) << (db).log()

TEST(PgSchema, AMigrationWaitsForAnotherOneWhateverTheConnectionsLockTimeOut) {
    PgCluster db;
    ASSERT_CLUSTER(db);
    // Another process, mid-migration: it holds the migrations' lock.
    pg::ConnectOptions o;
    o.conninfo = db.url();
    std::string error;
    pg::Connection other;
    ASSERT_TRUE(other.connect(o, error)) << error;
    ASSERT_TRUE(other.run("BEGIN"));
    ASSERT_TRUE(other
                    .exec("SELECT pg_advisory_xact_lock($1::bigint)",
                          pg::Params().add(static_cast<std::int64_t>(pg::kMigrationLock)))
                    .ok());

    // A connection that gives up on any lock at once.
    pg::ConnectOptions tight = o;
    tight.lockTimeoutMs = 1;
    pg::Connection c;
    ASSERT_TRUE(c.connect(tight, error)) << error;
    std::atomic<bool> done{false};
    bool migrated = false;
    std::thread t([&] {
        migrated = pg::migrate(c, error);
        done = true;
    });
    // Until the migration is seen waiting for the lock, or has given up (a bounded number
    // of looks, each a round trip to the database).
    bool waiting = false;
    for (int look = 0; look < 5000 && !waiting && !done; ++look)
        waiting = db.query("SELECT count(*) FROM pg_locks WHERE locktype = 'advisory' AND NOT granted") == "1";
    ASSERT_TRUE(other.run("ROLLBACK"));
    t.join();
    EXPECT_TRUE(waiting) << "the migration did not wait for the lock";
    ASSERT_TRUE(migrated) << error;
    EXPECT_EQ(db.query("SELECT version FROM schema_version"), std::to_string(pg::schemaVersion()));
    // Only the migration ran without the connection's time-outs.
    auto shown = c.exec("SHOW lock_timeout");
    ASSERT_EQ(shown.rows(), 1);
    EXPECT_EQ(shown.text(0, 0), "1ms");
}

TEST(ServerPostgres, TwoProcessesStartedTogetherOnANewDatabaseBothStart) {
    PgCluster db;
    ASSERT_CLUSTER(db);
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const std::string name = "fresh" + std::to_string(round);
        ASSERT_TRUE(db.createDatabase(name));
        const std::vector<std::string> args = {"--bots", "2"};
        // Both forked before either is waited for, from this thread (which outlives them).
        ServerProcess a(ServerProcess::kLater, args, db.url(name));
        ServerProcess b(ServerProcess::kLater, args, db.url(name));
        EXPECT_TRUE(a.awaitStarted()) << a.log();
        EXPECT_TRUE(b.awaitStarted()) << b.log();
        EXPECT_EQ(db.query("SELECT version FROM schema_version", nullptr, name), std::to_string(pg::schemaVersion()));
        EXPECT_EQ(db.query("SELECT count(*) FROM users WHERE bot = 1", nullptr, name), "2") << "one set of bots";
    }
}
