#pragma once

#include "support/FakeSupport.hpp"
#include "support/Journal.hpp"

#include "pricing/PricingPath.hpp"
#include "pricing/RcsppInterface.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace zerbin::test
{
/// Which walks a fake pricer says its rules accept (RcsppInterface::acceptsWalk).
enum class WalkReplay
{
    Listed,   // the listed paths
    AnyWalk,  // every walk of the graph from the source to the target, as the resource-free pricer
    None      // none, like a pricer that cannot replay its rules
};

/// The pricer of the tests: prices by going through a fixed list of feasible paths (edge lists with
/// their target index) and returning those whose scaled reduced cost is below minus their number of
/// edges (the acceptance rule of the pricers), so that a test model whose feasible paths come from
/// the brute-force walk enumerator or are written by hand has an independent optimum. A script, when
/// set, runs after the list in every call with the call's number and may add made-up paths or throw.
class FakePricer : public RcsppInterface
{
public:
    using Paths = std::vector<std::pair<std::size_t, std::vector<unsigned> > >;
    using Script = std::function<void(std::vector<PricingPath>& paths, unsigned call)>;

    explicit FakePricer(FakeSupport& support, Paths paths = {}, bool resources = true,
                        WalkReplay replay = WalkReplay::Listed)
        : support(support), feasible(std::move(paths)), resources(resources), replay(replay)
    {
    }
    ~FakePricer() override
    {
        if (journal != nullptr)
            journal->add("pricer");
    }

    void solve() override
    {
        unsigned const call = calls++;
        for (auto const& [target, edges] : feasible)
        {
            std::int64_t const rc = calculateReducedCost(edges, target);
            if (rc < -static_cast<std::int64_t>(edges.size()))
                support.paths.push_back(PricingPath{rc, target, edges});
        }
        if (script)
            script(support.paths, call);
    }
    void clearGraphSupport() override { support.clear(); }
    [[nodiscard]] std::vector<PricingPath> const& getPaths() const override { return support.paths; }
    [[nodiscard]] std::vector<PricingPath>& getPaths() override { return support.paths; }
    void setupData() override
    {
        if (journal != nullptr)
            journal->add("setupData");
    }
    [[nodiscard]] double calculateOriginalCost(std::vector<unsigned> const& edges) const override
    {
        std::int64_t sum = 0;
        for (auto const e : edges)
            sum += GraphSupportInterface::scale(support.fakeGraph.edges[e].cost);
        return static_cast<double>(sum) * 1e-6;
    }
    [[nodiscard]] std::int64_t calculateReducedCost(std::vector<unsigned> const& edges,
                                                    std::size_t targetIndex) const override
    {
        std::int64_t sum = 0;
        for (auto const e : edges)
            sum += support.fakeGraph.reducedCosts[e];
        return sum - support.getTargetDual(targetIndex);
    }
    void initialize() override {}
    [[nodiscard]] bool haveResources() const override { return resources; }
    [[nodiscard]] bool acceptsWalk(std::vector<unsigned> const& edges, std::size_t targetIndex) const override
    {
        switch (replay)
        {
        case WalkReplay::Listed:
            return std::find(feasible.begin(), feasible.end(), std::make_pair(targetIndex, edges)) != feasible.end();
        case WalkReplay::AnyWalk: return isWalkToTarget(edges, targetIndex);
        case WalkReplay::None: break;
        }
        return false;
    }

    FakeSupport& support;
    Paths feasible;
    bool resources;
    WalkReplay replay;
    Script script;
    /// The number of calls so far.
    unsigned calls = 0;
    /// Where "pricer" is written on destruction and "setupData" on the neighbourhood set-up, when set.
    Journal<>* journal = nullptr;

private:
    [[nodiscard]] bool isWalkToTarget(std::vector<unsigned> const& edges, std::size_t targetIndex) const
    {
        auto const& graphEdges = support.fakeGraph.edges;
        auto v = static_cast<unsigned>(support.sourceTargets.source);
        for (auto const e : edges)
        {
            if (e >= graphEdges.size() || graphEdges[e].tail != v)
                return false;
            v = graphEdges[e].head;
        }
        return !edges.empty() && v == static_cast<unsigned>(support.sourceTargets.targets.at(targetIndex));
    }
};
}  // namespace zerbin::test
