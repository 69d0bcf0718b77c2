#include "BrancherTestSupport.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <stdexcept>

using namespace zerbin;
using namespace zerbin::test;

TEST(BranchingRows, PathCoefficientsCountLeavingEdgesAndOccurrences)
{
    Harness h;
    Harness::GraphModelDef def{0, 3, Domain::Integer, 0.0, 0.0, 5.0, {}};
    h.addGraph(4, smallGraph(), {def});
    h.addGraph(4, smallGraph(), {def});
    Brancher brancher = makeBrancher(h);
    auto const g0 = static_cast<model::GraphId>(0);
    auto const g1 = static_cast<model::GraphId>(1);

    // s->a->b->a->t
    Column const& loop = h.dataMapper->getColumn(addPathColumn(h, 0, {0, 1, 2, 3}));
    struct Case
    {
        unsigned vertex;
        int expected;
    };
    for (auto const [vertex, expected] : {Case{1, 2}, Case{0, 1}, Case{2, 1}, Case{3, 0}})
        EXPECT_EQ(brancher.getPathCoefficient(g0, static_cast<model::VertexId>(vertex), loop), expected) << vertex;
    // The same ids on another graph count nothing.
    EXPECT_EQ(brancher.getPathCoefficient(g1, static_cast<model::VertexId>(1), loop), 0);
    EXPECT_EQ(brancher.getPathCoefficient(g1, static_cast<model::EdgeId>(1), loop), 0);

    // An edge used twice counts twice.
    Column const& twice = h.dataMapper->getColumn(addPathColumn(h, 0, {0, 1, 2, 1, 5}));
    EXPECT_EQ(brancher.getPathCoefficient(g0, static_cast<model::EdgeId>(1), twice), 2);
    EXPECT_EQ(brancher.getPathCoefficient(g0, static_cast<model::EdgeId>(3), twice), 0);

    // Subproblem rows: same graph model and target only.
    EXPECT_EQ(brancher.getPathCoefficient(static_cast<model::GraphModelId>(0), 0, twice), 1);
    EXPECT_EQ(brancher.getPathCoefficient(static_cast<model::GraphModelId>(1), 0, twice), 0);
    EXPECT_EQ(brancher.getPathCoefficient(static_cast<model::GraphModelId>(0), 1, twice), 0);
    Column const& master = h.dataMapper->getColumn(h.dataMapper->varIdToColIndex(h.addVariable(1, 0, 1, Domain::Binary)));
    EXPECT_EQ(brancher.getPathCoefficient(static_cast<model::GraphModelId>(0), 0, master), 0);
}

TEST(BranchingRows, BranchBounds)
{
    EXPECT_EQ(Brancher::getBranchBounds(true, 3.0, inf), std::make_pair(-inf, 3.0));
    EXPECT_EQ(Brancher::getBranchBounds(false, 4.0, inf), std::make_pair(4.0, inf));
}

