// The scripted transport on its own: what it records, which answer a request gets, when
// answers arrive (the next frame, or when released), and what installing it does to the
// client.

#include <gtest/gtest.h>

#include <functional>

#include "backends/scripted/ScriptedTransport.h"
#include "base/Log.h"
#include "core/Director.h"
#include "services/HttpClient.h"
#include "services/HttpTestSupport.h"
#include "support/Harness.h"

using httptest::Answer;
using httptest::Receiver;
using httptest::send;
using kite::HttpClient;
using kite::HttpRequest;
using kite::ScriptedAnswer;
using kite::ScriptedTransport;

namespace {

// Installs a scripted transport in the shared client for each test and takes it out afterwards. No
// network or thread is involved: a test sends, then runs a delivery pass or a frame, and reads
// what the receiver collected.
class ScriptedTransportTest : public ::testing::Test {
protected:
    void SetUp() override {
        kite::setLogSink([](const std::string&) {});
        http.install();
        receiver = new Receiver();
    }
    void TearDown() override {
        http.uninstall();
        // Uninstalling makes the client drop its pending requests, and draining the pool drops the
        // autoreleased references. Only then does the receiver's own reference go, so a count
        // other than 0 below means something still holds a receiver.
        kite::drainAutoreleasePool();
        receiver->release();
        kite::setLogSink(nullptr);
        EXPECT_EQ(Receiver::alive, 0);
    }
    // The answer one GET to url gets, delivered by one pass.
    Answer fetch(const std::string& url) {
        // Counting from here lets a test call fetch() repeatedly and after other sends.
        std::size_t before = receiver->answers.size();
        send(receiver, url);
        HttpClient::get()->dispatchResponses();
        // Exactly one new answer is accepted. If an earlier request were still waiting, the same
        // pass would deliver it too, the count would rise by two and back() could be the wrong
        // answer.
        if (receiver->answers.size() != before + 1) {
            ADD_FAILURE() << "no answer for " << url;
            // A default Answer has ok false and code 0, unlike the -1 that a failed transfer
            // reports, so the two cases can be told apart.
            return {};
        }
        return receiver->answers.back();
    }
    // Answers in the order of delivery. A failed transfer without a body shows up as an empty
    // string, so positions still line up with the requests.
    std::vector<std::string> bodies() const {
        std::vector<std::string> out;
        for (const Answer& a : receiver->answers) out.push_back(a.body);
        return out;
    }

