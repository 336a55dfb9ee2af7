#pragma once
// The server's view of one HTTP exchange, free of the HTTP library's types so that endpoint
// code never pulls the library's headers in.

#include <string>
#include <utility>
#include <vector>

namespace qvs {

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
};

}  // namespace qvs
