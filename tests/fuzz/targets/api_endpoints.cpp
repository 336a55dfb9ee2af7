// Every endpoint of the reference server through its in-process Api::handle, over a
// temporary SQLite store, the question banks and two bots. Two accounts are signed in
// first; "KEY_A" and "KEY_B" in the input stand for their API keys and "USER_A" and
// "USER_B" for their user ids, so requests reach the endpoints' own checks.
//
// Input: the method on the first line, the target (path and query) on the second, the body
// after it. Every answer is a status with a body: JSON with "msg" for the game, or a plain
// reason for a refusal; never a crash, a leak or undefined behaviour.

#include <rapidjson/document.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "Server/Clock.h"
#include "Server/Config.h"
#include "Server/Log.h"
#include "Server/Metrics.h"
#include "Server/api/Api.h"
#include "Server/game/Bots.h"
#include "Server/game/QuestionBank.h"
#include "Server/store/Store.h"
#include "fuzz/support/FuzzSupport.h"
#include "support/TempDir.h"

namespace {

struct Account {
    std::string key, userId;
};

struct Server {
    qvtest::TempDir dir;
    qvs::ServerConfig config;
    std::unique_ptr<qvs::Store> store;
    qvs::QuestionBank questions;
    qvs::Clock clock;
    std::unique_ptr<qvs::Metrics> metrics;
    std::unique_ptr<qvs::Bots> bots;
    std::unique_ptr<qvs::Api> api;
    Account a, b;

    Server() {
        qvs::log::setLevel(qvs::log::Level::Error);
        config.resources = QV_RESOURCES_DIR;
        config.bots = 2;
        config.testControl = true;
        qvs::StoreOptions so;
        so.path = dir.file("fuzz.db");
        so.fullSync = false;
        std::string error;
        store = qvs::openSqliteStore(so, error);
        qvfuzz::check(store != nullptr, "the store opens");
        questions.load(config.resources, error);
        metrics = std::make_unique<qvs::Metrics>(qvs::Api::metricNames());
        bots = std::make_unique<qvs::Bots>(*store, clock, questions, config.bots, config.botDelay);
        qvfuzz::check(bots->seed(), "the bots are seeded");
        qvs::ApiDeps deps;
        deps.store = store.get();
        deps.clock = &clock;
        deps.metrics = metrics.get();
        deps.questions = &questions;
        deps.config = &config;
        deps.bots = bots.get();
        deps.publicBase = "http://127.0.0.1:8642";
        api = std::make_unique<qvs::Api>(deps);
        a = signIn("Guest_000101", "1000123");
        b = signIn("Guest_000202", "1000456");
    }

    qvs::HttpResponse call(const std::string& method, const std::string& target, const std::string& body = {}) {
        qvs::HttpRequest req{method, target, body, "127.0.0.1"};
        qvs::HttpResponse res;
        api->handle(req, res);
        return res;
    }

    Account signIn(const std::string& name, const std::string& facebookId) {
        qvs::HttpResponse res = call("GET", "/quorvix/mathapi/api/signin?userId=&facebookId=" + facebookId + "&name=" +
                                                name + "&gender=&facebookThumbnail=&androidPushId=1");
        rapidjson::Document d;
        d.Parse(res.body.c_str());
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

    qvs::HttpResponse res = s.call(method, target, body);
    check(res.status >= 200 && res.status <= 599, "every answer has a status");
    if (res.status == 200 && res.contentType == "application/json") {
        rapidjson::Document d;
        d.Parse(res.body.c_str(), res.body.size());
        check(!d.HasParseError(), "a JSON answer parses");
    }
    // A request that signed an account out (or moved the clock past its session) leaves the
    // next inputs without that key: both sign in again.
    if (target.find("signout") != std::string::npos || target.find("/sandbox/") != std::string::npos) {
        s.a = s.signIn("Guest_000101", "1000123");
        s.b = s.signIn("Guest_000202", "1000456");
    }
    return 0;
}
