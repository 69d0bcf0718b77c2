#pragma once

#include "graph/GraphInterface.hpp"
#include "graph/ModelIds.hpp"
#include "model/WalkItems.hpp"
#include "pricing/PricingLimits.hpp"
#include "pricing/PricingPath.hpp"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

namespace zerbin
{
class Logger;

/// The pricing state of one graph model between column generation and the pricing algorithm:
/// turns the master's duals into scaled reduced costs on the edges of the graph container, keeps the
/// scaled target duals, the cost limit and the running cut-off of the current pricing call, and
/// collects the paths that the pricer finds.
class GraphSupportInterface
{
public:
    /// No cost limit; initial bestCost and costLimit.
    static constexpr std::int64_t maxCost = 0x3FFFFFFFFFFFFFFF;
    /// Initial value of the completion-bound arrays: a bound that never cuts.
    static constexpr std::int64_t minCost = -0x4000000000000000;
    /// Largest magnitude of one scaled cost or dual. Path costs are sums of many of these, so the
    /// bound keeps every sum far from 64-bit overflow; larger input is refused.
    static constexpr double maxScaledMagnitude = 9007199254740992.0;  // 2^53
    /// Largest magnitude of a scaled target dual or cost limit. A target's dual (a term on the
    /// subproblem's total, its bounds, its objective) is paid once per path, never summed over
    /// edges, so it may lie far beyond maxScaledMagnitude; a larger one is clamped to this, which
    /// leaves every path whose edge sum lies within it (any path of at most 256 edges) on the same
    /// side of zero as the exact dual would, and the paths of one target in the same order.
    static constexpr double maxScaledTargetDual = 2305843009213693952.0;  // 2^61
    /// The least factor at which a pricing call's reduced costs may become pricing integers: below
    /// it, one unit in the user's terms would round to less than one pricing unit.
    static constexpr double minPricingFactor = 1.0;
    /// The most a pricing call's factor may be where its values have digits below the usual unit
    /// (2^50: a unit of 8.9e-16, below which a double's own digits end for reduced costs near 1).
    static constexpr double maxPricingFactor = 1125899906842624.0;  // 2^50
    /// How far, in units of scaleFactor, a scaled value may lie from a whole number and still count
    /// as whole (GraphSupportInterface::wholeAtUsual): a cost and a dual given in millionths differ
    /// by a double that is off by far less (12.3 - 5.678 is 6.622000000000001).
    static constexpr double wholeUnitSlack = 1.0 / 1048576.0;  // 2^-20
    /// Whether value times scaleFactor lies within wholeUnitSlack of a whole number.
    [[nodiscard]] static bool wholeAtUsual(double value) noexcept;
    /// The largest magnitude of a partial path's scaled cost that the searches carry on: a label
    /// beyond it is dropped and the container priced at the usual unit from then on
    /// (noteCostsOutOfRange). Sums of two of them and an edge stay below 2^63.
    static constexpr std::int64_t maxLabelCost = std::int64_t{1} << 61;
    /// The least number of edges that a walk may have, at the largest scaled edge reduced cost of a
    /// finer factor, before its sum could pass maxLabelCost; a graph of more records than half of it
    /// gets room for twice its records.
    static constexpr double minWalkEdgesInRange = 4096.0;
    /// The margin below zero, in scaled units, by which a path must price to be accepted where its
    /// reduced cost is summed from its edges' unrounded values: one unit at any length. A margin
    /// that grew with the path would leave a long path out while its reduced cost lies far below
    /// the cost tolerance, and a node's bound would close above the optimum by that much times the
    /// paths the subproblem may use.
    static constexpr double exactAcceptanceMargin = 1.0;

    GraphSupportInterface(Logger& logger, GraphInterface& graph, model::GraphSourceTargets& sourceTargets)
        : logger(logger), graph(graph), sourceTargets(sourceTargets)
    {
    }
    GraphSupportInterface(GraphSupportInterface const&) = delete;
    GraphSupportInterface& operator=(GraphSupportInterface const&) = delete;
    virtual ~GraphSupportInterface() = default;

    /// Writes the scaled reduced cost of every edge record (both adjacency copies):
    /// round((cost - (dual of the tail + dual of the edge)) * f), or round(-(...) * f) when
    /// costFree (phase I), with f the container's pricingFactor for this call: scaleFactor (1e6)
    /// where every value fits the pricing integers, else the power of two at which the largest one
    /// does. Missing duals count 0. Throws std::domain_error for a value that is not finite or that
    /// no factor of at least minPricingFactor brings into range.
    virtual void setDuals(std::unordered_map<model::VertexId, double> const& vertexDuals,
                          std::unordered_map<model::EdgeId, double> const& edgeDuals, bool costFree) = 0;
    /// The ends of this graph model's walks as model::markWalkItems reads them; false when the
    /// support cannot tell (every item of its container then counts as usable).
    virtual bool walkItemEnds(model::WalkItemEnds& /*ends*/) const { return false; }
    /// Marks the items of this support's graph container that walks with these ends may use
    /// (model::markWalkItems, reading `deadline`, walking many distinct ends as `marks` says),
    /// adding to marks already set; returns whether the marks are exactly the items of the walks.
    virtual bool markWalkItems(std::vector<model::WalkItemEnds> const& /*ends*/, Deadline const* /*deadline*/,
                               std::vector<char>& /*edges*/, std::vector<char>& /*vertices*/,
                               model::WalkMarks /*marks*/) const
    {
        return false;
    }
    [[nodiscard]] virtual GraphInterface const& getGraph() const = 0;
    [[nodiscard]] virtual GraphInterface& getGraph() = 0;

