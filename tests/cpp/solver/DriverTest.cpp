/*
 * Tests the whole solve, driven either by IModel::solve or by a ZerbinSolver built on the model
 * and a logger. They cover the status lines written to the log, infeasible and graphless models,
 * the exact type and text of refusals thrown inside pool tasks, std::invalid_argument for
 * malformed input and for out-of-range parameters, the summing of repeated terms, and graphs cut
 * off by preprocessing. They also check when a graph container is shared or reduced, how merged
 * graph models map back to their subproblems, and that worker pools stop. Most models start from
 * addChain, and any answer not fixed by hand is checked against oracle::solveModel.
 */
#include "graph/GraphInterface.hpp"
#include "model/Logger.hpp"
#include "model/Timer.hpp"
#include "solver/Oracle.hpp"
#include "solver/SolverTestSupport.hpp"
#include "solver/ZerbinSolver.hpp"
#include "NetworkSolverTestAccess.hpp"
#include "ZerbinSolverTestAccess.hpp"
#include "support/ThreadPoolTestAccess.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <regex>
#include <stdexcept>
#include <string>
#include <vector>

using namespace zerbin;
using test::edge;
using CT = IResource::ConsumptionType;
using BT = IResource::BoundsType;

namespace
{
/// The chain 0 -> 1 -> 2 -> 3 plus the shortcut 0 -> 2, with one global capacity on the edges.
IGraph& addChain(IModel& model, int capacity, int consumption = 1)
{
    // Edge ids match the list positions, so edge 3 is the shortcut and edges 0 to 2 form the
    // chain.
    std::vector<IEdge> edges = {edge(0, 0, 1), edge(1, 1, 2), edge(2, 2, 3), edge(3, 0, 2)};
    std::vector<IResource> resources;
    // Every edge consumes `consumption` units against one global capacity, so with the default of
    // 1 the chain needs 3 units and the route 0 -> 2 -> 3 needs 2.
    resources.emplace_back(CT::Edge, std::vector<int>(4, consumption), BT::Global, capacity);
    // With these costs the chain costs 1 + 1 + 1 = 3 and the route over the shortcut 4 + 1 = 5, so
    // the chain wins whenever the capacity admits its 3 units.
    return model.addGraph({1.0, 1.0, 1.0, 4.0}, std::move(edges), std::move(resources));
}

// Wraps a single vertex term, coefficient times vertex v of g, in the per-graph map that
// addConstraint takes as its graph part.
std::unordered_map<GraphId, LinearGraphExpr> onVertex(IGraph const& g, unsigned v, double coefficient)
{
    LinearGraphExpr expr;
    expr.vertexTerms.push_back({coefficient, g.vertices[v]});
    std::unordered_map<GraphId, LinearGraphExpr> out;
    out.emplace(g.id, std::move(expr));
    return out;
}

template <class E> void expectThrowWithText(std::function<void()> const& f, std::string const& text)
{
    // The handler for E comes before the one for std::exception because every E used here derives
    // from it and would otherwise be reported as the wrong exception. Exceptions of other kinds
    // still escape to gtest.
    try
    {
        f();
        // Reached only when f returned normally.
        ADD_FAILURE() << "nothing thrown, expected: " << text;
    }
    catch (E const& e)
    {
        EXPECT_EQ(std::string(e.what()), text);
    }
    catch (std::exception const& e)
    {
        ADD_FAILURE() << "wrong exception: " << e.what();
    }
}
}  // namespace

// logFile(), used unqualified in the tests below, is inherited from test::SolverTest.
class Driver : public test::SolverTest
{
};

