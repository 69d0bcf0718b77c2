#pragma once

#include "pricing/PricingPath.hpp"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zerbin
{
/// The pricing algorithm of one graph model: finds source-to-target paths of negative reduced cost
/// on the reduced graph and leaves them in the graph support's path list. Implemented by the
/// label-setting pricer (RcsppBasicPush), the bucket pricer (Rcspp) and Dijkstra.
///
/// One pricing call: empty getPaths(); set the duals on the graph support; clearGraphSupport();
/// solve(); read getPaths(). initialize() runs once after presolve, on the reduced graph.
class RcsppInterface
{
public:
    virtual ~RcsppInterface() = default;

    /// One pricing call with the duals currently written into the graph support.
    virtual void solve() = 0;
    /// Resets the support's running cut-off to its cost limit and empties its path list.
    virtual void clearGraphSupport() = 0;
    /// The support's path list.
    [[nodiscard]] virtual std::vector<PricingPath> const& getPaths() const = 0;
    [[nodiscard]] virtual std::vector<PricingPath>& getPaths() = 0;
    /// Neighbourhood set-up; no pricer of the solver uses it.
    virtual void setupData() {}
    /// Cost of a path in the user's units, the one cost rule of every pricer: the sum of the user's
    /// edge costs as doubles (over the original edges of a contracted chain), never rounded. Only
    /// the reduced costs that pricing compares are scaled integers.
    [[nodiscard]] virtual double calculateOriginalCost(std::vector<unsigned int> const& edges) const = 0;
    /// Scaled reduced cost of a path: the edges' scaled reduced costs minus the scaled dual of the
    /// given target in the current call (pricers of a single target ignore the index).
    [[nodiscard]] virtual std::int64_t calculateReducedCost(std::vector<unsigned int> const& edges,
                                                            std::size_t targetIndex) const = 0;
    /// Builds the per-vertex state on the reduced graph; later calls do nothing.
    virtual void initialize() = 0;
    /// False only for the resource-free pricer, whose graph models may be merged.
    [[nodiscard]] virtual bool haveResources() const = 0;
    /// Whether the edges (inner ids) form a walk from the source to the target of this index that
    /// the graph model's resource rules accept, so that it may become a column. A pricer that
    /// cannot replay its rules answers false.
    [[nodiscard]] virtual bool acceptsWalk(std::vector<unsigned int> const& edges, std::size_t targetIndex) const
    {
        (void)edges;
        (void)targetIndex;
        return false;
    }
    /// Whether the closed part edges[begin, end) of a walk that acceptsWalk accepts (the walk stands
    /// at the same vertex before and after it) can be gone round again there as often as one likes
    /// with the walk still accepted: no bounded resource changes along it. False where the pricer
    /// cannot tell; the resource-free pricer, without resource rules, answers true.
    [[nodiscard]] virtual bool repeatsFreely(std::vector<unsigned int> const& edges, std::size_t begin,
                                             std::size_t end) const
    {
        (void)edges;
        (void)begin;
        (void)end;
        return false;
    }
    /// A pricing call like solve() whose paths are walks to the target of this index that are not
    /// in `excluded` (edge lists, inner ids): among the walks outside the set, the one of least
    /// reduced cost is returned whenever it is negative. False when the pricer has no such search,
    /// and then the call did nothing.
    virtual bool solveExcluding(std::vector<std::vector<unsigned int>> const& excluded, std::size_t targetIndex)
    {
        (void)excluded;
        (void)targetIndex;
        return false;
    }
};
}  // namespace zerbin
