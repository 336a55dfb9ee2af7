#pragma once
// The server's view of one HTTP exchange, free of the HTTP library's types so that endpoint
// code never pulls the library's headers in.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Protocol/Messages.h"

namespace qvs {

// Where a request's handler runs. Cheap reads, costly reads (rankings, long id lists,
// generated pictures) and writes each have their own threads, so a flood of one kind leaves
// the others their threads; costly reads get few, which bounds the cores a flood of them takes.
enum class Lane { Read, Costly, Write };

struct HttpRequest {
    std::string method;  // "GET", "POST", ...
    std::string target;  // as sent: path and query, undecoded
    std::string body;
    std::string remote;  // peer address, for logs
    std::string authorization;  // the Authorization header ("" without one)
};

struct HttpResponse {
    int status = 200;
    std::string contentType = "application/json";
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;  // extra headers

    static HttpResponse text(int status, std::string body) {
        HttpResponse r;
        r.status = status;
        r.contentType = "text/plain; charset=utf-8";
        r.body = std::move(body);
        return r;
    }

    // 503: the server cannot answer now (busy, its database away). JSON that every handler
    // of the game takes as its request's failure (protocol::failureBody); try again shortly.
    static HttpResponse unavailable(std::string_view reason) {
        HttpResponse r;
        r.status = 503;
        r.body = protocol::failureBody(reason);
        r.headers.emplace_back("Retry-After", "1");
        return r;
    }
};

}  // namespace qvs
