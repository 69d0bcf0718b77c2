#include "python/SolveTurn.hpp"

#include "python/InterpreterGate.hpp"
#include "python/PythonStream.hpp"

#include <pybind11/pybind11.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace zerbin::py
{
namespace
{
/// Who solves now. Guarded by its own mutex, since a solve gives the interpreter lock up; no thread
/// waits for the interpreter lock while it holds the mutex.
struct TurnState
{
    std::mutex mutex;
    std::condition_variable ended;
    std::optional<std::thread::id> solvingThread;
    PyModel const* solvingModel = nullptr;
    /// The calls on models under way (SolveTurn::Call), with their threads.
    std::vector<std::pair<PyModel const*, std::thread::id>> calls;
    /// Counts the ends of solves and of calls: a waiter sleeps until it changes.
    std::uint64_t ends = 0;
};

// Made anew in a forked child (startAfreshInChild); the parent's is left as it was.
TurnState* turn = new TurnState;

/// How often a wait that can be given up asks whether to go on: often enough for Ctrl-C and the
/// TimeLimit, rarely enough to cost nothing.
constexpr auto giveUpInterval = std::chrono::milliseconds(20);

/// Sleeps, without the interpreter lock, until a solve or a call ends after the `seen`-th end; false
/// as soon as `giveUp` (if any, asked every giveUpInterval and at that end) says to stop waiting.
bool awaitEndOfSolve(std::uint64_t seen, SolveTurn::GiveUp const& giveUp)
{
    PyThreadState* const state = PyEval_SaveThread();
    bool ended = true;
    {
        std::unique_lock<std::mutex> lock(turn->mutex);
        auto const changed = [seen] { return turn->ends != seen; };
        if (!giveUp)
            turn->ended.wait(lock, changed);
        else
        {
            while (!turn->ended.wait_for(lock, giveUpInterval, changed))
                if (giveUp())
                    break;
            // Asked once more where the end came first: the Ctrl-C that stopped the other solve, or
            // the limit that passed meanwhile, ends this wait too.
            ended = !giveUp();
        }
    }
    InterpreterGate::enter(state);
    return ended;
}

[[noreturn]] void refuseOnSolvingThread(char const* what)
{
    throw std::runtime_error(std::string(what) +
                             " while a solve runs on this thread (from code that receives its console lines); "
                             "wait until solve() has returned");
}

/// Waits until `take` (called under the mutex with the state) succeeds: it returns the thread whose
/// work it waits for, or none once it has taken what it wanted. Raises where that thread is this one.
/// False, with nothing taken, once `giveUp` (if any) says to stop waiting.
template <class Take> bool waitToTake(Take take, char const* refusal, SolveTurn::GiveUp const& giveUp = nullptr)
{
    while (true)
    {
        std::uint64_t seen = 0;
        {
            std::lock_guard<std::mutex> lock(turn->mutex);
            std::optional<std::thread::id> const busy = take(*turn);
            if (!busy)
                return true;
            // The thread that hands the solve's console lines over speaks for the solve too.
            if (*busy == PythonStream::solvingThreadOfThisThread())
                refuseOnSolvingThread(refusal);
            seen = turn->ends;
        }
        if ((giveUp && giveUp()) || !awaitEndOfSolve(seen, giveUp))
            return false;
    }
}

void countEnd()
{
    ++turn->ends;
    turn->ended.notify_all();
}
}  // namespace

SolveTurn::SolveTurn(PyModel const& model, GiveUp const& giveUp)
{
    taken_ = waitToTake(
        [this, &model](TurnState& now) -> std::optional<std::thread::id> {
            if (now.solvingThread)
            {
                awaited_ = "another thread's solve";
                return now.solvingThread;
            }
            for (auto const& [calledModel, thread] : now.calls)
            {
                if (calledModel != &model)
                    continue;
                if (thread == std::this_thread::get_id())
                    throw std::runtime_error("solve() cannot start inside a call on the same model; wait until "
                                             "that call has returned");
                awaited_ = "another thread's call on this model";
                return thread;
            }
            now.solvingThread = std::this_thread::get_id();
            now.solvingModel = &model;
            return std::nullopt;
        },
        "solve() cannot start", giveUp);
}

SolveTurn::~SolveTurn()
{
    if (!taken_)
        return;
    std::lock_guard<std::mutex> lock(turn->mutex);
    turn->solvingThread.reset();
    turn->solvingModel = nullptr;
    countEnd();
}

SolveTurn::Call::Call(PyModel const& model) : model_(&model)
{
    waitToTake(
        [&model](TurnState& now) -> std::optional<std::thread::id> {
            if (now.solvingModel == &model)
                return now.solvingThread;
            now.calls.emplace_back(&model, std::this_thread::get_id());
            return std::nullopt;
        },
        "The model cannot be changed or its solutions read");
}

SolveTurn::Call::~Call()
{
    std::lock_guard<std::mutex> lock(turn->mutex);
    auto& calls = turn->calls;
    auto const mine = std::find(calls.begin(), calls.end(), std::make_pair(model_, std::this_thread::get_id()));
    if (mine != calls.end())
        calls.erase(mine);
    countEnd();
}

void SolveTurn::leaveForGood() noexcept
{
    std::lock_guard<std::mutex> lock(turn->mutex);
    std::thread::id const me = std::this_thread::get_id();
    bool gaveBack = false;
    if (turn->solvingThread == me)
    {
        turn->solvingThread.reset();
        turn->solvingModel = nullptr;
        gaveBack = true;
    }
    auto& calls = turn->calls;
    auto const mine = std::remove_if(calls.begin(), calls.end(), [me](auto const& call) { return call.second == me; });
    gaveBack = gaveBack || mine != calls.end();
    calls.erase(mine, calls.end());
    if (gaveBack)
        countEnd();
}

void SolveTurn::holdForFork() noexcept { turn->mutex.lock(); }

void SolveTurn::resumeAfterFork() noexcept { turn->mutex.unlock(); }

void SolveTurn::startAfreshInChild() noexcept
{
    // The parent's state, held still by holdForFork, is left locked as it is: the threads that
    // were waiting on it are not in the child.
    auto* const fresh = new (std::nothrow) TurnState;
    if (fresh == nullptr)
        return;
    TurnState const& parents = *turn;
    turn = fresh;
    std::thread::id const me = std::this_thread::get_id();
    try
    {
        for (auto const& call : parents.calls)
            if (call.second == me)
                turn->calls.push_back(call);
    }
    catch (std::bad_alloc const&)
    {
        // Without room for them, the child lets its calls be: a solve inside one is not refused.
    }
}
}  // namespace zerbin::py
