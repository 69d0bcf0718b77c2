#include "concurrency/ThreadPool.hpp"

#include <algorithm>
#include <stdexcept>
#include <string>
#include <system_error>

#include <pthread.h>

namespace zerbin::concurrency
{
namespace
{
thread_local ThreadPool const* currentPool = nullptr;
}

ThreadPool::ThreadPool(unsigned numThreads) : numThreads_(std::max(numThreads, 1u)) { start(); }

ThreadPool::~ThreadPool() { stopAndJoin(); }

void ThreadPool::start()
{
    {
        std::lock_guard lock(mutex_);
        stopping_ = false;
    }
    try
    {
        workers_.reserve(numThreads_);
        for (unsigned i = 0; i < numThreads_; ++i)
            workers_.emplace_back([this] { work(); });
    }
    catch (std::exception const& e)
    {
        // A joinable std::thread that is destroyed ends the process: stop and join the workers that
        // did start before reporting.
        std::size_t const started = workers_.size();
        stopAndJoin();
        throw std::runtime_error("Cannot start " + std::to_string(numThreads_) + " worker threads (NumThreads): " +
                                 "only " + std::to_string(started) + " could be started (" + e.what() +
                                 "); lower NumThreads or raise the process's thread or memory limit");
    }
    started_.store(true, std::memory_order_release);
}

void ThreadPool::stop() noexcept
{
    std::lock_guard lock(startMutex_);
    stopAndJoin();
}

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
    started_.store(false, std::memory_order_release);
}

void ThreadPool::submit(std::function<void()> task)
{
    if (!started_.load(std::memory_order_acquire))
    {
        std::lock_guard lock(startMutex_);
        if (!started_.load(std::memory_order_relaxed))
            start();
    }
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
    // At most 15 characters; a failure only loses the name.
    pthread_setname_np(pthread_self(), "zerbin-worker");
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
