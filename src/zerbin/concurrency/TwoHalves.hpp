#pragma once

#include "concurrency/ThreadPool.hpp"

#include <atomic>
#include <exception>
#include <latch>
#include <mutex>

namespace zerbin::concurrency
{
/// Runs the two halves of one pass (the forward and the backward search, say) as two pool tasks
/// and waits for both. When one half throws before the other has started, the other is skipped.
/// The first exception is rethrown on the calling thread after both tasks have ended.
template <class First, class Second>
void runBothHalves(ThreadPool& pool, First&& first, Second&& second)
{
    std::latch done(2);
    std::atomic<bool> failed{false};
    std::mutex mutex;
    std::exception_ptr error;

    auto wrap = [&](auto& half) {
        return [&] {
            if (!failed.load(std::memory_order_acquire))
            {
                try
                {
                    half();
                }
                catch (...)
                {
                    std::lock_guard lock(mutex);
                    if (!error)
                        error = std::current_exception();
                    failed.store(true, std::memory_order_release);
                }
            }
            done.count_down();
        };
    };
    pool.submit(wrap(first));
    pool.submit(wrap(second));
    done.wait();
    if (error)
        std::rethrow_exception(error);
}
}  // namespace zerbin::concurrency
