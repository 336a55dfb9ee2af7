#include "services/DiskWriter.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <set>
#include <thread>
#include <utility>
#include <vector>

#include "core/Director.h"
#include "core/Redraw.h"
#include "services/FileUtils.h"

namespace kite {

// A queued job, linked into the list it is on: made by the main thread, run by the writer,
// handed back whole and freed by the main thread again.
struct DiskWriter::Item {
    Job job;
    std::vector<Done> done;
    // A held write's place among the held writes (0: not held); a rewrite queued by the
    // callback of a failed one takes its place (retry) once.
    std::uint64_t slot = 0;
    bool retry = false;
    bool ok = false;                    // the job's result, once it has run
    std::string path;                   // of a write; empty for other jobs
    std::shared_ptr<std::string> data;  // a write's contents, replaced by a later write
    Item* next = nullptr;
};

// The main thread pushes each job onto `queued` (newest first) without any lock, so a job
// is the writer's the moment it is queued: nothing is left on the main thread for a later
// frame start to hand over, and nothing the main thread does waits for the writer, which
// may be preempted while it holds its lock. The writer takes the list whole, runs it in
// queue order and links it onto `returned`, where the main thread takes it and calls the
// callbacks. The writer neither allocates nor frees: a free of the main thread's memory on
// the writer would take the main thread's allocator lock, and a writer preempted while
// holding that would stall a frame.
struct DiskWriter::Impl {
    // Guards `returned` and the writer's taking of `queued`: the main thread, holding it,
    // may still change the newest queued write (a newer version of the same file).
    mutable std::mutex m;
    std::atomic<Item*> queued{nullptr};
    // Bumped after every push and to stop the writer: it sleeps on a value it has seen.
    std::atomic<std::uint32_t> signal{0};
    std::condition_variable collected;  // finish() waits for returned jobs or the end
    Item* returned = nullptr;           // run, oldest first, waiting for the main thread
    Item* returnedLast = nullptr;
    std::atomic<bool> anyReturned{false};
    // Main thread: held writes queued so far, and the places of those whose owner has not
    // been answered yet. A held write lets the screen go once it is answered: at the frame
    // start that hands it back, so a write that failed is known to its owner (and may be
    // written again) before the game shows what follows it.
    std::uint64_t heldQueued = 0;
    std::set<std::uint64_t> heldOpen;
    // While the callbacks of a failed held write run: its place, for the rewrite they queue.
    std::uint64_t inheritSlot = 0;
    struct Later {
        int frameStarts;
        std::function<void()> fn;
    };
    std::vector<Later> later, laterDue;   // main thread
    std::atomic<std::size_t> pending{0};  // queued and not yet handed back
    std::thread thread;
    std::atomic<bool> threaded{false};
    std::atomic<bool> quit{false};
    std::weak_ptr<int> hookToken;
    std::uint64_t pushed = 0;  // main thread only: jobs queued so far

    // Main thread. Lock-free: the writer only ever swaps the whole list out.
    void push(Item* item) {
        ++pushed;
        pending.fetch_add(1, std::memory_order_acq_rel);
        item->next = queued.load(std::memory_order_relaxed);
        while (!queued.compare_exchange_weak(item->next, item, std::memory_order_release, std::memory_order_relaxed)) {
        }
        wake();
    }

    void wake() {
        signal.fetch_add(1, std::memory_order_release);
        signal.notify_one();
    }

