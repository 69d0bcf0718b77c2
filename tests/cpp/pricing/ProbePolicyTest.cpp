// The choice between the bucket pricer's two methods, driven by simulated calls of known cost.

#include "pricing/ProbePolicy.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

using namespace zerbin;

namespace
{
/// Runs calls against a policy as the bucket pricer does, each method costing a fixed amount of
/// counted work per call (a probe over its budget stops at it), and keeps the books: the work of
/// the calls that answered and of the probes, both in label-setting units, a schedule unit taken as
/// the least it may cost for the calls and as the most for the probes.
struct Simulation
{
    Simulation() = default;
    Simulation(std::uint64_t schedule, std::uint64_t labelSetting)
        : scheduleCost(schedule), labelSettingCost(labelSetting)
    {
    }

    ProbePolicy policy;
    std::uint64_t scheduleCost = 0;
    std::uint64_t labelSettingCost = 0;
    double answered = 0.0;
    double probed = 0.0;
    std::vector<ProbePolicy::Call> calls;
    std::vector<bool> spent;

    void run(int count)
    {
        for (int k = 0; k < count; ++k)
            call();
    }

    void call()
    {
        ProbePolicy::Call const c = policy.begin();
        bool over = false;
        if (c.labelSetting)
        {
            over = c.probe && labelSettingCost > *c.budget;
            if (over)
            {
                if (c.paid)
                    policy.spend(true, *c.budget);
                probed += static_cast<double>(*c.budget) * (c.paid ? 1.0 : 0.0);
            }
            else
                answerByLabelSetting(c);
        }
        if (!c.labelSetting || over)
        {
            bool const probing = c.probe && !c.labelSetting;
            if (probing && scheduleCost > *c.budget)
            {
                over = true;
                policy.spend(false, *c.budget);
                probed += static_cast<double>(*c.budget) * ProbePolicy::scheduleWorkScaleHigh;
                answerByLabelSetting(ProbePolicy::Call{});
            }
            else
            {
                policy.measured(false, scheduleCost);
                if (probing)
                {
                    policy.spend(false, scheduleCost);
                    probed += static_cast<double>(scheduleCost) * ProbePolicy::scheduleWorkScaleHigh;
                }
                else
                {
                    policy.earn(false, scheduleCost);
                    answered += static_cast<double>(scheduleCost) * ProbePolicy::scheduleWorkScaleLow;
                }
            }
        }
        policy.end(c, over);
        calls.push_back(c);
        spent.push_back(over);
    }

    void answerByLabelSetting(ProbePolicy::Call const& c)
    {
        policy.measured(true, labelSettingCost);
        if (c.paid)
        {
            policy.spend(true, labelSettingCost);
            probed += static_cast<double>(labelSettingCost);
        }
        else if (!c.probe)
        {
            policy.earn(true, labelSettingCost);
            answered += static_cast<double>(labelSettingCost);
        }
    }

    [[nodiscard]] std::vector<std::size_t> probeCalls() const
    {
        std::vector<std::size_t> out;
        for (std::size_t k = 0; k < calls.size(); ++k)
            if (calls[k].probe)
                out.push_back(k);
        return out;
    }
};

constexpr std::uint64_t big = 4 * ProbePolicy::minChooseWork;
}  // namespace

TEST(ProbePolicy, ScheduleAnswersFirstThenLabelSettingIsMeasuredOnceOnTheScheduleBudget)
{
    Simulation sim(big, big / 2);
    sim.run(3);
    EXPECT_FALSE(sim.calls[0].probe);
    EXPECT_FALSE(sim.calls[0].labelSetting);
    // Right after the schedule's first call, label setting is measured with that call as its budget,
    // outside the credit.
    ASSERT_TRUE(sim.calls[1].probe);
    EXPECT_TRUE(sim.calls[1].labelSetting);
    EXPECT_EQ(*sim.calls[1].budget, big);
    EXPECT_FALSE(sim.calls[1].paid);
    // It finished within that budget: it answers the calls from now on.
    EXPECT_FALSE(sim.spent[1]);
    EXPECT_TRUE(sim.policy.prefersLabelSetting());
    EXPECT_TRUE(sim.calls[2].labelSetting);
    EXPECT_FALSE(sim.calls[2].probe);
}

TEST(ProbePolicy, SmallScheduleCallsAreNeverProbed)
{
    Simulation sim(ProbePolicy::minChooseWork - 1, 1);
    sim.run(500);
    EXPECT_TRUE(sim.probeCalls().empty());
    EXPECT_FALSE(sim.policy.prefersLabelSetting());
}

TEST(ProbePolicy, LosingProbesComeTwiceAsRarelyUpToALimit)
{
    // Label setting is far dearer: every probe of it runs over its budget.
    Simulation sim(big, 1000 * big);
    sim.run(1500);
    auto const probes = sim.probeCalls();
    ASSERT_GE(probes.size(), 8u);
    EXPECT_FALSE(sim.policy.prefersLabelSetting());
    for (std::size_t k = 0; k < probes.size(); ++k)
        EXPECT_TRUE(sim.spent[probes[k]]) << "probe " << k;
    // After the first measurement the interval doubles from its least value with every lost probe.
    std::uint64_t interval = ProbePolicy::minProbeInterval;
    for (std::size_t k = 2; k < probes.size(); ++k)
    {
        interval = std::min(2 * interval, ProbePolicy::maxProbeInterval);
        EXPECT_GE(probes[k] - probes[k - 1], interval) << "probe " << k;
    }
    // Probes keep coming at the longest interval (the credit of that many calls affords them).
    EXPECT_LE(probes.back() - probes[probes.size() - 2], 2 * ProbePolicy::maxProbeInterval);
}

TEST(ProbePolicy, ProbesCostAtMostATenthOfTheCalls)
{
    // Costs that change now and then, so that either method wins for a while. Label setting's first
    // measurement is not a probe paid for by the calls (the simulation leaves it out).
    Simulation sim;
    std::uint64_t const phases[][2] = {{big, 3 * big}, {big, big / 3}, {big / 5, big}, {2 * big, 2 * big}};
    for (auto const& phase : phases)
    {
        sim.scheduleCost = phase[0];
        sim.labelSettingCost = phase[1];
        for (int k = 0; k < 300; ++k)
        {
            sim.call();
            EXPECT_LE(static_cast<double>(ProbePolicy::probeShare - 1) * sim.probed, sim.answered)
                << "call " << sim.calls.size();
        }
    }
    EXPECT_GT(sim.probeCalls().size(), 6u);
}

TEST(ProbePolicy, TheCheaperMethodTakesOverAfterEachChange)
{
    Simulation sim(20 * big, 5 * big);
    sim.run(50);
    EXPECT_TRUE(sim.policy.prefersLabelSetting());
    // The schedule gets cheaper than label setting: a probe of it wins and it takes over.
    sim.scheduleCost = big;
    sim.run(400);
    EXPECT_FALSE(sim.policy.prefersLabelSetting());
    EXPECT_FALSE(sim.calls.back().labelSetting && !sim.calls.back().probe);
    // And back (the schedule's calls are large enough to be compared).
    sim.labelSettingCost = big / 10;
    sim.run(400);
    EXPECT_TRUE(sim.policy.prefersLabelSetting());
}