TEST(BranchingRows, AddBranchRowAppendsRowsAndReverseLists)
{
    Harness h;
    Harness::GraphModelDef def{0, 3, Domain::Integer, 0.0, 0.0, 5.0, {}};
    h.addGraph(4, smallGraph(), {def});
    Brancher brancher = makeBrancher(h);
    auto const g0 = static_cast<model::GraphId>(0);
    unsigned const rowsBefore = h.dataMapper->rowPoolSize();

    BranchDecision vertex = brancher.createVertexChild(g0, static_cast<model::VertexId>(1), 3.0, true);
    BranchDecision edge = brancher.createEdgeChild(g0, static_cast<model::EdgeId>(2), 4.0, false);
    BranchDecision target = brancher.createGraphChild(static_cast<model::GraphModelId>(0), 0, 1.0, false);
    Brancher::addBranchRow(*h.lp, vertex, *h.dataMapper, h.graphModels);
    Brancher::addBranchRow(*h.lp, edge, *h.dataMapper, h.graphModels);
    Brancher::addBranchRow(*h.lp, target, *h.dataMapper, h.graphModels);

    ASSERT_EQ(h.dataMapper->rowPoolSize(), rowsBefore + 3);
    EXPECT_EQ(std::get<Brancher::RowVertexDecision>(vertex).rowIndex, rowsBefore);
    EXPECT_EQ(std::get<Brancher::RowEdgeDecision>(edge).rowIndex, rowsBefore + 1);
    EXPECT_EQ(std::get<Brancher::RowSubproblemDecision>(target).rowIndex, rowsBefore + 2);

    Row const& vertexRow = h.dataMapper->getRow(rowsBefore);
    EXPECT_EQ(vertexRow.type, Row::Type::Branching);
    EXPECT_EQ(vertexRow.lower, -inf);
    EXPECT_EQ(vertexRow.upper, 3.0);
    EXPECT_FALSE(vertexRow.inLp);
    Row const& edgeRow = h.dataMapper->getRow(rowsBefore + 1);
    EXPECT_EQ(edgeRow.lower, 4.0);
    EXPECT_EQ(edgeRow.upper, inf);
    EXPECT_EQ(edgeRow.getSubproblemExpr(static_cast<model::GraphModelId>(0)), nullptr);

    auto const& vertexList = h.dataMapper->getVertexIdToRowExpr(g0).at(static_cast<model::VertexId>(1));
    ASSERT_FALSE(vertexList.empty());
    EXPECT_EQ(vertexList.back().second, rowsBefore);
    auto const& edgeList = h.dataMapper->getEdgeIdToRowExpr(g0).at(static_cast<model::EdgeId>(2));
    EXPECT_EQ(edgeList.back().second, rowsBefore + 1);
    auto const& targetList = h.dataMapper->getSubproblemTargetIdIndexToRowExpr(static_cast<model::GraphModelId>(0));
    EXPECT_EQ(targetList[0].back().second, rowsBefore + 2);
    Row const& targetRow = h.dataMapper->getRow(rowsBefore + 2);
    ASSERT_NE(targetRow.getSubproblemExpr(static_cast<model::GraphModelId>(0)), nullptr);
    EXPECT_EQ(*targetRow.getSubproblemExpr(static_cast<model::GraphModelId>(0)), std::vector<double>{1.0});

    // Column decisions and the root's empty decision add nothing.
    auto const x = h.addVariable(1.0, 0.0, 5.0, Domain::Integer);
    for (BranchDecision decision : {BranchDecision{}, brancher.createMasterChild(*h.lp, x, 2.0, true),
                                    BranchDecision{Brancher::PathDecision{0.0, 2.0, 1.0, 0, false}}})
    {
        Brancher::addBranchRow(*h.lp, decision, *h.dataMapper, h.graphModels);
        EXPECT_EQ(h.dataMapper->rowPoolSize(), rowsBefore + 3);
    }
}

TEST(BranchingRows, LpRowOfCandidates)
{
    Harness h;
    Harness::GraphModelDef def{0, 3, Domain::Integer, 0.0, 0.0, 5.0, {}};
    h.addGraph(4, smallGraph(), {def});
    auto const x = h.addVariable(1.0, 0.0, 5.0, Domain::Integer);
    unsigned const p1 = addPathColumn(h, 0, {0, 1, 2, 3});
    unsigned const p2 = addPathColumn(h, 0, {4, 5});
    fixInLp(h, {{p1, 0.5}, {p2, 0.5}});
    Brancher brancher = makeBrancher(h);

    auto row = [&](Brancher::Candidate const& c) {
        int nnz = 0;
        std::vector<int> indices;
        std::vector<double> values;
        brancher.createLpRow(*h.lp, c, nnz, indices, values);
        EXPECT_EQ(static_cast<std::size_t>(nnz), indices.size());
        return std::make_pair(indices, values);
    };
    Brancher::Candidate vertexA;
    vertexA.type = Brancher::Candidate::Type::Vertex;
    vertexA.graphId = static_cast<model::GraphId>(0);
    vertexA.vertexId = static_cast<model::VertexId>(1);
    auto [indices, values] = row(vertexA);
    EXPECT_EQ(indices, std::vector<int>({h.dataMapper->colIndexToLpColIndex(p1)}));
    EXPECT_EQ(values, std::vector<double>({2.0}));

    Brancher::Candidate target;
    target.type = Brancher::Candidate::Type::Subproblem;
    target.graphModelId = static_cast<model::GraphModelId>(0);
    target.targetIndex = 0;
    EXPECT_EQ(row(target).first.size(), 2u);

    for (auto type : {Brancher::Candidate::Type::Master, Brancher::Candidate::Type::Path})
    {
        Brancher::Candidate c;
        c.type = type;
        c.variableId = x;
        c.columnIndex = p1;
        EXPECT_TRUE(row(c).first.empty());
    }
}

