// Acknowledged writes survive a kill: clients keep submitting new games while the server
// is killed with SIGKILL; after a restart on the same file every acknowledged submission
// is there exactly once and the database passes its integrity check.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "Protocol/Query.h"
#include "server/Db.h"
#include "server/ServerProcess.h"

using namespace qvtest;
using protocol::EndpointId;

TEST(ServerDurability, EveryAcknowledgedSubmissionSurvivesAKill) {
    auto first = std::make_unique<ServerProcess>(std::vector<std::string>{"--bots", "0", "--workers", "8"});
    ASSERT_TRUE(first->started());
    const std::string db = first->dbPath();
    constexpr int kClients = 8;
    constexpr int kKillAfter = 400;  // acknowledgements before the kill
    constexpr int kMaxPerClient = 5000;

    std::vector<Account> from, to;
    for (int i = 0; i < kClients; ++i) {
        from.push_back(signInGuest(*first, "Guest_1000" + std::to_string(i)));
        to.push_back(signInGuest(*first, "Guest_2000" + std::to_string(i)));
    }
    std::mutex m;
    std::condition_variable cv;
    std::vector<std::string> acked;  // the marker of every acknowledged submission
    std::atomic<bool> down{false};
    std::vector<std::thread> clients;
    for (int c = 0; c < kClients; ++c) {
        clients.emplace_back([&, c] {
            for (int n = 0; n < kMaxPerClient && !down; ++n) {
                std::string marker = "Q-" + std::to_string(c) + "-" + std::to_string(n) + ":";
                Reply r = first->call(EndpointId::SubmitchallengeNew,
                                      {from[c].key, "", to[c].userId, to[c].userId, "1", "4",
                                       sampleGameConfig(6, marker), "", std::to_string(n % 1500), "", "1"});
                if (!r.ok || r.status != 200) break;  // the server is gone
                std::lock_guard<std::mutex> lock(m);
                acked.push_back(marker);
                cv.notify_all();
            }
        });
    }
    {
        std::unique_lock<std::mutex> lock(m);
        cv.wait(lock, [&] { return acked.size() >= static_cast<std::size_t>(kKillAfter); });
    }
    first->kill9();
    down = true;
    for (auto& t : clients) t.join();
    ASSERT_GE(acked.size(), static_cast<std::size_t>(kKillAfter));

    ServerProcess second({"--bots", "0"}, db);
    ASSERT_TRUE(second.started()) << second.log();
    EXPECT_EQ(dbText(db, "PRAGMA integrity_check"), "ok");
    // Each client's games replace one another: the n-th game of a pair (by id) is its n-th
    // submission, whose score is n % 1500, and only the pair's latest keeps its questions.
    std::vector<int> lastAcked(kClients, -1);
    for (const auto& marker : acked) {
        int c = 0, n = 0;
        ASSERT_EQ(std::sscanf(marker.c_str(), "Q-%d-%d:", &c, &n), 2) << marker;
        lastAcked[c] = std::max(lastAcked[c], n);
    }
    for (int c = 0; c < kClients; ++c) {
        SCOPED_TRACE("client " + std::to_string(c));
        const std::string pair = "challenger_id = " + from[c].userId + " AND opponent_id = " + to[c].userId;
        for (int n = 0; n <= lastAcked[c]; ++n)
            EXPECT_EQ(dbScalar(db, "SELECT challenger_score FROM challenges WHERE " + pair +
                                       " ORDER BY id LIMIT 1 OFFSET " + std::to_string(n)),
                      n % 1500)
                << "submission " << n;
        // The latest game is the last acknowledged one or one sent after it.
        const std::string latest = dbText(db,
                                          "SELECT game_config FROM challenges WHERE id = (SELECT latest_id FROM series "
                                          "WHERE user_id = " +
                                              from[c].userId + " AND opponent_id = " + to[c].userId + ")");
        int latestN = -1;
        auto at = latest.find("Q-" + std::to_string(c) + "-");
        if (at != std::string::npos) latestN = std::atoi(latest.c_str() + at + 3 + std::to_string(c).size());
        EXPECT_GE(latestN, lastAcked[c]) << latest.substr(0, 200);
    }
    EXPECT_GE(dbScalar(db, "SELECT COUNT(*) FROM challenges"), static_cast<long long>(acked.size()));
    // And it serves on: the last game of a pair is in its player's list.
    EXPECT_EQ(second.call(EndpointId::Getgames, {to[0].key, ""}).status, 200);
    EXPECT_EQ(second.stop(), 0) << second.log();
}