TEST_F(Driver, StatusLinesAndResult)
{
    {
        // The log is complete once the model, and with it the solve's logger, is gone.
        IModel model;
        auto& g = addChain(model, 10);
        // The subproblem's 0.5 is added to the chain's cost, which gives the objective 3.5 checked
        // below.
        model.addSubproblem(g, VertexId{0}, VertexId{3}, 0.5, 1.0, 1.0, IVariable::Domain::Binary);
        ASSERT_TRUE(model.solve());
    }
    auto const log = logFile();
    // Both times must be in seconds with exactly three decimals, on one line and in this order.
    EXPECT_TRUE(std::regex_search(log, std::regex(R"(Initialise time: \d+\.\d{3}s, Presolve time: \d+\.\d{3}s)")))
        << log;
    EXPECT_NE(log.find("Total time: "), std::string::npos);
    EXPECT_NE(log.find(", Objective value: 3.5"), std::string::npos) << log;
    // The presolve timing must be logged before the result.
    EXPECT_LT(log.find("Presolve time"), log.find("Objective value"));
}

TEST_F(Driver, InfeasibleModelPrintsInfAndReturnsFalse)
{
    {
        IModel model;
        // x may not exceed 1 but must reach at least 2, so no value satisfies both.
        auto& x = model.addVariable(1.0, 0.0, 1.0, IVariable::Domain::Integer);
        model.addConstraint({{1.0, x.id}}, {}, {}, IConstraint::Sense::GreaterEqual, 2.0, false);
        EXPECT_FALSE(model.solve());
        EXPECT_EQ(model.getNumSolutions(), 0u);
    }
    // The log is read only after the model's scope has closed, for the reason given in the first
    // test.
    EXPECT_NE(logFile().find("Objective value: inf"), std::string::npos);
}

TEST_F(Driver, ModelWithoutGraphsOrConstraints)
{
    IModel model;
    // The only variable costs -2 on [0, 3], so the minimum is x = 3 with cost -6 and no graph or
    // constraint is needed.
    model.addVariable(-2.0, 0.0, 3.0, IVariable::Domain::Integer);
    ASSERT_TRUE(model.solve());
    ASSERT_EQ(model.getNumSolutions(), 1u);
    EXPECT_NEAR(model.getSolution(0)->cost, -6.0, 1e-9);
}

TEST_F(Driver, RefusalsFromPoolTasksReachTheCallerUnchanged)
{
    {
        IModel model;
        // This graph has no resources and is acyclic, yet edge 1 costs -1.
        model.addGraph({1.0, -1.0}, {edge(0, 0, 1), edge(1, 1, 2)}, {});
        expectThrowWithText<std::domain_error>([&] { model.solve(); },
                                               "Graph not supported yet. Detected DAG with possible negative cost "
                                               "edges in graph. Please provide a resource contraint.\n"
                                               "Cause: edge 1 (1 -> 2) of graph 0 costs -1.");
    }
    {
        IModel model;
        // Adding 2 -> 0 closes the cycle 0 -> 1 -> 2 -> 0 through the same negative edge, and that
        // changes the message from the acyclic case to the cycle case.
        model.addGraph({1.0, -1.0, 1.0}, {edge(0, 0, 1), edge(1, 1, 2), edge(2, 2, 0)}, {});
        expectThrowWithText<std::domain_error>([&] { model.solve(); },
                                               "Graph not supported yet. Possible negative cost-cycles in graph. "
                                               "Please provide a resource contraint.\n"
                                               "Cause: edge 1 (1 -> 2) of graph 0 costs -1.");
    }
    {
        IModel model;
        // Edges 1 and 2 both run 3 -> 4.
        model.addGraph({1.0, 1.0, 2.0}, {edge(0, 0, 3), edge(1, 3, 4), edge(2, 3, 4)}, {});
        expectThrowWithText<std::logic_error>([&] { model.solve(); },
                                              "Multigraph not supported. Edge 3 -> 4 added twice.");
    }
    {
        // A sense outside its members is refused inside its constraint's task.
        IModel model;
        auto& x = model.addVariable(1.0, 0.0, 1.0, IVariable::Domain::Integer);
        model.addConstraint({{1.0, x.id}}, {}, {}, IConstraint::Sense::GreaterEqual, 0.0, false);
        model.addConstraint({{1.0, x.id}}, {}, {}, static_cast<IConstraint::Sense>(7), 0.0, false);
        expectThrowWithText<std::domain_error>([&] { model.solve(); }, "Unknown sense type");
    }
    {
        IModel model;
        // A domain outside the enum on a variable gives "Unknown domain type", while on a
        // subproblem it gives a logic_error with "Non-existing Domain".
        model.addVariable(1.0, 0.0, 1.0, static_cast<IVariable::Domain>(5));
        expectThrowWithText<std::domain_error>([&] { model.solve(); }, "Unknown domain type");
    }
    {
        IModel model;
        auto& g = addChain(model, 10);
        model.addSubproblem(g, VertexId{0}, VertexId{3}, 0.0, 1.0, 1.0, static_cast<IVariable::Domain>(9));
        expectThrowWithText<std::logic_error>([&] { model.solve(); }, "Non-existing Domain");
    }
}

