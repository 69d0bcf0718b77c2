#include "python/PythonConsole.hpp"

#include "python/InterpreterGate.hpp"

#include <cxxabi.h>

#include <exception>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>

namespace zerbin::py
{
namespace pb = pybind11;

PythonConsole::PythonConsole(PyModel const& model, ConsoleRelay::Clock::time_point called)
{
    InterpreterGate::install();
    pb::module_ const sys = pb::module_::import("sys");
    pb::object const stdoutNow = sys.attr("stdout");
    pb::object const original = sys.attr("__stdout__");
    auto const cutoff = ConsoleRelay::cutoffAfter(model.settings().TimeLimit, called);
    if (stdoutNow.is_none())
    {
        relay_ = std::make_shared<ConsoleRelay>(nullptr, nullptr, cutoff);
        return;
    }
    stream_ = std::make_shared<PythonStream>(stdoutNow.ptr(), std::this_thread::get_id());
    try
    {
        ConsoleRelay::ThreadHooks hooks;
        hooks.end = [stream = stream_] { stream->end(); };
        if (stdoutNow.is(original))
        {
            // The relay writes to the same descriptor: what Python holds back in its buffer was
            // printed before the lines.
            hooks.begin = [stream = stream_] { stream->flushQuietly(); };
            relay_ = std::make_shared<ConsoleRelay>(nullptr, nullptr, cutoff, std::move(hooks));
        }
        else
            relay_ = std::make_shared<ConsoleRelay>([stream = stream_](std::string const& line) { return stream->write(line); },
                                                    [stream = stream_]() { return stream->flush(); }, cutoff,
                                                    std::move(hooks));
    }
    catch (...)
    {
        stream_->releaseUnused();
        throw;
    }
}

PythonConsole::~PythonConsole()
{
    if (!relayFinished_)
        relay_->abandon();
}

bool PythonConsole::solve(PyModel& model, std::chrono::system_clock::time_point called)
{
    if (!InterpreterGate::beginSolve())
        throw std::runtime_error("solve() cannot start: the program is ending");
    bool found = false;
    std::exception_ptr failure;
    PyThreadState* state = nullptr;
    {
        // Every way out of here ends the solve's count once, a thread ended by force (unwound through
        // here) included, and before the lock is taken back: the program's end waits for it.
        struct Counted
        {
            ~Counted() { InterpreterGate::endSolve(); }
        } const counted;
        state = PyEval_SaveThread();
        try
        {
            found = model.solve(relay_, called);
        }
        catch (abi::__forced_unwind&)
        {
            throw;
        }
        catch (...)
        {
            failure = std::current_exception();
        }
        // The console's last lines, within the solve's bound whatever the stream does, and before
        // the result reaches Python.
        relay_->finish();
        relayFinished_ = true;
    }
    InterpreterGate::enter(state);
    if (failure)
        std::rethrow_exception(failure);
    return found;
}

void PythonConsole::finish()
{
    if (stream_)
        stream_->raiseFailure();
}
}  // namespace zerbin::py
