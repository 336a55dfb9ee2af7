// The HTTP side: keep-alive and pipelining, 100-continue, the services beside the API, the
// metrics page, JSON log lines, and a graceful stop.

#include <gtest/gtest.h>

#include <set>
#include <sstream>

#include "Protocol/Query.h"
#include "server/ServerProcess.h"

using namespace qvtest;
using protocol::EndpointId;

// One raw connection carries four requests in turn, so each reply has to be read before the next
// check. A reply left unread would be taken for the answer to a later request.
TEST(ServerHttp, KeepAlivePipeliningAndContinue) {
    ServerProcess s({"--bots", "0"});
    ASSERT_TRUE(s.started());
    RawConnection c(s.port());
    ASSERT_TRUE(c.open());
    // Two requests on one connection, the second sent before the first is answered.
    ASSERT_TRUE(c.send("GET /healthz HTTP/1.1\r\nHost: x\r\n\r\nGET /games/init?game_id=quorvix_quest HTTP/1.1\r\nHost: x\r\n\r\n"));
    // HTTP/1.1 answers pipelined requests in the order they were sent, so the first reply must be
    // the health check and the second the game's settings.
    Reply one = c.readReply();
    Reply two = c.readReply();
    EXPECT_EQ(one.status, 200);
    EXPECT_EQ(one.member("status"), "ok");
    EXPECT_EQ(two.status, 200);
    EXPECT_NE(two.body.find("interstitial_freq"), std::string::npos);
    // A POST that waits for "100 Continue" before its body.
    Account a = signInGuest(s, "Guest_000001");
    std::string body = "APIKey=" + a.key + "&facebookId=1,2,";
    ASSERT_TRUE(c.send("POST /quorvix/mathapi/api/getfacebookusers HTTP/1.1\r\nHost: x\r\nExpect: 100-continue\r\n"
                       "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n"));
    // The interim 100 is read as a reply of its own, and the final status follows in a second
    // read. The head has already announced the length, so the body sent next must be exactly that
    // many bytes.
    EXPECT_EQ(c.readReply().status, 100);
    ASSERT_TRUE(c.send(body));
    Reply users = c.readReply();
    EXPECT_EQ(users.status, 200) << users.body;
    EXPECT_EQ(users.member("msg"), "Success");
    // HTTP/1.0 without keep-alive: answered, then closed.
    ASSERT_TRUE(c.send("GET /healthz HTTP/1.0\r\n\r\n"));
    EXPECT_EQ(c.readReply().status, 200);
    // This check comes last because the connection can carry nothing more once the server has
    // closed it.
    EXPECT_TRUE(c.closedByServer());
}

