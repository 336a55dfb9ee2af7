// Peak resident memory (VmHWM) of the desktop game as shipped: the real `quorvix` binary
// in a window on an X display, driven through the scripted tour's stops (launch, title,
// game mode, chapter selection and its pages, level selection, loading, a quiz round,
// level completed, chapter completed, shop, free coins, back twice, level selection, game
// mode, options) by mouse and key events sent to its window.
//
// Where to tap comes from a mirror of the tour run in this process at the same frame size
// and at the wall clock's pace; at every stop the window's picture is compared with the
// mirror's, so a game that went elsewhere fails the run instead of giving a figure for the
// wrong screens. The quiz is answered with the first answer each time (the mirror cannot
// know the game's questions), so the progress file the game starts with already has the
// chapter's levels played and the tour ends the chapter either way. The desktop host's
// interstitial placeholder, which the mirror does not show, is closed where it comes up.
//
// The display: DISPLAY if set (its screen must hold the window), else an Xvfb of our own;
// SDL_VIDEODRIVER is pinned to x11 so the game cannot draw nowhere. The binary: the build's
// Desktop/quorvix next to this program's directory, or QV_DESKTOP_BINARY.
// Budgets: at most 160 MB at bucket 0 (720 x 1280) and 80 MB at bucket 2 (540 x 960).

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "backends/headless/HeadlessRenderer.h"
#include "backends/sdl/SdlOffscreen.h"
#include "base/Log.h"
#include "core/Director.h"
#include "services/Audio.h"

#include "Classes/HostEntries.h"
#include "Classes/QVGameManager.h"
#include "support/BudgetReport.h"
#include "support/GameBench.h"
#include "support/TourScript.h"

// Last: Xlib defines macros (None, Success, Bool) that other headers use as names.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

namespace {

using namespace kite;
using Clock = std::chrono::steady_clock;

struct Bucket {
    int id;
    int width, height;
    double budgetMb;
};
constexpr Bucket kBuckets[] = {{0, 720, 1280, 160}, {2, 540, 960, 80}};
constexpr const char* kClosedPort = "http://127.0.0.1:9";
// The window's picture and the mirror's, compared in blocks of this many pixels: a block
// matches when its mean colour is within kBlockTolerance on every channel; a stop matches
// when kBlocksMatching of its blocks do (the quiz's questions and the stars differ).
constexpr int kBlock = 40;
constexpr int kBlockTolerance = 40;
constexpr double kBlocksMatching = 0.8;

// A field of /proc/<pid>/status in kB; -1 when absent.
long statusKb(pid_t pid, const char* field) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    std::size_t n = std::strlen(field);
    while (std::getline(in, line))
        if (line.compare(0, n, field) == 0 && line.size() > n && line[n] == ':') return std::atol(line.c_str() + n + 1);
    return -1;
}

std::string desktopBinary() {
    if (const char* env = std::getenv("QV_DESKTOP_BINARY"); env && *env) return env;
    std::error_code ec;
    std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return "";
    return (self.parent_path().parent_path() / "Desktop" / "quorvix").string();
}

// A started process, killed and reaped when the object goes.
class Child {
public:
    Child() = default;
    ~Child() { stop(); }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    // env: NAME=VALUE settings on top of this process's environment. Everything the child
    // needs is built before fork, which copies only the calling thread.
    bool start(const std::vector<std::string>& args, const std::vector<std::string>& env, bool quiet) {
        std::vector<std::string> settings;
        for (char** e = environ; *e; ++e) {
            std::string entry = *e;
            std::string name = entry.substr(0, entry.find('='));
            bool replaced = std::any_of(env.begin(), env.end(), [&](const std::string& s) { return s.rfind(name + "=", 0) == 0; });
            if (!replaced) settings.push_back(entry);
        }
        settings.insert(settings.end(), env.begin(), env.end());
        std::vector<char*> argv, envp;
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        for (const std::string& e : settings) envp.push_back(const_cast<char*>(e.c_str()));
        envp.push_back(nullptr);
        pid_ = ::fork();
        if (pid_ < 0) return false;
        if (pid_ == 0) {
            if (quiet) {
                int null = ::open("/dev/null", O_WRONLY);
                if (null >= 0) {
                    ::dup2(null, STDOUT_FILENO);
                    ::dup2(null, STDERR_FILENO);
                }
            }
            ::execve(argv[0], argv.data(), envp.data());
            ::_exit(127);
        }
        return true;
    }
    pid_t pid() const { return pid_; }
    bool running() {
        if (pid_ <= 0) return false;
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            return false;
        }
        return true;
    }
    // SIGTERM (SDL turns it into a quit), then SIGKILL if it lingers.
    void stop() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        for (int i = 0; i < 50; ++i) {
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

private:
    pid_t pid_ = -1;
};

