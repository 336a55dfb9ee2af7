#pragma once
// Pictures decoded on worker threads. The main thread submits full paths and takes the
// finished decodes, oldest first; it may also claim a path it needs at once: a job still
// queued is handed back for the caller to decode itself, one being decoded is waited for.
// Workers pause while the finished decodes nobody has taken hold too much memory.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "render/ImageDecoder.h"

struct SDL_Thread;

namespace kite {

class DecodeQueue {
public:
    // workers: threads started now. maxWaitingBytes: decoded pixels that may wait to be
    // taken before the workers pause (one picture always gets through).
    DecodeQueue(int workers, std::size_t maxWaitingBytes);
    ~DecodeQueue();  // drops what is queued, finishes what is running, joins
    DecodeQueue(const DecodeQueue&) = delete;
    DecodeQueue& operator=(const DecodeQueue&) = delete;

    // false when the path is already queued, being decoded or finished and not taken.
    // urgent: wanted for the next frame drawn, decoded before everything else (a queued
    // job asked for again as urgent moves forward).
    bool submit(const std::string& fullPath, int halvedLevels, bool urgent = false);
    bool contains(const std::string& fullPath) const;

    enum class Claim {
        None,           // not here
        DecodeYourself, // it was queued; it is no longer, and nobody else will decode it
        Decoded,        // out holds the decode (waited for when it was running; while
                        // waiting, the caller decodes other urgent jobs)
    };
    Claim claim(const std::string& fullPath, DecodedImage& out);

    // The oldest finished decode; false when none has finished.
    bool takeFinished(std::string& fullPath, DecodedImage& out);
    // Jobs queued, running or finished and not taken.
    std::size_t pending() const;
    // Waits until no job is queued or being decoded (workers paused by the waiting room
    // included: call it only when the finished decodes will fit or be taken).
    void waitUntilIdle();
    // Forgets every job: queued ones are dropped, running ones are dropped when they finish.
    void cancelAll();

private:
    enum class State { Queued, Running, Finished };
    struct Job {
        State state = State::Queued;
        int halvedLevels = 0;
        std::uint64_t id = 0;  // tells a job from a later one for the same path
        std::size_t bytes = 0;
        DecodedImage image;
    };
    void work();
    // Decodes the first job of `from` on the calling thread (lock held on entry and exit).
    void runOne(std::unique_lock<std::mutex>& lock, std::deque<std::string>& from);
    bool haveWork() const;
    bool unqueue(const std::string& fullPath);

    mutable std::mutex m_;
    std::condition_variable wake_;      // workers: a job was queued, waiting room freed, stop
    std::condition_variable finished_;  // the main thread: a running job finished
    std::map<std::string, Job> jobs_;
    std::deque<std::string> urgent_, queue_;  // queued paths, oldest first; urgent ones go first
    std::deque<std::string> done_;      // finished paths, oldest first
    std::size_t waitingBytes_ = 0, maxWaitingBytes_;
    std::uint64_t lastId_ = 0;
    bool stop_ = false;
    // SDL threads: SDL keeps per-thread state (the error text of a failed decode) that it
    // frees only for threads of its own.
    std::vector<SDL_Thread*> threads_;
};

}  // namespace kite
