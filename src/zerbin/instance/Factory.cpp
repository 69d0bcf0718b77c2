#include "instance/Factory.hpp"

#include "instance/General.hpp"
#include "instance/NGE.hpp"
#include "instance/NGV.hpp"
#include "instance/NGVVE.hpp"
#include "instance/NVE.hpp"
#include "instance/NVEGV.hpp"
#include "instance/NVV.hpp"
#include "instance/P.hpp"
#include "instance/PGE.hpp"
#include "bnp/Numeric.hpp"
#include "model/LikeTerms.hpp"
#include "model/Tolerances.hpp"

#include <algorithm>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace zerbin::instance
{
bool Factory::canBecomeNegative(double coefficient, IConstraint::Sense sense)
{
    // The dual of an at-least row is non-negative and that of an at-most row non-positive, so the
    // sign of the coefficient alone decides, whatever its size: a positive term of 1e-9 beside one
    // of 1 in an at-least row still rewards its vertex or edge, and a positive term of an at-most
    // row never does. A zero coefficient counts with the negative ones.
    if (coefficient > 0.0)
        return isSenseGreaterEqual(sense);
    return isSenseLessEqual(sense);
}

namespace
{
std::string itemText(IVertex const& vertex) { return "vertex " + std::to_string(static_cast<std::uint32_t>(vertex.id)); }

std::string itemText(IEdge const& edge)
{
    return "edge " + std::to_string(static_cast<std::uint32_t>(edge.id)) + " (" +
           std::to_string(static_cast<std::uint32_t>(edge.source)) + " -> " +
           std::to_string(static_cast<std::uint32_t>(edge.target)) + ")";
}

char const* senseText(IConstraint::Sense sense)
{
    if (Factory::isSenseGreaterEqual(sense))
        return ">=";
    return Factory::isSenseLessEqual(sense) ? "<=" : "==";
}

/// The first term of the row on this graph whose dual can lower its item's reduced cost, told as
/// the cause; none when no term can.
template <class Term>
std::optional<std::string> rewardingTerm(std::vector<Term> const& terms, IConstraint const& constraint,
                                         std::string const& graphText)
{
    // A row reads as the sum of its terms on each item, however often it names the item.
    std::vector<Term> merged = terms;
    model::mergeLikeTerms(merged);
    for (auto const& term : merged)
        if (Factory::canBecomeNegative(term.coeff, constraint.sense))
            return "constraint " + std::to_string(static_cast<std::uint32_t>(constraint.id)) + " (" +
                   senseText(constraint.sense) + ") has the coefficient " + numeric::formatDoubleStr(term.coeff) +
                   " on " + itemText(term.item) + " of " + graphText + ", so its dual can make that " +
                   (std::is_same_v<Term, ITerm<IEdge>> ? "edge's" : "vertex's") + " reduced cost negative";
    return std::nullopt;
}
}  // namespace

bool Factory::hasNonNegativeEdgeCosts(IGraph const& graph, std::deque<IConstraint> const& constraints)
{
    return !negativeCostCause(graph, constraintsOnGraph(graph, constraints));
}

std::vector<IConstraint const*> Factory::constraintsOnGraph(IGraph const& graph,
                                                            std::deque<IConstraint> const& constraints)
{
    std::vector<IConstraint const*> onGraph;
    for (auto const& constraint : constraints)
        if (constraint.graphExprs.count(graph.id) != 0)
            onGraph.push_back(&constraint);
    return onGraph;
}

std::optional<std::string> Factory::negativeCostCause(IGraph const& graph,
                                                      std::vector<IConstraint const*> const& onGraph)
{
    std::string const graphText = "graph " + std::to_string(static_cast<std::uint32_t>(graph.id));
    for (std::size_t e = 0; e < graph.costs.size(); ++e)
        if (graph.costs[e] <= -tolerance::zero)
        {
            std::string const edge = e < graph.edges.size() ? itemText(graph.edges[e]) : "edge " + std::to_string(e);
            return edge + " of " + graphText + " costs " + numeric::formatDoubleStr(graph.costs[e]);
        }

    for (IConstraint const* constraint : onGraph)
    {
        auto it = constraint->graphExprs.find(graph.id);
        if (it == constraint->graphExprs.end())
            continue;
        auto const& expr = it->second;
        if (isSenseEqual(constraint->sense))
        {
            // The dual of an equality has either sign.
            std::string const id = std::to_string(static_cast<std::uint32_t>(constraint->id));
            if (!expr.vertexTerms.empty())
                return "constraint " + id + " is an equality (==) on " + itemText(expr.vertexTerms.front().item) +
                       " of " + graphText + ", so its dual, of either sign, can make that vertex's reduced cost "
                       "negative";
            if (!expr.edgeTerms.empty())
                return "constraint " + id + " is an equality (==) on " + itemText(expr.edgeTerms.front().item) +
                       " of " + graphText + ", so its dual, of either sign, can make that edge's reduced cost "
                       "negative";
            continue;
        }
        // Judged on the row's sum per item, so a row names the same row however its terms are
        // listed (the expression operators sum like terms before the row is stored).
        if (auto cause = rewardingTerm(expr.vertexTerms, *constraint, graphText))
            return cause;
        if (auto cause = rewardingTerm(expr.edgeTerms, *constraint, graphText))
            return cause;
    }
    return std::nullopt;
}

bool Factory::isDirectedAcyclicGraph(IGraph const& graph)
{
    std::size_t const n = graph.vertices.size();
    std::vector<std::uint32_t> inDegree(n, 0);
    std::vector<std::vector<std::uint32_t>> successors(n);
    for (auto const& edge : graph.edges)
    {
        auto const s = static_cast<std::uint32_t>(edge.source);
        auto const t = static_cast<std::uint32_t>(edge.target);
        ++inDegree[t];
        successors[s].push_back(t);
    }
    std::vector<std::uint32_t> stack;
    for (std::uint32_t v = 0; v < n; ++v)
        if (inDegree[v] == 0)
            stack.push_back(v);
    std::size_t ordered = 0;
    while (!stack.empty())
    {
        auto const v = stack.back();
        stack.pop_back();
        ++ordered;
        for (auto w : successors[v])
            if (--inDegree[w] == 0)
                stack.push_back(w);
    }
    return ordered == n;
}

GraphType Factory::detectGraphType(IGraph const& graph, std::deque<IConstraint> const& constraints)
{
    auto const cause = negativeCostCause(graph, constraintsOnGraph(graph, constraints));
    return detectGraphType(graph, !cause, cause.value_or(std::string()));
}

GraphType Factory::detectGraphType(IGraph const& graph, bool nonNegative, std::string_view cause)
{
    auto const& resources = graph.resources;
    std::size_t const n = resources.size();

    if (nonNegative && n == 0)
        return GraphType::P;
    if (nonNegative && n == 1 && isGlobalBound(resources[0]) && isEdgeConsumption(resources[0]))
        return GraphType::PGE;
    if (n == 0)
    {
        // Without a resource nothing bounds a walk: where costs or rows can make a reduced cost
        // negative, a negative cycle would pay off without end, and simple paths need not hold an
        // optimum any more.
        // The first line is the refusal as it has always read; the next one names the cost or the
        // row term of this model that makes a reduced cost negative.
        std::string text = isDirectedAcyclicGraph(graph)
                               ? "Graph not supported yet. Detected DAG with possible negative cost edges in graph. "
                                 "Please provide a resource contraint."
                               : "Graph not supported yet. Possible negative cost-cycles in graph. Please provide a "
                                 "resource contraint.";
        if (!cause.empty())
            text += "\nCause: " + std::string(cause) + ".";
        throw std::domain_error(text);
    }

    auto const& r0 = resources[0];
    if (isGlobalBound(r0))
    {
        if (isVertexConsumption(r0))
        {
            if (n == 1)
                return GraphType::NGV;
            if (n == 2 && isVertexBound(resources[1]) && isEdgeConsumption(resources[1]))
                return GraphType::NGVVE;
            return GraphType::General;
        }
        return n == 1 ? GraphType::NGE : GraphType::General;
    }
    if (isVertexBound(r0))
    {
        if (isVertexConsumption(r0))
            return n == 1 ? GraphType::NVV : GraphType::General;
        if (n == 1)
            return GraphType::NVE;
        if (n == 2 && isGlobalBound(resources[1]) && isVertexConsumption(resources[1]))
            return GraphType::NVEGV;
        return GraphType::General;
    }
    return GraphType::General;
}

std::unique_ptr<Instance> Factory::createInstance(Logger& logger, Settings& settings, concurrency::ThreadPool& pool,
                                                  IGraph const& graph, bool nonNegative, std::string_view cause)
{
    GraphType const code = detectGraphType(graph, nonNegative, cause);
    bool const multithreading = settings.Pricer_MultiThreading;
    switch (code)
    {
    case GraphType::P: return std::make_unique<P>(logger, settings, pool, multithreading);
    case GraphType::PGE: return std::make_unique<PGE>(logger, settings, pool, multithreading);
    case GraphType::NGV: return std::make_unique<NGV>(logger, settings, pool, multithreading);
    case GraphType::NGE: return std::make_unique<NGE>(logger, settings, pool, multithreading);
    case GraphType::NVV: return std::make_unique<NVV>(logger, settings, pool, multithreading);
    case GraphType::NVE: return std::make_unique<NVE>(logger, settings, pool, multithreading);
    case GraphType::NGVVE: return std::make_unique<NGVVE>(logger, settings, pool, multithreading);
    case GraphType::NVEGV: return std::make_unique<NVEGV>(logger, settings, pool, multithreading);
    case GraphType::General: return std::make_unique<General>(logger, settings, pool, multithreading);
    }
    throw std::logic_error("Graph type not supported");
}
}  // namespace zerbin::instance
