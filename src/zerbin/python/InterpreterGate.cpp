#include "python/InterpreterGate.hpp"

#include "model/Deadline.hpp"
#include "python/SolveTurn.hpp"

#include <unistd.h>

#include <condition_variable>
#include <mutex>
#include <new>
#include <thread>

namespace zerbin::py
{
namespace pb = pybind11;

namespace
{
struct GateState
{
    std::mutex mutex;
    std::condition_variable changed;
    /// Set by the exit hook: the program ends.
    bool closing = false;
    /// The thread that ran the exit hook: the exit hooks after it run on it, before the
    /// interpreter ends, and may solve and write as before.
    std::thread::id closer;
    /// Solves working without the lock.
    unsigned solves = 0;
    /// Threads between deciding to take the lock and having given it up again (a short call) or
    /// having taken it (for good).
    unsigned entering = 0;
};

// Made anew in a forked child (startAfreshInChild); the parent's is left as it is.
GateState* gate = new GateState;

bool installed = false;

/// The exit hook as registered with atexit; kept for good (a reference held past finalisation).
PyObject* exitHook = nullptr;

/// Whether this thread must stay out of Python: the program ends, and it is not the thread that
/// ends it. Called with the gate's mutex held.
bool shutOut()
{
    return gate->closing && std::this_thread::get_id() != gate->closer;
}

/// A thread that must not go back into Python any more: it gives back the turn of solves and the
/// calls it holds, which other threads may wait for (the exit hooks after zerbin's may read or solve
/// the model it solved, or solve another); then it waits until the process ends. Its share of the
/// SIGINT takeover stays: a later solve shares it, and Ctrl-C still reaches Python's handler.
[[noreturn]] void stayOutForGood()
{
    SolveTurn::leaveForGood();
    while (true)
        ::pause();
}

void onProgramEnd()
{
    {
        std::lock_guard<std::mutex> lock(gate->mutex);
        gate->closing = true;
        gate->closer = std::this_thread::get_id();
        if (gate->solves == 0 && gate->entering == 0)
            return;
    }
    // Every solve under way ends at its next look at its deadline, as at Ctrl-C.
    Deadline::requestInterrupt();
    PyThreadState* const state = PyEval_SaveThread();
    {
        std::unique_lock<std::mutex> lock(gate->mutex);
        gate->changed.wait(lock, [] { return gate->solves == 0 && gate->entering == 0; });
    }
    PyEval_RestoreThread(state);
    // The solves it stopped have ended: a solve of a later exit hook runs its course.
    Deadline::withdrawInterrupt();
}

/// Called as threading begins to shut down (before it joins the program's other non-daemon threads,
/// and before any exit hook): makes zerbin's exit hook the last registered, so that it runs first
/// and an exit hook registered after a solve began does not wait out that solve's TimeLimit.
void runExitHookFirst()
{
    pb::module_ const atexit = pb::module_::import("atexit");
    pb::handle const hook(exitHook);
    atexit.attr("unregister")(hook);
    atexit.attr("register")(hook);
}

/// Registers runExitHookFirst with threading's own shutdown, where it is there (CPython 3.9's
/// threading._register_atexit); once the interpreter has begun to end it is too late, and zerbin's
/// hook stays where it is.
void registerWithThreadingShutdown()
{
    pb::module_ const threading = pb::module_::import("threading");
    if (!pb::hasattr(threading, "_register_atexit"))
        return;
    try
    {
        threading.attr("_register_atexit")(pb::cpp_function(&runExitHookFirst));
    }
    catch (pb::error_already_set const&)
    {
        // RuntimeError: threading is shutting down already.
    }
}
}  // namespace

void InterpreterGate::install()
{
    if (installed)
        return;
    pb::object hook = pb::cpp_function(&onProgramEnd);
    pb::module_::import("atexit").attr("register")(hook);
    exitHook = hook.release().ptr();
    registerWithThreadingShutdown();
    installed = true;
}

void InterpreterGate::startAfreshInChild() noexcept
{
    // The parent's gate may have been locked by a thread that the child lacks, and its counts name
    // the parent's solves and threads. A fork inside a console line's write runs on the solve's
    // console thread, which the gate no longer counts once it holds the lock, and which never goes
    // back into that solve in the child (PythonStream).
    if (auto* const fresh = new (std::nothrow) GateState)
        gate = fresh;
}

bool InterpreterGate::beginSolve()
{
    std::lock_guard<std::mutex> lock(gate->mutex);
    if (shutOut())
        return false;
    ++gate->solves;
    return true;
}

void InterpreterGate::endSolve()
{
    {
        std::lock_guard<std::mutex> lock(gate->mutex);
        --gate->solves;
    }
    gate->changed.notify_all();
}

bool InterpreterGate::enterBriefly(PyThreadState* state)
{
    {
        std::lock_guard<std::mutex> lock(gate->mutex);
        if (shutOut())
            return false;
        ++gate->entering;
    }
    PyEval_RestoreThread(state);
    return true;
}

PyThreadState* InterpreterGate::leaveBriefly()
{
    PyThreadState* const state = PyEval_SaveThread();
    {
        std::lock_guard<std::mutex> lock(gate->mutex);
        --gate->entering;
    }
    gate->changed.notify_all();
    return state;
}

void InterpreterGate::enter(PyThreadState* state)
{
    bool closing = false;
    {
        std::lock_guard<std::mutex> lock(gate->mutex);
        closing = shutOut();
        if (!closing)
            ++gate->entering;
    }
    if (closing)
        stayOutForGood();
    PyEval_RestoreThread(state);
    {
        std::lock_guard<std::mutex> lock(gate->mutex);
        --gate->entering;
    }
    gate->changed.notify_all();
}

bool InterpreterGate::mayEnterFor(std::thread::id owner)
{
    std::lock_guard<std::mutex> lock(gate->mutex);
    if (gate->closing && owner != gate->closer)
        return false;
    ++gate->entering;
    return true;
}

void InterpreterGate::entered()
{
    {
        std::lock_guard<std::mutex> lock(gate->mutex);
        --gate->entering;
    }
    gate->changed.notify_all();
}
}  // namespace zerbin::py
