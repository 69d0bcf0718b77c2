#pragma once

#include "concurrency/ThreadPool.hpp"

#include <atomic>
#include <cstddef>
#include <exception>
#include <latch>
#include <mutex>

namespace zerbin::concurrency
{
/// Runs the two halves of one pass (the forward and the backward search, say) as two pool tasks
/// and waits for both. When one half throws before the other has started, the other is skipped.
/// The first exception is rethrown on the calling thread after both tasks have ended. The tasks
/// refer to this frame, so it is never left while a submitted half may still run: when a submit
/// throws, the halves already submitted are waited for before the exception goes on. `Pool` is
/// anything with ThreadPool's submit (tests pass a pool whose submit fails).
template <class Pool, class First, class Second>
void runBothHalves(Pool& pool, First&& first, Second&& second)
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
    std::ptrdiff_t submitted = 0;
    try
    {
        pool.submit(wrap(first));
        ++submitted;
        pool.submit(wrap(second));
        ++submitted;
    }
    catch (...)
    {
        // Skip the first half if it has not started yet, and count down for every half that
        // never reached the pool, so the wait below ends once the submitted ones have.
        failed.store(true, std::memory_order_release);
        done.count_down(2 - submitted);
        done.wait();
        throw;
    }
    done.wait();
    if (error)
        std::rethrow_exception(error);
}
}  // namespace zerbin::concurrency
