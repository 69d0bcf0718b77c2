/*
 * Checks how Factory chooses a graph type from a graph's resources and the model's constraints,
 * and how it refuses resource-free graphs whose reduced costs can turn negative. The helpers build
 * resources of a chosen bounds and consumption kind, with vectors of the right length, and add a
 * small graph through IModel::addGraph, by default the path 0 -> 1 -> 2. Tables cover the resource
 * kinds and their order, the refusal texts by graph shape and cause, the cost threshold, the sign
 * rule for constraint terms at several scales, the summing of repeated terms, a constraint that
 * turns PGE into NGE, and acyclicity.
 */
#include "instance/Factory.hpp"
#include "model/IModel.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

using namespace zerbin;
using instance::Factory;
using instance::GraphType;

namespace
{
using CT = IResource::ConsumptionType;

// Picks a term on vertex 0 that cannot lower a reduced cost under the sign rule: +1 in an at-most
// row, -1 otherwise.
bool isSenseLess(IConstraint::Sense s) { return s == IConstraint::Sense::LessEqual; }
using BT = IResource::BoundsType;

// Bounds type paired with consumption type; the constants below name them bounds letter first (G
// global, V vertex, E edge).
struct ResourceKind
{
    BT bounds;
    CT consumption;
};

/// A resource of the given kind on a graph with n vertices and m edges (values are irrelevant to
/// the type choice, only the vector shapes must be right).
IResource makeResource(ResourceKind kind, std::size_t n, std::size_t m)
{
    // There is one consumption entry per vertex or per edge, each of value 1.
    std::size_t const c = kind.consumption == CT::Vertex ? n : m;
    std::vector<int> consumption(c, 1);
    if (kind.bounds == BT::Global)
        return IResource(kind.consumption, std::move(consumption), BT::Global, 10);
    // Otherwise the lower bound is 0 and the upper bound is 10 for each vertex or each edge the
    // bounds are on.
    std::size_t const b = kind.bounds == BT::Vertex ? n : m;
    return IResource(kind.consumption, std::move(consumption), kind.bounds, std::vector<int>(b, 0),
                     std::vector<int>(b, 10));
}

/// Path 0 -> 1 -> 2 with the given costs and resources.
IGraph& addPath(IModel& model, std::vector<double> costs, std::vector<ResourceKind> const& kinds,
                std::vector<IEdge> edges = {{EdgeId{0}, VertexId{0}, VertexId{1}, GraphId{0}},
                                            {EdgeId{1}, VertexId{1}, VertexId{2}, GraphId{0}}})
{
    std::vector<IResource> resources;
    std::size_t n = 0;
    // n is one past the highest endpoint id, which is 3 for the default path and 0 when there are
    // no edges.
    for (auto const& e : edges)
        n = std::max<std::size_t>({n, toUnderlying(e.source) + 1u, toUnderlying(e.target) + 1u});
    for (auto const& k : kinds)
        resources.push_back(makeResource(k, n, edges.size()));
    return model.addGraph(std::move(costs), std::move(edges), std::move(resources));
}

constexpr ResourceKind GV{BT::Global, CT::Vertex};
constexpr ResourceKind GE{BT::Global, CT::Edge};
constexpr ResourceKind VV{BT::Vertex, CT::Vertex};
constexpr ResourceKind VE{BT::Vertex, CT::Edge};
constexpr ResourceKind EV{BT::Edge, CT::Vertex};
constexpr ResourceKind EE{BT::Edge, CT::Edge};

struct TypeCase
{
    std::string name;
    std::vector<ResourceKind> resources;
    bool negativeCost;
    GraphType expected;
};

// The first line of the refusal for an acyclic graph, which must match exactly.
std::string const dagText =
    "Graph not supported yet. Detected DAG with possible negative cost edges in graph. Please provide a resource "
    "contraint.";
// The first line of the refusal for a graph with a cycle or a self-loop.
std::string const cycleText =
    "Graph not supported yet. Possible negative cost-cycles in graph. Please provide a resource contraint.";
}  // namespace

