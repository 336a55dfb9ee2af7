#include "support/PgCluster.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "support/TempDir.h"

namespace qvtest {

namespace {

namespace fs = std::filesystem;

const char* const kStandbyName = "qvstandby";

// The directory of initdb and pg_ctl: QV_PG_BINDIR, else Debian's versioned directory (the
// newest), else /usr/local/bin or /usr/bin.
std::string binDir() {
    static const std::string dir = [] {
        if (const char* e = std::getenv("QV_PG_BINDIR"); e && *e) return std::string(e);
        std::string best;
        int bestVersion = -1;
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator("/usr/lib/postgresql", ec)) {
            int v = std::atoi(entry.path().filename().c_str());
            if (v > bestVersion && fs::exists(entry.path() / "bin" / "initdb")) {
                bestVersion = v;
                best = (entry.path() / "bin").string();
            }
        }
        if (!best.empty()) return best;
        for (const char* d : {"/usr/local/bin", "/usr/bin"})
            if (fs::exists(std::string(d) + "/initdb") && fs::exists(std::string(d) + "/pg_ctl")) return std::string(d);
        return std::string();
    }();
    return dir;
}

std::string program(const char* name) { return binDir() + "/" + name; }

bool asRoot() { return geteuid() == 0; }

// The server programs run as `postgres` when we are root (the server refuses root).
std::vector<std::string> asOwner(std::vector<std::string> argv) {
    if (!asRoot()) return argv;
    const char* runuser = fs::exists("/usr/sbin/runuser") ? "/usr/sbin/runuser" : "/sbin/runuser";
    argv.insert(argv.begin(), {runuser, "-u", "postgres", "--"});
    return argv;
}

int freeLoopbackPort() {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return 0;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    int port = 0;
    if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
        port = ntohs(a.sin_port);
    close(fd);
    return port;
}

bool appendLines(const std::string& file, const std::vector<std::string>& lines) {
    std::ofstream out(file, std::ios::app);
    for (const auto& l : lines) out << l << "\n";
    return static_cast<bool>(out);
}

// The postmaster's pid from its lock file (0 when there is none).
pid_t postmasterPid(const std::string& data) {
    std::ifstream in(data + "/postmaster.pid");
    long pid = 0;
    in >> pid;
    return static_cast<pid_t>(pid);
}

// Gone, or a zombie nobody reaps (the postmaster is not our child).
bool processGone(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    if (!in) return true;
    std::string line;
    std::getline(in, line);
    auto close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'Z';
}

}  // namespace

int runProgram(const std::vector<std::string>& argv, std::string* out, std::string* errOut, int timeoutMs) {
    int o[2], e[2];
    if (pipe2(o, O_CLOEXEC) != 0) return -1;
    if (pipe2(e, O_CLOEXEC) != 0) {
        close(o[0]);
        close(o[1]);
        return -1;
    }
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        int devnull = open("/dev/null", O_RDONLY);
        dup2(devnull, 0);
        dup2(o[1], 1);
        dup2(e[1], 2);
        execv(args[0], args.data());
        _exit(127);
    }
    close(o[1]);
    close(e[1]);
    std::string outText, errText;
    pollfd fds[2] = {{o[0], POLLIN, 0}, {e[0], POLLIN, 0}};
    int open = 2;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    bool killed = false;
    while (pid > 0 && open > 0) {
        int wait = -1;
        if (timeoutMs >= 0 && !killed) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                              std::chrono::steady_clock::now());
            wait = static_cast<int>(std::max<std::chrono::milliseconds::rep>(0, left.count()));
        }
        int ready = poll(fds, 2, wait);
        if (ready < 0) break;
        if (ready == 0) {
            // Past its time: killed, and read on until its pipes close.
            kill(pid, SIGKILL);
            killed = true;
            continue;
        }
        for (auto& f : fds) {
            if (f.fd < 0 || !(f.revents & (POLLIN | POLLHUP | POLLERR))) continue;
            char buf[4096];
            ssize_t n = read(f.fd, buf, sizeof buf);
            if (n <= 0) {
                close(f.fd);
                f.fd = -1;
                --open;
                continue;
            }
            (f.fd == fds[0].fd ? outText : errText).append(buf, static_cast<std::size_t>(n));
        }
    }
    for (auto& f : fds)
        if (f.fd >= 0) close(f.fd);
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid) return -1;
    if (out) *out = std::move(outText);
    if (errOut) *errOut = std::move(errText);
    if (killed) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

