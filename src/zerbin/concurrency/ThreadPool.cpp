#include "concurrency/ThreadPool.hpp"

#include <algorithm>

namespace zerbin::concurrency
{
namespace
{
thread_local ThreadPool const* currentPool = nullptr;
}

ThreadPool::ThreadPool(unsigned numThreads)
{
    numThreads = std::max(numThreads, 1u);
    workers_.reserve(numThreads);
    for (unsigned i = 0; i < numThreads; ++i)
        workers_.emplace_back([this] { work(); });
}

ThreadPool::~ThreadPool()
{
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    for (auto& worker : workers_)
        worker.join();
}

void ThreadPool::submit(std::function<void()> task)
{
    {
        std::lock_guard lock(mutex_);
        tasks_.push_back(std::move(task));
    }
    wake_.notify_one();
}

bool ThreadPool::isWorkerThread() const noexcept { return currentPool == this; }

void ThreadPool::work()
{
    currentPool = this;
    for (;;)
    {
        std::function<void()> task;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !tasks_.empty(); });
            if (tasks_.empty())
                return;  // stopping, and nothing left to run
            task = std::move(tasks_.front());
            tasks_.pop_front();
        }
        task();
    }
}
}  // namespace zerbin::concurrency