    void loop() {
        for (;;) {
            // Read before looking at the queue: a push after the look changes it, so the
            // wait below returns at once instead of missing that job.
            const std::uint32_t seen = signal.load(std::memory_order_acquire);
            Item* newestFirst = nullptr;
            {
                std::lock_guard<std::mutex> lock(m);
                newestFirst = queued.exchange(nullptr, std::memory_order_acq_rel);
            }
            if (!newestFirst) {
                if (quit.load(std::memory_order_acquire)) return;  // nothing left to write
                signal.wait(seen, std::memory_order_acquire);
                continue;
            }
            Item* first = nullptr;
            while (newestFirst) {
                Item* next = newestFirst->next;
                newestFirst->next = first;
                first = newestFirst;
                newestFirst = next;
            }
            // Each job is handed back as soon as it has run: a held write lets the screen go
            // at the next frame start, whatever slow job follows it.
            for (Item* item = first; item;) {
                Item* next = item->next;
                item->ok = item->job ? item->job() : true;
                item->next = nullptr;
                {
                    std::lock_guard<std::mutex> lock(m);
                    if (returnedLast) returnedLast->next = item;
                    else returned = item;
                    returnedLast = item;
                    // Flagged before the count drops: whoever sees the count reach zero finds
                    // the jobs to take.
                    anyReturned.store(true, std::memory_order_release);
                    pending.fetch_sub(1, std::memory_order_acq_rel);
                }
                collected.notify_all();
                // The main thread may be idling: a held screen change wants a frame soon.
                Redraw::wantNextFrame();
                item = next;
            }
        }
    }

    // Main thread: the returned jobs, oldest first, or none; with wait, waits for the lock
    // (false when the lock was busy without it).
    bool take(Item*& out, bool wait) {
        out = nullptr;
        // Waiting, the list itself is looked at: the flag is only the frame's cheap look.
        if (!wait && !anyReturned.load(std::memory_order_acquire)) return true;
        std::unique_lock<std::mutex> lock(m, std::defer_lock);
        if (wait) lock.lock();
        else if (!lock.try_lock()) return false;
        out = returned;
        returned = returnedLast = nullptr;
        anyReturned.store(false, std::memory_order_release);
        return true;
    }

    // Main thread: until nothing queued so far is with the writer, freeing what comes back
    // without calling its callbacks (exit).
    void drain() {
        while (pending.load(std::memory_order_acquire) > 0) {
            {
                std::unique_lock<std::mutex> lock(m);
                collected.wait(lock, [this] { return returned || pending.load() == 0; });
            }
            Item* spent = nullptr;
            take(spent, true);
            free(spent);
        }
    }

    static void free(Item* item) {
        while (item) {
            Item* next = item->next;
            delete item;
            item = next;
        }
    }

