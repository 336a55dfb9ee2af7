// The HTTP front's lanes, through the real HttpServer on loopback with handlers of the
// test's own that hold a request until the test lets it go: a lane with no room answers 503
// at once with the failure body while the network threads go on serving the other lanes, one
// address cannot take a lane's share from another, and the refusals are counted.

#include <gtest/gtest.h>

#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "Server/http/HttpServer.h"
#include "server/Peer.h"

using namespace qvtest;

namespace {

// "/hold/<name>": the handler tells the test it has the request, then waits until the test
// releases that name. "/costly..." runs on the costly lane, "/hold/..." too; the rest on
// the read lane.
class HeldServer {
public:
    explicit HeldServer(qvs::HttpOptions o) {
        o.port = 0;
        qvs::HttpHooks hooks;
        hooks.handle = [this](const qvs::HttpRequest& req, qvs::HttpResponse& res) {
            if (req.target.rfind("/hold/", 0) == 0) wait(req.target.substr(6));
            res.body = "{\"msg\":\"done " + req.target + "\"}";
        };
        hooks.laneOf = [](const std::string&, const std::string& target) {
            return target.rfind("/hold/", 0) == 0 || target.rfind("/costly", 0) == 0 ? qvs::Lane::Costly
                                                                                     : qvs::Lane::Read;
        };
        hooks.rejected = [this](int status, const char* reason) {
            std::lock_guard<std::mutex> lock(m_);
            ++rejected_[std::to_string(status) + " " + reason];
        };
        server_ = std::make_unique<qvs::HttpServer>(o, hooks);
        std::string error;
        if (server_->listen(error)) thread_ = std::thread([this] { server_->run(); });
    }
    ~HeldServer() {
        {
            std::lock_guard<std::mutex> lock(m_);
            for (auto& [name, g] : gates_) open(g);
            releasedAll_ = true;
        }
        server_->stop();
        if (thread_.joinable()) thread_.join();
    }

    int port() const { return server_->port(); }
    // Blocks until the handler of "/hold/<name>" has begun (the lane's thread is taken).
    void awaitHeld(const std::string& name) { gate(name).isHeld.wait(); }
    void release(const std::string& name) {
        std::lock_guard<std::mutex> lock(m_);
        open(gates_[name]);
    }
    int rejected(const std::string& what) {
        std::lock_guard<std::mutex> lock(m_);
        return rejected_[what];
    }

private:
    struct Gate {
        std::promise<void> held, release;
        std::shared_future<void> isHeld = held.get_future().share();
        std::shared_future<void> released = release.get_future().share();
        bool opened = false;
    };
    Gate& gate(const std::string& name) {
        std::lock_guard<std::mutex> lock(m_);
        return gates_[name];  // a map's elements stay where they are
    }
    static void open(Gate& g) {
        if (!g.opened) g.release.set_value();
        g.opened = true;
    }
    void wait(const std::string& name) {
        std::shared_future<void> released;
        {
            std::lock_guard<std::mutex> lock(m_);
            if (releasedAll_) return;
            Gate& g = gates_[name];
            g.held.set_value();
            released = g.released;
        }
        released.wait();
    }

    std::mutex m_;
    std::map<std::string, Gate> gates_;
    std::map<std::string, int> rejected_;
    bool releasedAll_ = false;
    std::unique_ptr<qvs::HttpServer> server_;
    std::thread thread_;
};

void sendGet(const Peer& p, const std::string& target) {
    ASSERT_TRUE(p.send("GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n"));
}

Reply answerOf(const Peer& p) {
    bool closed = false;
    return parseReply(p.readToEnd(closed));
}

TEST(ServerLanes, AFullLaneIs503AtOnceWhileTheOtherLanesAreServed) {
    qvs::HttpOptions o;
    o.costlyWorkers = 1;
    o.readWorkers = 1;
    o.queueLimit = 0;  // nothing may wait: the one costly thread or a refusal
    HeldServer s(o);
    ASSERT_NE(s.port(), 0);

    Peer first(s.port());
    sendGet(first, "/hold/a");
    s.awaitHeld("a");
    Reply busy = Peer(s.port(), "127.0.0.2").ask("/costly/ranking");
    EXPECT_EQ(busy.unavailable(), "server busy") << busy.status << " " << busy.body;
    EXPECT_EQ(busy.headers["retry-after"], "1");
    EXPECT_EQ(s.rejected("503 server busy"), 1);
    // The network threads never wait for the held handler: a cheap read is answered.
    Reply cheap = Peer(s.port(), "127.0.0.3").ask("/games");
    EXPECT_EQ(cheap.status, 200);
    EXPECT_EQ(cheap.body, "{\"msg\":\"done /games\"}");

    s.release("a");
    Reply held = answerOf(first);
    EXPECT_EQ(held.status, 200);
    EXPECT_EQ(held.body, "{\"msg\":\"done /hold/a\"}");
    EXPECT_EQ(Peer(s.port(), "127.0.0.2").ask("/costly/ranking").status, 200) << "room again";
}

TEST(ServerLanes, OneAddressCannotTakeALaneFromTheOthers) {
    qvs::HttpOptions o;
    o.costlyWorkers = 2;
    o.queueLimit = 8;
    o.queuedPerAddress = 1;
    HeldServer s(o);
    ASSERT_NE(s.port(), 0);

    Peer first(s.port(), "127.0.0.7");
    sendGet(first, "/hold/flood");
    s.awaitHeld("flood");
    Reply again = Peer(s.port(), "127.0.0.7").ask("/costly/ranking");
    EXPECT_EQ(again.unavailable(), "too many requests waiting from one address") << again.status << " " << again.body;
    EXPECT_EQ(s.rejected("503 too many requests waiting from one address"), 1);
    // Another address gets the lane's other thread.
    Peer other(s.port(), "127.0.0.8");
    sendGet(other, "/hold/player");
    s.awaitHeld("player");
    s.release("player");
    EXPECT_EQ(answerOf(other).status, 200);
    s.release("flood");
    EXPECT_EQ(answerOf(first).status, 200);
}

}  // namespace