TEST(BranchingCandidates, FractionalityTolerance)
{
    struct Case
    {
        double value;
        bool fractional;
    };
    for (auto const [value, fractional] : {Case{0.99995, false}, Case{2.00009, false}, Case{0.9998, true},
                                           Case{0.5, true}, Case{-1.5, true}, Case{4503599627370497.0, false}})
        EXPECT_EQ(Brancher::isFractional(value), fractional) << value;
    EXPECT_EQ(Brancher::floorValue(2.5), 2.0);
    EXPECT_EQ(Brancher::ceilValue(2.5), 3.0);
    EXPECT_EQ(Brancher::ceilValue(-0.5), -0.0);
}


TEST(BranchingCandidates, MasterCandidatesKeepBuildOrderOrTheMostFractional)
{
    {
        Harness h;
        masterValues(h, {{0.3, Domain::Integer}, {0.5, Domain::Continuous}, {1.0, Domain::Binary}, {0.7, Domain::Binary}});
        Brancher brancher = makeBrancher(h);
        auto const list = brancher.getFractionalVariables(*h.lp, 128, false);
        ASSERT_EQ(list.size(), 2u);
        EXPECT_DOUBLE_EQ(list[0].first, 0.3);
        EXPECT_EQ(list[0].second.variableId, static_cast<model::VariableId>(0));
        EXPECT_DOUBLE_EQ(list[1].first, 0.7);
        EXPECT_EQ(brancher.getNumFractional(*h.lp), 2u);
        EXPECT_TRUE(brancher.getFractionalVariables(*h.lp, 0, false).empty());
    }
    {
        // 200 candidates: the 128 nearest to one half remain, nearest first.
        Harness h;
        std::vector<std::pair<double, Domain> > values;
        for (int i = 0; i < 200; ++i)
            values.emplace_back(0.001 + 0.00495 * i, Domain::Integer);
        masterValues(h, values);
        Brancher brancher = makeBrancher(h);
        auto const list = brancher.getFractionalVariables(*h.lp, 128, false);
        ASSERT_EQ(list.size(), 128u);
        std::vector<double> distances;
        for (auto const& [v, c] : values)
            distances.push_back(std::min(v, 1.0 - v));
        std::sort(distances.rbegin(), distances.rend());
        for (std::size_t i = 0; i < list.size(); ++i)
            EXPECT_NEAR(std::min(list[i].first, 1.0 - list[i].first), distances[i], 1e-12) << i;
    }
}

TEST(BranchingCandidates, PathFlowsAggregateAndPathsComeFirstWhenDiving)
{
    Harness h;
    Harness::GraphModelDef def{0, 3, Domain::Integer, 0.0, 0.0, 5.0, {}};
    h.addGraph(4, smallGraph(), {def});
    h.addVariable(1.0, 0.45, 0.45, Domain::Integer);
    unsigned const p1 = addPathColumn(h, 0, {0, 3});  // s->a->t
    unsigned const p2 = addPathColumn(h, 0, {0, 1, 5});  // s->a->b->t
    fixInLp(h, {{p1, 0.5}, {p2, 0.5}});
    ASSERT_TRUE(h.lp->solve());
    Brancher brancher = makeBrancher(h);

    auto const list = brancher.getFractionalVariables(*h.lp, 128, false);
    // master 0.45; vertex b 0.5; edges a->t 0.5, a->b 0.5, b->t 0.5. s->a carries 1.0, vertex s and
    // a 1.0, the target flow 1.0: integral.
    std::size_t vertices = 0;
    std::size_t edges = 0;
    for (auto const& [value, c] : list)
    {
        EXPECT_NE(c.type, Brancher::Candidate::Type::Subproblem);
        EXPECT_NE(c.type, Brancher::Candidate::Type::Path);
        if (c.type == Brancher::Candidate::Type::Vertex)
        {
            ++vertices;
            EXPECT_EQ(c.vertexId, static_cast<model::VertexId>(2));
        }
        if (c.type == Brancher::Candidate::Type::Edge)
        {
            ++edges;
            EXPECT_NE(c.edgeId, static_cast<model::EdgeId>(0));
        }
    }
    EXPECT_EQ(vertices, 1u);
    EXPECT_EQ(edges, 3u);
    EXPECT_EQ(list.front().second.type, Brancher::Candidate::Type::Master);

    // Cut with paths: the two path candidates come first.
    auto const diving = brancher.getFractionalVariables(*h.lp, 3, true);
    ASSERT_EQ(diving.size(), 3u);
    EXPECT_EQ(diving[0].second.type, Brancher::Candidate::Type::Path);
    EXPECT_EQ(diving[1].second.type, Brancher::Candidate::Type::Path);
    EXPECT_EQ(brancher.getNumFractional(*h.lp), 3u);
}

