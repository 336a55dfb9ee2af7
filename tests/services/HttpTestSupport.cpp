/*
 * Finds an unused loopback port and turns what each backend received into one common form, so the
 * same checks can run against both.
 */
#include "services/HttpTestSupport.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace httptest {

int deadPort() {
    int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    // Port 0 made bind() pick a free port, which is read back here. Nothing reserves it after
    // close().
    getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
    close(s);
    return ntohs(a.sin_port);
}

std::vector<Arrived> CurlOverLoopback::arrived() const {
    std::vector<Arrived> out;
    // The server stores path and query apart, so they are joined again.
    for (const auto& r : server_.requests())
        out.push_back({r.method, server_.url(r.path + (r.query.empty() ? "" : "?" + r.query)), r.body});
    return out;
}

std::vector<Arrived> Scripted::arrived() const {
    std::vector<Arrived> out;
    for (const auto& r : http_.requests()) out.push_back({r.method, r.url, r.body});
    return out;
}

}  // namespace httptest