    /// The target duals the next setTargetDuals will take, told before the edges' reduced costs are
    /// written: the call's factor then leaves them within maxScaledTargetDual and counts them in its
    /// choice of the usual unit (pricing_detail::pricingFactorFor).
    void expectTargetDuals(std::vector<double> const& duals) noexcept;
    /// Takes over one unscaled dual per target; costLimit becomes the first largest of them (an
    /// empty vector leaves costLimit). Target duals are scaled at the factor of the container's
    /// reduced costs, so they are set after those of the same call. Throws std::domain_error for a
    /// dual that is not finite; one beyond maxScaledTargetDual once scaled is clamped to it.
    void setTargetDuals(std::vector<double>&& duals);
    /// costLimit := dual scaled at the call's factor, rounded half away from zero and clamped as a
    /// target dual is.
    void setMaxCost(double dual);
    /// Scaled dual of a target (std::out_of_range for an index past the target duals).
    [[nodiscard]] std::int64_t getTargetDual(std::size_t targetIndex) const;
    /// bestCost := costLimit (scaled again at the call's factor); the path list is emptied.
    void clear();
    /// The factor of the current call's pricing integers (the container's pricingFactor).
    [[nodiscard]] double factor() const noexcept { return graph.pricingFactor; }

    /// value * 1e6 rounded half away from zero; std::domain_error when not finite or out of range.
    [[nodiscard]] static std::int64_t scale(double value);
    /// value * factor rounded half away from zero; std::domain_error when not finite or beyond
    /// maxScaledMagnitude.
    [[nodiscard]] static std::int64_t scale(double value, double factor);
    /// value * factor rounded half away from zero and clamped to maxScaledTargetDual;
    /// std::domain_error when not finite.
    [[nodiscard]] static std::int64_t scaleTargetDual(double value, double factor);

    Logger& logger;
    GraphInterface& graph;
    model::GraphSourceTargets& sourceTargets;
    /// Running cut-off of the current call (path cost without the target dual). Atomic because the
    /// splice tasks of a pricer read and lower it concurrently.
    std::atomic<std::int64_t> bestCost{maxCost};
    /// Largest scaled target dual of the current call (clamped as target duals are).
    std::int64_t costLimit = maxCost;
    std::vector<PricingPath> paths;
    std::vector<double> targetDuals;
    /// The deadline of the solve this graph model is priced in (set by the column-generation
    /// pricer before each call); null for no deadline.
    PricingLimits const* limits = nullptr;
    /// Every edge cost is non-negative and every user row only limits flow, so only the duals of
    /// branching rows can make a cycle's reduced cost negative, and removing a cycle from a walk never
    /// raises its cost nor breaks a user row: some optimum goes round no cycle twice with the same
    /// resource values, and pricing may leave such repeats out instead of calling itself unbounded.
    bool cyclesNeverPay = false;
    /// The margin below zero, in scaled units, by which a found path must price to be accepted
    /// (pricing_detail::acceptsPath): exactAcceptanceMargin, narrowed by column generation for the
    /// round that settles a node's bound.
    double acceptanceMargin = exactAcceptanceMargin;
    /// The least reduced cost, in the user's units, of a path of the current call that priced below
    /// zero but within the margin (0 when none): what the margin left out. Atomic because the
    /// splice tasks of a pricer judge paths concurrently.
    std::atomic<double> leastWithinMargin{0.0};
    void noteWithinMargin(double value) noexcept
    {
        double current = leastWithinMargin.load(std::memory_order_relaxed);
        while (value < current
               && !leastWithinMargin.compare_exchange_weak(current, value, std::memory_order_relaxed))
        {
        }
    }
    /// A search dropped a partial path whose scaled cost passed maxLabelCost: the call may have
    /// missed paths by any amount, so it notes an unbounded left-out reach (column generation prices
    /// again before it takes a bound), and the container is priced at the usual unit from now on.
    void noteCostsOutOfRange() noexcept;
    /// Whether a partial path's scaled cost lies beyond maxLabelCost.
    [[nodiscard]] static bool outOfRange(std::int64_t cost) noexcept
    {
        return cost > maxLabelCost || cost < -maxLabelCost;
    }
    /// The largest magnitude of the expected target duals, and whether each of them times
    /// scaleFactor is a whole number (expectTargetDuals).
    double largestExpectedTargetDual = 0.0;
    bool expectedTargetDualsWhole = true;

private:
    /// The cost limit in the user's units, once one is set: clear() scales it at the call's factor.
    std::optional<double> costLimitValue_;
};
}  // namespace zerbin
