#pragma once

#include "concurrency/ThreadPool.hpp"

#include <cstddef>
#include <exception>
#include <latch>
#include <mutex>
#include <utility>

namespace zerbin::concurrency
{
/// A fan-out of a known number of tasks over a pool, joined with a std::latch. Every task counts
/// the latch down whether it returns or throws; wait() blocks until all have ended and then
/// rethrows the exception of the earliest task, in submission order, that threw: which error the
/// caller sees (and logs) does not depend on the order in which the workers happened to run.
class FanOut
{
public:
    FanOut(ThreadPool& pool, std::ptrdiff_t numTasks) : pool_(pool), latch_(numTasks), unstarted_(numTasks) {}

    FanOut(FanOut const&) = delete;
    FanOut& operator=(FanOut const&) = delete;

    /// Waits for the submitted tasks, so a fan-out abandoned by an exception on the submitting
    /// thread never leaves workers writing into a destroyed frame; tasks never submitted are
    /// counted down here.
    ~FanOut()
    {
        if (unstarted_ > 0)
            latch_.count_down(unstarted_);
        latch_.wait();
    }

    /// Submits one task (call from the thread that owns the fan-out).
    template <class Task> void submit(Task&& task)
    {
        --unstarted_;
        std::ptrdiff_t const index = next_++;
        try
        {
            pool_.submit([this, index, task = std::forward<Task>(task)]() mutable { run(task, index); });
        }
        catch (...)
        {
            latch_.count_down();
            throw;
        }
    }

    /// Counts down for a task that is not submitted at all.
    void countDown() noexcept
    {
        --unstarted_;
        ++next_;
        latch_.count_down();
    }

    void wait()
    {
        latch_.wait();
        std::lock_guard lock(mutex_);
        if (error_)
            std::rethrow_exception(std::exchange(error_, nullptr));
    }

private:
    template <class Task> void run(Task& task, std::ptrdiff_t index) noexcept
    {
        try
        {
            task();
        }
        catch (...)
        {
            std::lock_guard lock(mutex_);
            if (!error_ || index < errorIndex_)
            {
                error_ = std::current_exception();
                errorIndex_ = index;
            }
        }
        latch_.count_down();
    }

    ThreadPool& pool_;
    std::latch latch_;
    std::ptrdiff_t unstarted_;  // only touched by the owning thread
    std::ptrdiff_t next_ = 0;   // submission index of the next task; only touched by the owning thread
    std::mutex mutex_;
    std::exception_ptr error_;
    std::ptrdiff_t errorIndex_ = 0;
};

/// Runs task(i) for i in [0, count) as one pool task each and waits for all of them; the exception
/// of the least i that threw is rethrown after every task has ended.
template <class Task> void forEachOnPool(ThreadPool& pool, std::size_t count, Task const& task)
{
    FanOut fanOut(pool, static_cast<std::ptrdiff_t>(count));
    for (std::size_t i = 0; i < count; ++i)
        fanOut.submit([&task, i] { task(i); });
    fanOut.wait();
}
}  // namespace zerbin::concurrency
