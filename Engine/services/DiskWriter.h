#pragma once
// Files written off the main thread. Jobs (an atomic file replacement, or any other file
// work) run one at a time on a writer thread, in the order they were queued, so a later
// save never reaches the disk before an earlier one. A job's `done` is called on the main
// thread at a frame start once the job has finished: for an atomic write, once the file and
// its directory entry are synced ("acknowledged"). A process killed at any moment leaves
// each file as its last acknowledged write or a later complete one.
//
// The moments that must be on disk before the game goes on past them (a purchase, a
// finished level) are written with Hold::SceneChange: the director keeps the screen it
// shows, drawing frames as usual, until every such write queued so far is on disk and its
// `done` has been called, so the game never moves to the next screen ahead of them. A held
// write that failed lets the screen go only once its `done` knows; a held write that `done`
// queues then (the rewrite) keeps the screen in its place, once. Going to the background and exiting
// call finish(): the frame loop has stopped by then, and nothing is left in memory only.
//
// Until start(), after stop(), and while setWritesAtOnce is on, jobs run at once on the
// calling thread and `done` is called before write() returns (tests, tools, anything that
// reads the file right after).
//
// Main thread, except where said.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace kite {

class DiskWriter {
public:
    // Runs on the writer thread: true when it did what it should (false is logged by it).
    using Job = std::function<bool()>;
    using Done = std::function<void(bool ok)>;
    enum class Hold { None, SceneChange };

    static DiskWriter* get();

    // Starts the writer thread (once; later calls do nothing).
    void start();
    // Finishes every queued job, calls their `done`, and joins the thread; jobs queued
    // afterwards run at once again.
    void stop();
    bool isThreaded() const;

    // Replaces path with data atomically (atomicWriteFile). A write of the same path still
    // waiting last in the queue takes these contents instead (one write for both), when
    // the writer's lock is free at that moment.
    void write(std::string path, std::string data, Done done = nullptr, Hold hold = Hold::SceneChange);
    // Any other file work, in the same order as the writes.
    void run(Job job, Done done = nullptr, Hold hold = Hold::None);

    // Waits for every job queued so far, and for those their callbacks queue meanwhile, and
    // calls every `done` that is due.
    void finish();
    // Whether a write queued with Hold::SceneChange has not been answered yet.
    bool holdsSceneChange() const;
    // A mark of the held writes queued so far, and whether all of them have been answered
    // (and a failed one's rewrite too): a screen change waits only for the writes asked for
    // before it, so a screen that keeps saving cannot keep the game where it is.
    std::uint64_t heldWrites() const;
    bool landed(std::uint64_t mark) const;
    // Jobs queued and not finished. Any thread.
    std::size_t pending() const;
    // On: jobs run at once on the calling thread even while the writer thread runs (those
    // queued before are finished first), so a host stepping the game on a fixed clock
    // (tests, recordings) finds every file written when the step that wrote it returns.
    void setWritesAtOnce(bool on);

    // The frame-start step: calls the `done` of finished jobs; it never waits for the
    // writer (what it cannot take now, the next frame takes). wait: it does wait.
    void deliver(bool wait = false);
    // Calls fn on the main thread at the frameStarts-th frame start from now (at least the
    // next one), never within finish(): where the owner of a write that failed writes it
    // again, once the disk may take it.
    void afterFrames(int frameStarts, std::function<void()> fn);

    // Holds the lock the writer takes its queue and hands jobs back under, as a writer
    // preempted there would: tests show with it that queuing never waits for the writer and
    // never leaves a job behind for a later frame. Not on the main thread.
    std::unique_lock<std::mutex> holdLock();

    struct Impl;
    struct Item;

private:
    DiskWriter();
    void hook();
    void frameStart();
    void enqueue(std::unique_ptr<Item> item, Done done, Hold hold);
    std::unique_ptr<Impl> impl_;
    bool atOnce_ = false;
};

}  // namespace kite