    ScriptedTransport http;
    Receiver* receiver = nullptr;
};

TEST_F(ScriptedTransportTest, RecordsEveryRequestByteExactInTheOrderSent) {
    const std::string binary("APIKey=k&gameConfig=[{\"q\":\"1+1\"}]&raw=\x01\x00\xff\n", 39);
    // Mixes an escaped space, raw UTF-8 bytes and an empty last parameter. The recorded address
    // must equal this text, so the transport may neither escape nor unescape it.
    const std::string odd = "http://game.test/api/getgames?APIKey=a%20b&name=\xc3\xa9&challengeId=";
    // The expected method and body stand apart from the sent ones because they can differ: the GET
    // with the body "not sent" is expected back with an empty body.
    struct Case {
        HttpRequest::Method method;
        std::string url, body, tag;
        std::vector<std::string> headers;
        std::string expectMethod, expectBody;
    } cases[] = {
        {HttpRequest::Method::Get, odd, "", "GET test2", {}, "GET", ""},
        {HttpRequest::Method::Post, "http://game.test/api/submitchallenge", binary, "7", {"X-A: 1", "X-B: 2"}, "POST",
         binary},
        {HttpRequest::Method::Post, "http://game.test/api/submitchallenge?APIKey=k", "", "", {}, "POST", ""},
        // A GET sends no body, so none is recorded.
        {HttpRequest::Method::Get, "http://game.test/api/signin", "not sent", "tag?q=1", {}, "GET", ""},
        {HttpRequest::Method::Get, "", "", "", {}, "GET", ""},
    };
    // No delivery pass follows before the record is read, so requests must be recorded when sent
    // and not when answered.
    for (const auto& c : cases) send(receiver, c.url, c.method, c.body, c.tag, c.headers);

    const auto& recorded = http.requests();
    ASSERT_EQ(recorded.size(), std::size(cases));
    for (std::size_t i = 0; i < recorded.size(); ++i) {
        SCOPED_TRACE(i);
        // Numbers start at 0 and follow the order of sending. They are also the handles that
        // release() and held() use.
        EXPECT_EQ(recorded[i].number, i);
        EXPECT_EQ(recorded[i].method, cases[i].expectMethod);
        EXPECT_EQ(recorded[i].url, cases[i].url);
        EXPECT_EQ(recorded[i].body.size(), cases[i].expectBody.size());
        EXPECT_TRUE(recorded[i].body == cases[i].expectBody);
        EXPECT_EQ(recorded[i].tag, cases[i].tag);
        EXPECT_EQ(recorded[i].headers, cases[i].headers);
    }
    EXPECT_EQ(http.lastRequest().url, cases[4].url);
    EXPECT_EQ(http.lastRequest().number, 4u);

    // clear() forgets the record; numbering goes on, so held answers keep their numbers.
    http.clear();
    EXPECT_TRUE(http.requests().empty());
    // With an empty record, lastRequest() still returns a request, one with blank fields.
    EXPECT_EQ(http.lastRequest().method, "");
    send(receiver, "http://game.test/again");
    ASSERT_EQ(http.requests().size(), 1u);
    // The five earlier requests had numbers 0 to 4, so this one is 5, although it is the only one
    // in the record. From clear() on, a request's number is no longer its index in requests().
    EXPECT_EQ(http.lastRequest().number, std::size(cases));
}

TEST_F(ScriptedTransportTest, AnswersArriveAtTheNextFrameAndNotBefore) {
    qvtest::Harness h({768, 1024});
    http.on("/ping", {200, "pong"});
    std::vector<std::pair<std::string, std::uint64_t>> log;  // (what, frame)
    // Copies what and then into the callback, because both parameters are gone when it runs a
    // frame later. The log and the harness are taken by reference, as they live until the end of
    // the test.
    auto sendFn = [&](const std::string& what, std::function<void()> then) {
        HttpRequest* r = HttpRequest::create();
        r->setUrl("http://game.test/ping");
        r->setResponseCallback([&, what, then](kite::HttpResponse*) {
            log.emplace_back(what, h.director()->getTotalFrames());
            if (then) then();
        });
        HttpClient::get()->send(r);
    };
    // The second request is sent by the first one's handler: it waits for the frame after.
    sendFn("first", [&] { sendFn("second", nullptr); });
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(http.readyCount(), 1u);
    EXPECT_TRUE(HttpClient::get()->waitForAnswers(1, 60000));  // ready now: returns at once
    EXPECT_FALSE(HttpClient::get()->waitForAnswers(2, 60000));  // never waits for more

    // Worked through: with the counter at f, the first frame delivers "first" at f + 1. Its
    // handler sends "second", which is ready at once but stays out of the pass under way, so it
    // arrives at f + 2.
    std::uint64_t f = h.director()->getTotalFrames();
    h.advance(1);
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0], std::make_pair(std::string("first"), f + 1));
    // The one pending request is "second", sent during the frame that just ran.
    EXPECT_EQ(HttpClient::get()->pendingCount(), 1u);
    h.advance(1);
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[1], std::make_pair(std::string("second"), f + 2));
    h.advance(5);
    EXPECT_EQ(log.size(), 2u);
    EXPECT_EQ(HttpClient::get()->pendingCount(), 0u);
}

