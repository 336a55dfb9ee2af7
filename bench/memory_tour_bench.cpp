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
#include "base/Object.h"
#include "core/Director.h"
#include "scene/Scene.h"
#include "services/Audio.h"
#include "services/FileUtils.h"

#include "Classes/HostEntries.h"
#include "Classes/MenuItems.h"
#include "Classes/QVChapterCompletedscene.h"
#include "Classes/QVChapterSelectionScene.h"
#include "Classes/QVFreeCoin.h"
#include "Classes/QVGameManager.h"
#include "Classes/QVGameModeScene.h"
#include "Classes/QVIntroScene.h"
#include "Classes/QVLaunchScene.h"
#include "Classes/QVLevelCompletedScene.h"
#include "Classes/QVLevelSelectionScene.h"
#include "Classes/QVLoadingScene.h"
#include "Classes/QVOptionScene.h"
#include "Classes/QVQuestionBankScene.h"
#include "Classes/QVShopScreen.h"
#include "Classes/QuorvixScene.h"
#include "Classes/ScrollableMenu.h"
#include "support/BudgetReport.h"
#include "support/GameBench.h"

namespace {

using namespace kite;

constexpr const char* kTourFlag = "--tour-bucket=";
constexpr float kDt = 1 / 60.f;
// Time spent on each screen once it takes touches: its animations run and it is drawn.
constexpr float kLookSeconds = 1.5f;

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

class Tour {
public:
    Tour(int width, int height) : width_(width), height_(height) {}

    int run() {
        int failed = 0;
        {
            qvbench::TempDataDir data("memory-tour");
            failed = script(data.path());
            teardown();
        }
        std::printf("peak_kb %ld\n", statusKb("VmHWM"));
        return failed;
    }

private:
    int script(const std::string& data) {
        setLogSink([](const std::string&) {});
        qvbench::prepareGameLaunch(data);
        if (!Audio::get()->useMixerBackend()) Audio::get()->useSilentBackend();

        frame_ = SdlOffscreen::create(width_, height_);
        if (!frame_) return fail("the offscreen frame");
        Director::get()->setRenderer(&frame_->renderer());
        HostEntries::rendererInit(width_, height_);
        HostEntries::setAdHeight(static_cast<int>(50.0f * static_cast<float>(width_) / 320.0f + 0.5f));

        if (!reach<QVLaunchScene>("launch", 1)) return 1;
        if (!reach<QVIntroScene>("title", 5)) return 1;
        Size win = Director::get()->getWinSize();
        tapAt(Vec2(win.width / 2, win.height / 2));

        auto* mode = reach<QVGameModeScene>("game mode", 5);
        if (!mode) return 1;
        // Levels 1 to 9 of "Ratio" played, so the tour can finish the chapter with level 10.
        QVGameManager* manager = QVGameManager::sharedManager();
        if (!manager) return fail("the game state");
        manager->currentChapter = "Ratio";
        for (int level = 0; level < 9; ++level) {
            manager->currentLevel = level;
            manager->setCurrentLevelScore(2500);
        }
        manager->currentChapter = "";
        tap(mode->singlePlayerButton);

        auto* chapters = reach<QVChapterSelectionScene>("chapter selection", 3);
        if (!chapters) return 1;
        tap(chapters->nextArrow);
        look();
        note("chapter selection, page 2");
        tap(chapters->secondPageMenu->getChildByTag(14));  // Ratio

        auto* levels = reach<QVLevelSelectionScene>("level selection", 3);
        if (!levels) return 1;
        tap(levels->levelButtons[9]);
        if (!reach<QVLoadingScene>("loading", 3, 0.2f)) return 1;

        auto* quiz = reach<QVQuestionBankScene>("quiz", 8, 0.2f);
        if (!quiz) return 1;
        for (int n = 0; n < 10 && running<QVQuestionBankScene>() == quiz; ++n) {
            frames(0.2f);
            int k = 0;
            while (k < 4 && quiz->round().optionText(k) != quiz->round().correctAnswerText()) ++k;
            if (k == 4) return fail("a correct answer on the quiz");
            tap(quiz->answerButtons[static_cast<std::size_t>(k)]);
            frames(2.0f);
        }

        auto* done = reach<QVLevelCompletedScene>("level completed", 5);
        if (!done) return 1;
        tap(done->nextItem);

        auto* cleared = reach<QVChapterCompletedscene>("chapter completed", 3);
        if (!cleared) return 1;
        tap(cleared->shopItem);

        auto* shop = reach<QVShopScreen>("shop", 3);
        if (!shop) return 1;
        tap(shop->freeCoinsButton);
        if (!reach<QVFreeCoin>("free coins", 3)) return 1;
        HostEntries::handleBackButton();
        if (!reach<QVShopScreen>("shop again", 3)) return 1;
        HostEntries::handleBackButton();
        cleared = reach<QVChapterCompletedscene>("chapter completed again", 3);
        if (!cleared) return 1;
        tap(cleared->menuItem);

        levels = reach<QVLevelSelectionScene>("level selection again", 3);
        if (!levels) return 1;
        tap(levels->homeButton);
        mode = reach<QVGameModeScene>("game mode again", 3);
        if (!mode) return 1;
        tap(mode->optionsButton);
        if (!reach<QVOptionScene>("options", 3)) return 1;
        return 0;
    }

    void teardown() {
        qvbench::tearDownGame();  // before the renderer that holds its textures
        frame_.reset();
        setLogSink(nullptr);
    }

    int fail(const char* what) {
        std::printf("failed %s\n", what);
        return 1;
    }
    // Where the resident size stands after a screen.
    void note(const char* screen) { std::printf("screen %s rss_kb %ld hwm_kb %ld\n", screen, statusKb("VmRSS"), statusKb("VmHWM")); }

    void frames(float seconds) {
        for (int i = static_cast<int>(seconds * 60 + 0.5f); i > 0; --i) HostEntries::renderFrame(kDt);
    }
    void look() { frames(kLookSeconds); }

    template <class T>
    static T* running() {
        Scene* scene = Director::get()->getRunningScene();
        if (!scene || scene->isTransition() || scene->getChildren().empty()) return nullptr;
        return dynamic_cast<T*>(scene->getChildren().front());
    }
    // Frames until T is on stage and takes touches (or within maxSeconds), then it is looked
    // at for `lookSeconds`.
    template <class T>
    T* reach(const char* name, float maxSeconds, float lookSeconds = kLookSeconds) {
        for (int i = static_cast<int>(maxSeconds * 60); i > 0; --i) {
            T* s = running<T>();
            if (s && s->canTouch) {
                frames(lookSeconds);
                note(name);
                return s;
            }
            HostEntries::renderFrame(kDt);
        }
        fail(name);
        return nullptr;
    }

    void tapAt(Vec2 world) {
        float toPixels = static_cast<float>(width_) / Director::get()->getWinSize().width;
        float x = world.x * toPixels, y = static_cast<float>(height_) - world.y * toPixels;
        HostEntries::touchesBegin(0, x, y);
        HostEntries::renderFrame(kDt);
        HostEntries::touchesEnd(0, x, y);
        HostEntries::renderFrame(kDt);
    }
    void tap(Node* node) {
        if (!node) return;
        Size size = node->getContentSize();
        tapAt(node->convertToWorldSpace(Vec2(size.width / 2, size.height / 2)));
    }

    int width_, height_;
    std::unique_ptr<SdlOffscreen> frame_;
};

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
                if (b.id == id) return Tour(b.width, b.height).run();
            std::fprintf(stderr, "no bucket %d\n", id);
            return 2;
        }
    return qvbench::runBenchmarks(argc, argv);
}
