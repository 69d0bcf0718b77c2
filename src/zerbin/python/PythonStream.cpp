/*
 * Calls sys.stdout's write and flush from a console relay's thread. withLock takes the interpreter
 * lock for one call: it restores the thread state saved by the previous call, or makes one with
 * PyGILState_Ensure on the first, then saves the state again, so the lock is held only while the
 * stream runs. The first error the stream raises is kept until raiseFailure hands it to the owner.
 * end() gives up the stream and the state made at the first call.
 */
#include "python/PythonStream.hpp"

#include "python/InterpreterGate.hpp"

#include <cxxabi.h>
#include <unistd.h>

#include <optional>

namespace zerbin::py
{
namespace
{
/// On a relay's thread, the thread that runs the solve it serves.
thread_local std::optional<std::thread::id> servedSolve;
}  // namespace

PythonStream::PythonStream(PyObject* stream, std::thread::id owner)
    : stream_(stream), owner_(owner), process_(::getpid())
{
    Py_INCREF(stream_);
}

std::thread::id PythonStream::solvingThreadOfThisThread()
{
    // On a relay's thread, which withLock marks with its owner, this is the solve's thread; on any
    // other thread it is the thread itself.
    return servedSolve.value_or(std::this_thread::get_id());
}

template <class Call> bool PythonStream::withLock(Call const& call)
{
    // Once the program has begun to end, the call is skipped and reported as worked, so the relay
    // records no failure.
    if (!InterpreterGate::mayEnterFor(owner_))
        return true;
    // Later calls restore the state saved at the end of the previous one; only the first makes it,
    // so a single thread state serves every call until end().
    if (hasThreadState_)
        PyEval_RestoreThread(threadState_);
    else
    {
        gilState_ = PyGILState_Ensure();
        hasThreadState_ = true;
    }
    InterpreterGate::entered();
    // Marks this thread as serving owner_, for solvingThreadOfThisThread.
    servedSolve = owner_;
    bool worked = false;
    try
    {
        worked = call();
        // Checked also after a call that returned normally: a forked child ends even when write or
        // flush succeeded.
        leaveIfForked();
    }
    catch (abi::__forced_unwind&)
    {
        // Ended by the interpreter's end while waiting for the lock: it holds none to give up.
        throw;
    }
    catch (...)
    {
        // A C++ exception from call still gives the lock up, keeping threadState_ for the next
        // call.
        threadState_ = PyEval_SaveThread();
        throw;
    }
    threadState_ = PyEval_SaveThread();
    return worked;
}

void PythonStream::leaveIfForked()
{
    if (::getpid() == process_)
        return;
    // Python's own handling of a pending SystemExit ends the process with its status; any other
    // error is printed.
    if (PyErr_Occurred() != nullptr)
        PyErr_PrintEx(0);
    // Reached only in a child: the pending error, if any, has been printed above.
    PySys_WriteStderr("zerbin: this process is a child made by fork() inside sys.stdout's write or flush, "
                      "called for the console lines of a solve; it has nothing to go back to after that call "
                      "(the solve and its threads are its parent's) and ends here (end such a child with "
                      "os._exit or sys.exit inside the call)\n");
    Py_Exit(forkedChildStatus);
}

void PythonStream::keepError()
{
    // Only the first error is kept; a later one is cleared so that none stays pending.
    if (errorType_ != nullptr)
    {
        PyErr_Clear();
        return;
    }
    PyErr_Fetch(&errorType_, &errorValue_, &errorTrace_);
}

bool PythonStream::write(std::string const& line)
{
    return withLock([&] {
        // "replace" turns invalid UTF-8 into U+FFFD, so a stray byte does not lose the line; a
        // failed decode takes the error path with a null result.
        PyObject* const text = PyUnicode_DecodeUTF8(line.data(), static_cast<Py_ssize_t>(line.size()), "replace");
        PyObject* const result = text != nullptr ? PyObject_CallMethod(stream_, "write", "O", text) : nullptr;
        Py_XDECREF(text);
        if (result == nullptr)
        {
            // Before keepError fetches the error: a forked child must still see it pending to
            // print it or exit with its status.
            leaveIfForked();
            keepError();
            return false;
        }
        Py_DECREF(result);
        return true;
    });
}

bool PythonStream::flush() { return flushKeeping(true); }

void PythonStream::flushQuietly() { (void)flushKeeping(false); }

bool PythonStream::flushKeeping(bool keep)
{
    return withLock([&] {
        // A stream with no flush attribute counts as flushed.
        if (PyObject_HasAttrString(stream_, "flush") == 0)
            return true;
        PyObject* const result = PyObject_CallMethod(stream_, "flush", nullptr);
        if (result != nullptr)
        {
            Py_DECREF(result);
            return true;
        }
        leaveIfForked();
        if (keep)
            keepError();
        else
            PyErr_Clear();
        // Kept gives false; dropped gives true, so a quiet flush never reads as a failure.
        return !keep;
    });
}

void PythonStream::end()
{
    if (!InterpreterGate::mayEnterFor(owner_))
        return;
    // A relay thread that never called the stream makes its state here only to release it below.
    if (hasThreadState_)
        PyEval_RestoreThread(threadState_);
    else
        gilState_ = PyGILState_Ensure();
    InterpreterGate::entered();
    Py_CLEAR(stream_);
    // Before raiseFailure has run, a kept error stays for the owner to raise; after it, any error
    // kept later is this thread's to drop.
    if (ownerLooked_)
    {
        Py_CLEAR(errorType_);
        Py_CLEAR(errorValue_);
        Py_CLEAR(errorTrace_);
    }
    hasThreadState_ = false;
    // Made by PyGILState_Ensure on this thread: deleted here, and the lock given up with it.
    PyGILState_Release(gilState_);
}

void PythonStream::raiseFailure()
{
    ownerLooked_ = true;
    if (errorType_ == nullptr)
        return;
    PyErr_Restore(errorType_, errorValue_, errorTrace_);
    // PyErr_Restore takes over the three references, so the fields are cleared and end() does not
    // release them a second time.
    errorType_ = errorValue_ = errorTrace_ = nullptr;
    throw pybind11::error_already_set();
}

// For a relay whose thread never ran, so end() never releases the stream.
void PythonStream::releaseUnused() { Py_CLEAR(stream_); }
}  // namespace zerbin::py