TEST_F(Driver, BadInputIsRefusedWithInvalidArgument)
{
    // Each case builds a malformed model, optionally using a second model as the foreign one.
    struct BadCase
    {
        std::string name;
        std::function<void(IModel&, IModel&)> build;  // second model: a foreign one
    };
    double const nan = std::numeric_limits<double>::quiet_NaN();
    double const inf = std::numeric_limits<double>::infinity();
    std::vector<BadCase> const cases = {
        {"source outside the graph",
         [](IModel& m, IModel&) {
             auto& g = addChain(m, 10);
             // Vertex 7 lies past the chain's vertices 0 to 3.
             m.addSubproblem(g, VertexId{7}, VertexId{3}, 0, 0, 1, IVariable::Domain::Binary);
         }},
        {"target outside the graph",
         [](IModel& m, IModel&) {
             auto& g = addChain(m, 10);
             // The chain's last vertex is 3, so 4 is just past it.
             m.addSubproblem(g, VertexId{0}, VertexId{4}, 0, 0, 1, IVariable::Domain::Binary);
         }},
        {"graph of another model",
         [](IModel& m, IModel& other) {
             addChain(m, 10);
             auto& g = addChain(other, 10);
             // g belongs to `other`, so it is not one of m's graphs.
             m.addSubproblem(g, VertexId{0}, VertexId{3}, 0, 0, 1, IVariable::Domain::Binary);
         }},
        {"source equals target with resources",
         [](IModel& m, IModel&) {
             auto& g = addChain(m, 10);
             // Source and target are both vertex 2, on a graph that has a resource.
             m.addSubproblem(g, VertexId{2}, VertexId{2}, 0, 0, 1, IVariable::Domain::Binary);
         }},
        {"source equals target without resources",
         [](IModel& m, IModel&) {
             // The same refusal happens without resources, on the cycle 0 -> 1 -> 0.
             auto& g = m.addGraph({1.0, 1.0}, {edge(0, 0, 1), edge(1, 1, 0)}, {});
             m.addSubproblem(g, VertexId{0}, VertexId{0}, 0, 0, 1, IVariable::Domain::Binary);
         }},
        {"unknown variable",
         [](IModel& m, IModel&) { m.addConstraint({{1.0, VariableId{3}}}, {}, {}, IConstraint::Sense::LessEqual, 1, false); }},
        {"unknown subproblem",
         [](IModel& m, IModel&) {
             // The model has no subproblem, so SubproblemId 0 names nothing.
             m.addConstraint({}, {{1.0, SubproblemId{0}}}, {}, IConstraint::Sense::LessEqual, 1, false);
         }},
        {"unknown graph",
         [](IModel& m, IModel& other) {
             // m has no graph at all, so the vertex term names a graph that m does not know.
             auto& g = addChain(other, 10);
             m.addConstraint({}, {}, onVertex(g, 1, 1.0), IConstraint::Sense::LessEqual, 1, false);
         }},
        {"vertex outside the graph",
         [](IModel& m, IModel&) {
             addChain(m, 10);
             LinearGraphExpr expr;
             // Vertex 9 is outside graph 0's four vertices.
             expr.vertexTerms.push_back({1.0, IVertex{VertexId{9}, GraphId{0}}});
             std::unordered_map<GraphId, LinearGraphExpr> ge;
             ge.emplace(GraphId{0}, std::move(expr));
             m.addConstraint({}, {}, std::move(ge), IConstraint::Sense::LessEqual, 1, false);
         }},
        {"edge that is not the graph's",
         [](IModel& m, IModel&) {
             addChain(m, 10);
             LinearGraphExpr expr;
             // The chain's edge 1 runs 1 -> 2, so a term claiming edge 1 runs 0 -> 3 does not
             // match the graph.
             expr.edgeTerms.push_back({1.0, IEdge{EdgeId{1}, VertexId{0}, VertexId{3}, GraphId{0}}});
             std::unordered_map<GraphId, LinearGraphExpr> ge;
             ge.emplace(GraphId{0}, std::move(expr));
             m.addConstraint({}, {}, std::move(ge), IConstraint::Sense::LessEqual, 1, false);
         }},
        {"consumption vector too short",
         [](IModel& m, IModel&) {
             std::vector<IResource> rs;
             // One consumption value is given for two edges.
             rs.emplace_back(CT::Edge, std::vector<int>{1}, BT::Global, 3);
             m.addGraph({1.0, 1.0}, {edge(0, 0, 1), edge(1, 1, 2)}, std::move(rs));
         }},
        {"vertex bounds too short",
         [](IModel& m, IModel&) {
             std::vector<IResource> rs;
             // Bounds are given for two vertices, but the graph has three (0, 1 and 2).
             rs.emplace_back(CT::Edge, std::vector<int>{1, 1}, BT::Vertex, std::vector<int>{0, 0},
                             std::vector<int>{5, 5});
             m.addGraph({1.0, 1.0}, {edge(0, 0, 1), edge(1, 1, 2)}, std::move(rs));
         }},
        {"bounds per edge",
         [](IModel& m, IModel&) {
             std::vector<IResource> rs;
             // Per-edge bounds are refused even when the lengths match, with two edges and two
             // bounds.
             rs.emplace_back(CT::Edge, std::vector<int>{1, 1}, BT::Edge, std::vector<int>{0, 0},
                             std::vector<int>{5, 5});
             m.addGraph({1.0, 1.0}, {edge(0, 0, 1), edge(1, 1, 2)}, std::move(rs));
         }},
        {"first resource bounded per edge in a mix",
         [](IModel& m, IModel&) {
             std::vector<IResource> rs;
             // This is the same per-edge resource as the previous case, placed first in front of a
             // global one.
             rs.emplace_back(CT::Edge, std::vector<int>{1, 1}, BT::Edge, std::vector<int>{0, 0},
                             std::vector<int>{5, 5});
             rs.emplace_back(CT::Edge, std::vector<int>{1, 1}, BT::Global, 4);
             m.addGraph({1.0, 1.0}, {edge(0, 0, 1), edge(1, 1, 2)}, std::move(rs));
         }},
        {"unknown consumption type",
         [](IModel& m, IModel&) {
             std::vector<IResource> rs;
             // 4 is outside the consumption types.
             rs.emplace_back(static_cast<CT>(4), std::vector<int>{1, 1}, BT::Global, 4);
             m.addGraph({1.0, 1.0}, {edge(0, 0, 1), edge(1, 1, 2)}, std::move(rs));
         }},
        {"fewer costs than edges", [](IModel& m, IModel&) { m.addGraph({1.0}, {edge(0, 0, 1), edge(1, 1, 2)}, {}); }},
        {"NaN edge cost", [nan](IModel& m, IModel&) { m.addGraph({1.0, nan}, {edge(0, 0, 1), edge(1, 1, 2)}, {}); }},
        {"infinite coefficient",
         [inf](IModel& m, IModel&) {
             // Only the coefficient is infinite; the variable and the right-hand side are finite.
             auto& x = m.addVariable(1, 0, 1, IVariable::Domain::Binary);
             m.addConstraint({{inf, x.id}}, {}, {}, IConstraint::Sense::LessEqual, 1, false);
         }},
        {"NaN right-hand side",
         [nan](IModel& m, IModel&) {
             auto& x = m.addVariable(1, 0, 1, IVariable::Domain::Binary);
             m.addConstraint({{1.0, x.id}}, {}, {}, IConstraint::Sense::LessEqual, nan, false);
         }},
        {"NaN variable bound", [nan](IModel& m, IModel&) { m.addVariable(1, nan, 1, IVariable::Domain::Binary); }},
        {"variable lower bound +inf", [inf](IModel& m, IModel&) { m.addVariable(1, inf, inf, IVariable::Domain::Continuous); }},
        {"infinite objective", [inf](IModel& m, IModel&) { m.addVariable(inf, 0, 1, IVariable::Domain::Binary); }},
    };
    for (auto const& tc : cases)
    {
        IModel model;
        IModel other;
        // The build must finish without throwing; only solve may refuse.
        tc.build(model, other);
        EXPECT_THROW(model.solve(), std::invalid_argument) << tc.name;
    }
}

