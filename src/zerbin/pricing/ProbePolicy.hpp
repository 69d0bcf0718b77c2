#pragma once

// Which of its two methods the bucket pricer answers a call with, and when and how far it tries
// the other one (a probe).

#include <cstdint>
#include <optional>

namespace zerbin
{
/// The bucket pricer answers each call by its task schedule or by label setting, whichever did less
/// counted work when last measured; now and then the other method is tried again (a probe) with a
/// budget of counted work: at most the work of the method in use in its last call (finishing within
/// it shows the probed method cheaper, and it takes over), and at most what the calls since the
/// last probes have earned: every call's work earns a ninth of itself, converted between the two
/// methods' units at the ratio least favourable to probing, and every probe spends what it may
/// cost. So probes never cost more than a tenth of the counted work of all calls, but for the first
/// measurement of label setting, right after the schedule's first call, which may cost as much as
/// that call.
///
/// The pricer asks begin() at the start of a call, reports the work of each method it ran through
/// measured(), earn() and spend(), and closes the call with end().
class ProbePolicy
{
public:
    /// Calls of the schedule with less counted work than this are not compared with label setting:
    /// they cost little either way.
    static constexpr std::uint64_t minChooseWork = 160000;
    /// The least and the most label-setting units that one schedule unit took on the Solomon pricing
    /// graphs (bench/README.md): what probes may spend converts with whichever makes them cheaper.
    static constexpr double scheduleWorkScaleLow = 0.5;
    static constexpr double scheduleWorkScaleHigh = 8.0;
    /// Probes cost at most this share (1/probeShare) of the counted work of all calls.
    static constexpr std::uint64_t probeShare = 10;
    /// Calls between two probes of the method not in use (doubling while it keeps losing).
    static constexpr std::uint64_t minProbeInterval = 4;
    static constexpr std::uint64_t maxProbeInterval = 64;

    /// How a call is to be answered.
    struct Call
    {
        bool labelSetting = false;            // label setting first (else the schedule)
        bool probe = false;                   // ... which is the method not in use, under a budget
        std::optional<std::uint64_t> budget;  // the probe's budget of counted work
        bool paid = false;                    // the probe's work is taken from the credit
    };

    /// Starts a call: the method to answer it with, and the budget if it is a probe.
    [[nodiscard]] Call begin();
    /// The work a method counted in a call it finished (not an abandoned probe): its last measurement.
    void measured(bool labelSetting, std::uint64_t work);
    /// The work of a call (not of a probe) adds to the probes' credit: in label-setting units, a
    /// schedule unit counted as only scheduleWorkScaleLow of them.
    void earn(bool labelSetting, std::uint64_t work);
    /// A probe's work takes probeShare - 1 times itself from the credit, a schedule unit counted as
    /// scheduleWorkScaleHigh label-setting units. A probe of the schedule may end one task beyond
    /// its budget; the credit then falls below 0 and no probe runs until calls have made up for it.
    void spend(bool labelSetting, std::uint64_t work);
    /// Ends a call: a probe that finished within its budget (not `spent`) did less work than the
    /// method in use and takes over; one over it lost, and the next probe waits twice as long.
    void end(Call const& call, bool spent);

    /// Label setting did less work when last measured: it answers the calls between probes.
    [[nodiscard]] bool prefersLabelSetting() const noexcept { return preferLabelSetting_; }

private:
    /// The work of the method in use in its last call (in the units of the method not in use, which
    /// are taken as equal): a probe that finishes within it did less.
    [[nodiscard]] std::uint64_t comparedWork() const;
    /// The budget of a probe of the method not in use now, if one is affordable.
    [[nodiscard]] std::optional<std::uint64_t> probeBudget() const;

    bool preferLabelSetting_ = false;
    std::uint64_t bucketWork_ = 0;  // last measured call of each method (0: none yet)
    std::uint64_t labelWork_ = 0;
    std::uint64_t callsSinceProbe_ = 0;
    std::uint64_t probeInterval_ = minProbeInterval;
    double probeCredit_ = 0.0;      // work of calls less probeShare - 1 times that of probes (label-setting units)
    bool labelSettingTried_ = false;  // label setting has been probed
};
}  // namespace zerbin
