// Presolve's constraint rewriting: constraints are moved onto the merged graph models and the
// reduced graphs, like terms summed, and constraints left empty and satisfied by 0 dropped.
#include "solver/NetworkSolver.hpp"

#include "concurrency/FanOut.hpp"
#include "graph/GraphInterface.hpp"
#include "model/ConstraintConversion.hpp"
#include "model/ConstraintDense.hpp"
#include "model/ConstraintSparse.hpp"
#include "model/LikeTerms.hpp"
#include "model/Tolerances.hpp"
#include "preprocessing/GraphMapperInterface.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <stdexcept>
#include <vector>

namespace zerbin
{
void NetworkSolver::updateGraphExprTerms(model::LinearGraphExpr& expr, GraphMapperInterface const& mapper)
{
    // Several outer items may land on one inner edge (the edges and vertices of a contracted chain):
    // their terms are like terms there.
    std::map<std::uint32_t, model::LikeTermSum> onEdges;
    std::size_t kept = 0;
    for (std::size_t k = 0; k < expr.vertexTerms.size(); ++k)
    {
        auto term = expr.vertexTerms[k];
        if (auto inner = mapper.vertexOuterToInnerId(term.second))
        {
            term.second = *inner;
            expr.vertexTerms[kept++] = term;
        }
        else if (auto edge = mapper.vertexOuterToEdgeInnerId(term.second))
            onEdges[static_cast<std::uint32_t>(*edge)].add(term.first);
    }
    expr.vertexTerms.resize(kept);
    for (auto const& term : expr.edgeTerms)
        if (auto inner = mapper.edgeOuterToInnerId(term.second))
            onEdges[static_cast<std::uint32_t>(*inner)].add(term.first);
    expr.edgeTerms.clear();
    for (auto const& [edge, sum] : onEdges)
        expr.edgeTerms.emplace_back(sum.value(), static_cast<model::EdgeId>(edge));
}

namespace
{
bool hasGraphExpr(model::ConstraintSparse const& c, std::size_t i)
{
    return c.graphExprs.count(static_cast<model::GraphId>(i)) != 0;
}
bool hasGraphExpr(model::ConstraintDense const& c, std::size_t i) { return i < c.graphExprs.size(); }

model::LinearGraphExpr& graphExprAt(model::ConstraintSparse& c, std::size_t i)
{
    return c.graphExprs.at(static_cast<model::GraphId>(i));
}
model::LinearGraphExpr& graphExprAt(model::ConstraintDense& c, std::size_t i) { return c.graphExprs[i]; }

/// The graphs below `count` that the constraint holds an entry for, ascending.
std::vector<std::size_t> heldGraphs(model::ConstraintSparse const& c, std::size_t count)
{
    std::vector<std::size_t> held;
    held.reserve(c.graphExprs.size());
    for (auto const& entry : c.graphExprs)
        if (static_cast<std::size_t>(entry.first) < count)
            held.push_back(static_cast<std::size_t>(entry.first));
    std::sort(held.begin(), held.end());
    return held;
}
std::vector<std::size_t> heldGraphs(model::ConstraintDense const& c, std::size_t count)
{
    std::vector<std::size_t> held(std::min(c.graphExprs.size(), count));
    for (std::size_t i = 0; i < held.size(); ++i)
        held[i] = i;
    return held;
}

bool hasNoGraphTerms(model::ConstraintSparse const& c)
{
    for (auto const& [id, expr] : c.graphExprs)
        if (!expr.vertexTerms.empty() || !expr.edgeTerms.empty())
            return false;
    return true;
}
bool hasNoGraphTerms(model::ConstraintDense const& c)
{
    for (auto const& expr : c.graphExprs)
        if (!expr.vertexTerms.empty() || !expr.edgeTerms.empty())
            return false;
    return true;
}

/// A constraint left without any term reads 0 (sense) rhs: it can go only when 0 satisfies it.
/// One that 0 violates stays as an empty row, so the model is reported infeasible.
template <class C> bool isDroppable(C const& c)
{
    if (!c.masterExpr.empty() || !c.subproblemExpr.empty() || !hasNoGraphTerms(c))
        return false;
    switch (c.sense)
    {
    case model::Constraint::Sense::GreaterEqual: return c.rhs <= tolerance::zero;
    case model::Constraint::Sense::LessEqual: return c.rhs >= -tolerance::zero;
    case model::Constraint::Sense::Equal: return std::abs(c.rhs) <= tolerance::zero;
    }
    return false;
}
}  // namespace

template <class Constraint>
void NetworkSolver::updateConstraintTask(Constraint& c, std::vector<std::int32_t> const& graphIdTable,
                                         std::vector<GraphMapperInterface const*> const& mappers,
                                         std::size_t numGraphs) const
{
    // On the row's own scale first: whether a constraint emptied by the reduction may go is then
    // decided the same way whatever scale it was written in. The row as written goes through the
    // same reduction beside it, for the solution check.
    std::shared_ptr<Constraint> written;
    if (model::rowScaleOf(c) != 1.0)
        written = std::make_shared<Constraint>(c);
    model::normaliseRow(c);
    reduceConstraintTerms(c, graphIdTable, mappers, numGraphs);
    if (written)
    {
        reduceConstraintTerms(*written, graphIdTable, mappers, numGraphs);
        c.written = std::move(written);
    }
}

template <class Constraint>
void NetworkSolver::reduceConstraintTerms(Constraint& c, std::vector<std::int32_t> const& graphIdTable,
                                          std::vector<GraphMapperInterface const*> const& mappers,
                                          std::size_t numGraphs) const
{
    auto const& models = networkModel->graphModels;

    // A. Subproblem terms onto the inner graph models. Without merging the ids stay and only the
    // entries of disabled graph models go.
    if (!graphModelMapper.collapsed)
    {
        std::erase_if(c.subproblemExpr, [&](auto const& entry) {
            return models[static_cast<std::size_t>(entry.first)].graph == nullptr;
        });
    }
    else
    {
        // An inner id is never larger than the outer ids it stands for, so storing under it never
        // overwrites an outer entry still to be read. Only the inner graph models of the
        // constraint's own entries are visited, in ascending order.
        std::vector<model::GraphModelId> inners;
        for (auto const& entry : c.subproblemExpr)
            if (auto inner = graphModelMapper.innerGraphModelId(entry.first))
                inners.push_back(*inner);
        setupVisits += c.subproblemExpr.size();
        std::sort(inners.begin(), inners.end());
        inners.erase(std::unique(inners.begin(), inners.end()), inners.end());
        for (auto const inner : inners)
        {
            auto const& gm = models[static_cast<std::size_t>(inner)];
            auto const& outerIds = graphModelMapper.innerToOuterGraphModelIds(gm.id);
            setupVisits += outerIds.size();
            if (gm.graph == nullptr)
            {
                for (auto o : outerIds)
                    c.subproblemExpr.erase(o);
                continue;
            }
            std::vector<double> coefficients;
            bool any = false;
            for (auto o : outerIds)
            {
                auto it = c.subproblemExpr.find(o);
                if (it != c.subproblemExpr.end())
                {
                    coefficients.insert(coefficients.end(), it->second.begin(), it->second.end());
                    c.subproblemExpr.erase(it);
                    any = true;
                }
                else
                    coefficients.insert(coefficients.end(), graphModelMapper.outerToInnerIds(o).size(), 0.0);
            }
            if (any)
                c.subproblemExpr[gm.id] = std::move(coefficients);
        }
    }

    // B. Graph terms onto the reduced, renumbered graphs, in ascending order of the graphs the
    // constraint holds terms on (a graph's terms move only onto a lower id, never onto one still to
    // be read).
    std::vector<std::size_t> const held = heldGraphs(c, graphIdTable.size());
    setupVisits += held.size();
    for (std::size_t const i : held)
        if (graphIdTable[i] < 0)
            c.eraseGraphExpr(static_cast<model::GraphId>(i));
    for (std::size_t const i : held)
    {
        if (graphIdTable[i] < 0)
            continue;
        auto const j = static_cast<std::size_t>(graphIdTable[i]);
        auto& expr = graphExprAt(c, i);
        if (mappers[i] != nullptr)
            updateGraphExprTerms(expr, *mappers[i]);
        if (expr.vertexTerms.empty() && expr.edgeTerms.empty())
        {
            c.eraseGraphExpr(static_cast<model::GraphId>(i));
            if (j != i && hasGraphExpr(c, j))
                c.eraseGraphExpr(static_cast<model::GraphId>(j));
        }
        else
            c.updateGraphId(static_cast<model::GraphId>(i), static_cast<model::GraphId>(j));
    }
    c.resizeGraphExpr(numGraphs);
}

void NetworkSolver::updateConstraints()
{
    auto& linear = networkModel->linearModel;
    auto& records = networkModel->graphs;

    std::vector<std::int32_t> graphIdTable(records.size(), -1);
    std::size_t numGraphs = 0;
    for (std::size_t i = 0; i < records.size(); ++i)
        if (records[i].graph)
            graphIdTable[i] = static_cast<std::int32_t>(numGraphs++);

    // The terms on a graph follow the mapper of the first enabled graph model on it, in vector
    // order; graphs of resource-free models keep the user's ids.
    std::vector<GraphMapperInterface const*> mappers(records.size(), nullptr);
    for (auto const& gm : networkModel->graphModels)
    {
        if (gm.graph == nullptr || !gm.graphMapper)
            continue;
        auto const i = static_cast<std::size_t>(gm.graph->graphId);
        if (mappers[i] == nullptr)
            mappers[i] = gm.graphMapper.get();
    }

    std::size_t const numSparse = linear.sparseConstraints.size();
    std::size_t const numDense = linear.denseConstraints.size();
    concurrency::forEachOnPool(pool2, numSparse + numDense, [&](std::size_t k) {
        if (k < numSparse)
            updateConstraintTask(linear.sparseConstraints[k], graphIdTable, mappers, numGraphs);
        else
            updateConstraintTask(linear.denseConstraints[k - numSparse], graphIdTable, mappers, numGraphs);
    });

    for (std::size_t i = 0; i < records.size(); ++i)
        if (records[i].graph)
            records[i].graph->graphId = static_cast<model::GraphId>(graphIdTable[i]);
    std::erase_if(records, [](model::GraphData const& record) { return !record.graph; });

    std::erase_if(linear.sparseConstraints, [](auto const& c) { return isDroppable(c); });
    std::erase_if(linear.denseConstraints, [](auto const& c) { return isDroppable(c); });
}

}  // namespace zerbin
