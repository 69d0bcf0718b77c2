// One rule, four readers: a row's vertex term counts once for every edge of a path that leaves the
// vertex. The LP coefficient (row entering and column entering), the lazy-row activity, the
// branching rows and the reduced cost that pricing charges on edges must all follow it. Random
// walks with repeated vertices (and passes through the target) are checked against a count made
// here from the walk's edge list alone.
#include "ColgenHarness.hpp"

#include "bnp/Brancher.hpp"
#include "bnp/ColumnDomain.hpp"
#include "bnp/LpBuilder.hpp"
#include "bnp/Pricer.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <random>
#include <vector>

namespace zerbin::test
{
namespace
{
using Domain = model::Variable::Domain;

/// Cycles through 1, 2, 3 and 4, and an edge out of the target 5, so walks leave vertices twice and
/// may pass through the target. Costs and later duals are multiples of 1/8: every sum is exact.
CapacityGraph const cyclic{6,
                           {
                               {0, 1, 1.0, 1},    // 0
                               {0, 2, 2.0, 1},    // 1
                               {1, 2, 1.5, 1},    // 2
                               {2, 1, 0.5, 1},    // 3
                               {1, 3, 3.0, 1},    // 4
                               {3, 1, 1.0, 1},    // 5
                               {2, 4, 2.5, 1},    // 6
                               {4, 2, 1.0, 1},    // 7
                               {3, 5, 2.0, 1},    // 8
                               {4, 5, 1.0, 1},    // 9
                               {5, 3, 4.0, 1},    // 10
                               {3, 4, 0.5, 1},    // 11
                           },
                           100};
constexpr unsigned source = 0;
constexpr unsigned target = 5;

/// A walk from the source that ends at the target, minEdges to maxEdges long; it may pass through
/// the target before it ends there.
std::vector<unsigned> randomWalk(std::mt19937& rng, std::size_t minEdges, std::size_t maxEdges)
{
    while (true)
    {
        std::vector<unsigned> walk;
        unsigned at = source;
        while (walk.size() < maxEdges)
        {
            std::vector<unsigned> out;
            for (unsigned e = 0; e < cyclic.edges.size(); ++e)
                if (cyclic.edges[e].tail == at)
                    out.push_back(e);
            unsigned const e = out[std::uniform_int_distribution<std::size_t>(0, out.size() - 1)(rng)];
            walk.push_back(e);
            at = cyclic.edges[e].head;
            if (at == target && walk.size() >= minEdges && std::uniform_int_distribution<int>(0, 2)(rng) == 0)
                return walk;
        }
    }
}

/// Times the walk leaves each vertex and uses each edge, counted along its edge list.
struct Counts
{
    std::map<unsigned, int> leaving;
    std::map<unsigned, int> used;
};

Counts count(std::vector<unsigned> const& walk)
{
    Counts counts;
    for (unsigned const e : walk)
    {
        ++counts.leaving[cyclic.edges[e].tail];
        ++counts.used[e];
    }
    return counts;
}

int lookup(std::map<unsigned, int> const& counts, unsigned key)
{
    auto const it = counts.find(key);
    return it == counts.end() ? 0 : it->second;
}

/// The graph part of a constraint on the walk: vertex terms by departures, edge terms by uses.
double graphPart(TestConstraint const& c, Counts const& counts)
{
    double sum = 0.0;
    for (auto const& [coefficient, vertex] : c.vertices)
        sum += coefficient * lookup(counts.leaving, vertex);
    for (auto const& [coefficient, edge] : c.edges)
        sum += coefficient * lookup(counts.used, edge);
    return sum;
}

double subproblemPart(TestConstraint const& c)
{
    double sum = 0.0;
    for (auto const& [coefficient, subproblem] : c.subproblems)
        sum += coefficient;
    return sum;
}

double half(std::mt19937& rng)
{
    return 0.5 * std::uniform_int_distribution<int>(-4, 4)(rng);
}

/// Rows with terms on vertices (the source, the target and repeated ones included) and edges, some
/// with a coefficient on the subproblem, some lazy (in the pool but not in the LP).
std::vector<TestConstraint> randomRows(std::mt19937& rng, int count)
{
    std::vector<TestConstraint> rows;
    for (int r = 0; r < count; ++r)
    {
        TestConstraint c{{}, {}, {}, {}, -1000.0, 1000.0, r % 3 == 2};
        int const vertices = std::uniform_int_distribution<int>(1, 4)(rng);
        for (int k = 0; k < vertices; ++k)
            c.vertices.emplace_back(half(rng), std::uniform_int_distribution<unsigned>(0, 5)(rng));
        int const edges = std::uniform_int_distribution<int>(0, 2)(rng);
        for (int k = 0; k < edges; ++k)
            c.edges.emplace_back(half(rng), std::uniform_int_distribution<unsigned>(0, 11)(rng));
        if (r % 4 == 1)
            c.subproblems.emplace_back(half(rng), 0u);
        rows.push_back(std::move(c));
    }
    return rows;
}

class IncidenceAgreement : public ::testing::TestWithParam<unsigned>
{
};

TEST_P(IncidenceAgreement, LpCoefficientsActivityBranchingRowsAndReducedCostsAgreeWithTheCount)
{
    std::mt19937 rng(GetParam());
    TestModel const desc{cyclic, {{source, target, 0.0, 0.0, 10.0, Domain::Continuous}}, {}, randomRows(rng, 9)};
    ColgenHarness harness(desc, PricerKind::LabelSetting);
    auto& mapper = *harness.dataMapper;
    auto const& rows = mapper.getRowPool().records;
    ASSERT_EQ(rows.size(), desc.constraints.size() + 1);  // the constraints, then the convexity row
    Master& master = harness.master();
    master.storeLpSolution();  // no LP solution yet: every store empty

    std::vector<std::vector<unsigned> > walks;
    std::vector<unsigned> columns;
    auto& records = mapper.getColumnPool().records;
    for (int k = 0; k < 25; ++k)
    {
        // Short walks and walks long enough for the incidence's index of its lists.
        if (k % 2 == 0)
            walks.push_back(randomWalk(rng, 1, 14));
        else
            walks.push_back(randomWalk(rng, model::PathIncidence::scanLength + 1, 60));
        records.push_back(makePathColumn(harness.graphModels[0], model::GraphModelId(0), 0, walks.back()));
        columns.push_back(static_cast<unsigned>(records.size() - 1));
    }
    LpBuilder builder(mapper, *harness.lp);
    builder.addCols(columns, 0, false);
    bool const repeats = std::any_of(walks.begin(), walks.end(), [](auto const& walk) {
        auto const counts = count(walk);
        return std::any_of(counts.leaving.begin(), counts.leaving.end(), [](auto const& c) { return c.second > 1; });
    });
    ASSERT_TRUE(repeats) << "no walk leaves a vertex twice";

    // Duals on every constraint, lazy ones too (pricing takes whatever rows it is given).
    std::vector<Pricer::RowDual> duals;
    for (unsigned r = 0; r < desc.constraints.size(); ++r)
        duals.push_back({r, 0.25 * std::uniform_int_distribution<int>(-8, 8)(rng)});
    Pricer pricer(*harness.logger, harness.settings, harness.pool1, harness.graphModels, harness.graphData);
    pricer.updateCost(harness.graphModels[0], duals, mapper.getRowPool(), false);
    auto const& graph = dynamic_cast<LabelGraph const&>(*harness.graphData[0].graph);

    Brancher brancher(*harness.logger, harness.settings, harness.deadline, harness.pool2, harness.globalUpperBound, harness.domains,
                      harness.graphModels, harness.graphData, mapper);
    auto branchingRow = [&](Brancher::Candidate const& candidate) {
        int nonzeros = 0;
        std::vector<int> indices;
        std::vector<double> values;
        brancher.createLpRow(*harness.lp, candidate, nonzeros, indices, values);
        std::map<int, double> row;
        for (std::size_t k = 0; k < indices.size(); ++k)
            row[indices[k]] = values[k];
        return row;
    };
    std::vector<std::map<int, double> > vertexRows;
    for (unsigned v = 0; v < cyclic.numVertices; ++v)
    {
        Brancher::Candidate candidate;
        candidate.type = Brancher::Candidate::Type::Vertex;
        candidate.graphId = model::GraphId(0);
        candidate.vertexId = model::VertexId(v);
        vertexRows.push_back(branchingRow(candidate));
    }
    std::vector<std::map<int, double> > edgeRows;
    for (unsigned e = 0; e < cyclic.edges.size(); ++e)
    {
        Brancher::Candidate candidate;
        candidate.type = Brancher::Candidate::Type::Edge;
        candidate.graphId = model::GraphId(0);
        candidate.edgeId = model::EdgeId(e);
        edgeRows.push_back(branchingRow(candidate));
    }

    std::vector<double> activity(desc.constraints.size(), 0.0);
    for (std::size_t k = 0; k < walks.size(); ++k)
    {
        SCOPED_TRACE(::testing::Message() << "walk " << k);
        auto const counts = count(walks[k]);
        Column const& column = mapper.getColumn(columns[k]);
        int const lpColumn = mapper.colIndexToLpColIndex(columns[k]);

        // The column's entries as the LP received them when it entered after the rows.
        std::vector<int> indices;
        std::vector<double> values;
        int nonzeros = 0;
        builder.addPathCol(column, indices, values, nonzeros);
        std::map<int, double> entries;
        for (std::size_t i = 0; i < indices.size(); ++i)
            entries[indices[i]] = values[i];

        double dualCharge = 0.0;
        double cost = 0.0;
        for (unsigned const e : walks[k])
            cost += cyclic.edges[e].cost;
        for (unsigned r = 0; r < desc.constraints.size(); ++r)
        {
            auto const& c = desc.constraints[r];
            double const expected = graphPart(c, counts) + subproblemPart(c);
            double coefficient = 0.0;
            EXPECT_TRUE(LpBuilder::pathCoefficient(rows[r], column, coefficient));
            EXPECT_EQ(coefficient, expected) << "row " << r;
            if (mapper.rowIndexToLpRowIndexExists(r))
            {
                auto const it = entries.find(mapper.rowIndexToLpRowIndex(r));
                EXPECT_EQ(it == entries.end() ? 0.0 : it->second, expected) << "row " << r;
            }
            dualCharge += duals[r].dual * graphPart(c, counts);
        }

        // Branching rows on every vertex and edge.
        for (unsigned v = 0; v < cyclic.numVertices; ++v)
        {
            auto const it = vertexRows[v].find(lpColumn);
            EXPECT_EQ(it == vertexRows[v].end() ? 0.0 : it->second, lookup(counts.leaving, v)) << "vertex " << v;
        }
        for (unsigned e = 0; e < cyclic.edges.size(); ++e)
        {
            auto const it = edgeRows[e].find(lpColumn);
            EXPECT_EQ(it == edgeRows[e].end() ? 0.0 : it->second, lookup(counts.used, e)) << "edge " << e;
        }

        // The reduced cost that pricing charges along the walk's edges (all values are exact).
        std::int64_t charged = 0;
        for (unsigned const e : walks[k])
            charged += graph.edge_index[e]->value.reducedCost;
        EXPECT_EQ(charged, GraphSupportInterface::scale(cost - dualCharge));

        // The walk enters the stored LP solution at a value of its own.
        double const value = 0.125 * static_cast<double>(k + 1);
        master.storePathContribution(column, value);
        for (unsigned r = 0; r < desc.constraints.size(); ++r)
            activity[r] += value * (graphPart(desc.constraints[r], counts) + subproblemPart(desc.constraints[r]));
    }
    for (unsigned r = 0; r < desc.constraints.size(); ++r)
        EXPECT_EQ(master.rowActivity(rows[r]), activity[r]) << "row " << r;
}

INSTANTIATE_TEST_SUITE_P(Seeds, IncidenceAgreement, ::testing::Range(1u, 21u));
}  // namespace
}  // namespace zerbin::test
