// HTTP answers through the real frame loop: delivered at frame start, abandoned when the
// director is torn down.

#include <gtest/gtest.h>

#include "core/Director.h"
#include "services/HttpClient.h"
#include "support/Harness.h"
#include "support/LoopbackServer.h"

using kite::Director;
using kite::HttpClient;
using kite::HttpRequest;
using kite::HttpResponse;

namespace {

// Handler target that counts its live instances, so a test can see when the last request holding
// it has let go. Each answer stores its body and the frame counter read inside the handler, so
// bodies[i] and frames[i] belong together.
class Counted : public kite::Object {
public:
    Counted() { ++alive; }
    ~Counted() override { --alive; }
    void onAnswer(kite::Object*, HttpResponse* r) {
        bodies.push_back(r->getResponseDataString());
        frames.push_back(Director::get()->getTotalFrames());
    }
    std::vector<std::string> bodies;
    std::vector<std::uint64_t> frames;
    static int alive;
};
int Counted::alive = 0;

void send(Counted* target, const std::string& url) {
    HttpRequest* r = HttpRequest::create();
    r->setUrl(url);
    r->setResponseCallback(target, kite::httpHandler(&Counted::onAnswer));
    HttpClient::get()->send(r);
}

TEST(HttpFrameLoop, AnswersAreDeliveredAtTheStartOfAFrame) {
    qvtest::Harness h({768, 1024});
    qvtest::LoopbackServer server;
    server.on("/a", {200, "first"});
    auto* target = new Counted();
    send(target, server.url("/a"));
    ASSERT_TRUE(HttpClient::get()->waitForAnswers(1, 10000));
    // Finished, but nothing runs outside a frame.
    EXPECT_TRUE(target->bodies.empty());
    // Read before the frame runs. The handler then sees this value plus one, because the counter
    // has already moved on when answers are delivered.
    std::uint64_t before = h.director()->getTotalFrames();
    h.advance(1);
    ASSERT_EQ(target->bodies, std::vector<std::string>{"first"});
    EXPECT_EQ(target->frames[0], before + 1);
    // Further frames must not deliver the same answer again.
    h.advance(3);
    EXPECT_EQ(target->bodies.size(), 1u);
    EXPECT_EQ(HttpClient::get()->pendingCount(), 0u);
    target->release();
}

TEST(HttpFrameLoop, DirectorTeardownAbandonsTransfersAndANewDirectorDeliversAgain) {
    // Declared before the harness block, so the server and its two held requests outlive the
    // director.
    qvtest::LoopbackServer server;
    server.on("/hold", qvtest::ScriptedResponse(200, "late").held());
    server.on("/fast", {200, "fast"});
    auto* target = new Counted();
    {
        qvtest::Harness h({768, 1024});
        send(target, server.url("/hold"));
        send(target, server.url("/hold"));
        // Teardown must hit transfers that have really reached the server, not ones still
        // connecting.
        ASSERT_TRUE(server.waitForHeld(2));
        EXPECT_EQ(HttpClient::get()->pendingCount(), 2u);
    }  // the harness destroys the director
    EXPECT_EQ(HttpClient::get()->pendingCount(), 0u);
    EXPECT_EQ(Counted::alive, 1);
    // The one reference left is the one from new in this test.
    EXPECT_EQ(target->refCount(), 1u);  // the abandoned requests let go of it
    // Lets the server send its late answers when no transfer is left to take them.
    server.releaseHeld();

    qvtest::Harness h2({768, 1024});
    send(target, server.url("/fast"));
    ASSERT_TRUE(HttpClient::get()->waitForAnswers(1, 10000));
    h2.advance(1);
    EXPECT_EQ(target->bodies, std::vector<std::string>{"fast"});  // never "late"
    target->release();
    EXPECT_EQ(Counted::alive, 0);
}

}  // namespace
