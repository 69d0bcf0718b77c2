#pragma once

#include <pybind11/pybind11.h>

#include <string>
#include <thread>

#include <sys/types.h>

namespace zerbin::py
{
/// sys.stdout as the thread of a solve's console relay calls it (ConsoleRelay). That thread is the
/// solver's own, not one of Python's: for each call it takes the interpreter lock with a Python
/// thread state of its own (made on its first call), on behalf of the thread that runs the solve and
/// only while the program is not ending (InterpreterGate); a call may then take as long as the
/// stream likes, since nothing waits for it beyond the solve's bound. Built with the lock held; the
/// relay's thread lets go of the stream, of the error it kept and of its thread state as it ends
/// (end()). Nothing here calls into Python from a C++ object's destructor, and no call leaves a
/// Python reference to a destructor: a thread ended by the interpreter's end unwinds without the
/// lock.
///
/// A child made by fork() inside the stream's write or flush ends when that call returns or raises:
/// its one thread is the relay's, with nothing of the program to go back to, and the solve it
/// serves is the parent's, whose threads the child does not have. It ends as sys.exit ends a
/// program (exit hooks run): with the status of a SystemExit that the call raised, else with
/// forkedChildStatus, after the call's error if it raised one and a line on standard error that
/// says why.
class PythonStream
{
public:
    /// The exit status of a forked child whose write or flush returns (or raises another error).
    static constexpr int forkedChildStatus = 1;

    /// With the interpreter lock held: takes a reference of its own to `stream`. `owner`: the
    /// thread that runs the solve.
    PythonStream(PyObject* stream, std::thread::id owner);
    PythonStream(PythonStream const&) = delete;
    PythonStream& operator=(PythonStream const&) = delete;

    /// Relay's thread: writes the line (UTF-8; a stray byte does not cost it); false when the
    /// stream raised (the first such error is kept). Once the program has begun to end, skips the
    /// call and returns true: the line stays in the log file alone, and is no failure.
    bool write(std::string const& line);
    /// Relay's thread: flushes the stream where it can flush; false when that raised.
    bool flush();
    /// Relay's thread, where the lines go to the process's standard output itself: writes out what
    /// the stream holds back for it, so that what the program printed before comes first. A stream
    /// that cannot flush is no reason to hold the lines back: its error is dropped.
    void flushQuietly();
    /// Relay's thread, as it ends: lets go of the stream, of a kept error that the owner has looked
    /// for already, and of the thread's Python state; nothing once the program has begun to end.
    void end();

    /// The owner, with the lock held, once the relay has been finished: raises the first error the
    /// stream raised (pybind11::error_already_set), if any; an error kept later is dropped by end().
    void raiseFailure();
    /// The owner, with the lock held, where the relay's thread never ran: lets go of the stream.
    void releaseUnused();

    /// The thread that runs the solve whose console lines the calling thread hands over; on every
    /// other thread, the calling thread itself. A call that would wait for the end of that solve
    /// is refused there instead (it would never end).
    [[nodiscard]] static std::thread::id solvingThreadOfThisThread();

private:
    /// Runs `call` (which raises nothing) with the lock, taken for it; true without running it once
    /// the program has begun to end.
    template <class Call> bool withLock(Call const& call);
    /// With the lock, after a call that raised: keeps the error if it is the first, else drops it.
    void keepError();
    /// Flushes the stream where it can flush; its error is kept (false) or dropped (true).
    bool flushKeeping(bool keep);
    /// With the lock, right after a call into the stream (its error, if any, still pending): in a
    /// child forked inside that call, ends the process (see the class); else does nothing.
    void leaveIfForked();

    PyObject* stream_;
    std::thread::id const owner_;
    /// The process whose solve the stream serves: another one is a child forked inside a call.
    pid_t const process_;
    /// The relay thread's Python state, made on its first call.
    PyGILState_STATE gilState_ = PyGILState_UNLOCKED;
    PyThreadState* threadState_ = nullptr;
    bool hasThreadState_ = false;
    /// The first error the stream raised (PyErr_Fetch), until the owner takes it; guarded by the
    /// interpreter lock.
    PyObject* errorType_ = nullptr;
    PyObject* errorValue_ = nullptr;
    PyObject* errorTrace_ = nullptr;
    /// Set by raiseFailure: an error kept after it is end()'s to drop.
    bool ownerLooked_ = false;
};
}  // namespace zerbin::py
