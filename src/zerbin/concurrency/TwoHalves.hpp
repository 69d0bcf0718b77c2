#pragma once

#include "concurrency/ThreadPool.hpp"

#include <atomic>
#include <cstddef>
#include <exception>
#include <latch>

namespace zerbin::concurrency
{
/// Runs the two halves of one pass (the forward and the backward search, say) as two pool tasks
/// and waits for both. When the first half throws, the second is skipped if it has not started yet,
/// and the first half's exception is rethrown on the calling thread after both tasks have ended;
/// otherwise the second half's exception, if any. The first half always runs (unless queueing the
/// second fails), so which error the caller sees never depends on which half a worker started
/// first. The tasks refer to this frame, so it is never left while a submitted half may still run:
/// when a submit throws, the halves already submitted are waited for before the exception goes on.
/// `Pool` is anything with ThreadPool's submit (tests pass a pool whose submit fails).
template <class Pool, class First, class Second>
void runBothHalves(Pool& pool, First&& first, Second&& second)
{
    std::latch done(2);
    // Set only when the second half cannot be queued: the first is then skipped if it can be.
    std::atomic<bool> abandoned{false};
    std::atomic<bool> firstFailed{false};
    // Each written by its own half only, and read after the latch.
    std::exception_ptr firstError;
    std::exception_ptr secondError;

    auto const runFirst = [&] {
        if (!abandoned.load(std::memory_order_acquire))
        {
            try
            {
                first();
            }
            catch (...)
            {
                firstError = std::current_exception();
                firstFailed.store(true, std::memory_order_release);
            }
        }
        done.count_down();
    };
    auto const runSecond = [&] {
        if (!firstFailed.load(std::memory_order_acquire))
        {
            try
            {
                second();
            }
            catch (...)
            {
                secondError = std::current_exception();
            }
        }
        done.count_down();
    };
    std::ptrdiff_t submitted = 0;
    try
    {
        pool.submit(runFirst);
        ++submitted;
        pool.submit(runSecond);
        ++submitted;
    }
    catch (...)
    {
        // Skip the first half if it has not started yet, and count down for every half that
        // never reached the pool, so the wait below ends once the submitted ones have.
        abandoned.store(true, std::memory_order_release);
        done.count_down(2 - submitted);
        done.wait();
        throw;
    }
    done.wait();
    if (firstError)
        std::rethrow_exception(firstError);
    if (secondError)
        std::rethrow_exception(secondError);
}
}  // namespace zerbin::concurrency
