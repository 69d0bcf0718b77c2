#pragma once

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
/// workers gets one, so fan-outs that wait on it always make progress. Destruction lets the workers
/// finish every task already queued, then joins them.
class ThreadPool
{
public:
    /// Throws std::runtime_error when not every worker can be started (thread or memory limit);
    /// the workers that did start are stopped and joined first.
    explicit ThreadPool(unsigned numThreads);
    ~ThreadPool();

    ThreadPool(ThreadPool const&) = delete;
    ThreadPool& operator=(ThreadPool const&) = delete;

    /// Queues a task. The task must not throw: callers that need exceptions wrap it
    /// (see FanOut and runBothHalves).
    void submit(std::function<void()> task);

    [[nodiscard]] unsigned numThreads() const noexcept { return static_cast<unsigned>(workers_.size()); }

    /// True when called from one of this pool's workers.
    [[nodiscard]] bool isWorkerThread() const noexcept;

private:
    void work();
    void stopAndJoin() noexcept;

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> tasks_;
    bool stopping_ = false;
    std::vector<std::thread> workers_;
};
}  // namespace zerbin::concurrency
