#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace zerbin::concurrency
{
/// A fixed set of worker threads that run detached tasks in submission order. A pool asked for 0
/// workers gets one, so fan-outs that wait on it always make progress. Workers can be stopped while
/// the pool is idle (a finished solve keeps its pools, but no threads); the next submit starts them
/// again. Destruction lets the workers finish every task already queued, then joins them. Workers
/// are named "zerbin-worker", so that they can be told apart from the process's other threads, and
/// count their label memory charges in the ledger of the thread that starts them (their solve's).
class ThreadPool
{
public:
    /// Throws std::runtime_error when not every worker can be started (thread or memory limit);
    /// the workers that did start are stopped and joined first.
    explicit ThreadPool(unsigned numThreads);
    ~ThreadPool();

    ThreadPool(ThreadPool const&) = delete;
    ThreadPool& operator=(ThreadPool const&) = delete;

    /// Queues a task, first starting the workers again when they were stopped (which may throw as
    /// the constructor does). The task must not throw: callers that need exceptions wrap it (see
    /// FanOut and runBothHalves).
    void submit(std::function<void()> task);

    /// Lets the workers finish every queued task, then joins them. Call from the pool's owner while
    /// no other thread submits; a later submit starts the workers again.
    void stop() noexcept;

    /// The number of workers the pool runs while it is started.
    [[nodiscard]] unsigned numThreads() const noexcept { return numThreads_; }

    /// True when called from one of this pool's workers.
    [[nodiscard]] bool isWorkerThread() const noexcept;

private:
    /// Tests ask whether the workers run through this friend (tests/cpp/support/ThreadPoolTestAccess.hpp).
    friend struct ThreadPoolTestAccess;

    void start();
    void work();
    void stopAndJoin() noexcept;

    unsigned const numThreads_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> tasks_;
    bool stopping_ = false;
    std::vector<std::thread> workers_;
    // Serialises starting the workers again between submitters.
    std::mutex startMutex_;
    std::atomic<bool> started_{false};
};
}  // namespace zerbin::concurrency
