#pragma once
// A throwaway PostgreSQL cluster for one test: initdb into a fresh temporary directory,
// pg_ctl start on a free loopback port (its socket in the same directory), stopped and
// removed at the end. PostgreSQL refuses to run as root, so when the test runs as root the
// cluster belongs to the `postgres` account and every server program runs through
// `runuser -u postgres`.
//
// The same fixture makes a streaming standby of a running cluster (pg_basebackup), set up as
// its synchronous standby so that an acknowledged commit is on both, and promotes it.

#include <sys/types.h>

#include <memory>
#include <string>
#include <vector>

namespace qvtest {

class PgCluster {
public:
    // initdb and start; started() tells whether it came up (log() says why not).
    // Extra settings ("name = value") go into postgresql.conf before the first start.
    explicit PgCluster(std::vector<std::string> settings = {});
    ~PgCluster();
    PgCluster(const PgCluster&) = delete;
    PgCluster& operator=(const PgCluster&) = delete;

    // Whether the PostgreSQL server programs could be found at all.
    static bool available();

    bool started() const { return running_; }
    int port() const { return port_; }
    const std::string& dir() const { return dir_; }
    // A libpq URI for a database of this cluster (superuser `postgres`, trust on loopback).
    std::string url(const std::string& db = "postgres") const;
    // "host=127.0.0.1 port=N" (for multi-host connection strings).
    std::string hostPort() const;

    // pg_ctl stop (mode "fast", or "immediate": no shutdown checkpoint, like a crash).
    bool stop(const char* mode = "fast");
    // pg_ctl start of the stopped cluster on the same port; waits until it accepts.
    bool start();
    // SIGKILL to the postmaster; the children follow when they see it gone.
    bool kill9();

    // Runs SQL through psql on a database of this cluster; ok is false when psql failed.
    // Rows come back one a line, columns separated by '|'.
    std::string query(const std::string& sql, bool* ok = nullptr, const std::string& db = "postgres") const;
    // A new empty database.
    bool createDatabase(const std::string& name);

    // A hot standby of this (running) cluster, streaming from it; this cluster then waits
    // for it on every commit (synchronous_standby_names), from the moment it is returned.
    // Null when it could not be made (this cluster then waits for none).
    std::unique_ptr<PgCluster> makeSynchronousStandby();
    // One commit here, bounded by timeoutMs; with a synchronous standby it returns once the
    // standby has it. False when it failed or ran out of time.
    bool commitWaitingForStandby(int timeoutMs) const;
    // pg_ctl promote, waiting until the standby accepts writes.
    bool promote();

    // The server log.
    std::string log() const;

private:
    struct Standby {};
    PgCluster(Standby, const PgCluster& primary);
    bool makeDir();
    bool writeSettings(const std::vector<std::string>& settings);
    bool startOnFreePort();

    std::string dir_;
    std::string data_;
    int port_ = 0;
    bool running_ = false;
};

// Runs a program (argv[0] a path) and returns its exit status, its standard output in out.
// Standard error goes to errOut when given, else it is dropped. With timeoutMs >= 0 a
// program still running after that long is killed and -1 returned.
int runProgram(const std::vector<std::string>& argv, std::string* out = nullptr, std::string* errOut = nullptr,
               int timeoutMs = -1);

}  // namespace qvtest
