// Pricing calls end at the solve's time limit and stay within the label-memory budget: a negative
// cycle that consumes one unit of a wide resource per edge makes labelling walk it once per value,
// so a single call can run for minutes and fill the machine. Every labelling pricer counts its work
// and asks the deadline and the budget every few thousand labels.

#include "PricingFixtures.hpp"

#include "pricing/PricingLimits.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <limits>
#include <new>
#include <stdexcept>
#include <string>

namespace zerbin
{
/// Reads the label memory that a label-setting pricer holds (declared a friend by RcsppBasicPush).
template <class Pricer> struct RcsppBasicPushTestAccess
{
    Pricer const& pricer;

    /// Bytes, as counted against the budget.
    [[nodiscard]] std::int64_t labelMemory() const noexcept { return pricer.memory_.charged(); }
};
}  // namespace zerbin

using namespace zerbin;
using namespace zerbin::test;

namespace
{
/// Source 0, sink 3, a cycle 1 -> 2 -> 1 of negative reduced cost, one unit of the resource per
/// edge, windows [0, width] everywhere: the best path goes round the cycle as often as the width
/// allows.
Instance cycleInstance(int width)
{
    Instance inst;
    auto& p = inst.problem;
    p.numVertices = 4;
    p.source = 0;
    p.targets = {3};
    p.edges = {{0, 1, 0, 0}, {1, 2, 1, 0}, {2, 1, 2, 0}, {1, 3, 3, 0}};
    inst.costs = {1.0, 1.0, 1.0, 1.0};
    OracleResource r;
    r.kind = OracleResource::Kind::WindowEdge;
    r.lower.assign(4, 0);
    r.upper.assign(4, width);
    r.edgeConsumption.assign(4, 1);
    r.vertexConsumption.assign(4, 0);
    p.resources = {r};
    inst.vertexDuals = {0.0, 5.0, 5.0, 0.0};
    inst.targetDuals = {0.0};
    return inst;
}

/// A deadline that passed nine seconds ago.
PricingLimits passedDeadline() { return PricingLimits(PricingLimits::Clock::now() - std::chrono::seconds(10), 1); }
/// A deadline an hour ahead.
PricingLimits distantDeadline() { return PricingLimits(PricingLimits::Clock::now(), 3600); }

/// One labelling pricer of the cycle instance, built for a given width.
struct LabellingCase
{
    std::string name;
    /// Prices the instance once with the given limits; returns the least reduced cost found, if any.
    std::function<std::optional<std::int64_t>(Instance const&, PricingLimits const*)> price;
};

template <class Pricer> std::optional<std::int64_t> leastOf(Pricer const& pricer)
{
    std::optional<std::int64_t> best;
    for (auto const& path : pricer.getPaths())
        if (!best || path.reducedCost < *best)
            best = path.reducedCost;
    return best;
}

LabellingCase oneResource(bool multiThreading)
{
    return {multiThreading ? "label setting, two halves" : "label setting, one thread",
            [multiThreading](Instance const& inst, PricingLimits const* limits) {
                auto g = buildOne(inst);
                auto st = sourceTargetsOf(inst.problem);
                GraphSupport<GraphOne> support(quietLogger(), *g, st);
                support.limits = limits;
                PricerOne pricer = makeOnePricer(support, testPool(), multiThreading);
                pricer.initialize();
                try
                {
                    priceOnce(pricer, support, inst);
                }
                catch (DeadlineReached const&)
                {
                    // Cut at the deadline, a call leaves its labels, still charged, to its next call
                    // or to the pricer's end (the callers see the budget whole again), so that no
                    // pass over the graph runs past the limit.
                    throw;
                }
                catch (...)
                {
                    // A call that ends early otherwise keeps no label memory.
                    EXPECT_EQ(RcsppBasicPushTestAccess<PricerOne>{pricer}.labelMemory(), 0);
                    throw;
                }
                return leastOf(pricer);
            }};
}

LabellingCase general()
{
    return {"General", [](Instance const& inst, PricingLimits const* limits) {
                GeneralRules rules;
                auto g = buildGeneral(inst, rules);
                auto st = sourceTargetsOf(inst.problem);
                GraphSupport<GraphGeneral> support(quietLogger(), *g, st);
                support.limits = limits;
                PricerGeneral pricer(quietLogger(), testPool(), support, GeneralHard{rules.hard},
                                     GeneralUpdate{rules.update}, rules.forward, rules.backward, 1, false);
                pricer.initialize();
                priceOnce(pricer, support, inst);
                return leastOf(pricer);
            }};
}

std::vector<LabellingCase> labellingCases() { return {oneResource(true), oneResource(false), general()}; }

TEST(PricingTimeLimit, LabelSettingEndsAtThePassedDeadline)
{
    // About a second of labelling without a deadline; the deadline stops it after a few thousand
    // labels.
    Instance const wide = cycleInstance(20000);
    Instance const narrow = cycleInstance(60);
    auto const oracle = enumerate(oracleProblem(narrow), 60);
    ASSERT_TRUE(oracle[0].best.has_value());
    for (auto const& c : labellingCases())
    {
        PricingLimits const passed = passedDeadline();
        EXPECT_THROW(c.price(wide, &passed), DeadlineReached) << c.name;
        EXPECT_EQ(label_memory::inUse(), 0) << c.name;
        // A deadline ahead changes nothing: the least reduced cost is the oracle's.
        PricingLimits const ahead = distantDeadline();
        EXPECT_EQ(c.price(narrow, &ahead), oracle[0].best) << c.name;
        EXPECT_EQ(c.price(narrow, nullptr), oracle[0].best) << c.name;
    }
}

TEST(PricingTimeLimit, SmallCallsFinishEvenPastTheDeadline)
{
    // The deadline is asked every few thousand labels: a call smaller than that completes.
    Instance const tiny = cycleInstance(8);
    auto const oracle = enumerate(oracleProblem(tiny), 8);
    for (auto const& c : labellingCases())
    {
        PricingLimits const passed = passedDeadline();
        EXPECT_EQ(c.price(tiny, &passed), oracle[0].best) << c.name;
    }
}

TEST(PricingTimeLimit, HopBoundedLabellingEndsAtThePassedDeadline)
{
    // Resource-free, every reduced cost negative: label setting over the hop count scans about
    // vertices x edges records.
    Instance inst;
    std::mt19937 rng(5);
    randomEdges(inst, rng, 120, 1.0, false);
    inst.problem.source = 0;
    inst.problem.targets = {119};
    inst.vertexDuals.assign(120, 50.0);
    inst.targetDuals = {0.0};
    auto g = buildPlain(inst);
    auto st = sourceTargetsOf(inst.problem);
    GraphSupportDijkstra<GraphP> support(quietLogger(), *g, st);
    Dijkstra<GraphP> pricer(quietLogger(), testPool(), support);
    PricingLimits const passed = passedDeadline();
    support.limits = &passed;
    EXPECT_THROW(priceOnce(pricer, support, inst), DeadlineReached);
    support.limits = nullptr;
    priceOnce(pricer, support, inst);
    EXPECT_FALSE(pricer.getPaths().empty());
}

/// Restores the default label-memory budget when a test ends.
struct MemoryBudget
{
    explicit MemoryBudget(std::int64_t bytes) { label_memory::setLimit(bytes); }
    ~MemoryBudget() { label_memory::setLimit(0); }
};

TEST(PricingMemory, LabelSettingOverTheBudgetThrowsBadAllocAndFreesItsLabels)
{
    Instance const wide = cycleInstance(20000);
    Instance const narrow = cycleInstance(60);
    auto const oracle = enumerate(oracleProblem(narrow), 60);
    for (auto const& c : labellingCases())
    {
        {
            MemoryBudget const small(4 << 20);
            EXPECT_THROW(c.price(wide, nullptr), std::bad_alloc) << c.name;
            EXPECT_EQ(label_memory::inUse(), 0) << c.name;
            // Within the budget the pricer works as before.
            EXPECT_EQ(c.price(narrow, nullptr), oracle[0].best) << c.name;
        }
        EXPECT_EQ(label_memory::inUse(), 0) << c.name;
    }
}

/// A chain 0 -> 1 -> ... -> n-1 of one resource unit per edge under windows [0, n].
Instance chainInstance(unsigned n)
{
    Instance inst;
    auto& p = inst.problem;
    p.numVertices = n;
    p.source = 0;
    p.targets = {n - 1};
    OracleResource r;
    r.kind = OracleResource::Kind::WindowEdge;
    r.lower.assign(n, 0);
    r.upper.assign(n, static_cast<int>(n));
    r.vertexConsumption.assign(n, 0);
    for (unsigned v = 0; v + 1 < n; ++v)
    {
        p.edges.push_back({v, v + 1, v, 0});
        inst.costs.push_back(1.0);
        r.edgeConsumption.push_back(1);
    }
    p.resources = {r};
    inst.vertexDuals.assign(n, 0.0);
    inst.targetDuals = {static_cast<double>(n)};
    return inst;
}

TEST(PricingMemory, TheStoresOfALabellingPricerCountAgainstTheBudgetForItsLife)
{
    // Before any label, a label-setting pricer keeps four label stores, two label lists and a few
    // arrays per vertex, for as long as it lives: together more than a hundred bytes per vertex,
    // charged from initialize() on (its labels come on top) and returned when the pricer goes. A budget below them refuses
    // initialize() with the budget's error, allocating and charging nothing.
    constexpr std::int64_t leastBytesPerVertex = 100;
    for (unsigned n : {1000u, 10000u})
    {
        Instance const inst = chainInstance(n);
        auto g = buildOne(inst);
        auto st = sourceTargetsOf(inst.problem);
        GraphSupport<GraphOne> support(quietLogger(), *g, st);
        {
            PricerOne pricer = makeOnePricer(support, testPool(), false);
            pricer.initialize();
            std::int64_t const held = label_memory::inUse();
            EXPECT_GE(held, leastBytesPerVertex * n) << n << " vertices";
            priceOnce(pricer, support, inst);
            EXPECT_EQ(leastOf(pricer), std::int64_t{n - 1} * 1000000 - std::int64_t{n} * 1000000) << n << " vertices";
        }
        EXPECT_EQ(label_memory::inUse(), 0) << n << " vertices";
        {
            MemoryBudget const small(leastBytesPerVertex * n);
            PricerOne pricer = makeOnePricer(support, testPool(), false);
            EXPECT_THROW(pricer.initialize(), std::bad_alloc) << n << " vertices";
            EXPECT_EQ(label_memory::inUse(), 0) << n << " vertices";
        }
    }
}

TEST(PricingMemory, ALabellingPricerHoldsItsStoresForTheVerticesItsPathsCanPass)
{
    // Subproblems on one long graph that each span a short stretch of it: the stores, lists and join
    // lists, a few hundred bytes per vertex, are kept for the stretch only, and a few bytes for every
    // other vertex. A budget of 50 bytes per vertex of the graph holds the pricer of a stretch of
    // 50 vertices and its labels; kept for every vertex, they passed it many times over. The least
    // reduced cost is the stretch's length less the target dual, as on a chain of that stretch.
    constexpr unsigned n = 20000;
    constexpr std::int64_t bytesPerGraphVertex = 50;
    Instance const inst = chainInstance(n);
    auto g = buildOne(inst);
    for (unsigned const from : {0u, 777u, n - 51})
    {
        auto st = sourceTargetsOf(inst.problem);
        st.source = model::VertexId{from};
        st.targets = {model::VertexId{from + 50}};
        GraphSupport<GraphOne> support(quietLogger(), *g, st);
        {
            MemoryBudget const small(bytesPerGraphVertex * n);
            PricerOne pricer = makeOnePricer(support, testPool(), false);
            ASSERT_NO_THROW(pricer.initialize()) << "from " << from;
            priceOnce(pricer, support, inst);
            EXPECT_EQ(leastOf(pricer), std::int64_t{50} * 1000000 - std::int64_t{n} * 1000000) << "from " << from;
        }
        EXPECT_EQ(label_memory::inUse(), 0) << "from " << from;
    }
}

TEST(PricingMemory, TheBudgetIsAShareOfPhysicalMemory)
{
    EXPECT_GT(label_memory::limit(), std::int64_t{64} << 20);
    LabelMemoryCharge charge;
    charge.charge(1000);
    EXPECT_EQ(label_memory::inUse(), 1000);
    {
        MemoryBudget const small(1500);
        EXPECT_THROW(charge.charge(1000), std::bad_alloc);
        EXPECT_EQ(charge.charged(), 1000);  // a refused charge charges nothing
    }
    charge.release();
    EXPECT_EQ(label_memory::inUse(), 0);
}

TEST(PricingMemory, RunningOverTheBudgetNamesItsSizeAndTheVariableThatSetsIt)
{
    MemoryBudget const small(1500);
    LabelMemoryCharge charge;
    try
    {
        charge.charge(2000);
        ADD_FAILURE() << "no error over the budget";
    }
    catch (std::bad_alloc const& e)
    {
        std::string const text = e.what();
        EXPECT_NE(text.find("label memory budget of 1500 bytes"), std::string::npos) << text;
        EXPECT_NE(text.find("ZERBIN_LABEL_MEMORY_LIMIT"), std::string::npos) << text;
    }
}

/// Sets ZERBIN_LABEL_MEMORY_LIMIT for one test and unsets it (and the budget read from it) at the end.
struct LimitVariable
{
    explicit LimitVariable(char const* value) { setenv("ZERBIN_LABEL_MEMORY_LIMIT", value, 1); }
    ~LimitVariable()
    {
        unsetenv("ZERBIN_LABEL_MEMORY_LIMIT");
        label_memory::readEnvironment();
    }
};

TEST(PricingMemory, TheVariableSetsTheBudgetInBytesAndAnythingElseIsAnError)
{
    std::int64_t const machine = label_memory::limit();
    {
        LimitVariable const set("123456");
        label_memory::readEnvironment();
        EXPECT_EQ(label_memory::limit(), 123456);
    }
    EXPECT_EQ(label_memory::limit(), machine);
    // A whole number past the largest budget is named too large rather than not a whole number.
    {
        auto const largest = std::to_string(std::numeric_limits<std::int64_t>::max());
        LimitVariable const set(largest.c_str());
        label_memory::readEnvironment();
        EXPECT_EQ(label_memory::limit(), std::numeric_limits<std::int64_t>::max());
    }
    for (char const* value : {"9223372036854775808", "18446744073709551615", "99999999999999999999"})
    {
        LimitVariable const set(value);
        try
        {
            label_memory::readEnvironment();
            ADD_FAILURE() << "\"" << value << "\" accepted";
        }
        catch (std::invalid_argument const& e)
        {
            EXPECT_EQ(std::string(e.what()), std::string("The environment variable ZERBIN_LABEL_MEMORY_LIMIT is \"") +
                                                 value + "\", which is too large: the label memory budget is at "
                                                 "most 9223372036854775807 bytes");
        }
        EXPECT_EQ(label_memory::limit(), machine) << value;
    }
    for (char const* value : {"", "abc", "0", "-5", "12MB", "1e9", " 64 ", " 64", "+64", "64 "})
    {
        LimitVariable const set(value);
        try
        {
            label_memory::readEnvironment();
            ADD_FAILURE() << "\"" << value << "\" accepted";
        }
        catch (std::invalid_argument const& e)
        {
            EXPECT_EQ(std::string(e.what()), std::string("The environment variable ZERBIN_LABEL_MEMORY_LIMIT is \"") +
                                                 value + "\", which is not a positive whole number of bytes (the " +
                                                 "label memory budget)");
        }
        EXPECT_EQ(label_memory::limit(), machine) << value;
    }
}
}  // namespace

TEST(PricingTimeLimit, TheJoinOfALongPathReadsTheDeadlineEveryFewBlocks)
{
    // On a long path the join holds little work per vertex beside handing each block of vertices to
    // the pool, so counting work alone reads the deadline too rarely (a second past a limit of two
    // on a chain of 120,000 edges): it is read every few blocks as well.
    constexpr unsigned n = 20000;
    Instance const inst = chainInstance(n);
    for (bool const multiThreading : {true, false})
    {
        auto g = buildOne(inst);
        auto st = sourceTargetsOf(inst.problem);
        GraphSupport<GraphOne> support(quietLogger(), *g, st);
        PricingLimits const ahead = distantDeadline();
        support.limits = &ahead;
        PricerOne pricer = makeOnePricer(support, testPool(), multiThreading);
        pricer.initialize();
        priceOnce(pricer, support, inst);
        EXPECT_EQ(leastOf(pricer), std::int64_t{n - 1} * 1000000 - std::int64_t{n} * 1000000) << multiThreading;
        EXPECT_GE(ahead.reads(), n / (PricerOne::spliceTasks * PricerOne::spliceBlocksPerDeadlineRead))
            << multiThreading;
    }
}
