#include "concurrency/ThreadPool.hpp"

#include <algorithm>
#include <stdexcept>
#include <string>
#include <system_error>

namespace zerbin::concurrency
{
namespace
{
thread_local ThreadPool const* currentPool = nullptr;
}

ThreadPool::ThreadPool(unsigned numThreads)
{
    numThreads = std::max(numThreads, 1u);
    try
    {
        workers_.reserve(numThreads);
        for (unsigned i = 0; i < numThreads; ++i)
            workers_.emplace_back([this] { work(); });
    }
    catch (std::exception const& e)
    {
        // The destructor does not run for a half-built pool, and a joinable std::thread that is
        // destroyed ends the process: stop and join the workers that did start before reporting.
        std::size_t const started = workers_.size();
        stopAndJoin();
        throw std::runtime_error("Cannot start " + std::to_string(numThreads) + " worker threads (NumThreads): " +
                                 "only " + std::to_string(started) + " could be started (" + e.what() +
                                 "); lower NumThreads or raise the process's thread or memory limit");
    }
}

ThreadPool::~ThreadPool() { stopAndJoin(); }

void ThreadPool::stopAndJoin() noexcept
{
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    for (auto& worker : workers_)
        worker.join();
    workers_.clear();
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