// An X display to drive the game's window on: the one in DISPLAY, or an Xvfb started here.
class XSession {
public:
    ~XSession() {
        if (dpy_) XCloseDisplay(dpy_);
    }

    bool open(int needW, int needH, std::string& why) {
        const char* given = std::getenv("DISPLAY");
        if (given && *given) {
            name_ = given;
        } else if (!startXvfb(needW, needH, why)) {
            return false;
        }
        for (int i = 0; i < 100 && !dpy_; ++i) {
            dpy_ = XOpenDisplay(name_.c_str());
            if (!dpy_) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        if (!dpy_) {
            why = "cannot open display " + name_;
            return false;
        }
        Screen* screen = DefaultScreenOfDisplay(dpy_);
        if (WidthOfScreen(screen) < needW || HeightOfScreen(screen) < needH) {
            why = "the screen of display " + name_ + " cannot hold a " + std::to_string(needW) + " x " +
                  std::to_string(needH) + " window";
            return false;
        }
        return true;
    }
    const std::string& name() const { return name_; }

    // The top-level window the process shows, once it is on screen.
    bool findWindow(pid_t pid, double seconds) {
        Atom pidAtom = XInternAtom(dpy_, "_NET_WM_PID", True);
        auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
        while (Clock::now() < deadline) {
            Window root = DefaultRootWindow(dpy_), parent = 0, *children = nullptr;
            unsigned count = 0;
            if (pidAtom != None && XQueryTree(dpy_, root, &root, &parent, &children, &count)) {
                for (unsigned i = 0; i < count && !win_; ++i)
                    if (ownedBy(children[i], pidAtom, pid) && viewable(children[i])) win_ = children[i];
                if (children) XFree(children);
            }
            if (win_) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            pidAtom = XInternAtom(dpy_, "_NET_WM_PID", True);
        }
        return false;
    }

    // Pointer and keys as SDL reads them from its window: a button event takes the
    // position of the motion before it.
    void move(int x, int y, bool down) {
        XEvent e{};
        e.xmotion.type = MotionNotify;
        fill(e.xmotion, x, y);
        e.xmotion.state = down ? Button1Mask : 0;
        e.xmotion.is_hint = NotifyNormal;
        XSendEvent(dpy_, win_, True, PointerMotionMask, &e);
        XFlush(dpy_);
    }
    void button(int x, int y, bool press) {
        move(x, y, !press);
        XEvent e{};
        e.xbutton.type = press ? ButtonPress : ButtonRelease;
        fill(e.xbutton, x, y);
        e.xbutton.state = press ? 0 : Button1Mask;
        e.xbutton.button = Button1;
        XSendEvent(dpy_, win_, True, press ? ButtonPressMask : ButtonReleaseMask, &e);
        XFlush(dpy_);
    }
    void escape() {
        for (bool press : {true, false}) {
            XEvent e{};
            e.xkey.type = press ? KeyPress : KeyRelease;
            fill(e.xkey, 0, 0);
            e.xkey.keycode = XKeysymToKeycode(dpy_, XK_Escape);
            XSendEvent(dpy_, win_, True, press ? KeyPressMask : KeyReleaseMask, &e);
        }
        XFlush(dpy_);
    }

    // The window's picture as RGBA rows, top first.
    bool grab(int w, int h, std::vector<std::uint8_t>& out) {
        XImage* image = XGetImage(dpy_, win_, 0, 0, static_cast<unsigned>(w), static_cast<unsigned>(h), AllPlanes, ZPixmap);
        if (!image) return false;
        out.resize(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4);
        auto shift = [](unsigned long mask) {
            int s = 0;
            while (mask && !(mask & 1)) {
                mask >>= 1;
                ++s;
            }
            return s;
        };
        const int rs = shift(image->red_mask), gs = shift(image->green_mask), bs = shift(image->blue_mask);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                unsigned long p = XGetPixel(image, x, y);
                std::uint8_t* o = &out[(static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x)) * 4];
                o[0] = static_cast<std::uint8_t>((p & image->red_mask) >> rs);
                o[1] = static_cast<std::uint8_t>((p & image->green_mask) >> gs);
                o[2] = static_cast<std::uint8_t>((p & image->blue_mask) >> bs);
                o[3] = 255;
            }
        XDestroyImage(image);
        return true;
    }

