#pragma once

#include "python/PyModel.hpp"

namespace zerbin::py
{
/// One solve at a time in the process, and no change to a model or read of its solutions while it
/// is solved. The calling thread keeps the interpreter lock through a solve, but the solve hands
/// its console lines to sys.stdout (PythonConsole), and Python code run there may let other Python
/// threads run for a moment. Those threads see what they saw while the lock was held all through:
/// a solve, or a call on the model being solved, waits (without the interpreter lock) until the
/// running solve has ended. The same calls made from the solving thread itself (by the code that
/// receives the console lines) raise RuntimeError, since waiting there would never end.
class SolveTurn
{
public:
    /// Takes the turn for a solve of `model`, waiting for a solve on another thread to end.
    explicit SolveTurn(PyModel const& model);
    /// Gives the turn back and wakes the threads that wait for it.
    ~SolveTurn();
    SolveTurn(SolveTurn const&) = delete;
    SolveTurn& operator=(SolveTurn const&) = delete;

    /// Before a call that changes `model` or reads its solutions: returns at once unless `model` is
    /// being solved; waits for that solve to end when it runs on another thread; RuntimeError when
    /// it runs on this one.
    static void awaitIdle(PyModel const& model);
};
}  // namespace zerbin::py
