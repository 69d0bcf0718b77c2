/*
 * Checks that a GraphModel releases the parts it owns in a fixed order, whether it is destroyed,
 * disabled or move-assigned over, using fakes that append their names to a shared journal when
 * destroyed or called. The fixture's make() wires a fake support, pricer, mapper and preprocessor
 * around one FakeGraph, so each test can compare journal.take() with the expected sequence. The
 * last two tests show the same thing for NetworkModel and GraphData: graph models go before the
 * graphs they refer to, and moving a record into a growing vector never destroys its graph early.
 */
#include "support/FakeMapper.hpp"
#include "support/FakePricer.hpp"

#include "model/GraphData.hpp"
#include "model/GraphModel.hpp"
#include "model/Logger.hpp"
#include "model/NetworkModel.hpp"
#include "preprocessing/GraphPreprocessorInterface.hpp"
#include "pricing/GraphSetupData.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace zerbin;
namespace m = zerbin::model;

namespace
{
// What the journal holds, in order.
using Events = std::vector<std::string>;
using test::FakeGraph;
using test::FakePricer;
using test::FakeSupport;

// A preprocessor stand-in that records when it is destroyed.
class FakePreprocessor final : public GraphPreprocessorInterface
{
public:
    explicit FakePreprocessor(test::Journal<>& journal) : journal_(journal) {}
    // Writing to the journal here is what lets the tests see where the preprocessor falls in the
    // order of destruction.
    ~FakePreprocessor() override { journal_.add("preprocessor"); }
    void preprocess(Deadline const&) override {}

private:
    test::Journal<>& journal_;
};

class GraphModelTest : public ::testing::Test
{
protected:
    // The source/target record is built first because the support keeps a reference to it, and the
    // pricer keeps one to the support; ownership of all three then moves into the model. The first
    // of the three one-element vectors is what the test reads back as obj.
    m::GraphModel make(m::GraphModelId id, GraphSetupData* setupData = nullptr)
    {
        auto st = std::make_unique<m::GraphSourceTargets>(m::GraphSourceTargets{{m::VertexId{3}}, m::VertexId{0}});
        auto support = std::make_unique<FakeSupport>(logger, graph, *st);
        support->journal = &journal;
        auto pricer = std::make_unique<FakePricer>(*support);
        pricer->journal = &journal;
        return m::GraphModel(id, graph, std::move(support), std::make_unique<test::FakeMapper>(journal),
                             std::make_unique<FakePreprocessor>(journal), std::move(pricer), std::move(st), setupData,
                             m::Variable::Domain::Integer, {2.0}, {0.0}, {4.0});
    }