private:
    bool startXvfb(int needW, int needH, std::string& why) {
        const char* xvfb = "/usr/bin/Xvfb";
        if (!std::filesystem::exists(xvfb)) {
            why = "no DISPLAY and no Xvfb to start";
            return false;
        }
        // A display number nobody holds.
        int n = 200 + static_cast<int>(::getpid() % 500);
        char text[64];
        for (;; ++n) {
            std::snprintf(text, sizeof text, "/tmp/.X%d-lock", n);
            if (!std::filesystem::exists(text)) break;
        }
        std::snprintf(text, sizeof text, ":%d", n);
        name_ = text;
        std::snprintf(text, sizeof text, "%dx%dx24", needW + 80, needH + 120);
        const std::string screen = text;
        if (!xvfb_.start({xvfb, name_, "-screen", "0", screen, "-nolisten", "tcp"}, {}, true)) {
            why = "cannot start Xvfb";
            return false;
        }
        return true;
    }
    bool ownedBy(Window w, Atom pidAtom, pid_t pid) {
        Atom type = None;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* data = nullptr;
        bool mine = false;
        if (XGetWindowProperty(dpy_, w, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &items, &after, &data) ==
                Success &&
            data && items == 1 && format == 32)
            mine = static_cast<pid_t>(*reinterpret_cast<unsigned long*>(data)) == pid;
        if (data) XFree(data);
        return mine;
    }
    bool viewable(Window w) {
        XWindowAttributes a{};
        return XGetWindowAttributes(dpy_, w, &a) && a.map_state == IsViewable;
    }
    template <class E>
    void fill(E& e, int x, int y) {
        e.display = dpy_;
        e.window = win_;
        e.root = DefaultRootWindow(dpy_);
        e.subwindow = None;
        e.time = CurrentTime;
        e.x = x;
        e.y = y;
        int rx = 0, ry = 0;
        Window child = 0;
        XTranslateCoordinates(dpy_, win_, e.root, x, y, &rx, &ry, &child);
        e.x_root = rx;
        e.y_root = ry;
        e.same_screen = True;
    }

    Child xvfb_;
    std::string name_;
    Display* dpy_ = nullptr;
    Window win_ = 0;
};

// Fraction of kBlock-sized blocks whose mean colours agree.
double blocksMatching(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b, int w, int h) {
    int blocks = 0, same = 0;
    for (int by = 0; by + kBlock <= h; by += kBlock)
        for (int bx = 0; bx + kBlock <= w; bx += kBlock) {
            long sa[3] = {0, 0, 0}, sb[3] = {0, 0, 0};
            for (int y = by; y < by + kBlock; ++y)
                for (int x = bx; x < bx + kBlock; ++x) {
                    std::size_t i = (static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x)) * 4;
                    for (int c = 0; c < 3; ++c) {
                        sa[c] += a[i + static_cast<std::size_t>(c)];
                        sb[c] += b[i + static_cast<std::size_t>(c)];
                    }
                }
            bool close = true;
            for (int c = 0; c < 3; ++c) close = close && std::labs(sa[c] - sb[c]) <= static_cast<long>(kBlockTolerance) * kBlock * kBlock;
            ++blocks;
            same += close ? 1 : 0;
        }
    return blocks ? static_cast<double>(same) / blocks : 0;
}

// The mirror: the tour at the wall clock's pace; its input goes to the game's window too,
// and at every stop the two pictures are compared.
class Mirror : public qvbench::TourWatcher {
public:
    Mirror(XSession& x, SdlOffscreen& frame, pid_t game, int w, int h) : x_(x), frame_(frame), game_(game), w_(w), h_(h) {}

