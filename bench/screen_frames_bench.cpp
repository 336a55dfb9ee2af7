// What a player feels on the desktop build, drawn by SDL's software renderer into an
// offscreen 720 x 1280 frame (bucket 0) as the scripted tour goes through the game
// (bench/support/TourScript): every frame is timed as the host steps it (timers, actions,
// the switch to the next scene, drawing).
// Budgets: on the heaviest screens (the quiz with the coin in flight, the chapter selection
// while its pages are dragged, level completed with its particles) a frame takes at most
// 3 ms (the 95th percentile of each screen's frames); during every screen change of the
// tour no frame takes more than 50 ms. Each figure is the median of three tours. With a
// display, the heaviest screens are also timed in the desktop's own window.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "backends/sdl/SdlOffscreen.h"
#include "backends/sdl/SdlWindowRunner.h"
#include "base/Log.h"
#include "core/Director.h"
#include "services/Audio.h"

#include "support/BudgetReport.h"
#include "support/GameBench.h"
#include "support/TourScript.h"

namespace {

using namespace kite;

constexpr double kHeavyBudgetMs = 3;
constexpr double kChangeBudgetMs = 50;
constexpr int kTours = 3;
constexpr int kWidth = 720, kHeight = 1280;

struct TourFigures {
    // Frame times of each heavy stretch (a stretch met again adds to its list), and the
    // longest frame of each screen change, in the order the tour meets them.
    std::vector<std::pair<std::string, std::vector<double>>> heavy;
    std::vector<std::pair<std::string, double>> changes;
};

class Recorder : public qvbench::TourWatcher {
public:
    explicit Recorder(TourFigures& f) : f_(f) {}
    void frame(double ms) override {
        if (heavy_) heavy_->push_back(ms);
        if (inChange_) f_.changes.back().second = std::max(f_.changes.back().second, ms);
    }
    void changeBegins(const std::string& to) override {
        f_.changes.emplace_back(to, 0.0);
        inChange_ = true;
    }
    void reached(const std::string&) override { inChange_ = false; }
    void heavyBegins(const std::string& what) override {
        for (auto& [name, ms] : f_.heavy)
            if (name == what) heavy_ = &ms;
        if (!heavy_) heavy_ = &f_.heavy.emplace_back(what, std::vector<double>()).second;
    }
    void heavyEnds() override { heavy_ = nullptr; }

private:
    TourFigures& f_;
    std::vector<double>* heavy_ = nullptr;
    bool inChange_ = false;
};

// Where the tour draws: the reference offscreen frame, or the desktop's own window.
enum class Target { Offscreen, Window };

// One tour in this process; false (and why) when it did not get through.
bool runOneTour(Target target, TourFigures& out, std::string& why) {
    qvbench::TempDataDir data("frames-tour");
    setLogSink([](const std::string&) {});
    qvbench::prepareGameLaunch(data.path());
    Audio::get()->useSilentBackend();
    std::unique_ptr<SdlOffscreen> frame;
    std::unique_ptr<SdlWindowRunner> window;
    if (target == Target::Offscreen) {
        frame = SdlOffscreen::create(kWidth, kHeight);
        if (frame) Director::get()->setRenderer(&frame->renderer());
    } else {
        window = std::make_unique<SdlWindowRunner>();
        if (!window->open("Quorvix Quest frames", kWidth, kHeight)) window.reset();  // sets the renderer
    }
    if (!frame && !window) {
        why = target == Target::Offscreen ? "no offscreen frame" : "no window could be opened on the display";
        setLogSink(nullptr);
        return false;
    }
    Recorder recorder(out);
    qvbench::TourOptions options;
    options.width = kWidth;
    options.height = kHeight;
    int failed = qvbench::runTour(options, recorder);
    qvbench::tearDownGame();  // before the renderer that holds its textures
    frame.reset();
    window.reset();
    setLogSink(nullptr);
    if (failed) why = "the tour stopped short (see the line above)";
    return failed == 0;
}

double percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    std::size_t i = std::min(v.size() - 1, static_cast<std::size_t>(p * static_cast<double>(v.size() - 1) + 0.5));
    return v[i];
}

double median(std::vector<double> v) { return percentile(std::move(v), 0.5); }

// A figure name from a stretch or screen name: "quiz, the coin in flight" -> "quiz_the_coin_in_flight".
std::string slug(const std::string& name) {
    std::string out;
    for (char c : name) {
        bool word = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (word) out += static_cast<char>(c | 0x20);
        else if (!out.empty() && out.back() != '_') out += '_';
    }
    while (!out.empty() && out.back() == '_') out.pop_back();
    return out;
}