TEST_F(ScriptedTransportTest, EachRequestGetsTheAnswerOfTheLatestMatchingScript) {
    // ok says whether the transfer succeeded, not whether the status was a good one: a 500 has ok
    // true. A code of -1 means the transfer ended without a status.
    struct Expect {
        bool ok;
        long code;
        std::string body, error;
    };
    // One script, one address and the answer expected for it. The script is a function, so a case
    // can make several calls in an order that matters.
    struct Case {
        const char* name;
        std::function<void(ScriptedTransport&)> script;
        std::string url;
        Expect expect;
    } cases[] = {
        {"an endpoint matches anywhere in the address",
         [](ScriptedTransport& t) { t.on("/api/getgames", {200, "games"}); },
         "http://game.test/quorvix/mathapi/api/getgames?APIKey=k", {true, 200, "games", ""}},
        {"any status is an HTTP answer with its body",
         [](ScriptedTransport& t) { t.on("/api/getgames", {500, R"({"msg":"Invalid APIKey"})"}); },
         "http://game.test/api/getgames", {true, 500, R"({"msg":"Invalid APIKey"})", ""}},
        {"a prefix matches only the start",
         [](ScriptedTransport& t) { t.on(ScriptedTransport::prefix("http://pics.test/"), {200, "png"}); },
         "http://game.test/share?u=http://pics.test/", {false, -1, "", "nothing scripted for this address"}},
        {"a prefix match",
         [](ScriptedTransport& t) { t.on(ScriptedTransport::prefix("http://pics.test/"), {200, "png"}); },
         "http://pics.test/1/picture?width=200", {true, 200, "png", ""}},
        {"the latest scripted wins",
         [](ScriptedTransport& t) {
             // Both patterns occur in the address /api/signin, so only the order of the on() calls
             // decides: the later one gives 200 "specific".
             t.on("/api/", {503, "general"});
             t.on("/api/signin", {200, "specific"});
         },
         "http://game.test/api/signin", {true, 200, "specific", ""}},
        {"an older script still answers what the newer one does not match",
         [](ScriptedTransport& t) {
             // Here the newer pattern /api/signin does not occur in /api/getgames, so the search
             // goes on to the older one and finds 503.
             t.on("/api/", {503, "general"});
             t.on("/api/signin", {200, "specific"});
         },
         "http://game.test/api/getgames", {true, 503, "general", ""}},
        {"scripting a matcher again makes it the latest",
         [](ScriptedTransport& t) {
             t.on("/api/", {503, "general"});
             t.on("/api/signin", {200, "specific"});
             // Scripting /api/ again replaces its 503 answer and also moves it ahead of
             // /api/signin. The sign-in address, which matches both, now gets 502.
             t.on("/api/", {502, "general again"});
         },
         "http://game.test/api/signin", {true, 502, "general again", ""}},
        {"a failed transfer",
         [](ScriptedTransport& t) { t.on("/games/init", ScriptedAnswer::failure("Couldn't resolve host name")); },
         "http://init.test/games/init?game_id=x", {false, -1, "", "Couldn't resolve host name"}},
        {"a failure that got a status and part of a body",
         [](ScriptedTransport& t) {
             // failure() sets the error text. Adding a status and half a body afterwards does not
             // turn it into a success: the receiver sees ok false together with code 200 and the
             // partial body.
             ScriptedAnswer a = ScriptedAnswer::failure("Operation timed out");
             a.status = 200;
             a.body = R"({"msg":"par)";
             t.on("/games/init", a);
         },
         "http://init.test/games/init", {false, 200, R"({"msg":"par)", "Operation timed out"}},
        {"nothing scripted: a failed transfer", [](ScriptedTransport&) {}, "http://game.test/api/signin",
         {false, -1, "", "nothing scripted for this address"}},
        {"a default answer",
         [](ScriptedTransport& t) {
             t.on("/api/signin", {200, "in"});
             // The default applies only when no script matches, as with /api/other here.
             t.setDefault({404, "not found"});
         },
         "http://game.test/api/other", {true, 404, "not found", ""}},
        {"clearScript forgets everything, the default too",
         [](ScriptedTransport& t) {
             t.on("/api/signin", {200, "in"});
             t.setDefault({404, "not found"});
             t.clearScript();
         },
         "http://game.test/api/signin", {false, -1, "", "nothing scripted for this address"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one transport, so the scripts of the case before must go first.
        // Otherwise the case with nothing scripted could find an old match.
        http.clearScript();
        c.script(http);
        Answer a = fetch(c.url);
        EXPECT_EQ(a.ok, c.expect.ok);
        EXPECT_EQ(a.code, c.expect.code);
        EXPECT_EQ(a.body, c.expect.body);
        EXPECT_EQ(a.error, c.expect.error);
        // The response leads back to its own request, with the address unchanged by the matching.
        EXPECT_EQ(a.url, c.url);
    }
}

TEST_F(ScriptedTransportTest, QueuedAnswersGoInOrderBeforeTheStandingOne) {
    // Older and more general than the queue below, so it gets its turn only when /api/getgames has
    // nothing left to give.
    http.on("/api/", {503, "general"});
    http.queue("/api/getgames", {200, "q1"});
    http.queue("/api/getgames", ScriptedAnswer::failure("reset"));
    http.queue("/api/getgames", {200, "q3"});
    // All four are sent before a single pass, which delivers them in sending order. Requests 0 to
    // 2 use up the queue as "q1", a failure with an empty body and "q3", and request 3 falls
    // through to "general".
    for (int i = 0; i < 4; ++i) send(receiver, "http://game.test/api/getgames?n=" + std::to_string(i));
    HttpClient::get()->dispatchResponses();
    // Its queue used up and no standing answer of its own: the older script answers.
    EXPECT_EQ(bodies(), (std::vector<std::string>{"q1", "", "q3", "general"}));
    EXPECT_EQ(receiver->answers[1].error, "reset");

    // With a standing answer on the same pattern, the queued "q4" still goes first although it was
    // added later. After that the standing answer serves every further request and is not used up.
    http.on("/api/getgames", {200, "standing"});
    http.queue("/api/getgames", {200, "q4"});
    receiver->answers.clear();
    for (int i = 0; i < 3; ++i) send(receiver, "http://game.test/api/getgames");
    HttpClient::get()->dispatchResponses();
    EXPECT_EQ(bodies(), (std::vector<std::string>{"q4", "standing", "standing"}));
}

TEST_F(ScriptedTransportTest, AHeldAnswerWaitsUntilReleased) {
    qvtest::Harness h({768, 1024});
    http.on("/api/getgames", ScriptedAnswer(200, "late").held());
    http.on("/api/signin", {200, "now"});
    send(receiver, "http://game.test/api/getgames");
    send(receiver, "http://game.test/api/signin");
    // Ten frames pass without the held answer arriving, so frames alone do not free it. It also
    // does not block "now", which was sent after it.
    h.advance(10);
    EXPECT_EQ(bodies(), std::vector<std::string>{"now"});
    // held() lists request numbers. The getgames request was the first one sent in this test,
    // hence 0.
    EXPECT_EQ(http.held(), std::vector<std::size_t>{0});
    EXPECT_EQ(HttpClient::get()->pendingCount(), 1u);

    EXPECT_FALSE(http.release(1));  // answered already
    EXPECT_FALSE(http.release(7));  // never sent
    EXPECT_TRUE(http.release(0));
    // A second release of the same request finds nothing held any more and reports false, so an
    // answer cannot be made due twice.
    EXPECT_FALSE(http.release(0));
    EXPECT_TRUE(http.held().empty());
    EXPECT_EQ(bodies(), std::vector<std::string>{"now"});  // released: due at the next frame
    h.advance(1);
    EXPECT_EQ(bodies(), (std::vector<std::string>{"now", "late"}));
    EXPECT_EQ(HttpClient::get()->pendingCount(), 0u);
}

TEST_F(ScriptedTransportTest, HeldAnswersArriveInTheOrderReleased) {
    qvtest::Harness h({768, 1024});
    // Queued answers give each of the three requests its own body, so the order of delivery can be
    // read from the bodies. A standing answer would give them all the same one.
    http.queue("/api/getgames", ScriptedAnswer(200, "first sent").held());
    http.queue("/api/getgames", ScriptedAnswer(200, "second sent").held());
    http.queue("/api/getgames", ScriptedAnswer(200, "third sent").held());
    for (int i = 0; i < 3; ++i) send(receiver, "http://game.test/api/getgames");
    ASSERT_EQ(http.held(), (std::vector<std::size_t>{0, 1, 2}));

    // The later request answered first, one frame apart.
    ASSERT_TRUE(http.release(1));
    h.advance(1);
    EXPECT_EQ(bodies(), std::vector<std::string>{"second sent"});
    // Two released before one frame: in release order, within that frame.
    ASSERT_TRUE(http.release(2));
    // Request 0 was sent before request 2 but is released after it, so it arrives second.
    ASSERT_TRUE(http.release(0));
    h.advance(1);
    EXPECT_EQ(bodies(), (std::vector<std::string>{"second sent", "third sent", "first sent"}));

    // releaseAll goes oldest request first.
    receiver->answers.clear();
    http.queue("/x", ScriptedAnswer(200, "x0").held());
    http.queue("/x", ScriptedAnswer(200, "x1").held());
    send(receiver, "http://game.test/x");
    send(receiver, "http://game.test/x");
    // These two requests have the numbers 3 and 4, as numbering has gone on from the three above.
    http.releaseAll();
    h.advance(1);
    EXPECT_EQ(bodies(), (std::vector<std::string>{"x0", "x1"}));
}

TEST_F(ScriptedTransportTest, ShutdownDropsHeldAndUndeliveredAnswersButKeepsTheRecord) {
    http.on("/held", ScriptedAnswer(200, "held").held());
    http.on("/ready", {200, "ready"});
    // A second target beside the fixture's receiver, so two instances are alive until the
    // shutdown.
    auto* target = new Receiver();
    send(target, "http://game.test/held");
    send(target, "http://game.test/ready");
    // After this release and the drain below, only the two waiting requests keep the target alive.
    // Its destruction then proves that the client has dropped both.
    target->release();
    kite::drainAutoreleasePool();
    // Only /ready counts as ready. The held request waits apart until it is released.
    EXPECT_EQ(http.readyCount(), 1u);
    HttpClient::get()->shutdown();
    EXPECT_EQ(Receiver::alive, 1);  // the target went with its requests
    EXPECT_TRUE(http.held().empty());
    EXPECT_EQ(http.readyCount(), 0u);
    // The held answer of request 0 went with the shutdown, so nothing is left to release.
    EXPECT_FALSE(http.release(0));
    EXPECT_EQ(http.requests().size(), 2u);
    // Still installed and answering.
    EXPECT_EQ(fetch("http://game.test/ready").body, "ready");
}

TEST_F(ScriptedTransportTest, InstallingATransportAbandonsWhatThePreviousOneHadInFlight) {
    http.on("/a", ScriptedAnswer(200, "from the first").held());
    send(receiver, "http://game.test/a");
    {
        ScriptedTransport other;
        other.on("/a", {200, "from the second"});
        // Installing replaces http in the client. The request that http was holding is abandoned,
        // not handed over, so the new transport starts with nothing pending.
        other.install();
        EXPECT_EQ(HttpClient::get()->transport(), &other);
        EXPECT_EQ(HttpClient::get()->pendingCount(), 0u);
        EXPECT_TRUE(http.held().empty());
        http.uninstall();  // not installed: changes nothing
        EXPECT_EQ(HttpClient::get()->transport(), &other);
        send(receiver, "http://game.test/a");
        HttpClient::get()->dispatchResponses();
        EXPECT_EQ(bodies(), std::vector<std::string>{"from the second"});
        // Each transport has recorded only the request sent while it was installed. Being replaced
        // did not erase the record of http.
        EXPECT_TRUE(http.requests().size() == 1 && other.requests().size() == 1);
        send(receiver, "http://game.test/a");  // in flight when `other` goes
    }
    // A transport that goes away while installed gives the client its default back.
    EXPECT_EQ(HttpClient::get()->transport(), nullptr);
    EXPECT_EQ(HttpClient::get()->pendingCount(), 0u);
    // Only the answer from inside the block arrived. The request held by the first transport and
    // the last one sent to the second were both dropped without a call to the handler.
    EXPECT_EQ(receiver->answers.size(), 1u);
}

TEST_F(ScriptedTransportTest, RealTransfersInFlightAreAbandonedWhenItIsInstalled) {
    // Takes the fixture's transport out, so the next request goes through the client's default
    // transport to the loopback server.
    http.uninstall();
    qvtest::LoopbackServer server;
    server.on("/slow", qvtest::ScriptedResponse(200, "real", "text/plain").held());
    auto* target = new Receiver();
    send(target, server.url("/slow"));
    // The transfer now holds the last reference to the target, which makes its abandonment visible
    // in Receiver::alive.
    target->release();
    kite::drainAutoreleasePool();
    // Without this wait the transport could be swapped before the request has reached the server,
    // and the count of 1 at the end would depend on timing.
    ASSERT_TRUE(server.waitForHeld(1));
    http.install();
    EXPECT_EQ(Receiver::alive, 1);  // the real transfer and its target are gone
    server.releaseHeld();
    http.on("/slow", {200, "scripted"});
    // Uses the same address as the real transfer, so only the installed transport decides who
    // answers.
    EXPECT_EQ(fetch(server.url("/slow")).body, "scripted");
    EXPECT_EQ(server.requestCount(), 1u);  // the scripted one never reached the network
}

}  // namespace
