#pragma once
// The scripted single-player tour the game's benchmarks share: launch, title, game mode,
// chapter selection (a drag of its pages, then page 2), level selection, loading, a whole
// quiz round answered correctly through its buttons, level completed, chapter completed,
// shop, free coins and options, each reached through the game's own buttons and the back
// key, with the generated content, on the renderer the caller installed.
//
// The watcher hears about every frame, every screen change (from the input that starts it
// until the next screen is on stage and takes touches) and the stretches of the heaviest
// drawing, so one script serves the memory, frame-time and screen-change figures.

#include <string>

namespace qvbench {

class TourWatcher {
public:
    virtual ~TourWatcher() = default;
    // One frame was stepped, taking `ms` of wall time.
    virtual void frame(double ms) { (void)ms; }
    // Input that leaves the current screen for `to` was given.
    virtual void changeBegins(const std::string& to) { (void)to; }
    // `screen` is on stage and takes touches; a change that began ends here.
    virtual void reached(const std::string& screen) { (void)screen; }
    // A stretch of the heaviest drawing: the quiz with the coin in flight, the chapter
    // selection while its pages are dragged, level completed with its particles.
    virtual void heavyBegins(const std::string& what) { (void)what; }
    virtual void heavyEnds() {}
    // The input given to the game, just before it is given: touches in frame pixels
    // (origin top left), and the back key. A watcher that mirrors the tour elsewhere
    // replays these.
    enum class Input { TouchBegin, TouchMove, TouchEnd, BackKey };
    virtual void input(Input kind, float x, float y) { (void)kind; (void)x; (void)y; }
};

struct TourOptions {
    int width = 720, height = 1280;
    // The quiz is answered correctly (the coin flies); false: always the first answer, as
    // a script that cannot read the questions would.
    bool answerCorrectly = true;
};

// Runs the tour from the host's renderer init, after prepareGameLaunch and with the
// renderer (and audio backend) the caller installed and keeps until tearDownGame(). 0 when
// every stop was reached; otherwise the failed stop is printed as "failed <stop>".
int runTour(const TourOptions& options, TourWatcher& watcher);

// Levels 1 to 10 of "Ratio" played with the launched game's manager, so that the tour
// finishes the chapter whatever it answers. false without a manager.
bool seedTourProgress();

}  // namespace qvbench
