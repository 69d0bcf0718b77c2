#include "python/SolveInterrupt.hpp"

#include "model/Deadline.hpp"

#include <pybind11/pybind11.h>

#include <atomic>

namespace zerbin::py
{
namespace pb = pybind11;

namespace
{
/// The caller's SIGINT action while a solve has taken SIGINT over, for the handler to pass the signal
/// on where the solve runs on another thread than the main one; set before the handler is put in
/// place. One solve runs at a time (SolveTurn).
struct sigaction callerAction = {};
std::atomic<bool> passOn{false};
std::atomic<bool> takenOver{false};
static_assert(std::atomic<bool>::is_always_lock_free);

extern "C" void onSolveInterrupt(int signal, siginfo_t* info, void* context)
{
    Deadline::requestInterrupt();
    if (!passOn.load(std::memory_order_relaxed))
        return;
    // Python's handler only notes the signal, for the main thread to act on: safe here.
    if ((callerAction.sa_flags & SA_SIGINFO) != 0)
        callerAction.sa_sigaction(signal, info, context);
    else
        callerAction.sa_handler(signal);
}

bool onMainThread()
{
    pb::module_ const threading = pb::module_::import("threading");
    pb::object const mainIdent = threading.attr("main_thread")().attr("ident");
    return mainIdent.equal(threading.attr("get_ident")());
}

/// Whether SIGINT reaches a handler now (rather than being ignored or ending the process).
bool handled(struct sigaction const& action)
{
    if ((action.sa_flags & SA_SIGINFO) != 0)
        return action.sa_sigaction != nullptr;
    return action.sa_handler != SIG_IGN && action.sa_handler != SIG_DFL;
}

}  // namespace

void SolveInterrupt::giveBack() noexcept
{
    if (takenOver.exchange(false))
        ::sigaction(SIGINT, &callerAction, nullptr);
}

SolveInterrupt::SolveInterrupt()
{
    struct sigaction current = {};
    if (::sigaction(SIGINT, nullptr, &current) != 0 || !handled(current))
        return;
    // On the main thread the caller's handling runs once the solve has stored its results (finish);
    // a solve on another thread leaves the main thread its Ctrl-C at once, as Python would.
    bool const main = onMainThread();
    // A request left from an earlier solve would stop this one at once.
    Deadline::withdrawInterrupt();
    callerAction = current;
    passOn.store(!main, std::memory_order_relaxed);
    struct sigaction ours = {};
    ours.sa_sigaction = onSolveInterrupt;
    sigemptyset(&ours.sa_mask);
    // Worker threads may take the signal inside a system call: it resumes.
    ours.sa_flags = SA_RESTART | SA_SIGINFO;
    installed_ = ::sigaction(SIGINT, &ours, &saved_) == 0;
    takenOver.store(installed_);
    reraise_ = main;
}

SolveInterrupt::~SolveInterrupt()
{
    if (restore())
        ::raise(SIGINT);
}

bool SolveInterrupt::restore() noexcept
{
    if (!installed_)
        return false;
    installed_ = false;
    takenOver.store(false);
    ::sigaction(SIGINT, &saved_, nullptr);
    // Passed on already where the solve ran off the main thread.
    return Deadline::withdrawInterrupt() && reraise_;
}

void SolveInterrupt::finish()
{
    if (!restore())
        return;
    // Delivered at once to this thread's now restored handler; Python's own only notes it, and its
    // handler (KeyboardInterrupt by default) runs here.
    ::raise(SIGINT);
    if (PyErr_CheckSignals() != 0)
        throw pb::error_already_set();
}
}  // namespace zerbin::py
