#pragma once

// Threads that spin for as long as the object lives: a busy machine for tests that must give the
// same answer whatever the timing of the worker threads.

#include <atomic>
#include <thread>
#include <vector>

namespace zerbin::test
{
class BusyLoad
{
public:
    explicit BusyLoad(unsigned threads)
    {
        for (unsigned k = 0; k < threads; ++k)
            threads_.emplace_back([this] {
                volatile unsigned long spin = 0;
                while (!stop_.load(std::memory_order_relaxed))
                    spin = spin + 1;
            });
    }
    BusyLoad(BusyLoad const&) = delete;
    BusyLoad& operator=(BusyLoad const&) = delete;
    ~BusyLoad()
    {
        stop_.store(true);
        for (auto& thread : threads_)
            thread.join();
    }

private:
    std::atomic<bool> stop_{false};
    std::vector<std::thread> threads_;
};
}  // namespace zerbin::test