TEST(FactoryTest, TypeChoiceTable)
{
    // Only the second edge's cost varies, between 3 and -2. With no resource the type is P; GE
    // alone gives PGE or NGE by sign; GV, VV and VE each ignore the sign; any edge-bounded
    // resource, or any pair but GV and VE, gives General.
    std::vector<TypeCase> const cases = {
        {"none, non-negative", {}, false, GraphType::P},
        {"GE non-negative", {GE}, false, GraphType::PGE},
        {"GE negative", {GE}, true, GraphType::NGE},
        {"GV non-negative", {GV}, false, GraphType::NGV},
        {"GV negative", {GV}, true, GraphType::NGV},
        {"VV non-negative", {VV}, false, GraphType::NVV},
        {"VV negative", {VV}, true, GraphType::NVV},
        {"VE non-negative", {VE}, false, GraphType::NVE},
        {"VE negative", {VE}, true, GraphType::NVE},
        {"EE", {EE}, false, GraphType::General},
        {"EV negative", {EV}, true, GraphType::General},
        {"GV then VE", {GV, VE}, false, GraphType::NGVVE},
        {"GV then VE negative", {GV, VE}, true, GraphType::NGVVE},
        {"VE then GV", {VE, GV}, false, GraphType::NVEGV},
        {"VE then GV negative", {VE, GV}, true, GraphType::NVEGV},
        {"GV twice", {GV, GV}, false, GraphType::General},
        {"VE twice", {VE, VE}, false, GraphType::General},
        {"VE then GE", {VE, GE}, false, GraphType::General},
        {"VV then VE", {VV, VE}, false, GraphType::General},
        {"VV then GV", {VV, GV}, true, GraphType::General},
        {"GE then VE", {GE, VE}, false, GraphType::General},
        {"GE then GV", {GE, GV}, true, GraphType::General},
        {"three resources", {GV, VE, GE}, false, GraphType::General},
        {"VE GV VE", {VE, GV, VE}, false, GraphType::General},
    };
    for (auto const& tc : cases)
    {
        // A fresh model per case keeps graphs and constraints of earlier cases out of the verdict.
        IModel model;
        auto& g = addPath(model, {1.0, tc.negativeCost ? -2.0 : 3.0}, tc.resources);
        EXPECT_EQ(Factory::detectGraphType(g, model.constraints()), tc.expected) << tc.name;
    }
}

