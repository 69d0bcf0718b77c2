#pragma once

namespace zerbin
{
class IModel;

namespace label_memory
{
struct Ledger;
}

/// What a child made by fork() inherits from a process that runs zerbin, and what it starts afresh.
/// fork() copies the memory of every thread but runs only the thread that called it: whatever the
/// other threads held (a solve's worker pools and log writer, mutexes they had locked, counts of
/// what they were doing) is there in the child's memory, with no thread behind it. Joining such a
/// thread, or waiting for it, never ends (or throws std::system_error); so the child keeps the
/// parent's records and finished work, and deliberately abandons (never destroys, never waits for)
/// what the solves under way were doing. ForkRule.cpp lists every step, in order:
///
/// Before the fork, in the parent (undone in reverse after it, in the parent and in the child):
///  1. the releases of earlier solves' data under way finish, and none starts until the fork is done
///     (BackgroundRelease): the child has no release thread to wait for;
///  2. the list of solves under way is held still, so that the child reads it whole;
///  3. the interpreter's part (the Python module): its turn of solves is held still likewise.
///
/// In the child:
///  1. every solve under way at the fork is abandoned: its model lets go of the solve's driver and
///     logger without destroying them and has no solutions (IModel::abandonSolve); the label memory
///     its threads had charged is taken off the budget (label_memory::forget), since nothing in the
///     child will ever return it; the crash handlers' log (zerbin::logger) is no solve's;
///  2. no interrupt (Ctrl-C, the program's end) waits for the child's first solve;
///  3. the interpreter's part: no solve holds the turn (the forking thread keeps the calls it is
///     in, SolveTurn), no solve is counted by the exit gate (InterpreterGate), and SIGINT is the
///     caller's own again (SolveInterrupt).
///
/// Models, their records and parameters, and the solutions of finished solves are inherited as they
/// are: the child reads and solves them as the parent would. A child forked on a thread of a solve's
/// own (inside its console relay's writer) must not go back to that thread's work, which serves the
/// parent's solve: the Python module ends such a child there (PythonStream). One registration
/// (pthread_atfork) holds the whole rule; the child's steps allocate nothing but what the
/// interpreter's part makes anew.
class ForkRule
{
public:
    /// The interpreter's part of the rule, set by the Python module; each step must not throw.
    struct Layer
    {
        void (*prepare)() noexcept = nullptr;
        void (*parent)() noexcept = nullptr;
        void (*child)() noexcept = nullptr;
    };

    /// Registers the rule with pthread_atfork, once per process (later calls do nothing).
    static void install() noexcept;
    /// Installs the rule with the interpreter's part (once, when the Python module is imported).
    static void install(Layer layer) noexcept;

    /// Lists a solve of `model` as under way for its lifetime: one whose threads run. Its label
    /// memory charges are counted in `ledger` (label_memory::LedgerScope).
    class SolveUnderWay
    {
    public:
        SolveUnderWay(IModel& model, label_memory::Ledger& ledger) noexcept;
        ~SolveUnderWay();
        SolveUnderWay(SolveUnderWay const&) = delete;
        SolveUnderWay& operator=(SolveUnderWay const&) = delete;

    private:
        friend class ForkRule;
        IModel& model_;
        label_memory::Ledger& ledger_;
        SolveUnderWay* previous_ = nullptr;
        SolveUnderWay* next_ = nullptr;
        /// False once a forked child has abandoned the solve (it is no longer listed there).
        bool listed_ = false;
    };

private:
    static void prepare() noexcept;
    static void parent() noexcept;
    static void child() noexcept;
};
}  // namespace zerbin
