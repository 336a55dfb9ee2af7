// The friend picker with 5,000 friends on the play tab, the game launched as the host
// launches it (720 x 1280, bucket 0) with the generated content.
// - The list loaded: both lists sorted, the table filled with the rows in view, and the
//   first frame that shows them. Budget: median at most 20 ms.
// - A search keystroke: the letter typed into the field, the 5,000 names filtered by
//   prefix, the table rebuilt from its first row, and the frame that shows it. Budget:
//   median at most 2 ms.
// - A page of friends not shown before: the table rebuilt with a new name on every row in
//   view, and its frame. Budget: median at most 2 ms.
// - A frame while the list glides after a flick: rows entering the view with their row
//   picture, name and profile picture. Budget: median at most 150 µs, for all frames and
//   for the frames that bring a new row into view. The same glide in the desktop window:
//   95th-percentile frame at most 3 ms.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "base/Log.h"
#include "base/Object.h"
#include "core/Director.h"
#include "core/TextInput.h"
#include "services/KeyValueStore.h"
#include "widgets/TableView.h"

#include "Classes/HostEntries.h"
#include "Classes/QVFacebookFriendListScreen.h"
#include "Classes/QVGameManager.h"
#include "Classes/QuorvixScene.h"
#include "support/BudgetReport.h"
#include "support/DesktopWindow.h"
#include "support/GameBench.h"
#include "support/GlideFrames.h"
#include "support/TableFlick.h"

namespace {

using namespace kite;

constexpr double kLoadBudgetMs = 20;
constexpr double kKeystrokeBudgetMs = 2;
constexpr double kFrameBudgetUs = 150;
constexpr int kWidth = 720, kHeight = 1280;
constexpr float kDt = 1 / 60.f;
// The desktop window's glides: flicks, and the budget of their frames.
constexpr int kWindowFlicks = 10;
constexpr double kWindowFrameBudgetMs = 3;
constexpr int kFriends = 5000;

// 5,000 names as people write them: mixed case, first letters spread over the alphabet.
std::vector<std::string> friendNames() {
    static const char* first[] = {"Ada", "ben", "Carla", "Dmitri", "eve", "Farah", "Gus", "Hana", "Ivo", "jo",
                                  "Kemal", "Lea", "Mo", "Nia", "Omar", "Pia", "Quinn", "Rui", "Sol", "Tam",
                                  "Uma", "Vik", "Wen", "Xia", "Yusuf", "Zoe"};
    static const char* last[] = {"Archer", "Brook", "Chen", "Diaz", "Ekwueme", "Fox", "Garcia", "Hill", "Ito"};
    std::vector<std::string> names;
    names.reserve(kFriends);
    for (int i = 0; i < kFriends; ++i) {
        std::string name = first[i % 26];
        name += ' ';
        name += last[(i / 26) % 9];
        name += ' ';
        name += std::to_string(i);
        names.push_back(name);
    }
    return names;
}

// The launched game showing the picker the hub opened, signed in, offline for the host.
struct PickerScreen {
    qvbench::TempDataDir box{"friend-picker-bench"};
    QVFacebookFriendListScreen* picker = nullptr;
    std::vector<Ptr<StringDict>> records;

    PickerScreen() {
        setLogSink([](const std::string&) {});
        qvbench::prepareGameLaunch(box.path());
        HostEntries::rendererInit(kWidth, kHeight);
        HostEntries::renderFrame(kDt);
        KeyValueStore* store = KeyValueStore::get();
        store->setString("userid", "700");
        store->setString("apiKey", "K1");
        store->setString("facebookname", "Ada");
        replaceScreenWithoutTransition(QVFacebookFriendListScreen::scene());
        for (int i = 0; i < 10; ++i) HostEntries::renderFrame(kDt);
        Scene* running = Director::get()->getRunningScene();
        if (running && !running->getChildren().empty())
            picker = dynamic_cast<QVFacebookFriendListScreen*>(running->getChildren().front());
        if (!picker) return;
        std::mt19937 shuffle(42);
        std::vector<std::string> names = friendNames();
        std::shuffle(names.begin(), names.end(), shuffle);
        for (int i = 0; i < kFriends; ++i) {
            Ptr<StringDict> record(StringDict::create());
            record->set("name", names[static_cast<std::size_t>(i)]);
            record->set("id", std::to_string(100000000 + i));
            records.push_back(record);
        }
        drainAutoreleasePool();
    }
    ~PickerScreen() {
        records.clear();
        qvbench::tearDownGame();
        setLogSink(nullptr);
    }

