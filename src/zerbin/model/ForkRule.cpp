#include "model/ForkRule.hpp"

#include "model/BackgroundRelease.hpp"
#include "model/Deadline.hpp"
#include "model/IModel.hpp"
#include "model/Logger.hpp"
#include "pricing/PricingLimits.hpp"

#include <pthread.h>

#include <mutex>

namespace zerbin
{
namespace
{
/// The solves under way, newest first. Its mutex is held only to link or unlink one entry, and by
/// a fork from prepare() to parent() and child().
struct SolvesUnderWay
{
    std::mutex mutex;
    ForkRule::SolveUnderWay* newest = nullptr;
};

SolvesUnderWay& solvesUnderWay()
{
    // Never destroyed: a solve may end while the process's static objects are being destroyed.
    static auto* const all = new SolvesUnderWay;
    return *all;
}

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

ForkRule::SolveUnderWay::SolveUnderWay(IModel& model, label_memory::Ledger& ledger) noexcept
    : model_(model), ledger_(ledger)
{
    SolvesUnderWay& all = solvesUnderWay();
    std::lock_guard lock(all.mutex);
    next_ = all.newest;
    if (next_ != nullptr)
        next_->previous_ = this;
    all.newest = this;
    listed_ = true;
}

ForkRule::SolveUnderWay::~SolveUnderWay()
{
    SolvesUnderWay& all = solvesUnderWay();
    std::lock_guard lock(all.mutex);
    if (!listed_)
        return;
    if (previous_ != nullptr)
        previous_->next_ = next_;
    else
        all.newest = next_;
    if (next_ != nullptr)
        next_->previous_ = previous_;
}

void ForkRule::prepare() noexcept
{
    // 1. Releases first: one under way finishes on a thread that the child would not have.
    BackgroundRelease::holdForFork();
    // 2. The list of solves under way, read whole by the child.
    solvesUnderWay().mutex.lock();
    // 3. The interpreter's turn of solves, read by the child likewise.
    if (interpreter.prepare != nullptr)
        interpreter.prepare();
}

void ForkRule::parent() noexcept
{
    if (interpreter.parent != nullptr)
        interpreter.parent();
    solvesUnderWay().mutex.unlock();
    BackgroundRelease::resumeAfterFork();
}

void ForkRule::child() noexcept
{
    // 1. The solves under way are the parent's: their pools' workers and log writers are not here.
    //    Their drivers and loggers are left as they are, never destroyed (which would join threads
    //    that do not exist), and the label memory they hold stays out of the child's budget.
    SolvesUnderWay& all = solvesUnderWay();
    bool const abandoned = all.newest != nullptr;
    for (SolveUnderWay* solve = all.newest; solve != nullptr; solve = solve->next_)
    {
        solve->model_.abandonSolve();
        label_memory::forget(solve->ledger_);
        solve->listed_ = false;
    }
    all.newest = nullptr;
    //    The crash handlers would wait for an abandoned logger's writer and write to the parent's
    //    log; the child's own next solve gives them its logger.
    if (abandoned)
        logger.store(nullptr);
    all.mutex.unlock();
    // 2. An interrupt asked of the parent's solves is not the child's.
    Deadline::withdrawInterrupt();
    // 3. The interpreter: the turn of solves, the exit gate and SIGINT.
    if (interpreter.child != nullptr)
        interpreter.child();
    BackgroundRelease::resumeAfterFork();
}
}  // namespace zerbin
