#include "python/SolveInterrupt.hpp"

#include "model/Deadline.hpp"

#include <pybind11/pybind11.h>

#include <pthread.h>

#include <atomic>
#include <cerrno>

namespace zerbin::py
{
namespace pb = pybind11;

namespace
{
/// The caller's SIGINT action while calls of solve() have taken SIGINT over, and the main thread, for
/// the handler; both set before the handler is put in place.
struct sigaction callerAction = {};
pthread_t mainThread = {};
/// Whether the main thread is inside solve() (which hands the signal on itself at its end).
std::atomic<bool> mainInSolve{false};
/// The SIGINTs that reached the handler so far: a call compares it with its count at its start.
std::atomic<unsigned> interrupts{0};
std::atomic<bool> takenOver{false};
static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<unsigned>::is_always_lock_free);
/// The calls of solve() that share the takeover; changed with the interpreter lock held.
unsigned sharers = 0;

/// Runs the caller's handler as the kernel would (Python's only notes the signal and wakes the main
/// thread's loop: safe inside a handler).
void handOn(int signal, siginfo_t* info, void* context) noexcept
{
    if ((callerAction.sa_flags & SA_SIGINFO) == 0)
    {
        callerAction.sa_handler(signal);
        return;
    }
    siginfo_t raised = {};
    if (info == nullptr)
    {
        raised.si_signo = signal;
        raised.si_code = SI_USER;
        info = &raised;
    }
    callerAction.sa_sigaction(signal, info, context);
}

extern "C" void onSolveInterrupt(int signal, siginfo_t* info, void* context)
{
    int const savedErrno = errno;
    interrupts.fetch_add(1, std::memory_order_relaxed);
    Deadline::requestInterrupt();
    if (::pthread_equal(::pthread_self(), mainThread) == 0)
    {
        // Only the main thread acts on it, and only a signal delivered there interrupts what the main
        // thread waits on; the handler runs there again and does the rest.
        if (::pthread_kill(mainThread, signal) != 0)
            handOn(signal, info, context);
    }
    else if (!mainInSolve.load(std::memory_order_relaxed))
        handOn(signal, info, context);
    errno = savedErrno;
}

/// The main thread's id, as Python knows it (its ident is the pthread_t it runs on).
pthread_t pythonMainThread()
{
    pb::module_ const threading = pb::module_::import("threading");
    return static_cast<pthread_t>(threading.attr("main_thread")().attr("ident").cast<unsigned long>());
}

/// Whether SIGINT reaches a handler now (rather than being ignored or ending the process).
bool handled(struct sigaction const& action)
{
    if ((action.sa_flags & SA_SIGINFO) != 0)
        return action.sa_sigaction != nullptr;
    return action.sa_handler != SIG_IGN && action.sa_handler != SIG_DFL;
}

/// Puts the handler in place for the first call of solve() that shares the takeover; false where
/// SIGINT is not taken over.
bool takeOver()
{
    struct sigaction current = {};
    if (::sigaction(SIGINT, nullptr, &current) != 0 || !handled(current))
        return false;
    callerAction = current;
    mainThread = pythonMainThread();
    struct sigaction ours = {};
    ours.sa_sigaction = onSolveInterrupt;
    sigemptyset(&ours.sa_mask);
    // The caller's own restart and stack choices: under Python's handler a blocking call that the
    // signal interrupts returns, so that the main thread wakes up to raise KeyboardInterrupt.
    ours.sa_flags = SA_SIGINFO | (current.sa_flags & (SA_RESTART | SA_ONSTACK));
    if (::sigaction(SIGINT, &ours, nullptr) != 0)
        return false;
    takenOver.store(true);
    return true;
}

/// Hands a SIGINT that came during a call on the main thread to the caller's handler. Where that
/// handler is back in place the kernel delivers the signal to it at once, on this thread; while other
/// calls still share the takeover it is called as the kernel would call it.
void handToCaller() noexcept
{
    if (takenOver.load())
        handOn(SIGINT, nullptr, nullptr);
    else
        ::raise(SIGINT);
}
}  // namespace

void SolveInterrupt::startAfreshInChild() noexcept
{
    sharers = 0;
    mainInSolve.store(false);
    if (takenOver.exchange(false))
        ::sigaction(SIGINT, &callerAction, nullptr);
}

SolveInterrupt::SolveInterrupt()
{
    seen_ = interrupts.load();
    installed_ = sharers > 0 || takeOver();
    if (!installed_)
        return;
    ++sharers;
    main_ = ::pthread_equal(::pthread_self(), mainThread) != 0;
    if (main_)
        mainInSolve.store(true);
}

SolveInterrupt::~SolveInterrupt()
{
    if (restore())
        handToCaller();
}

bool SolveInterrupt::interrupted() const noexcept
{
    return interrupts.load() != seen_;
}

void SolveInterrupt::startSolve() noexcept
{
    solving_ = true;
    Deadline::withdrawInterrupt();
    // Asked after the withdrawal: a SIGINT since then requests the interrupt itself. One during the
    // wait made a request that the solve which ended meanwhile may have withdrawn.
    if (interrupted())
        Deadline::requestInterrupt();
}

bool SolveInterrupt::restore() noexcept
{
    if (solving_)
    {
        solving_ = false;
        // Its own request, done with; other calls still waiting count SIGINTs, not requests.
        Deadline::withdrawInterrupt();
    }
    if (!installed_)
        return false;
    installed_ = false;
    if (main_)
        mainInSolve.store(false);
    // A child of fork() has no sharers left, whatever calls the forking thread was inside.
    if (sharers > 0 && --sharers == 0)
    {
        takenOver.store(false);
        ::sigaction(SIGINT, &callerAction, nullptr);
    }
    return interrupted() && main_;
}

void SolveInterrupt::finish()
{
    if (!restore())
        return;
    // The caller's handler (Python's own only notes the signal), then Python's handling of it here:
    // KeyboardInterrupt by default.
    handToCaller();
    if (PyErr_CheckSignals() != 0)
        throw pb::error_already_set();
}
}  // namespace zerbin::py
