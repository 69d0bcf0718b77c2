#include "python/SolveTurn.hpp"

#include <pybind11/pybind11.h>

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>

namespace zerbin::py
{
namespace pb = pybind11;

namespace
{
// The thread that solves and its model are read and written with the interpreter lock held; the
// mutex and the count of ended solves only let a waiter sleep without that lock.
std::optional<std::thread::id> solvingThread;
PyModel const* solvingModel = nullptr;
std::mutex turnMutex;
std::condition_variable turnEnded;
std::uint64_t endedSolves = 0;

/// Sleeps, without the interpreter lock, until the solve that runs now has ended.
void awaitEndOfSolve()
{
    std::uint64_t seen = 0;
    {
        std::lock_guard<std::mutex> lock(turnMutex);
        seen = endedSolves;
    }
    pb::gil_scoped_release release;
    std::unique_lock<std::mutex> lock(turnMutex);
    turnEnded.wait(lock, [seen] { return endedSolves != seen; });
}

[[noreturn]] void refuseOnSolvingThread(char const* what)
{
    throw std::runtime_error(std::string(what) +
                             " while a solve runs on this thread (from code that receives its console lines); "
                             "wait until solve() has returned");
}
}  // namespace

SolveTurn::SolveTurn(PyModel const& model)
{
    while (solvingThread)
    {
        if (*solvingThread == std::this_thread::get_id())
            refuseOnSolvingThread("solve() cannot start");
        awaitEndOfSolve();
    }
    solvingThread = std::this_thread::get_id();
    solvingModel = &model;
}

SolveTurn::~SolveTurn()
{
    solvingThread.reset();
    solvingModel = nullptr;
    {
        std::lock_guard<std::mutex> lock(turnMutex);
        ++endedSolves;
    }
    turnEnded.notify_all();
}

void SolveTurn::awaitIdle(PyModel const& model)
{
    while (solvingModel == &model)
    {
        if (*solvingThread == std::this_thread::get_id())
            refuseOnSolvingThread("The model cannot be changed or its solutions read");
        awaitEndOfSolve();
    }
}
}  // namespace zerbin::py
