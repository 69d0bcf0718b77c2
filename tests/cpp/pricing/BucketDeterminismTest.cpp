// The bucket pricer gives the same answer on any number of workers and under any timing: the same
// paths in the same order, and the same choice between its task schedule and label setting over a
// sequence of calls. It also ends at the solve's time limit and within the label-memory budget.

#include "BucketFixtures.hpp"
#include "BusyLoad.hpp"

#include "pricing/PricingLimits.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <iostream>
#include <new>
#include <string>

using namespace zerbin;
using namespace zerbin::test;

namespace
{
/// What one call returned, in order.
struct Answer
{
    std::vector<std::pair<std::int64_t, std::vector<unsigned>>> paths;
    bool chosenLabelSetting = false;
    bool probe = false;
    bool probeSpent = false;
    std::uint64_t work = 0;

    bool operator==(Answer const&) const = default;
};

/// How the pricer is run: its pool, whether every task goes to the pool, and spinning threads
/// that make the workers' timing differ from run to run.
struct RunMode
{
    char const* name;
    unsigned workers;
    bool pooled;
    unsigned busyThreads;
};

std::vector<RunMode> const runs{
    {"one worker, tasks on the caller", 1, false, 0},
    {"four workers, every task pooled", 4, true, 0},
    {"four workers, every task pooled, busy machine", 4, true, 6},
    {"four workers, the pricer decides, busy machine", 4, false, 6},
};

/// Prices the instance `calls` times with duals scaled differently per call; the answers of every
/// call, checked path by path against the oracle's problem.
template <class Graph> std::vector<Answer> answers(BucketInstance inst, RunMode const& run, int calls)
{
    auto graph = buildGraph<Graph>(inst);
    auto st = sourceTargetsOf(inst);
    GraphSupport<Graph> support(bucketLogger(), *graph, st);
    auto pricer = makePricer(support, bucketPool(run.workers));
    testAccess(*pricer).setAlwaysPooled(run.pooled);
    pricer->initialize();
    BusyLoad const load(run.busyThreads);
    std::vector<Answer> out;
    std::vector<double> const baseDuals = inst.vertexDuals;
    for (int call = 0; call < calls; ++call)
    {
        for (std::size_t v = 0; v < baseDuals.size(); ++v)
            inst.vertexDuals[v] = baseDuals[v] * (0.6 + 0.05 * ((call * 7 + static_cast<int>(v)) % 11));
        priceOnce(*pricer, support, inst);
        OracleProblem const p = oracleOf(inst);
        Answer a;
        for (auto const& path : pricer->getPaths())
        {
            EXPECT_TRUE(feasible(p, path.edges)) << run.name;
            EXPECT_EQ(path.reducedCost, reducedCost(p, path.edges)) << run.name;
            a.paths.emplace_back(path.reducedCost, path.edges);
        }
        auto const& stats = pricer->statistics();
        a.chosenLabelSetting = stats.chosenLabelSetting;
        a.probe = stats.probe;
        a.probeSpent = stats.probeSpent;
        a.work = stats.work;
        out.push_back(std::move(a));
    }
    return out;
}

/// What differs between two answers, for the failure message.
std::string describe(Answer const& a, Answer const& b)
{
    std::string out = " (paths " + std::to_string(a.paths.size()) + "/" + std::to_string(b.paths.size()) + ", work " +
                      std::to_string(a.work) + "/" + std::to_string(b.work) + ", label setting " +
                      std::to_string(a.chosenLabelSetting) + "/" + std::to_string(b.chosenLabelSetting) + ", probe " +
                      std::to_string(a.probe) + "/" + std::to_string(b.probe) +
                      (a.paths == b.paths ? ", same paths)" : ", other paths)");
    return out;
}

RandomShape bigShape()
{
    RandomShape shape;
    shape.minVertices = 30;
    shape.maxVertices = 40;
    shape.density = 0.4;
    shape.horizon = 400;
    shape.minConsumption = 4;
    shape.maxConsumption = 30;
    return shape;
}

template <class Graph> void sameAnswers(Layout layout, unsigned seed)
{
    std::mt19937 rng(seed);
    std::size_t paths = 0;
    for (int k = 0; k < 4; ++k)
    {
        BucketInstance const inst = randomInstance(rng, layout, bigShape());
        auto const reference = answers<Graph>(inst, runs.front(), 12);
        for (auto const& a : reference)
            paths += a.paths.size();
        for (std::size_t r = 1; r < runs.size(); ++r)
        {
            auto const other = answers<Graph>(inst, runs[r], 12);
            ASSERT_EQ(other.size(), reference.size());
            for (std::size_t call = 0; call < other.size(); ++call)
                EXPECT_TRUE(other[call] == reference[call])
                    << "instance " << k << " call " << call << ": " << runs[r].name << " differs from "
                    << runs.front().name << describe(reference[call], other[call]);
        }
    }
    EXPECT_GT(paths, 100u);
}

template <class L> class BucketLayoutRuns : public ::testing::Test
{
};
TYPED_TEST_SUITE(BucketLayoutRuns, BothLayouts, LayoutName);

TYPED_TEST(BucketLayoutRuns, SamePathsAndChoicesOnAnyWorkers)
{
    sameAnswers<typename TypeParam::Graph>(TypeParam::layout, 31 + TypeParam::index);
}

/// Over a long sequence of calls the pricer probes the method it does not use, and its choices
/// come out the same in every run: they follow counted work, not the clock.
TEST(BucketDeterminism, ChoiceSequenceFollowsCountedWork)
{
    std::mt19937 rng(77);
    RandomShape shape = bigShape();
    shape.minVertices = 45;
    shape.maxVertices = 45;
    BucketInstance const inst = randomInstance(rng, Layout::NGVVE, shape);
    auto const reference = answers<GraphNGVVE>(inst, runs.front(), 40);
    int probes = 0;
    int labelSetting = 0;
    for (auto const& a : reference)
    {
        probes += a.probe ? 1 : 0;
        labelSetting += a.chosenLabelSetting ? 1 : 0;
    }
    std::cout << "[ choices ] " << probes << " probes, " << labelSetting << " of 40 calls by label setting\n";
    EXPECT_GT(probes, 0);
    EXPECT_GT(labelSetting, 0);
    EXPECT_LT(labelSetting, 40);
    auto const busy = answers<GraphNGVVE>(inst, runs[2], 40);
    for (std::size_t call = 0; call < busy.size(); ++call)
        EXPECT_TRUE(busy[call] == reference[call]) << "call " << call;
}

/// Probes never cost more than a tenth of the counted work of all calls: at every call, nine times
/// the work of the probes so far (a schedule unit taken as the most label-setting units it may
/// cost) is at most the work of the calls that answered (a schedule unit taken as the least), give
/// or take the one task by which an abandoned probe of the schedule may end past its budget and
/// label setting's first measurement.
template <class Graph> void probesCostATenth(Layout layout, unsigned seed)
{
    constexpr double low = ProbePolicy::scheduleWorkScaleLow;
    constexpr double high = ProbePolicy::scheduleWorkScaleHigh;
    constexpr auto others = static_cast<double>(ProbePolicy::probeShare - 1);
    std::mt19937 rng(seed);
    RandomShape shape = bigShape();
    shape.minVertices = 45;
    shape.maxVertices = 45;
    BucketInstance inst = randomInstance(rng, layout, shape);
    auto graph = buildGraph<Graph>(inst);
    auto st = sourceTargetsOf(inst);
    GraphSupport<Graph> support(bucketLogger(), *graph, st);
    auto pricer = makePricer(support, bucketPool(1));
    pricer->initialize();
    std::vector<double> const baseDuals = inst.vertexDuals;
    double answered = 0.0;
    double probed = 0.0;
    double overshoot = 0.0;
    bool labelSettingMeasured = false;
    int probes = 0;
    for (int call = 0; call < 400; ++call)
    {
        for (std::size_t v = 0; v < baseDuals.size(); ++v)
            inst.vertexDuals[v] = baseDuals[v] * (0.5 + 0.06 * ((call * 7 + static_cast<int>(v)) % 13));
        priceOnce(*pricer, support, inst);
        auto const& stats = pricer->statistics();
        bool const ofSchedule = stats.tally.probeOfSchedule;
        if (stats.probe && !ofSchedule && !labelSettingMeasured)
        {
            // Label setting's first measurement, right after the schedule's first call, may cost
            // as much as that call.
            EXPECT_LE(stats.probeWork, stats.probeBudget);
            labelSettingMeasured = true;
        }
        else if (stats.probe)
        {
            ++probes;
            probed += static_cast<double>(stats.probeWork) * (ofSchedule ? high : 1.0);
            if (stats.probeWork > stats.probeBudget)
            {
                EXPECT_TRUE(ofSchedule && stats.probeSpent) << "call " << call;
                overshoot = std::max(overshoot, static_cast<double>(stats.probeWork - stats.probeBudget) * high);
            }
        }
        if (!stats.probe || stats.probeSpent)
            answered += static_cast<double>(stats.work) * (stats.fellBack ? 1.0 : low);
        EXPECT_LE(others * probed, answered + others * overshoot) << "call " << call;
    }
    std::cout << "[ probes ] " << probes << " in 400 calls\n";
    EXPECT_GT(probes, 3);
}

TEST(BucketChoice, ProbesCostAtMostATenthNGVVE) { probesCostATenth<GraphNGVVE>(Layout::NGVVE, 77); }
TEST(BucketChoice, ProbesCostAtMostATenthNVEGV) { probesCostATenth<GraphNVEGV>(Layout::NVEGV, 78); }

/// A call of the task schedule with more than a few thousand units of work.
template <class Graph> BucketInstance scheduleInstance(Layout layout)
{
    std::mt19937 rng(91);
    return randomInstance(rng, layout, bigShape());
}

template <class Graph> void endsAtTheDeadline(Layout layout)
{
    BucketInstance const inst = scheduleInstance<Graph>(layout);
    for (RunMode const& run : runs)
    {
        auto graph = buildGraph<Graph>(inst);
        auto st = sourceTargetsOf(inst);
        GraphSupport<Graph> support(bucketLogger(), *graph, st);
        auto pricer = makePricer(support, bucketPool(run.workers));
        testAccess(*pricer).setAlwaysPooled(run.pooled);
        pricer->initialize();
        // The pricer's per-vertex stores stay charged for its life; a call adds labels only.
        std::int64_t const held = label_memory::inUse();
        PricingLimits const passed(PricingLimits::Clock::now() - std::chrono::seconds(10), 1);
        support.limits = &passed;
        EXPECT_THROW(priceOnce(*pricer, support, inst), DeadlineReached) << run.name;
        EXPECT_EQ(label_memory::inUse(), held) << run.name;
        // The same pricer answers the next call in full once the deadline is ahead.
        PricingLimits const ahead(PricingLimits::Clock::now(), 3600);
        support.limits = &ahead;
        priceOnce(*pricer, support, inst);
        EXPECT_FALSE(pricer->getPaths().empty()) << run.name;
        EXPECT_GT(pricer->statistics().work, WorkMeter::checkInterval) << run.name;
    }
}

TYPED_TEST(BucketLayoutRuns, TheScheduleEndsAtThePassedDeadline)
{
    endsAtTheDeadline<typename TypeParam::Graph>(TypeParam::layout);
}

TEST(BucketLimits, OverTheMemoryBudgetTheCallThrowsBadAllocAndFreesItsLabels)
{
    BucketInstance const inst = scheduleInstance<GraphNGVVE>(Layout::NGVVE);
    for (bool labelSetting : {false, true})
        for (RunMode const& run : runs)
        {
            auto graph = buildGraph<GraphNGVVE>(inst);
            auto st = sourceTargetsOf(inst);
            GraphSupport<GraphNGVVE> support(bucketLogger(), *graph, st);
            auto pricer = makePricer(support, bucketPool(run.workers));
            testAccess(*pricer).setAlwaysPooled(run.pooled);
            testAccess(*pricer).setAlwaysFallBack(labelSetting);
            pricer->initialize();
            // The pricer's per-vertex stores stay charged for its life; a call adds labels only.
            std::int64_t const held = label_memory::inUse();
            EXPECT_GT(held, 0) << run.name;
            label_memory::setLimit(held + (16 << 10));
            EXPECT_THROW(priceOnce(*pricer, support, inst), std::bad_alloc) << run.name;
            EXPECT_EQ(label_memory::inUse(), held) << run.name;
            label_memory::setLimit(0);
            priceOnce(*pricer, support, inst);
            EXPECT_FALSE(pricer->getPaths().empty()) << run.name;
        }
}
/// With Pricer_MultiThreading off, label setting answering for the bucket pricer keeps its two
/// halves and its join on the calling thread: it must finish while every worker of the pool is
/// held up (it would wait for them if it handed work to the pool).
TEST(BucketLimits, LabelSettingWithoutMultithreadingLeavesThePoolAlone)
{
    std::mt19937 rng(13);
    BucketInstance const inst = randomInstance(rng, Layout::NGVVE, bigShape());
    OracleProblem const p = oracleOf(inst);
    concurrency::ThreadPool pool(2);
    auto graph = buildGraph<GraphNGVVE>(inst);
    auto st = sourceTargetsOf(inst);
    GraphSupport<GraphNGVVE> support(bucketLogger(), *graph, st);
    PricerNGVVE pricer(bucketLogger(), pool, support, NgHard{ngCapacityRule, ngTimeRule}, std::tuple<>{},
                       NgUpdate{ngUpdateCapacity, ngUpdateTime}, std::tuple<>{}, forwardDominance,
                       backwardDominance, false);
    testAccess(pricer).setAlwaysFallBack(true);
    pricer.initialize();

    std::promise<void> release;
    std::shared_future<void> const released = release.get_future().share();
    for (unsigned k = 0; k < pool.numThreads(); ++k)
        pool.submit([released] { released.wait(); });
    auto call = std::async(std::launch::async, [&] { priceOnce(pricer, support, inst); });
    bool const finished = call.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
    release.set_value();
    call.get();
    EXPECT_TRUE(finished) << "label setting waited for the pool";
    EXPECT_TRUE(pricer.statistics().fellBack);
    EXPECT_FALSE(pricer.getPaths().empty());
    for (auto const& path : pricer.getPaths())
        EXPECT_TRUE(feasible(p, path.edges));
}
}  // namespace
