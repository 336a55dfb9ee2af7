// The PostgreSQL layer of the store against a real PostgreSQL started for each test: the
// migrations against SQLite's, the time-outs each session runs with, a row held by another
// session, a serialization conflict run again, and the database going away and coming back.

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "Server/store/PgConnection.h"
#include "Server/store/PgPool.h"
#include "Server/store/PgSchema.h"
#include "Server/store/SqliteSchema.h"
#include "Server/store/Store.h"
#include "server/Db.h"
#include "support/PgCluster.h"
#include "support/TempDir.h"

namespace {

using namespace qvs;
using qvtest::PgCluster;

pg::PoolOptions poolOptions(const PgCluster& db, std::atomic<std::int64_t>* clock = nullptr) {
    pg::PoolOptions o;
    o.connect.conninfo = db.url();
    o.connect.connectTimeoutS = 2;
    o.connect.lockTimeoutMs = 300;
    o.connect.statementTimeoutMs = 4000;
    o.connect.idleInTransactionTimeoutMs = 7000;
    o.size = 3;
    if (clock) o.nowMs = [clock] { return clock->load(); };
    return o;
}

#define ASSERT_CLUSTER(db) ASSERT_TRUE((db).started()) << (db).log()

std::int64_t scalar(pg::Pool& pool, const char* sql) {
    std::int64_t v = -1;
    pool.read([&](pg::Connection& c) {
        auto r = c.exec(sql);
        if (r.rows() == 1) v = r.integer(0, 0);
        return r.ok();
    });
    return v;
}

TEST(PgSchema, MigratesToTheSameTablesColumnsAndIndexesAsSqlite) {
    PgCluster db;
    ASSERT_CLUSTER(db);
    pg::Pool pool(poolOptions(db));
    // Two processes starting at once: the advisory lock lets one migrate, the other then
    // finds the schema current.
    std::string e1, e2;
    bool ok1 = false, ok2 = false;
    std::thread other([&] {
        auto c = pool.acquire();
        ok2 = c && pg::migrate(*c, e2);
    });
    {
        auto c = pool.acquire();
        ok1 = c && pg::migrate(*c, e1);
    }
    other.join();
    ASSERT_TRUE(ok1) << e1;
    ASSERT_TRUE(ok2) << e2;
    EXPECT_EQ(scalar(pool, "SELECT version FROM schema_version"), pg::schemaVersion());
    EXPECT_EQ(scalar(pool, "SELECT count(*) FROM schema_version"), 1);
    EXPECT_EQ(pg::schemaVersion(), sql::schemaVersion());

    qvtest::TempDir dir;
    StoreOptions so;
    so.path = dir.file("q.db");
    std::string error;
    ASSERT_TRUE(openSqliteStore(so, error)) << error;
    std::string sqliteColumns = qvtest::dbText(
        so.path,
        "SELECT group_concat(c, ',') FROM (SELECT m.name || '.' || p.name AS c FROM sqlite_master m, "
        "pragma_table_info(m.name) p WHERE m.type = 'table' ORDER BY m.name, p.cid)");
    std::string sqliteIndexes = qvtest::dbText(
        so.path,
        "SELECT group_concat(name, ',') FROM (SELECT name FROM sqlite_master WHERE type = 'index' "
        "AND name NOT LIKE 'sqlite_%' ORDER BY name)");
    std::string pgColumns = db.query(
        "SELECT string_agg(table_name || '.' || column_name, ',' ORDER BY table_name, ordinal_position) "
        "FROM information_schema.columns WHERE table_schema = 'public'");
    std::string pgIndexes = db.query(
        "SELECT string_agg(indexname, ',' ORDER BY indexname) FROM pg_indexes WHERE schemaname = 'public' "
        "AND indexname NOT LIKE '%\\_pkey' AND indexname NOT LIKE '%\\_key'");
    EXPECT_FALSE(sqliteColumns.empty());
    EXPECT_EQ(pgColumns, sqliteColumns);
    EXPECT_EQ(pgIndexes, sqliteIndexes);

    // A database from a newer program is refused, not downgraded.
    db.query("UPDATE schema_version SET version = version + 1");
    auto c = pool.acquire();
    ASSERT_TRUE(c);
    std::string error2;
    EXPECT_FALSE(pg::migrate(*c, error2));
    EXPECT_NE(error2.find("newer"), std::string::npos) << error2;
}

TEST(PgPool, SessionsRunWithTheirTimeOutsAndParametersAreNeverSql) {
    PgCluster db;
    ASSERT_CLUSTER(db);
    pg::Pool pool(poolOptions(db));
    std::string timeouts, attrs, app;
    std::string hostile = "x'); DROP TABLE t; --";
    std::string back;
    bool nullBack = false;
    ASSERT_TRUE(pool.read([&](pg::Connection& c) {
        auto r = c.exec(
            "SELECT current_setting('statement_timeout') || ',' || current_setting('lock_timeout') || ',' || "
            "current_setting('idle_in_transaction_session_timeout'), current_setting('application_name'), "
            "$1::text, $2::bigint IS NULL",
            pg::Params().add(hostile).addNull());
        if (r.rows() != 1) return false;
        timeouts = r.text(0, 0);
        app = r.text(0, 1);
        back = r.text(0, 2);
        nullBack = r.text(0, 3) == "t";
        auto ro = c.exec("SELECT pg_is_in_recovery()");
        attrs = ro.text(0, 0);
        return true;
    }));
    EXPECT_EQ(timeouts, "4s,300ms,7s");
    EXPECT_EQ(app, "quorvix_server");
    EXPECT_EQ(back, hostile);
    EXPECT_TRUE(nullBack);
    EXPECT_EQ(attrs, "f");
    // The same statement again is the one prepared: one round trip per execution.
    auto before = pool.stats().roundTrips;
    for (int i = 0; i < 3; ++i) EXPECT_EQ(scalar(pool, "SELECT 41 + 1"), 42);
    auto after = pool.stats().roundTrips;
    EXPECT_LE(after - before, 4u);  // three executions and at most one prepare
}

TEST(PgPool, ARowHeldByAnotherSessionFailsWithinTheLockTimeOut) {
    PgCluster db;
    ASSERT_CLUSTER(db);
    pg::Pool pool(poolOptions(db));
    db.query("CREATE TABLE t (id BIGINT PRIMARY KEY, v BIGINT NOT NULL); INSERT INTO t VALUES (1, 0)");
    // Another session (not of the pool) holds the row in an open transaction.
    pg::Connection holder;
    std::string error;
    ASSERT_TRUE(holder.connect(poolOptions(db).connect, error)) << error;
    ASSERT_TRUE(holder.run("BEGIN"));
    ASSERT_TRUE(holder.exec("SELECT v FROM t WHERE id = 1 FOR UPDATE").ok());

    pg::Error seen = pg::Error::None;
    auto outcome = pool.transact([&](pg::Connection& c) {
        auto r = c.exec("SELECT v FROM t WHERE id = $1 FOR UPDATE", pg::Params().add(1));
        seen = c.lastError();
        return r.ok();
    });
    EXPECT_EQ(outcome, pg::Outcome::Failed);
    EXPECT_EQ(seen, pg::Error::LockTimeout);
    // The pool's connection is still good; once the row is free the same work commits.
    ASSERT_TRUE(holder.run("ROLLBACK"));
    outcome = pool.transact([&](pg::Connection& c) {
        return c.exec("SELECT v FROM t WHERE id = $1 FOR UPDATE", pg::Params().add(1)).ok() &&
               c.exec("UPDATE t SET v = v + 1 WHERE id = $1", pg::Params().add(1)).affected() == 1;
    });
    EXPECT_EQ(outcome, pg::Outcome::Committed);
    EXPECT_EQ(db.query("SELECT v FROM t"), "1");
    EXPECT_EQ(pool.stats().dropped, 0u);
}

TEST(PgPool, ASerializationFailureRunsTheTransactionAgainAndDeclinedWorkWritesNothing) {
    PgCluster db;
    ASSERT_CLUSTER(db);
    pg::Pool pool(poolOptions(db));
    db.query("CREATE TABLE t (id BIGINT PRIMARY KEY, v BIGINT NOT NULL); INSERT INTO t VALUES (1, 0)");
    pg::Connection other;
    std::string error;
    ASSERT_TRUE(other.connect(poolOptions(db).connect, error)) << error;

    int runs = 0;
    auto outcome = pool.transact(
        [&](pg::Connection& c) {
            ++runs;
            auto r = c.exec("SELECT v FROM t WHERE id = 1");  // the snapshot is taken here
            if (runs == 1) other.exec("UPDATE t SET v = v + 10 WHERE id = 1");  // committed meanwhile
            return r.ok() && c.exec("UPDATE t SET v = $1 WHERE id = 1", pg::Params().add(r.integer(0, 0) + 1)).ok();
        },
        pg::Isolation::Serializable);
    EXPECT_EQ(outcome, pg::Outcome::Committed);
    EXPECT_EQ(runs, 2);
    EXPECT_EQ(pool.stats().retries, 1u);
    EXPECT_EQ(db.query("SELECT v FROM t"), "11");  // neither update lost

    outcome = pool.transact([&](pg::Connection& c) {
        c.exec("UPDATE t SET v = 99 WHERE id = 1");
        return false;  // a rule said no after a write
    });
    EXPECT_EQ(outcome, pg::Outcome::Declined);
    EXPECT_EQ(db.query("SELECT v FROM t"), "11");
}

TEST(PgPool, TheDatabaseGoingAwayFailsRequestsAtOnceAndTheyWorkAgainOnceItIsBack) {
    PgCluster db;
    ASSERT_CLUSTER(db);
    std::atomic<std::int64_t> clock{1000};
    pg::Pool pool(poolOptions(db, &clock));
    db.query("CREATE TABLE t (id BIGINT PRIMARY KEY)");
    auto insert = [&](int id) {
        return pool.transact(
            [&](pg::Connection& c) { return c.exec("INSERT INTO t VALUES ($1)", pg::Params().add(id)).ok(); });
    };
    // Three connections in the pool, all of them idle and soon dead.
    {
        auto a = pool.acquire(), b = pool.acquire(), c = pool.acquire();
        ASSERT_TRUE(a && b && c);
        EXPECT_EQ(pool.stats().inUse, 3);
    }
    ASSERT_EQ(insert(1), pg::Outcome::Committed);
    EXPECT_EQ(pool.stats().reconnects, 0u) << "first connects are no reconnects";
    ASSERT_TRUE(db.stop("fast"));

    EXPECT_EQ(insert(2), pg::Outcome::Failed);
    auto s = pool.stats();
    // The dead connection and its idle siblings are gone together; one connect was tried.
    EXPECT_EQ(s.open, 0);
    EXPECT_EQ(s.inUse, 0);
    EXPECT_EQ(s.dropped, 3u);
    EXPECT_EQ(s.connectFailures, 1u);
    // Within the back-off nothing tries to connect: requests fail at once.
    for (int i = 0; i < 5; ++i) EXPECT_EQ(insert(3), pg::Outcome::Failed);
    EXPECT_EQ(pool.stats().connectFailures, 1u);
    clock += 50;  // the first back-off has passed: one more attempt, then twice as long
    EXPECT_EQ(insert(3), pg::Outcome::Failed);
    EXPECT_EQ(pool.stats().connectFailures, 2u);
    clock += 99;
    EXPECT_EQ(insert(3), pg::Outcome::Failed);
    EXPECT_EQ(pool.stats().connectFailures, 2u);

    ASSERT_TRUE(db.start()) << db.log();
    clock += 1;
    EXPECT_EQ(insert(4), pg::Outcome::Committed);
    EXPECT_EQ(insert(5), pg::Outcome::Committed);
    EXPECT_EQ(db.query("SELECT string_agg(id::text, ',' ORDER BY id) FROM t"), "1,4,5");
    // One connection made again (the second insert reused it), and the pool idle.
    s = pool.stats();
    EXPECT_EQ(s.reconnects, 1u);
    EXPECT_EQ(s.connects, 4u);
    EXPECT_EQ(s.open, 1);
    EXPECT_EQ(s.inUse, 0);
}

TEST(PgPool, ARequestThatFindsEveryConnectionInUseWaitsAndIsCounted) {
    PgCluster db;
    ASSERT_CLUSTER(db);
    auto o = poolOptions(db);
    o.size = 2;
    o.acquireWaitMs = 0;  // the wait gives up at once: nothing here would free a connection
    pg::Pool pool(o);
    auto a = pool.acquire(), b = pool.acquire();
    ASSERT_TRUE(a && b);
    auto s = pool.stats();
    EXPECT_EQ(s.size, 2);
    EXPECT_EQ(s.open, 2);
    EXPECT_EQ(s.inUse, 2);
    EXPECT_EQ(s.waits, 0u);
    std::string why;
    EXPECT_FALSE(pool.acquire(&why));
    EXPECT_EQ(why, "every database connection is busy");
    s = pool.stats();
    EXPECT_EQ(s.waits, 1u);
    EXPECT_EQ(s.waitTimeouts, 1u);
    EXPECT_EQ(s.open, 2) << "no connection past the size";
    { auto released = std::move(b); }
    auto c = pool.acquire();
    ASSERT_TRUE(c);
    s = pool.stats();
    EXPECT_EQ(s.waits, 1u) << "an idle connection is taken without waiting";
    EXPECT_EQ(s.inUse, 2);
    EXPECT_EQ(s.connects, 2u);
    EXPECT_EQ(s.reconnects, 0u);
}

TEST(PgPool, AMultiHostStringFindsTheWritablePrimaryAfterAStandbyIsPromoted) {
    PgCluster primary;
    ASSERT_CLUSTER(primary);
    auto standby = primary.makeSynchronousStandby();
    ASSERT_TRUE(standby) << primary.log();
    primary.query("CREATE TABLE t (id BIGINT PRIMARY KEY)");
    std::atomic<std::int64_t> clock{1000};
    auto o = poolOptions(primary, &clock);
    // The standby is named first: only the primary accepts a read-write session.
    o.connect.conninfo = "postgresql://postgres@127.0.0.1:" + std::to_string(standby->port()) + ",127.0.0.1:" +
                         std::to_string(primary.port()) + "/postgres?target_session_attrs=read-write";
    pg::Pool pool(o);
    auto insert = [&](int id) {
        return pool.transact(
            [&](pg::Connection& c) { return c.exec("INSERT INTO t VALUES ($1)", pg::Params().add(id)).ok(); });
    };
    ASSERT_EQ(insert(1), pg::Outcome::Committed);
    // Synchronous: what the primary acknowledged is on the standby already.
    EXPECT_EQ(standby->query("SELECT count(*) FROM t"), "1");

    ASSERT_TRUE(primary.kill9());
    EXPECT_EQ(insert(2), pg::Outcome::Failed);
    ASSERT_TRUE(standby->promote()) << standby->log();
    clock += 10000;
    EXPECT_EQ(insert(3), pg::Outcome::Committed);
    EXPECT_EQ(standby->query("SELECT string_agg(id::text, ',' ORDER BY id) FROM t"), "1,3");
}

}  // namespace