TEST(BranchingCandidates, FlowsOnCyclesAreCandidatesWithOrWithoutResources)
{
    // Fractional flows on the cycle a->b->a are candidates on a resource-free graph exactly as on a
    // graph with resources: its pricer copes with the negative reduced costs an at-least row brings.
    struct Case
    {
        std::vector<unsigned> second;
        std::size_t candidates;
    };
    // s->a->t with s->a->b->t (b->t is not on a cycle), and s->a->t with s->a->b->a->t.
    for (auto const& [second, candidates] : std::vector<Case>{{{0, 1, 5}, 4u}, {{0, 1, 2, 3}, 4u}})
    {
        std::vector<std::vector<Brancher::Candidate::Type> > types;
        for (bool const withResources : {false, true})
        {
            Harness h;
            Harness::GraphModelDef def{0, 3, Domain::Integer, 0.0, 0.0, 5.0, {}, withResources};
            h.addGraph(4, smallGraph(), {def});
            unsigned const p1 = addPathColumn(h, 0, {0, 3});
            unsigned const p2 = addPathColumn(h, 0, second);
            fixInLp(h, {{p1, 0.5}, {p2, 0.5}});
            ASSERT_TRUE(h.lp->solve());
            Brancher brancher = makeBrancher(h);
            auto const list = brancher.getFractionalVariables(*h.lp, 128, false);
            EXPECT_EQ(list.size(), candidates) << withResources;
            types.emplace_back();
            for (auto const& entry : list)
                types.back().push_back(entry.second.type);
            EXPECT_EQ(brancher.getBranchDecisions(*h.lp).size(), 2u) << withResources;
        }
        EXPECT_EQ(types[0], types[1]);
    }
}

