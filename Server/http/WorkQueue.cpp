#include "Server/http/WorkQueue.h"

#include <algorithm>
#include <utility>

namespace qvs {

namespace {
constexpr int kSpins = 64;
}  // namespace

WorkQueue::WorkQueue(Limits limits) : limits_(limits) {
    for (int i = 0; i < limits_.threads; ++i) threads_.emplace_back([this] { work(); });
}

WorkQueue::~WorkQueue() { join(); }

WorkQueue::Admit WorkQueue::push(std::string_view source, std::function<void()> job) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (closed_) return Admit::Full;
    // A job a free thread takes at once waits for nothing: only the rest count against the
    // capacity. Counted from the jobs taken but not done, so a thread that has not yet come
    // to wait still counts as free.
    if (waiting_ + busy_ >= limits_.capacity + static_cast<std::size_t>(std::max(0, limits_.threads)))
        return Admit::Full;
    auto [it, added] = sources_.try_emplace(std::string(source));
    Source& s = it->second;
    if (limits_.perSource > 0 && s.inFlight >= limits_.perSource) {
        if (added) sources_.erase(it);
        return Admit::SourceFull;
    }
    s.jobs.push_back(std::move(job));
    ++s.inFlight;
    ++waiting_;
    queued_.store(waiting_, std::memory_order_relaxed);
    if (!s.inRing) {
        s.inRing = true;
        ring_.push_back(it->first);
    }
    ready_.notify_one();
    return Admit::Queued;
}

bool WorkQueue::take(std::unique_lock<std::mutex>&, std::function<void()>& job, std::string& source) {
    if (ring_.empty()) return false;
    source = std::move(ring_.front());
    ring_.pop_front();
    Source& s = sources_.find(source)->second;
    job = std::move(s.jobs.front());
    s.jobs.pop_front();
    --waiting_;
    queued_.store(waiting_, std::memory_order_relaxed);
    ++busy_;
    // Its next job waits for the sources already in the ring: one turn each.
    if (s.jobs.empty()) s.inRing = false;
    else ring_.push_back(source);
    return true;
}

void WorkQueue::done(const std::string& source) {
    std::lock_guard<std::mutex> lock(mutex_);
    --busy_;
    auto it = sources_.find(source);
    if (it == sources_.end()) return;
    if (--it->second.inFlight == 0 && it->second.jobs.empty()) sources_.erase(it);
}

bool WorkQueue::runNext() {
    std::function<void()> job;
    std::string source;
    {
        std::unique_lock<std::mutex> lock(mutex_);
        if (!take(lock, job, source)) return false;
    }
    job();
    job = nullptr;
    done(source);
    return true;
}

void WorkQueue::work() {
    for (;;) {
        std::function<void()> job;
        std::string source;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            while (!take(lock, job, source)) {
                if (closed_) return;
                // A busy lane's next job usually comes within microseconds: look for it a
                // little before sleeping, so a loaded server is not woken once per request.
                lock.unlock();
                for (int i = 0; i < kSpins && queued_.load(std::memory_order_relaxed) == 0; ++i)
                    std::this_thread::yield();
                lock.lock();
                if (take(lock, job, source)) break;
                if (closed_) return;
                ready_.wait(lock);
            }
        }
        job();
        // What the job holds (a connection, its answer) goes before the source's count,
        // outside the lock: letting go of a connection may take other locks.
        job = nullptr;
        done(source);
    }
}

void WorkQueue::close() {
    std::lock_guard<std::mutex> lock(mutex_);
    closed_ = true;
    ready_.notify_all();
}

void WorkQueue::abandon() {
    std::vector<std::function<void()>> dropped;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        closed_ = true;
        for (auto& [name, s] : sources_) {
            for (auto& j : s.jobs) dropped.push_back(std::move(j));
            s.inFlight -= s.jobs.size();
            s.jobs.clear();
            s.inRing = false;
        }
        ring_.clear();
        waiting_ = 0;
        queued_.store(0, std::memory_order_relaxed);
        ready_.notify_all();
    }
    // Outside the lock: letting go of a connection may take other locks.
    dropped.clear();
}

void WorkQueue::join() {
    close();
    for (auto& t : threads_)
        if (t.joinable()) t.join();
    threads_.clear();
}

std::size_t WorkQueue::waiting() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return waiting_;
}

}  // namespace qvs
