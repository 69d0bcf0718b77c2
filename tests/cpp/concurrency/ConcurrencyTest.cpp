#include "concurrency/FanOut.hpp"
#include "concurrency/ThreadPool.hpp"
#include "concurrency/TwoHalves.hpp"
#include "support/ThreadPoolTestAccess.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <latch>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <pthread.h>

using namespace zerbin::concurrency;

TEST(ThreadPool, ZeroWorkersStillRunsTasks)
{
    ThreadPool pool(0);
    EXPECT_EQ(pool.numThreads(), 1u);
    std::atomic<int> ran{0};
    forEachOnPool(pool, 10, [&](std::size_t) { ++ran; });
    EXPECT_EQ(ran, 10);
}

TEST(ThreadPool, DestructionRunsEveryQueuedTask)
{
    std::atomic<int> ran{0};
    {
        ThreadPool pool(2);
        for (int i = 0; i < 1000; ++i)
            pool.submit([&] { ++ran; });
    }
    EXPECT_EQ(ran, 1000);
}

TEST(ThreadPool, StoppedWorkersStartAgainForTheNextTask)
{
    ThreadPool pool(3);
    std::atomic<int> ran{0};
    for (int i = 0; i < 200; ++i)
        pool.submit([&] { ++ran; });
    pool.stop();
    EXPECT_EQ(ran, 200);  // every queued task ran before the workers ended
    EXPECT_FALSE(ThreadPoolTestAccess{pool}.isStarted());
    EXPECT_EQ(pool.numThreads(), 3u);
    pool.stop();  // stopping a stopped pool changes nothing

    forEachOnPool(pool, 10, [&](std::size_t) { ++ran; });
    EXPECT_TRUE(ThreadPoolTestAccess{pool}.isStarted());
    EXPECT_EQ(ran, 210);
    // The restarted workers are this pool's workers again, under the name that tells them apart.
    std::atomic<int> onWorker{0};
    std::atomic<int> named{0};
    forEachOnPool(pool, 3, [&](std::size_t) {
        onWorker += pool.isWorkerThread() ? 1 : 0;
        char name[16] = {};
        pthread_getname_np(pthread_self(), name, sizeof name);
        named += std::string(name) == "zerbin-worker" ? 1 : 0;
    });
    EXPECT_EQ(onWorker, 3);
    EXPECT_EQ(named, 3);
    pool.stop();
}

TEST(FanOut, RethrowsFirstExceptionAfterAllTasksEnded)
{
    ThreadPool pool(4);
    std::atomic<int> ended{0};
    auto run = [&] {
        forEachOnPool(pool, 64, [&](std::size_t i) {
            std::this_thread::sleep_for(std::chrono::microseconds(100));
            ++ended;
            if (i % 7 == 3)
                throw std::runtime_error("task failed");
        });
    };
    EXPECT_THROW(run(), std::runtime_error);
    EXPECT_EQ(ended, 64);  // no task is lost, and none still runs after the throw
}

TEST(FanOut, RethrowsTheEarliestTasksExceptionWhateverFailedFirst)
{
    // Task 1 throws only after task 3 has thrown: the other worker runs tasks 2, 3 and 4 in turn,
    // and task 4 releases task 1. The caller still sees task 1's error, as on any other run.
    ThreadPool pool(2);
    std::latch release(1);
    auto const run = [&] {
        forEachOnPool(pool, 5, [&](std::size_t i) {
            if (i == 1)
            {
                release.wait();
                throw std::runtime_error("task 1");
            }
            if (i == 3)
                throw std::logic_error("task 3");
            if (i == 4)
                release.count_down();
        });
    };
    try
    {
        run();
        ADD_FAILURE() << "nothing thrown";
    }
    catch (std::exception const& e)
    {
        EXPECT_STREQ(e.what(), "task 1");
    }
}