TEST(BranchingCandidates, FlowsCountEveryPathHoweverSmall)
{
    // A path at 6e-5, below the integrality tolerance, still counts in every branching row on the
    // items it uses. Left out of the flows, a vertex it leaves twice beside a path at 1 - 6e-5 that
    // leaves it twice too measured 3 - 1.2e-4: branched on (at most 2, at least 3), the up branch
    // held already, its LP was the parent's, and the tree re-branched on it level after level.
    // Every flow candidate is an item whose branching row the LP solution meets at a fractional
    // value, that value, and every such item is a candidate.
    double const small = 6e-5;
    struct Case
    {
        std::vector<std::pair<std::vector<unsigned>, double> > paths;
        std::size_t flowCandidates;
    };
    std::vector<Case> const cases{
        // s->a->t at 1; s->a->b->a->t at 1 - small; s->b->a->b->a->t at small: a is left 3 times.
        {{{{0, 3}, 1.0}, {{0, 1, 2, 3}, 1.0 - small}, {{4, 2, 1, 2, 3}, small}}, 0},
        // s->a->t at 1 - small; s->a->b->a->b->a->t at small: a is left 1 + 2 small times, b and the
        // edges between a and b 2 small times.
        {{{{0, 3}, 1.0 - small}, {{0, 1, 2, 1, 2, 3}, small}}, 4}};
    for (std::size_t k = 0; k < cases.size(); ++k)
    {
        Harness h;
        Harness::GraphModelDef def{0, 3, Domain::Integer, 0.0, 0.0, 5.0, {}};
        h.addGraph(4, smallGraph(), {def});
        std::vector<std::pair<unsigned, double> > fixed;
        for (auto const& [edges, value] : cases[k].paths)
            fixed.emplace_back(addPathColumn(h, 0, edges), value);
        fixInLp(h, fixed);
        ASSERT_TRUE(h.lp->solve());
        Brancher brancher = makeBrancher(h);
        auto const activity = [&](Brancher::Candidate const& c) {
            int nnz = 0;
            std::vector<int> indices;
            std::vector<double> values;
            brancher.createLpRow(*h.lp, c, nnz, indices, values);
            double sum = 0.0;
            for (std::size_t i = 0; i < indices.size(); ++i)
                sum += values[i] * h.lp->getColSol()[static_cast<std::size_t>(indices[i])];
            return sum;
        };
        auto const list = brancher.getFractionalVariables(*h.lp, 128, false);
        std::size_t flows = 0;
        for (auto const& [value, c] : list)
        {
            if (c.type != Brancher::Candidate::Type::Vertex && c.type != Brancher::Candidate::Type::Edge)
                continue;
            ++flows;
            EXPECT_NEAR(value, activity(c), 1e-12) << k;
        }
        EXPECT_EQ(flows, cases[k].flowCandidates) << k;
        std::vector<Brancher::Candidate> items;
        for (unsigned v = 0; v < 4; ++v)
            items.push_back(Brancher::Candidate::vertex(static_cast<model::GraphId>(0), static_cast<model::VertexId>(v)));
        for (unsigned e = 0; e < 6; ++e)
            items.push_back(Brancher::Candidate::edge(static_cast<model::GraphId>(0), static_cast<model::EdgeId>(e)));
        for (auto const& item : items)
        {
            bool const listed = std::any_of(list.begin(), list.end(), [&](auto const& entry) {
                return entry.second.type == item.type && entry.second.vertexId == item.vertexId
                       && entry.second.edgeId == item.edgeId;
            });
            EXPECT_EQ(listed, Brancher::isFractional(activity(item)))
                << k << " vertex " << (item.vertexId ? static_cast<int>(*item.vertexId) : -1) << " edge "
                << (item.edgeId ? static_cast<int>(*item.edgeId) : -1);
        }
        if (flows == 0)
        {
            EXPECT_TRUE(brancher.getBranchDecisions(*h.lp).empty()) << k;
        }
    }
}

TEST(BranchingCandidates, FlowsOnAGraphSharedWithAContinuousGraphModelCountTheIntegralPathsAlone)
{
    // An integer graph model at 4/3 on s->a->t. A vertex or edge row on all paths would count the
    // continuous model's paths too: its up branch would be met by them without moving the integral
    // paths, and an integral solution plus a continuous part could lie in neither branch. So the
    // rows on vertices s and a and edges s->a and a->t count the integral paths alone, and a
    // continuous path has no coefficient in them; a continuous model that can carry no flow (upper
    // bound 0) shares nothing, and the rows count every path as on an unshared graph.
    for (double const continuousUb : {1.0, 0.0})
    {
        bool const shared = continuousUb > 0.0;
        Harness h;
        Harness::GraphModelDef integral{0, 3, Domain::Integer, 0.0, 0.0, 5.0, {}};
        Harness::GraphModelDef continuous{0, 3, Domain::Continuous, 5.0, 0.0, continuousUb, {}};
        h.addGraph(4, smallGraph(), {integral, continuous});
        unsigned const p = addPathColumn(h, 0, {0, 3});
        unsigned const q = addPathColumn(h, 1, {0, 3});
        h.dataMapper->getColumnPool().records[q].continuous = true;
        fixInLp(h, {{p, 4.0 / 3.0}});
        ASSERT_TRUE(h.lp->solve());
        Brancher brancher = makeBrancher(h);
        auto const list = brancher.getFractionalVariables(*h.lp, 128, false);
        std::size_t flows = 0;
        std::size_t subproblems = 0;
        Column const& integralPath = h.dataMapper->getColumn(p);
        Column const& continuousPath = h.dataMapper->getColumn(q);
        for (auto const& [value, c] : list)
        {
            subproblems += c.type == Brancher::Candidate::Type::Subproblem;
            if (c.type != Brancher::Candidate::Type::Vertex && c.type != Brancher::Candidate::Type::Edge)
                continue;
            ++flows;
            EXPECT_DOUBLE_EQ(value, 4.0 / 3.0);
            EXPECT_EQ(c.integralPathsOnly, shared) << continuousUb;
            EXPECT_EQ(brancher.getPathCoefficient(c, integralPath), 1.0) << continuousUb;
            EXPECT_EQ(brancher.getPathCoefficient(c, continuousPath), shared ? 0.0 : 1.0) << continuousUb;
        }
        EXPECT_EQ(flows, 4u) << continuousUb;
        EXPECT_EQ(subproblems, 1u) << continuousUb;
    }
}

