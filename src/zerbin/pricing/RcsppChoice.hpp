#pragma once

// The bucket pricer's calls (Rcspp.hpp): each answered by its task schedule or by label setting,
// as its ProbePolicy decides.

#include "pricing/Rcspp.hpp"

#include "pricing/BucketTally.hpp"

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
    resetStatistics();
    targetDual = support.getTargetDual(0);
    if (policy_.labelSettingOnly || source() == sink())
    {
        fallBack();
        stats_.work = fallback_->lastWork();
        return;
    }
    ProbePolicy::Call const call = probes_.begin();
    noteCall(call);
    TallyCall const tally(stats_);
    bool spent = false;
    if (call.labelSetting)
        spent = answerByLabelSetting(call);
    // A probe of label setting over its budget leaves the call to the schedule.
    if (!call.labelSetting || spent)
        spent = answerBySchedule(call) || spent;
    stats_.probeSpent = spent;
    stats_.tally.spent = spent;
    stats_.tally.labelSetting = stats_.fellBack;
    stats_.tally.work = stats_.work;
    probes_.end(call, spent);
}

template <class Graph, class Label, class DominanceTypes, class HardRules, class SoftRules, class UpdateRules,
          class SetupDataRules>
void Rcspp<Graph, Label, DominanceTypes, HardRules, SoftRules, UpdateRules, SetupDataRules>::resetStatistics()
{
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
}

/// Records in the statistics and the tally how the call is to be answered.
template <class Graph, class Label, class DominanceTypes, class HardRules, class SoftRules, class UpdateRules,
          class SetupDataRules>
void Rcspp<Graph, Label, DominanceTypes, HardRules, SoftRules, UpdateRules, SetupDataRules>::noteCall(
    ProbePolicy::Call const& call)
{
    stats_.tally = TallyRecord{};
    stats_.tally.probeOfSchedule = call.probe && !call.labelSetting;
    stats_.tally.probeOfLabelSetting = call.probe && call.labelSetting;
    if (!call.probe)
        return;
    stats_.probe = true;
    stats_.probeBudget = *call.budget;
    ++stats_.probes;
}

/// The call by label setting, within the budget of a probe; true when a probe ran over its budget
/// and was abandoned (each part of the call kept within its share of the budget), leaving no paths.
template <class Graph, class Label, class DominanceTypes, class HardRules, class SoftRules, class UpdateRules,
          class SetupDataRules>
bool Rcspp<Graph, Label, DominanceTypes, HardRules, SoftRules, UpdateRules, SetupDataRules>::answerByLabelSetting(
    ProbePolicy::Call const& call)
{
    stats_.chosenLabelSetting = true;
    try
    {
        ProbeTimer const timer(stats_.tally, call.probe);
        fallBack(call.budget);
    }
    catch (WorkBudgetSpent const&)
    {
        stats_.probeWork = *call.budget;
        if (call.paid)
            probes_.spend(true, *call.budget);
        support.clear();
        stats_.chosenLabelSetting = false;
        stats_.fellBack = false;
        return true;
    }
    std::uint64_t const work = fallback_->lastWork();
    probes_.measured(true, work);
    stats_.work = work;
    if (call.probe)
        stats_.probeWork = work;
    if (call.paid)
        probes_.spend(true, work);
    else if (!call.probe)
        probes_.earn(true, work);
    return false;
}

/// The call by the task schedule (which hands it to label setting where it cannot price it exactly
/// or cheaply), within the budget of a probe; true when a probe ran over its budget and was
/// abandoned, label setting then answering the call.
template <class Graph, class Label, class DominanceTypes, class HardRules, class SoftRules, class UpdateRules,
          class SetupDataRules>
bool Rcspp<Graph, Label, DominanceTypes, HardRules, SoftRules, UpdateRules, SetupDataRules>::answerBySchedule(
    ProbePolicy::Call const& call)
{
    bool const probing = call.probe && !call.labelSetting;
    workBudget_ = probing ? call.budget : std::nullopt;
    std::optional<ProbeTimer> timer;
    timer.emplace(stats_.tally, probing);
    try
    {
        runBuckets();
    }
    catch (WorkBudgetSpent const&)
    {
        workBudget_.reset();
        timer.reset();
        stats_.probeWork = scheduleWork_;
        probes_.spend(false, scheduleWork_);
        support.clear();
        fallBack();
        std::uint64_t const work = fallback_->lastWork();
        probes_.measured(true, work);
        stats_.work = work;
        probes_.earn(true, work);
        return true;
    }
    catch (...)
    {
        workBudget_.reset();
        throw;
    }
    workBudget_.reset();
    timer.reset();
    if (!stats_.fellBack)
    {
        probes_.measured(false, scheduleWork_);
        stats_.work = scheduleWork_;
    }
    else
    {
        stats_.work = fallback_->lastWork();
        probes_.earn(true, stats_.work);
    }
    if (probing)
    {
        stats_.probeWork = scheduleWork_;
        probes_.spend(false, scheduleWork_);
    }
    else
        probes_.earn(false, scheduleWork_);
    return false;
}
}  // namespace zerbin
