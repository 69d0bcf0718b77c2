#pragma once

// How the bucket pricers of a process answered their calls, for benchmarks: counts per method and
// the seconds each took. Nothing in a solve reads it; the choice between the methods follows
// counted work only.

#include <atomic>
#include <chrono>
#include <cstdint>

namespace zerbin
{
struct BucketTally
{
    std::atomic<std::uint64_t> scheduleCalls{0};      // calls answered by the task schedule
    std::atomic<std::uint64_t> labelSettingCalls{0};  // calls answered by label setting (chosen or fallen back)
    std::atomic<std::uint64_t> probes{0};             // calls that tried the method not in use
    std::atomic<std::uint64_t> probesSpent{0};        // ... and abandoned it over its budget
    std::atomic<std::uint64_t> scheduleProbes{0};     // probes of the schedule (label setting in use)
    std::atomic<std::uint64_t> callNanos{0};          // time of all calls
    std::atomic<std::uint64_t> scheduleNanos{0};      // time of calls answered by the schedule (no probe)
    std::atomic<std::uint64_t> labelSettingNanos{0};  // time of calls answered by label setting (no probe)
    std::atomic<std::uint64_t> probeNanos{0};         // time of the probes (the method tried, up to its end or abandon)
    std::atomic<std::uint64_t> scheduleWork{0};       // work counted in the schedule's calls (no probe)
    std::atomic<std::uint64_t> labelSettingWork{0};   // work counted in label setting's calls (no probe)

    void reset() noexcept
    {
        for (auto* counter : {&scheduleCalls, &labelSettingCalls, &probes, &probesSpent, &scheduleProbes,
                              &callNanos, &scheduleNanos, &labelSettingNanos, &probeNanos, &scheduleWork,
                              &labelSettingWork})
            counter->store(0);
    }
};

/// What one call contributes to the tally.
struct TallyRecord
{
    bool labelSetting = false;         // answered by label setting
    bool probeOfSchedule = false;      // label setting in use, the schedule tried
    bool probeOfLabelSetting = false;  // the schedule in use, label setting tried
    bool spent = false;                // the probe ran over its budget
    std::uint64_t work = 0;            // work counted by the method that answered
    std::uint64_t probeNanos = 0;      // time of the probe
};

/// The tally of the process.
BucketTally& bucketTally() noexcept;

/// Adds one call to the process's tally when it ends (for benchmarks; nothing reads the time).
class TallyCall
{
public:
    template <class Statistics>
    explicit TallyCall(Statistics const& stats) : start_(std::chrono::steady_clock::now()), stats_(&stats.tally)
    {
    }
    TallyCall(TallyCall const&) = delete;
    TallyCall& operator=(TallyCall const&) = delete;
    ~TallyCall()
    {
        auto const nanos = static_cast<std::uint64_t>(
            std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start_).count());
        BucketTally& tally = bucketTally();
        auto const& call = *stats_;
        (call.labelSetting ? tally.labelSettingCalls : tally.scheduleCalls).fetch_add(1);
        tally.callNanos.fetch_add(nanos);
        if (call.probeOfSchedule || call.probeOfLabelSetting)
        {
            tally.probes.fetch_add(1);
            tally.probeNanos.fetch_add(call.probeNanos);
            if (call.spent)
                tally.probesSpent.fetch_add(1);
            if (call.probeOfSchedule)
                tally.scheduleProbes.fetch_add(1);
        }
        else
        {
            (call.labelSetting ? tally.labelSettingNanos : tally.scheduleNanos).fetch_add(nanos);
            (call.labelSetting ? tally.labelSettingWork : tally.scheduleWork).fetch_add(call.work);
        }
    }

private:
    std::chrono::steady_clock::time_point start_;
    TallyRecord const* stats_;
};

/// Adds the time of a probe (from its start to its end or abandon) to the call's record, when the
/// call is a probe (for benchmarks; nothing reads the time).
class ProbeTimer
{
public:
    ProbeTimer(TallyRecord& record, bool active)
        : record_(active ? &record : nullptr), start_(std::chrono::steady_clock::now())
    {
    }
    ProbeTimer(ProbeTimer const&) = delete;
    ProbeTimer& operator=(ProbeTimer const&) = delete;
    ~ProbeTimer()
    {
        if (record_ != nullptr)
            record_->probeNanos += static_cast<std::uint64_t>(
                std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start_)
                    .count());
    }

private:
    TallyRecord* record_;
    std::chrono::steady_clock::time_point start_;
};
}  // namespace zerbin
