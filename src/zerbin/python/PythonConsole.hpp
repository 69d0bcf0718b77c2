#pragma once

#include "model/ConsoleRelay.hpp"
#include "python/PyModel.hpp"

#include <pybind11/pybind11.h>

#include <memory>
#include <optional>
#include <string>

#include <sys/types.h>

namespace zerbin::py
{
/// Where a solve's console lines go, and the solve itself run without Python's interpreter lock.
/// While sys.stdout is the process's standard output (sys.__stdout__), the solver writes the lines
/// there itself, as ever; Python's own buffered output is flushed first, so that what the program
/// printed before comes first. Otherwise (a stream of contextlib.redirect_stdout, a notebook's cell
/// output, a test's capture) the lines reach sys.stdout: the solve queues them, and the calling
/// thread writes them with sys.stdout.write, taking the interpreter lock for each, as it reads its
/// deadline and, whatever ends the solve, at the end; no worker thread touches Python. A stream too
/// slow for the TimeLimit gets the lines it can take by then and one line that points to the log
/// file for the rest (ConsoleRelay).
///
/// A child made by fork() inside sys.stdout's write (or flush) during the solve ends when that call
/// returns or raises: the solve below it is its parent's, whose worker threads it does not have.
/// It ends as sys.exit ends a program (exit hooks run): with the status of a SystemExit that the
/// write raised, else with forkedChildStatus and a line on standard error that says why.
///
/// Built on the calling thread, with the interpreter lock held, just before the solve.
class PythonConsole
{
public:
    /// The exit status of a forked child that goes back from the write into its parent's solve.
    static constexpr int forkedChildStatus = 1;

    /// The relay's cutoff is the end of `model`'s TimeLimit from now.
    explicit PythonConsole(PyModel const& model);
    /// Hands over whatever is still queued; raises nothing (an exception is on its way).
    ~PythonConsole();
    PythonConsole(PythonConsole const&) = delete;
    PythonConsole& operator=(PythonConsole const&) = delete;

    /// Runs model.solve with this console, the interpreter lock given up meanwhile, and returns
    /// its result or throws what it threw. Other Python threads run during the solve; if the program
    /// ends meanwhile, the solve is stopped and this thread never returns to Python (InterpreterGate).
    bool solve(PyModel& model);

    /// Hands over every line still queued; then, if sys.stdout refused one (its write or flush
    /// raised; that line and the later ones went to the process's standard output instead), raises
    /// that error.
    void finish();

private:
    /// Runs `call` with the interpreter lock: as it is, or taken back for the call during the solve.
    /// Once the program has begun to end, a thread shut out of Python does not call it and returns
    /// true: the line stays in the log file alone, and the relay does not count it as a failure.
    template <class Call> bool withInterpreter(Call call);
    bool write(std::string const& line);
    bool flush();
    /// In a child forked inside the call into Python: ends the process (see the class).
    [[noreturn]] void leaveForkedChild();

    pybind11::object stream_;
    std::shared_ptr<ConsoleRelay> relay_;
    std::optional<ConsoleRelay::Scope> scope_;
    /// The first error sys.stdout raised, kept for finish().
    std::optional<pybind11::error_already_set> failure_;
    /// This thread's Python state while the solve runs without the interpreter lock; null otherwise.
    PyThreadState* released_ = nullptr;
    /// The process that runs the solve: another one is a child forked inside a call into Python.
    pid_t const process_;
};
}  // namespace zerbin::py
