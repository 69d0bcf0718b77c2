#pragma once

#include <pybind11/pybind11.h>

#include <thread>

namespace zerbin::py
{
/// How a thread that gave Python's interpreter lock up for a solve takes it back, safely beside the
/// end of the program. When the interpreter finalises, a thread that asks for the lock is ended on
/// the spot (its stack unwound by force), which inside the solver's frames would abort the process.
/// So the program's end is seen first: an exit hook (atexit, run while every thread can still take
/// the lock) closes the gate, stops the solves under way as Ctrl-C would, and waits until they have
/// ended and no thread is on its way into Python. It runs before the program's own exit hooks (it
/// is moved to the end of atexit's list when threading begins to shut down), so that theirs find
/// the solves stopped. From then on a short call into Python (a console line) is skipped, and a
/// thread that would go back to Python for good gives back its turn of solves (SolveTurn) and then
/// waits until the process ends; the thread that ran the exit hook, which runs the program's exit
/// hooks after it, may still solve, read and write. In a child made by fork() the gate starts
/// afresh: no solve runs there (ForkRule).
class InterpreterGate
{
public:
    /// Registers the exit hook, once per process. Called with the interpreter lock held.
    static void install();
    /// In a forked child: the gate is open and counts nothing.
    static void startAfreshInChild() noexcept;

    /// Counts a solve that is about to give the lock up; false once the program has begun to end
    /// (then nothing is counted).
    [[nodiscard]] static bool beginSolve();
    /// Counts the end of that solve's work without the lock, before it takes the lock back.
    static void endSolve();

    /// Takes the lock back for a short call into Python; false, without the lock, once the program
    /// has begun to end.
    [[nodiscard]] static bool enterBriefly(PyThreadState* state);
    /// Gives the lock up again after enterBriefly; returns the thread's state for the next enter.
    static PyThreadState* leaveBriefly();

    /// Takes the lock back for good; once the program has begun to end, never returns.
    static void enter(PyThreadState* state);

    /// For a thread of the solver's own that calls into Python on behalf of the solve that `owner`
    /// runs (the thread that hands the solve's console lines to sys.stdout): whether it may take
    /// the lock now; false once the program has begun to end, unless `owner` is the thread that ends
    /// it. When true, the thread counts as on its way into Python until entered() (called once it
    /// holds the lock): the program's end waits for that, but not for the call that follows, which
    /// may take as long as the stream likes. The interpreter's end stops such a thread as it stops
    /// Python's daemon threads.
    [[nodiscard]] static bool mayEnterFor(std::thread::id owner);
    /// The thread of mayEnterFor holds the lock now.
    static void entered();
};
}  // namespace zerbin::py
