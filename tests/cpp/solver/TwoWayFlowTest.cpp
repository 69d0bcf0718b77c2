// Integer multi-commodity flows on resource-free graphs with edges both ways: every edge lies on a
// cycle, so branching puts at-least rows on cyclic flows and the pricer must face negative cycles.
// Answers are checked against the arc-flow MILP solved by HiGHS directly.
#include "solver/Oracle.hpp"
#include "solver/SolverTestSupport.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <random>
#include <unordered_map>
#include <vector>

using namespace zerbin;
using test::edge;

namespace
{
class TwoWayFlow : public test::SolverTest
{
};

// One commodity: `demand` units that must leave `source` and arrive at `target`.
struct Commodity
{
    unsigned source;
    unsigned target;
    double demand;
};

// The fields `arcs`, `costs` and `capacities` are parallel vectors indexed by arc. In
// solveWithZerbin, arc index a also becomes edge id a of the graph.
struct FlowModel
{
    unsigned numVertices;
    std::vector<std::pair<unsigned, unsigned> > arcs;
    std::vector<double> costs;
    std::vector<double> capacities;
    std::vector<Commodity> commodities;
};

/// Arc-flow MILP: integer flow per commodity and arc, conservation at every vertex, shared arc
/// capacities. Empty when HiGHS finds it infeasible.
std::optional<double> arcFlowOptimum(FlowModel const& m)
{
    // Variables are laid out commodity-major: variable k * numArcs + a is the flow of commodity k
    // on arc a. For example, with 24 arcs, commodity 2 on arc 5 is variable 53.
    std::size_t const numArcs = m.arcs.size();
    std::vector<double> cost, lower, upper;
    std::vector<HighsInt> integrality;
    for (std::size_t k = 0; k < m.commodities.size(); ++k)
        for (std::size_t a = 0; a < numArcs; ++a)
        {
            cost.push_back(m.costs[a]);
            lower.push_back(0.0);
            // Each single flow is already capped by its arc capacity; the shared capacity rows
            // below cap the sum over commodities.
            upper.push_back(m.capacities[a]);
            integrality.push_back(1);
        }
    std::vector<double> rowLower, rowUpper, value;
    std::vector<HighsInt> start, index;
    // Conservation rows come first, one per commodity and vertex, so row k * numVertices + v
    // belongs to commodity k at vertex v.
    for (std::size_t k = 0; k < m.commodities.size(); ++k)
        for (unsigned v = 0; v < m.numVertices; ++v)
        {
            start.push_back(static_cast<HighsInt>(index.size()));
            for (std::size_t a = 0; a < numArcs; ++a)
            {
                // The coefficient is +1 when the arc leaves v and -1 when it enters v. An arc with
                // both ends at v gets 0 and is left out of the row.
                double const sign = (m.arcs[a].first == v ? 1.0 : 0.0) - (m.arcs[a].second == v ? 1.0 : 0.0);
                if (sign != 0.0)
                {
                    index.push_back(static_cast<HighsInt>(k * numArcs + a));
                    value.push_back(sign);
                }
            }
            Commodity const& c = m.commodities[k];
            // Outflow minus inflow must equal +demand at the source, -demand at the target and 0
            // elsewhere. When source and target coincide, both terms cancel to 0.
            double const balance = (v == c.source ? c.demand : 0.0) - (v == c.target ? c.demand : 0.0);
            rowLower.push_back(balance);
            rowUpper.push_back(balance);
        }
    // Capacity rows follow the conservation rows, one per arc, each summing that arc's flow over
    // all commodities.
    for (std::size_t a = 0; a < numArcs; ++a)
    {
        start.push_back(static_cast<HighsInt>(index.size()));
        for (std::size_t k = 0; k < m.commodities.size(); ++k)
        {
            index.push_back(static_cast<HighsInt>(k * numArcs + a));
            value.push_back(1.0);
        }
        // A lower bound of -1e30 leaves the capacity row bounded only from above.
        rowLower.push_back(-1e30);
        rowUpper.push_back(m.capacities[a]);
    }
    // The matrix is row-wise: `start` holds each row's first position in `index` and `value`.
    return oracle::solveRowwiseMip(cost, lower, upper, integrality, rowLower, rowUpper, start, index, value);
}

/// The same model as one resource-free graph with one integer subproblem per commodity.
std::optional<double> solveWithZerbin(FlowModel const& m)
{
    IModel model;
    model.setParam("NumThreads", 2u);
    std::vector<IEdge> edges;
    for (std::size_t a = 0; a < m.arcs.size(); ++a)
        edges.push_back(edge(static_cast<unsigned>(a), m.arcs[a].first, m.arcs[a].second));
    // Arc a becomes edge a of one graph with cost m.costs[a], so edge ids line up with the MILP's
    // arc indices.
    auto& g = model.addGraph(std::vector<double>(m.costs), std::move(edges), {});
    for (auto const& c : m.commodities)
        model.addSubproblem(g, VertexId{c.source}, VertexId{c.target}, 0.0, c.demand, c.demand,
                            IVariable::Domain::Integer);
    for (std::size_t a = 0; a < m.arcs.size(); ++a)
    {
        LinearGraphExpr expr;
        // This is a coefficient 1 on edge a with an upper bound of capacities[a], the counterpart
        // of the MILP's capacity row for arc a.
        expr.edgeTerms.push_back({1.0, g.edges[a]});
        std::unordered_map<GraphId, LinearGraphExpr> graphExprs;
        graphExprs.emplace(g.id, std::move(expr));
        model.addConstraint({}, {}, std::move(graphExprs), IConstraint::Sense::LessEqual, m.capacities[a], false);
    }
    // A failed solve maps to empty, like an infeasible MILP, so the caller compares the two
    // answers on equal terms.
    if (!model.solve())
        return std::nullopt;
    return model.getSolution(0)->cost;
}

/// A 3 x 3 grid with an arc each way between neighbours, unit capacities, costs 1..9 and six
/// commodities of one unit between random distinct vertices.
FlowModel randomGrid(unsigned seed)
{
    std::mt19937 rng(seed);
    // Both bounds of the uniform draw are inclusive.
    auto draw = [&rng](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    FlowModel m;
    unsigned const side = 3;
    m.numVertices = side * side;
    for (unsigned r = 0; r < side; ++r)
        for (unsigned c = 0; c < side; ++c)
        {
            // Vertices are numbered row-major, so the right neighbour is v + 1 and the one below
            // is v + side. The 3 x 3 grid has 12 neighbour pairs, which gives 24 arcs.
            unsigned const v = r * side + c;
            if (c + 1 < side)
            {
                m.arcs.emplace_back(v, v + 1);
                m.arcs.emplace_back(v + 1, v);
            }
            if (r + 1 < side)
            {
                m.arcs.emplace_back(v, v + side);
                m.arcs.emplace_back(v + side, v);
            }
        }
    for (std::size_t a = 0; a < m.arcs.size(); ++a)
    {
        m.costs.push_back(static_cast<double>(draw(1, 9)));
        m.capacities.push_back(1.0);
    }
    for (int k = 0; k < 6; ++k)
    {
        auto const s = static_cast<unsigned>(draw(0, static_cast<int>(m.numVertices) - 1));
        // t is drawn from one fewer value and shifted past s, so it is uniform over the other
        // vertices. For example, with s = 4 a draw of 4 becomes 5, while a draw of 3 stays 3.
        auto t = static_cast<unsigned>(draw(0, static_cast<int>(m.numVertices) - 2));
        if (t >= s)
            ++t;
        m.commodities.push_back(Commodity{s, t, 1.0});
    }
    return m;
}
}  // namespace

TEST_F(TwoWayFlow, FourCommoditiesOnASixVertexGraph)
{
    FlowModel m;
    m.numVertices = 6;
    m.arcs = {{0, 1}, {1, 0}, {0, 3}, {3, 0}, {1, 2}, {2, 1}, {1, 4}, {4, 1}, {2, 5}, {5, 2}, {3, 4}, {4, 3}, {4, 5}, {5, 4}};
    m.costs = {6.0, 5, 5, 3, 4, 6, 4, 3, 3, 5, 4, 4, 5, 2};
    m.capacities.assign(m.arcs.size(), 1.0);
    // The two identical commodities from 4 to 1 compete for unit-capacity arcs, so at most one of
    // them can take the direct arc (4, 1).
    m.commodities = {{2, 3, 1.0}, {1, 5, 1.0}, {4, 1, 1.0}, {4, 1, 1.0}};
    auto const expected = arcFlowOptimum(m);
    ASSERT_TRUE(expected.has_value());
    // The value 39 is checked for both solvers, so the MILP build is tested as well as the
    // comparison.
    EXPECT_NEAR(*expected, 39.0, 1e-6);
    auto const got = solveWithZerbin(m);
    ASSERT_TRUE(got.has_value());
    EXPECT_NEAR(*got, 39.0, 1e-6);
}

TEST_F(TwoWayFlow, RandomGridsMatchTheArcFlowMilp)
{
    // The first four seeds need branching on flows around cycles (about 1 in 250 of this family).
    std::vector<unsigned> seeds{119, 410, 415, 861};
    // The loop adds seeds 0 to 29 after the four listed seeds.
    for (unsigned seed = 0; seed < 30; ++seed)
        seeds.push_back(seed);
    for (unsigned const seed : seeds)
    {
        FlowModel const m = randomGrid(seed);
        auto const expected = arcFlowOptimum(m);
        auto const got = solveWithZerbin(m);
        // Feasibility must agree; costs are compared only when an optimum exists.
        ASSERT_EQ(expected.has_value(), got.has_value()) << "seed " << seed;
        if (expected)
        {
            EXPECT_NEAR(*got, *expected, 1e-6) << "seed " << seed;
        }
    }
}