    // The lists as validation leaves them: every friend installed, in the host's order.
    void refill() {
        picker->installedFriendList.clear();
        picker->notInstalledFriendList.clear();
        for (const auto& r : records) picker->installedFriendList.push(r.get());
    }
    void loaded() {
        refill();
        picker->onCompleteLoadingFriendList();
        for (int i = 0; i < 20; ++i) HostEntries::renderFrame(kDt);
    }
    void flick() { flick_(picker->table); }

private:
    qvbench::TableFlick flick_{kWidth, kHeight, 300, 2000};
};

enum class List { AsHandedOver, Loaded };

// The picker up for a benchmark, its list loaded unless asked otherwise; nullptr (and the
// benchmark skipped or failed) when there is no content or the picker did not come up.
std::unique_ptr<PickerScreen> openPicker(benchmark::State& state, List list = List::Loaded) {
    if (!qvbench::haveGameContent()) {
        state.SkipWithError("no generated content (make content)");
        return nullptr;
    }
    auto s = std::make_unique<PickerScreen>();
    if (!s->picker) {
        state.SkipWithError("the picker did not come up");
        return nullptr;
    }
    if (list == List::Loaded) s->loaded();
    return s;
}

void BM_FriendPickerListLoadedAndFirstFrame(benchmark::State& state) {
    std::unique_ptr<PickerScreen> screen = openPicker(state, List::AsHandedOver);
    if (!screen) return;
    PickerScreen& s = *screen;
    std::vector<double> ms;
    for (auto _ : state) {
        state.PauseTiming();
        s.refill();
        // Away from the top, so the load has to bring the first rows in again.
        if (s.picker->table->getNumberOfCells() > 0) s.picker->scrollToIndexCh('M');
        HostEntries::renderFrame(kDt);
        state.ResumeTiming();
        auto t0 = std::chrono::steady_clock::now();
        s.picker->onCompleteLoadingFriendList();
        HostEntries::renderFrame(kDt);
        auto t1 = std::chrono::steady_clock::now();
        if (s.picker->displayedFriends.size() != static_cast<std::size_t>(kFriends) ||
            s.picker->table->usedCells().empty()) {
            state.SkipWithError("the picker did not show the 5,000 friends");
            break;
        }
        ms.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
    }
    qvbench::recordMedian(state, "median_ms_load", ms, {kLoadBudgetMs, "ms"});
    state.counters["rows_in_view"] = static_cast<double>(s.picker->table->usedCells().size());
}
BENCHMARK(BM_FriendPickerListLoadedAndFirstFrame)->Unit(benchmark::kMillisecond)->Iterations(40);

// A page of friends the picker has not shown before (another list, another search): the
// table rebuilt from its first row with every row in view a new name, and the frame that
// shows them. Budget: median at most 2 ms, what a screen of new labels may cost.
void BM_FriendPickerPageOfNewFriends(benchmark::State& state) {
    std::unique_ptr<PickerScreen> screen = openPicker(state);
    if (!screen) return;
    PickerScreen& s = *screen;
    std::vector<std::string> names;
    for (const auto& r : s.records) names.push_back(r->get("name"));
    std::vector<double> ms;
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        ++round;
        for (std::size_t i = 0; i < s.records.size(); ++i) s.records[i]->set("name", names[i] + " " + std::to_string(round));
        state.ResumeTiming();
        auto t0 = std::chrono::steady_clock::now();
        s.picker->table->reloadData();
        HostEntries::renderFrame(kDt);
        auto t1 = std::chrono::steady_clock::now();
        if (s.picker->table->usedCells().empty()) {
            state.SkipWithError("the picker showed no rows");
            break;
        }
        ms.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
        state.PauseTiming();
        drainAutoreleasePool();
        state.ResumeTiming();
    }
    qvbench::recordMedian(state, "median_ms_new_page", ms, {kKeystrokeBudgetMs, "ms"});
    state.counters["rows_in_view"] = static_cast<double>(s.picker->table->usedCells().size());
}
BENCHMARK(BM_FriendPickerPageOfNewFriends)->Unit(benchmark::kMillisecond)->Iterations(200);