    void frame(double) override {
        ++frames_;
        std::this_thread::sleep_until(start_ + std::chrono::duration_cast<Clock::duration>(
                                                   std::chrono::duration<double>(static_cast<double>(frames_) / 60.0)));
        // Compared half a second into the stop: the game, started a moment before the
        // mirror, is there too, and the launch screen (a second long) has not moved on.
        if (checkAt_ > 0 && frames_ == checkAt_) {
            checkAt_ = 0;
            compare();
        }
    }
    void reached(const std::string& screen) override {
        stop_ = screen;
        checkAt_ = frames_ + 30;
    }
    void input(Input kind, float px, float py) override {
        int x = static_cast<int>(px + 0.5f), y = static_cast<int>(py + 0.5f);
        switch (kind) {
            case Input::TouchBegin: x_.button(x, y, true); down_ = true; break;
            case Input::TouchMove: x_.move(x, y, down_); break;
            case Input::TouchEnd: x_.button(x, y, false); down_ = false; break;
            case Input::BackKey: x_.escape(); break;
        }
    }

    const std::string& mismatch() const { return mismatch_; }
    const std::vector<std::string>& stops() const { return stops_; }

private:
    void compare() {
        std::vector<std::uint8_t> mine, theirs;
        int w = 0, h = 0;
        frame_.renderer().readPixels(nullptr, mine, w, h);
        bool grabbed = x_.grab(w_, h_, theirs);
        double same = grabbed && w == w_ && h == h_ ? blocksMatching(mine, theirs, w_, h_) : 0;
        if (same < kBlocksMatching && grabbed && showsInterstitial(theirs)) {
            closeInterstitial();
            grabbed = x_.grab(w_, h_, theirs);
            same = grabbed ? blocksMatching(mine, theirs, w_, h_) : 0;
        }
        char line[160];
        std::snprintf(line, sizeof line, "%-26s hwm %6.1f MB, picture matches the mirror's in %3.0f%% of its blocks",
                      stop_.c_str(), static_cast<double>(statusKb(game_, "VmHWM")) / 1024.0, same * 100);
        stops_.push_back(line);
        if (same < kBlocksMatching && mismatch_.empty()) mismatch_ = stop_;
    }

    // The desktop host's interstitial placeholder (the game asked for an advertisement,
    // which the mirror's silent host does not show): its shade covers most of the window.
    bool showsInterstitial(const std::vector<std::uint8_t>& px) const {
        std::size_t shade = 0, n = px.size() / 4;
        for (std::size_t i = 0; i < n; ++i) {
            const std::uint8_t* p = &px[i * 4];
            if (std::abs(p[0] - kShade[0]) <= 12 && std::abs(p[1] - kShade[1]) <= 12 && std::abs(p[2] - kShade[2]) <= 12) ++shade;
        }
        return shade > n / 2;
    }
    // Waits for its close button, taps it, and lets the mirror's clock wait as long, so the
    // tour goes on from where the game is (a screen that waits for a tap).
    void closeInterstitial() {
        auto paused = Clock::now();
        std::this_thread::sleep_for(std::chrono::duration<double>(InterstitialCloseDelay + 0.5));
        Size win = Director::get()->getWinSize();
        float toPixels = static_cast<float>(w_) / win.width;
        int x = static_cast<int>((win.width - kCloseMargin - kCloseWidth / 2) * toPixels);
        int y = static_cast<int>((kCloseMargin + kCloseHeight / 2) * toPixels);  // from the top
        x_.button(x, y, true);
        x_.button(x, y, false);
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        start_ += Clock::now() - paused;
        interstitials_++;
    }

public:
    int interstitials() const { return interstitials_; }

private:
    // What the desktop overlay draws (Desktop/DesktopOverlay.cpp): the shade's colour, and
    // the close button's size and margin from the top right corner, in points.
    static constexpr int kShade[3] = {20, 20, 40};
    static constexpr float kCloseWidth = 170, kCloseHeight = 70, kCloseMargin = 24;
    static constexpr double InterstitialCloseDelay = 2.0;
    int interstitials_ = 0;

