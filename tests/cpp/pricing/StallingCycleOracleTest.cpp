// Cycles on which no resource grows: the label-setting pricer calls a pricing problem unbounded
// exactly when a walk that keeps every resource rule can run round a cycle of negative reduced cost
// as often as it likes on its way from the source to the target, and otherwise prices exactly.
// The oracle expands the graph into its explicit resource states (vertex and resource values), keeps
// the states that lie on some source-to-target walk, and looks for a negative cycle among them.

#include "PricingFixtures.hpp"

#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

using namespace zerbin;
using namespace zerbin::test;

namespace
{
constexpr std::size_t maxStates = 4000;
constexpr unsigned numSeeds = 1500;

struct StateOracle
{
    bool tooLarge = false;
    bool unbounded = false;
    std::optional<std::int64_t> best;    // least reduced cost of a walk (bounded problems)
};

/// Explicit resource states reachable from the source; among those that reach the target, a cycle
/// of negative reduced cost (Bellman-Ford by queue, a state relaxed once per state at most unless a
/// negative cycle feeds it) makes the problem unbounded; otherwise the least-cost walk is the least
/// distance of a target state.
StateOracle stateOracle(OracleProblem const& p)
{
    StateOracle result;
    unsigned const target = p.targets.at(0);
    if (!usable(p, p.source))
        return result;
    std::map<std::pair<unsigned, std::vector<std::int64_t>>, std::size_t> index;
    std::vector<std::pair<unsigned, std::vector<std::int64_t>>> states;
    std::vector<std::vector<std::pair<std::size_t, std::int64_t>>> out;
    auto stateOf = [&](unsigned v, std::vector<std::int64_t> const& values) {
        auto [it, fresh] = index.emplace(std::make_pair(v, values), states.size());
        if (fresh)
        {
            states.emplace_back(v, values);
            out.emplace_back();
        }
        return it->second;
    };
    stateOf(p.source, initialValues(p));
    for (std::size_t s = 0; s < states.size(); ++s)
    {
        if (states.size() > maxStates)
        {
            result.tooLarge = true;
            return result;
        }
        if (s > 0 && states[s].first == target)
            continue;  // a walk ends at its first arrival at the target
        for (auto const& e : p.edges)
        {
            if (e.tail != states[s].first)
                continue;
            auto values = states[s].second;
            if (!extend(p, values, e))
                continue;
            std::size_t const next = stateOf(e.head, values);
            out[s].emplace_back(next, e.reducedCost);
        }
    }
    std::size_t const n = states.size();
    std::vector<std::vector<std::size_t>> in(n);
    for (std::size_t s = 0; s < n; ++s)
        for (auto const& [t, cost] : out[s])
            in[t].push_back(s);
    std::vector<char> useful(n, 0);
    std::vector<std::size_t> stack;
    for (std::size_t s = 1; s < n; ++s)
        if (states[s].first == target)
        {
            useful[s] = 1;
            stack.push_back(s);
        }
    while (!stack.empty())
    {
        std::size_t const s = stack.back();
        stack.pop_back();
        for (std::size_t t : in[s])
            if (!useful[t])
            {
                useful[t] = 1;
                stack.push_back(t);
            }
    }
    if (!useful[0])
        return result;
    constexpr std::int64_t unreached = std::numeric_limits<std::int64_t>::max();
    std::vector<std::int64_t> dist(n, unreached);
    std::vector<std::size_t> relaxed(n, 0);
    std::vector<char> queued(n, 0);
    std::deque<std::size_t> queue{0};
    dist[0] = 0;
    queued[0] = 1;
    while (!queue.empty())
    {
        std::size_t const s = queue.front();
        queue.pop_front();
        queued[s] = 0;
        for (auto const& [t, cost] : out[s])
        {
            if (!useful[t] || dist[s] + cost >= dist[t])
                continue;
            dist[t] = dist[s] + cost;
            if (++relaxed[t] > n)
            {
                result.unbounded = true;
                return result;
            }
            if (!queued[t])
            {
                queued[t] = 1;
                queue.push_back(t);
            }
        }
    }
    for (std::size_t s = 1; s < n; ++s)
        if (useful[s] && states[s].first == target && dist[s] != unreached)
        {
            std::int64_t const reduced = dist[s] - p.targetDuals.at(0);
            if (!result.best || reduced < *result.best)
                result.best = reduced;
        }
    return result;
}

/// Whether the edges of the plain graph on which no resource grows hold a negative cycle.
bool negativeStallingCycle(OracleProblem const& p)
{
    std::vector<OracleEdge> stalling;
    for (auto const& e : p.edges)
    {
        bool grows = false;
        for (auto const& r : p.resources)
            grows |= (r.kind == OracleResource::Kind::WindowEdge ? r.edgeConsumption[e.id]
                                                                 : r.vertexConsumption[e.tail]) > 0;
        if (!grows && usable(p, e.tail) && usable(p, e.head) && !cutAtEnds(p, e))
            stalling.push_back(e);
    }
    std::vector<std::int64_t> dist(p.numVertices, 0);
    for (std::size_t pass = 0; pass <= p.numVertices; ++pass)
    {
        bool changed = false;
        for (auto const& e : stalling)
            if (dist[e.tail] + e.reducedCost < dist[e.head])
            {
                dist[e.head] = dist[e.tail] + e.reducedCost;
                changed = true;
            }
        if (!changed)
            return false;
    }
    return true;
}

/// Small graphs whose resources often consume nothing on an edge, with windows narrow enough that
/// many cycles can be reached only past a bound, and vertex duals that make many cycles negative.
Instance randomStallingInstance(std::mt19937& rng, bool oneResource)
{
    Instance inst;
    auto& p = inst.problem;
    std::size_t const n = 3 + rng() % 4;
    randomEdges(inst, rng, n, 0.3 + (rng() % 40) / 100.0, rng() % 4 == 0);
    p.source = 0;
    p.targets = {static_cast<unsigned>(1 + rng() % (n - 1))};
    std::size_t const k = oneResource ? 1 : 1 + rng() % 3;
    int const horizon = 4 + static_cast<int>(rng() % 8);
    for (std::size_t r = 0; r < k; ++r)
    {
        auto kind = static_cast<OracleResource::Kind>(rng() % (r == 0 ? 2 : 3));
        auto resource = randomResource(rng, kind, n, p.edges.size(), horizon, 0, 3, rng() % 3 == 0);
        for (auto& c : resource.edgeConsumption)
            if (rng() % 2 == 0)
                c = 0;
        for (auto& c : resource.vertexConsumption)
            if (rng() % 2 == 0)
                c = 0;
        p.resources.push_back(std::move(resource));
    }
    randomDuals(inst, rng, 10.0 + rng() % 20, 25.0);
    return inst;
}

struct Tally
{
    int unbounded = 0;
    int boundedBesideNegativeCycle = 0;
    int checked = 0;
};

template <class Pricer, class Support>
void priceAndCheck(Pricer& pricer, Support& support, Instance const& inst, std::string const& where, Tally& tally)
{
    OracleProblem const p = oracleProblem(inst);
    StateOracle const oracle = stateOracle(p);
    if (oracle.tooLarge)
        return;
    ++tally.checked;
    if (oracle.unbounded)
    {
        ++tally.unbounded;
        try
        {
            priceOnce(pricer, support, inst);
            ADD_FAILURE() << "an unbounded pricing problem priced " << where;
        }
        catch (std::domain_error const& error)
        {
            EXPECT_EQ(std::string(error.what()).rfind("Pricing is unbounded", 0), 0u) << error.what() << " " << where;
        }
        return;
    }
    if (negativeStallingCycle(p))
        ++tally.boundedBesideNegativeCycle;
    try
    {
        priceOnce(pricer, support, inst);
    }
    catch (std::exception const& error)
    {
        ADD_FAILURE() << "a bounded pricing problem refused: " << error.what() << " " << where;
        return;
    }
    std::optional<std::int64_t> found;
    for (auto const& path : pricer.getPaths())
    {
        ASSERT_TRUE(feasible(p, path.edges)) << where;
        std::int64_t const rc = reducedCost(p, path.edges);
        EXPECT_EQ(path.reducedCost, rc) << where;
        ASSERT_TRUE(oracle.best.has_value()) << where;
        EXPECT_GE(rc, *oracle.best) << where;
        if (!found || rc < *found)
            found = rc;
    }
    if (oracle.best && *oracle.best < -exactMargin)
    {
        ASSERT_TRUE(found.has_value()) << "missed a path of reduced cost " << *oracle.best << " " << where;
        EXPECT_EQ(*found, *oracle.best) << where;
    }
}

/// Draws numSeeds instances (from seed offset on) and checks two pricing calls on each against the
/// state oracle. `withPricer(inst, priceCalls)` builds a pricer of the instance and its support and
/// hands them to priceCalls.
template <class WithPricer> void matchTheStateOracle(bool oneResource, unsigned offset, WithPricer const& withPricer)
{
    Tally tally;
    for (unsigned seed = 0; seed < numSeeds; ++seed)
    {
        std::mt19937 rng(seed + offset);
        Instance inst = randomStallingInstance(rng, oneResource);
        withPricer(inst, [&](auto& pricer, auto& support) {
            // Two calls on one pricer: what one call learnt of its cycles must not leak into the next.
            for (int call = 0; call < 2; ++call)
            {
                if (call > 0)
                    randomDuals(inst, rng, 10.0 + rng() % 20, 25.0);
                priceAndCheck(pricer, support, inst,
                              "seed " + std::to_string(seed) + " call " + std::to_string(call), tally);
            }
        });
    }
    // Enough of both kinds that matter: unbounded problems, and bounded ones beside a negative cycle.
    EXPECT_GT(tally.checked, 2500);
    EXPECT_GT(tally.unbounded, 60);
    EXPECT_GT(tally.boundedBesideNegativeCycle, 100);
}
}  // namespace