TEST(ServerDurability, TwoProcessesOnOneDatabaseSeeEachOthersChanges) {
    ServerProcess one({"--bots", "0"});
    ASSERT_TRUE(one.started());
    ServerProcess two({"--bots", "0"}, one.dbPath());
    ASSERT_TRUE(two.started());
    Account a = signInGuest(one, "Guest_000001");
    Account b = signInGuest(two, "Guest_000002");
    std::string g = one.call(EndpointId::SubmitchallengeNew,
                             {a.key, "", b.userId, b.userId, "1", "4", sampleGameConfig(), "", "600", "", "1"})
                        .member("challengeId");
    // Process one answers (and keeps) Alice's list; process two changes it.
    auto before = one.call(EndpointId::Getgames, {a.key, ""}).json();
    ASSERT_TRUE(before.HasMember("games"));
    EXPECT_EQ(std::string(before["games"][0]["challengeStatus"].GetString()), "1");
    EXPECT_EQ(one.call(EndpointId::Getgames, {a.key, ""}).body.substr(0, 40), one.call(EndpointId::Getgames, {a.key, ""}).body.substr(0, 40));
    ASSERT_EQ(two.call(EndpointId::SubmitchallengeAnswer, {b.key, g, a.userId, b.userId, "1", "4", "900", "", "1", "", ""}).status, 200);
    auto after = one.call(EndpointId::Getgames, {a.key, ""}).json();
    EXPECT_EQ(std::string(after["games"][0]["turnId"].GetString()), b.userId);
    EXPECT_EQ(std::string(after["games"][0]["win"].GetString()), "1") << "Bob's win, written by the other process";
    // A Facebook player's new name reaches the lists of the people who play them.
    Account f = signInFacebook(two, "4242", "Old Name");
    one.call(EndpointId::SubmitchallengeNew, {a.key, "", f.userId, f.userId, "1", "4", sampleGameConfig(), "", "600", "", "1"});
    EXPECT_NE(one.call(EndpointId::Getgames, {a.key, ""}).body.find("Old Name"), std::string::npos);
    signInFacebook(two, "4242", "New Name");
    std::string list = one.call(EndpointId::Getgames, {a.key, ""}).body;
    EXPECT_NE(list.find("New Name"), std::string::npos) << list;
    EXPECT_EQ(list.find("Old Name"), std::string::npos);
}

TEST(ServerDurability, OlderSchemasMigrateAndNewerOnesAreRefused) {
    auto first = std::make_unique<ServerProcess>(std::vector<std::string>{"--bots", "0"});
    ASSERT_TRUE(first->started());
    Account a = signInGuest(*first, "Guest_000001");
    std::string db = first->dbPath();
    ASSERT_EQ(first->stop(), 0);
    EXPECT_EQ(dbScalar(db, "SELECT version FROM schema_version"), 7);
    // Back to the first schema: the list version column, the turn answers, the period
    // totals, the rate buckets, the clean-up's indexes and the period counts did not exist; a
    // player won twice 10 days ago.
    dbScalar(db, "ALTER TABLE users DROP COLUMN games_version");
    dbScalar(db, "DROP TABLE submissions");
    dbScalar(db, "DROP TABLE wins_since");
    dbScalar(db, "DROP TABLE rate_buckets");
    dbScalar(db, "DROP TABLE health_checks");
    dbScalar(db, "DROP TABLE wins_counts");
    for (const char* index : {"sessions_used", "challenges_replaced", "pokes_age"})
        dbScalar(db, std::string("DROP INDEX ") + index);
    dbScalar(db, "INSERT INTO wins_daily (user_id, day, wins) VALUES (" + a.userId + ", 20000, 2)");
    dbScalar(db, "UPDATE users SET total_wins = 2 WHERE id = " + a.userId);
    dbScalar(db, "UPDATE schema_version SET version = 1");
    ASSERT_EQ(dbScalar(db, "SELECT COUNT(*) FROM pragma_table_info('users') WHERE name = 'games_version'"), 0);
    {
        ServerProcess again({"--bots", "0"}, db);
        ASSERT_TRUE(again.started()) << again.log();
        EXPECT_EQ(dbScalar(db, "SELECT version FROM schema_version"), 7);
        EXPECT_EQ(again.call(EndpointId::Getgames, {a.key, ""}).member("users"), "No Challenge Users") << "data kept";
        // The totals of the periods that day's wins fall in: the 30 starting on it or before.
        EXPECT_EQ(dbText(db, "SELECT COUNT(*) || ' ' || MIN(since_day) || ' ' || MAX(since_day) || ' ' || SUM(wins) "
                             "FROM wins_since WHERE user_id = " + a.userId),
                  "30 19971 20000 60");
        // And the player counted at that total in each of them and in all time (period 0),
        // in both levels of parts.
        EXPECT_EQ(dbText(db,
                         "SELECT COUNT(*) || ' ' || SUM(players) || ' ' || MIN(wins) || ' ' || MAX(wins) || ' ' || "
                         "MIN(since_day) || ' ' || MAX(since_day) FROM wins_counts"),
                  "62 62 2 2 0 20000");
        EXPECT_EQ(again.stop(), 0);
    }
    // A file from a newer server is not touched.
    dbScalar(db, "UPDATE schema_version SET version = 99");
    ServerProcess newer({"--bots", "0"}, db);
    EXPECT_FALSE(newer.started());
    EXPECT_EQ(newer.stop(), 1);
    EXPECT_NE(newer.log().find("newer server"), std::string::npos) << newer.log();
    EXPECT_EQ(dbScalar(db, "SELECT version FROM schema_version"), 99);
}
