#pragma once

#include "python/PyModel.hpp"

namespace zerbin::py
{
/// The turn of solves in the process: one solve at a time, and no change to a model, nor a read of
/// its solutions, while it is solved. A solve gives Python's interpreter lock up while the solver
/// works, so other Python threads run meanwhile; those that call solve() then, or change or read
/// the results of the model being solved, wait (without the interpreter lock) until the running
/// solve has ended. The same calls made from the solving thread itself (by the code that receives
/// its console lines through sys.stdout) raise RuntimeError, since waiting there would never end.
/// Calls that only read a model's records (its graphs, variables, rows) do not wait: the solve
/// changes none of them. A child made by fork() starts with no solve, whatever its parent ran, and
/// keeps the calls that its one thread, the forking thread, is in (ForkRule).
class SolveTurn
{
public:
    /// Takes the turn for a solve of `model`, waiting for a solve on another thread to end. Called
    /// with the interpreter lock held.
    explicit SolveTurn(PyModel const& model);
    /// Gives the turn back and wakes the threads that wait for it.
    ~SolveTurn();
    SolveTurn(SolveTurn const&) = delete;
    SolveTurn& operator=(SolveTurn const&) = delete;

    /// A call that changes a model or reads its solutions, for its whole length (which may run
    /// Python code, and so let a thread start a solve): first waits for a solve of the model on
    /// another thread to end (RuntimeError when it runs on this one); then keeps a solve of the model
    /// from starting until the call has ended (solve() from the call's own Python code raises
    /// RuntimeError). Made with the interpreter lock held.
    class Call
    {
    public:
        explicit Call(PyModel const& model);
        ~Call();
        Call(Call const&) = delete;
        Call& operator=(Call const&) = delete;

    private:
        PyModel const* model_;
    };

    /// Whether the calling thread holds the turn of the solve under way.
    [[nodiscard]] static bool solvingOnThisThread() noexcept;
    /// For a thread that never returns to Python (the program ends, InterpreterGate): gives back
    /// the turn and the calls it holds, waking the threads that wait for them.
    static void leaveForGood() noexcept;

    /// Before fork(): holds the turn still, for the child to read whole; resumeAfterFork() in the
    /// parent lets it go.
    static void holdForFork() noexcept;
    static void resumeAfterFork() noexcept;
    /// In a forked child: no solve holds the turn (the parent's solve is not there), and the calls
    /// of the forking thread, which goes on in the child, are kept.
    static void startAfreshInChild() noexcept;
};
}  // namespace zerbin::py
