#include "concurrency/ThreadPool.hpp"

#include "concurrency/ThreadSignals.hpp"
#include "concurrency/WorkerStart.hpp"
#include "model/MemoryExhausted.hpp"
#include "pricing/PricingLimits.hpp"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <future>
#include <stdexcept>
#include <string>
#include <system_error>

#include <spdlog/details/os.h>

#include <pthread.h>

namespace zerbin::concurrency
{
namespace
{
thread_local ThreadPool const* currentPool = nullptr;

std::atomic<void (*)() noexcept> workerStartHook{nullptr};

/// Thrown and caught once by each worker as it starts.
struct ThreadStarted
{
};

/// Room under the address-space limit that a worker needs beside its stack: its thread-local data,
/// which the C library allocates on the thread's first use and, failing that, ends the process
/// ("cannot allocate memory for thread-local data"), and its first allocations.
constexpr std::size_t workerDataBytes = std::size_t{4} << 20;

std::size_t threadStackBytes() noexcept
{
    pthread_attr_t attributes;
    std::size_t bytes = 0;
    if (pthread_getattr_default_np(&attributes) == 0)
    {
        pthread_attr_getstacksize(&attributes, &bytes);
        pthread_attr_destroy(&attributes);
    }
    return bytes;
}

/// Refuses to start a worker that the address-space limit leaves no room for: the thread itself
/// might still start, and then end the whole process on its first use of thread-local data.
void checkRoomForWorker()
{
    auto const headroom = memory::addressSpaceHeadroom();
    std::size_t const needed = threadStackBytes() + workerDataBytes;
    if (headroom && static_cast<std::uint64_t>(*headroom) < needed)
        throw std::runtime_error("the address-space limit (RLIMIT_AS, ulimit -v) leaves " + std::to_string(*headroom) +
                                 " bytes, fewer than the " + std::to_string(needed) +
                                 " a worker's stack and data need");
}

/// What a worker does first, before any task: see start().
void settleThread(ThreadPool const* pool) noexcept
{
    // The thread-local data of this library, of the C++ runtime (which an exception uses) and of
    // the log (which caches the thread's id) are allocated now, while the start checked there is
    // room, not in the middle of a task.
    currentPool = pool;
    // An exception thrown and caught, as tasks throw theirs: the runtime's per-thread exception
    // data is found by the same symbols as theirs (a library loaded beside it may bring a copy).
    try
    {
        throw ThreadStarted{};
    }
    catch (ThreadStarted const&)
    {
    }
    (void)spdlog::details::os::thread_id();
    if (auto* const hook = workerStartHook.load(std::memory_order_acquire))
        hook();
    // At most 15 characters; a failure only loses the name.
    pthread_setname_np(pthread_self(), "zerbin-worker");
    blockStopSignals();
}
}  // namespace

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
        {
            // Each worker has its thread-local data before the next one's room is checked: made
            // while the next stack is being mapped, it could find the room gone and end the process.
            checkRoomForWorker();
            std::promise<void> settled;
            std::future<void> const ready = settled.get_future();
            // The workers' label memory charges are their solve's, as the starting thread's are.
            workers_.emplace_back([this, &settled, ledger = label_memory::threadLedger()] {
                label_memory::LedgerScope const solveCharges(ledger);
                settleThread(this);
                settled.set_value();
                work();
            });
            ready.wait();
        }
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

void setWorkerStartHook(void (*hook)() noexcept) noexcept { workerStartHook.store(hook, std::memory_order_release); }

bool ThreadPool::isWorkerThread() const noexcept { return currentPool == this; }

void ThreadPool::work()
{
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
