#pragma once
// A lane of request work: its own threads and a bounded queue, served round robin by
// source (the peer address), so one client with many requests waiting gets one turn in
// each round like everyone else instead of holding the lane while its backlog drains.
// push() never blocks: past the bounds a job is refused and the caller answers 503.
//
// Free of the HTTP library: the server's front end and its tests use it alike.

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

namespace qvs {

class WorkQueue {
public:
    struct Limits {
        int threads = 1;  // 0: nobody takes jobs but runNext() (tests drive it by hand)
        // Jobs waiting for a thread, beyond those a free thread takes at once.
        std::size_t capacity = 1024;
        // Jobs of one source waiting or running; 0: no bound but the capacity.
        std::size_t perSource = 0;
    };
    enum class Admit { Queued, Full, SourceFull };

    explicit WorkQueue(Limits limits);
    ~WorkQueue();  // close() and join()
    WorkQueue(const WorkQueue&) = delete;
    WorkQueue& operator=(const WorkQueue&) = delete;

    // Queues job under source, or says why not (nothing is queued then).
    Admit push(std::string_view source, std::function<void()> job);
    // Runs the next job on the calling thread; false when none is waiting.
    bool runNext();
    // No new jobs from now on; the threads finish what is queued, then end.
    void close();
    // close(), and the jobs not yet begun are destroyed unrun (the server gave up waiting).
    void abandon();
    // close(), then waits for the threads.
    void join();

    std::size_t waiting() const;

private:
    struct Source {
        std::deque<std::function<void()>> jobs;
        std::size_t inFlight = 0;  // waiting or running
        bool inRing = false;
    };
    // Takes the next job under the lock; the source keeps counting it until done() is called.
    bool take(std::unique_lock<std::mutex>& lock, std::function<void()>& job, std::string& source);
    void done(const std::string& source);
    void work();

    const Limits limits_;
    mutable std::mutex mutex_;
    std::condition_variable ready_;
    std::unordered_map<std::string, Source> sources_;
    std::deque<std::string> ring_;        // sources with jobs waiting, in the order they get a turn
    std::size_t waiting_ = 0;             // jobs queued, not yet taken
    std::atomic<std::size_t> queued_{0};  // waiting_, for a look without the lock
    std::size_t busy_ = 0;                // jobs taken, not yet done
    bool closed_ = false;
    std::vector<std::thread> threads_;
};

}  // namespace qvs
