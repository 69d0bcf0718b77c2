#pragma once

#include "model/ConsoleRelay.hpp"

#include <pybind11/pybind11.h>

#include <memory>
#include <optional>

namespace zerbin::py
{
/// Where a solve's console lines go. While sys.stdout is the process's standard output
/// (sys.__stdout__), the solver writes them there itself, as ever; Python's own buffered output is
/// flushed first, so that what the program printed before comes first. Otherwise (a stream of
/// contextlib.redirect_stdout, a notebook's cell output, a test's capture) the lines reach
/// sys.stdout: the solve queues them, and the calling thread, which holds the interpreter lock
/// through the solve, writes them with sys.stdout.write as it reads its deadline and, whatever
/// ends the solve, at the end. No worker thread touches Python.
///
/// Built on the calling thread just before the solve; relay() is handed to IModel::solve.
class PythonConsole
{
public:
    PythonConsole();
    /// Hands over whatever is still queued; raises nothing (an exception is on its way).
    ~PythonConsole();
    PythonConsole(PythonConsole const&) = delete;
    PythonConsole& operator=(PythonConsole const&) = delete;

    /// The relay for IModel::solve, null where the solver writes to standard output itself.
    [[nodiscard]] std::shared_ptr<ConsoleRelay> relay() const { return relay_; }

    /// Hands over every line still queued; then, if sys.stdout refused one (its write or flush
    /// raised; that line and the later ones went to the process's standard output instead), raises
    /// that error.
    void finish();

private:
    pybind11::object stream_;
    std::shared_ptr<ConsoleRelay> relay_;
    std::optional<ConsoleRelay::Scope> scope_;
    /// The first error sys.stdout raised, kept for finish().
    std::optional<pybind11::error_already_set> failure_;
};
}  // namespace zerbin::py
