#pragma once

// An oracle for whole models, independent of the solver: every walk of every subproblem comes
// from the brute-force walk enumerator (support/BruteForce.hpp, which holds the walk rules), and the
// master problem over all of them is solved as a compact MIP with HiGHS's C API.
//
// A user graph in the enumerator's terms: a resource starts at the source's lower bound (0 for a
// global bound); crossing edge u -> v adds the edge's consumption (edge consumption) or u's
// consumption (vertex consumption), then waits up to v's lower bound, and must not exceed v's
// upper bound (the global capacity for a global bound). On a graph with resources a walk never
// enters its source nor leaves its target. Constraint vertex terms count once for every edge of the
// path that leaves the vertex; a Binary path is used at most once, and a Binary variable takes 0
// or 1 whatever its bounds.

#include "support/BruteForce.hpp"

#include "interfaces/highs_c_api.h"
#include "model/IModel.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <vector>

namespace zerbin::oracle
{
/// The walks of `sp` as the enumerator's problem.
inline test::OracleProblem walkProblem(ISubproblem const& sp)
{
    auto const& g = *sp.graph;
    std::size_t const n = g.vertices.size();
    test::OracleProblem p;
    p.numVertices = n;
    p.source = static_cast<unsigned>(toUnderlying(sp.source));
    p.targets = {static_cast<unsigned>(toUnderlying(sp.target))};
    p.targetDuals = {0};
    p.closedEnds = true;  // one meaning of a walk on every graph type
    for (std::size_t e = 0; e < g.edges.size(); ++e)
        p.edges.push_back({static_cast<unsigned>(toUnderlying(g.edges[e].source)),
                           static_cast<unsigned>(toUnderlying(g.edges[e].target)), static_cast<unsigned>(e), 0});
    for (auto const& r : g.resources)
    {
        bool const perVertex = r.boundsType == IResource::BoundsType::Vertex;
        test::OracleResource resource;
        if (r.consumptionType == IResource::ConsumptionType::Edge)
        {
            resource.kind = test::OracleResource::Kind::WindowEdge;
            resource.edgeConsumption = r.consumption;
        }
        else
        {
            resource.kind = test::OracleResource::Kind::WindowVertex;
            resource.vertexConsumption = r.consumption;
        }
        for (std::size_t v = 0; v < n; ++v)
        {
            resource.lower.push_back(perVertex ? r.lbs[v] : r.lbs[0]);
            resource.upper.push_back(perVertex ? r.ubs[v] : r.ubs[0]);
        }
        p.resources.push_back(std::move(resource));
    }
    return p;
}

/// Checks a path against its subproblem: edges of its graph, a walk of the subproblem.
inline bool isFeasiblePath(ISubproblem const& sp, std::vector<IEdge const*> const& path)
{
    auto const& g = *sp.graph;
    std::vector<unsigned> edges;
    for (auto const* e : path)
    {
        if (e->graphId != g.id || &g.edges[toUnderlying(e->id)] != e)
            return false;
        edges.push_back(static_cast<unsigned>(toUnderlying(e->id)));
    }
    return test::feasible(walkProblem(sp), edges);
}

/// Every walk of the subproblem (edge ids), at most `maxEdges` edges long.
inline std::vector<std::vector<std::size_t>> enumerateWalks(ISubproblem const& sp, std::size_t maxEdges = 12)
{
    std::vector<std::vector<std::size_t>> out;
    for (auto const& walk : test::walksTo(walkProblem(sp), maxEdges))
        out.emplace_back(walk.begin(), walk.end());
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
    {
        bool const binary = v.domain == IVariable::Domain::Binary;
        cols.push_back({v.obj, binary ? std::max(v.lb, 0.0) : v.lb, binary ? std::min(v.ub, 1.0) : v.ub,
                        v.domain != IVariable::Domain::Continuous, npos, static_cast<std::size_t>(toUnderlying(v.id)),
                        {}});
    }
    auto const& sps = model.subproblems();
    for (std::size_t s = 0; s < sps.size(); ++s)
        for (auto& walk : enumerateWalks(sps[s], maxEdges))
        {
            double cost = sps[s].obj;
            for (auto e : walk)
                cost += sps[s].graph->costs[e];
            double const upper = sps[s].domain == IVariable::Domain::Binary ? std::min(sps[s].ub, 1.0) : sps[s].ub;
            cols.push_back({cost, 0.0, std::isfinite(upper) ? upper : 1e30,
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
