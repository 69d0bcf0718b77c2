#include "solver/ModelCheck.hpp"

#include "bnp/Numeric.hpp"
#include "graph/GraphInterface.hpp"
#include "model/ColumnScale.hpp"
#include "model/ConstraintConversion.hpp"
#include "model/Tolerances.hpp"
#include "pricing/GraphSupportInterface.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace zerbin
{
namespace
{
[[noreturn]] void fail(std::string const& text) { throw std::invalid_argument(text); }

std::string num(auto id) { return std::to_string(static_cast<std::uint64_t>(id)); }

void checkFinite(double value, std::string const& what)
{
    if (!std::isfinite(value))
        fail(what + " must be finite");
}

/// Pricing works on costs scaled to integers of at most 53 bits; a larger cost would stop the
/// solve in the middle of pricing, so it is refused here, with every other bad input.
constexpr double largestEdgeCost =
    GraphSupportInterface::maxScaledMagnitude / static_cast<double>(GraphInterface::scaleFactor);

void checkEdgeCost(double value, std::string const& what)
{
    checkFinite(value, what);
    if (std::fabs(value) > largestEdgeCost)
        fail(what + " is " + numeric::formatDoubleStr(value) + ", beyond the " + numeric::formatDoubleStr(largestEdgeCost) +
             " in magnitude that pricing can represent");
}

std::string show(double value) { return numeric::formatDoubleStr(value); }

/// The LP takes a cost of lpInfinite or more in magnitude for infinite.
void checkObjective(double value, std::string const& what)
{
    checkFinite(value, what);
    if (std::fabs(value) >= tolerance::lpInfinite)
        fail(what + " is " + show(value) + ", which the LP takes for infinite (" + show(tolerance::lpInfinite) +
             " or more in magnitude)");
}

/// Bounds may be infinite on their own side (an open bound; the LP takes lpInfinite and more for
/// that) but never NaN or infinite on the wrong side.
void checkBounds(double lb, double ub, std::string const& what)
{
    if (std::isnan(lb) || std::isnan(ub))
        fail(what + " has a NaN bound");
    if (lb == INFINITY || ub == -INFINITY)
        fail(what + " has an infinite bound on the wrong side");
    if (lb >= tolerance::lpInfinite)
        fail(what + " has lower bound " + show(lb) + ", which the LP takes for an infinite bound on the wrong side");
    if (ub <= -tolerance::lpInfinite)
        fail(what + " has upper bound " + show(ub) + ", which the LP takes for an infinite bound on the wrong side");
    checkBoundOrder(lb, ub, what);
}

/// The vertex range of a graph for a message: "its vertices are 0 to 4", or that it has none.
std::string vertexRange(IGraph const& graph)
{
    if (graph.vertices.empty())
        return "it has no vertices";
    return "its vertices are 0 to " + num(graph.vertices.size() - 1);
}

/// The nonzero coefficients of the constraint's row, like terms summed by the conversion that
/// builds the row: each as the LP gets it (a master variable's times its column scale) and as the
/// user wrote it.
struct RowCoefficient
{
    double lp;
    double user;
    /// Of a rescaled column, whose LP value lies in [-1, 1].
    bool rescaled;
};

std::vector<RowCoefficient> rowCoefficients(IConstraint const& c, std::vector<double> const& columnScales)
{
    std::vector<RowCoefficient> coefficients;
    auto const keep = [&coefficients](double value, double scale) {
        if (value != 0.0)
            coefficients.push_back(RowCoefficient{value * scale, value, scale != 1.0});
    };
    for (auto const& term : model::convertMasterExpr(c.masterExpr))
        keep(term.first, columnScales[static_cast<std::size_t>(term.second)]);
    for (auto const& [id, values] : model::convertSubproblemExpr(c.subproblemExpr))
        for (double const value : values)
            keep(value, 1.0);
    for (auto const& [graphId, expr] : c.graphExprs)
    {
        model::LinearGraphExpr const summed = model::convertGraphExpr(expr);
        for (auto const& term : summed.vertexTerms)
            keep(term.first, 1.0);
        for (auto const& term : summed.edgeTerms)
            keep(term.first, 1.0);
    }
    return coefficients;
}

/// Rows enter the LP with their master columns scaled (model::columnScales) and divided by
/// model::rowScale. A coefficient that is then lpDropped or less would be dropped from the LP,
/// and a right-hand side of lpInfinite or more taken for infinite: either would change the model.
/// A rescaled column's value lies in [-1, 1], so dropping its coefficient moves the row by
/// lpDropped at most, well inside the LP's feasibility tolerance: only the other coefficients
/// must stay. The right-hand side is measured against the smallest coefficient, since presolve may
/// remove every larger term before the row is rescaled.
void checkRowScale(IConstraint const& c, std::string const& what, std::vector<double> const& columnScales)
{
    auto const coefficients = rowCoefficients(c, columnScales);
    auto const byMagnitude = [](RowCoefficient a, RowCoefficient b) { return std::fabs(a.lp) < std::fabs(b.lp); };
    if (coefficients.empty())
    {
        if (std::fabs(c.rhs) >= tolerance::lpInfinite)
            fail("the right-hand side of " + what + " is " + show(c.rhs) + ", which the LP takes for infinite");
        return;
    }
    auto const [smallest, largest] = std::minmax_element(coefficients.begin(), coefficients.end(), byMagnitude);
    double const scale = model::rowScale(std::fabs(smallest->lp), std::fabs(largest->lp));
    for (auto const& coefficient : coefficients)
        if (!coefficient.rescaled && std::fabs(coefficient.lp) / scale <= tolerance::lpDropped)
            fail(what + " has coefficients " + show(largest->user) + " and " + show(coefficient.user) +
                 ", too far apart: with their magnitudes scaled evenly around 1, the smaller falls to " +
                 show(tolerance::lpDropped) + " or less, which the LP drops");
    // Only a rescaled column's coefficient can lie this far below the others without being refused
    // above; the row scaling then lifts the largest to where the LP takes it for infinite.
    if (std::fabs(largest->lp) / scale >= tolerance::lpLargeEntry)
        fail(what + " has the coefficient " + show(smallest->user) + " on a variable whose bounds are so small that "
             "it enters the LP as " + show(smallest->lp) + ", too far from the coefficient " + show(largest->user) +
             ": with their magnitudes scaled evenly around 1, the larger rises to " + show(tolerance::lpLargeEntry) +
             " or more, which the LP cannot take");
    if (std::fabs(c.rhs) >= tolerance::lpInfinite * std::fabs(smallest->lp))
        fail("the right-hand side of " + what + " is " + show(c.rhs) + ", " + show(tolerance::lpInfinite) +
             " or more times its coefficient " + show(smallest->user) + ", which the LP takes for infinite");
}

void checkResource(IGraph const& graph, IResource const& r, std::size_t index)
{
    std::string const what = "resource " + num(index) + " of graph " + num(graph.id);
    auto const consumption = static_cast<int>(r.consumptionType);
    auto const bounds = static_cast<int>(r.boundsType);
    if (consumption < 0 || consumption > 1)
        fail(what + " has an unknown consumption type");
    if (bounds < 0 || bounds > 2)
        fail(what + " has an unknown bounds type");
    std::size_t const n = graph.vertices.size();
    std::size_t const m = graph.edges.size();
    std::size_t const expected = r.consumptionType == IResource::ConsumptionType::Vertex ? n : m;
    if (r.consumption.size() != expected)
        fail(what + " needs " + num(expected) + " consumption values, got " + num(r.consumption.size()));
    switch (r.boundsType)
    {
    case IResource::BoundsType::Global:
        if (r.lbs.size() != 1 || r.ubs.size() != 1)
            fail(what + " needs exactly one global bound");
        break;
    case IResource::BoundsType::Vertex:
        if (r.lbs.size() != n || r.ubs.size() != n)
            fail(what + " needs one lower and one upper bound per vertex (" + num(n) + ")");
        break;
    case IResource::BoundsType::Edge:
        // Windows per edge are enforced by no pricing rule; solving without them would silently
        // ignore the user's limits.
        fail(what + " is bounded per edge, which is not supported; give the bounds per vertex or globally");
    }
}

void checkGraph(IGraph const& graph, std::size_t position)
{
    if (static_cast<std::size_t>(graph.id) != position)
        fail("graph " + num(position) + " carries the id " + num(graph.id));
    if (graph.costs.size() != graph.edges.size())
        fail("graph " + num(graph.id) + " has " + num(graph.costs.size()) + " costs for " +
             num(graph.edges.size()) + " edges");
    for (std::size_t e = 0; e < graph.edges.size(); ++e)
    {
        auto const& edge = graph.edges[e];
        if (static_cast<std::size_t>(edge.id) != e)
            fail("edge " + num(e) + " of graph " + num(graph.id) + " carries the id " + num(edge.id));
        checkEdgeCost(graph.costs[e], "the cost of edge " + num(e) + " of graph " + num(graph.id));
    }
    for (std::size_t k = 0; k < graph.resources.size(); ++k)
        checkResource(graph, graph.resources[k], k);
}

bool isDomain(IVariable::Domain d)
{
    auto const v = static_cast<int>(d);
    return v >= 0 && v <= 2;
}

/// The model's own graph with this id, or null when the pointer is not one of the model's graphs.
IGraph const* ownGraph(IModel const& model, IGraph const* graph)
{
    if (graph == nullptr)
        return nullptr;
    auto const id = static_cast<std::size_t>(graph->id);
    if (id >= model.graphs().size() || &model.graphs()[id] != graph)
        return nullptr;
    return graph;
}

void checkConstraint(IModel const& model, IConstraint const& c, std::size_t position,
                     std::vector<double> const& columnScales)
{
    std::string const what = "constraint " + num(position);
    auto const sense = static_cast<int>(c.sense);
    if (sense < 0 || sense > 2)
        throw std::domain_error("Unknown sense type");
    checkFinite(c.rhs, "the right-hand side of " + what);
    for (auto const& term : c.masterExpr)
    {
        checkFinite(term.coeff, "a coefficient of " + what);
        if (static_cast<std::size_t>(term.item) >= model.variables().size())
            fail(what + " refers to variable " + num(term.item) + ", which the model does not have");
    }
    for (auto const& term : c.subproblemExpr)
    {
        checkFinite(term.coeff, "a coefficient of " + what);
        if (static_cast<std::size_t>(term.item) >= model.subproblems().size())
            fail(what + " refers to subproblem " + num(term.item) + ", which the model does not have");
    }
    for (auto const& [graphId, expr] : c.graphExprs)
    {
        auto const g = static_cast<std::size_t>(graphId);
        if (g >= model.graphs().size())
            fail(what + " refers to graph " + num(graphId) + ", which the model does not have");
        auto const& graph = model.graphs()[g];
        for (auto const& term : expr.vertexTerms)
        {
            checkFinite(term.coeff, "a coefficient of " + what);
            if (term.item.graphId != graphId)
                fail(what + " files a vertex of graph " + num(term.item.graphId) + " under graph " + num(graphId));
            if (static_cast<std::size_t>(term.item.id) >= graph.vertices.size())
                fail(what + " refers to vertex " + num(term.item.id) + ", which graph " + num(graphId) +
                     " does not have");
        }
        for (auto const& term : expr.edgeTerms)
        {
            checkFinite(term.coeff, "a coefficient of " + what);
            auto const& e = term.item;
            if (e.graphId != graphId)
                fail(what + " files an edge of graph " + num(e.graphId) + " under graph " + num(graphId));
            if (static_cast<std::size_t>(e.id) >= graph.edges.size())
                fail(what + " refers to edge " + num(e.id) + ", which graph " + num(graphId) + " does not have");
            auto const& own = graph.edges[static_cast<std::size_t>(e.id)];
            if (own.source != e.source || own.target != e.target)
                fail(what + " refers to an edge " + num(e.source) + " -> " + num(e.target) +
                     " that is not edge " + num(e.id) + " of graph " + num(graphId));
        }
    }
    checkRowScale(c, what, columnScales);
}
}  // namespace

void checkBoundOrder(double lb, double ub, std::string const& what)
{
    // Crossed bounds leave no value at all: an infeasible model that nothing would name.
    if (lb > ub)
        fail(what + " has lb " + show(lb) + " above its ub " + show(ub) + "; the bounds need lb <= ub");
}

void checkSubproblemEnds(IGraph const& graph, VertexId source, VertexId target, std::string const& what)
{
    std::size_t const n = graph.vertices.size();
    if (static_cast<std::size_t>(source) >= n)
        fail(what + " starts at vertex " + num(source) + ", which graph " + num(graph.id) + " does not have (" +
             vertexRange(graph) + ")");
    if (static_cast<std::size_t>(target) >= n)
        fail(what + " ends at vertex " + num(target) + ", which graph " + num(graph.id) + " does not have (" +
             vertexRange(graph) + ")");
    // A path must leave its source: no pricer finds a closed route back to it (the labelling
    // ones lose every route to the dead-end rule), so such a subproblem could only be empty.
    if (source == target)
        fail(what + " starts and ends at vertex " + num(source) +
             ", which is not supported; split the vertex into a source and a target copy");
}

void checkModel(IModel const& model)
{
    auto const& graphs = model.graphs();
    for (std::size_t i = 0; i < graphs.size(); ++i)
        checkGraph(graphs[i], i);

    auto const& subproblems = model.subproblems();
    for (std::size_t i = 0; i < subproblems.size(); ++i)
    {
        auto const& sp = subproblems[i];
        std::string const what = "subproblem " + num(i);
        IGraph const* graph = ownGraph(model, sp.graph);
        if (graph == nullptr)
            fail(what + " lies on a graph that does not belong to this model");
        checkObjective(sp.obj, "the objective coefficient of " + what);
        checkBounds(sp.lb, sp.ub, what);
        if (!isDomain(sp.domain))
            continue;  // converted later with its own message
        checkSubproblemEnds(*graph, sp.source, sp.target, what);
    }

    auto const& variables = model.variables();
    for (std::size_t i = 0; i < variables.size(); ++i)
    {
        auto const& v = variables[i];
        if (!isDomain(v.domain))
            throw std::domain_error("Unknown domain type");
        checkObjective(v.obj, "the objective coefficient of variable " + num(i));
        checkBounds(v.lb, v.ub, "variable " + num(i));
    }

    auto const& constraints = model.constraints();
    auto const columnScales = model::columnScales(model);
    for (std::size_t j = 0; j < constraints.size(); ++j)
        checkConstraint(model, constraints[j], j, columnScales);
}
}  // namespace zerbin
