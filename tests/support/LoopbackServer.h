#pragma once
// A scripted HTTP server on 127.0.0.1 for tests: answers by path with scripted responses
// and records every request exactly as it arrived (method, path, raw query, body).
// It runs on its own threads from construction to destruction; the port is chosen by the
// system.

#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace qvtest {

struct RecordedRequest {
    std::string method;  // "GET", "POST"
    std::string path;    // "/quorvix/mathapi/api/getgames", without the query
    std::string query;   // raw, undecoded, without "?": "APIKey=k&challengeId="
    std::string body;    // raw bytes
    std::map<std::string, std::string> headers;  // names lower-cased
};

struct ScriptedResponse {
    int status = 200;
    std::string body;
    std::string contentType = "application/json";
    std::map<std::string, std::string> headers;  // extra headers ("Location" for redirects)
    // Held back until releaseHeld() (or the server stops): a request kept in flight.
    bool hold = false;

    ScriptedResponse() = default;
    ScriptedResponse(int s, std::string b = "", std::string type = "application/json")
        : status(s), body(std::move(b)), contentType(std::move(type)) {}
    ScriptedResponse& header(const std::string& k, const std::string& v) { headers[k] = v; return *this; }
    ScriptedResponse& held() { hold = true; return *this; }
};

class LoopbackServer {
public:
    // Plain HTTP; with a PEM certificate and key, HTTPS instead.
    LoopbackServer();
    LoopbackServer(const std::string& certFile, const std::string& keyFile);
    ~LoopbackServer();
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    bool running() const;
    int port() const;
    // "http://127.0.0.1:<port>" (or "https://...")
    std::string base() const;
    // base() + pathAndQuery
    std::string url(const std::string& pathAndQuery) const;

    // Every request to path gets r (replacing what was set before).
    void on(const std::string& path, ScriptedResponse r);
    // One-shot answers for path, used in order before the standing one set by on().
    void queue(const std::string& path, ScriptedResponse r);
    // Answer for paths with nothing scripted (default: 404 "not found").
    void setFallback(ScriptedResponse r);
    // Computes the answer from the request (checked before scripted answers).
    void onRequest(const std::string& path, std::function<ScriptedResponse(const RecordedRequest&)> fn);

    std::vector<RecordedRequest> requests() const;
    std::size_t requestCount() const;
    void clearRequests();
    // Blocks until at least n requests arrived (true) or maxMs passed (false).
    bool waitForRequests(std::size_t n, int maxMs = 10000) const;
    // Requests currently held back by a hold response.
    std::size_t heldCount() const;
    bool waitForHeld(std::size_t n, int maxMs = 10000) const;
    // Lets every held request answer.
    void releaseHeld();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Runs HTTP answers to their handlers until done() is true or maxMs passed: waits for the
// client's next answer and dispatches it. Returns done().
bool pumpHttpUntil(const std::function<bool()>& done, int maxMs = 10000);

}  // namespace qvtest
