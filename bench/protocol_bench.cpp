// Building a server request from the endpoint table: address (with the server's base and
// the API path, as the game's sender joins them), body and tag, for every request form.
// Budget: at most 20 us for any request. The heaviest form is the answer to a challenge,
// whose body carries a ten-question game configuration, every byte of it percent-encoded.
// Parsing the same requests (the server's side) is measured alongside for reference.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "Protocol/Endpoints.h"
#include "Protocol/Query.h"
#include "support/BudgetReport.h"

namespace {

constexpr double kBudgetUs = 20.0;
const std::string kBase = "http://127.0.0.1:8787";

// A game configuration as the game writes it: compact JSON, ten question objects.
std::string gameConfig() {
    std::string s = "{\"Questions\":[";
    for (int i = 0; i < 10; ++i) {
        if (i) s += ',';
        s += "{\"question\":\"What is 3/4 + 1/8 of the shaded area & the rest? (" + std::to_string(i) +
             ")\",\"Answer_A\":\"7/8\",\"Answer_B\":\"5/8\",\"Answer_C\":\"1 1/8\",\"Answer_D\":\"3/8\","
             "\"CorrectAnswer\":\"7/8\",\"ImagePath\":\"geometry_area_" + std::to_string(i) + ".png\"}";
    }
    return s + "]}";
}

// Realistic values for one form: an API key of 32 hex digits, ids of a few digits.
std::vector<std::string> valuesFor(const protocol::Endpoint& e) {
    static const std::string config = gameConfig();
    std::vector<std::string> v;
    for (const protocol::Param& p : e.params) {
        const std::string_view n = p.name;
        if (n == "APIKey") v.push_back("9f86d081884c7d659a2feaa0c55ad015");
        else if (n == "gameConfig") v.push_back(config);
        else if (n == "msg") v.push_back("Guest_000042 just poked you !");
        else if (n == "name") v.push_back("Ada Lovelace");
        else if (n == "facebookThumbnail") v.push_back("https://graph.example.com/1000123/picture?type=large");
        else if (n == "facebookId" || n == "facebookIds") v.push_back("1000123,1000124,1000125,1000126,");
        else if (n == "categoryId") v.push_back("8,9,10,11,12,13,14,15");
        else if (n == "userConfig" || n == "userId" || n == "gender" || n == "country") v.push_back("");
        else v.push_back("12345");
    }
    return v;
}

struct Built {
    std::string url, body, tag;
};

// What the game's sender does per request: build from the table, join the address.
Built build(const protocol::Endpoint& e, const std::vector<std::string_view>& values) {
    auto r = protocol::buildRequest(e, values, 3);
    Built b;
    b.url.reserve(kBase.size() + protocol::kApiPath.size() + r->address.size());
    b.url += kBase;
    b.url += protocol::kApiPath;
    b.url += r->address;
    b.body = std::move(r->body);
    b.tag = std::move(r->tag);
    return b;
}

void BM_BuildRequest(benchmark::State& state) {
    const protocol::Endpoint& e = protocol::endpoints()[static_cast<std::size_t>(state.range(0))];
    const std::vector<std::string> owned = valuesFor(e);
    const std::vector<std::string_view> values(owned.begin(), owned.end());
    std::size_t bytes = 0;
    for (auto _ : state) {
        Built b = build(e, values);
        bytes = b.url.size() + b.body.size();
        benchmark::DoNotOptimize(b);
    }
    state.SetLabel(std::string(e.name) + (e.variant.empty() ? "" : " (" + std::string(e.variant) + ")"));
    state.counters["request_bytes"] = static_cast<double>(bytes);
    qvbench::recordIterationTime(state, "build_us", {kBudgetUs, "us"});
}
BENCHMARK(BM_BuildRequest)->DenseRange(0, static_cast<int>(protocol::endpoints().size()) - 1)->Unit(benchmark::kMicrosecond);

// The server's side: parsing and decoding the body of the heaviest request.
void BM_ParseAnswerBody(benchmark::State& state) {
    const protocol::Endpoint& e = protocol::endpoint(protocol::EndpointId::SubmitchallengeAnswer);
    const std::vector<std::string> owned = valuesFor(e);
    const std::string body = protocol::buildRequest(e, std::vector<std::string_view>(owned.begin(), owned.end()))->body;
    for (auto _ : state) {
        auto q = protocol::parseQuery(body);
        benchmark::DoNotOptimize(q);
    }
    state.counters["body_bytes"] = static_cast<double>(body.size());
    state.SetLabel("server side, for reference");
}
BENCHMARK(BM_ParseAnswerBody)->Unit(benchmark::kMicrosecond);

}  // namespace

QV_BENCH_MAIN();
