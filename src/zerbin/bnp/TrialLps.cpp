#include "bnp/TrialLps.hpp"

#include <exception>
#include <utility>

namespace zerbin
{
std::unique_ptr<lp::LpInterface> TrialLps::take()
{
    {
        std::lock_guard lock(mutex_);
        if (!free_.empty())
        {
            std::unique_ptr<lp::LpInterface> lp = std::move(free_.back());
            free_.pop_back();
            return lp;
        }
    }
    // Copied outside the lock: other tasks may take or give back copies meanwhile.
    return node_.trialCopy();
}

void TrialLps::giveBack(std::unique_ptr<lp::LpInterface> lp) noexcept
{
    bool reset = false;
    try
    {
        reset = lp->resetTrial();
    }
    catch (...)
    {
        // A copy whose state is unknown is not used again; the evaluation itself succeeded.
    }
    if (!reset)
        return;
    std::lock_guard lock(mutex_);
    try
    {
        free_.push_back(std::move(lp));
    }
    catch (std::exception const&)
    {
        // No room to keep it: the next task makes a new copy.
    }
}
}  // namespace zerbin