TEST(FactoryTest, ResourceFreeRefusalTexts)
{
    // A resource-free graph whose reduced costs can turn negative, through its costs or through a
    // row that rewards a vertex or an edge, is refused; the graph's shape picks the text.
    using S = IConstraint::Sense;
    // The refusal's second line names the cost or the row term that can turn edge 1's reduced
    // cost negative.
    struct Reward
    {
        std::string name;
        double cost;          // of edge 1
        bool row;             // a row with coefficient 1 on edge 1
        S sense;
        std::string cause;    // with "E" standing for edge 1 as the line names it
    };
    struct ShapeCase
    {
        std::string name;
        std::vector<IEdge> edges;
        std::string text;
    };
    // In each cause, "E" is the only capital E, so the replace below hits the placeholder.
    std::vector<Reward> const rewards = {
        {"negative cost", -1.0, false, S::GreaterEqual, "E of graph 0 costs -1"},
        {"at-least row", 1.0, true, S::GreaterEqual,
         "constraint 0 (>=) has the coefficient 1 on E of graph 0, so its dual can make that edge's reduced cost "
         "negative"},
        {"equality row", 1.0, true, S::Equal,
         "constraint 0 is an equality (==) on E of graph 0, so its dual, of either sign, can make that edge's "
         "reduced cost negative"},
    };
    // A self-loop draws the same text as a longer cycle.
    std::vector<ShapeCase> const shapes = {
        {"path", {{EdgeId{0}, VertexId{0}, VertexId{1}, GraphId{0}}, {EdgeId{1}, VertexId{1}, VertexId{2}, GraphId{0}}},
         dagText},
        {"cycle 2 -> 0",
         {{EdgeId{0}, VertexId{0}, VertexId{1}, GraphId{0}},
          {EdgeId{1}, VertexId{1}, VertexId{2}, GraphId{0}},
          {EdgeId{2}, VertexId{2}, VertexId{0}, GraphId{0}}},
         cycleText},
        {"loop 1 -> 1",
         {{EdgeId{0}, VertexId{0}, VertexId{1}, GraphId{0}},
          {EdgeId{1}, VertexId{1}, VertexId{2}, GraphId{0}},
          {EdgeId{2}, VertexId{1}, VertexId{1}, GraphId{0}}},
         cycleText},
    };
    for (auto const& shape : shapes)
        for (auto const& reward : rewards)
        {
            IModel model;
            // Every edge costs 1 except edge 1, so only the reward can make a reduced cost
            // negative.
            std::vector<double> costs(shape.edges.size(), 1.0);
            costs[1] = reward.cost;
            auto& g = addPath(model, costs, {}, shape.edges);
            if (reward.row)
            {
                LinearGraphExpr expr;
                expr.edgeTerms.push_back({1.0, g.edges[1]});
                std::unordered_map<GraphId, LinearGraphExpr> graphExprs;
                graphExprs.emplace(g.id, std::move(expr));
                // The row has only the one graph term; the fifth argument is 1.0 here.
                model.addConstraint({}, {}, std::move(graphExprs), reward.sense, 1.0, false);
            }
            std::string const name = shape.name + ", " + reward.name;
            try
            {
                (void)Factory::detectGraphType(g, model.constraints());
                // Returning without a throw is a failure; only std::domain_error is caught.
                ADD_FAILURE() << name << ": not refused";
            }
            catch (std::domain_error const& e)
            {
                auto const& e1 = shape.edges[1];
                // In every shape edge 1 is 1 -> 2, so for the path with a negative cost the
                // expected text ends "Cause: edge 1 (1 -> 2) of graph 0 costs -1.".
                std::string const edge = "edge 1 (" + std::to_string(static_cast<unsigned>(e1.source)) + " -> " +
                                         std::to_string(static_cast<unsigned>(e1.target)) + ")";
                std::string cause = reward.cause;
                cause.replace(cause.find('E'), 1, edge);
                EXPECT_EQ(std::string(e.what()), shape.text + "\nCause: " + cause + ".") << name;
            }
        }
}

TEST(FactoryTest, CostThreshold)
{
    struct CostCase
    {
        double cost;
        bool nonNegative;
    };
    // The threshold lies between -5e-7, still counted as non-negative, and -1e-6, already
    // negative.
    for (auto [cost, nonNegative] : std::vector<CostCase>{{0.0, true}, {-5e-7, true}, {-1e-6, false}, {-3.0, false}})
    {
        IModel model;
        auto& g = addPath(model, {1.0, cost}, {});
        EXPECT_EQ(Factory::hasNonNegativeEdgeCosts(g, model.constraints()), nonNegative) << cost;
    }
    IModel empty;
    // A graph with no edges, vertices or resources is accepted as P.
    auto& g = empty.addGraph({}, {}, {});
    EXPECT_EQ(Factory::detectGraphType(g, empty.constraints()), GraphType::P);
}