TEST(FanOut, UnsubmittedTasksDoNotBlockDestruction)
{
    ThreadPool pool(2);
    std::atomic<int> ran{0};
    {
        FanOut fanOut(pool, 5);
        fanOut.submit([&] { ++ran; });
        fanOut.submit([&] { ++ran; });
    }  // three tasks never submitted
    EXPECT_EQ(ran, 2);
}

TEST(TwoHalves, BothRunAndExceptionReachesCaller)
{
    ThreadPool pool(2);
    std::atomic<int> ran{0};
    runBothHalves(pool, [&] { ++ran; }, [&] { ++ran; });
    EXPECT_EQ(ran, 2);

    EXPECT_THROW(runBothHalves(pool, [] { throw std::logic_error("first"); }, [&] { ++ran; }),
                 std::logic_error);
}

namespace
{
/// Queues the first half and runs both when the second arrives, the second one first: the order
/// in which a busy pool may well start them.
struct SecondHalfFirst
{
    std::function<void()> held;

    template <class Task> void submit(Task&& task)
    {
        if (!held)
        {
            held = std::forward<Task>(task);
            return;
        }
        task();
        held();
    }
};

std::string errorOf(std::function<void()> const& f)
{
    try
    {
        f();
    }
    catch (std::exception const& e)
    {
        return e.what();
    }
    return "";
}
}  // namespace

TEST(TwoHalves, TheFirstHalfsErrorWinsWhicheverHalfStartsFirst)
{
    struct Case
    {
        char const* name;
        bool firstThrows;
        bool secondThrows;
        char const* expected;
    };
    std::vector<Case> const cases{
        {"Both", true, true, "first"},
        {"FirstOnly", true, false, "first"},
        {"SecondOnly", false, true, "second"},
        {"Neither", false, false, ""},
    };
    for (auto const& c : cases)
    {
        int ran = 0;
        auto const first = [&] {
            ++ran;
            if (c.firstThrows)
                throw std::runtime_error("first");
        };
        auto const second = [&] {
            ++ran;
            if (c.secondThrows)
                throw std::logic_error("second");
        };
        SecondHalfFirst reversed;
        EXPECT_EQ(errorOf([&] { runBothHalves(reversed, first, second); }), c.expected) << c.name;
        EXPECT_EQ(ran, 2) << c.name;  // the second half ran first, so nothing was skipped

        ThreadPool pool(2);
        EXPECT_EQ(errorOf([&] { runBothHalves(pool, first, second); }), c.expected) << c.name;
    }
}

TEST(TwoHalves, WorksFromAWorkerOfAnotherPool)
{
    ThreadPool outer(1);
    ThreadPool inner(1);
    std::atomic<int> ran{0};
    forEachOnPool(outer, 4, [&](std::size_t) { runBothHalves(inner, [&] { ++ran; }, [&] { ++ran; }); });
    EXPECT_EQ(ran, 8);
}

namespace
{
/// Forwards the first submit to a real pool and refuses the second one, as a pool that runs out of
/// memory while queueing would; it refuses only once the first task runs, so that task is in flight.
struct FailingSecondSubmit
{
    ThreadPool& pool;
    std::atomic<bool> const& firstStarted;
    int calls = 0;

    template <class Task> void submit(Task&& task)
    {
        if (++calls == 1)
            return pool.submit(std::forward<Task>(task));
        while (!firstStarted.load())
            std::this_thread::yield();
        throw std::runtime_error("cannot queue");
    }
};
}  // namespace

TEST(TwoHalves, FailedSecondSubmitWaitsForTheStartedHalf)
{
    ThreadPool pool(1);
    std::atomic<bool> started{false};
    std::atomic<bool> ended{false};
    FailingSecondSubmit failing{pool, started};
    auto first = [&] {
        started = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        ended = true;
    };
    EXPECT_THROW(runBothHalves(failing, first, [] {}), std::runtime_error);
    // The half refers to the latch and error slot of the call's frame: it must be over by now.
    EXPECT_TRUE(ended.load());
    forEachOnPool(pool, 1, [](std::size_t) {});  // a late half is done before `ended` goes
}
