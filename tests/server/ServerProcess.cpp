/*
 * Runs the real server binary as a child process for tests and talks to it over plain sockets on
 * the loopback address. The constructor builds the command line and forks; awaitStarted then reads
 * the child's standard error until it learns the port, and hands the pipe to a thread that
 * collects the log. Requests go out as HTTP text and come back through parseReply into a Reply.
 * The log is shared between that thread and the test under a mutex. Stopping reaps the child first
 * and joins the thread afterwards, because the pipe ends when the child does.
 */
#include "server/ServerProcess.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <ctime>

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "Protocol/Query.h"
#include "Protocol/SandboxToken.h"

namespace qvtest {

namespace {

// Bounded start-up: the server writes its "listening" line within this many milliseconds.
constexpr int kStartupMs = 60000;

// Returns a connected descriptor that the caller must close, or -1. Close-on-exec matters because
// tests fork servers: a child that inherited the socket would keep the connection open after the
// test closed it.
int connectTo(int port) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

bool writeAll(int fd, const std::string& bytes) {
    std::size_t off = 0;
    while (off < bytes.size()) {
        // send may take fewer bytes than offered, hence the loop. MSG_NOSIGNAL turns a write to a
        // closed connection into an error return; otherwise SIGPIPE would end the whole test
        // program.
        ssize_t n = send(fd, bytes.data() + off, bytes.size() - off, MSG_NOSIGNAL);
        if (n <= 0) return false;
        off += static_cast<std::size_t>(n);
    }
    return true;
}

// Reads until the peer closes or an error occurs, and returns what came before either. On a
// connection the server keeps open this would block.
std::string readAll(int fd) {
    std::string out;
    char buf[16384];
    for (;;) {
        ssize_t n = recv(fd, buf, sizeof buf, 0);
        if (n <= 0) break;
        out.append(buf, static_cast<std::size_t>(n));
    }
    return out;
}

std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

}  // namespace

// A body that does not parse becomes a JSON null, so callers can test the type without handling
// parse errors.
rapidjson::Document Reply::json() const {
    rapidjson::Document d;
    d.Parse(body.data(), body.size());
    if (d.HasParseError()) d.SetNull();
    return d;
}

// Needed beside json(), which gives null both for a broken body and for a body that really is
// null.
bool Reply::isJson() const {
    rapidjson::Document d;
    d.Parse(body.data(), body.size());
    return !d.HasParseError();
}

// Returns the string in a 503 answer. All the conditions must hold, otherwise a marker text comes
// back that makes a comparison with the expected message fail visibly.
std::string Reply::unavailable() const {
    auto d = json();
    auto type = headers.find("content-type");
    if (!ok || status != 503 || !d.IsString() || type == headers.end() || type->second != "application/json")
        return "<not a failure answer>";
    return std::string(d.GetString(), d.GetStringLength());
}

std::string Reply::member(const char* name) const {
    auto d = json();
    if (!d.IsObject() || !d.HasMember(name) || !d[name].IsString()) return "<missing>";
    return d[name].GetString();
}

// Parses one reply from the front of bytes. The ok flag and consumed are set just when the whole
// body is there; on an earlier return status and headers may already be filled in, so check ok
// first. Without a Content-Length the body is taken as empty.
Reply parseReply(const std::string& bytes, std::size_t* consumed) {
    Reply r;
    auto end = bytes.find("\r\n\r\n");
    if (end == std::string::npos) return r;
    std::string head = bytes.substr(0, end);
    std::size_t lineEnd = head.find("\r\n");
    std::string statusLine = head.substr(0, lineEnd);
    // "HTTP/1.1 200" is 12 characters long, and the status code starts at offset 9.
    if (statusLine.rfind("HTTP/1.", 0) != 0 || statusLine.size() < 12) return r;
    r.status = std::atoi(statusLine.c_str() + 9);
    std::size_t pos = lineEnd == std::string::npos ? head.size() : lineEnd + 2;
    while (pos < head.size()) {
        std::size_t e = head.find("\r\n", pos);
        if (e == std::string::npos) e = head.size();
        std::string line = head.substr(pos, e - pos);
        auto colon = line.find(':');
        if (colon != std::string::npos) {
            std::string v = line.substr(colon + 1);
            while (!v.empty() && v.front() == ' ') v.erase(0, 1);
            // Header names are case-insensitive in HTTP, so they are stored in lower case and must
            // be looked up that way.
            r.headers[lower(line.substr(0, colon))] = v;
        }
        // After the last line e is head.size(), so pos lands beyond the end and the loop stops.
        pos = e + 2;
    }
    std::size_t length = 0;
    if (auto it = r.headers.find("content-length"); it != r.headers.end()) length = std::stoul(it->second);
    std::size_t bodyStart = end + 4;
    // With the blank line found at 80 the body starts at 84, and a Content-Length of 10 needs 94
    // bytes; with 93 the reply is still incomplete.
    if (bytes.size() < bodyStart + length) return r;
    r.body = bytes.substr(bodyStart, length);
    r.ok = true;
    if (consumed) *consumed = bodyStart + length;
    return r;
}

ServerProcess::ServerProcess(std::vector<std::string> args, std::string db)
    : ServerProcess(kLater, std::move(args), std::move(db)) {
    awaitStarted();
}

// Starts the process without waiting for it, so a test can act while the server comes up. Call
// awaitStarted before sending requests, since the port is unknown until then.
ServerProcess::ServerProcess(Later, std::vector<std::string> args, std::string db) {
    db_ = db.empty() ? dir_.file("quorvix.db") : db;
    // Close-on-exec keeps the pipe out of other servers started by the same test program. One that
    // held the write end would keep the log reader waiting after this server had exited.
    int errPipe[2];
    if (pipe2(errPipe, O_CLOEXEC) != 0) return;
    // Port 0 lets the kernel choose a free port, so tests can run side by side; the number is read
    // from the log later.
    std::vector<std::string> argv = {QV_SERVER_BINARY, "--listen", "127.0.0.1:0", "--db", db_,
                                     "--resources", QV_RESOURCES_DIR, "--threads", "2", "--workers", "4"};
    // A fresh database of the test's own is made; a given one must be there already.
    if (db.empty()) argv.push_back("--init");
    // Rate limits are off unless the test sets them: tests sign in many players from one
    // address at one instant.
    for (const char* rate : {"--signin-rate", "--submit-rate", "--poke-rate", "--friends-rate", "--ranking-rate"})
        if (std::find(args.begin(), args.end(), rate) == args.end()) argv.insert(argv.end(), {rate, "0"});
    // Facebook sign-ins are proved as the desktop sandbox proves them, with a secret of this
    // server's own (facebookToken signs with it), unless the test asks for another check.
    if (std::find(args.begin(), args.end(), "--facebook-verify") == args.end()) {
        secretFile_ = dir_.file("facebook-secret");
        argv.insert(argv.end(), {"--facebook-verify", "sandbox", "--facebook-secret-file", secretFile_});
    } else if (auto it = std::find(args.begin(), args.end(), "--facebook-secret-file");
               it != args.end() && it + 1 != args.end()) {
        secretFile_ = *(it + 1);
    }
    argv.insert(argv.end(), args.begin(), args.end());
    // Built before the fork: the child of a process with other threads may not allocate (a
    // lock another thread held at the fork stays held in the child for ever).
    std::vector<char*> cargv;
    // These pointers lead into the strings of argv, so argv must not change from here until the
    // exec.
    for (auto& a : argv) cargv.push_back(a.data());
    cargv.push_back(nullptr);
    pid_t parent = getpid();
    pid_ = fork();
    if (pid_ == 0) {
        // Gone with the test, whatever ends it; and not holding the test's output open.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        // If the parent died between the fork and the prctl, its death signal would never arrive.
        // The changed parent id reveals that, and the child leaves at once.
        if (getppid() != parent) _exit(127);
        int null = open("/dev/null", O_RDWR | O_CLOEXEC);
        dup2(null, 0);
        dup2(null, 1);
        // dup2 clears close-on-exec on the copy, so descriptor 2 survives the exec while the
        // original pipe ends close.
        dup2(errPipe[1], 2);
        execv(cargv[0], cargv.data());
        // Reached when the exec fails. _exit skips the exit handlers and the buffered output
        // copied from the test program, which exit would run and write a second time.
        _exit(127);
    }
    // The parent gives up its write end; while it held one, read would never report the end of the
    // log.
    close(errPipe[1]);
    errFd_ = errPipe[0];
    // A TLS server is not asked in the clear; its own tests check that it answers.
    tls_ = std::find(args.begin(), args.end(), "--tls-cert") != args.end();
}

bool ServerProcess::awaitStarted() {
    // A joinable reader means that the wait has already been done, so a further call just reports
    // the result and does not compete for the pipe.
    if (pid_ < 0 || reader_.joinable()) return started();
    // Read standard error until the "listening" line gives the port.
    std::string seen;
    int waited = 0;
    while (port_ == 0 && waited < kStartupMs) {
        pollfd p{errFd_, POLLIN, 0};
        int rc = poll(&p, 1, 100);
        // Each pass counts as the full 100 ms even if poll returns sooner, so the loop makes at
        // most 600 passes and the limit is an upper bound on the waiting.
        waited += 100;
        if (rc <= 0) continue;
        char buf[4096];
        ssize_t n = read(errFd_, buf, sizeof buf);
        if (n <= 0) break;  // exited
        // Output is gathered across reads because a log line may arrive in pieces.
        seen.append(buf, static_cast<std::size_t>(n));
        auto at = seen.find("\"event\":\"listening\"");
        if (at == std::string::npos) continue;
        auto p2 = seen.find("\"port\":", at);
        // The text "port": with its quotes and colon is 7 characters long, so the number starts 7
        // after the match.
        if (p2 != std::string::npos) port_ = std::atoi(seen.c_str() + p2 + 7);
    }
    {
        std::lock_guard<std::mutex> lock(logMutex_);
        // Stored before the reader thread starts, so what drain appends follows the start-up lines
        // in order.
        log_ = seen;
    }
    // Started even when no port was found: a server still running would block on its log once the
    // pipe was full.
    reader_ = std::thread([this] { drain(); });
    if (port_ == 0 || tls_) return started();
    // It listens before it logs; a bounded number of health checks confirms it answers.
    for (int attempt = 0; attempt < 50; ++attempt) {
        Reply r = get("/healthz");
        if (r.ok && r.status == 200) return true;
    }
    port_ = 0;
    return false;
}

void ServerProcess::drain() {
    char buf[4096];
    for (;;) {
        // The blocking read happens outside the lock, so log() never has to wait for the server to
        // write something.
        ssize_t n = read(errFd_, buf, sizeof buf);
        if (n <= 0) return;
        std::lock_guard<std::mutex> lock(logMutex_);
        log_.append(buf, static_cast<std::size_t>(n));
    }
}

ServerProcess::~ServerProcess() {
    // A server the test left running stops here, and must stop as cleanly as one the test
    // stopped: a sanitizer's report in it (a race, a leak) is only seen in its exit status.
    if (pid_ > 0) {
        // Covers a server that was started without waiting and never awaited, so that it too is
        // stopped after its start-up has been followed.
        if (!reader_.joinable()) awaitStarted();
        // Taken before stop(), so the exit status is judged just for a server that had come up;
        // one that is meant to fail at start does not fail the test here.
        const bool wasServing = started();
        const int status = stop();
        if (wasServing) {
            EXPECT_EQ(status, 0) << "the server did not stop cleanly:\n" << log();
        }
    }
    // The join must come before the close: drain still reads errFd_, and a closed descriptor
    // number could be reused for something else.
    if (reader_.joinable()) reader_.join();
    if (errFd_ >= 0) close(errFd_);
}

// Asks the server to end and returns its exit code, or 128 plus the signal number if a signal
// ended it: SIGKILL, 9, gives 137. Returns -1 when there is no process.
int ServerProcess::stop() {
    if (pid_ <= 0) return -1;
    ::kill(pid_, SIGTERM);
    int status = 0;
    waitpid(pid_, &status, 0);
    // The process id is free for reuse once reaped, so it is forgotten here; a second stop or the
    // destructor then sends no signal.
    pid_ = -1;
    if (reader_.joinable()) reader_.join();
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// SIGKILL cannot be caught, so the server gets no chance to finish its work, which lets a test see
// what a sudden end leaves behind.
void ServerProcess::kill9() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    if (reader_.joinable()) reader_.join();
}

// Computes the HMAC-SHA256 here, not through the server's own signing code. The characters of the
// secret file are the key as they stand, without decoding hex, and trailing line breaks and spaces
// are dropped. An empty secret or a failed HMAC gives an empty token.
std::string sandboxToken(const std::string& secretFile, std::string_view facebookId, std::string_view name,
                         std::int64_t expiry) {
    std::string secret = readWholeFile(secretFile);
    while (!secret.empty() && (secret.back() == '\n' || secret.back() == ' ')) secret.pop_back();
    if (secret.empty()) return "";
    const std::string text = protocol::sandboxtoken::signedText(facebookId, name, expiry);
    unsigned char mac[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    if (!HMAC(EVP_sha256(), secret.data(), static_cast<int>(secret.size()),
              reinterpret_cast<const unsigned char*>(text.data()), text.size(), mac, &len))
        return "";
    return protocol::sandboxtoken::format(expiry, std::string(reinterpret_cast<const char*>(mac), len));
}

// Counts the lifetime from the real clock. The secret file is read on each call, and the result is
// empty when no secret file is known.
std::string ServerProcess::facebookToken(const std::string& facebookId, const std::string& name) const {
    if (secretFile_.empty()) return "";
    return sandboxToken(secretFile_, facebookId, name,
                        static_cast<std::int64_t>(std::time(nullptr)) + protocol::sandboxtoken::kLifetimeSeconds);
}

std::string ServerProcess::log() const {
    // A copy is returned under the lock, because drain may be appending to the log at the same
    // moment.
    std::lock_guard<std::mutex> lock(logMutex_);
    return log_;
}

// Sends bytes exactly as given, malformed ones included, and reads until the server closes. With
// shutdownWrite the server sees the end of the input while its answer can still be read.
std::string ServerProcess::raw(const std::string& bytes, bool shutdownWrite) const {
    int fd = connectTo(port_);
    if (fd < 0) return "";
    writeAll(fd, bytes);
    if (shutdownWrite) shutdown(fd, SHUT_WR);
    std::string out = readAll(fd);
    close(fd);
    return out;
}

Reply ServerProcess::request(const std::string& method, const std::string& target, const std::string& body,
                             const std::vector<std::string>& headers) const {
    // "Connection: close" is what ends the read in raw(); on a connection kept open it would go on
    // waiting.
    std::string req = method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n";
    for (const auto& h : headers) req += h + "\r\n";
    // A POST with an empty body still gets "Content-Length: 0", which tells the server that no
    // body follows.
    if (method == "POST" || !body.empty()) {
        req += "Content-Type: application/x-www-form-urlencoded\r\n";
        req += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    }
    req += "\r\n" + body;
    return parseReply(raw(req, false));
}

Reply ServerProcess::call(protocol::EndpointId id, std::initializer_list<std::string_view> values) const {
    auto r = protocol::buildRequest(id, values);
    // Values that the protocol code cannot build a request from give a blank Reply, and nothing is
    // sent.
    if (!r) return Reply{};
    std::string target = std::string(protocol::kApiPath) + r->address;
    return request(r->method == protocol::Method::Post ? "POST" : "GET", target, r->body);
}

RawConnection::RawConnection(int port) : fd_(connectTo(port)) {}

RawConnection::~RawConnection() {
    if (fd_ >= 0) close(fd_);
}

bool RawConnection::send(const std::string& bytes) { return fd_ >= 0 && writeAll(fd_, bytes); }

Reply RawConnection::readReply() {
    // pending_ lives as long as the connection, so bytes can be carried over from one reply to the
    // next.
    return readReplyFrom(pending_, [this](char* buf, std::size_t size) { return long(recv(fd_, buf, size, 0)); });
}

bool RawConnection::closedByServer() {
    char buf[256];
    ssize_t n = recv(fd_, buf, sizeof buf, 0);
    // True when the server ended the connection in order and no bytes are waiting in pending_. A
    // reset makes recv return -1 and so gives false.
    return n == 0 && pending_.empty();
}

Account accountOf(const Reply& r) {
    Account a;
    auto d = r.json();
    // Without a user object the account comes back blank. With one, userId, name and APIKey must
    // all be present as strings, since they are read unchecked.
    if (!d.IsObject() || !d.HasMember("user") || !d["user"].IsObject()) return a;
    a.userId = d["user"]["userId"].GetString();
    a.name = d["user"]["name"].GetString();
    a.key = d["user"]["APIKey"].GetString();
    return a;
}

// Builds a game configuration whose right answer is always option A and equals 2 * i: question 3
// is "What is 3 + 3?" with "6". The first question takes the caller's text instead, with "0" as
// its answer. The second alone names an image, so both kinds occur from two questions up.
std::string sampleGameConfig(int questions, const std::string& firstText, int blankSlots) {
    rapidjson::StringBuffer sb;
    rapidjson::Writer<rapidjson::StringBuffer> w(sb);
    w.StartObject();
    w.Key("Questions");
    w.StartArray();
    for (int i = 0; i < questions; ++i) {
        std::string q = i == 0 ? firstText : "What is " + std::to_string(i) + " + " + std::to_string(i) + "?";
        std::string right = std::to_string(2 * i);
        w.StartObject();
        w.Key("question");
        w.String(q.c_str());
        w.Key("Answer_A");
        w.String(right.c_str());
        w.Key("Answer_B");
        w.String("7");
        w.Key("Answer_C");
        w.String("8");
        w.Key("Answer_D");
        w.String("9");
        w.Key("CorrectAnswer");
        w.String(right.c_str());
        w.Key("ImagePath");
        w.String(i == 1 ? "geometry_01_01.png" : "");
        w.EndObject();
    }
    for (int i = 0; i < blankSlots; ++i) {
        w.StartObject();
        // A blank slot has the same seven keys as a real question, each with an empty value, and
        // follows all the real ones.
        for (const char* k : {"question", "Answer_A", "Answer_B", "Answer_C", "Answer_D", "CorrectAnswer", "ImagePath"}) {
            w.Key(k);
            w.String("");
        }
        w.EndObject();
    }
    w.EndArray();
    w.EndObject();
    return sb.GetString();
}

}  // namespace qvtest