// The offscreen tours, run once for both of their figures.
const std::vector<TourFigures>* tours(std::string& why) {
    static std::vector<TourFigures> runs;
    static std::string failure;
    static bool done = false;
    if (!done) {
        done = true;
        for (int i = 0; i < kTours && failure.empty(); ++i) {
            runs.emplace_back();
            if (!runOneTour(Target::Offscreen, runs.back(), failure)) runs.clear();
        }
    }
    why = failure;
    return failure.empty() ? &runs : nullptr;
}

void reportHeavy(benchmark::State& state, const std::vector<TourFigures>* runs) {
    // Per stretch: the 95th percentile and median of its frames in each tour, then the
    // median over the tours.
    std::map<std::string, std::vector<double>> p95, med, worst;
    std::vector<std::string> order;
    for (const TourFigures& t : *runs)
        for (const auto& [name, ms] : t.heavy) {
            if (!p95.count(name)) order.push_back(name);
            p95[name].push_back(percentile(ms, 0.95));
            med[name].push_back(median(ms));
            worst[name].push_back(percentile(ms, 1.0));
        }
    for (const std::string& name : order) {
        double figure = median(p95[name]);
        std::printf("  %-42s p95 %6.2f ms / budget %.0f ms  (median %5.2f, worst %6.2f)\n", name.c_str(), figure,
                    kHeavyBudgetMs, median(med[name]), median(worst[name]));
        qvbench::record(state, slug(name) + "_p95_ms", figure, {kHeavyBudgetMs, "ms"});
    }
}

void BM_HeaviestScreensFrame(benchmark::State& state) {
    if (!qvbench::haveGameContent()) {
        state.SkipWithError("no generated content (make content)");
        return;
    }
    std::string why;
    const std::vector<TourFigures>* runs = nullptr;
    for (auto _ : state) runs = tours(why);
    if (!runs) {
        state.SkipWithError(why.c_str());
        return;
    }
    reportHeavy(state, runs);
}
BENCHMARK(BM_HeaviestScreensFrame)->Iterations(1)->Unit(benchmark::kMillisecond);

// The same in the desktop's window (SdlWindowRunner, as the desktop binary opens it), the
// frame presented to the display, when there is a display. The video driver is
// pinned to X11 so that the figure never comes from a driver that draws nowhere.
void BM_HeaviestScreensFrameInTheDesktopWindow(benchmark::State& state) {
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) {
        qvbench::unavailable(state, "no DISPLAY: the desktop-window figure needs one (Xvfb will do)");
        return;
    }
    if (!qvbench::haveGameContent()) {
        state.SkipWithError("no generated content (make content)");
        return;
    }
    ::setenv("SDL_VIDEODRIVER", "x11", 1);
    std::vector<TourFigures> runs(kTours);
    std::string why;
    bool ok = false;
    for (auto _ : state) {
        ok = true;
        for (TourFigures& run : runs) ok = ok && runOneTour(Target::Window, run, why);
    }
    if (!ok) {
        state.SkipWithError(why.c_str());
        return;
    }
    reportHeavy(state, &runs);
}
BENCHMARK(BM_HeaviestScreensFrameInTheDesktopWindow)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_ScreenChangeLongestFrame(benchmark::State& state) {
    if (!qvbench::haveGameContent()) {
        state.SkipWithError("no generated content (make content)");
        return;
    }
    std::string why;
    const std::vector<TourFigures>* runs = nullptr;
    for (auto _ : state) runs = tours(why);
    if (!runs) {
        state.SkipWithError(why.c_str());
        return;
    }
    std::vector<std::string> order;
    std::map<std::string, std::vector<double>> longest;
    for (const TourFigures& t : *runs)
        for (const auto& [to, ms] : t.changes) {
            if (!longest.count(to)) order.push_back(to);
            longest[to].push_back(ms);
        }
    for (const std::string& to : order) {
        double figure = median(longest[to]);
        std::printf("  to %-36s longest frame %6.1f ms / budget %.0f ms\n", to.c_str(), figure, kChangeBudgetMs);
        qvbench::record(state, "to_" + slug(to) + "_max_ms", figure, {kChangeBudgetMs, "ms"});
    }
    state.counters["changes"] = static_cast<double>(order.size());
}
BENCHMARK(BM_ScreenChangeLongestFrame)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

QV_BENCH_MAIN();
