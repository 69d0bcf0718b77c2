#include "python/PythonConsole.hpp"

#include "python/InterpreterGate.hpp"

#include <cxxabi.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <exception>
#include <string>

namespace zerbin::py
{
namespace pb = pybind11;

namespace
{
/// The end of a TimeLimit of `seconds` from now; a limit beyond the clock's range is no cutoff.
ConsoleRelay::Clock::time_point cutoffAfter(unsigned seconds)
{
    auto const now = ConsoleRelay::Clock::now();
    auto const room = std::chrono::duration_cast<std::chrono::seconds>(ConsoleRelay::Clock::time_point::max() - now);
    if (std::chrono::seconds(seconds) >= room)
        return ConsoleRelay::Clock::time_point::max();
    return now + std::chrono::seconds(seconds);
}
}  // namespace

PythonConsole::PythonConsole(PyModel const& model) : process_(::getpid())
{
    InterpreterGate::install();
    pb::module_ const sys = pb::module_::import("sys");
    pb::object const stdoutNow = sys.attr("stdout");
    pb::object const original = sys.attr("__stdout__");
    if (stdoutNow.is_none() || stdoutNow.is(original))
    {
        // The solver's lines go to the same descriptor: what Python holds back in its buffer was
        // printed before them. A stream that cannot flush is no reason to refuse the solve.
        if (!stdoutNow.is_none() && PyObject_HasAttrString(stdoutNow.ptr(), "flush") != 0)
        {
            if (PyObject* result = PyObject_CallMethod(stdoutNow.ptr(), "flush", nullptr))
                Py_DECREF(result);
            else
                PyErr_Clear();
        }
        return;
    }
    stream_ = stdoutNow;
    // Both run on this thread alone (the relay's owner).
    relay_ = std::make_shared<ConsoleRelay>([this](std::string const& line) { return write(line); },
                                            [this]() { return flush(); }, cutoffAfter(model.settings().TimeLimit));
    scope_.emplace(*relay_);
}

PythonConsole::~PythonConsole()
{
    if (relay_)
        relay_->finish();
    scope_.reset();
}

template <class Call> bool PythonConsole::withInterpreter(Call call)
{
    if (released_ == nullptr)
        return call();
    // The program is ending: the line stays in the log file alone.
    if (!InterpreterGate::enterBriefly(released_))
        return true;
    bool worked = false;
    try
    {
        worked = call();
    }
    catch (...)
    {
        if (::getpid() != process_)
            leaveForkedChild();
        released_ = InterpreterGate::leaveBriefly();
        throw;
    }
    if (::getpid() != process_)
        leaveForkedChild();
    released_ = InterpreterGate::leaveBriefly();
    return worked;
}

void PythonConsole::leaveForkedChild()
{
    // The solve below this call is the parent's: its workers and its log's writer are not in this
    // process, so it can neither go on (it would wait for them for ever) nor be unwound (its frames
    // wait for their tasks as they go). The child ends here as sys.exit ends a program.
    if (failure_ && failure_->matches(PyExc_SystemExit))
    {
        pb::error_already_set exit = std::move(*failure_);
        failure_.reset();
        exit.restore();
        // Python's own handling of SystemExit: ends the process with its status.
        PyErr_PrintEx(0);
    }
    if (failure_)
    {
        pb::error_already_set error = std::move(*failure_);
        failure_.reset();
        error.restore();
        PyErr_PrintEx(0);
    }
    PySys_WriteStderr("zerbin: this process is a child made by fork() inside sys.stdout's write or flush during "
                      "a solve; it cannot go back into that solve, whose worker threads are its parent's, and "
                      "ends here (end such a child with os._exit or sys.exit inside the write)\n");
    Py_Exit(forkedChildStatus);
}

bool PythonConsole::write(std::string const& line)
{
    return withInterpreter([&] {
        try
        {
            // Lines are UTF-8 (the solver's texts and the user's names); a stray byte must not cost
            // the line.
            pb::object const text = pb::reinterpret_steal<pb::object>(
                PyUnicode_DecodeUTF8(line.data(), static_cast<Py_ssize_t>(line.size()), "replace"));
            if (!text)
                throw pb::error_already_set();
            stream_.attr("write")(text);
            return true;
        }
        catch (pb::error_already_set& error)
        {
            failure_.emplace(std::move(error));
            return false;
        }
    });
}

bool PythonConsole::flush()
{
    return withInterpreter([&] {
        try
        {
            if (pb::hasattr(stream_, "flush"))
                stream_.attr("flush")();
            return true;
        }
        catch (pb::error_already_set& error)
        {
            failure_.emplace(std::move(error));
            return false;
        }
    });
}

bool PythonConsole::solve(PyModel& model)
{
    if (!InterpreterGate::beginSolve())
        throw std::runtime_error("solve() cannot start: the program is ending");
    released_ = PyEval_SaveThread();
    bool found = false;
    std::exception_ptr failure;
    try
    {
        found = model.solve(relay_);
    }
    catch (abi::__forced_unwind&)
    {
        throw;
    }
    catch (...)
    {
        failure = std::current_exception();
    }
    InterpreterGate::endSolve();
    PyThreadState* const state = released_;
    released_ = nullptr;
    InterpreterGate::enter(state);
    if (failure)
        std::rethrow_exception(failure);
    return found;
}

void PythonConsole::finish()
{
    if (!relay_)
        return;
    relay_->finish();
    scope_.reset();
    if (failure_)
    {
        pb::error_already_set error = std::move(*failure_);
        failure_.reset();
        throw error;
    }
}
}  // namespace zerbin::py
