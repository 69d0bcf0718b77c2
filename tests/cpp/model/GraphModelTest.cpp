#include "graph/GraphInterface.hpp"
#include "model/GraphData.hpp"
#include "model/GraphModel.hpp"
#include "model/Logger.hpp"
#include "model/NetworkModel.hpp"
#include "preprocessing/GraphMapperInterface.hpp"
#include "preprocessing/GraphPreprocessorInterface.hpp"
#include "pricing/GraphSetupData.hpp"
#include "pricing/GraphSupportInterface.hpp"
#include "pricing/RcsppInterface.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace zerbin;
namespace m = zerbin::model;

namespace
{
// Stand-ins for the graph-side parts that record when they are destroyed.
using Journal = std::vector<std::string>;

class FakeGraph final : public GraphInterface
{
public:
    FakeGraph(Journal& journal, std::size_t vertices)
        : GraphInterface(m::GraphId{0}, false), journal_(journal), vertices_(vertices)
    {
    }
    ~FakeGraph() override { journal_.push_back("graph"); }
    std::size_t num_vertices() const override { return vertices_; }
    std::size_t num_edges() const override { return 0; }
    m::VertexId getFromVertex(m::EdgeId) const override { return m::VertexId{0}; }
    m::VertexId getToVertex(m::EdgeId) const override { return m::VertexId{0}; }
    int getScaleFactor() const override { return scaleFactor; }
    std::ostream& print(std::ostream& os) const override { return os; }

private:
    Journal& journal_;
    std::size_t vertices_;
};

class FakeSupport final : public GraphSupportInterface
{
public:
    FakeSupport(Journal& journal, Logger& logger, GraphInterface& graph, m::GraphSourceTargets& st)
        : GraphSupportInterface(logger, graph, st), journal_(journal)
    {
    }
    ~FakeSupport() override { journal_.push_back("support"); }
    void setDuals(std::unordered_map<m::VertexId, double> const&, std::unordered_map<m::EdgeId, double> const&,
                  bool) override
    {
    }
    GraphInterface const& getGraph() const override { return graph; }
    GraphInterface& getGraph() override { return graph; }

private:
    Journal& journal_;
};

class FakeMapper final : public GraphMapperInterface
{
public:
    explicit FakeMapper(Journal& journal) : journal_(journal) {}
    ~FakeMapper() override { journal_.push_back("mapper"); }
    std::optional<m::VertexId> vertexOuterToInnerId(m::VertexId v) const override { return v; }
    m::VertexId vertexInnerToOuterId(m::VertexId v) const override { return v; }
    std::optional<m::EdgeId> edgeOuterToInnerId(m::EdgeId e) const override { return e; }
    std::vector<m::EdgeId> edgeInnerToOuterId(m::EdgeId e) const override { return {e}; }
    std::optional<m::EdgeId> vertexOuterToEdgeInnerId(m::VertexId) const override { return std::nullopt; }
    std::vector<m::VertexId> edgeInnerToVertexOuter(m::EdgeId) const override { return {}; }
    bool isConnected() const override { return true; }

private:
    Journal& journal_;
};

class FakePreprocessor final : public GraphPreprocessorInterface
{
public:
    explicit FakePreprocessor(Journal& journal) : journal_(journal) {}
    ~FakePreprocessor() override { journal_.push_back("preprocessor"); }
    void preprocess() override {}

private:
    Journal& journal_;
};

class FakePricer final : public RcsppInterface
{
public:
    explicit FakePricer(Journal& journal) : journal_(journal) {}
    ~FakePricer() override { journal_.push_back("pricer"); }
    void solve() override {}
    void clearGraphSupport() override {}
    std::vector<PricingPath> const& getPaths() const override { return paths_; }
    std::vector<PricingPath>& getPaths() override { return paths_; }
    void setupData() override { journal_.push_back("setupData"); }
    double calculateOriginalCost(std::vector<unsigned int> const&) const override { return 0.0; }
    std::int64_t calculateReducedCost(std::vector<unsigned int> const&, std::size_t) const override { return 0; }
    void initialize() override {}
    bool haveResources() const override { return true; }

private:
    Journal& journal_;
    std::vector<PricingPath> paths_;
};

class GraphModelTest : public ::testing::Test
{
protected:
    m::GraphModel make(m::GraphModelId id, GraphSetupData* setupData = nullptr)
    {
        auto st = std::make_unique<m::GraphSourceTargets>(m::GraphSourceTargets{{m::VertexId{3}}, m::VertexId{0}});
        auto support = std::make_unique<FakeSupport>(journal, logger, graph, *st);
        return m::GraphModel(id, graph, std::move(support), std::make_unique<FakeMapper>(journal),
                             std::make_unique<FakePreprocessor>(journal), std::make_unique<FakePricer>(journal),
                             std::move(st), setupData, m::Variable::Domain::Integer, {2.0}, {0.0},
                             {4.0});
    }

