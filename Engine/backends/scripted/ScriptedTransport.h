#pragma once
// An HTTP transport for tests: records every request exactly as the client would send it
// and answers from a script at the next delivery (the next frame), with no threads, no
// sleeps and no network.
//
//   kite::ScriptedTransport http;                 // the game tests' fixture has one: http_
//   http.install();                               // HttpClient::get() now sends through it
//   http.on("/games/init", {200, R"({"result":{"interstitial_freq":3}})"});
//   http.queue("/api/getgames", {500, "busy"});   // once, before the standing answer
//   http.on(kite::ScriptedTransport::prefix("http://pics.test/"), kite::ScriptedAnswer::failure("timed out"));
//   ... the code under test sends ...
//   director->mainLoop(dt);                       // the handlers run at this frame's start
//   EXPECT_EQ(http.lastRequest().url, "http://init.test/games/init?game_id=quorvix_quest");
//
// Which answer a request gets is decided when it is sent. Of the matchers that match its
// address, the one scripted last (on() or queue()) answers: with its next queued answer,
// else its standing one; a matcher with nothing left to give is passed over. A request that
// no matcher answers gets the default answer, a failed transfer unless setDefault() said
// otherwise.
//
// A held answer (ScriptedAnswer::held()) waits until release(number) lets it go; released
// answers are delivered at the next frame in the order they were released, so a test can
// make answers arrive in any order. abandon() (client shutdown, director teardown,
// uninstall) drops whatever is held or not yet delivered, as a real transport would.

#include <cstddef>
#include <deque>
#include <string>
#include <vector>

#include "services/HttpTransport.h"

namespace kite {

// What the server "says": an HTTP answer with any status and a body, or a failed transfer.
// The fields are plain so that a test can build odd cases (a failure that got a status or
// part of a body first).
struct ScriptedAnswer {
    bool completed = false;  // an HTTP answer arrived
    long status = -1;
    std::string body;
    std::string error;  // for failures: the client's error text
    bool hold = false;

    ScriptedAnswer() = default;
    // An HTTP answer: {200, "{...}"}.
    ScriptedAnswer(long httpStatus, std::string answerBody = {})
        : completed(true), status(httpStatus), body(std::move(answerBody)) {}
    // No HTTP answer (refused, unreachable, timed out): status -1 and the error text.
    static ScriptedAnswer failure(std::string errorText = "Couldn't connect to server");
    // The same answer, held until released.
    ScriptedAnswer held() const;
};

class ScriptedTransport : public HttpTransport {
public:
    // A request as it would have gone out: GET requests carry no body.
    struct Request {
        std::size_t number = 0;  // 0, 1, 2, ... in the order sent since construction
        std::string method;      // "GET" or "POST"
        std::string url;         // the full address, query included
        std::string body;        // raw bytes
        std::string tag;
        std::vector<std::string> headers;
    };

    // Which addresses a script entry answers. A plain string matches addresses that
    // contain it (an endpoint: "/api/getgames"); prefix() matches addresses starting so.
    struct Match {
        Match(std::string part) : text(std::move(part)) {}
        Match(const char* part) : text(part) {}
        std::string text;
        bool anchored = false;
        bool matches(const std::string& url) const;
        bool operator==(const Match& o) const { return text == o.text && anchored == o.anchored; }
    };
    static Match prefix(std::string start);

    ScriptedTransport() = default;
    ~ScriptedTransport() override;  // uninstalls itself if still installed
    ScriptedTransport(const ScriptedTransport&) = delete;
    ScriptedTransport& operator=(const ScriptedTransport&) = delete;

    // Makes this the HTTP client's transport; uninstall() gives the client its default one
    // back. Both abandon what is in flight, as HttpClient::setTransport does.
    void install();
    void uninstall();

    // --- Script -----------------------------------------------------------------------
    // The standing answer for matching requests (replacing this matcher's earlier one).
    void on(const Match& m, ScriptedAnswer a);
    // A one-shot answer, used after this matcher's earlier queued ones, before its standing one.
    void queue(const Match& m, ScriptedAnswer a);
    // The answer for requests nothing else answers.
    void setDefault(ScriptedAnswer a) { fallback_ = std::move(a); }
    // Forgets every script entry (the default answer too).
    void clearScript();

    // --- Held answers -----------------------------------------------------------------
    // Lets request `number`'s held answer go at the next frame; false when it holds none.
    bool release(std::size_t number);
    // Releases every held answer, oldest request first.
    void releaseAll();
    // Numbers of the requests whose answers are held, oldest first.
    std::vector<std::size_t> held() const;

    // --- Record -----------------------------------------------------------------------
    // Every request since construction or clear(), in the order sent.
    const std::vector<Request>& requests() const { return record_; }
    // The latest request; an empty one (number 0, no method) when there is none.
    const Request& lastRequest() const;
    // Forgets the record (script, held and undelivered answers stay).
    void clear() { record_.clear(); }
    // Answers that the next frame will deliver.
    std::size_t readyCount() const { return ready_.size(); }

    // --- HttpTransport ----------------------------------------------------------------
    void start(HttpTransfer transfer) override;
    void collect(std::vector<HttpResult>& out) override;
    void abandon() override;
    // Never waits: whether n answers are ready for the next frame.
    bool waitForResults(std::size_t n, int maxMs) override;

private:
    struct Entry {
        Match match;
        std::deque<ScriptedAnswer> queued;
        bool hasStanding = false;
        ScriptedAnswer standing;
    };
    struct Outgoing {
        std::size_t number;
        HttpResult result;
    };
    Entry& entryFor(const Match& m);  // moved to the back: the latest scripted
    ScriptedAnswer answerFor(const std::string& url);

    std::vector<Entry> script_;
    ScriptedAnswer fallback_ = ScriptedAnswer::failure("nothing scripted for this address");
    std::vector<Request> record_;
    std::size_t sent_ = 0;
    std::deque<Outgoing> ready_, held_;
};

}  // namespace kite
