#pragma once
// The real quorvix_server binary as a child process on a free loopback port with its own
// database in a temporary directory, and a small HTTP client that speaks to it over plain
// sockets (so tests can also send what no HTTP library would: broken, truncated or
// oversized requests).

#include <sys/types.h>

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <rapidjson/document.h>

#include "Protocol/Endpoints.h"
#include "support/TempDir.h"

namespace qvtest {

struct Reply {
    bool ok = false;  // a whole HTTP answer arrived
    int status = 0;
    std::map<std::string, std::string> headers;  // names lower-cased
    std::string body;

    // The body as JSON (a null document when it is not JSON).
    rapidjson::Document json() const;
    bool isJson() const;
    // A string member of the JSON body, or "<missing>".
    std::string member(const char* name) const;
    // The server's "cannot answer now": a 503 with a JSON body whose root is a string (what
    // the game's decoder takes as no answer); the string, or "<not a failure answer>".
    std::string unavailable() const;
};

class ServerProcess {
public:
    // Starts the server with these extra arguments on a fresh database (--init), or on `db`
    // when given (which must exist, unless the arguments say --init)
    // and waits until it answers /healthz; started() tells whether it did.
    explicit ServerProcess(std::vector<std::string> args = {}, std::string db = "");
    // Started only: awaitStarted() waits for it, so that servers started one after another
    // on one thread come up side by side. Fork on a thread that outlives the server: the
    // server gets the parent-death signal when the thread that forked it ends.
    enum Later { kLater };
    ServerProcess(Later, std::vector<std::string> args, std::string db = "");
    // Waits for the "listening" line and a /healthz answer (once); started().
    bool awaitStarted();
    ~ServerProcess();
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    bool started() const { return port_ != 0; }
    int port() const { return port_; }
    const std::string& dbPath() const { return db_; }
    const std::string& dataDir() const { return dir_.path(); }

    // A token that proves this Facebook id and name to this server, valid for an hour ("" when
    // the test chose another --facebook-verify).
    std::string facebookToken(const std::string& facebookId, const std::string& name) const;
    // The sandbox secret's file the server was given.
    const std::string& facebookSecretFile() const { return secretFile_; }

    // Stops it with SIGTERM and returns its exit status (0: clean, sanitizers quiet).
    int stop();
    // Kills it with SIGKILL at once.
    void kill9();
    // Everything it wrote to standard error so far.
    std::string log() const;

    // One request on a fresh connection.
    Reply request(const std::string& method, const std::string& target, const std::string& body = "",
                  const std::vector<std::string>& headers = {}) const;
    Reply get(const std::string& target) const { return request("GET", target); }
    // A request of the game's own form, built by the wire-format module.
    Reply call(protocol::EndpointId id, std::initializer_list<std::string_view> values) const;
    // Bytes written as they are; then (with shutdownWrite) the sending side closed; returns
    // everything the server sent until it closed the connection.
    std::string raw(const std::string& bytes, bool shutdownWrite = true) const;

private:
    void drain();

    TempDir dir_;
    std::string db_;
    std::string secretFile_;
    pid_t pid_ = -1;
    int port_ = 0;
    int errFd_ = -1;
    bool tls_ = false;
    std::thread reader_;
    mutable std::mutex logMutex_;
    std::string log_;
};

// One client connection kept open across requests (keep-alive, pipelining, 100-continue).
class RawConnection {
public:
    explicit RawConnection(int port);
    ~RawConnection();
    RawConnection(const RawConnection&) = delete;
    RawConnection& operator=(const RawConnection&) = delete;
    bool open() const { return fd_ >= 0; }
    bool send(const std::string& bytes);
    // Reads until one whole answer has arrived (or the connection ends).
    Reply readReply();
    // Reads until the server closes; true when it did without sending anything more.
    bool closedByServer();

private:
    int fd_ = -1;
    std::string pending_;
};

// Parses one HTTP answer from bytes (the first one when there are several).
Reply parseReply(const std::string& bytes, std::size_t* consumed = nullptr);
// The next whole answer on a connection: bytes already read first, then more from
// read(buffer, size) (how many came; 0 or less when the connection ended) until one parses.
template <class Read>
Reply readReplyFrom(std::string& pending, Read read) {
    for (;;) {
        std::size_t used = 0;
        Reply r = parseReply(pending, &used);
        if (r.ok) {
            pending.erase(0, used);
            return r;
        }
        char buf[16384];
        const long n = read(buf, sizeof buf);
        if (n <= 0) return Reply{};
        pending.append(buf, static_cast<std::size_t>(n));
    }
}

// A guest account made through the game's own sign-in request.
struct Account {
    std::string userId;
    std::string name;
    std::string key;
};
// The account a sign-in answered (empty fields when it did not).
Account accountOf(const Reply& r);
// On a server process or an in-process server alike; the push id is the stand-in the game
// makes up when it has no push registration, unless one is given.
template <class Server>
Account signInGuest(const Server& s, const std::string& name, const std::string& pushId = "58206") {
    return accountOf(s.call(protocol::EndpointId::SigninGuestIos, {"", "", "", name, "", pushId}));
}
// With a token that proves the id to that server.
template <class Server>
Account signInFacebook(const Server& s, const std::string& facebookId, const std::string& name) {
    return accountOf(
        s.call(protocol::EndpointId::SigninFacebook,
               {"", facebookId, name, "male", "https://graph.facebook.com/" + facebookId + "/picture?type=large",
                "12345", s.facebookToken(facebookId, name)}));
}

// A desktop sandbox token for this id and name, signed with the secret in secretFile, as the
// desktop host signs them ("" when the file cannot be read).
std::string sandboxToken(const std::string& secretFile, std::string_view facebookId, std::string_view name,
                         std::int64_t expiry);

// Questions in the JSON the game writes for a new challenge; blankSlots unused slots (all
// seven texts empty) follow, as the friend form sends them.
std::string sampleGameConfig(int questions = 6, const std::string& firstText = "What is 2 + 2?", int blankSlots = 0);

}  // namespace qvtest
