// How a pricing call hands the duals of the master's rows to its graph models: each graph model gets
// the duals of exactly the rows that name it or its graph, whether a row keeps its graph terms
// sparsely or densely, and a call reads those rows only, not every row once per graph model.
#include "PricerTestAccess.hpp"
#include "support/FakePricer.hpp"

#include "bnp/DataMapper.hpp"
#include "bnp/Pricer.hpp"
#include "bnp/Row.hpp"
#include "concurrency/ThreadPool.hpp"
#include "model/GraphData.hpp"
#include "model/GraphModel.hpp"
#include "model/Logger.hpp"
#include "model/Settings.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <random>
#include <vector>

namespace zerbin
{
namespace
{
using test::FakeGraph;
using test::FakePricer;
using test::FakeSupport;

constexpr unsigned numVertices = 4;
constexpr unsigned numEdges = 3;

/// Graph models on fake graphs (a path 0 -> 1 -> 2 -> 3) whose pricers find nothing, and a row pool.
struct DualsFixture : ::testing::Test
{
    Logger logger{Logger::Level::Off, Logger::Level::Off, "", ""};
    Settings settings;
    concurrency::ThreadPool pool{3};
    DataMapper dataMapper{logger, pool};
    std::vector<model::GraphData> graphData;
    std::vector<model::GraphModel> graphModels;
    std::vector<FakeSupport*> supports;

    model::GraphId addGraph()
    {
        auto const id = model::GraphId(static_cast<unsigned>(graphData.size()));
        graphData.emplace_back(std::make_unique<FakeGraph>(id, numVertices, std::vector<FakeGraph::Edge>{{0, 1}, {1, 2}, {2, 3}}),
                               0u);
        return id;
    }

    void addModel(model::GraphId graph, std::vector<double> obj,
                  model::Variable::Domain domain = model::Variable::Domain::Binary)
    {
        auto const id = static_cast<unsigned>(graphModels.size());
        auto& g = static_cast<FakeGraph&>(*graphData[static_cast<unsigned>(graph)].graph);
        auto st = std::make_unique<model::GraphSourceTargets>();
        st->source = model::VertexId(0);
        st->targets.assign(obj.size(), model::VertexId(3));
        auto support = std::make_unique<FakeSupport>(logger, g, *st);
        supports.push_back(support.get());
        auto pricer = std::make_unique<FakePricer>(*support);
        std::vector<double> lb(obj.size(), 0.0), ub(obj.size(), 1.0);
        graphModels.emplace_back(model::GraphModelId(id), g, std::move(support), nullptr, nullptr, std::move(pricer),
                                 std::move(st), nullptr, domain, std::move(obj), std::move(lb), std::move(ub));
        graphData[static_cast<unsigned>(graph)].numGraphModels++;
    }

    std::vector<Row>& rows() { return dataMapper.getRowPool().records; }