TEST_F(Driver, SettingsThatCannotGiveASoundSolveAreRefused)
{
    struct Case
    {
        std::function<void(IModel&)> set;
        std::string message;
    };
    double const nan = std::numeric_limits<double>::quiet_NaN();
    // Each message names the parameter and the value as printed (-0.001, -1, nan) and the allowed
    // range, which for the unsigned parameter reaches 4294967295.
    std::vector<Case> const cases = {
        {[](IModel& m) { m.setParam("Pricer_MaxNumVars", 0u); }, "Pricer_MaxNumVars is 0; it must lie in [1, 4294967295]"},
        {[](IModel& m) { m.setParam("MIPGap", -0.001); }, "MIPGap is -0.001; it must lie in [0, inf]"},
        {[nan](IModel& m) { m.setParam("MIPGap", nan); }, "MIPGap is nan; it must lie in [0, inf]"},
        {[](IModel& m) { m.setParam("MIPGapAbs", -1.0); }, "MIPGapAbs is -1; it must lie in [0, inf]"},
        {[nan](IModel& m) { m.setParam("MIPGapAbs", nan); }, "MIPGapAbs is nan; it must lie in [0, inf]"},
    };
    for (auto const& tc : cases)
    {
        IModel model;
        auto& g = addChain(model, 10);
        model.addSubproblem(g, VertexId{0}, VertexId{3}, 0.0, 1.0, 1.0, IVariable::Domain::Integer);
        tc.set(model);
        // The cast to void drops solve's result, since only the exception matters here.
        expectThrowWithText<std::invalid_argument>([&] { (void)model.solve(); }, tc.message);
        // After a refused setting, no solution may be left behind.
        EXPECT_EQ(model.getNumSolutions(), 0u) << tc.message;
    }
}

