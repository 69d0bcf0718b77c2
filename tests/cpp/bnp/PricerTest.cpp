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

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

namespace zerbin
{
namespace
{
using test::FakeGraph;
using test::FakePricer;
using test::FakeSupport;

struct PricerFixture : ::testing::Test
{
    /// The scaled reduced costs of the paths a graph model "finds" in a call, by call number.
    using Script = std::function<std::vector<std::int64_t>(unsigned call)>;

    Logger logger{Logger::Level::Off, Logger::Level::Off, "", ""};
    Settings settings;
    concurrency::ThreadPool pool{3};
    DataMapper dataMapper{logger, pool};
    // Graph records before the graph models, whose supports refer to the graphs.
    std::vector<model::GraphData> graphData;
    std::vector<model::GraphModel> graphModels;
    std::vector<FakeSupport*> supports;
    /// Which graph models were priced, per pricing call of the test.
    test::Journal<unsigned> journal;

    // Adds a graph container (a path 0 -> 1 -> 2 -> 3) and returns its id.
    model::GraphId addGraph()
    {
        auto const id = model::GraphId(static_cast<unsigned>(graphData.size()));
        graphData.emplace_back(std::make_unique<FakeGraph>(id, 4, std::vector<FakeGraph::Edge>{{0, 1}, {1, 2}, {2, 3}}),
                               0u);
        return id;
    }

    /// A graph model whose pricer writes its id into the journal in every call and finds the paths
    /// of the script (with the made-up edge list {id}).
    void addModel(model::GraphId graph, Script script, std::vector<double> obj = {0.0})
    {
        auto const id = static_cast<unsigned>(graphModels.size());
        auto& g = static_cast<FakeGraph&>(*graphData[static_cast<unsigned>(graph)].graph);
        auto st = std::make_unique<model::GraphSourceTargets>();
        st->source = model::VertexId(0);
        st->targets.assign(obj.size(), model::VertexId(3));
        auto support = std::make_unique<FakeSupport>(logger, g, *st);
        supports.push_back(support.get());
        auto pricer = std::make_unique<FakePricer>(*support);
        pricer->script = [this, id, script = std::move(script)](std::vector<PricingPath>& paths, unsigned call) {
            journal.add(id);
            for (auto cost : script(call))
                paths.push_back(PricingPath{cost, 0, {id}});
        };
        std::vector<double> lb(obj.size(), 0.0), ub(obj.size(), 1.0);
        graphModels.emplace_back(model::GraphModelId(id), g, std::move(support), nullptr, nullptr, std::move(pricer),
                                 std::move(st), nullptr, model::Variable::Domain::Binary, std::move(obj), std::move(lb),
                                 std::move(ub));
        graphData[static_cast<unsigned>(graph)].numGraphModels++;
    }

    /// The fake pricer of graph model k.
    FakePricer& fakePricer(std::size_t k) { return static_cast<FakePricer&>(*graphModels[k].pricer); }

    // n graph models, each on its own graph, all following one script.
    void addModels(unsigned n, std::function<std::vector<std::int64_t>(unsigned id, unsigned call)> script)
    {
        for (unsigned k = 0; k < n; ++k)
            addModel(addGraph(), [script, id = static_cast<unsigned>(graphModels.size())](unsigned call) {
                return script(id, call);
            });
    }

    std::vector<Pricer::PricerPath> price(Pricer& pricer, bool costFree = false,
                                          std::vector<Pricer::RowDual> const& duals = {})
    {
        return pricer.solve(duals, dataMapper.getRowPool(), Pricer::HeuristicLevel::Exact, costFree);
    }

