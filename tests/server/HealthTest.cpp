// /healthz: it reads a real table and writes, so a database that still answers reads but
// refuses writes is reported, as well as one that answers nothing. In process, on SQLite (the
// PostgreSQL form is in PgServerTest; a file deleted or replaced under the server in
// StartupTest).

#include <gtest/gtest.h>

#include <string>

#include "server/Db.h"
#include "server/InProcess.h"

using namespace qvtest;
using protocol::EndpointId;

TEST(ServerHealth, ADatabaseThatReadsButNoLongerWritesIsNotHealthy) {
    InProcessServer s({"--bots", "0"});
    ASSERT_TRUE(s.started());
    Account a = signInGuest(s, "Guest_000001");
    Reply ok = s.get("/healthz");
    EXPECT_EQ(ok.status, 200) << ok.body;
    EXPECT_EQ(ok.member("status"), "ok");
    EXPECT_EQ(dbScalar(s.dbPath(), "SELECT checks FROM health_checks"), 1) << "the check wrote";

    // Another connection makes every write of the check fail; reads go on.
    dbScalar(
        s.dbPath(),
        "CREATE TRIGGER refuse_writes BEFORE UPDATE ON health_checks BEGIN SELECT RAISE(ABORT, 'writes refused'); END");
    Reply refused = s.get("/healthz");
    EXPECT_EQ(refused.status, 503) << refused.body;
    EXPECT_EQ(refused.member("status"), "storage unavailable");
    EXPECT_NE(s.log().find("db_health_write_failed"), std::string::npos) << s.log();
    EXPECT_EQ(s.call(EndpointId::Getgames, {a.key, ""}).member("msg"), "No Challenge Users") << "reads still answer";

    dbScalar(s.dbPath(), "DROP TRIGGER refuse_writes");
    EXPECT_EQ(s.get("/healthz").status, 200);
    EXPECT_EQ(dbScalar(s.dbPath(), "SELECT checks FROM health_checks"), 2) << "the refused write left nothing";
}
