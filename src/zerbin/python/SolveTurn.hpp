#pragma once

#include "python/PyModel.hpp"

#include <functional>

namespace zerbin::py
{
/// The turn of solves in the process: one solve at a time, and no change to a model, nor a read of
/// its solutions, while it is solved. A solve gives Python's interpreter lock up while the solver
/// works, so other Python threads run meanwhile; those that call solve() then, or change or read
/// the results of the model being solved, wait (without the interpreter lock) until the running
/// solve has ended; a solve() may give its wait up (its TimeLimit passed, Ctrl-C came). The same
/// calls made from the solving thread itself, or by the code that receives its console lines
/// through sys.stdout (on the solve's console thread), raise RuntimeError, since waiting there
/// would never end.
/// Calls that only read a model's records (its graphs, variables, rows) do not wait: the solve
/// changes none of them. A child made by fork() starts with no solve, whatever its parent ran, and
/// keeps the calls that its one thread, the forking thread, is in (ForkRule).
class SolveTurn
{
public:
    /// Asked every little while during a wait, without the interpreter lock: true gives the wait up.
    using GiveUp = std::function<bool()>;

    /// Takes the turn for a solve of `model`, waiting for a solve on another thread (or a call on
    /// `model` there) to end, unless `giveUp` (if any) says to stop waiting first: then the turn is
    /// not taken. Called with the interpreter lock held.
    explicit SolveTurn(PyModel const& model, GiveUp const& giveUp = nullptr);
    /// Gives the turn back, if taken, and wakes the threads that wait for it.
    ~SolveTurn();
    SolveTurn(SolveTurn const&) = delete;
    SolveTurn& operator=(SolveTurn const&) = delete;

    /// Whether the turn was taken; false when the wait was given up.
    [[nodiscard]] bool taken() const { return taken_; }
    /// What a given-up wait was for: "another thread's solve" or "another thread's call on this model".
    [[nodiscard]] char const* awaited() const { return awaited_; }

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

private:
    bool taken_ = false;
    char const* awaited_ = "";
};
}  // namespace zerbin::py
