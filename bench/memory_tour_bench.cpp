// Peak resident memory (VmHWM) of a scripted single-player tour drawn by SDL's software
// renderer into an offscreen frame, as the desktop's offscreen path draws: launch, title,
// game mode, chapter selection (both pages), level selection, loading, a whole quiz round
// answered through its buttons, level completed, chapter completed, shop, free coins and
// options, each reached through the game's own buttons and the back key, with the
// generated content. Peak memory belongs to a process, so each bucket's tour runs in a
// process of its own: the program runs itself again with --tour-bucket=<n>.
// Budgets: at most 160 MB at bucket 0 (720 x 1280) and 80 MB at bucket 2 (540 x 960).

#include <benchmark/benchmark.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "backends/sdl/SdlOffscreen.h"
#include "base/Log.h"
#include "core/Director.h"
#include "render/Texture.h"
#include "services/Audio.h"

#include "support/BudgetReport.h"
#include "support/GameBench.h"
#include "support/TourScript.h"

namespace {

using namespace kite;

constexpr const char* kTourFlag = "--tour-bucket=";

struct Bucket {
    int id;
    int width, height;
    double budgetMb;
};
constexpr Bucket kBuckets[] = {{0, 720, 1280, 160}, {2, 540, 960, 80}};

// A field of /proc/self/status in kB ("VmHWM", "VmRSS"); -1 when absent.
long statusKb(const char* field) {
    std::ifstream in("/proc/self/status");
    std::string line;
    std::size_t n = std::strlen(field);
    while (std::getline(in, line))
        if (line.compare(0, n, field) == 0 && line.size() > n && line[n] == ':') return std::atol(line.c_str() + n + 1);
    return -1;
}

// --- The tour (child process) ---------------------------------------------------------

// Where the resident size stands at each stop, and what the pictures hold.
class StopNotes : public qvbench::TourWatcher {
public:
    explicit StopNotes(SdlRenderer& r) : renderer_(r) {}
    void reached(const std::string& screen) override {
        TextureCache* cache = TextureCache::get();
        std::printf("screen %s rss_kb %ld hwm_kb %ld cache_kb %zu unused_kb %zu stored_kb %zu\n", screen.c_str(),
                    statusKb("VmRSS"), statusKb("VmHWM"), cache->totalBytes() / 1024, cache->unusedBytes() / 1024,
                    renderer_.storedBytes() / 1024);
    }

private:
    SdlRenderer& renderer_;
};

int runTour(int width, int height) {
    int failed = 0;
    {
        qvbench::TempDataDir data("memory-tour");
        setLogSink([](const std::string&) {});
        qvbench::prepareGameLaunch(data.path());
        if (!Audio::get()->useMixerBackend()) Audio::get()->useSilentBackend();
        std::unique_ptr<SdlOffscreen> frame = SdlOffscreen::create(width, height);
        if (!frame) {
            std::printf("failed the offscreen frame\n");
            return 1;
        }
        Director::get()->setRenderer(&frame->renderer());
        StopNotes notes(frame->renderer());
        qvbench::TourOptions options;
        options.width = width;
        options.height = height;
        failed = qvbench::runTour(options, notes);
        qvbench::tearDownGame();  // before the renderer that holds its textures
        frame.reset();
        setLogSink(nullptr);
    }
    std::printf("peak_kb %ld\n", statusKb("VmHWM"));
    return failed;
}

// --- The benchmark (parent process) ------------------------------------------------------

std::string selfPath() {
    char buf[4096];
    ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return "";
    buf[n] = '\0';
    return buf;
}

// Runs this program again as the tour of one bucket (no shell: the path is passed as it
// is) and hands each line it prints to `line`. The child's exit status, or -1.
int runTourProcess(int bucket, const std::function<void(const std::string&)>& line) {
    std::string self = selfPath();
    if (self.empty()) return -1;
    std::string flag = std::string(kTourFlag) + std::to_string(bucket);
    int fds[2];
    if (::pipe(fds) != 0) return -1;
    pid_t pid = ::fork();
    if (pid < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        return -1;
    }
    if (pid == 0) {
        ::dup2(fds[1], STDOUT_FILENO);
        ::close(fds[0]);
        ::close(fds[1]);
        char* argv[] = {self.data(), flag.data(), nullptr};
        ::execv(self.c_str(), argv);
        ::_exit(127);
    }
    ::close(fds[1]);
    if (FILE* out = ::fdopen(fds[0], "r")) {
        char buf[512];
        while (std::fgets(buf, sizeof buf, out)) line(buf);
        std::fclose(out);
    } else {
        ::close(fds[0]);
    }
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void BM_PeakMemoryOfTheTour(benchmark::State& state) {
    const Bucket* found = nullptr;
    for (const Bucket& b : kBuckets)
        if (b.id == state.range(0)) found = &b;
    if (!found) {
        state.SkipWithError("no such bucket");
        return;
    }
    const Bucket& bucket = *found;
    if (!qvbench::haveGameContent()) {
        state.SkipWithError("no generated content (make content)");
        return;
    }
    long peakKb = -1;
    std::vector<std::string> screens;
    std::string failure;
    for (auto _ : state) {
        int status = runTourProcess(bucket.id, [&](const std::string& text) {
            if (text.rfind("peak_kb ", 0) == 0) peakKb = std::atol(text.c_str() + 8);
            if (text.rfind("screen ", 0) == 0) screens.push_back(text);
            if (text.rfind("failed ", 0) == 0) failure = text;
        });
        if (status != 0 || peakKb < 0) {
            state.SkipWithError(("the tour did not finish: " + (failure.empty() ? std::string("no figure") : failure)).c_str());
            return;
        }
    }
    double peakMb = static_cast<double>(peakKb) / 1024.0;
    state.counters["bucket"] = bucket.id;
    qvbench::record(state, "peak_MB", peakMb, {bucket.budgetMb, "MB"});
    state.counters["stops"] = static_cast<double>(screens.size());
    // Which screen took it there.
    if (peakMb > bucket.budgetMb)
        for (const std::string& s : screens) std::fprintf(stderr, "  %s", s.c_str());
}
BENCHMARK(BM_PeakMemoryOfTheTour)->Arg(0)->Arg(2)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], kTourFlag, std::strlen(kTourFlag)) == 0) {
            int id = std::atoi(argv[i] + std::strlen(kTourFlag));
            for (const Bucket& b : kBuckets)
                if (b.id == id) return runTour(b.width, b.height);
            std::fprintf(stderr, "no bucket %d\n", id);
            return 2;
        }
    return qvbench::runBenchmarks(argc, argv);
}
