// The games poll on the main thread: decoding a getgames answer of 50 games and applying
// it (the list emptied and rebuilt, every game read and checked, the games list reloaded).
// Budget: at most 1 ms per answer, so that a poll never costs a 16 ms frame anything
// noticeable. Building a request through the game's sender (API key read from the store,
// the address joined with the gameServer setting) is measured for every form against its
// 20 us budget.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "base/Log.h"
#include "services/HttpClient.h"
#include "services/KeyValueStore.h"
#include "support/BudgetReport.h"
#include "support/GameBench.h"

#include "Classes/QVGameManager.h"
#include "Classes/QVGamesListView.h"
#include "Classes/QVServerRequest.h"
#include "Protocol/Endpoints.h"

namespace {

constexpr double kApplyBudgetUs = 1000.0;
constexpr double kBuildBudgetUs = 20.0;
constexpr long long kNow = 1700000000;

// What the games list does with a poll: copies the games into its rows at every reload.
class RowsList : public QVGamesListView {
public:
    void checkForSessionOut() override {}
    void showStatus(const std::string&, bool) override {}
    void hideStatus() override {}
    void showMessage(const std::string& text) override { message = text; }
    void hideMessage() override {}
    void hideSignedOut() override {}
    void reloadTableView() override {
        rows.clear();
        const auto& games = QVGameManager::sharedManager()->challenges;
        for (std::size_t i = 0; i < games.size(); ++i) rows.push(games[i]);
    }
    void removeActivityIndicator() override {}
    kite::Array<Challenge> rows;
    std::string message;
};

// A realistic answer: 50 games with names, pictures and ids; every tenth declined by both
// (dropped), the rest modified within the last week.
std::string gamesAnswer(int count) {
    std::string s = R"({"msg":"Success","games":[)";
    auto member = [&s](const char* name, const std::string& value) {
        s += '"';
        s += name;
        s += "\":\"";
        s += value;
        s += "\",";
    };
    for (int i = 0; i < count; ++i) {
        const std::string n = std::to_string(1000 + i);
        const std::string status = i % 10 == 9 ? "0" : "1";
        if (i) s += ',';
        s += '{';
        member("challengeId", std::to_string(50000 + i));
        if (i % 3)
            member("previousChallengeId", std::to_string(40000 + i));
        else
            s += "\"previousChallengeId\":null,";
        member("turnId", i % 2 ? n : std::string("700"));
        member("win", std::to_string(i % 7));
        member("loss", std::to_string(i % 5));
        member("userId", n);
        member("name", "Opponent Player " + n);
        member("thumbnail", "graph.facebook.com/" + n + "/picture?width=200&height=200");
        member("challengeStatus", status == "0" ? "0" : "2");
        member("userStatus", status);
        member("opponentStatus", status);
        member("modifiedDate", std::to_string(kNow - 3600LL * (i % 150)));
        s.back() = '}';
    }
    s += R"(],"currentDate":")";
    s += std::to_string(kNow);
    s += R"("})";
    return s;
}

kite::Ptr<kite::HttpResponse> responseWith(const std::string& body) {
    auto r = kite::Ptr<kite::HttpResponse>::adopt(new kite::HttpResponse());
    kite::HttpRequest* request = kite::HttpRequest::create();
    request->setTag("GET test2");
    r->request_ = request;
    r->succeeded_ = true;
    r->code_ = 200;
    r->data_.assign(body.begin(), body.end());
    return r;
}

struct GameState {
    GameState() : dir("session-bench") {
        qvbench::prepareGameLaunch(dir.path());
        // The game's log lines are formatted as on a device, then dropped instead of printed.
        kite::setLogSink([](const std::string&) {});
        kite::KeyValueStore::get()->setString("apiKey", "9f86d081884c7d659a2feaa0c55ad015");
        kite::KeyValueStore::get()->setString("facebookname", "Ada Lovelace");
        manager = QVGameManager::sharedManager();
    }
    ~GameState() {
        kite::setLogSink(nullptr);
        qvbench::tearDownGame();
    }
    qvbench::TempDataDir dir;
    QVGameManager* manager = nullptr;
};

GameState& state() {
    static GameState s;
    return s;
}

void BM_ApplyGamesAnswer(benchmark::State& st) {
    QVGameManager* manager = state().manager;
    const int count = static_cast<int>(st.range(0));
    const std::string body = gamesAnswer(count);
    kite::Ptr<kite::HttpResponse> response = responseWith(body);
    RowsList list;
    manager->gameProgressScene = &list;
    manager->challengeListActive = true;
    for (auto _ : st) {
        manager->onGameRequestCompleted(nullptr, response.get());
        benchmark::DoNotOptimize(manager->challenges.size());
        // Records of the previous answer are autoreleased, as in a frame.
        kite::drainAutoreleasePool();
    }
    manager->gameProgressScene = nullptr;
    st.counters["games"] = count;
    st.counters["listed"] = static_cast<double>(list.rows.size());
    st.counters["body_bytes"] = static_cast<double>(body.size());
    qvbench::recordIterationTime(st, "apply_us", {kApplyBudgetUs, "us"});
}
BENCHMARK(BM_ApplyGamesAnswer)->Arg(50)->Unit(benchmark::kMicrosecond);

void BM_SenderBuild(benchmark::State& st) {
    state();
    const protocol::Endpoint& e = protocol::endpoints()[static_cast<std::size_t>(st.range(0))];
    // About a ten-question game configuration, most of whose bytes are percent-encoded.
    std::string config = "{\"Questions\":[";
    for (int i = 0; i < 10; ++i)
        config += "{\"question\":\"What is 3/4 + 1/8 & the rest?\",\"Answer_A\":\"7/8\",\"Answer_B\":\"5/8\","
                  "\"Answer_C\":\"1 1/8\",\"Answer_D\":\"3/8\",\"CorrectAnswer\":\"7/8\",\"ImagePath\":\"\"},";
    config.back() = ']';
    config += '}';
    std::vector<std::string> owned;
    for (const protocol::Param& p : e.params) {
        if (p.name == "APIKey") continue;  // the sender reads it
        owned.push_back(p.name == "gameConfig" ? config : p.name == "msg" ? "Ada Lovelace just poked you !" : "12345");
    }
    const std::vector<std::string_view> values(owned.begin(), owned.end());
    std::size_t bytes = 0;
    for (auto _ : st) {
        auto r = QVServerRequest::build(e.id, values, 3);
        std::string url = QVServerRequest::addressOf(*r);
        bytes = url.size() + r->body.size();
        benchmark::DoNotOptimize(url);
    }
    st.SetLabel(std::string(e.name) + (e.variant.empty() ? "" : " (" + std::string(e.variant) + ")"));
    st.counters["request_bytes"] = static_cast<double>(bytes);
    qvbench::recordIterationTime(st, "build_us", {kBuildBudgetUs, "us"});
}
BENCHMARK(BM_SenderBuild)->DenseRange(0, static_cast<int>(protocol::endpoints().size()) - 1)->Unit(benchmark::kMicrosecond);

}  // namespace

QV_BENCH_MAIN();
