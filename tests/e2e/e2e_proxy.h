#pragma once
// A proxy on loopback between the game and the reference server. It forwards every API
// request to the server and, when told, spoils answers: the next `count` requests to an
// endpoint (or to any endpoint) get a fault. Every fault is decided by the proxy alone,
// from the order of the requests, so a run is the same every time; a delayed answer is
// held until the test lets it go.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>

#include "Protocol/Endpoints.h"
#include "server/ServerProcess.h"
#include "support/LoopbackServer.h"

namespace qve2e {

enum class Fault {
    LostBefore,   // the request never reaches the server: a gateway's 502 with no body
    LostAfter,    // the server handles it, then the answer is lost (the same 502)
    ServerError,  // 500 with a plain-text body, the server never asked
    HtmlPage,     // 503 with a web server's HTML error page, the server never asked
    HtmlOk,       // 200 with an HTML page (a captive portal), the server never asked
    Garbage,      // 200 with bytes that are no answer at all, the server never asked
    Truncated,    // the server's answer cut in the middle
    Corrupted,    // the server's answer with every seventh byte spoiled
    Replayed,     // the answer the proxy gave the request before this one (the server asked)
    Delayed,      // the server's answer held until the test releases it
    Reordered,    // held like Delayed, released by the test only after a later answer
};

inline const char* faultName(Fault f) {
    switch (f) {
        case Fault::LostBefore: return "lost before the server";
        case Fault::LostAfter: return "lost after the server";
        case Fault::ServerError: return "500";
        case Fault::HtmlPage: return "503 HTML page";
        case Fault::HtmlOk: return "200 HTML page";
        case Fault::Garbage: return "garbage";
        case Fault::Truncated: return "truncated";
        case Fault::Corrupted: return "corrupted";
        case Fault::Replayed: return "replayed";
        case Fault::Delayed: return "delayed";
        case Fault::Reordered: return "reordered";
    }
    return "?";
}
inline bool holds(Fault f) { return f == Fault::Delayed || f == Fault::Reordered; }

class FaultProxy {
public:
    static constexpr std::string_view kAny = "*";

    ~FaultProxy() {
        {
            std::lock_guard<std::mutex> lock(m_);
            stopping_ = true;
        }
        changed_.notify_all();
    }
    explicit FaultProxy(qvtest::ServerProcess*& server) : server_(server) {
        for (const protocol::Endpoint& e : protocol::endpoints()) {
            const std::string path = std::string(protocol::kApiPath) + std::string(e.name);
            proxy_.onRequest(path, [this, name = std::string(e.name), path](const qvtest::RecordedRequest& r) {
                return answer(name, r.method, r.query.empty() ? path : path + "?" + r.query, r.body);
            });
        }
    }
    std::string base() const { return proxy_.base(); }

    // The next `count` requests to endpoint ("submitchallenge", or kAny) get fault f.
    void inject(std::string_view endpoint, Fault f, int count = 1) {
        std::lock_guard<std::mutex> lock(m_);
        for (int i = 0; i < count; ++i) pending_.push_back({std::string(endpoint), f});
    }
    // No more faults; answers held are let go.
    void clear() {
        {
            std::lock_guard<std::mutex> lock(m_);
            pending_.clear();
        }
        release();
    }
    std::size_t faultsLeft() const {
        std::lock_guard<std::mutex> lock(m_);
        return pending_.size();
    }
    // Faults applied so far.
    int applied() const { return applied_; }
    // Answers held back now.
    std::size_t held() const {
        std::lock_guard<std::mutex> lock(m_);
        return held_;
    }
    // Until n answers are held (at most 10 s: the request is already on its way).
    bool waitForHeld(std::size_t n) const {
        std::unique_lock<std::mutex> lock(m_);
        return changed_.wait_for(lock, std::chrono::seconds(10), [&] { return held_ >= n; });
    }
    // Until every held answer is on its way back (at most 10 s). A release only wakes the
    // proxy's threads; until they run, the game still sees its request out and no answer
    // coming, so a test that pumped frames meanwhile would run out of frames for nothing.
    bool waitUntilNoneHeld() const {
        std::unique_lock<std::mutex> lock(m_);
        return changed_.wait_for(lock, std::chrono::seconds(10), [&] { return held_ == 0; });
    }
    // Every answer held so far goes.
    void release() {
        {
            std::lock_guard<std::mutex> lock(m_);
            ++releases_;
        }
        changed_.notify_all();
    }

