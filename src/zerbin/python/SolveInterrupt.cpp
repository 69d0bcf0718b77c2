#include "python/SolveInterrupt.hpp"

#include "model/Deadline.hpp"

#include <pybind11/pybind11.h>

namespace zerbin::py
{
namespace pb = pybind11;

namespace
{
extern "C" void onSolveInterrupt(int /*signal*/)
{
    Deadline::requestInterrupt();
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

SolveInterrupt::SolveInterrupt()
{
    struct sigaction current = {};
    if (!onMainThread() || ::sigaction(SIGINT, nullptr, &current) != 0 || !handled(current))
        return;
    // A request left from an earlier solve would stop this one at once.
    Deadline::withdrawInterrupt();
    struct sigaction ours = {};
    ours.sa_handler = onSolveInterrupt;
    sigemptyset(&ours.sa_mask);
    // Worker threads may take the signal inside a system call: it resumes.
    ours.sa_flags = SA_RESTART;
    installed_ = ::sigaction(SIGINT, &ours, &saved_) == 0;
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
    ::sigaction(SIGINT, &saved_, nullptr);
    return Deadline::withdrawInterrupt();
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
