// Walks of a Binary subproblem without an upper bound that go round a cycle of cost 0 as often as they
// like, each walk a new column, paid for by a master variable in the row they meet: the model is
// unbounded where the variable costs less than a walk saves, and finite where it costs more or a row
// caps it.
#include "solver/SolverTestSupport.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <unordered_map>
#include <vector>

using namespace zerbin;
using test::edge;

namespace
{
class EndlessWalks : public test::SolverTest
{
};

struct Case
{
    char const* name;
    IVariable::Domain domain;
    double variableCost;
    std::optional<double> cap;  // a row x <= cap
    bool withResource;          // a resource that the cycle does not consume
    std::optional<double> optimum;  // none: unbounded
};

/// 0 -> 1, the cycle 1 -> 2 -> 1, 1 -> 3, every edge of cost 0, walks 0 -> 3 of objective -1 each,
/// and the row flow(v0) - x <= 0: each walk leaves vertex 0 once, so k walks need x >= k.
void build(IModel& model, Case const& c)
{
    std::vector<IResource> resources;
    if (c.withResource)
        resources.emplace_back(IResource::ConsumptionType::Edge, std::vector<int>{0, 0, 0, 0},
                               IResource::BoundsType::Global, 5);
    auto& g = model.addGraph({0.0, 0.0, 0.0, 0.0}, {edge(0, 0, 1), edge(1, 1, 2), edge(2, 2, 1), edge(3, 1, 3)},
                             std::move(resources));
    model.addSubproblem(g, VertexId{0}, VertexId{3}, -1.0, 0.0, INFINITY, IVariable::Domain::Binary);
    auto& x = model.addVariable(c.variableCost, 0.0, INFINITY, c.domain);
    LinearGraphExpr walks;
    walks.vertexTerms.push_back({1.0, g.vertices[0]});
    std::unordered_map<GraphId, LinearGraphExpr> graphExprs;
    graphExprs.emplace(g.id, std::move(walks));
    model.addConstraint({{-1.0, x.id}}, {}, std::move(graphExprs), IConstraint::Sense::LessEqual, 0.0, false);
    if (c.cap)
        model.addConstraint({{1.0, x.id}}, {}, {}, IConstraint::Sense::LessEqual, *c.cap, false);
}
}  // namespace

TEST_F(EndlessWalks, PaidForByAMasterVariable)
{
    using D = IVariable::Domain;
    // Optima by hand: with x <= 3, three walks at -1 and x = 3 at 0.5 each.
    Case const cases[] = {
        {"Integer x at 0.5", D::Integer, 0.5, std::nullopt, false, std::nullopt},
        {"Continuous x at 0.5", D::Continuous, 0.5, std::nullopt, false, std::nullopt},
        {"Integer x at 0.5, a resource", D::Integer, 0.5, std::nullopt, true, std::nullopt},
        {"Continuous x at 0.5, a resource", D::Continuous, 0.5, std::nullopt, true, std::nullopt},
        {"Integer x at 2", D::Integer, 2.0, std::nullopt, false, 0.0},
        {"Continuous x at 2", D::Continuous, 2.0, std::nullopt, true, 0.0},
        {"Integer x at 0.5 capped at 3", D::Integer, 0.5, 3.0, false, -1.5},
        {"Continuous x at 0.5 capped at 3", D::Continuous, 0.5, 3.0, true, -1.5},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.name);
        IModel model;
        model.setParam("NumThreads", 1u);
        model.setParam("TimeLimit", 2u);  // the answer takes milliseconds; a walk per iteration runs to here
        build(model, c);
        bool const found = model.solve();
        if (!c.optimum)
        {
            EXPECT_FALSE(found);
            EXPECT_EQ(model.getNumSolutions(), 0u);
            continue;
        }
        ASSERT_TRUE(found);
        EXPECT_NEAR(model.getSolution(0)->cost, *c.optimum, 1e-6);
        test::expectConsistentSolutions(model);
    }
}