TEST_F(Driver, OpenBoundsAreAccepted)
{
    IModel model;
    double const inf = std::numeric_limits<double>::infinity();
    // x is continuous and unbounded both ways, so its lower bound of 2.5 comes only from the
    // constraint.
    auto& x = model.addVariable(1.0, -inf, inf, IVariable::Domain::Continuous);
    model.addConstraint({{1.0, x.id}}, {}, {}, IConstraint::Sense::GreaterEqual, 2.5, false);
    ASSERT_TRUE(model.solve());
    // With cost 1, x settles on its bound of 2.5.
    EXPECT_NEAR(model.getSolution(0)->cost, 2.5, 1e-9);
}

TEST_F(Driver, LikeTermsAreSummed)
{
    IModel model;
    auto& g = addChain(model, 10);
    // The subproblem may carry up to four paths but needs none, so only the constraints below
    // force a path.
    model.addSubproblem(g, VertexId{0}, VertexId{3}, 0.0, 0.0, 4.0, IVariable::Domain::Integer);
    auto& x = model.addVariable(-1.0, 0.0, 5.0, IVariable::Domain::Integer);
    // x + x + 2 x <= 9: x = 2.
    model.addConstraint({{1.0, x.id}, {1.0, x.id}, {2.0, x.id}}, {}, {}, IConstraint::Sense::LessEqual, 9.0, false);
    // Paths through vertex 1, counted twice over: at least 2 (so at least one such path); the
    // subproblem is listed twice, its coefficients summed: 2 paths per path.
    LinearGraphExpr expr;
    expr.vertexTerms.push_back({1.0, g.vertices[1]});
    expr.vertexTerms.push_back({1.0, g.vertices[1]});
    std::unordered_map<GraphId, LinearGraphExpr> ge;
    ge.emplace(g.id, std::move(expr));
    model.addConstraint({}, {}, std::move(ge), IConstraint::Sense::GreaterEqual, 2.0, false);
    model.addConstraint({}, {{1.0, SubproblemId{0}}, {1.0, SubproblemId{0}}}, {}, IConstraint::Sense::LessEqual, 2.0,
                        false);
    // By hand this is one chain path at 3 plus x = 2 at -1 each, giving 1.
    auto const expected = oracle::solveModel(model);
    ASSERT_TRUE(expected.has_value());
    ASSERT_TRUE(model.solve());
    EXPECT_NEAR(model.getSolution(0)->cost, *expected, 1e-6);
    test::expectConsistentSolutions(model);
}

