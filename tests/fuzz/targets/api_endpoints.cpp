// Every endpoint of the reference server through its in-process Api::handle (the server
// tests' InProcessServer: a temporary SQLite store, the manual clock, a small question
// bank) with two bots. Two accounts are signed in
// first; "KEY_A" and "KEY_B" in the input stand for their API keys and "USER_A" and
// "USER_B" for their user ids, so requests reach the endpoints' own checks.
//
// Input: the method on the first line, the target (path and query) on the second, the body
// after it. Every answer is a status with a body: JSON with "msg" for the game, or a plain
// reason for a refusal; never a crash, a leak or undefined behaviour.

#include <rapidjson/document.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "Protocol/Query.h"
#include "Server/Log.h"
#include "fuzz/support/FuzzSupport.h"
#include "server/InProcess.h"

namespace {

struct Account {
    std::string key, userId;
};

// The server tests' in-process server (temporary store, manual clock, small question
// bank) with two bots, kept for the whole run.
struct Server {
    qvtest::InProcessServer server{{"--bots", "2"}};
    Account a, b;

    Server() {
        qvfuzz::check(server.started(), "the in-process server starts");
        // A run sends millions of requests: their log lines are not kept.
        qvs::log::setSink([](std::string_view) {});
        a = signIn("Guest_000101", "1000123");
        b = signIn("Guest_000202", "1000456");
    }

    qvtest::Reply call(const std::string& method, const std::string& target, const std::string& body = {}) {
        return server.request(method, target, body);
    }

    Account signIn(const std::string& name, const std::string& facebookId) {
        // A Facebook sign-in proves its id with a token the server's sandbox check accepts.
        qvtest::Reply res = call("GET", "/quorvix/mathapi/api/signin?userId=&facebookId=" + facebookId + "&name=" +
                                            name + "&gender=&facebookThumbnail=&androidPushId=1&accessToken=" +
                                            protocol::urlencode(server.facebookToken(facebookId, name)));
        rapidjson::Document d = res.json();
        qvfuzz::check(res.status == 200 && d.IsObject() && d.HasMember("user"), "a sign-in succeeds");
        const auto& u = d["user"];
        return {u["APIKey"].GetString(), u["userId"].GetString()};
    }
};

Server& server() {
    static Server* s = new Server();  // kept for the whole run
    return *s;
}

std::string withAccounts(std::string_view text, const Server& s) {
    std::string out(text);
    for (const auto& [from, to] : {std::pair<std::string, std::string>{"KEY_A", s.a.key}, {"KEY_B", s.b.key},
                                   {"USER_A", s.a.userId}, {"USER_B", s.b.userId}})
        for (std::size_t at = out.find(from); at != std::string::npos; at = out.find(from, at + to.size()))
            out.replace(at, from.size(), to);
    return out;
}

std::string_view takeLine(std::string_view& text) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    return line;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using qvfuzz::check;
    Server& s = server();
    std::string_view rest = qvfuzz::textOf(data, size);
    const std::string method(takeLine(rest));
    const std::string target = withAccounts(takeLine(rest), s);
    const std::string body = withAccounts(rest, s);

    const qvtest::Reply res = s.call(method, target, body);
    check(res.ok && res.status >= 200 && res.status <= 599, "every answer has a status");
    if (res.status == 200 && res.headers.count("content-type") && res.headers.at("content-type") == "application/json")
        check(res.isJson(), "a JSON answer parses");
    // A request that signed an account out (or moved the clock past its session) leaves the
    // next inputs without that key: both sign in again.
    if (target.find("signout") != std::string::npos || target.find("/sandbox/") != std::string::npos) {
        s.a = s.signIn("Guest_000101", "1000123");
        s.b = s.signIn("Guest_000202", "1000456");
    }
    return 0;
}