    Journal journal;
    Logger logger{Logger::Level::Info, Logger::Level::Info, "", ""};
    FakeGraph graph{journal, 7};
};

TEST_F(GraphModelTest, DestructionReleasesTheSupportLast)
{
    {
        auto model = make(m::GraphModelId{1});
        EXPECT_TRUE(journal.empty());  // no set-up data: no setupData() call
        EXPECT_EQ(model.obj, std::vector<double>{2.0});
        EXPECT_EQ(model.sourceTargets->targets.size(), 1u);
    }
    EXPECT_EQ(journal, (Journal{"pricer", "preprocessor", "mapper", "support"}));
}

TEST_F(GraphModelTest, DisableGraphKeepsOnlyTheSupport)
{
    auto model = make(m::GraphModelId{1});
    model.disableGraph();
    EXPECT_EQ(journal, (Journal{"mapper", "preprocessor", "pricer"}));
    EXPECT_EQ(model.graph, nullptr);
    EXPECT_EQ(model.graphMapper, nullptr);
    EXPECT_EQ(model.graphPreprocessor, nullptr);
    EXPECT_EQ(model.pricer, nullptr);
    EXPECT_EQ(model.sourceTargets, nullptr);
    EXPECT_NE(model.graphSupport, nullptr);
    model.initializeNeighbours();  // harmless once disabled
    journal.clear();
}

TEST_F(GraphModelTest, MoveAssignmentReleasesWhatTheTargetOwnedInOrder)
{
    std::vector<m::GraphModel> models;
    models.push_back(make(m::GraphModelId{0}));
    models.push_back(make(m::GraphModelId{1}));  // the vector grows: models are moved
    EXPECT_TRUE(journal.empty());
    models[0] = std::move(models[1]);
    EXPECT_EQ(journal, (Journal{"pricer", "preprocessor", "mapper", "support"}));
    EXPECT_EQ(models[0].id, m::GraphModelId{1});
    EXPECT_EQ(models[0].graph, &graph);
    EXPECT_EQ(models[1].graph, nullptr);
    journal.clear();
    models.pop_back();  // moved-from: owns nothing
    EXPECT_TRUE(journal.empty());
    models.clear();
    EXPECT_EQ(journal, (Journal{"pricer", "preprocessor", "mapper", "support"}));
}

TEST_F(GraphModelTest, SetupDataIsSizedToTheGraphAndHandedToThePricer)
{
    GraphSetupData data;
    data.neighbours.resize(20);
    data.neighbours[2] = {1, 2};
    auto model = make(m::GraphModelId{0}, &data);
    EXPECT_EQ(data.neighbours.size(), 7u);
    EXPECT_EQ(data.neighbours[2], (std::vector<unsigned>{1, 2}));
    EXPECT_EQ(journal, (Journal{"setupData"}));
    journal.clear();
}

TEST(GraphData, OwnsItsContainer)
{
    Journal journal;
    {
        m::NetworkModel network;
        network.graphs.emplace_back(std::make_unique<FakeGraph>(journal, 3), 2u);
        network.graphs.emplace_back();  // grows: records move
        EXPECT_TRUE(journal.empty());
        EXPECT_EQ(network.graphs[0].numGraphModels, 2u);
        EXPECT_EQ(network.graphs[1].graph, nullptr);
    }
    EXPECT_EQ(journal, Journal{"graph"});
}
}  // namespace
