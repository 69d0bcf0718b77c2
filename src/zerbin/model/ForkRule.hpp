#pragma once

namespace zerbin
{
/// What a child made by fork() inherits from a process that runs zerbin, and what it starts afresh.
/// fork() copies the memory of every thread but runs only the thread that called it: whatever the
/// other threads held (mutexes they had locked, counts of what they were doing) is there in the
/// child's memory, with no thread behind it, and waiting for such a thread never ends. ForkRule.cpp
/// lists every step, in order:
///
/// Before the fork, in the parent (undone in reverse after it, in the parent and in the child):
///  1. the releases of earlier solves' data under way finish, and none starts until the fork is done
///     (BackgroundRelease): the child has no release thread to wait for;
///  2. the interpreter's part (the Python module): its turn of solves is held still, so that the
///     child reads it whole.
///
/// In the child:
///  1. no interrupt (Ctrl-C, the program's end) waits for the child's first solve;
///  2. the interpreter's part: no solve holds the turn (the forking thread keeps the calls it is
///     in, SolveTurn), no solve is counted by the exit gate (InterpreterGate), and SIGINT is the
///     caller's own again (SolveInterrupt).
///
/// One registration (pthread_atfork) holds the whole rule; the child's steps allocate nothing but
/// what the interpreter's part makes anew.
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

private:
    static void prepare() noexcept;
    static void parent() noexcept;
    static void child() noexcept;
};
}  // namespace zerbin