TEST_F(Driver, DisabledSubproblemWithDemandMakesTheModelInfeasible)
{
    // Every route needs at least 2 units, the capacity is 1: preprocessing cuts the source off.
    IModel model;
    auto& g = addChain(model, 1, 1);
    // The lower bound of 1 demands a path that the capacity rules out, so the whole model has no
    // solution.
    model.addSubproblem(g, VertexId{0}, VertexId{3}, 0.0, 1.0, 1.0, IVariable::Domain::Binary);
    EXPECT_FALSE(model.solve());
    // The oracle must agree that there is no solution.
    EXPECT_EQ(oracle::solveModel(model), std::nullopt);
}

TEST_F(Driver, DisabledSubproblemWithoutDemandIsLeftOut)
{
    IModel model;
    auto& g = addChain(model, 1, 1);
    // With a lower bound of 0 this subproblem demands nothing, so its cut-off graph can be dropped
    // without making the model infeasible.
    model.addSubproblem(g, VertexId{0}, VertexId{3}, 0.0, 0.0, 1.0, IVariable::Domain::Binary);
    auto& h = addChain(model, 10);
    model.addSubproblem(h, VertexId{0}, VertexId{3}, 0.0, 1.0, 1.0, IVariable::Domain::Binary);
    auto const expected = oracle::solveModel(model);
    ASSERT_TRUE(expected.has_value());
    ASSERT_TRUE(model.solve());
    // The oracle's optimum is the chain on h, at 3.
    EXPECT_NEAR(model.getSolution(0)->cost, *expected, 1e-9);
    test::expectConsistentSolutions(model);
    // The surviving graph's path lists its own user edges after the first graph was freed.
    for (auto const& p : model.getSolution(0)->paths)
        for (auto const* e : p.edges)
            EXPECT_EQ(e->graphId, h.id);
}

TEST_F(Driver, EmptiedConstraintStaysWhenZeroViolatesIt)
{
    for (double rhs : {1.0, 0.0})
    {
        IModel model;
        auto& g = addChain(model, 1, 1);  // cut off by preprocessing
        model.addSubproblem(g, VertexId{0}, VertexId{3}, 0.0, 0.0, 1.0, IVariable::Domain::Binary);
        auto& h = addChain(model, 10);
        model.addSubproblem(h, VertexId{0}, VertexId{3}, 0.0, 1.0, 1.0, IVariable::Domain::Binary);
        // Only terms on the cut-off graph and subproblem: nothing is left after presolve.
        model.addConstraint({}, {{1.0, SubproblemId{0}}}, onVertex(g, 1, 1.0), IConstraint::Sense::GreaterEqual, rhs,
                            false);
        // After presolve the constraint reads 0 >= rhs, which fails for 1 and holds for 0.
        bool const feasible = rhs <= 0.0;
        EXPECT_EQ(model.solve(), feasible) << rhs;
        EXPECT_EQ(oracle::solveModel(model).has_value(), feasible) << rhs;
    }
}

