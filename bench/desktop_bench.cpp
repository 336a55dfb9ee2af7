// The real desktop binary (Desktop/quorvix) in a window at 720 x 1280, as a player starts it:
//  - start-up: from exec to the first presented frame (the binary's --first-frame-marker
//    line), median of several cold starts, each with a fresh data directory.
//    Budget: median at most 150 ms. Side by side with it, in turns, the floor: a minimal
//    SDL program that opens the same window and presents one frame (first_frame_floor).
//    Budget: the game's median at most 1.5 x the floor's.
//  - idle: the share of one core the process uses over 10 s while the title screen waits
//    for a tap (utime + stime from /proc/<pid>/stat). Budget: at most 3 %.
// The window needs a display (Xvfb will do); the video driver is pinned to x11 so that SDL
// cannot settle on one that draws nowhere, and a window that does not open fails the run.
// This program holds a connection to the display meanwhile: a bare X server resets itself
// when its last client leaves, and a start that fell into the reset would find no display.
// The audio driver is left to SDL's own probe, as on a player's machine. Every service
// address points at a closed loopback port.

#include <benchmark/benchmark.h>

#include <SDL.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/BudgetReport.h"
#include "support/DisplayHold.h"
#include "support/GameBench.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

constexpr double kStartBudgetMs = 150;
constexpr double kFloorBudgetRatio = 1.5;
constexpr double kIdleBudgetPercent = 3;
constexpr int kStarts = 9;
constexpr double kIdleSeconds = 10;
// Splash (1 s), its fade, and the title's first frames.
constexpr double kSettleSeconds = 3;
constexpr const char* kMarker = "quorvix: first frame presented";

std::string desktopBinary() {
    std::error_code ec;
    std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    // <build>/bench/desktop_bench -> <build>/Desktop/quorvix
    return ec ? std::string() : (self.parent_path().parent_path() / "Desktop" / "quorvix").string();
}

std::string floorBinary() {
    std::error_code ec;
    std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : (self.parent_path() / "first_frame_floor").string();
}

// The environment of the child: this one with the video driver pinned and the audio
// driver left to SDL.
std::vector<std::string> childEnvironment() {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        if (std::strncmp(*e, "SDL_VIDEODRIVER=", 16) == 0 || std::strncmp(*e, "SDL_AUDIODRIVER=", 16) == 0) continue;
        env.emplace_back(*e);
    }
    env.emplace_back("SDL_VIDEODRIVER=x11");
    return env;
}

// One run of the desktop binary, its stdout read through a pipe.
class DesktopProcess {
public:
    ~DesktopProcess() { stop(); }

    // Starts it; false (and why) when it could not be started.
    bool start(const std::string& dataDir, std::string& why) {
        std::string binary = desktopBinary();
        if (binary.empty() || access(binary.c_str(), X_OK) != 0) {
            why = "no desktop binary at " + binary + " (build the quorvix target)";
            return false;
        }
        const std::string closed = "http://127.0.0.1:9";
        std::vector<std::string> args = {binary, "--size", "720x1280", "--data", dataDir, "--resources",
                                         qvbench::resourcesDir(), "--first-frame-marker"};
        for (const char* key : {"gameServer", "initService", "shareService", "facebookPictureService", "makerSite"}) {
            args.emplace_back("--config");
            args.emplace_back(std::string(key) + "=" + closed);
        }
        return spawn(args, why);
    }

    // The floor program instead of the game.
    bool startFloor(std::string& why) {
        std::string binary = floorBinary();
        if (binary.empty() || access(binary.c_str(), X_OK) != 0) {
            why = "no floor program at " + binary + " (build the benchmarks target)";
            return false;
        }
        return spawn({binary}, why);
    }

private:
    bool spawn(std::vector<std::string> args, std::string& why) {
        const std::string binary = args.front();
        std::vector<std::string> env = childEnvironment();
        std::vector<char*> argv, envp;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        for (auto& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);

        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0) {
            why = "no pipe";
            return false;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        started_ = Clock::now();
        int rc = posix_spawn(&pid_, binary.c_str(), &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        out_ = fds[0];
        if (rc != 0) {
            pid_ = -1;
            why = "cannot start " + binary + ": " + std::strerror(rc);
            return false;
        }
        floor_ = binary == floorBinary();
        return true;
    }

public:

    // Milliseconds from the spawn to the marker line; negative (and what it printed
    // instead) when it ended or timed out first.
    double waitForFirstFrame(std::string& why, double timeoutSeconds = 10) {
        std::string seen;
        auto deadline = started_ + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(timeoutSeconds));
        char buf[512];
        while (Clock::now() < deadline) {
            pollfd p{out_, POLLIN, 0};
            int left = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count());
            if (poll(&p, 1, std::max(1, left)) <= 0) continue;
            ssize_t n = read(out_, buf, sizeof buf);
            if (n <= 0) break;  // it ended
            seen.append(buf, static_cast<std::size_t>(n));
            if (seen.find(kMarker) != std::string::npos)
                return std::chrono::duration<double, std::milli>(Clock::now() - started_).count();
        }
        why = "no first frame from " + std::string(floor_ ? "the floor program" : "the desktop binary");
        if (!seen.empty()) why += "; it said: " + seen.substr(0, 300);
        return -1;
    }

    // Seconds of CPU (all threads) used so far; negative when it cannot be read.
    double cpuSeconds() const {
        std::ifstream f("/proc/" + std::to_string(pid_) + "/stat");
        std::string text((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
        // The command name is in parentheses and may hold blanks: count from after it.
        std::size_t close = text.rfind(')');
        if (close == std::string::npos) return -1;
        std::istringstream rest(text.substr(close + 2));
        std::string field;
        unsigned long long utime = 0, stime = 0;
        for (int i = 3; i <= 15 && rest >> field; ++i) {
            if (i == 14) utime = std::stoull(field);
            if (i == 15) stime = std::stoull(field);
        }
        return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
    }

    bool running() const { return pid_ > 0 && waitpid(pid_, nullptr, WNOHANG) == 0; }

    // SIGTERM (SDL turns it into a quit), then SIGKILL if it lingers.
    void stop() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            auto deadline = Clock::now() + std::chrono::seconds(5);
            int status = 0;
            while (waitpid(pid_, &status, WNOHANG) == 0) {
                if (Clock::now() > deadline) {
                    kill(pid_, SIGKILL);
                    waitpid(pid_, &status, 0);
                    break;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            pid_ = -1;
        }
        if (out_ >= 0) close(out_);
        out_ = -1;
    }

private:
    pid_t pid_ = -1;
    int out_ = -1;
    bool floor_ = false;
    Clock::time_point started_;
};

// Whether this machine can show the window; otherwise the figure is not measured here.
bool canRun(benchmark::State& state) {
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) {
        qvbench::unavailable(state, "no display here: the real desktop binary needs one (Xvfb will do)");
        return false;
    }
    if (!qvbench::haveGameContent()) {
        state.SkipWithError("no generated content (make content)");
        return false;
    }
    if (!qvbench::holdDisplay()) {
        std::string why = std::string("no x11 connection to DISPLAY=") + display + ": " + SDL_GetError();
        state.SkipWithError(why.c_str());
        return false;
    }
    return true;
}