    // The answer to the next submitchallenge lost after the server handled it.
    void dropNextSubmit() { inject("submitchallenge", Fault::LostAfter); }
    int dropped() const { return applied_; }

private:
    struct Pending {
        std::string endpoint;
        Fault fault;
    };

    qvtest::ScriptedResponse answer(const std::string& endpoint, const std::string& method, const std::string& target,
                                    const std::string& body) {
        bool faulty = false;
        Fault fault = Fault::LostBefore;
        qvtest::ScriptedResponse previous;
        {
            std::lock_guard<std::mutex> lock(m_);
            for (auto p = pending_.begin(); p != pending_.end(); ++p)
                if (p->endpoint == endpoint || p->endpoint == kAny) {
                    faulty = true;
                    fault = p->fault;
                    pending_.erase(p);
                    break;
                }
            previous = last_;
        }
        if (faulty) {
            ++applied_;
            switch (fault) {
                case Fault::LostBefore: return qvtest::ScriptedResponse(502, "", "text/plain");
                case Fault::ServerError: return qvtest::ScriptedResponse(500, "Internal Server Error", "text/plain");
                case Fault::HtmlPage: return qvtest::ScriptedResponse(503, kErrorPage, "text/html");
                case Fault::HtmlOk: return qvtest::ScriptedResponse(200, kErrorPage, "text/html");
                case Fault::Garbage: return qvtest::ScriptedResponse(200, garbage(), "application/json");
                default: break;
            }
        }
        qvtest::Reply reply = server_->request(method, target, body);
        qvtest::ScriptedResponse out(reply.ok ? reply.status : 502, reply.body,
                                     reply.headers.count("content-type") ? reply.headers["content-type"]
                                                                         : "application/json");
        {
            std::lock_guard<std::mutex> lock(m_);
            last_ = out;
        }
        if (!faulty) return out;
        switch (fault) {
            case Fault::LostAfter: return qvtest::ScriptedResponse(502, "", "text/plain");
            case Fault::Truncated: out.body.resize(out.body.size() / 2); return out;
            case Fault::Corrupted:
                for (std::size_t i = 3; i < out.body.size(); i += 7) out.body[i] = static_cast<char>(out.body[i] ^ 0x5a);
                return out;
            case Fault::Replayed: return previous;
            case Fault::Delayed:
            case Fault::Reordered: {
                std::unique_lock<std::mutex> lock(m_);
                const unsigned at = releases_;
                ++held_;
                changed_.notify_all();
                changed_.wait(lock, [&] { return releases_ != at || stopping_; });
                --held_;
                changed_.notify_all();
                return out;
            }
            default: return out;
        }
    }
    // The same bytes every time: control characters, a lone brace, invalid UTF-8.
    static std::string garbage() {
        std::string g;
        std::uint32_t x = 2463534242u;
        for (int i = 0; i < 256; ++i) {
            x ^= x << 13;
            x ^= x >> 17;
            x ^= x << 5;
            g.push_back(static_cast<char>(x & 0xff));
        }
        g[0] = '{';
        return g;
    }

    static constexpr const char* kErrorPage =
        "<!DOCTYPE html><html><head><title>503 Service Unavailable</title></head><body><h1>Service "
        "Unavailable</h1><p>The server is temporarily unable to service your request.</p></body></html>";

    qvtest::ServerProcess*& server_;
    mutable std::mutex m_;
    std::deque<Pending> pending_;
    qvtest::ScriptedResponse last_{502, "", "text/plain"};
    std::atomic<int> applied_{0};
    mutable std::condition_variable changed_;
    std::size_t held_ = 0;
    unsigned releases_ = 0;
    bool stopping_ = false;
    // Last, so that its threads stop before what their handlers use goes.
    qvtest::LoopbackServer proxy_;
};

}  // namespace qve2e