TEST(ServerHttp, ServicesBesideTheApi) {
    ServerProcess s({"--bots", "0", "--interstitial-freq", "5"});
    ASSERT_TRUE(s.started());
    auto init = s.get("/games/init?game_id=quorvix_quest").json();
    // The type is asserted first because GetInt on a value that is not an integer trips a
    // RapidJSON assertion. The option's 5 must arrive as a number, not as a string.
    ASSERT_TRUE(init["result"]["interstitial_freq"].IsInt());
    EXPECT_EQ(init["result"]["interstitial_freq"].GetInt(), 5);
    EXPECT_EQ(s.get("/games/init?game_id=another_game").status, 404);

    // Pictures: PNG, 200 x 200, the same bytes for one id every time, others differ.
    const std::string q = "/picture?width=200&height=200&return_ssl_resources=0";
    Reply p1 = s.get("/123" + q), p1again = s.get("/123" + q), p2 = s.get("/124" + q);
    EXPECT_EQ(p1.status, 200);
    EXPECT_EQ(p1.headers["content-type"], "image/png");
    // The checks below read up to byte 23, so a shorter body must stop the test here. A PNG opens
    // with an 8-byte signature and a 4-byte chunk length, then has IHDR at bytes 12 to 15, the
    // width at 16 to 19 and the height at 20 to 23.
    ASSERT_GT(p1.body.size(), 24u);
    EXPECT_EQ(p1.body.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
    EXPECT_EQ(p1.body.substr(12, 4), "IHDR");
    // PNG sizes are big-endian: 200 is 00 00 00 C8, so the last of the four bytes holds it.
    // Without the cast, a signed char would compare as -56.
    EXPECT_EQ(static_cast<unsigned char>(p1.body[19]), 200u);  // width, low byte
    EXPECT_EQ(static_cast<unsigned char>(p1.body[23]), 200u);  // height
    EXPECT_EQ(p1.body, p1again.body);
    EXPECT_NE(p1.body, p2.body);
    // The path ends in /picture like the ones above, but what stands before it is not a plain id.
    EXPECT_EQ(s.get("/../etc/picture").status, 404);

    Reply share = s.get("/appsharer/index.php?appID=com.quibbix.quorvixquest&feed=FB&source=android&score=1234");
    EXPECT_EQ(share.status, 200);
    EXPECT_EQ(share.headers["content-type"], "text/html; charset=utf-8");
    EXPECT_NE(share.body.find("1234"), std::string::npos);
    // The feed and score values decode to a script tag and a bold tag. Neither may come back in
    // the page as live markup.
    Reply odd = s.get("/appsharer/index.php?appID=x&feed=%3Cscript%3E&source=y&score=%3Cb%3E");
    EXPECT_EQ(odd.body.find("<script>"), std::string::npos);
    EXPECT_EQ(odd.body.find("<b>"), std::string::npos);
    EXPECT_EQ(s.get("/nothing/here").status, 404);
}

// The totals are exact because the server process is fresh and getgames is called only here.
// Another getgames call in this test would change the 2, the 1 and the 3 expected below.
TEST(ServerHttp, MetricsCountRequestsLatenciesAndRefusals) {
    ServerProcess s({"--bots", "0"});
    ASSERT_TRUE(s.started());
    Account a = signInGuest(s, "Guest_000001");
    s.call(EndpointId::Getgames, {a.key, ""});
    s.call(EndpointId::Getgames, {a.key, ""});
    s.call(EndpointId::Getgames, {"0", ""});
    // A body of 70000 bytes is over the server's limit. The refusal has a counter of its own,
    // labelled by code and reason.
    s.request("POST", std::string(protocol::kApiPath) + "submitchallenge", std::string(70000, 'x'));
    Reply m = s.get("/metrics");
    ASSERT_EQ(m.status, 200);
    // The newline at the end of the pattern pins the whole number; without it, 2 would also match
    // 20.
    EXPECT_NE(m.body.find("quorvix_requests_total{endpoint=\"getgames\",code=\"200\"} 2\n"), std::string::npos) << m.body;
    EXPECT_NE(m.body.find("quorvix_requests_total{endpoint=\"getgames\",code=\"401\"} 1\n"), std::string::npos);
    EXPECT_NE(m.body.find("quorvix_request_errors_total{endpoint=\"getgames\"} 1\n"), std::string::npos);
    // Two accepted calls and one refused call make 3, so refused calls are timed too.
    EXPECT_NE(m.body.find("quorvix_request_duration_seconds_count{endpoint=\"getgames\"} 3\n"), std::string::npos);
    // Histogram buckets are cumulative, so the +Inf bucket must equal the count.
    EXPECT_NE(m.body.find("quorvix_request_duration_seconds_bucket{endpoint=\"getgames\",le=\"+Inf\"} 3\n"), std::string::npos);
    EXPECT_NE(m.body.find("quorvix_http_rejected_total{code=\"413\",reason=\"body too large\"} 1\n"), std::string::npos);
    EXPECT_NE(m.body.find("# TYPE quorvix_request_duration_seconds histogram"), std::string::npos);
    EXPECT_EQ(m.body.find("quorvix_db_"), std::string::npos) << "SQLite has no connection pool";
}

TEST(ServerHttp, LogLinesAreJsonAndNeverHoldAKey) {
    ServerProcess s({"--bots", "1", "--access-log"});
    ASSERT_TRUE(s.started());
    Account a = signInGuest(s, "Guest_000001");
    Account b = signInFacebook(s, "31337", "Eve Example");
    s.call(EndpointId::Getgames, {a.key, ""});
    s.call(EndpointId::SubmitchallengeNew, {a.key, "", b.userId, b.userId, "1", "4", sampleGameConfig(), "", "100", "", "1"});
    s.call(EndpointId::Getquestions, {b.key, "4", "9", "6"});
    // The server is stopped before its log is read, so that the log is complete and includes the
    // "stopped" event.
    ASSERT_EQ(s.stop(), 0) << s.log();
    std::string log = s.log();
    EXPECT_EQ(log.find(a.key), std::string::npos);
    EXPECT_EQ(log.find(b.key), std::string::npos);
    std::istringstream lines(log);
    std::string line;
    std::set<std::string> events;
    int n = 0;
    while (std::getline(lines, line)) {
        rapidjson::Document d;
        d.Parse(line.c_str());
        // This must hold before HasMember is called, which RapidJSON allows only on an object. A
        // single line that is not JSON ends the test.
        ASSERT_TRUE(d.IsObject()) << line << "\n--- log ---\n" << log;
        ASSERT_TRUE(d.HasMember("time") && d.HasMember("level") && d.HasMember("event")) << line;
        events.insert(d["event"].GetString());
        ++n;
    }
    EXPECT_GT(n, 5);
    // The events were gathered in a set, so neither their order nor their number matters, only
    // that each occurred.
    for (const char* e : {"listening", "signin", "request", "challenge_created", "stopped"}) EXPECT_TRUE(events.count(e)) << e;
}

TEST(ServerHttp, StopsGracefullyWithIdleConnectionsOpen) {
    ServerProcess s({"--bots", "0"});
    ASSERT_TRUE(s.started());
    RawConnection idle(s.port());
    ASSERT_TRUE(idle.send("GET /healthz HTTP/1.1\r\nHost: x\r\n\r\n"));
    // Reading the whole reply leaves a keep-alive connection with nothing pending, the idle state
    // that the stop has to deal with.
    ASSERT_EQ(idle.readReply().status, 200);
    EXPECT_EQ(s.stop(), 0) << s.log();
    EXPECT_TRUE(idle.closedByServer());
}