bool PgCluster::available() { return !binDir().empty() && fs::exists(program("pg_ctl")); }

bool PgCluster::makeDir() {
    std::string base = "/tmp/qvpg-XXXXXX";
    if (!mkdtemp(base.data())) return false;
    dir_ = base;
    data_ = dir_ + "/data";
    if (asRoot()) {
        passwd* pw = getpwnam("postgres");
        if (!pw || chown(dir_.c_str(), pw->pw_uid, pw->pw_gid) != 0) return false;
    }
    return chmod(dir_.c_str(), 0700) == 0;
}

bool PgCluster::writeSettings(const std::vector<std::string>& settings) {
    std::vector<std::string> lines = {
        "listen_addresses = '127.0.0.1'",
        "unix_socket_directories = '" + dir_ + "'",
        // Small: up to eight engineers' test runs share one machine.
        "shared_buffers = '32MB'",
        "max_connections = 100",
        "wal_level = replica",
        "max_wal_senders = 4",
        "hot_standby = on",
        // An acknowledged commit is on disk, as in production.
        "fsync = on",
        "synchronous_commit = on",
    };
    lines.insert(lines.end(), settings.begin(), settings.end());
    return appendLines(data_ + "/postgresql.conf", lines);
}

bool PgCluster::startOnFreePort() {
    // Another process may take the port between our probe and the server's bind: a new port
    // then, a few times.
    for (int attempt = 0; attempt < 5; ++attempt) {
        port_ = freeLoopbackPort();
        if (port_ == 0) return false;
        if (!appendLines(data_ + "/postgresql.conf", {"port = " + std::to_string(port_)})) return false;
        if (start()) return true;
    }
    return false;
}

PgCluster::PgCluster(std::vector<std::string> settings) {
    if (!available() || !makeDir()) return;
    std::string err;
    if (runProgram(asOwner({program("initdb"), "-D", data_, "-A", "trust", "-U", "postgres", "-E", "UTF8",
                            "--no-locale", "--no-sync"}),
                   nullptr, &err) != 0) {
        appendLines(dir_ + "/log", {"initdb failed: " + err});
        return;
    }
    if (!writeSettings(settings)) return;
    startOnFreePort();
}

PgCluster::PgCluster(Standby, const PgCluster& primary) {
    if (!makeDir()) return;
    std::string err;
    if (runProgram(asOwner({program("pg_basebackup"), "-D", data_, "-h", "127.0.0.1", "-p",
                            std::to_string(primary.port_), "-U", "postgres", "-X", "stream", "-R", "--no-sync", "-c",
                            "fast"}),
                   nullptr, &err) != 0) {
        appendLines(dir_ + "/log", {"pg_basebackup failed: " + err});
        return;
    }
    // The copied settings name the primary's socket directory; ours wins by coming later. The
    // application name is what the primary's synchronous_standby_names waits for.
    if (!appendLines(data_ + "/postgresql.conf", {"unix_socket_directories = '" + dir_ + "'"})) return;
    // The copy also carries the primary's synchronous_standby_names: promoted, this one would
    // wait on every commit for a standby of its own that never comes.
    if (!appendLines(data_ + "/postgresql.auto.conf",
                     {"primary_conninfo = 'host=127.0.0.1 port=" + std::to_string(primary.port_) +
                          " user=postgres application_name=" + kStandbyName + "'",
                      "synchronous_standby_names = ''"}))
        return;
    startOnFreePort();
}

