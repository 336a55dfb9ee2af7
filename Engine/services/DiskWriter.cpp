#include "services/DiskWriter.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "core/Director.h"
#include "core/Redraw.h"
#include "services/FileUtils.h"

namespace kite {

struct DiskWriter::Item {
    Job job;
    std::vector<Done> done;
    bool hold = false;
    std::string path;                   // of a write; empty for other jobs
    std::shared_ptr<std::string> data;  // a write's contents, replaced by a later write
};

struct DiskWriter::Impl {
    mutable std::mutex m;
    std::condition_variable work;  // the writer waits for jobs
    std::condition_variable idle;  // finish() waits for the queue to empty
    std::deque<Item> queue;
    std::vector<std::pair<Done, bool>> finished;  // done callbacks due on the main thread
    std::atomic<bool> anyFinished{false};
    // Held writes queued and landed so far, counted from the start: writes land in order,
    // so every held write queued before a moment has landed once landed reaches the count
    // queued then.
    std::atomic<std::uint64_t> heldQueued{0}, heldLanded{0};
    std::atomic<std::size_t> pending{0};
    std::thread thread;
    bool threaded = false;
    bool quit = false;
    std::weak_ptr<int> hookToken;

    void loop() {
        std::unique_lock<std::mutex> lock(m);
        for (;;) {
            work.wait(lock, [this] { return quit || !queue.empty(); });
            if (queue.empty()) return;  // quit, with nothing left to write
            Item item = std::move(queue.front());
            queue.pop_front();
            lock.unlock();
            const bool ok = item.job ? item.job() : true;
            lock.lock();
            for (Done& done : item.done)
                if (done) {
                    finished.emplace_back(std::move(done), ok);
                    anyFinished.store(true, std::memory_order_release);
                }
            if (item.hold) heldLanded.fetch_add(1, std::memory_order_acq_rel);
            pending.fetch_sub(1, std::memory_order_acq_rel);
            idle.notify_all();
            // The main thread may be idling: the held screen change and the callbacks want
            // a frame soon.
            Redraw::wantNextFrame();
        }
    }

    void waitIdle() {
        std::unique_lock<std::mutex> lock(m);
        idle.wait(lock, [this] { return pending.load(std::memory_order_acquire) == 0; });
    }

    void join() {
        {
            std::lock_guard<std::mutex> lock(m);
            quit = true;
        }
        work.notify_all();
        if (thread.joinable()) thread.join();
        std::lock_guard<std::mutex> lock(m);
        threaded = false;
        quit = false;
    }
};

DiskWriter::DiskWriter() : impl_(std::make_unique<Impl>()) {}

DiskWriter* DiskWriter::get() {
    // Never destroyed: a job may still be running while static objects go. The thread is
    // joined at exit, after what was queued is on disk (its callbacks are not called then).
    static DiskWriter* writer = [] {
        auto* w = new DiskWriter();
        std::atexit([] { DiskWriter::get()->impl_->join(); });
        return w;
    }();
    return writer;
}

void DiskWriter::hook() {
    // As the HTTP client does: the token lives in the director's frame task, so a new
    // director gets the task again.
    Impl& im = *impl_;
    if (!im.hookToken.expired()) return;
    auto token = std::make_shared<int>(0);
    im.hookToken = token;
    Director::get()->addFrameStartTask("disk-writer", [this, token] { deliver(); });
}

void DiskWriter::start() {
    Impl& im = *impl_;
    std::lock_guard<std::mutex> lock(im.m);
    if (im.threaded) return;
    im.threaded = true;
    im.thread = std::thread([&im] { im.loop(); });
}

void DiskWriter::stop() {
    finish();
    impl_->join();
}

bool DiskWriter::isThreaded() const {
    std::lock_guard<std::mutex> lock(impl_->m);
    return impl_->threaded;
}

void DiskWriter::write(std::string path, std::string data, Done done, Hold hold) {
    Impl& im = *impl_;
    {
        std::lock_guard<std::mutex> lock(im.m);
        // A write of the same file waiting last in the queue takes the new contents instead:
        // the file goes from the last written state to this one, as it would through both,
        // and no other file's write moves past it. Both writes are acknowledged together.
        if (im.threaded && !atOnce_ && !im.queue.empty() && !im.queue.back().path.empty() &&
            im.queue.back().path == path) {
            Item& last = im.queue.back();
            *last.data = std::move(data);
            last.done.push_back(std::move(done));
            if (hold == Hold::SceneChange && !last.hold) {
                last.hold = true;
                im.heldQueued.fetch_add(1, std::memory_order_acq_rel);
            }
            return;
        }
    }
    auto contents = std::make_shared<std::string>(std::move(data));
    Item item;
    item.job = [path, contents] { return atomicWriteFile(path, *contents); };
    item.path = path;
    item.data = contents;
    enqueue(std::move(item), std::move(done), hold);
}

void DiskWriter::run(Job job, Done done, Hold hold) {
    Item item;
    item.job = std::move(job);
    enqueue(std::move(item), std::move(done), hold);
}

void DiskWriter::enqueue(Item&& item, Done done, Hold hold) {
    Impl& im = *impl_;
    bool queued = false;
    {
        std::lock_guard<std::mutex> lock(im.m);
        if (im.threaded && !atOnce_) {
            im.pending.fetch_add(1, std::memory_order_acq_rel);
            item.hold = hold == Hold::SceneChange;
            if (item.hold) im.heldQueued.fetch_add(1, std::memory_order_acq_rel);
            item.done.push_back(std::move(done));
            im.queue.push_back(std::move(item));
            im.work.notify_one();
            queued = true;
        }
    }
    if (queued) {
        hook();
        return;
    }
    const bool ok = item.job ? item.job() : true;
    if (done) done(ok);
}

void DiskWriter::setWritesAtOnce(bool on) {
    if (on && !atOnce_) finish();
    atOnce_ = on;
}

void DiskWriter::finish() {
    impl_->waitIdle();
    deliver();
}

bool DiskWriter::holdsSceneChange() const { return !landed(heldWrites()); }

std::uint64_t DiskWriter::heldWrites() const { return impl_->heldQueued.load(std::memory_order_acquire); }

bool DiskWriter::landed(std::uint64_t mark) const { return impl_->heldLanded.load(std::memory_order_acquire) >= mark; }

std::size_t DiskWriter::pending() const { return impl_->pending.load(std::memory_order_acquire); }

void DiskWriter::deliver() {
    Impl& im = *impl_;
    if (!im.anyFinished.load(std::memory_order_acquire)) return;
    std::vector<std::pair<Done, bool>> due;
    {
        std::lock_guard<std::mutex> lock(im.m);
        due.swap(im.finished);
        im.anyFinished.store(false, std::memory_order_release);
    }
    for (auto& [done, ok] : due) done(ok);
}

}  // namespace kite
