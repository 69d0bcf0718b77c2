#pragma once

#include "concurrency/ThreadPool.hpp"
#include "instance/Instance.hpp"
#include "model/IModel.hpp"
#include "model/Logger.hpp"
#include "model/Settings.hpp"

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zerbin::instance
{
/// The instance type of one graph: P types need reduced costs that stay non-negative, N types
/// allow negative ones; then two letters per resource (bounds kind, consumption kind).
enum class GraphType : std::uint8_t
{
    P = 0,
    PGE = 1,
    NGV = 2,
    NGE = 3,
    NVV = 4,
    NVE = 5,
    NGVVE = 6,
    NVEGV = 7,
    General = 8
};

/// Chooses the instance type of a user graph from its resources, the signs of its edge costs and
/// the signs of the constraint terms on its vertices and edges, and creates that instance.
class Factory
{
public:
    Factory() = delete;

    /// A new instance of the type detectGraphType chooses for the graph, given the verdict of the
    /// sign test (hasNonNegativeEdgeCosts), which the caller runs once per graph and keeps; `pool`
    /// is handed on to the preprocessors and pricers the instance builds.
    /// `cause` is the sign test's reason for a negative verdict (negativeCostCause), told in the
    /// refusal of a resource-free graph.
    static std::unique_ptr<Instance> createInstance(Logger& logger, Settings& settings,
                                                    concurrency::ThreadPool& pool, IGraph const& graph,
                                                    bool nonNegative, std::string_view cause = {});

    /// The type of the graph given the sign test's verdict; throws std::domain_error for a
    /// resource-free graph whose reduced costs can become negative: "Graph not supported yet. ..."
    /// and, when `cause` is given, a second line "Cause: " followed by it.
    static GraphType detectGraphType(IGraph const& graph, bool nonNegative, std::string_view cause = {});
    /// The same, with the sign test run on the constraints.
    static GraphType detectGraphType(IGraph const& graph, std::deque<IConstraint> const& constraints);

    /// True when no reduced cost of the graph can become negative: no edge cost at or below -tolerance::zero
    /// and no constraint term on the graph whose dual could lower a reduced cost, each item judged by
    /// the sign of its coefficient alone (canBecomeNegative), the terms of a row on one item summed.
    static bool hasNonNegativeEdgeCosts(IGraph const& graph, std::deque<IConstraint> const& constraints);
    /// Why the sign test fails, naming the first culprit: an edge cost at or below -tolerance::zero
    /// ("edge 2 (1 -> 2) of graph 0 costs -1"), else the first row term, in the order given, whose
    /// dual can lower its item's reduced cost ("constraint 0 (>=) has the coefficient 1 on edge 3
    /// (2 -> 3) of graph 0, ..."); none when the test passes. Given only the constraints that hold
    /// terms on the graph: a model of many graphs runs the test on each graph without a pass over
    /// every constraint.
    static std::optional<std::string> negativeCostCause(IGraph const& graph,
                                                        std::vector<IConstraint const*> const& onGraph);
    /// The constraints with terms on the graph, in their order.
    static std::vector<IConstraint const*> constraintsOnGraph(IGraph const& graph,
                                                              std::deque<IConstraint> const& constraints);

    /// Kahn's algorithm: true when the graph has no directed cycle.
    static bool isDirectedAcyclicGraph(IGraph const& graph);

    /// Whether a term of this coefficient in a constraint of this sense can lower a reduced cost
    /// (Equal constraints are handled by the caller).
    static bool canBecomeNegative(double coefficient, IConstraint::Sense sense);

    static bool isGlobalBound(IResource const& r) { return r.boundsType == IResource::BoundsType::Global; }
    static bool isVertexBound(IResource const& r) { return r.boundsType == IResource::BoundsType::Vertex; }
    static bool isEdgeBound(IResource const& r) { return r.boundsType == IResource::BoundsType::Edge; }
    static bool isVertexConsumption(IResource const& r)
    {
        return r.consumptionType == IResource::ConsumptionType::Vertex;
    }
    static bool isEdgeConsumption(IResource const& r)
    {
        return r.consumptionType == IResource::ConsumptionType::Edge;
    }
    static bool isSenseGreaterEqual(IConstraint::Sense s) { return s == IConstraint::Sense::GreaterEqual; }
    static bool isSenseLessEqual(IConstraint::Sense s) { return s == IConstraint::Sense::LessEqual; }
    static bool isSenseEqual(IConstraint::Sense s) { return s == IConstraint::Sense::Equal; }
};
}  // namespace zerbin::instance