TEST(BranchingCandidates, IntegralFlowsOfFractionalPathsGiveAnIntegralSolution)
{
    // Two vehicles' worth of flow through x: s->a->x->b->t, s->c->x->d->t, s->a->x->d->t and
    // s->c->x->b->t, each at 0.5. Every edge carries 1, the target 2: nothing aggregated is
    // fractional, so strong branching has no candidate and the node is settled by an integral
    // combination of the same paths, beside a master variable fixed at a positive or a negative value.
    // vertices s0 a1 c2 x3 b4 d5 t6
    struct Case
    {
        double value;
        double lazyLower;  ///< bounds of a lazy row on the variable that its value violates
        double lazyUpper;
    };
    std::vector<FakeGraph::Edge> edges{{0, 1, 1}, {0, 2, 2}, {1, 3, 1}, {2, 3, 1}, {3, 4, 1}, {3, 5, 3}, {4, 6, 1},
                                       {5, 6, 1}};
    for (auto const& c : {Case{1.0, -inf, 0.5}, Case{-2.0, -1.5, inf}})
    {
        Harness h;
        h.addGraph(7, edges, {Harness::GraphModelDef{0, 6, Domain::Integer, 0.0, 0.0, 2.0, {}}});
        h.addVariable(2.0, c.value, c.value, Domain::Integer);
        std::vector<std::vector<unsigned> > paths{{0, 2, 4, 6}, {1, 3, 5, 7}, {0, 2, 5, 7}, {1, 3, 4, 6}};
        std::vector<std::pair<unsigned, double> > fixed;
        for (auto const& p : paths)
        {
            double cost = 0;
            for (auto e : p)
                cost += edges[e].cost;
            fixed.emplace_back(addPathColumn(h, 0, p, cost), 0.5);
        }
        fixInLp(h, fixed);
        ASSERT_TRUE(h.lp->solve());
        double const objective = h.lp->getObjectiveValue();
        Brancher brancher = makeBrancher(h);

        EXPECT_TRUE(brancher.getFractionalVariables(*h.lp, 128, false).empty());
        EXPECT_TRUE(brancher.getBranchDecisions(*h.lp).empty());
        auto const solution = brancher.findIntegralSolution(*h.lp);
        ASSERT_TRUE(solution.has_value());
        EXPECT_NEAR(solution->cost, objective, 1e-9) << c.value;
        ASSERT_EQ(solution->paths.size(), 2u);
        std::vector<int> edgeUse(edges.size(), 0);
        for (auto const& path : solution->paths)
        {
            EXPECT_DOUBLE_EQ(path.value, 1.0);
            for (auto e : path.edges)
                ++edgeUse[static_cast<std::size_t>(e)];
        }
        EXPECT_EQ(edgeUse, std::vector<int>(edges.size(), 1));
        ASSERT_EQ(solution->variables.size(), 1u) << c.value;
        EXPECT_DOUBLE_EQ(solution->variables[0].value, c.value);

        // A lazy row outside the LP that the solution violates leaves the node without a settlement.
        h.dataMapper->getRowPool().records.emplace_back(
            Row::Type::Lazy, c.lazyLower, c.lazyUpper, model::LinearExpr<model::VariableId>{{1.0, model::VariableId{}}},
            false);
        std::string whyNot;
        EXPECT_FALSE(brancher.findIntegralSolution(*h.lp, &whyNot).has_value()) << c.value;
        EXPECT_EQ(whyNot, "the integral solution with these flows violates a lazy row that is not in the LP");
    }
}