    test::Journal<> journal;
    Logger logger{Logger::Level::Info, Logger::Level::Info, "", ""};
    // The 7 is the size that the set-up data's neighbours list is cut to in the set-up data test
    // below.
    FakeGraph graph{m::GraphId{0}, 7};
};

TEST_F(GraphModelTest, DestructionReleasesTheSupportLast)
{
    {
        auto model = make(m::GraphModelId{1});
        EXPECT_TRUE(journal.take().empty());  // no set-up data: no setupData() call
        EXPECT_EQ(model.obj, std::vector<double>{2.0});
        EXPECT_EQ(model.sourceTargets->targets.size(), 1u);
    }
    // The pricer goes first and the support last, because the pricer was built on the support.
    EXPECT_EQ(journal.take(), (Events{"pricer", "preprocessor", "mapper", "support"}));
}

TEST_F(GraphModelTest, DisableGraphKeepsOnlyTheSupport)
{
    auto model = make(m::GraphModelId{1});
    model.disableGraph();
    // Disabling releases in another order than destruction (mapper first, pricer last), and the
    // support is the one part left.
    EXPECT_EQ(journal.take(), (Events{"mapper", "preprocessor", "pricer"}));
    EXPECT_EQ(model.graph, nullptr);
    EXPECT_EQ(model.graphMapper, nullptr);
    EXPECT_EQ(model.graphPreprocessor, nullptr);
    EXPECT_EQ(model.pricer, nullptr);
    EXPECT_EQ(model.sourceTargets, nullptr);
    EXPECT_NE(model.graphSupport, nullptr);
    model.initializeNeighbours();  // harmless once disabled
    journal.take();
}

TEST_F(GraphModelTest, MoveAssignmentReleasesWhatTheTargetOwnedInOrder)
{
    std::vector<m::GraphModel> models;
    models.push_back(make(m::GraphModelId{0}));
    models.push_back(make(m::GraphModelId{1}));  // the vector grows: models are moved
    EXPECT_TRUE(journal.take().empty());
    // Before taking over the source's parts, the target frees its own in the same order as
    // destruction.
    models[0] = std::move(models[1]);
    EXPECT_EQ(journal.take(), (Events{"pricer", "preprocessor", "mapper", "support"}));
    EXPECT_EQ(models[0].id, m::GraphModelId{1});
    EXPECT_EQ(models[0].graph, &graph);
    EXPECT_EQ(models[1].graph, nullptr);
    journal.take();
    models.pop_back();  // moved-from: owns nothing
    EXPECT_TRUE(journal.take().empty());
    models.clear();
    // The model left at index 0 holds the parts of model 1, and it is destroyed here.
    EXPECT_EQ(journal.take(), (Events{"pricer", "preprocessor", "mapper", "support"}));
}

TEST_F(GraphModelTest, SetupDataIsSizedToTheGraphAndHandedToThePricer)
{
    GraphSetupData data;
    data.neighbours.resize(20);
    data.neighbours[2] = {1, 2};
    auto model = make(m::GraphModelId{0}, &data);
    // The list is cut from 20 entries to 7 while entry 2 keeps its contents, so the resize keeps
    // what fits rather than clearing.
    EXPECT_EQ(data.neighbours.size(), 7u);
    EXPECT_EQ(data.neighbours[2], (std::vector<unsigned>{1, 2}));
    // The single event shows the pricer receives the set-up data while the model is being built.
    EXPECT_EQ(journal.take(), (Events{"setupData"}));
}

TEST(GraphData, OwnsItsContainer)
{
    test::Journal<> journal;
    {
        m::NetworkModel network;
        auto graph = std::make_unique<FakeGraph>(m::GraphId{0}, 3);
        graph->journal = &journal;
        network.graphs.emplace_back(std::move(graph), 2u);
        // An empty record forces the vector to reallocate; the empty journal below shows that
        // moving the first record did not destroy its graph.
        network.graphs.emplace_back();  // grows: records move
        EXPECT_TRUE(journal.take().empty());
        EXPECT_EQ(network.graphs[0].numGraphModels, 2u);
        EXPECT_EQ(network.graphs[1].graph, nullptr);
    }
    EXPECT_EQ(journal.take(), Events{"graph"});
}

TEST(NetworkModel, DestroysItsGraphModelsBeforeTheGraphsTheyReferTo)
{
    test::Journal<> journal;
    Logger logger{Logger::Level::Off, Logger::Level::Off, "", ""};
    {
        m::NetworkModel network;
        auto graph = std::make_unique<FakeGraph>(m::GraphId{0}, 4, std::vector<FakeGraph::Edge>{{0, 3}});
        graph->journal = &journal;
        auto st = std::make_unique<m::GraphSourceTargets>(m::GraphSourceTargets{{m::VertexId{3}}, m::VertexId{0}});
        auto support = std::make_unique<FakeSupport>(logger, *graph, *st);
        support->journal = &journal;
        auto pricer = std::make_unique<FakePricer>(*support);
        // This pricer has no journal, and there is no mapper or preprocessor, so only the support
        // and the graph can appear in the journal.
        network.graphModels.emplace_back(m::GraphModelId{0}, *graph, std::move(support), nullptr, nullptr,
                                         std::move(pricer), std::move(st), nullptr, m::Variable::Domain::Binary,
                                         std::vector<double>{0.0}, std::vector<double>{0.0}, std::vector<double>{1.0});
        network.graphs.emplace_back(std::move(graph), 1u);
    }
    // The support (part of the graph model) is recorded before the graph, even though the graph's
    // record was added after the model.
    EXPECT_EQ(journal.take(), (Events{"support", "graph"}));
}
}  // namespace
