// The request lanes' queue: addresses served in turn, its bounds, what a stop leaves. Driven
// by hand (no threads of its own) where the order is the point, with threads where taking
// jobs is.

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "Server/http/WorkQueue.h"

namespace {

using qvs::WorkQueue;
using Admit = WorkQueue::Admit;

// Pushes come in the order flood1 to flood4, alice, bob, flood5. After flood1 runs, its address
// goes behind the two others, so alice and bob run before flood2; with nobody else left, the flood
// then drains in its own order.
TEST(WorkQueue, AddressesTakeTurnsInsteadOfOneBacklogDrainingFirst) {
    // The limits are threads, waiting capacity and one address's share. With no threads a job runs
    // only when the test calls runNext(), on this thread, so the order is exact and ran needs no
    // lock. A share of 0 sets no bound: five jobs from one address are admitted here.
    WorkQueue q({0, 100, 0});
    std::vector<std::string> ran;
    auto job = [&ran](std::string name) { return [&ran, name] { ran.push_back(name); }; };
    // One address floods the lane; two others ask once each, after it.
    for (int i = 1; i <= 4; ++i) ASSERT_EQ(q.push("10.0.0.9", job("flood" + std::to_string(i))), Admit::Queued);
    ASSERT_EQ(q.push("10.0.0.1", job("alice")), Admit::Queued);
    ASSERT_EQ(q.push("10.0.0.2", job("bob")), Admit::Queued);
    ASSERT_EQ(q.push("10.0.0.9", job("flood5")), Admit::Queued);
    EXPECT_EQ(q.waiting(), 7u);
    while (q.runNext()) {
    }
    EXPECT_EQ(ran, (std::vector<std::string>{"flood1", "alice", "bob", "flood2", "flood3", "flood4", "flood5"}));
    EXPECT_EQ(q.waiting(), 0u);
    EXPECT_FALSE(q.runNext());
}

TEST(WorkQueue, TheBoundsRefuseWithoutQueueing) {
    struct Case {
        const char* name;
        WorkQueue::Limits limits;
        std::vector<std::string> sources;  // pushed in this order, nothing run
        std::vector<Admit> expected;
    };
    const Case cases[] = {
        {"capacity counts every address",
         {0, 2, 0},
         {"a", "b", "c", "a"},
         {Admit::Queued, Admit::Queued, Admit::Full, Admit::Full}},
        {"one address's share",
         {0, 10, 2},
         {"a", "a", "a", "b", "b", "b"},
         {Admit::Queued, Admit::Queued, Admit::SourceFull, Admit::Queued, Admit::Queued, Admit::SourceFull}},
        {"the capacity before the share", {0, 1, 5}, {"a", "a"}, {Admit::Queued, Admit::Full}},
        {"no room at all", {0, 0, 0}, {"a"}, {Admit::Full}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WorkQueue q(c.limits);
        int ran = 0;
        for (std::size_t i = 0; i < c.sources.size(); ++i)
            EXPECT_EQ(q.push(c.sources[i], [&ran] { ++ran; }), c.expected[i]) << i;
        std::size_t queued = 0;
        // Each Queued adds one: the share case expects 4 of its 6 pushes to be kept, two from each
        // address.
        for (Admit a : c.expected) queued += a == Admit::Queued;
        EXPECT_EQ(q.waiting(), queued);
        // Draining the queue shows what it really holds, since a refused job that was kept would
        // push ran above queued.
        while (q.runNext()) {
        }
        EXPECT_EQ(ran, static_cast<int>(queued)) << "a refused job was kept";
    }
}

TEST(WorkQueue, AnAddressShareCountsItsRunningJobsUntilTheyEnd) {
    WorkQueue q({0, 10, 1});
    Admit during = Admit::Queued;
    // The job pushes for its own address while it runs. Nothing is waiting by then, so with a
    // share of 1 only the running job can cause the refusal.
    ASSERT_EQ(q.push("a", [&] { during = q.push("a", [] {}); }), Admit::Queued);
    ASSERT_TRUE(q.runNext());
    EXPECT_EQ(during, Admit::SourceFull) << "its one job was running";
    EXPECT_EQ(q.push("a", [] {}), Admit::Queued) << "done: room again";
}

TEST(WorkQueue, AFreeThreadTakesAJobBeyondTheCapacityAndABusyOneDoesNot) {
    WorkQueue q({1, 0, 0});
    std::promise<void> started, release;
    std::shared_future<void> go = release.get_future().share();
    ASSERT_EQ(q.push("a",
                     [&started, go] {
                         started.set_value();
                         go.wait();
                     }),
              Admit::Queued)
        << "the thread is free";
    // Without this wait the next push could come before the thread has begun the job, and its
    // answer would not be that of a busy thread.
    started.get_future().wait();
    EXPECT_EQ(q.push("b", [] {}), Admit::Full) << "its one thread is busy and nothing may wait";
    // Must come before join(), which would otherwise wait for a job that never ends.
    release.set_value();
    q.join();
}

TEST(WorkQueue, ThreadsFinishWhatIsQueuedUnlessTheWaitWasGivenUp) {
    for (bool drop : {false, true}) {
        SCOPED_TRACE(drop ? "given up" : "finished");
        auto q = std::make_unique<WorkQueue>(WorkQueue::Limits{1, 10, 0});
        std::promise<void> started, release;
        std::shared_future<void> go = release.get_future().share();
        std::atomic<int> ran{0};
        auto kept = std::make_shared<int>(0);
        ASSERT_EQ(q->push("a",
                          [&started, go] {
                              started.set_value();
                              go.wait();
                          }),
                  Admit::Queued);
        // The only thread is now held inside the first job, so the three jobs pushed next stay
        // queued until release.
        started.get_future().wait();
        for (int i = 0; i < 3; ++i) ASSERT_EQ(q->push("b", [&ran, kept] { ++ran; }), Admit::Queued);
        if (drop) q->abandon();
        else q->close();
        EXPECT_EQ(q->push("c", [] {}), Admit::Full) << "closed";
        // The test holds one reference and each queued job another, 1 + 3 = 4. Giving up destroys
        // the waiting jobs at once, while the first is still running; closing keeps them.
        EXPECT_EQ(kept.use_count(), drop ? 1 : 4);
        release.set_value();
        q->join();
        EXPECT_EQ(ran.load(), drop ? 0 : 3);
        EXPECT_EQ(kept.use_count(), 1) << "what the jobs held is let go either way";
    }
}

}  // namespace