TEST_F(Driver, SharedGraphContainerIsNotReduced)
{
    IModel model;
    model.setParam("NumThreads", 2u);
    auto& g = addChain(model, 3);
    model.addSubproblem(g, VertexId{0}, VertexId{3}, 0.0, 1.0, 1.0, IVariable::Domain::Binary);
    // The second subproblem starts at vertex 1, so its path must use that vertex. That leaves the
    // shortcut to the first subproblem, for 5 + 2 = 7 within capacity 3.
    model.addSubproblem(g, VertexId{1}, VertexId{3}, 0.0, 1.0, 1.0, IVariable::Domain::Binary);
    // One path may leave vertex 1: the first subproblem takes the shortcut 0 -> 2.
    model.addConstraint({}, {}, onVertex(g, 1, 1.0), IConstraint::Sense::LessEqual, 1.0, false);
    auto const expected = oracle::solveModel(model);
    ASSERT_TRUE(expected.has_value());

    Logger logger(Logger::Level::Off, Logger::Level::Off, "logs", "driver.log");
    ZerbinSolver driver(model, logger);
    ASSERT_TRUE(driver.solve(Timer::now()));
    NetworkSolverTestAccess network{ZerbinSolverTestAccess{driver}.networkSolver()};
    // Both subproblems share one graph data entry, counted as two graph models.
    ASSERT_EQ(network.graphData.size(), 1u);
    EXPECT_EQ(network.graphData[0].numGraphModels, 2u);
    // Because the container is shared, all four vertices stay, unlike the lone graph model in the
    // next test.
    EXPECT_EQ(network.graphData[0].graph->num_vertices(), 4u);
    auto const solutions = driver.getISolutions();
    ASSERT_FALSE(solutions.empty());
    EXPECT_NEAR(solutions[0].cost, *expected, 1e-9);
}

TEST_F(Driver, LoneGraphModelReducesItsContainer)
{
    IModel model;
    auto& g = addChain(model, 10);
    model.addSubproblem(g, VertexId{0}, VertexId{3}, 0.0, 1.0, 1.0, IVariable::Domain::Binary);
    Logger logger(Logger::Level::Off, Logger::Level::Off, "logs", "driver.log");
    ZerbinSolver driver(model, logger);
    ASSERT_TRUE(driver.solve(Timer::now()));
    // The chain 0 -> 1 -> 2 is contracted, so fewer vertices remain; the path still lists the
    // user's edges in order.
    EXPECT_LT(NetworkSolverTestAccess{ZerbinSolverTestAccess{driver}.networkSolver()}.graphData[0].graph->num_vertices(),
              4u);
    auto const solutions = driver.getISolutions();
    ASSERT_FALSE(solutions.empty());
    // The cost is the chain's 3, found on the contracted graph.
    EXPECT_NEAR(solutions[0].cost, 3.0, 1e-9);
    ASSERT_EQ(solutions[0].paths.size(), 1u);
    std::vector<unsigned> ids;
    for (auto const* e : solutions[0].paths[0].edges)
        ids.push_back(toUnderlying(e->id));
    // The edges are listed by user id, so 0, 1, 2 means the contraction was undone.
    EXPECT_EQ(ids, (std::vector<unsigned>{0, 1, 2}));
    // A second call returns the same number of solutions.
    EXPECT_EQ(driver.getISolutions().size(), solutions.size());
}

