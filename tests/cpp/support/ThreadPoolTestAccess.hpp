#pragma once

#include "concurrency/ThreadPool.hpp"

#include <atomic>

namespace zerbin::concurrency
{
/// Reaches whether a pool's workers run (ThreadPool declares it a friend).
struct ThreadPoolTestAccess
{
    ThreadPool const& pool;

    /// The workers run from construction until stop(), and again from the next submit on.
    [[nodiscard]] bool isStarted() const noexcept { return pool.started_.load(std::memory_order_acquire); }
};
}  // namespace zerbin::concurrency
