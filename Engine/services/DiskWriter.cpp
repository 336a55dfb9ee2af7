#include "services/DiskWriter.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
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
    bool ok = false;                    // the job's result, once it has run
    std::string path;                   // of a write; empty for other jobs
    std::shared_ptr<std::string> data;  // a write's contents, replaced by a later write
};

// Jobs travel in batches: the main thread fills `queue`, the writer swaps it out whole, runs
// it and moves the jobs to `returned`, where the main thread takes them and calls the
// callbacks. Every job, its contents and the vectors' storage are made and freed on
// the main thread: a free of the main thread's memory on the writer would take the main
// thread's allocator lock, and a writer preempted while holding it would stall a frame.
struct DiskWriter::Impl {
    mutable std::mutex m;
    std::condition_variable work;       // the writer waits for jobs
    std::condition_variable collected;  // finish() waits for a returned batch or the end
    std::vector<Item> queue;            // queued, not taken by the writer yet
    std::vector<Item> returned;         // run, waiting for the main thread
    std::atomic<bool> anyReturned{false};
    // Held writes queued and landed so far, counted from the start: writes land in order,
    // so every held write queued before a moment has landed once landed reaches the count
    // queued then.
    std::atomic<std::uint64_t> heldQueued{0}, heldLanded{0};
    std::atomic<std::size_t> pending{0};  // queued and not yet handed back
    std::thread thread;
    std::atomic<bool> threaded{false};
    bool quit = false;
    // Main thread only: jobs queued but not yet handed to the writer. The main thread never
    // waits for the writer's lock (the writer may be preempted while it holds it): when the
    // lock is busy, jobs wait here and go over at the next try, in order.
    std::vector<Item> waiting;
    std::weak_ptr<int> hookToken;

    void loop() {
        std::vector<Item> batch;
        std::unique_lock<std::mutex> lock(m);
        for (;;) {
            work.wait(lock, [this] { return quit || !queue.empty(); });
            if (queue.empty()) return;  // quit, with nothing left to write
            batch.swap(queue);  // the queue gets the last batch's empty storage back
            lock.unlock();
            for (Item& item : batch) {
                item.ok = item.job ? item.job() : true;
                if (item.hold) heldLanded.fetch_add(1, std::memory_order_acq_rel);
                // The main thread may be idling: a held screen change wants a frame soon.
                Redraw::wantNextFrame();
            }
            lock.lock();
            // Moved, not copied: nothing is freed here. `returned` has room set aside by the
            // main thread, so this seldom allocates.
            for (Item& item : batch) returned.push_back(std::move(item));
            pending.fetch_sub(batch.size(), std::memory_order_acq_rel);
            batch.clear();
            anyReturned.store(true, std::memory_order_release);
            collected.notify_all();
            Redraw::wantNextFrame();
        }
    }

    // Main thread: takes the returned jobs, if any, leaving room for the next ones; with
    // wait, waits for the lock.
    bool take(std::vector<Item>& out, bool wait) {
        if (!anyReturned.load(std::memory_order_acquire)) return true;
        if (spare.capacity() < kRoom) spare.reserve(kRoom);
        std::unique_lock<std::mutex> lock(m, std::defer_lock);
        if (wait) lock.lock();
        else if (!lock.try_lock()) return false;
        out.swap(returned);
        returned.swap(spare);
        anyReturned.store(false, std::memory_order_release);
        return true;
    }
    static constexpr std::size_t kRoom = 64;
    std::vector<Item> spare;  // main thread only: empty, with room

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
        std::atexit([] {
            // What was queued reaches the disk; the callbacks are not called any more.
            DiskWriter* me = DiskWriter::get();
            me->handOver(true);
            Impl& im = *me->impl_;
            std::vector<Item> spent;
            while (im.pending.load(std::memory_order_acquire) > 0) {
                std::unique_lock<std::mutex> lock(im.m);
                im.collected.wait(lock, [&im] { return !im.returned.empty() || im.pending.load() == 0; });
                lock.unlock();
                spent.clear();
                im.take(spent, true);
            }
            im.join();
        });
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
    Director::get()->addFrameStartTask("disk-writer", [this, token] { deliver(false); });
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

bool DiskWriter::isThreaded() const { return impl_->threaded; }

bool DiskWriter::handOver(bool wait) {
    Impl& im = *impl_;
    if (im.waiting.empty()) return true;
    std::unique_lock<std::mutex> lock(im.m, std::defer_lock);
    if (wait) lock.lock();
    else if (!lock.try_lock()) {
        Redraw::wantNextFrame();  // the next frame start tries again
        return false;
    }
    for (Item& item : im.waiting) im.queue.push_back(std::move(item));
    im.waiting.clear();  // keeps its storage: the main thread's
    lock.unlock();
    im.work.notify_one();
    return true;
}

void DiskWriter::write(std::string path, std::string data, Done done, Hold hold) {
    Impl& im = *impl_;
    if (im.threaded && !atOnce_) {
        // A write of the same file waiting last in the queue takes the new contents instead:
        // the file goes from the last written state to this one, as it would through both,
        // and no other file's write moves past it. Both writes are acknowledged together.
        Item* last = nullptr;
        std::unique_lock<std::mutex> lock(im.m, std::defer_lock);
        if (!im.waiting.empty()) last = &im.waiting.back();
        else if (lock.try_lock() && !im.queue.empty()) last = &im.queue.back();
        if (last && !last->path.empty() && last->path == path) {
            *last->data = std::move(data);
            last->done.push_back(std::move(done));
            if (hold == Hold::SceneChange && !last->hold) {
                last->hold = true;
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
    if (im.threaded && !atOnce_) {
        im.pending.fetch_add(1, std::memory_order_acq_rel);
        item.hold = hold == Hold::SceneChange;
        if (item.hold) im.heldQueued.fetch_add(1, std::memory_order_acq_rel);
        item.done.push_back(std::move(done));
        im.waiting.push_back(std::move(item));
        handOver(false);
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
    Impl& im = *impl_;
    handOver(true);
    while (im.pending.load(std::memory_order_acquire) > 0) {
        {
            std::unique_lock<std::mutex> lock(im.m);
            im.collected.wait(lock, [&im] { return !im.returned.empty() || im.pending.load() == 0; });
        }
        deliver(true);
    }
    deliver(true);
}

bool DiskWriter::holdsSceneChange() const { return !landed(heldWrites()); }

std::uint64_t DiskWriter::heldWrites() const { return impl_->heldQueued.load(std::memory_order_acquire); }

bool DiskWriter::landed(std::uint64_t mark) const { return impl_->heldLanded.load(std::memory_order_acquire) >= mark; }

std::size_t DiskWriter::pending() const { return impl_->pending.load(std::memory_order_acquire); }

void DiskWriter::deliver(bool wait) {
    Impl& im = *impl_;
    handOver(wait);
    std::vector<Item> batch;
    if (!im.take(batch, wait)) {
        Redraw::wantNextFrame();  // the next frame start takes it
        return;
    }
    for (Item& item : batch)
        for (Done& done : item.done)
            if (done) done(item.ok);
    // The jobs and their contents are freed here, on the thread that made them.
    batch.clear();
    if (im.spare.capacity() < batch.capacity()) im.spare.swap(batch);
}

}  // namespace kite