PgCluster::~PgCluster() {
    if (running_) stop("immediate");
    if (!dir_.empty()) {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
}

std::string PgCluster::url(const std::string& db) const {
    return "postgresql://postgres@127.0.0.1:" + std::to_string(port_) + "/" + db;
}

std::string PgCluster::hostPort() const { return "host=127.0.0.1 port=" + std::to_string(port_); }

bool PgCluster::start() {
    std::string err;
    int rc = runProgram(asOwner({program("pg_ctl"), "-D", data_, "-l", dir_ + "/log", "-w", "-t", "60", "-s", "start"}),
                        nullptr, &err);
    running_ = rc == 0;
    return running_;
}

bool PgCluster::stop(const char* mode) {
    if (data_.empty()) return false;
    int rc = runProgram(asOwner({program("pg_ctl"), "-D", data_, "-m", mode, "-w", "-t", "60", "-s", "stop"}));
    if (rc == 0) running_ = false;
    return rc == 0;
}

bool PgCluster::kill9() {
    pid_t pid = postmasterPid(data_);
    if (pid <= 0) return false;
    // pg_ctl starts the postmaster in a session of its own: the group is the postmaster and
    // every backend, so nothing keeps the shared memory or the port once it is killed.
    if (killpg(pid, SIGKILL) != 0 && kill(pid, SIGKILL) != 0) return false;
    // Not our child, so no waitpid: a process descriptor becomes readable when it has gone.
    int fd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    if (fd >= 0) {
        pollfd p{fd, POLLIN, 0};
        poll(&p, 1, 30000);
        close(fd);
    }
    running_ = false;
    return processGone(pid);
}

std::string PgCluster::query(const std::string& sql, bool* ok, const std::string& db) const {
    std::string out;
    int rc = runProgram({program("psql"), "-X", "-A", "-t", "-q", "-v", "ON_ERROR_STOP=1", "-h", "127.0.0.1", "-p",
                         std::to_string(port_), "-U", "postgres", "-d", db, "-c", sql},
                        &out);
    if (ok) *ok = rc == 0;
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}

bool PgCluster::createDatabase(const std::string& name) {
    bool ok = false;
    query("CREATE DATABASE \"" + name + "\"", &ok);
    return ok;
}

std::unique_ptr<PgCluster> PgCluster::makeSynchronousStandby() {
    if (!running_) return nullptr;
    const std::string name = kStandbyName;
    bool ok = false;
    // Named before the standby exists. A commit waits for a synchronous standby only once
    // the checkpointer has taken in the new setting; the base backup below waits for a
    // checkpoint the checkpointer starts after that reload, so by the time the standby
    // runs every commit waits for it. It waits until the standby has applied the commit,
    // not only stored it, so that what was acknowledged can be read there at once.
    query("ALTER SYSTEM SET synchronous_standby_names = '" + name + "'", &ok);
    if (ok) query("ALTER SYSTEM SET synchronous_commit = 'remote_apply'", &ok);
    if (ok) query("SELECT pg_reload_conf()", &ok);
    std::unique_ptr<PgCluster> s;
    if (ok) s.reset(new PgCluster(Standby{}, *this));
    // One commit: it returns once the standby has confirmed it, which also means the
    // standby streams and is the synchronous one.
    if (s && s->started()) ok = commitWaitingForStandby(60000);
    if (ok && s && s->started() &&
        query("SELECT sync_state FROM pg_stat_replication WHERE application_name = '" + name + "'") == "sync")
        return s;
    // Left as it was: without its standby, every later commit here would wait for ever.
    query("ALTER SYSTEM RESET synchronous_standby_names");
    query("ALTER SYSTEM RESET synchronous_commit");
    query("SELECT pg_reload_conf()");
    return nullptr;
}

bool PgCluster::commitWaitingForStandby(int timeoutMs) const {
    // A commit waits for the standby only when its transaction wrote to the log: a
    // transactional message is such a write, and leaves nothing behind in any table.
    std::string out;
    int rc = runProgram({program("psql"), "-X", "-A", "-t", "-q", "-v", "ON_ERROR_STOP=1", "-h", "127.0.0.1", "-p",
                         std::to_string(port_), "-U", "postgres", "-d", "postgres", "-c",
                         "SELECT pg_logical_emit_message(true, 'qvtest', 'standby')"},
                        &out, nullptr, timeoutMs);
    return rc == 0 && !out.empty();
}

bool PgCluster::promote() {
    return runProgram(asOwner({program("pg_ctl"), "-D", data_, "-w", "-t", "60", "-s", "promote"})) == 0;
}

std::string PgCluster::log() const { return readWholeFile(dir_ + "/log"); }

}  // namespace qvtest