TEST_F(Driver, MergedGraphModelsMapBackToTheirSubproblems)
{
    IModel model;
    // The path 0 -> 1 -> 3 costs 2, and 0 -> 2 costs 2 against 6 for 0 -> 1 -> 2, so the two
    // targets together cost 4.
    auto& g = model.addGraph({1.0, 2.0, 1.0, 5.0}, {edge(0, 0, 1), edge(1, 0, 2), edge(2, 1, 3), edge(3, 1, 2)}, {});
    // Both subproblems leave vertex 0 of the same graph, which lets the driver merge them into one
    // collapsed graph model with two targets.
    model.addSubproblem(g, VertexId{0}, VertexId{3}, 0.0, 1.0, 1.0, IVariable::Domain::Binary);
    model.addSubproblem(g, VertexId{0}, VertexId{2}, 0.0, 1.0, 1.0, IVariable::Domain::Binary);
    Logger logger(Logger::Level::Off, Logger::Level::Off, "logs", "driver.log");
    ZerbinSolver driver(model, logger);
    ASSERT_TRUE(driver.solve(Timer::now()));
    EXPECT_TRUE(NetworkSolverTestAccess{ZerbinSolverTestAccess{driver}.networkSolver()}.graphModelMapper.collapsed);
    auto const solutions = driver.getISolutions();
    ASSERT_FALSE(solutions.empty());
    EXPECT_NEAR(solutions[0].cost, 4.0, 1e-9);
    ASSERT_EQ(solutions[0].paths.size(), 2u);
    for (auto const& p : solutions[0].paths)
        EXPECT_EQ(p.edges.back()->target, p.subproblem->target);
    // Asking for a target that no subproblem has throws a logic_error naming both ids.
    expectThrowWithText<std::logic_error>([&] { (void)driver.getSubproblem(model::GraphModelId{0}, model::VertexId{17}); },
                                          "Non-existing subproblem with GraphModelId=0, TargetId=17");
}

TEST_F(Driver, WorkersStopWhenTheSolveEndsAndSolutionsStayReadable)
{
    IModel model;
    model.setParam("NumThreads", 3u);
    auto& g = addChain(model, 10);
    // Exactly two paths are required, and at most one may pass vertex 1. By hand that is a chain
    // at 3 plus the route over the shortcut at 5, for 8.
    model.addSubproblem(g, VertexId{0}, VertexId{3}, 0.0, 2.0, 2.0, IVariable::Domain::Integer);
    model.addConstraint({}, {}, onVertex(g, 1, 1.0), IConstraint::Sense::LessEqual, 1.0, false);
    auto const expected = oracle::solveModel(model);
    ASSERT_TRUE(expected.has_value());

    Logger logger(Logger::Level::Off, Logger::Level::Off, "logs", "driver.log");
    ZerbinSolver driver(model, logger);
    NetworkSolverTestAccess const network{ZerbinSolverTestAccess{driver}.networkSolver()};
    using Pool = concurrency::ThreadPoolTestAccess;
    // Both pools are already running once the driver is built, before solve is called.
    EXPECT_TRUE(Pool{network.pool1}.isStarted() && Pool{network.pool2}.isStarted());
    ASSERT_TRUE(driver.solve(Timer::now()));
    // After solve returns, both pools have stopped.
    EXPECT_FALSE(Pool{network.pool1}.isStarted());
    EXPECT_FALSE(Pool{network.pool2}.isStarted());
    // The solutions are still readable after the workers are gone.
    auto const solutions = driver.getISolutions();
    ASSERT_FALSE(solutions.empty());
    EXPECT_NEAR(solutions[0].cost, *expected, 1e-9);
}

TEST_F(Driver, ZeroThreadsStillSolves)
{
    IModel model;
    // With no worker threads requested, the same model as the previous test must still reach the
    // oracle's optimum.
    model.setParam("NumThreads", 0u);
    auto& g = addChain(model, 10);
    model.addSubproblem(g, VertexId{0}, VertexId{3}, 0.0, 2.0, 2.0, IVariable::Domain::Integer);
    model.addConstraint({}, {}, onVertex(g, 1, 1.0), IConstraint::Sense::LessEqual, 1.0, false);
    auto const expected = oracle::solveModel(model);
    ASSERT_TRUE(expected.has_value());
    ASSERT_TRUE(model.solve());
    EXPECT_NEAR(model.getSolution(0)->cost, *expected, 1e-9);
}
