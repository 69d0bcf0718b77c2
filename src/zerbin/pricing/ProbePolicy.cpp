#include "pricing/ProbePolicy.hpp"

#include <algorithm>

namespace zerbin
{
ProbePolicy::Call ProbePolicy::begin()
{
    Call call;
    call.budget = ++callsSinceProbe_ >= probeInterval_ ? probeBudget() : std::nullopt;
    call.probe = call.budget.has_value();
    call.labelSetting = preferLabelSetting_ != call.probe;
    // Label setting's first measurement is not paid for by the credit (see probeBudget).
    call.paid = call.probe && !(call.labelSetting && !labelSettingTried_);
    if (call.probe)
    {
        labelSettingTried_ = labelSettingTried_ || call.labelSetting;
        callsSinceProbe_ = 0;
    }
    return call;
}

void ProbePolicy::measured(bool labelSetting, std::uint64_t work)
{
    (labelSetting ? labelWork_ : bucketWork_) = work;
}

void ProbePolicy::earn(bool labelSetting, std::uint64_t work)
{
    probeCredit_ += static_cast<double>(work) * (labelSetting ? 1.0 : scheduleWorkScaleLow);
}

void ProbePolicy::spend(bool labelSetting, std::uint64_t work)
{
    probeCredit_ -=
        static_cast<double>(probeShare - 1) * static_cast<double>(work) * (labelSetting ? 1.0 : scheduleWorkScaleHigh);
}

void ProbePolicy::end(Call const& call, bool spent)
{
    if (bucketWork_ == 0)
        return;  // the schedule has not answered a call yet: nothing to compare
    if (!call.probe)
    {
        // Between probes the method in use is only measured. Calls of the schedule this small cost
        // little either way: the schedule keeps them, without probes.
        if (!preferLabelSetting_ && bucketWork_ < minChooseWork)
            callsSinceProbe_ = 0;
        else if (!labelSettingTried_)
            callsSinceProbe_ = probeInterval_;  // measure label setting on the next call
        return;
    }
    // One over its budget lost, and the next probe waits twice as long (with the credit of twice as
    // many calls).
    if (spent)
        probeInterval_ = std::min(2 * probeInterval_, maxProbeInterval);
    else
    {
        preferLabelSetting_ = call.labelSetting;
        probeInterval_ = minProbeInterval;
    }
}

std::uint64_t ProbePolicy::comparedWork() const
{
    return preferLabelSetting_ ? std::max<std::uint64_t>(1, labelWork_) : bucketWork_;
}

/// All the credit affords, up to the work of the method in use's last call; none while that is
/// below the probed method's own last call, which it would hardly finish. Label setting is first
/// measured, right after the schedule's first call, with a budget of that call, outside the credit:
/// it costs at most about one call, once.
std::optional<std::uint64_t> ProbePolicy::probeBudget() const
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
}  // namespace zerbin