void BM_FriendPickerSearchKeystroke(benchmark::State& state) {
    std::unique_ptr<PickerScreen> screen = openPicker(state);
    if (!screen) return;
    PickerScreen& s = *screen;
    s.picker->startsearch(nullptr);
    TextInputDispatcher* keyboard = Director::get()->getTextInputDispatcher();
    if (!s.picker->searchField->isAttachedWithIME()) {
        state.SkipWithError("the search field did not take the keyboard");
        return;
    }
    // The first letter narrows 5,000 names to a few hundred, its deletion widens them again:
    // both are keystrokes the player makes.
    const char* letters = "abcdefghijklmnopqrstuvwxyz";
    std::vector<double> ms;
    int i = 0;
    for (auto _ : state) {
        const bool typing = s.picker->searchField->getString().empty();
        auto t0 = std::chrono::steady_clock::now();
        if (typing)
            keyboard->dispatchInsertText(std::string(1, letters[i++ % 26]));
        else
            keyboard->dispatchDeleteBackward();
        HostEntries::renderFrame(kDt);
        auto t1 = std::chrono::steady_clock::now();
        if (typing && s.picker->displayedFriends.size() >= static_cast<std::size_t>(kFriends)) {
            state.SkipWithError("the keystroke did not filter");
            break;
        }
        ms.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
    }
    qvbench::recordMedian(state, "median_ms_keystroke", ms, {kKeystrokeBudgetMs, "ms"});
}
BENCHMARK(BM_FriendPickerSearchKeystroke)->Unit(benchmark::kMicrosecond);

void BM_FriendPickerGlidingFrame(benchmark::State& state) {
    std::unique_ptr<PickerScreen> s = openPicker(state);
    if (!s) return;
    qvbench::GlideFrames frames;
    for (auto _ : state)
        if (!frames.step(state, s->picker->table, [&] { s->flick(); })) break;
    frames.record(state, "median_us_glide", kFrameBudgetUs);
    // The frames that bring a row into view (its label drawn, its picture asked for) are
    // held to the same budget.
    qvbench::record(state, "median_us_new_row", qvbench::median(frames.newRowFrames()), {kFrameBudgetUs, "us"});
}
BENCHMARK(BM_FriendPickerGlidingFrame)->Unit(benchmark::kMicrosecond);

// The same glide in the desktop's window at 720 x 1280: drawn by SDL's renderer and
// presented, as a player sees it. Budget: the 95th percentile of the frames of
// ten flicks at most 3 ms.
void BM_FriendPickerGlideInTheDesktopWindow(benchmark::State& state) {
    if (!qvbench::haveGameContent()) {
        state.SkipWithError("no generated content (make content)");
        return;
    }
    qvbench::DesktopWindow window;
    if (!window.open(state, kWidth, kHeight)) return;
    std::vector<double> ms;
    bool shown = false;
    {
        std::unique_ptr<PickerScreen> s = openPicker(state);
        shown = s != nullptr;
        if (shown)
            for (auto _ : state) ms = qvbench::windowGlide(kWindowFlicks, s->picker->table, [&] { s->flick(); });
    }
    if (shown) qvbench::recordWindowGlide(state, shown, "the picker did not come up", ms, kWindowFrameBudgetMs);
}
BENCHMARK(BM_FriendPickerGlideInTheDesktopWindow)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

QV_BENCH_MAIN();
