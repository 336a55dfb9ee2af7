#pragma once
// The server's core in the test's own process: an Api over a fresh SQLite store in a
// temporary directory, on a manual clock, with a small question bank written for the test,
// called through Api::handle directly (no socket, no thread of its own). Options are the
// server's own command line; the answers are the ones the binary would send.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Protocol/Endpoints.h"
#include "Server/Clock.h"
#include "Server/Config.h"
#include "server/ServerProcess.h"
#include "support/TempDir.h"

namespace qvs {
class Api;
class Bots;
class FacebookVerifier;
class Metrics;
class QuestionBank;
class Store;
namespace ops {
class Cleanup;
}
}  // namespace qvs

namespace qvtest {

// Where the manual clock starts: Tuesday 14 November 2023, 22:13:20 UTC.
inline constexpr std::int64_t kClockStart = 1'700'000'000;

class InProcessServer {
public:
    // wrap, when given, puts a decorator around the store (one whose reads fail on demand).
    using StoreWrap = std::function<std::unique_ptr<qvs::Store>(std::unique_ptr<qvs::Store>)>;
    explicit InProcessServer(std::vector<std::string> args = {}, const StoreWrap& wrap = {});
    ~InProcessServer();
    InProcessServer(const InProcessServer&) = delete;
    InProcessServer& operator=(const InProcessServer&) = delete;

    // False (with the reason in log()) when the options or the store were refused.
    bool started() const { return api_ != nullptr; }
    const std::string& dbPath() const { return db_; }
    // Every log line the server wrote so far.
    std::string log() const;

    // From this peer address, with this Authorization header.
    Reply request(const std::string& method, const std::string& target, const std::string& body = "",
                  const std::string& remote = "127.0.0.1", const std::string& authorization = "") const;
    Reply get(const std::string& target) const { return request("GET", target); }
    Reply call(protocol::EndpointId id, std::initializer_list<std::string_view> values) const;

    // The method and target of the last request.
    const std::string& lastMethod() const { return lastMethod_; }
    const std::string& lastTarget() const { return lastTarget_; }

    // A token that proves this Facebook id and name to this server, valid for an hour of
    // its clock ("" when it does not check tokens as the sandbox does).
    std::string facebookToken(const std::string& facebookId, const std::string& name) const;

    qvs::ManualClock& clock() { return clock_; }
    qvs::Store& store() { return *store_; }
    const qvs::ServerConfig& config() const { return config_; }

private:
    TempDir dir_;
    std::string db_;
    qvs::ServerConfig config_;
    qvs::ManualClock clock_{kClockStart};
    std::unique_ptr<qvs::Store> store_;
    std::unique_ptr<qvs::QuestionBank> questions_;
    std::unique_ptr<qvs::Metrics> metrics_;
    std::unique_ptr<qvs::Bots> bots_;
    std::unique_ptr<qvs::ops::Cleanup> cleanup_;
    std::unique_ptr<qvs::FacebookVerifier> facebook_;
    std::unique_ptr<qvs::Api> api_;
    mutable std::string lastMethod_, lastTarget_;
    struct LogLines;
    std::shared_ptr<LogLines> log_;
};

// Writes a question bank of every chapter (ten levels of twelve questions each) into dir.
void writeSmallBank(const std::string& dir);

}  // namespace qvtest
