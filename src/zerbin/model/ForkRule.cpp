#include "model/ForkRule.hpp"

#include "model/BackgroundRelease.hpp"
#include "model/Deadline.hpp"

#include <pthread.h>

namespace zerbin
{
namespace
{
/// Set once, when the Python module is imported, before any solve.
ForkRule::Layer interpreter;
}  // namespace

void ForkRule::install() noexcept
{
    static bool const registered = ::pthread_atfork(&ForkRule::prepare, &ForkRule::parent, &ForkRule::child) == 0;
    (void)registered;
}

void ForkRule::install(Layer layer) noexcept
{
    interpreter = layer;
    install();
}

void ForkRule::prepare() noexcept
{
    // 1. Releases first: one under way finishes on a thread that the child would not have.
    BackgroundRelease::holdForFork();
    // 2. The interpreter's turn of solves, read whole by the child.
    if (interpreter.prepare != nullptr)
        interpreter.prepare();
}

void ForkRule::parent() noexcept
{
    if (interpreter.parent != nullptr)
        interpreter.parent();
    BackgroundRelease::resumeAfterFork();
}

void ForkRule::child() noexcept
{
    // 1. An interrupt asked of the parent's solves is not the child's.
    Deadline::withdrawInterrupt();
    // 2. The interpreter: the turn of solves, the exit gate and SIGINT.
    if (interpreter.child != nullptr)
        interpreter.child();
    BackgroundRelease::resumeAfterFork();
}
}  // namespace zerbin