TEST(BranchingCandidates, IntegralFlowsNoColumnsCombineToAreSplitIntoWalks)
{
    // s->a->t and s->a->b->a->b->a->t at one half each: every edge of s->a->b->a->t carries 1 and
    // every vertex flow is integral, but neither column alone has these flows. Split into one walk,
    // the flow settles the node when the graph model's rules accept that walk, and not otherwise.
    std::vector<unsigned> const walk{0, 1, 2, 3};
    for (bool const accepted : {true, false})
    {
        Harness h;
        std::vector<std::vector<unsigned> > feasible{{0, 3}, {0, 1, 2, 1, 2, 3}};
        if (accepted)
            feasible.push_back(walk);
        h.addGraph(4, smallGraph(), {Harness::GraphModelDef{0, 3, Domain::Binary, 0.0, 1.0, 1.0, feasible}});
        unsigned const p1 = addPathColumn(h, 0, {0, 3}, 2.0);
        unsigned const p2 = addPathColumn(h, 0, {0, 1, 2, 1, 2, 3}, 6.0);
        fixInLp(h, {{p1, 0.5}, {p2, 0.5}});
        ASSERT_TRUE(h.lp->solve());
        Brancher brancher = makeBrancher(h);
        ASSERT_TRUE(brancher.getBranchDecisions(*h.lp).empty());
        int const columns = h.lp->getNumCols();
        auto const solution = brancher.findIntegralSolution(*h.lp);
        ASSERT_EQ(solution.has_value(), accepted);
        if (!accepted)
        {
            EXPECT_EQ(h.lp->getNumCols(), columns);
            continue;
        }
        EXPECT_NEAR(solution->cost, 4.0, 1e-9);
        ASSERT_EQ(solution->paths.size(), 1u);
        EXPECT_DOUBLE_EQ(solution->paths[0].value, 1.0);
        std::vector<unsigned> edges;
        for (auto e : solution->paths[0].edges)
            edges.push_back(static_cast<unsigned>(e));
        EXPECT_EQ(edges, walk);
        // The walk became a column of the pool and of the LP.
        ASSERT_EQ(h.lp->getNumCols(), columns + 1);
        Column const& added = h.dataMapper->getColumn(h.dataMapper->lpColIndexToColIndex(columns));
        EXPECT_EQ(added.type, Column::Type::Path);
        EXPECT_EQ(added.edges.size(), walk.size());
        EXPECT_NEAR(added.cost, 4.0, 1e-9);
    }
}

