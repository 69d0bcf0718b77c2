#pragma once

#include "model/ConsoleRelay.hpp"
#include "python/PyModel.hpp"
#include "python/PythonStream.hpp"

#include <pybind11/pybind11.h>

#include <chrono>
#include <memory>

namespace zerbin::py
{
/// Where a solve's console lines go, and the solve itself run without Python's interpreter lock.
/// The lines go where sys.stdout is at the call of solve(), handed over by the thread of a
/// ConsoleRelay, so that no thread of the solve waits for the stream. While sys.stdout is the
/// process's standard output (sys.__stdout__), that thread writes the lines to the descriptor
/// itself, without blocking, after writing out what Python's own buffer holds (what the program
/// printed before comes first). Otherwise (a stream of contextlib.redirect_stdout, a notebook's cell
/// output, a test's capture) it hands them to sys.stdout.write, taking the interpreter lock for each
/// (PythonStream). Whatever ends the solve, the calling thread then waits for the lines still queued,
/// within the bound of ConsoleRelay::finish (about a second past the TimeLimit, whatever the stream
/// does), before it takes the lock back; the lines the stream did not take by then are in the log
/// file, and one line says so.
///
/// Built on the calling thread, with the interpreter lock held, just before the solve.
class PythonConsole
{
public:
    /// The relay's cutoff is the end of `model`'s TimeLimit counted from `called`, the call of solve().
    PythonConsole(PyModel const& model, ConsoleRelay::Clock::time_point called);
    /// Gives the output up where solve() did not get to finish the relay (a thread ended by force);
    /// calls no Python.
    ~PythonConsole();
    PythonConsole(PythonConsole const&) = delete;
    PythonConsole& operator=(PythonConsole const&) = delete;

    /// Runs model.solve with this console and its TimeLimit counted from `called`, the interpreter
    /// lock given up meanwhile, waits for the console's last lines, and returns its result or throws
    /// what it threw. Other Python threads run during the solve; if the program ends meanwhile, the
    /// solve is stopped and this thread never returns to Python (InterpreterGate).
    bool solve(PyModel& model, std::chrono::system_clock::time_point called);

    /// With the lock held, after solve(): if sys.stdout refused a line (its write or flush raised;
    /// that line and the later ones went to the process's standard output instead), raises that
    /// error.
    void finish();

private:
    /// Null where sys.stdout is None.
    std::shared_ptr<PythonStream> stream_;
    std::shared_ptr<ConsoleRelay> relay_;
    bool relayFinished_ = false;
};
}  // namespace zerbin::py
