#pragma once

#include "model/IModel.hpp"
#include "solver/Oracle.hpp"
#include "support/TempDir.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace zerbin::test
{
/// Runs each test in a fresh temporary working directory, so the solve's logs/zerbin.log is its own.
class SolverTest : public InTempDir
{
};

inline IEdge edge(unsigned id, unsigned source, unsigned target)
{
    return IEdge{EdgeId{id}, VertexId{source}, VertexId{target}, GraphId{0}};
}

/// The value of every term of a constraint at a solution (vertex terms once per edge leaving the
/// vertex), compared with its right-hand side.
inline bool satisfies(IConstraint const& c, ISolution const& s, double tolerance = 1e-6)
{
    double lhs = 0.0;
    for (auto const& v : s.variables)
        for (auto const& t : c.masterExpr)
            if (t.item == v.variable->id)
                lhs += t.coeff * v.x;
    for (auto const& p : s.paths)
    {
        for (auto const& t : c.subproblemExpr)
            if (t.item == p.subproblem->id)
                lhs += t.coeff * p.x;
        auto it = c.graphExprs.find(p.subproblem->graph->id);
        if (it == c.graphExprs.end())
            continue;
        for (auto const* e : p.edges)
        {
            for (auto const& t : it->second.edgeTerms)
                if (t.item.id == e->id)
                    lhs += t.coeff * p.x;
            for (auto const& t : it->second.vertexTerms)
                if (t.item.id == e->source)
                    lhs += t.coeff * p.x;
        }
    }
    switch (c.sense)
    {
    case IConstraint::Sense::GreaterEqual: return lhs >= c.rhs - tolerance;
    case IConstraint::Sense::LessEqual: return lhs <= c.rhs + tolerance;
    case IConstraint::Sense::Equal: return std::abs(lhs - c.rhs) <= tolerance;
    }
    return false;
}

/// Every solution of the model is consistent: its paths are feasible walks of their own
/// subproblems on the user's graph, its cost is what its paths and variables cost, path counts
/// respect the subproblems' bounds, values respect integrality, and every constraint holds.
inline void expectConsistentSolutions(IModel& model)
{
    for (auto const& s : model.getSolutions())
    {
        double cost = 0.0;
        std::vector<double> perSubproblem(model.subproblems().size(), 0.0);
        for (auto const& p : s.paths)
        {
            ASSERT_NE(p.subproblem, nullptr);
            auto const id = toUnderlying(p.subproblem->id);
            ASSERT_LT(id, model.subproblems().size());
            EXPECT_EQ(&model.subproblems()[id], p.subproblem);
            EXPECT_TRUE(oracle::isFeasiblePath(*p.subproblem, p.edges)) << "infeasible path of subproblem " << id;
            double pathCost = p.subproblem->obj;
            for (auto const* e : p.edges)
                pathCost += p.subproblem->graph->costs[toUnderlying(e->id)];
            cost += pathCost * p.x;
            perSubproblem[id] += p.x;
            if (p.subproblem->domain != IVariable::Domain::Continuous)
            {
                EXPECT_NEAR(p.x, std::round(p.x), 1e-4);
            }
        }
        for (auto const& v : s.variables)
        {
            cost += v.variable->obj * v.x;
            if (v.variable->domain != IVariable::Domain::Continuous)
            {
                EXPECT_NEAR(v.x, std::round(v.x), 1e-4);
            }
        }
        EXPECT_NEAR(cost, s.cost, 1e-5 * std::max(1.0, std::abs(s.cost)));
        for (std::size_t i = 0; i < perSubproblem.size(); ++i)
        {
            EXPECT_GE(perSubproblem[i], model.subproblems()[i].lb - 1e-6) << "subproblem " << i;
            EXPECT_LE(perSubproblem[i], model.subproblems()[i].ub + 1e-6) << "subproblem " << i;
        }
        for (auto const& c : model.constraints())
            EXPECT_TRUE(satisfies(c, s)) << "constraint " << toUnderlying(c.id) << " violated";
    }
}
}  // namespace zerbin::test