TEST(FactoryTest, ConstraintTermSigns)
{
    // A term can lower a reduced cost exactly when its coefficient is positive in an at-least row or
    // negative in an at-most row, whatever its size beside the row's other coefficients; a row
    // multiplied by any positive factor gets the same verdict.
    using S = IConstraint::Sense;
    struct SignCase
    {
        std::string name;
        S sense;
        double coefficient;
        bool onVertex;
        bool onOtherGraph;
        double besideVariable;  ///< coefficient of a master-variable term in the same row (0: none)
        bool nonNegative;
    };
    // These verdicts are fixed by the cases; for example, a zero coefficient counts as
    // non-negative in the GE vertex case but not in the LE edge case.
    std::vector<SignCase> const cases = {
        {"GE +1 vertex", S::GreaterEqual, 1.0, true, false, 0.0, false},
        {"GE -1 vertex", S::GreaterEqual, -1.0, true, false, 0.0, true},
        {"GE 0 vertex", S::GreaterEqual, 0.0, true, false, 0.0, true},
        {"LE +1 vertex", S::LessEqual, 1.0, true, false, 0.0, true},
        {"LE -1 vertex", S::LessEqual, -1.0, true, false, 0.0, false},
        {"LE 0 edge", S::LessEqual, 0.0, false, false, 0.0, false},
        {"LE 0 edge beside a variable", S::LessEqual, 0.0, false, false, 1.0, false},
        {"LE 5e-7 edge beside a variable of 1", S::LessEqual, 5e-7, false, false, 1.0, true},
        {"LE 1e-7 vertex beside a variable of -1: flow(v) - 1e7 y <= 0 written small", S::LessEqual, 1e-7, true,
         false, -1.0, true},
        {"LE -5e-7 edge beside a variable of 1", S::LessEqual, -5e-7, false, false, 1.0, false},
        {"LE 5e-7 edge alone: the row edge <= 2e6 written small", S::LessEqual, 5e-7, false, false, 0.0, true},
        {"GE 1e-8 vertex alone: the row vertex >= 1e8 written small", S::GreaterEqual, 1e-8, true, false, 0.0,
         false},
        {"GE 5e-7 vertex beside a variable of 1", S::GreaterEqual, 5e-7, true, false, 1.0, false},
        {"GE 1e-7 vertex beside a variable of 1: vertex + 1e7 x >= 3 written small", S::GreaterEqual, 1e-7, true,
         false, 1.0, false},
        {"GE -5e-7 vertex beside a variable of 1", S::GreaterEqual, -5e-7, true, false, 1.0, true},
        {"GE +1 edge", S::GreaterEqual, 1.0, false, false, 0.0, false},
        {"EQ -1 vertex", S::Equal, -1.0, true, false, 0.0, false},
        {"EQ 0 edge", S::Equal, 0.0, false, false, 0.0, false},
        {"GE +1 on another graph", S::GreaterEqual, 1.0, true, true, 0.0, true},
    };
    for (auto const& tc : cases)
        for (double const factor : {1.0, 1e-8, 1e8})
        {
            IModel model;
            auto& g = addPath(model, {1.0, 1.0}, {});
            // A second graph gives the "another graph" case a target; a row term on it must not
            // affect g.
            auto& other = addPath(model, {1.0, 1.0}, {});
            // The variable exists in every case but enters the row only when besideVariable is
            // non-zero.
            auto const& variable = model.addVariable(0.0, 0.0, 1.0, IVariable::Domain::Continuous);
            auto const& target = tc.onOtherGraph ? other : g;
            LinearGraphExpr expr;
            if (tc.onVertex)
                expr.vertexTerms.push_back({factor * tc.coefficient, target.vertices[1]});
            else
                expr.edgeTerms.push_back({factor * tc.coefficient, target.edges[1]});
            std::unordered_map<GraphId, LinearGraphExpr> graphExprs;
            graphExprs.emplace(target.id, std::move(expr));
            std::vector<ITerm<VariableId> > masterExpr;
            if (tc.besideVariable != 0.0)
                masterExpr.push_back({factor * tc.besideVariable, variable.id});
            model.addConstraint(std::move(masterExpr), {}, std::move(graphExprs), tc.sense, factor, false);
            EXPECT_EQ(Factory::hasNonNegativeEdgeCosts(g, model.constraints()), tc.nonNegative)
                << tc.name << " x" << factor;
            // With no resources, a non-negative verdict gives P and any other verdict a
            // domain_error refusal.
            if (tc.nonNegative)
            {
                EXPECT_EQ(Factory::detectGraphType(g, model.constraints()), GraphType::P) << tc.name << " x" << factor;
            }
            else
            {
                EXPECT_THROW((void)Factory::detectGraphType(g, model.constraints()), std::domain_error)
                    << tc.name << " x" << factor;
            }
        }
}