    static std::vector<unsigned> sorted(std::vector<unsigned> v)
    {
        std::sort(v.begin(), v.end());
        return v;
    }
};

std::vector<std::int64_t> threePaths(unsigned, unsigned) { return {-30, -20, -10}; }
std::vector<std::int64_t> none(unsigned, unsigned) { return {}; }

TEST_F(PricerFixture, StopsAfterTheFirstBatchThatFindsEnoughAndContinuesThere)
{
    addModels(10, threePaths);
    settings.Pricer_MaxNumPricings = 4;
    settings.Pricer_MaxNumVars = 5;
    Pricer pricer(logger, settings, pool, graphModels, graphData);

    auto const result = price(pricer);
    EXPECT_EQ(result.size(), 5u);
    EXPECT_EQ(sorted(journal.take()), (std::vector<unsigned>{0, 1, 2, 3}));
    EXPECT_EQ(PricerTestAccess{pricer}.nextStart(), 4u);

    price(pricer);
    EXPECT_EQ(sorted(journal.take()), (std::vector<unsigned>{4, 5, 6, 7}));
}

TEST_F(PricerFixture, AFruitlessCallPricesEveryModelOnceAndEndsWhereItBegan)
{
    // Nothing in the first call, a path from every graph model afterwards.
    addModels(10, [](unsigned, unsigned call) {
        return call == 0 ? std::vector<std::int64_t>{} : std::vector<std::int64_t>{-1};
    });
    settings.Pricer_MaxNumPricings = 4;
    settings.Pricer_MaxNumVars = 1;
    Pricer pricer(logger, settings, pool, graphModels, graphData);

    EXPECT_TRUE(price(pricer).empty());
    EXPECT_EQ(sorted(journal.take()), (std::vector<unsigned>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
    // The next call's first batch, which finds enough, starts at graph model 0 again.
    EXPECT_FALSE(price(pricer).empty());
    EXPECT_EQ(sorted(journal.take()), (std::vector<unsigned>{0, 1, 2, 3}));
}

TEST_F(PricerFixture, ABatchWrapsPastTheLastGraphModel)
{
    addModels(10, threePaths);
    settings.Pricer_MaxNumPricings = 7;
    settings.Pricer_MaxNumVars = 1;
    Pricer pricer(logger, settings, pool, graphModels, graphData);
    price(pricer);
    journal.take();
    ASSERT_EQ(PricerTestAccess{pricer}.nextStart(), 7u);

    settings.Pricer_MaxNumPricings = 4;
    auto const result = price(pricer);
    EXPECT_EQ(sorted(journal.take()), (std::vector<unsigned>{0, 7, 8, 9}));
    ASSERT_EQ(result.size(), 1u);
    EXPECT_EQ(result[0].path->reducedCost, -30);
}

TEST_F(PricerFixture, FailedModelsAreSkippedUntilACallFindsNothingElse)
{
    // Model 1 finds nothing in its first call and a path afterwards; models 0 and 2 find paths in
    // their first two calls and nothing later.
    addModels(3, [](unsigned id, unsigned call) -> std::vector<std::int64_t> {
        if (id == 1)
            return call == 0 ? std::vector<std::int64_t>{} : std::vector<std::int64_t>{-99};
        return call < 2 ? std::vector<std::int64_t>{-5} : std::vector<std::int64_t>{};
    });
    Pricer pricer(logger, settings, pool, graphModels, graphData);

    EXPECT_EQ(price(pricer).size(), 2u);
    EXPECT_EQ(sorted(journal.take()), (std::vector<unsigned>{0, 1, 2}));
    EXPECT_TRUE(pricer.hasFailedExact(model::GraphModelId(1)));

    EXPECT_EQ(price(pricer).size(), 2u);
    EXPECT_EQ(sorted(journal.take()), (std::vector<unsigned>{0, 2}));

    // The first pass finds nothing, so the same call prices model 1 again.
    auto const result = price(pricer);
    auto const order = journal.take();
    ASSERT_EQ(order.size(), 3u);
    EXPECT_EQ(order.back(), 1u);
    EXPECT_EQ(sorted(order), (std::vector<unsigned>{0, 1, 2}));
    ASSERT_EQ(result.size(), 1u);
    EXPECT_EQ(result[0].graphModelId, model::GraphModelId(1));
    EXPECT_FALSE(pricer.hasFailedExact(model::GraphModelId(1)));
    EXPECT_TRUE(pricer.hasFailedExact(model::GraphModelId(0)));
}

TEST_F(PricerFixture, KeepsOnlyTheBestPathsOverallAndPerModel)
{
    addModel(addGraph(), [](unsigned) { return std::vector<std::int64_t>{-1, -8, -3, -6, -2, -7, -4, -5}; });
    addModel(addGraph(), [](unsigned) { return std::vector<std::int64_t>{-10, -2, -9, -1}; });
    settings.Pricer_MaxNumVars = 5;
    Pricer pricer(logger, settings, pool, graphModels, graphData);

    auto const result = price(pricer);
    std::vector<std::int64_t> costs;
    for (auto const& path : result)
        costs.push_back(path.path->reducedCost);
    EXPECT_EQ(costs, (std::vector<std::int64_t>{-10, -9, -8, -7, -6}));
    EXPECT_EQ(graphModels[0].pricer->getPaths().size(), 5u);
    EXPECT_EQ(graphModels[0].pricer->getPaths().front().reducedCost, -8);
}

TEST_F(PricerFixture, NoPathsAreReturnedWhenTheLimitIsZero)
{
    addModels(3, threePaths);
    settings.Pricer_MaxNumVars = 0;
    Pricer pricer(logger, settings, pool, graphModels, graphData);
    EXPECT_TRUE(price(pricer).empty());
}

TEST_F(PricerFixture, ABatchLimitOfZeroPricesOneModelAtATime)
{
    addModels(4, none);
    settings.Pricer_MaxNumPricings = 0;
    Pricer pricer(logger, settings, pool, graphModels, graphData);
    EXPECT_TRUE(price(pricer).empty());
    EXPECT_EQ(sorted(journal.take()), (std::vector<unsigned>{0, 1, 2, 3}));
}

TEST_F(PricerFixture, AChildPricerStartsAfreshFromModelZero)
{
    addModels(10, [](unsigned id, unsigned) {
        return id == 0 ? std::vector<std::int64_t>{} : std::vector<std::int64_t>{-1};
    });
    settings.Pricer_MaxNumPricings = 4;
    settings.Pricer_MaxNumVars = 1;
    Pricer parent(logger, settings, pool, graphModels, graphData);
    price(parent);
    journal.take();
    ASSERT_TRUE(parent.hasFailedExact(model::GraphModelId(0)));
    ASSERT_EQ(PricerTestAccess{parent}.nextStart(), 4u);

    Pricer child(parent);
    EXPECT_EQ(PricerTestAccess{child}.nextStart(), 0u);
    EXPECT_FALSE(child.hasFailedExact(model::GraphModelId(0)));
    price(child);
    EXPECT_EQ(sorted(journal.take()), (std::vector<unsigned>{0, 1, 2, 3}));
}

TEST_F(PricerFixture, AnExceptionInOneTaskReachesTheCallerAfterEveryTaskEnded)
{
    addModels(6, [](unsigned id, unsigned) -> std::vector<std::int64_t> {
        if (id == 2)
            throw std::runtime_error("pricing failed");
        return {-1};
    });
    Pricer pricer(logger, settings, pool, graphModels, graphData);
    EXPECT_THROW(price(pricer), std::runtime_error);
    EXPECT_EQ(sorted(journal.take()), (std::vector<unsigned>{0, 1, 2, 3, 4, 5}));
}

TEST_F(PricerFixture, DualsBecomeVertexEdgeAndTargetDuals)
{
    auto const g = addGraph();
    addModel(g, [](unsigned) { return std::vector<std::int64_t>{}; }, {4.0, 7.0});
    auto& rows = dataMapper.getRowPool().records;
    // Row 0: 2 on the first target, 3 on the second; 1.5 on vertex 1 and 0.5 on edge 2.
    Row::SubproblemExprs sub0;
    sub0[model::GraphModelId(0)] = {2.0, 3.0};
    Row::GraphExprs graph0;
    graph0[g].vertexTerms = {{1.5, model::VertexId(1)}};
    graph0[g].edgeTerms = {{0.5, model::EdgeId(2)}};
    rows.emplace_back(Row::Type::Model, 1.0, 1.0, model::LinearExpr<model::VariableId>{}, std::move(sub0),
                      std::move(graph0), true);
    // Row 1: only vertex 1 again, coefficient -1.
    Row::GraphExprs graph1;
    graph1[g].vertexTerms = {{-1.0, model::VertexId(1)}};
    rows.emplace_back(Row::Type::Model, 0.0, 1.0, std::move(graph1), true);

    Pricer pricer(logger, settings, pool, graphModels, graphData);
    std::vector<Pricer::RowDual> const duals{{0, 10.0}, {1, 2.0}};
    price(pricer, false, duals);
    auto& support = *supports[0];
    EXPECT_EQ(support.targetDuals, (std::vector<double>{2.0 * 10.0 - 4.0, 3.0 * 10.0 - 7.0}));
    EXPECT_DOUBLE_EQ(support.vertexDuals.at(model::VertexId(1)), 1.5 * 10.0 - 2.0);
    EXPECT_DOUBLE_EQ(support.edgeDuals.at(model::EdgeId(2)), 5.0);
    EXPECT_FALSE(support.lastCostFree);

    // Phase I: the columns cost nothing in the LP, so neither do the targets.
    price(pricer, true, duals);
    EXPECT_EQ(support.targetDuals, (std::vector<double>{20.0, 30.0}));
    EXPECT_TRUE(support.lastCostFree);
}

TEST_F(PricerFixture, ASharedContainerGetsItsCostsWrittenOncePerCall)
{
    auto const shared = addGraph();
    auto const own = addGraph();
    for (int k = 0; k < 4; ++k)
        addModel(shared, [](unsigned) { return std::vector<std::int64_t>{}; });
    addModel(own, [](unsigned) { return std::vector<std::int64_t>{}; });
    Pricer pricer(logger, settings, pool, graphModels, graphData);

    for (int call = 1; call <= 2; ++call)
    {
        price(pricer);
        int sharedWrites = 0;
        for (int k = 0; k < 4; ++k)
            sharedWrites += supports[static_cast<std::size_t>(k)]->setDualsCalls.load();
        // Each call's first pass and retry pass price a model once in total.
        EXPECT_EQ(sharedWrites, call);
        EXPECT_EQ(supports[4]->setDualsCalls.load(), call);
    }
}
TEST_F(PricerFixture, PathsOfEqualReducedCostAreKeptByGraphModelWhateverTheBatchOrder)
{
    // Every graph model finds one path of the same reduced cost; only one path is kept per call.
    addModels(3, [](unsigned, unsigned) { return std::vector<std::int64_t>{-5}; });
    settings.Pricer_MaxNumPricings = 2;
    settings.Pricer_MaxNumVars = 1;
    Pricer pricer(logger, settings, pool, graphModels, graphData);

    // The first call prices models 0 and 1, the second starts at model 2 and wraps to model 0.
    for (int call = 0; call < 2; ++call)
    {
        auto const result = price(pricer);
        ASSERT_EQ(result.size(), 1u);
        EXPECT_EQ(result[0].graphModelId, model::GraphModelId(0)) << "call " << call;
    }
}

TEST_F(PricerFixture, PathsOfEqualReducedCostAreOrderedByTheirEdges)
{
    // One graph model finds three paths of equal reduced cost in an order of its own.
    addModel(addGraph(), [](unsigned) { return std::vector<std::int64_t>{}; });
    fakePricer(0).script = [](std::vector<PricingPath>& paths, unsigned) {
        paths.push_back(PricingPath{-7, 0, {2, 1}});
        paths.push_back(PricingPath{-7, 0, {0, 5}});
        paths.push_back(PricingPath{-7, 0, {1, 9}});
    };
    settings.Pricer_MaxNumVars = 2;
    Pricer pricer(logger, settings, pool, graphModels, graphData);
    auto const result = price(pricer);
    ASSERT_EQ(result.size(), 2u);
    EXPECT_EQ(result[0].path->edges, (std::vector<unsigned>{0, 5}));
    EXPECT_EQ(result[1].path->edges, (std::vector<unsigned>{1, 9}));
}

// A pricer that asks the deadline its graph support carries, as the labelling pricers do, and
// gives up when it has passed.
TEST_F(PricerFixture, ACallCutShortByTheTimeLimitReturnsNothingAndSaysSo)
{
    for (unsigned k = 0; k < 3; ++k)
    {
        addModel(addGraph(), [this, k](unsigned) {
            auto const& support = *supports[k];
            if (k == 1 && support.limits != nullptr && support.limits->deadlinePassed())
                throw DeadlineReached();
            return std::vector<std::int64_t>{-9};
        });
    }
    // Without a deadline every graph model answers.
    Pricer unlimited(logger, settings, pool, graphModels, graphData);
    EXPECT_EQ(price(unlimited).size(), 3u);
    EXPECT_FALSE(unlimited.interrupted());

    // A deadline one second after a start ten seconds ago has passed: the paths the other graph
    // models found are not returned, since the call as a whole is incomplete.
    Deadline const passed(Timer::now() - std::chrono::seconds(10), 1);
    Pricer limited(logger, settings, pool, graphModels, graphData, passed);
    EXPECT_TRUE(price(limited).empty());
    EXPECT_TRUE(limited.interrupted());
    EXPECT_GT(passed.reads(), 0u);
    // A child node's pricer keeps the deadline.
    Pricer child(limited);
    EXPECT_TRUE(price(child).empty());
    EXPECT_TRUE(child.interrupted());

    // A deadline far ahead changes nothing.
    Deadline const distant(Timer::now(), 3600);
    Pricer ahead(logger, settings, pool, graphModels, graphData, distant);
    EXPECT_EQ(price(ahead).size(), 3u);
    EXPECT_FALSE(ahead.interrupted());
}
}  // namespace
}  // namespace zerbin