class StallingCycleOracle : public ::testing::TestWithParam<bool>
{
};

TEST_P(StallingCycleOracle, SeveralResourcesMatchTheStateOracle)
{
    bool const multiThreading = GetParam();
    matchTheStateOracle(false, 71000, [multiThreading](Instance const& inst, auto const& priceCalls) {
        GeneralRules rules;
        auto g = buildGeneral(inst, rules);
        auto st = sourceTargetsOf(inst.problem);
        GraphSupport<GraphGeneral> support(quietLogger(), *g, st);
        PricerGeneral pricer(quietLogger(), testPool(), support, GeneralHard{rules.hard}, GeneralUpdate{rules.update},
                             rules.forward, rules.backward, inst.problem.resources.size(), multiThreading);
        priceCalls(pricer, support);
    });
}

TEST_P(StallingCycleOracle, OneResourceMatchesTheStateOracle)
{
    bool const multiThreading = GetParam();
    matchTheStateOracle(true, 72000, [multiThreading](Instance const& inst, auto const& priceCalls) {
        auto g = buildOne(inst);
        auto st = sourceTargetsOf(inst.problem);
        GraphSupport<GraphOne> support(quietLogger(), *g, st);
        PricerOne pricer = makeOnePricer(support, testPool(), multiThreading);
        priceCalls(pricer, support);
    });
}

INSTANTIATE_TEST_SUITE_P(MultiThreading, StallingCycleOracle, ::testing::Values(false, true),
                         [](auto const& info) { return info.param ? "Parallel" : "Sequential"; });