TEST(FactoryTest, ARowNamingAnItemTwiceIsJudgedByItsSum)
{
    // The terms on one vertex or edge are summed before the sign decides, as the expression
    // operators sum them: a row reads the same however its terms are listed.
    using S = IConstraint::Sense;
    struct MergeCase
    {
        std::string name;
        S sense;
        std::vector<double> coefficients;  ///< terms on one item, in the order listed
        bool onVertex;
        bool nonNegative;
    };
    std::vector<MergeCase> const cases = {
        {"GE +1 -2 vertex: -1", S::GreaterEqual, {1.0, -2.0}, true, true},
        {"GE -2 +1 vertex: -1", S::GreaterEqual, {-2.0, 1.0}, true, true},
        {"GE -1 +2 vertex: +1", S::GreaterEqual, {-1.0, 2.0}, true, false},
        {"GE +1 -1 edge: 0", S::GreaterEqual, {1.0, -1.0}, false, true},
        {"LE -1 +2 edge: +1", S::LessEqual, {-1.0, 2.0}, false, true},
        {"LE +1 -2 edge: -1", S::LessEqual, {1.0, -2.0}, false, false},
        {"LE +1 -1 vertex: 0", S::LessEqual, {1.0, -1.0}, true, false},
        {"LE three terms +3 -1 -1 vertex: +1", S::LessEqual, {3.0, -1.0, -1.0}, true, true},
        {"EQ +1 -1 edge", S::Equal, {1.0, -1.0}, false, false},
    };
    for (auto const& tc : cases)
    {
        IModel model;
        auto& g = addPath(model, {1.0, 1.0}, {});
        LinearGraphExpr expr;
        // The listed coefficients are separate terms on the same vertex 1 or edge 1; the expected
        // verdict follows their sum, shown after the colon in each name.
        for (double const c : tc.coefficients)
        {
            if (tc.onVertex)
                expr.vertexTerms.push_back({c, g.vertices[1]});
            else
                expr.edgeTerms.push_back({c, g.edges[1]});
        }
        // A term on another item of the graph that decides nothing either way.
        expr.vertexTerms.push_back({isSenseLess(tc.sense) ? 1.0 : -1.0, g.vertices[0]});
        std::unordered_map<GraphId, LinearGraphExpr> graphExprs;
        graphExprs.emplace(g.id, std::move(expr));
        model.addConstraint({}, {}, std::move(graphExprs), tc.sense, 1.0, false);
        EXPECT_EQ(Factory::hasNonNegativeEdgeCosts(g, model.constraints()), tc.nonNegative) << tc.name;
    }
}

TEST(FactoryTest, NegativeOnlyThroughConstraintSwitchesPgeToNge)
{
    IModel model;
    // With costs 1 and 1 and a GE resource, the type is first PGE.
    auto& g = addPath(model, {1.0, 1.0}, {GE});
    EXPECT_EQ(Factory::detectGraphType(g, model.constraints()), GraphType::PGE);
    LinearGraphExpr expr;
    expr.edgeTerms.push_back({2.0, g.edges[0]});
    std::unordered_map<GraphId, LinearGraphExpr> graphExprs;
    graphExprs.emplace(g.id, std::move(expr));
    // Coefficient 2 on edge 0 in an at-least row lets its reduced cost turn negative, so the type
    // becomes NGE rather than a refusal, since a resource is present.
    model.addConstraint({}, {}, std::move(graphExprs), IConstraint::Sense::GreaterEqual, 1.0, false);
    EXPECT_EQ(Factory::detectGraphType(g, model.constraints()), GraphType::NGE);
}

TEST(FactoryTest, Acyclicity)
{
    IModel model;
    // A graph with no edges counts as acyclic.
    EXPECT_TRUE(Factory::isDirectedAcyclicGraph(model.addGraph({}, {}, {})));
    auto& dag = model.addGraph({1, 1, 1},
                               {{EdgeId{0}, VertexId{0}, VertexId{1}, GraphId{0}},
                                {EdgeId{1}, VertexId{0}, VertexId{2}, GraphId{0}},
                                {EdgeId{2}, VertexId{1}, VertexId{2}, GraphId{0}}},
                               {});
    // Two paths from 0 that meet at 2 form no directed cycle.
    EXPECT_TRUE(Factory::isDirectedAcyclicGraph(dag));
    auto& cyc = model.addGraph({1, 1, 1},
                               {{EdgeId{0}, VertexId{0}, VertexId{1}, GraphId{0}},
                                {EdgeId{1}, VertexId{1}, VertexId{2}, GraphId{0}},
                                {EdgeId{2}, VertexId{2}, VertexId{1}, GraphId{0}}},
                               {});
    // The edges 1 -> 2 and 2 -> 1 make a two-vertex cycle.
    EXPECT_FALSE(Factory::isDirectedAcyclicGraph(cyc));
}