    void join() {
        quit.store(true, std::memory_order_release);
        wake();
        if (thread.joinable()) thread.join();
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
            Impl& im = *DiskWriter::get()->impl_;
            im.drain();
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
    Director* director = Director::get();
    // The screen change waits for the held writes asked for before it.
    director->setSceneChangeGate([this, mark = std::uint64_t{0}](bool first) mutable {
        if (first) mark = heldWrites();
        return !landed(mark);
    });
    director->addFrameStartTask("disk-writer", [this, token] {
        deliver(false);
        frameStart();
    });
}

void DiskWriter::start() {
    Impl& im = *impl_;
    if (im.threaded) return;
    im.threaded = true;
    im.thread = std::thread([&im] { im.loop(); });
}

void DiskWriter::stop() {
    finish();
    impl_->join();
}

bool DiskWriter::isThreaded() const { return impl_->threaded; }

void DiskWriter::write(std::string path, std::string data, Done done, Hold hold) {
    Impl& im = *impl_;
    if (im.threaded && !atOnce_) {
        // A write of the same file waiting last in the queue takes the new contents instead:
        // the file goes from the last written state to this one, as it would through both,
        // and no other file's write moves past it. Both writes are acknowledged together.
        // Only while the writer's lock is free: the writer takes the queue under it, so the
        // newest job stays queued while it is held here. Busy, the write is queued anew.
        std::unique_lock<std::mutex> lock(im.m, std::try_to_lock);
        // A rewrite taking a failed write's place is queued on its own, to hold that place.
        Item* last = lock.owns_lock() && !im.inheritSlot ? im.queued.load(std::memory_order_acquire) : nullptr;
        if (last && !last->path.empty() && last->path == path) {
            *last->data = std::move(data);
            last->done.push_back(std::move(done));
            if (hold == Hold::SceneChange && !last->slot) {
                last->slot = ++im.heldQueued;
                im.heldOpen.insert(last->slot);
            }
            return;
        }
    }
    auto contents = std::make_shared<std::string>(std::move(data));
    auto item = std::make_unique<Item>();
    item->job = [path, contents] { return atomicWriteFile(path, *contents); };
    item->path = path;
    item->data = contents;
    enqueue(std::move(item), std::move(done), hold);
}

void DiskWriter::run(Job job, Done done, Hold hold) {
    auto item = std::make_unique<Item>();
    item->job = std::move(job);
    enqueue(std::move(item), std::move(done), hold);
}

void DiskWriter::enqueue(std::unique_ptr<Item> item, Done done, Hold hold) {
    Impl& im = *impl_;
    if (im.threaded && !atOnce_) {
        if (hold == Hold::SceneChange) {
            if (im.inheritSlot) {
                item->slot = im.inheritSlot;
                item->retry = true;
                im.inheritSlot = 0;
            } else {
                item->slot = ++im.heldQueued;
                im.heldOpen.insert(item->slot);
            }
        }
        item->done.push_back(std::move(done));
        im.push(item.release());
        hook();
        return;
    }
    const bool ok = item->job ? item->job() : true;
    if (done) done(ok);
}

void DiskWriter::afterFrames(int frameStarts, std::function<void()> fn) {
    impl_->later.push_back({std::max(1, frameStarts), std::move(fn)});
    hook();
}

void DiskWriter::frameStart() {
    Impl& im = *impl_;
    if (im.later.empty()) return;
    // Taken out before any is called: one may ask for another.
    for (std::size_t i = 0; i < im.later.size();) {
        if (--im.later[i].frameStarts > 0) {
            ++i;
            continue;
        }
        im.laterDue.push_back(std::move(im.later[i]));
        im.later.erase(im.later.begin() + static_cast<std::ptrdiff_t>(i));
    }
    std::vector<Impl::Later> due;
    due.swap(im.laterDue);
    for (Impl::Later& l : due) l.fn();
}

void DiskWriter::setWritesAtOnce(bool on) {
    if (on && !atOnce_) finish();
    atOnce_ = on;
}

void DiskWriter::finish() {
    Impl& im = *impl_;
    // Done once nothing was with the writer before a taking and its callbacks queued
    // nothing: the count is read before the taking, as jobs handed back between a taking
    // and a later look at the count would be missed, and a job a callback queued may be
    // back already by that look.
    for (;;) {
        const bool idle = im.pending.load(std::memory_order_acquire) == 0;
        const std::uint64_t pushed = im.pushed;
        deliver(true);
        if (idle && im.pushed == pushed) return;
        std::unique_lock<std::mutex> lock(im.m);
        im.collected.wait(lock, [&im] { return im.returned || im.pending.load() == 0; });
    }
}

bool DiskWriter::holdsSceneChange() const { return !impl_->heldOpen.empty(); }

std::uint64_t DiskWriter::heldWrites() const { return impl_->heldQueued; }

bool DiskWriter::landed(std::uint64_t mark) const { return impl_->heldOpen.empty() || *impl_->heldOpen.begin() > mark; }

std::size_t DiskWriter::pending() const { return impl_->pending.load(std::memory_order_acquire); }

std::unique_lock<std::mutex> DiskWriter::holdLock() { return std::unique_lock<std::mutex>(impl_->m); }

void DiskWriter::deliver(bool wait) {
    Impl& im = *impl_;
    Item* batch = nullptr;
    if (!im.take(batch, wait)) {
        Redraw::wantNextFrame();  // the next frame start takes it
        return;
    }
    for (Item* item = batch; item; item = item->next) {
        // A failed held write keeps its place for one rewrite its callbacks queue held.
        const bool mayRetry = item->slot && !item->ok && !item->retry;
        im.inheritSlot = mayRetry ? item->slot : 0;
        for (Done& done : item->done)
            if (done) done(item->ok);
        const bool retried = mayRetry && im.inheritSlot == 0;
        im.inheritSlot = 0;
        if (item->slot && !retried) im.heldOpen.erase(item->slot);
    }
    // The jobs and their contents are freed here, on the thread that made them.
    Impl::free(batch);
}

}  // namespace kite
