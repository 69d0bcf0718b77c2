#pragma once

#include "lp/LpInterface.hpp"

#include <memory>
#include <mutex>
#include <vector>

namespace zerbin
{
/// The LPs on which one fan-out of strong branching or of the dive evaluates its candidates: trial
/// copies of the node's LP (LpInterface::trialCopy), each used by one task at a time and handed on
/// to the next task once it is back at the node's state. A fan-out on n workers makes n of them at
/// most (not one per candidate), unless a copy has to be dropped; each evaluation starts from the
/// state a new copy has, so its result does not depend on which copy ran it or what that copy ran
/// before.
class TrialLps
{
public:
    /// `node` must stay unchanged while the fan-out runs; several tasks copy it at once.
    explicit TrialLps(lp::LpInterface const& node) : node_(node) {}

    TrialLps(TrialLps const&) = delete;
    TrialLps& operator=(TrialLps const&) = delete;

    /// Runs `run(lp)` on a trial copy of its own, which `run` must leave with the node's bounds and
    /// rows. A copy that cannot be brought back to the node's state, or on which `run` throws, is
    /// dropped; the exception goes on to the caller.
    template <class Run> auto evaluate(Run&& run)
    {
        std::unique_ptr<lp::LpInterface> lp = take();
        auto result = run(*lp);
        giveBack(std::move(lp));
        return result;
    }

private:
    std::unique_ptr<lp::LpInterface> take();
    void giveBack(std::unique_ptr<lp::LpInterface> lp) noexcept;

    lp::LpInterface const& node_;
    std::mutex mutex_;
    std::vector<std::unique_ptr<lp::LpInterface> > free_;
};
}  // namespace zerbin