    XSession& x_;
    SdlOffscreen& frame_;
    pid_t game_;
    int w_, h_;
    Clock::time_point start_ = Clock::now();
    long frames_ = 0, checkAt_ = 0;
    bool down_ = false;
    std::string stop_, mismatch_;
    std::vector<std::string> stops_;
};

// The progress file the game starts with: the tour's chapter played.
bool seedProgress(const std::string& dataDir, const Bucket& b) {
    qvbench::prepareGameLaunch(dataDir);
    HeadlessRenderer renderer;
    Director::get()->setRenderer(&renderer);
    HostEntries::rendererInit(b.width, b.height);
    HostEntries::renderFrame(1 / 60.f);
    QVGameManager* manager = QVGameManager::sharedManagerIfExists();
    bool ok = manager && qvbench::seedTourProgress() && manager->saveLevelData();
    qvbench::tearDownGame();
    return ok;
}

void BM_PeakMemoryOfTheDesktopGame(benchmark::State& state) {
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
    const std::string binary = desktopBinary();
    if (binary.empty() || ::access(binary.c_str(), X_OK) != 0) {
        state.SkipWithError(("no desktop binary at " + binary).c_str());
        return;
    }
    XSession x;
    std::string why;
    if (!x.open(bucket.width, bucket.height, why)) {
        qvbench::unavailable(state, why);
        return;
    }
    setLogSink([](const std::string&) {});
    long peakKb = -1;
    std::vector<std::string> stops;
    std::string failure;
    for (auto _ : state) {
        qvbench::TempDataDir gameData("desktop-tour-game"), mirrorData("desktop-tour-mirror");
        if (!seedProgress(gameData.path(), bucket)) {
            failure = "the progress file could not be written";
            break;
        }
        Child game;
        const std::string size = std::to_string(bucket.width) + "x" + std::to_string(bucket.height);
        std::vector<std::string> args{binary, "--size", size, "--data", gameData.path(), "--resources", qvbench::resourcesDir()};
        for (const char* key : {"gameServer", "initService", "shareService", "facebookPictureService", "makerSite"})
            args.insert(args.end(), {"--config", std::string(key) + "=" + kClosedPort});
        const std::string runtime = "XDG_RUNTIME_DIR=" + gameData.path();
        if (!game.start(args, {"DISPLAY=" + x.name(), "SDL_VIDEODRIVER=x11", runtime}, true)) {
            failure = "the desktop binary could not be started";
            break;
        }
        if (!x.findWindow(game.pid(), 10)) {
            failure = "the desktop game showed no window on " + x.name();
            break;
        }

        qvbench::prepareGameLaunch(mirrorData.path());
        Audio::get()->useSilentBackend();
        std::unique_ptr<SdlOffscreen> frame = SdlOffscreen::create(bucket.width, bucket.height);
        if (!frame) {
            failure = "no offscreen frame for the mirror";
            break;
        }
        Director::get()->setRenderer(&frame->renderer());
        Mirror mirror(x, *frame, game.pid(), bucket.width, bucket.height);
        qvbench::TourOptions options;
        options.width = bucket.width;
        options.height = bucket.height;
        options.answerCorrectly = false;
        int failed = qvbench::runTour(options, mirror);
        qvbench::tearDownGame();
        frame.reset();

        stops = mirror.stops();
        state.counters["interstitials_closed"] = mirror.interstitials();
        if (!game.running()) failure = "the desktop game ended during the tour";
        else if (failed) failure = "the mirror's tour stopped short";
        else if (!mirror.mismatch().empty()) failure = "the desktop game was not on the mirror's screen at " + mirror.mismatch();
        peakKb = statusKb(game.pid(), "VmHWM");
        game.stop();
    }
    setLogSink(nullptr);
    for (const std::string& s : stops) std::fprintf(stderr, "  %s\n", s.c_str());
    if (!failure.empty() || peakKb < 0) {
        state.SkipWithError((failure.empty() ? std::string("no figure") : failure).c_str());
        return;
    }
    state.counters["bucket"] = bucket.id;
    state.counters["stops"] = static_cast<double>(stops.size());
    qvbench::record(state, "peak_MB", static_cast<double>(peakKb) / 1024.0, {bucket.budgetMb, "MB"});
}
BENCHMARK(BM_PeakMemoryOfTheDesktopGame)->Arg(0)->Arg(2)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

QV_BENCH_MAIN();
