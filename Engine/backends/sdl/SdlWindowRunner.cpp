#include "backends/sdl/SdlWindowRunner.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/Log.h"
#include "core/Application.h"
#include "core/Director.h"
#include "core/Redraw.h"
#include "core/TextInput.h"
#include "core/TouchDispatcher.h"
#include "services/DiskWriter.h"
#include "services/KeyValueStore.h"

namespace kite {

namespace {

// Flushed at once so the line shows even when stdout is a buffered pipe and the process ends soon
// after.
void sayNoDisplay(const char* why) {
    std::printf("No display available (%s); run `make screenshots` to render the screens offscreen instead.\n", why);
    std::fflush(stdout);
}

}  // namespace

SdlWindowRunner::SdlWindowRunner() = default;

// The order matters: the director lets go of the renderer before it dies, the SdlRenderer goes
// before the SDL_Renderer it draws with but does not own, then the window, then the video
// subsystem. Each step checks its own member, so this also cleans up after an open() that stopped
// halfway.
SdlWindowRunner::~SdlWindowRunner() {
    if (Director* d = Director::getIfExists()) {
        // Someone may have given the director another renderer since open(); only this runner's
        // own is withdrawn.
        if (d->getRenderer() == renderer_.get()) d->setRenderer(nullptr);
        d->getTextInputDispatcher()->setKeyboardHandler(nullptr);
    }
    renderer_.reset();
    if (sdl_) SDL_DestroyRenderer(sdl_);
    if (window_) SDL_DestroyWindow(window_);
    if (videoStarted_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

bool SdlWindowRunner::open(const std::string& title, int w, int h) {
    const char* display = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    // A variable that is set but empty counts as not set.
    if ((!display || !*display) && (!wayland || !*wayland)) {
        sayNoDisplay("DISPLAY is not set");
        return false;
    }
    // Left to itself SDL tries its drivers in turn and may end on one that opens a window no
    // one sees (when the X server did not answer at once, say): name the one the
    // environment points at, so that a failure is reported as one.
    const char* wanted = std::getenv("SDL_VIDEODRIVER");
    if (!wanted || !*wanted) SDL_SetHint(SDL_HINT_VIDEODRIVER, display && *display ? "x11" : "wayland");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        sayNoDisplay(SDL_GetError());
        return false;
    }
    // Set as soon as the subsystem is up, so the destructor shuts it down even if a later step
    // here fails.
    videoStarted_ = true;
    const char* driver = SDL_GetCurrentVideoDriver();
    // These drivers initialise without an error, so only their names give them away, for instance
    // when SDL_VIDEODRIVER asked for one.
    if (driver && (std::strcmp(driver, "dummy") == 0 || std::strcmp(driver, "offscreen") == 0)) {
        sayNoDisplay("the video driver draws nowhere");
        return false;
    }
    window_ = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h, 0);
    if (!window_) {
        sayNoDisplay(SDL_GetError());
        return false;
    }
    sdl_ = SdlRenderer::createForWindow(window_);
    if (!sdl_) {
        log("kite: cannot make a renderer for the window: %s", SDL_GetError());
        return false;
    }
    renderer_ = std::make_unique<SdlRenderer>(sdl_);
    // The director gets its frame size in output pixels, not window units; toDesign() converts the
    // mouse to the same pixels.
    int pw = w, ph = h;
    SDL_GetRendererOutputSize(sdl_, &pw, &ph);
    Director* d = Director::get();
    d->setRenderer(renderer_.get());
    d->setFrameSize(Size(static_cast<float>(pw), static_cast<float>(ph)));
    // Desktop SDL starts with text input on; it is only wanted while a text field is attached.
    SDL_StopTextInput();
    // The handler captures nothing, so it does not depend on this runner's lifetime.
    d->getTextInputDispatcher()->setKeyboardHandler([](bool open) {
        if (open) SDL_StartTextInput();
        else SDL_StopTextInput();
    });
    return true;
}

Vec2 SdlWindowRunner::toDesign(int x, int y) const {
    // Mouse positions are in window units, which differ from pixels on scaled displays.
    int ww = 1, wh = 1, pw = 1, ph = 1;
    SDL_GetWindowSize(window_, &ww, &wh);
    SDL_GetRendererOutputSize(sdl_, &pw, &ph);
    // With a window 800 units wide and an output of 1600 pixels, x = 100 becomes 100 * 1600 / 800
    // = 200. The max keeps a window size of 0 from dividing by zero.
    Vec2 px(static_cast<float>(x) * static_cast<float>(pw) / static_cast<float>(std::max(1, ww)),
            static_cast<float>(y) * static_cast<float>(ph) / static_cast<float>(std::max(1, wh)));
    return Director::get()->frameToDesign(px);
}

void SdlWindowRunner::enterBackground() {
    if (background_) return;
    background_ = true;
    if (Application* app = Application::get()) app->applicationDidEnterBackground();
    KeyValueStore::get()->flush();
    // No frame runs in the background: what the game saved is on disk before it stays
    // there (the process may be ended at any time).
    DiskWriter::get()->finish();
}

// Does nothing unless enterBackground() ran before, which keeps the two application callbacks
// paired.
void SdlWindowRunner::enterForeground() {
    if (!background_) return;
    background_ = false;
    if (Application* app = Application::get()) app->applicationWillEnterForeground();
}

void SdlWindowRunner::handle(const SDL_Event& e) {
    // Whatever the game hears of may change the picture, and a window shown again, resized
    // or exposed has lost it; only the pointer moving with no button down is nothing.
    if (e.type != SDL_MOUSEMOTION || mouseDown_) Redraw::request();
    Director* d = Director::get();
    TouchDispatcher* touch = d->getTouchDispatcher();
    TextInputDispatcher* text = d->getTextInputDispatcher();
    switch (e.type) {
        case SDL_QUIT:
            quit_ = true;
            break;
        case SDL_WINDOWEVENT:
            if (e.window.event == SDL_WINDOWEVENT_MINIMIZED) enterBackground();
            else if (e.window.event == SDL_WINDOWEVENT_RESTORED) enterForeground();
            break;
        case SDL_APP_WILLENTERBACKGROUND:
            enterBackground();
            break;
        case SDL_APP_DIDENTERFOREGROUND:
            enterForeground();
            break;
        case SDL_MOUSEBUTTONDOWN:
            // The left button plays a single finger, with 0 in every touch. A second press while
            // it is held is ignored, so one touch begins at a time.
            if (e.button.button == SDL_BUTTON_LEFT && !mouseDown_) {
                mouseDown_ = true;
                touch->touchesBegan({{0, toDesign(e.button.x, e.button.y)}});
            }
            break;
        case SDL_MOUSEMOTION:
            if (mouseDown_) touch->touchesMoved({{0, toDesign(e.motion.x, e.motion.y)}});
            break;
        case SDL_MOUSEBUTTONUP:
            // A release whose press was not seen here is dropped, so touchesEnded follows a
            // touchesBegan.
            if (e.button.button == SDL_BUTTON_LEFT && mouseDown_) {
                mouseDown_ = false;
                touch->touchesEnded({{0, toDesign(e.button.x, e.button.y)}});
            }
            break;
        case SDL_KEYDOWN:
            if (e.key.keysym.sym == SDLK_ESCAPE || e.key.keysym.sym == SDLK_AC_BACK) {
                d->backKeyPressed();
            } else if (e.key.keysym.sym == SDLK_BACKSPACE) {
                // Backspace edits while a text field is attached and otherwise acts as the back
                // key.
                if (text->current()) text->dispatchDeleteBackward();
                else d->backKeyPressed();
            } else if ((e.key.keysym.sym == SDLK_RETURN || e.key.keysym.sym == SDLK_KP_ENTER) && text->current()) {
                // SDL sends no SDL_TEXTINPUT for Return, so the newline is inserted by hand.
                text->dispatchInsertText("\n");
            }
            break;
        case SDL_TEXTINPUT:
            if (text->current()) text->dispatchInsertText(e.text.text);
            break;
        default:
            break;
    }
}

void SdlWindowRunner::idle(double seconds) {
    // Rounds up, so 0.0004 s still waits 1 ms instead of spinning. Zero or negative time, when the
    // frame used up its share, returns without waiting.
    int ms = static_cast<int>(std::ceil(seconds * 1000));
    // The null event pointer leaves the event in the queue, for the SDL_PollEvent loop in run() to
    // handle.
    if (ms > 0) SDL_WaitEventTimeout(nullptr, ms);
}

int SdlWindowRunner::run() {
    if (!window_) return 0;
    Director* d = Director::get();
    Redraw::Scope onlyWhenChanged(true);
    Redraw::request();
    const double freq = static_cast<double>(SDL_GetPerformanceFrequency());
    Uint64 last = SDL_GetPerformanceCounter();
    while (!quit_ && !d->hasEnded()) {
        SDL_Event e;
        while (SDL_PollEvent(&e)) handle(e);
        if (quit_ || d->hasEnded()) break;
        Uint64 now = SDL_GetPerformanceCounter();
        // A long stall (dragging the window, the background) must not jump the game ahead.
        float dt = static_cast<float>(std::min(0.25, static_cast<double>(now - last) / freq));
        last = now;
        if (!d->isAnimating() || background_) {
            SDL_WaitEventTimeout(nullptr, 100);
            continue;
        }
        d->mainLoop(dt);
        if (Redraw::lastFrameDrawn() && d->getRenderer() == renderer_.get() && ++presented_ == 1 && firstPresent_)
            firstPresent_();
        double spent = static_cast<double>(SDL_GetPerformanceCounter() - now) / freq;
        double interval = d->getAnimationInterval();
        double next = Redraw::secondsUntilNextFrame();
        if (next < 0 || next > interval) {
            // Nothing can change the picture before `next` without input.
            idle(std::min(next < 0 ? kIdleWakeSeconds : next, kIdleWakeSeconds) - spent);
            continue;
        }
        double wait = interval - spent;
        if (wait > 0.001) SDL_Delay(static_cast<Uint32>(wait * 1000));
    }
    KeyValueStore::get()->flush();
    DiskWriter::get()->finish();
    return 0;
}

}  // namespace kite