void BM_DesktopExecToFirstPresentedFrame(benchmark::State& state) {
    if (!canRun(state)) return;
    std::vector<double> ms, floorMs;
    std::string why;
    bool failed = false;
    for (auto _ : state) {
        // One start of each first to bring the programs and their libraries into the page
        // cache, as on any start but the first after boot. The two take turns, so a change
        // in the machine's load meets both alike.
        for (int i = 0; i <= kStarts && !failed; ++i) {
            {
                DesktopProcess floor;
                if (!floor.startFloor(why)) failed = true;
                double t = failed ? -1 : floor.waitForFirstFrame(why);
                if (t < 0) failed = true;
                else if (i > 0) floorMs.push_back(t);
            }
            if (failed) break;
            qvbench::TempDataDir data("desktop-start-" + std::to_string(i));
            DesktopProcess p;
            if (!p.start(data.path(), why)) failed = true;
            double t = failed ? -1 : p.waitForFirstFrame(why);
            if (t < 0) failed = true;
            else if (i > 0) ms.push_back(t);
        }
    }
    if (failed) {
        state.SkipWithError(why.c_str());
        return;
    }
    std::sort(ms.begin(), ms.end());
    std::sort(floorMs.begin(), floorMs.end());
    const double median = ms[ms.size() / 2], floorMedian = floorMs[floorMs.size() / 2];
    qvbench::record(state, "median_ms", median, {kStartBudgetMs, "ms"});
    qvbench::record(state, "x_floor", median / floorMedian, {kFloorBudgetRatio, "x floor"});
    state.counters["floor_median_ms"] = floorMedian;
    state.counters["min_ms"] = ms.front();
    state.counters["max_ms"] = ms.back();
    std::printf("  exec to first frame: game median %.1f ms (%.1f-%.1f), floor median %.1f ms (%.1f-%.1f)\n", median,
                ms.front(), ms.back(), floorMedian, floorMs.front(), floorMs.back());
    state.SetLabel("exec to first presented frame, " + std::to_string(ms.size()) + " starts of each");
}
BENCHMARK(BM_DesktopExecToFirstPresentedFrame)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_DesktopIdleOnTheTitleScreen(benchmark::State& state) {
    if (!canRun(state)) return;
    double percent = -1;
    std::string why;
    for (auto _ : state) {
        qvbench::TempDataDir data("desktop-idle");
        DesktopProcess p;
        if (!p.start(data.path(), why) || p.waitForFirstFrame(why) < 0) break;
        std::this_thread::sleep_for(std::chrono::duration<double>(kSettleSeconds));
        double cpu0 = p.cpuSeconds();
        auto t0 = Clock::now();
        std::this_thread::sleep_for(std::chrono::duration<double>(kIdleSeconds));
        double cpu1 = p.cpuSeconds();
        double wall = std::chrono::duration<double>(Clock::now() - t0).count();
        if (!p.running() || cpu0 < 0 || cpu1 < 0) {
            why = "the desktop binary ended while it was measured";
            break;
        }
        percent = 100 * (cpu1 - cpu0) / wall;
    }
    if (percent < 0) {
        state.SkipWithError(why.c_str());
        return;
    }
    qvbench::record(state, "cpu_percent", percent, {kIdleBudgetPercent, "%"});
    state.SetLabel("title screen, 10 s, share of one core");
}
BENCHMARK(BM_DesktopIdleOnTheTitleScreen)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace

QV_BENCH_MAIN();
