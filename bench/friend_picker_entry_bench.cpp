// Entering the friend picker as a desktop player does: the hub's way there (the screen
// change with its transition), the desktop host answering the friend list from the
// sandbox's friend graph, the game taking every friend in (the friend file written, the
// lists built) and the picker showing them, the game launched as the host launches it
// (720 x 1280, bucket 0) with the generated content. The graph holds the player and 500 or
// 5,000 friends; every service address points at a closed port, so the friend check with
// the server fails at once and the picker shows the host's lists.
// Budget: the longest frame from the screen change until the picker has shown its rows for
// half a second, at most 50 ms (the median over a few entries).

#include <benchmark/benchmark.h>

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <optional>
#include <memory>
#include <string>
#include <vector>

#include "base/Log.h"
#include "core/Director.h"
#include "core/Transition.h"
#include "scene/Scene.h"
#include "services/DiskWriter.h"
#include "services/FileUtils.h"
#include "services/KeyValueStore.h"

#include "Classes/HostEntries.h"
#include "Classes/HostServices.h"
#include "Classes/QVFacebookFriendListScreen.h"
#include "Classes/QuorvixScene.h"
#include "Desktop/DesktopHostServices.h"
#include "Desktop/SandboxSocial.h"
#include "support/BudgetReport.h"
#include "support/GameBench.h"

namespace {

using namespace kite;
using Clock = std::chrono::steady_clock;

constexpr double kLongestFrameBudgetMs = 50;
constexpr int kWidth = 720, kHeight = 1280;
constexpr float kDt = 1 / 60.f;
constexpr int kEntries = 5;
constexpr const char* kPlayer = "Ada Lane";

// The picker on stage (the incoming scene of a transition too), or null.
QVFacebookFriendListScreen* runningPicker() {
    Scene* running = Director::get()->getRunningScene();
    if (running && running->isTransition()) running = static_cast<TransitionScene*>(running)->getInScene();
    if (!running) return nullptr;
    for (Node* child : running->getChildren())
        if (auto* picker = dynamic_cast<QVFacebookFriendListScreen*>(child)) return picker;
    return nullptr;
}

// The sandbox's graph file with the player and `friends` others who logged in before.
bool writeGraph(const std::string& file, int friends) {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> w(buffer);
    w.StartObject();
    w.Key("players");
    w.StartArray();
    for (int i = 0; i < friends; ++i) {
        const std::string name = "Friend " + std::to_string(i);
        const std::string id = SandboxSocial::idForName(name);
        w.StartObject();
        w.Key("id");
        w.String(id.c_str());
        w.Key("name");
        w.String(name.c_str());
        w.Key("lastLogin");
        w.Int64(1000 + i);
        w.EndObject();
    }
    w.EndArray();
    w.Key("invitations");
    w.StartArray();
    w.EndArray();
    w.EndObject();
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(file).parent_path(), ec);
    return atomicWriteFile(file, std::string(buffer.GetString(), buffer.GetSize()));
}

// One entry: a fresh game on the title's way to the hub, signed in with the sandbox's
// Facebook; the longest frame of entering the picker, or a negative number (and why).
double enterOnce(int friends, std::string& why) {
    qvbench::TempDataDir box("friend-picker-entry");
    const std::string graph = box.path() + "/sandbox/social.json";
    if (!writeGraph(graph, friends)) {
        why = "the sandbox graph could not be written";
        return -1;
    }
    setLogSink([](const std::string&) {});
    qvbench::prepareGameLaunch(box.path());
    const std::string data = FileUtils::get()->getWritablePath();
    auto host = std::make_unique<DesktopHostServices>(data, graph);
    // The player logs in to the sandbox after everyone else: the newest login.
    SandboxSocial social(graph, data);
    std::optional<SandboxSocial::Person> me = social.login(kPlayer, 1000000);
    HostServices::setActive(host.get());
    HostEntries::rendererInit(kWidth, kHeight);
    host->attach(kWidth);
    KeyValueStore* store = KeyValueStore::get();
    store->setString("userid", "700");
    store->setString("apiKey", "K1");
    store->setString("facebookname", kPlayer);
    if (me) store->setString("facebookid", me->id);
    for (int i = 0; i < 10; ++i) HostEntries::renderFrame(kDt);

    double longest = -1;
    if (!me) {
        why = "the sandbox login failed";
    } else {
        replaceScreen(QVFacebookFriendListScreen::scene());
        longest = 0;
        int shownFor = 0;
        QVFacebookFriendListScreen* picker = nullptr;
        for (int frame = 0; frame < 1200 && shownFor < 30; ++frame) {
            auto t0 = Clock::now();
            HostEntries::renderFrame(kDt);
            longest = std::max(longest, std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
            if (!picker) picker = runningPicker();
            if (picker && picker->displayedFriends.size() >= static_cast<std::size_t>(friends)) ++shownFor;
        }
        if (shownFor < 30) {
            why = "the picker did not show the " + std::to_string(friends) + " friends";
            longest = -1;
        }
    }
    host->detach();
    HostServices::setActive(nullptr);
    qvbench::tearDownGame();
    host.reset();
    setLogSink(nullptr);
    return longest;
}

// range(0): friends in the graph besides the player.
void BM_FriendPickerEntryLongestFrame(benchmark::State& state) {
    if (!qvbench::haveGameContent()) {
        state.SkipWithError("no generated content (make content)");
        return;
    }
    const int friends = static_cast<int>(state.range(0));
    std::vector<double> longest;
    std::string why;
    for (auto _ : state) {
        for (int i = 0; i < kEntries && why.empty(); ++i) {
            double ms = enterOnce(friends, why);
            if (ms >= 0) longest.push_back(ms);
        }
    }
    if (!why.empty()) {
        state.SkipWithError(why.c_str());
        return;
    }
    std::sort(longest.begin(), longest.end());
    qvbench::record(state, "longest_frame_ms", longest[longest.size() / 2], {kLongestFrameBudgetMs, "ms"});
    state.counters["worst_entry_ms"] = longest.back();
    state.SetLabel(std::to_string(friends) + " friends, median of " + std::to_string(longest.size()) + " entries");
}
BENCHMARK(BM_FriendPickerEntryLongestFrame)->Arg(500)->Arg(5000)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

QV_BENCH_MAIN();
