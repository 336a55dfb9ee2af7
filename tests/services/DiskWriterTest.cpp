// The disk writer: jobs run on its thread one at a time in the order queued, their results
// come back on the main thread at a frame start, a held write keeps the screen where it is
// until it is on disk, and the settings store stays dirty when its queued write fails.

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "backends/headless/HeadlessRenderer.h"
#include "base/Log.h"
#include "base/Ptr.h"
#include "core/Director.h"
#include "scene/Scene.h"
#include "services/DiskWriter.h"
#include "services/FileUtils.h"
#include "services/KeyValueStore.h"
#include "support/TempDir.h"

using kite::DiskWriter;

namespace {

// The writer thread for one test, stopped (and so back to writing at once) afterwards.
struct ThreadedWriter {
    std::vector<std::string> logs;
    std::mutex logsLock;
    ThreadedWriter() {
        kite::setLogSink([this](const std::string& l) {
            std::lock_guard<std::mutex> lock(logsLock);
            logs.push_back(l);
        });
        DiskWriter::get()->start();
    }
    ~ThreadedWriter() {
        DiskWriter::get()->stop();
        kite::setLogSink(nullptr);
        kite::Director::destroy();
    }
};

// A job that waits until the test lets it go, so what is queued behind it stays queued.
struct Gate {
    std::promise<void> open;
    std::shared_future<void> opened = open.get_future().share();
    std::shared_ptr<std::atomic<bool>> entered = std::make_shared<std::atomic<bool>>(false);
    DiskWriter::Job job() {
        auto f = opened;
        auto in = entered;
        return [f, in] {
            *in = true;
            f.wait();
            return true;
        };
    }
    // Until the writer is inside the job (and holds none of its locks).
    void awaitEntered() const {
        while (!*entered) std::this_thread::yield();
    }
};

// Another thread holding the writer's lock, as the writer does while it takes its queue or
// hands jobs back (and may be preempted there), until let go.
struct LockHolder {
    std::promise<void> held, release;
    std::thread thread;
    LockHolder() {
        std::future<void> released = release.get_future();
        thread = std::thread([this, released = std::move(released)]() mutable {
            std::unique_lock<std::mutex> lock = DiskWriter::get()->holdLock();
            held.set_value();
            released.wait();
        });
        // Taken once this returns.
        held.get_future().wait();
    }
    void letGo() {
        if (!thread.joinable()) return;
        release.set_value();
        thread.join();
    }
    ~LockHolder() { letGo(); }
};

// A job queued while the writer's lock is busy is the writer's all the same: it runs with no
// frame start to hand it over, whether the game queued it or a callback did while finish()
// was waiting (the background or exit, when no frame comes any more).
TEST(DiskWriter, AJobQueuedWhileTheWritersLockIsBusyRunsWithoutAFrame) {
    enum class From { TheGame, ACallbackInFinish };
    for (From from : {From::TheGame, From::ACallbackInFinish}) {
        SCOPED_TRACE(from == From::TheGame ? "queued by the game" : "queued by a callback in finish()");
        qvtest::TempDir tmp;
        ThreadedWriter threaded;
        DiskWriter* w = DiskWriter::get();
        const std::string file = tmp.file("level.json");
        bool answered = false;
        std::unique_ptr<LockHolder> busy;
        auto queue = [&] {
            busy = std::make_unique<LockHolder>();
            w->write(file, "finished level", [&](bool ok) { answered = ok; });
            busy->letGo();
        };
        if (from == From::TheGame) {
            queue();
            // No frame start and no finish(): nothing on the main thread hands the job over.
            while (w->pending() > 0) std::this_thread::yield();
            EXPECT_EQ(qvtest::readWholeFile(file), "finished level");
            EXPECT_FALSE(answered) << "answered before a frame start took it";
        } else {
            w->run([] { return true; }, [&](bool) { queue(); });
        }
        w->finish();
        EXPECT_TRUE(answered);
        EXPECT_EQ(w->pending(), 0u);
        EXPECT_EQ(qvtest::readWholeFile(file), "finished level");
    }
}

TEST(DiskWriter, RunsJobsInOrderOffTheMainThreadAndAnswersAtAFrameStart) {
    qvtest::TempDir tmp;
    ThreadedWriter threaded;
    DiskWriter* w = DiskWriter::get();
    ASSERT_TRUE(w->isThreaded());

    const std::thread::id mainThread = std::this_thread::get_id();
    std::mutex m;
    std::vector<std::string> ran;  // the order the writer ran them in
    std::vector<std::string> answered;
    bool offMain = true;
    Gate gate;
    w->run(gate.job());
    const std::string file = tmp.file("progress.json");
    for (int i = 0; i < 5; ++i) {
        std::string text = "version " + std::to_string(i);
        w->run(
            [&, text] {
                std::lock_guard<std::mutex> lock(m);
                offMain = offMain && std::this_thread::get_id() != mainThread;
                ran.push_back(text);
                return kite::atomicWriteFile(file, text);
            },
            [&, text](bool ok) {
                EXPECT_TRUE(ok);
                EXPECT_EQ(std::this_thread::get_id(), mainThread);
                answered.push_back(text);
            });
    }
    EXPECT_EQ(w->pending(), 6u);
    EXPECT_FALSE(kite::FileUtils::exists(file)) << "a write ran ahead of the job before it";
    gate.open.set_value();
    // Nothing answers until the main thread takes the answers at a frame start.
    while (w->pending() > 0) std::this_thread::yield();
    EXPECT_TRUE(answered.empty());
    // The frame start's step, waiting for the writer's lock (a frame never waits for it and
    // takes what it could not take at a later one): the answers, all at once and in order.
    w->deliver(true);
    EXPECT_TRUE(offMain);
    const std::vector<std::string> order = {"version 0", "version 1", "version 2", "version 3", "version 4"};
    EXPECT_EQ(ran, order);
    EXPECT_EQ(answered, order);
    EXPECT_EQ(qvtest::readWholeFile(file), "version 4");
}

// Per-friend saves of one file while the disk is busy: the waiting write takes the newer
// contents, but never past a job queued after it.
TEST(DiskWriter, AWaitingWriteOfTheSameFileTakesTheNewerContents) {
    qvtest::TempDir tmp;
    ThreadedWriter threaded;
    DiskWriter* w = DiskWriter::get();
    const std::string file = tmp.file("friends.json");
    Gate gate;
    w->run(gate.job());
    gate.awaitEntered();
    std::vector<std::string> acknowledged;
    w->write(file, "one", [&](bool ok) { acknowledged.push_back(ok ? "one" : "failed"); }, DiskWriter::Hold::None);
    w->write(file, "two", [&](bool ok) { acknowledged.push_back(ok ? "two" : "failed"); }, DiskWriter::Hold::None);
    EXPECT_EQ(w->pending(), 2u) << "the second write was queued on its own";
    std::string seen;
    w->run([&] {
        seen = qvtest::readWholeFile(file);
        return true;
    });
    w->write(file, "three", [&](bool ok) { acknowledged.push_back(ok ? "three" : "failed"); });
    EXPECT_TRUE(w->holdsSceneChange());
    gate.open.set_value();
    w->finish();
    EXPECT_EQ(seen, "two");
    EXPECT_EQ(acknowledged, (std::vector<std::string>{"one", "two", "three"}));
    EXPECT_EQ(qvtest::readWholeFile(file), "three");
    EXPECT_FALSE(w->holdsSceneChange());
}

TEST(DiskWriter, AFailedWriteAnswersFalseAndTheQueueGoesOn) {
    qvtest::TempDir tmp;
    ThreadedWriter threaded;
    DiskWriter* w = DiskWriter::get();
    const std::string file = tmp.file("kept.json");
    ASSERT_TRUE(kite::atomicWriteFile(file, "old"));
    std::vector<bool> results;
    w->write(tmp.file("missing-dir/x.json"), "new", [&](bool ok) { results.push_back(ok); });
    w->write(file, "newer", [&](bool ok) { results.push_back(ok); });
    w->finish();
    EXPECT_EQ(results, (std::vector<bool>{false, true}));
    EXPECT_EQ(qvtest::readWholeFile(file), "newer");
    std::lock_guard<std::mutex> lock(threaded.logsLock);
    EXPECT_FALSE(threaded.logs.empty()) << "the failed save was not logged";
}

TEST(DiskWriter, WithoutTheThreadJobsRunAtOnce) {
    qvtest::TempDir tmp;
    DiskWriter* w = DiskWriter::get();
    ASSERT_FALSE(w->isThreaded());
    bool answered = false;
    w->write(tmp.file("a.json"), "now", [&](bool ok) { answered = ok; });
    EXPECT_TRUE(answered);
    EXPECT_EQ(qvtest::readWholeFile(tmp.file("a.json")), "now");
    EXPECT_EQ(w->pending(), 0u);
}

TEST(DiskWriter, WritesAtOnceFinishThoseQueuedFirstAndThenRunOnTheCaller) {
    qvtest::TempDir tmp;
    ThreadedWriter threaded;
    DiskWriter* w = DiskWriter::get();
    std::vector<std::string> answered;
    w->write(tmp.file("a.json"), "queued", [&](bool) { answered.push_back("queued"); });
    w->setWritesAtOnce(true);
    EXPECT_EQ(answered, std::vector<std::string>{"queued"});
    w->write(tmp.file("a.json"), "at once", [&](bool) { answered.push_back("at once"); });
    EXPECT_EQ(answered, (std::vector<std::string>{"queued", "at once"}));
    EXPECT_EQ(qvtest::readWholeFile(tmp.file("a.json")), "at once");
    EXPECT_EQ(w->pending(), 0u);
    w->setWritesAtOnce(false);
}

TEST(DiskWriter, AHeldWriteKeepsTheScreenUntilItIsOnDisk) {
    qvtest::TempDir tmp;
    kite::HeadlessRenderer renderer;
    ThreadedWriter threaded;
    kite::Director* d = kite::Director::get();
    d->setRenderer(&renderer);
    d->setFrameSize(kite::Size(320, 480));
    kite::Scene* first = kite::Scene::create();
    kite::Ptr<kite::Scene> second(kite::Scene::create());  // kept past the frames' pool drains
    d->runWithScene(first);
    d->mainLoop(1 / 60.f);
    ASSERT_EQ(d->getRunningScene(), first);

    DiskWriter* w = DiskWriter::get();
    Gate gate;
    w->run(gate.job());
    w->write(tmp.file("level.json"), "finished level");  // held by default
    w->write(tmp.file("friends.json"), "friends", nullptr, DiskWriter::Hold::None);
    EXPECT_TRUE(w->holdsSceneChange());
    d->replaceScene(second.get());
    for (int i = 0; i < 3; ++i) d->mainLoop(1 / 60.f);
    EXPECT_EQ(d->getRunningScene(), first) << "the game went on before the level was on disk";
    // Held writes asked for after the change do not hold it: the screen that keeps saving
    // still leaves.
    Gate later;
    w->run(later.job());
    w->write(tmp.file("level.json"), "saved again");
    gate.open.set_value();
    // The level lands while "saved again" waits behind the second gate, and the change
    // comes at the frame start that hands it back.
    later.awaitEntered();
    w->deliver(true);
    d->mainLoop(1 / 60.f);
    EXPECT_EQ(d->getRunningScene(), second.get());
    EXPECT_TRUE(w->holdsSceneChange());
    later.open.set_value();
    w->finish();
    EXPECT_FALSE(w->holdsSceneChange());
    EXPECT_EQ(qvtest::readWholeFile(tmp.file("level.json")), "saved again");
    second = nullptr;
    d->setRenderer(nullptr);
}

// A held write that fails lets the screen go only once its owner knows, and keeps it there
// for one rewrite the owner queues then, whether that lands or fails too.
TEST(DiskWriter, AFailedHeldWriteKeepsTheScreenForTheRewriteItsOwnerQueues) {
    for (bool rewriteLands : {true, false}) {
        SCOPED_TRACE(rewriteLands ? "the rewrite lands" : "the rewrite fails too");
        qvtest::TempDir tmp;
        kite::HeadlessRenderer renderer;
        ThreadedWriter threaded;
        kite::Director* d = kite::Director::get();
        d->setRenderer(&renderer);
        d->setFrameSize(kite::Size(320, 480));
        kite::Scene* first = kite::Scene::create();
        kite::Ptr<kite::Scene> second(kite::Scene::create());
        d->runWithScene(first);
        d->mainLoop(1 / 60.f);

        DiskWriter* w = DiskWriter::get();
        const std::string file = tmp.file("level.json");
        // A non-empty directory in the file's place: the rename over it fails.
        std::filesystem::create_directories(file + "/blocker");
        std::vector<bool> answers;
        Gate rewriteGate;
        std::function<void(bool)> owner = [&](bool ok) {
            answers.push_back(ok);
            if (ok || answers.size() > 1) return;
            if (rewriteLands) std::filesystem::remove_all(file);
            w->run(rewriteGate.job());
            w->write(file, "finished level", owner);
        };
        Gate gate;
        w->run(gate.job());
        w->write(file, "finished level", owner);
        d->replaceScene(second.get());
        d->mainLoop(1 / 60.f);  // the change waits for the writes asked for so far
        EXPECT_EQ(d->getRunningScene(), first);
        gate.open.set_value();
        while (w->pending() > 0) std::this_thread::yield();
        w->deliver(true);  // the frame start's step: the owner hears of the failure and rewrites
        for (int i = 0; i < 3; ++i) d->mainLoop(1 / 60.f);
        EXPECT_EQ(answers, std::vector<bool>{false});
        EXPECT_EQ(d->getRunningScene(), first) << "the game went on before the rewrite";
        rewriteGate.open.set_value();
        w->finish();
        EXPECT_EQ(answers, (std::vector<bool>{false, rewriteLands}));
        EXPECT_FALSE(w->holdsSceneChange());
        d->mainLoop(1 / 60.f);
        EXPECT_EQ(d->getRunningScene(), second.get());
        EXPECT_EQ(std::filesystem::is_regular_file(file), rewriteLands);
        second = nullptr;
        d->setRenderer(nullptr);
    }
}

TEST(DiskWriter, ASettingsWriteThatFailsIsWrittenAgainAtTheNextFlush) {
    qvtest::TempDir tmp;
    kite::FileUtils::get()->reset();
    kite::FileUtils::get()->setWritablePath(tmp.path());
    kite::KeyValueStore* kv = kite::KeyValueStore::get();
    kv->reset();
    struct Restore {
        ~Restore() {
            kite::KeyValueStore::get()->reset();
            kite::FileUtils::get()->reset();
        }
    } restore;
    ThreadedWriter threaded;
    kv->setInt("coins", 120);  // loads (no file yet)
    const std::string file = tmp.file(kite::KeyValueStore::kFileName);
    // A non-empty directory in the file's place: the rename over it fails.
    std::filesystem::create_directories(file + "/blocker");
    EXPECT_TRUE(kv->flush());  // queued
    DiskWriter::get()->finish();
    EXPECT_FALSE(std::filesystem::is_regular_file(file));
    std::filesystem::remove_all(file);
    EXPECT_TRUE(kv->flush());  // nothing changed since, but the failed write is written again
    DiskWriter::get()->finish();
    kv->reset();
    EXPECT_EQ(kv->getInt("coins"), 120);
}

}  // namespace
