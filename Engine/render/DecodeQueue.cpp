/*
 * Passes picture decodes between threads under one mutex, m_, which is released while a picture is
 * being decoded. submit() records a job in jobs_ and puts its path in a queue; a worker in work(),
 * or a caller waiting in claim(), runs it through runOne(), which lists the path in done_.
 * takeFinished() or claim() then hands the image over and erases the job. A queued path sits in
 * one of the two queues and a finished one in done_, so code that changes one container must keep
 * the others in step under the same lock.
 */
#include "render/DecodeQueue.h"

#include <SDL.h>

#include <algorithm>
#include <utility>

namespace kite {

DecodeQueue::DecodeQueue(int workers, std::size_t maxWaitingBytes) : maxWaitingBytes_(maxWaitingBytes) {
    prepareImageDecoding();
    // A count of zero or less still asks for one thread. A thread that fails to start is left out
    // of threads_; if none starts, takeFinished() decodes on its caller's thread.
    for (int i = 0; i < std::max(1, workers); ++i) {
        SDL_Thread* t = SDL_CreateThread(
            [](void* queue) {
                static_cast<DecodeQueue*>(queue)->work();
                return 0;
            },
            "kite-decode", this);
        if (t) threads_.push_back(t);
    }
}

DecodeQueue::~DecodeQueue() {
    {
        std::lock_guard<std::mutex> lock(m_);
        // Set under the lock, so a worker cannot test the old value and then sleep through the
        // notification.
        stop_ = true;
        urgent_.clear();
        queue_.clear();
    }
    wake_.notify_all();
    for (SDL_Thread* t : threads_) SDL_WaitThread(t, nullptr);
}

bool DecodeQueue::submit(const std::string& fullPath, int halvedLevels, bool urgent) {
    {
        std::lock_guard<std::mutex> lock(m_);
        auto it = jobs_.find(fullPath);
        if (it != jobs_.end()) {
            // A queued path moves to the back of urgent_, behind earlier urgent ones; a running or
            // finished job is left alone. The halvedLevels of the first request stays in force.
            if (urgent && it->second.state == State::Queued && unqueue(fullPath)) urgent_.push_back(fullPath);
            return false;
        }
        Job& job = jobs_[fullPath];
        job.halvedLevels = halvedLevels;
        job.id = ++lastId_;
        (urgent ? urgent_ : queue_).push_back(fullPath);
    }
    wake_.notify_one();
    return true;
}

bool DecodeQueue::unqueue(const std::string& fullPath) {
    for (std::deque<std::string>* q : {&urgent_, &queue_}) {
        auto it = std::find(q->begin(), q->end(), fullPath);
        if (it != q->end()) {
            q->erase(it);
            return true;
        }
    }
    return false;
}

// Called with m_ held. With a limit of 100 bytes and 120 waiting, an ordinary job stays queued but
// an urgent one starts. With a limit of 0 the byte test cannot pass, and the empty done_ is what
// lets a decode begin.
bool DecodeQueue::haveWork() const {
    if (urgent_.empty() && queue_.empty()) return false;
    // Wanted for the next frame: taken whatever waits.
    return !urgent_.empty() || waitingBytes_ < maxWaitingBytes_ || done_.empty();
}

bool DecodeQueue::contains(const std::string& fullPath) const {
    std::lock_guard<std::mutex> lock(m_);
    return jobs_.count(fullPath) != 0;
}

DecodeQueue::Claim DecodeQueue::claim(const std::string& fullPath, DecodedImage& out) {
    std::unique_lock<std::mutex> lock(m_);
    auto it = jobs_.find(fullPath);
    if (it == jobs_.end()) return Claim::None;
    if (it->second.state == State::Queued) {
        // The path must leave its queue along with the job, or runOne() would later pick it up and
        // create a blank job through jobs_[path].
        unqueue(fullPath);
        jobs_.erase(it);
        return Claim::DecodeYourself;
    }
    const std::uint64_t id = it->second.id;
    // Looks the job up afresh each time, because the lock is released while waiting and the entry
    // may be erased or replaced by then.
    auto settled = [&] {
        auto j = jobs_.find(fullPath);
        return j == jobs_.end() || j->second.id != id || j->second.state == State::Finished;
    };
    while (!settled()) {
        // Rather than wait idle, the caller decodes what else is wanted for the next frame.
        if (!urgent_.empty()) {
            runOne(lock, urgent_);
            continue;
        }
        finished_.wait(lock);
    }
    it = jobs_.find(fullPath);
    // Cancelled or taken by another caller during the wait; out is left untouched.
    if (it == jobs_.end() || it->second.id != id) return Claim::None;
    out = std::move(it->second.image);
    done_.erase(std::find(done_.begin(), done_.end(), fullPath));
    waitingBytes_ -= it->second.bytes;
    jobs_.erase(it);
    lock.unlock();
    wake_.notify_all();
    return Claim::Decoded;
}

void DecodeQueue::runOne(std::unique_lock<std::mutex>& lock, std::deque<std::string>& from) {
    std::string path = std::move(from.front());
    from.pop_front();
    Job& job = jobs_[path];
    job.state = State::Running;
    // The id and levels are copied while the lock is held, since cancelAll() may erase the job
    // during the decode and leave the reference dangling.
    const std::uint64_t id = job.id;
    const int levels = job.halvedLevels;
    lock.unlock();

    DecodedImage image;
    decodeImageFile(path, levels, image);

    lock.lock();
    // If job 5 is cancelled and its path submitted again as job 6, the ids differ and the result
    // of 5 is dropped.
    auto it = jobs_.find(path);
    // Cancelled meanwhile (and perhaps asked for again since): this decode is stale.
    if (it != jobs_.end() && it->second.id == id) {
        it->second.bytes = image.bytes();
        it->second.image = std::move(image);
        it->second.state = State::Finished;
        waitingBytes_ += it->second.bytes;
        done_.push_back(path);
    }
    finished_.notify_all();
}

// A true result means that a job has ended, not that its picture decoded; a failed decode is
// handed over too, with its error in out.
bool DecodeQueue::takeFinished(std::string& fullPath, DecodedImage& out) {
    std::unique_lock<std::mutex> lock(m_);
    if (done_.empty() && threads_.empty() && (!urgent_.empty() || !queue_.empty())) {
        // No worker could be started: the caller's thread decodes, one job per call.
        std::deque<std::string>& from = urgent_.empty() ? queue_ : urgent_;
        fullPath = std::move(from.front());
        from.pop_front();
        const int levels = jobs_[fullPath].halvedLevels;
        jobs_.erase(fullPath);
        lock.unlock();
        decodeImageFile(fullPath, levels, out);
        return true;
    }
    if (done_.empty()) return false;
    fullPath = std::move(done_.front());
    done_.pop_front();
    auto it = jobs_.find(fullPath);
    out = std::move(it->second.image);
    waitingBytes_ -= it->second.bytes;
    jobs_.erase(it);
    lock.unlock();
    wake_.notify_all();
    return true;
}

std::size_t DecodeQueue::pending() const {
    std::lock_guard<std::mutex> lock(m_);
    return jobs_.size();
}

void DecodeQueue::waitUntilIdle() {
    std::unique_lock<std::mutex> lock(m_);
    if (threads_.empty()) return;  // nobody would move it on
    // runOne() signals finished_ after stale decodes as well, so the condition is tested again
    // each time.
    finished_.wait(lock, [&] {
        if (!urgent_.empty() || !queue_.empty()) return false;
        for (const auto& [path, job] : jobs_)
            if (job.state == State::Running) return false;
        return true;
    });
}

void DecodeQueue::cancelAll() {
    {
        std::lock_guard<std::mutex> lock(m_);
        // With the jobs gone, a decode still running finds no matching id and adds nothing to
        // waitingBytes_, which can therefore restart at zero.
        jobs_.clear();
        urgent_.clear();
        queue_.clear();
        done_.clear();
        waitingBytes_ = 0;
    }
    wake_.notify_all();
}

void DecodeQueue::work() {
    std::unique_lock<std::mutex> lock(m_);
    for (;;) {
        wake_.wait(lock, [&] { return stop_ || haveWork(); });
        if (stop_) return;
        runOne(lock, urgent_.empty() ? queue_ : urgent_);
    }
}

}  // namespace kite
