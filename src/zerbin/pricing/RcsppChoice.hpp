#pragma once

// The bucket pricer's calls (Rcspp.hpp): each answered by its task schedule or by label setting,
// whichever did less counted work when last measured, with probes of the other method paid for by
// the work of the calls.

#include "pricing/Rcspp.hpp"

#include "pricing/BucketTally.hpp"

#include <algorithm>
#include <cstdint>
#include <optional>

namespace zerbin
{
template <class Graph, class Label, class DominanceTypes, class HardRules, class SoftRules, class UpdateRules,
          class SetupDataRules>
void Rcspp<Graph, Label, DominanceTypes, HardRules, SoftRules, UpdateRules, SetupDataRules>::solve()
{
    if (!initialized)
        initialize();
    stats_.tasks = 0;
    stats_.lateSplices = 0;
    stats_.fellBack = false;
    stats_.chosenLabelSetting = false;
    stats_.probe = false;
    stats_.probeSpent = false;
    stats_.probeBudget = 0;
    stats_.probeWork = 0;
    stats_.work = 0;
    stats_.preparationWork = 0;
    stats_.preparationSeconds = 0.0;
    targetDual = support.getTargetDual(0);
    if (policy_.labelSettingOnly || source() == sink())
    {
        fallBack();
        stats_.work = fallback_->lastWork();
        return;
    }
    std::optional<std::uint64_t> const budget =
        ++callsSinceProbe_ >= probeInterval_ ? probeBudget() : std::nullopt;
    bool const probe = budget.has_value();
    bool const labelSetting = preferLabelSetting_ != probe;
    stats_.tally = TallyRecord{};
    stats_.tally.probeOfSchedule = probe && !labelSetting;
    stats_.tally.probeOfLabelSetting = probe && labelSetting;
    TallyCall const tally(stats_);
    // Label setting's first measurement is not paid for by the credit (see probeBudget).
    bool const paid = probe && !(labelSetting && !labelSettingTried_);
    if (probe)
    {
        labelSettingTried_ = labelSettingTried_ || labelSetting;
        stats_.probe = true;
        stats_.probeBudget = *budget;
        ++stats_.probes;
        callsSinceProbe_ = 0;
    }
    bool spent = false;
    if (labelSetting)
    {
        stats_.chosenLabelSetting = true;
        try
        {
            ProbeTimer const timer(stats_.tally, probe);
            fallBack(budget);
            labelWork_ = fallback_->lastWork();
            stats_.work = labelWork_;
            if (probe)
                stats_.probeWork = labelWork_;
            if (paid)
                spend(true, labelWork_);
            else if (!probe)
                earn(true, labelWork_);
        }
        catch (WorkBudgetSpent const&)
        {
            // Each part of the call kept within its share of the budget.
            spent = true;
            stats_.probeWork = *budget;
            if (paid)
                spend(true, *budget);
            support.clear();
            stats_.chosenLabelSetting = false;
            stats_.fellBack = false;
        }
    }
    if (!labelSetting || spent)
    {
        bool const probing = probe && !labelSetting;
        workBudget_ = probing ? budget : std::nullopt;
        std::optional<ProbeTimer> timer;
        timer.emplace(stats_.tally, probing);
        try
        {
            runBuckets();
            workBudget_.reset();
            timer.reset();
            if (!stats_.fellBack)
            {
                bucketWork_ = scheduleWork_;
                stats_.work = bucketWork_;
            }
            else
            {
                stats_.work = fallback_->lastWork();
                earn(true, stats_.work);
            }
            if (probing)
            {
                stats_.probeWork = scheduleWork_;
                spend(false, scheduleWork_);
            }
            else
                earn(false, scheduleWork_);
        }
        catch (WorkBudgetSpent const&)
        {
            workBudget_.reset();
            timer.reset();
            spent = true;
            stats_.probeWork = scheduleWork_;
            spend(false, scheduleWork_);
            support.clear();
            fallBack();
            labelWork_ = fallback_->lastWork();
            stats_.work = labelWork_;
            earn(true, labelWork_);
        }
        catch (...)
        {
            workBudget_.reset();
            throw;
        }
    }
    stats_.probeSpent = spent;
    stats_.tally.spent = spent;
    stats_.tally.labelSetting = stats_.fellBack;
    stats_.tally.work = stats_.work;
    if (bucketWork_ == 0)
        return;  // the schedule has not answered a call yet: nothing to compare
    if (!probe)
    {
        // Between probes the method in use is only measured. Calls of the schedule this small cost
        // little either way: the schedule keeps them, without probes.
        if (!preferLabelSetting_ && bucketWork_ < minChooseWork)
            callsSinceProbe_ = 0;
        else if (!labelSettingTried_)
            callsSinceProbe_ = probeInterval_;  // measure label setting on the next call
        return;
    }
    // A probe that finished within its budget did less work than the method in use: it takes over.
    // One over it lost, and the next probe waits twice as long (with the credit of twice as many
    // calls).
    if (spent)
        probeInterval_ = std::min(2 * probeInterval_, maxProbeInterval);
    else
    {
        preferLabelSetting_ = labelSetting;
        probeInterval_ = minProbeInterval;
    }
}

/// The work of the method in use in its last call, in the units of the method not in use (taken as
/// equal): a probe that finishes within it did less.
template <class Graph, class Label, class DominanceTypes, class HardRules, class SoftRules, class UpdateRules,
          class SetupDataRules>
std::uint64_t Rcspp<Graph, Label, DominanceTypes, HardRules, SoftRules, UpdateRules, SetupDataRules>::comparedWork() const
{
    return preferLabelSetting_ ? std::max<std::uint64_t>(1, labelWork_) : bucketWork_;
}

/// The budget of a probe of the method not in use now: all the credit affords, up to the work of the
/// method in use's last call; none while that is below the probed method's own last call, which it
/// would hardly finish. Label setting is first measured, right after the schedule's first call,
/// with a budget of that call, outside the credit: it costs at most about one call, once.
template <class Graph, class Label, class DominanceTypes, class HardRules, class SoftRules, class UpdateRules,
          class SetupDataRules>
std::optional<std::uint64_t>
Rcspp<Graph, Label, DominanceTypes, HardRules, SoftRules, UpdateRules, SetupDataRules>::probeBudget() const
{
    if (bucketWork_ == 0)
        return std::nullopt;  // nothing measured yet: the schedule answers the first call
    bool const ofLabelSetting = !preferLabelSetting_;
    std::uint64_t const wanted = comparedWork();
    if (ofLabelSetting && !labelSettingTried_)
        return wanted;  // label setting's first measurement may cost what the schedule's first call did
    // A schedule unit of a probe may cost as much as scheduleWorkScaleHigh label-setting units.
    if (probeCredit_ <= 0.0)
        return std::nullopt;
    auto const affordable = static_cast<std::uint64_t>(
        probeCredit_ / (static_cast<double>(probeShare - 1) * (ofLabelSetting ? 1.0 : scheduleWorkScaleHigh)));
    std::uint64_t const least = std::min(wanted, ofLabelSetting ? labelWork_ : bucketWork_);
    if (affordable == 0 || affordable < least)
        return std::nullopt;
    return std::min(affordable, wanted);
}

/// The work of a call (not of a probe) adds to the probes' credit: in label-setting units, a
/// schedule unit counted as only scheduleWorkScaleLow of them.
template <class Graph, class Label, class DominanceTypes, class HardRules, class SoftRules, class UpdateRules,
          class SetupDataRules>
void Rcspp<Graph, Label, DominanceTypes, HardRules, SoftRules, UpdateRules, SetupDataRules>::earn(bool labelSetting,
                                                                                              std::uint64_t work)
{
    probeCredit_ += static_cast<double>(work) * (labelSetting ? 1.0 : scheduleWorkScaleLow);
}

/// A probe's work takes probeShare - 1 times itself from the credit, a schedule unit counted as
/// scheduleWorkScaleHigh label-setting units. A probe of the schedule may end one task beyond its
/// budget; the credit then falls below 0 and no probe runs until calls have made up for it.
template <class Graph, class Label, class DominanceTypes, class HardRules, class SoftRules, class UpdateRules,
          class SetupDataRules>
void Rcspp<Graph, Label, DominanceTypes, HardRules, SoftRules, UpdateRules, SetupDataRules>::spend(bool labelSetting,
                                                                                               std::uint64_t work)
{
    probeCredit_ -=
        static_cast<double>(probeShare - 1) * static_cast<double>(work) * (labelSetting ? 1.0 : scheduleWorkScaleHigh);
}
}  // namespace zerbin