    void price(Pricer& pricer, std::vector<Pricer::RowDual> const& duals)
    {
        (void)pricer.solve(duals, dataMapper.getRowPool(), Pricer::HeuristicLevel::Exact, false);
    }
};

/// Sums kept by the test itself, in the order of the dual list, from the rows' raw terms.
struct ExpectedDuals
{
    std::map<unsigned, std::map<unsigned, double>> vertex;  // by graph, then vertex
    std::map<unsigned, std::map<unsigned, double>> edge;    // by graph, then edge
    std::map<unsigned, std::vector<double>> target;         // by graph model
};

void addTerms(ExpectedDuals& expected, unsigned graph, model::LinearGraphExpr const& terms, double dual)
{
    for (auto const& [coefficient, vertex] : terms.vertexTerms)
        expected.vertex[graph][static_cast<unsigned>(vertex)] += coefficient * dual;
    for (auto const& [coefficient, edge] : terms.edgeTerms)
        expected.edge[graph][static_cast<unsigned>(edge)] += coefficient * dual;
}

model::LinearGraphExpr randomTerms(std::mt19937& rng)
{
    std::uniform_int_distribution<int> coefficient(-4, 4);
    model::LinearGraphExpr terms;
    for (unsigned v = 0; v < numVertices; ++v)
        if (rng() % 3 == 0)
            terms.vertexTerms.emplace_back(0.5 * coefficient(rng), model::VertexId(v));
    for (unsigned e = 0; e < numEdges; ++e)
        if (rng() % 3 == 0)
            terms.edgeTerms.emplace_back(0.5 * coefficient(rng), model::EdgeId(e));
    return terms;
}

TEST_F(DualsFixture, EachGraphModelGetsTheDualsOfTheRowsNamingItOrItsGraph)
{
    for (unsigned seed = 1; seed <= 30; ++seed)
    {
        SCOPED_TRACE(::testing::Message() << "seed " << seed);
        std::mt19937 rng(seed);
        graphModels.clear();
        graphData.clear();
        supports.clear();
        rows().clear();
        // Six graphs; every other one carries two graph models (a container shared by both).
        constexpr unsigned numGraphs = 6;
        std::vector<unsigned> graphOf;
        for (unsigned g = 0; g < numGraphs; ++g)
        {
            auto const graph = addGraph();
            for (unsigned k = 0; k < 1 + g % 2; ++k)
            {
                addModel(graph, std::vector<double>(1 + rng() % 3, 1.0 + k));
                graphOf.push_back(g);
            }
        }
        ExpectedDuals expected;
        for (auto const& gm : graphModels)
            expected.target[static_cast<unsigned>(gm.id)] = std::vector<double>(gm.obj.size(), 0.0);

        std::vector<Pricer::RowDual> duals;
        for (unsigned r = 0; r < 14; ++r)
        {
            double const dual = 0.25 * static_cast<int>(rng() % 17) - 2.0;
            bool const hasDual = rng() % 5 != 0;
            Row::SubproblemExprs subproblems;
            for (auto const& gm : graphModels)
                if (rng() % 4 == 0)
                {
                    // Coefficient lists may be shorter or longer than the model's target list.
                    std::vector<double> coefficients(rng() % (gm.obj.size() + 2));
                    for (auto& c : coefficients)
                        c = static_cast<int>(rng() % 7) - 3.0;
                    auto& sums = expected.target[static_cast<unsigned>(gm.id)];
                    if (hasDual)
                        for (std::size_t t = 0; t < coefficients.size() && t < sums.size(); ++t)
                            sums[t] += dual * coefficients[t];
                    subproblems.emplace(gm.id, std::move(coefficients));
                }
            if (r % 2 == 0)
            {
                // Sparse: terms on a few graphs.
                Row::GraphExprs graphs;
                for (unsigned g = 0; g < numGraphs; ++g)
                    if (rng() % 3 == 0)
                    {
                        graphs[model::GraphId(g)] = randomTerms(rng);
                        if (hasDual)
                            addTerms(expected, g, graphs[model::GraphId(g)], dual);
                    }
                rows().emplace_back(Row::Type::Model, 0.0, 1.0, model::LinearExpr<model::VariableId>{},
                                    std::move(subproblems), std::move(graphs), true);
            }
            else
            {
                // Dense: one entry per graph up to a random length, some of them empty.
                Row::DenseGraphExprs graphs(rng() % (numGraphs + 1));
                for (unsigned g = 0; g < graphs.size(); ++g)
                    if (rng() % 2 == 0)
                    {
                        graphs[g] = randomTerms(rng);
                        if (hasDual)
                            addTerms(expected, g, graphs[g], dual);
                    }
                rows().emplace_back(Row::Type::Model, 0.0, 1.0, model::LinearExpr<model::VariableId>{},
                                    std::move(subproblems), std::move(graphs), true);
            }
            if (hasDual)
                duals.push_back({r, dual});
        }

        Pricer pricer(logger, settings, pool, graphModels, graphData);
        price(pricer, duals);
        for (std::size_t m = 0; m < graphModels.size(); ++m)
        {
            auto const& support = *supports[m];
            auto const& gm = graphModels[m];
            std::vector<double> targets = expected.target[static_cast<unsigned>(gm.id)];
            for (std::size_t t = 0; t < targets.size(); ++t)
                targets[t] -= gm.obj[t];
            EXPECT_EQ(support.targetDuals, targets) << "graph model " << m;
            // A shared container gets its costs from one of its graph models per call.
            if (support.setDualsCalls.load() == 0)
                continue;
            unsigned const g = graphOf[m];
            for (unsigned v = 0; v < numVertices; ++v)
            {
                auto const it = support.vertexDuals.find(model::VertexId(v));
                EXPECT_DOUBLE_EQ(it == support.vertexDuals.end() ? 0.0 : it->second, expected.vertex[g][v])
                    << "graph " << g << " vertex " << v;
            }
            for (unsigned e = 0; e < numEdges; ++e)
            {
                auto const it = support.edgeDuals.find(model::EdgeId(e));
                EXPECT_DOUBLE_EQ(it == support.edgeDuals.end() ? 0.0 : it->second, expected.edge[g][e])
                    << "graph " << g << " edge " << e;
            }
        }
    }
}

// A branching row on a flow that continuous walks may carry too counts the integral paths alone
// (Row::integralPathsOnly): its dual belongs to the reduced costs of the Integer and Binary graph
// models on the graph, never to the continuous ones, which price without it, whichever of them
// writes the graph's costs first.
TEST_F(DualsFixture, TheDualsOfRowsOnIntegralPathsReachTheIntegralGraphModelsAlone)
{
    using Domain = model::Variable::Domain;
    for (auto const& order : {std::vector<Domain>{Domain::Integer, Domain::Continuous},
                              std::vector<Domain>{Domain::Continuous, Domain::Binary},
                              std::vector<Domain>{Domain::Continuous, Domain::Integer, Domain::Continuous}})
    {
        graphModels.clear();
        graphData.clear();
        supports.clear();
        rows().clear();
        auto const graph = addGraph();
        for (auto const domain : order)
            addModel(graph, {1.0}, domain);
        // A model row on vertex 1 and edge 2, and a branching row on the integral paths' flow
        // through vertex 1 and edge 0.
        Row::GraphExprs all;
        all[graph].vertexTerms.emplace_back(1.0, model::VertexId(1));
        all[graph].edgeTerms.emplace_back(2.0, model::EdgeId(2));
        rows().emplace_back(Row::Type::Model, 0.0, 1.0, model::LinearExpr<model::VariableId>{}, Row::SubproblemExprs{},
                            std::move(all), true);
        Row::GraphExprs integral;
        integral[graph].vertexTerms.emplace_back(1.0, model::VertexId(1));
        integral[graph].edgeTerms.emplace_back(1.0, model::EdgeId(0));
        rows().emplace_back(Row::Type::Branching, 1.0, std::numeric_limits<double>::infinity(),
                            model::LinearExpr<model::VariableId>{},
                            Row::SubproblemExprs{}, std::move(integral), true);
        rows().back().integralPathsOnly = true;

        Pricer pricer(logger, settings, pool, graphModels, graphData);
        price(pricer, {{0, 0.5}, {1, 3.0}});
        for (std::size_t m = 0; m < graphModels.size(); ++m)
        {
            SCOPED_TRACE(::testing::Message() << "graph model " << m << " of " << order.size());
            auto const& support = *supports[m];
            ASSERT_GT(support.setDualsCalls.load(), 0);
            bool const integral = graphModels[m].domain != Domain::Continuous;
            auto const dualOf = [](auto const& duals, auto item) {
                auto const it = duals.find(item);
                return it == duals.end() ? 0.0 : it->second;
            };
            EXPECT_DOUBLE_EQ(dualOf(support.vertexDuals, model::VertexId(1)), integral ? 3.5 : 0.5);
            EXPECT_DOUBLE_EQ(dualOf(support.edgeDuals, model::EdgeId(0)), integral ? 3.0 : 0.0);
            EXPECT_DOUBLE_EQ(dualOf(support.edgeDuals, model::EdgeId(2)), 1.0);
        }
    }
}

TEST_F(DualsFixture, ACallReadsTheRowsNamingEachGraphModelNotEveryRowPerModel)
{
    // Per graph model: its own graph, a row on its target and a vertex of its graph, and a row on
    // its target alone (as a convexity row). The rows read by one call grow with the number of
    // rows, not with rows times graph models.
    auto const rowsReadInOneCall = [this](unsigned numModels) {
        graphModels.clear();
        graphData.clear();
        supports.clear();
        rows().clear();
        std::vector<Pricer::RowDual> duals;
        for (unsigned m = 0; m < numModels; ++m)
        {
            auto const graph = addGraph();
            addModel(graph, {1.0});
            Row::SubproblemExprs onTarget;
            onTarget[model::GraphModelId(m)] = {1.0};
            Row::GraphExprs onVertex;
            onVertex[graph].vertexTerms = {{1.0, model::VertexId(1)}};
            rows().emplace_back(Row::Type::Model, 0.0, 1.0, model::LinearExpr<model::VariableId>{}, Row::SubproblemExprs(onTarget),
                                std::move(onVertex), true);
            duals.push_back({static_cast<unsigned>(rows().size() - 1), -1.0});
            rows().emplace_back(Row::Type::Model, 1.0, 1.0, std::move(onTarget), true);
            duals.push_back({static_cast<unsigned>(rows().size() - 1), 2.0});
        }
        Pricer pricer(logger, settings, pool, graphModels, graphData);
        price(pricer, duals);
        return PricerTestAccess{pricer}.dualRowsRead();
    };
    std::uint64_t const small = rowsReadInOneCall(100);
    std::uint64_t const large = rowsReadInOneCall(200);
    EXPECT_GT(small, 0u);
    EXPECT_LE(large, 2 * small) << small << " rows read with 100 graph models, " << large << " with 200";
}
}  // namespace
}  // namespace zerbin
