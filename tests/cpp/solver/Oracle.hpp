#pragma once

// An oracle for whole models, independent of the solver: every resource-feasible source-to-target
// walk of every subproblem is enumerated by depth-first search, and the master problem over all of
// them is solved as a compact MIP with HiGHS's C API.
//
// Resource semantics (the user's view): a resource value starts at the source's lower bound
// (0 for a global bound); crossing edge u -> v adds the edge's consumption (edge consumption) or
// u's consumption (vertex consumption), then waits up to v's lower bound, and must not exceed v's
// upper bound (the global capacity for a global bound). Constraint vertex terms count once for
// every edge of the path that leaves the vertex.

#include "interfaces/highs_c_api.h"
#include "model/IModel.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <vector>

namespace zerbin::oracle
{
inline int lowerAt(IResource const& r, std::size_t v)
{
    return r.boundsType == IResource::BoundsType::Vertex ? r.lbs[v] : r.lbs[0];
}
inline int upperAt(IResource const& r, std::size_t v)
{
    return r.boundsType == IResource::BoundsType::Vertex ? r.ubs[v] : r.ubs[0];
}

/// Resource values after following `edges` from `source`, or nullopt when a bound is broken.
inline std::optional<std::vector<long>> walkResources(IGraph const& g, std::size_t source,
                                                      std::vector<std::size_t> const& edges)
{
    std::vector<long> value;
    for (auto const& r : g.resources)
    {
        long const start = lowerAt(r, source);
        if (start > upperAt(r, source))
            return std::nullopt;
        value.push_back(start);
    }
    for (auto e : edges)
    {
        auto const u = static_cast<std::size_t>(g.edges[e].source);
        auto const w = static_cast<std::size_t>(g.edges[e].target);
        for (std::size_t k = 0; k < g.resources.size(); ++k)
        {
            auto const& r = g.resources[k];
            long const c = r.consumptionType == IResource::ConsumptionType::Edge ? r.consumption[e] : r.consumption[u];
            long const next = std::max<long>(lowerAt(r, w), value[k] + c);
            if (next > upperAt(r, w))
                return std::nullopt;
            value[k] = next;
        }
    }
    return value;
}

/// Checks a path against its subproblem: it starts at the source, ends at the target, consecutive
/// edges meet and every resource bound holds.
inline bool isFeasiblePath(ISubproblem const& sp, std::vector<IEdge const*> const& path)
{
    if (path.empty())
        return false;
    auto const& g = *sp.graph;
    std::vector<std::size_t> edges;
    VertexId at = sp.source;
    for (auto const* e : path)
    {
        if (e->graphId != g.id || &g.edges[toUnderlying(e->id)] != e || e->source != at)
            return false;
        at = e->target;
        edges.push_back(toUnderlying(e->id));
    }
    return at == sp.target && walkResources(g, toUnderlying(sp.source), edges).has_value();
}

/// Every resource-feasible walk from the subproblem's source to its target (edge ids), at most
/// `maxEdges` edges long; a walk stops when it reaches the target.
inline std::vector<std::vector<std::size_t>> enumerateWalks(ISubproblem const& sp, std::size_t maxEdges = 12)
{
    auto const& g = *sp.graph;
    std::vector<std::vector<std::size_t>> out;
    std::vector<std::vector<std::size_t>> outEdges(g.vertices.size());
    for (std::size_t e = 0; e < g.edges.size(); ++e)
        outEdges[toUnderlying(g.edges[e].source)].push_back(e);
    std::vector<std::size_t> current;
    auto const target = toUnderlying(sp.target);
    auto dfs = [&](auto&& self, std::size_t v) -> void {
        if (!current.empty() && v == target)
        {
            out.push_back(current);
            return;
        }
        if (current.size() == maxEdges)
            return;
        for (auto e : outEdges[v])
        {
            current.push_back(e);
            if (walkResources(g, toUnderlying(sp.source), current))
                self(self, toUnderlying(g.edges[e].target));
            current.pop_back();
        }
    };
    dfs(dfs, toUnderlying(sp.source));
    return out;
}

/// Minimum of a MIP given row by row (start, index, value per row), solved by HiGHS; nullopt
/// unless HiGHS reports it optimal.
inline std::optional<double> solveRowwiseMip(std::vector<double> const& cost, std::vector<double> const& lower,
                                             std::vector<double> const& upper, std::vector<HighsInt> const& integrality,
                                             std::vector<double> const& rowLower, std::vector<double> const& rowUpper,
                                             std::vector<HighsInt> const& start, std::vector<HighsInt> const& index,
                                             std::vector<double> const& value)
{
    void* h = Highs_create();
    Highs_setBoolOptionValue(h, "output_flag", 0);
    Highs_passMip(h, static_cast<HighsInt>(cost.size()), static_cast<HighsInt>(rowLower.size()),
                  static_cast<HighsInt>(index.size()), kHighsMatrixFormatRowwise, kHighsObjSenseMinimize, 0.0,
                  cost.data(), lower.data(), upper.data(), rowLower.data(), rowUpper.data(), start.data(),
                  index.data(), value.data(), integrality.data());
    Highs_run(h);
    HighsInt const status = Highs_getModelStatus(h);
    double const objective = Highs_getObjectiveValue(h);
    Highs_destroy(h);
    if (status != kHighsModelStatusOptimal)
        return std::nullopt;
    return objective;
}

/// The optimum of the model over all enumerated walks, or nullopt when the MIP is infeasible.
inline std::optional<double> solveModel(IModel const& model, std::size_t maxEdges = 12)
{
    struct Col
    {
        double cost, lower, upper;
        bool integer;
        std::size_t subproblem;  // or npos for a master variable
        std::size_t variable;
        std::vector<std::size_t> edges;
    };
    constexpr std::size_t npos = static_cast<std::size_t>(-1);
    std::vector<Col> cols;
    for (auto const& v : model.variables())
        cols.push_back({v.obj, v.lb, v.ub, v.domain != IVariable::Domain::Continuous, npos,
                        static_cast<std::size_t>(toUnderlying(v.id)), {}});
    auto const& sps = model.subproblems();
    for (std::size_t s = 0; s < sps.size(); ++s)
        for (auto& walk : enumerateWalks(sps[s], maxEdges))
        {
            double cost = sps[s].obj;
            for (auto e : walk)
                cost += sps[s].graph->costs[e];
            cols.push_back({cost, 0.0, std::isfinite(sps[s].ub) ? sps[s].ub : 1e30,
                            sps[s].domain != IVariable::Domain::Continuous, s, npos, std::move(walk)});
        }

    // Rows: one per constraint, then one convexity row per subproblem.
    std::vector<double> rowLower, rowUpper;
    std::vector<std::map<std::size_t, double>> rows;
    for (auto const& c : model.constraints())
    {
        std::map<std::size_t, double> row;
        for (std::size_t j = 0; j < cols.size(); ++j)
        {
            double a = 0.0;
            auto const& col = cols[j];
            if (col.subproblem == npos)
            {
                for (auto const& t : c.masterExpr)
                    if (static_cast<std::size_t>(toUnderlying(t.item)) == col.variable)
                        a += t.coeff;
            }
            else
            {
                auto const& sp = sps[col.subproblem];
                for (auto const& t : c.subproblemExpr)
                    if (static_cast<std::size_t>(toUnderlying(t.item)) == col.subproblem)
                        a += t.coeff;
                auto it = c.graphExprs.find(sp.graph->id);
                if (it != c.graphExprs.end())
                    for (auto e : col.edges)
                    {
                        auto const& edge = sp.graph->edges[e];
                        for (auto const& t : it->second.edgeTerms)
                            if (t.item.id == edge.id)
                                a += t.coeff;
                        for (auto const& t : it->second.vertexTerms)
                            if (t.item.id == edge.source)
                                a += t.coeff;
                    }
            }
            if (a != 0.0)
                row[j] = a;
        }
        rows.push_back(std::move(row));
        switch (c.sense)
        {
        case IConstraint::Sense::GreaterEqual: rowLower.push_back(c.rhs); rowUpper.push_back(1e30); break;
        case IConstraint::Sense::LessEqual: rowLower.push_back(-1e30); rowUpper.push_back(c.rhs); break;
        case IConstraint::Sense::Equal: rowLower.push_back(c.rhs); rowUpper.push_back(c.rhs); break;
        }
    }
    for (std::size_t s = 0; s < sps.size(); ++s)
    {
        std::map<std::size_t, double> row;
        for (std::size_t j = 0; j < cols.size(); ++j)
            if (cols[j].subproblem == s)
                row[j] = 1.0;
        rows.push_back(std::move(row));
        rowLower.push_back(sps[s].lb);
        rowUpper.push_back(std::isfinite(sps[s].ub) ? sps[s].ub : 1e30);
    }

    std::vector<double> cost, lower, upper;
    std::vector<HighsInt> integrality, start, index;
    std::vector<double> value;
    for (auto const& col : cols)
    {
        cost.push_back(col.cost);
        lower.push_back(std::isfinite(col.lower) ? col.lower : -1e30);
        upper.push_back(std::isfinite(col.upper) ? col.upper : 1e30);
        integrality.push_back(col.integer ? 1 : 0);
    }
    for (auto const& row : rows)
    {
        start.push_back(static_cast<HighsInt>(index.size()));
        for (auto const& [j, a] : row)
        {
            index.push_back(static_cast<HighsInt>(j));
            value.push_back(a);
        }
    }
    return solveRowwiseMip(cost, lower, upper, integrality, rowLower, rowUpper, start, index, value);
}
}  // namespace zerbin::oracle