TEST(BranchingCandidates, MergedSubproblemsSplitTheirSharedFlowIntoWalks)
{
    // Edges 0: 1->0, 1: 1->2, 2: 2->1, 3: 3->1, 4: 3->2 (cost 1 each). One graph model 2 -> 0, and
    // one merged from 3 -> 1 and 3 -> 2. The LP takes 2->1->0 once; to 1 the walks 3->2->1->2->1
    // (1/3) and 3->1 (2/3); to 2 the walks 3->1->2->1->2 (1/3) and 3->2 (5/3). Every aggregated flow
    // is integral, but neither target's own edge flow is, and no integral combination of these
    // columns has these flows: only the merged graph model's flow as a whole splits into walks.
    std::vector<FakeGraph::Edge> const edges{{1, 0, 1.0}, {1, 2, 1.0}, {2, 1, 1.0}, {3, 1, 1.0}, {3, 2, 1.0}};
    Harness h;
    h.addGraph(4, edges, {Harness::GraphModelDef{2, 0, Domain::Integer, 0.0, 1.0, 1.0, {{2, 0}}, false}});
    unsigned const merged = addMergedGraphModel(h, 0, 3, {1, 2});
    struct Fixed
    {
        unsigned graphModel;
        std::uint64_t target;
        std::vector<unsigned> edges;
        double value;
    };
    std::vector<Fixed> const lpSolution{{0, 0, {2, 0}, 1.0},
                                        {merged, 0, {4, 2, 1, 2}, 1.0 / 3},
                                        {merged, 0, {3}, 2.0 / 3},
                                        {merged, 1, {3, 1, 2, 1}, 1.0 / 3},
                                        {merged, 1, {4}, 5.0 / 3}};
    std::vector<std::pair<unsigned, double> > fixed;
    std::vector<double> flow(edges.size(), 0.0);
    for (auto const& [graphModel, target, walk, value] : lpSolution)
    {
        fixed.emplace_back(addPathColumn(h, graphModel, walk, static_cast<double>(walk.size()), target), value);
        for (auto const e : walk)
            flow[e] += value;
    }
    fixInLp(h, fixed);
    ASSERT_TRUE(h.lp->solve());
    double const objective = h.lp->getObjectiveValue();
    Brancher brancher = makeBrancher(h);
    ASSERT_TRUE(brancher.getBranchDecisions(*h.lp).empty());

    std::string whyNot;
    auto const solution = brancher.findIntegralSolution(*h.lp, &whyNot);
    ASSERT_TRUE(solution.has_value()) << whyNot;
    EXPECT_NEAR(solution->cost, objective, 1e-9);
    // Per (graph model, target) the number of walks; every walk ends where its target is; together
    // the walks use each edge as often as the LP's flow.
    std::map<std::pair<unsigned, std::uint64_t>, double> count;
    std::vector<double> used(edges.size(), 0.0);
    for (auto const& path : solution->paths)
    {
        auto const graphModel = static_cast<unsigned>(path.graphModelId);
        count[{graphModel, path.targetIndex}] += path.value;
        std::vector<unsigned> walk;
        for (auto const e : path.edges)
        {
            walk.push_back(static_cast<unsigned>(e));
            used[static_cast<std::size_t>(e)] += path.value;
        }
        EXPECT_TRUE(h.graphModels[graphModel].pricer->acceptsWalk(walk, path.targetIndex));
    }
    EXPECT_EQ(count, (std::map<std::pair<unsigned, std::uint64_t>, double>{{{0, 0}, 1.0}, {{merged, 0}, 1.0},
                                                                           {{merged, 1}, 2.0}}));
    for (std::size_t e = 0; e < edges.size(); ++e)
        EXPECT_NEAR(used[e], flow[e], 1e-9) << e;
}

TEST(BranchingCandidates, SettlementFailuresNameTheirCause)
{
    // Two graph models 0 -> 3 (integer and binary, so not merged). Edges 0: s->a, 1: a->t, 2: a->b,
    // 3: b->a, 4: s->b, 5: b->t. The first takes s->a->t and s->b->a->b->t, the second s->a->b->t and
    // s->b->a->t, each at one half: every edge carries 1, every target 1, yet any one path of each
    // uses some edge twice, and each graph model's own flow is fractional.
    std::vector<FakeGraph::Edge> const edges{{0, 1, 1.0}, {1, 3, 1.0}, {1, 2, 1.0}, {2, 1, 1.0}, {0, 2, 1.0},
                                             {2, 3, 1.0}};
    Harness h;
    h.addGraph(4, edges, {Harness::GraphModelDef{0, 3, Domain::Integer, 0.0, 1.0, 1.0, {}, false},
                          Harness::GraphModelDef{0, 3, Domain::Binary, 0.0, 1.0, 1.0, {}, false}});
    std::vector<std::pair<unsigned, std::vector<unsigned> > > const paths{
        {0, {0, 1}}, {0, {4, 3, 2, 5}}, {1, {0, 2, 5}}, {1, {4, 3, 1}}};
    std::vector<std::pair<unsigned, double> > fixed;
    for (auto const& [graphModel, walk] : paths)
        fixed.emplace_back(addPathColumn(h, graphModel, walk, static_cast<double>(walk.size())), 0.5);
    fixInLp(h, fixed);
    ASSERT_TRUE(h.lp->solve());
    Brancher brancher = makeBrancher(h);
    ASSERT_TRUE(brancher.getBranchDecisions(*h.lp).empty());
    std::string whyNot;
    EXPECT_FALSE(brancher.findIntegralSolution(*h.lp, &whyNot).has_value());
    EXPECT_EQ(whyNot, "subproblems that share a graph carry integral vertex and edge flows only together, not each "
                      "on its own, and flows are branched on per graph");
}
