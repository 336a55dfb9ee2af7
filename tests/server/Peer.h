#pragma once
// A test's client connection from a loopback source address of its choice (127.0.0.2 is
// another host to the server), whose reads give up after kBoundSeconds, so a server that
// does not answer fails the test instead of holding it.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "server/ServerProcess.h"

namespace qvtest {

inline constexpr int kBoundSeconds = 30;

class Peer {
public:
    Peer(int port, const char* source = "127.0.0.1") {
        fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        timeval tv{kBoundSeconds, 0};
        setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        sockaddr_in from{};
        from.sin_family = AF_INET;
        inet_pton(AF_INET, source, &from.sin_addr);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(static_cast<uint16_t>(port));
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (bind(fd_, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0 ||
            connect(fd_, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
            close(fd_);
            fd_ = -1;
        }
    }
    ~Peer() { shut(); }
    Peer(const Peer&) = delete;
    Peer& operator=(const Peer&) = delete;
    Peer(Peer&& o) noexcept : fd_(o.fd_) { o.fd_ = -1; }

    bool open() const { return fd_ >= 0; }
    int fd() const { return fd_; }
    void shut() {
        if (fd_ >= 0) close(fd_);
        fd_ = -1;
    }
    bool send(const std::string& bytes) const {
        return fd_ >= 0 && ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
    }
    // Everything until the server closes; closed tells whether it did within the bound.
    std::string readToEnd(bool& closed) const {
        std::string out;
        char buf[8192];
        closed = false;
        for (;;) {
            ssize_t n = recv(fd_, buf, sizeof buf, 0);
            if (n == 0) {
                closed = true;
                return out;
            }
            if (n < 0) return out;  // the bound ran out, or a reset
            out.append(buf, static_cast<std::size_t>(n));
        }
    }
    Reply ask(const std::string& target) const {
        send("GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
        bool closed = false;
        return parseReply(readToEnd(closed));
    }

private:
    int fd_ = -1;
};

}  // namespace qvtest
