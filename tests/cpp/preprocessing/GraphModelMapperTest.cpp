/*
 * Checks how GraphModelMapper folds graph models that share a key into the first member of their
 * group and how it maps model ids and target indices between the folded (inner) and unfolded
 * (outer) numbering. Each test builds models with makeModel, groups them with groupsOf, hands both
 * to moveGraphModels, and then queries the two lookup tables. Models differing only in their
 * target merge: their targets and their obj, lb and ub entries are appended in group order. Before
 * any merge both lookups return the id unchanged at target index 0.
 */
#include "support/FakePricer.hpp"

#include "model/GraphModel.hpp"
#include "model/Logger.hpp"
#include "preprocessing/GraphModelMapper.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <vector>

using namespace zerbin;
using Ref = GraphModelMapper::TargetRef;

namespace
{
using test::FakeGraph;
using test::FakePricer;
using test::FakeSupport;

/// A graph container that only carries a graph id.
struct Graph
{
    // Each Graph owns the container and logger that makeModel hands to the model's support, so a
    // test keeps its Graph alive next to the models built on it.
    explicit Graph(unsigned id) : container(model::GraphId{id}, 10) {}

    FakeGraph container;
    Logger logger{Logger::Level::Off, Logger::Level::Off, "", ""};
};

/// A graph model on the graph whose pricer only answers whether it has resources.
model::GraphModel makeModel(unsigned id, Graph& graph, bool resources, unsigned source, unsigned target, double obj,
                            model::Variable::Domain domain = model::Variable::Domain::Binary)
{
    // One target per model; a merge appends later members' targets, so the merged model of the
    // first test ends with targets 3, 4 and 5.
    auto st = std::make_unique<model::GraphSourceTargets>();
    st->targets = {model::VertexId{target}};
    st->source = model::VertexId{source};
    // The support is built from *st before st is moved into the model on the next statement;
    // swapping the two would dereference a moved-from pointer.
    auto support = std::make_unique<FakeSupport>(graph.logger, graph.container, *st);
    auto pricer = std::make_unique<FakePricer>(*support, FakePricer::Paths{}, resources);
    // obj, lb and ub each hold one entry offset by 0, 0.25 and 0.5, so obj 12 gives lb 12.25 and
    // ub 12.5 and a merged vector shows which member each entry came from.
    return model::GraphModel(model::GraphModelId{id}, graph.container, std::move(support), nullptr, nullptr,
                             std::move(pricer), std::move(st), nullptr, domain, {obj}, {obj + 0.25}, {obj + 0.5});
}

// Only models whose pricer reports no resources are grouped, keyed by keyOf; ids go in vector
// order, so each group's first id is its smallest.
GraphModelMapper::Groups groupsOf(std::vector<model::GraphModel> const& models)
{
    GraphModelMapper::Groups groups;
    for (auto const& gm : models)
        if (!gm.pricer->haveResources())
            groups[GraphModelMapper::keyOf(gm)].push_back(gm.id);
    return groups;
}
}  // namespace

TEST(GraphModelMapperTest, IdentityWhileNotCollapsed)
{
    GraphModelMapper mapper;
    EXPECT_FALSE(mapper.collapsed);
    EXPECT_EQ(mapper.outerToInnerId(model::GraphModelId{5}, 0), (Ref{0, model::GraphModelId{5}}));
    EXPECT_EQ(mapper.innerToOuterId(model::GraphModelId{5}, 0), (Ref{0, model::GraphModelId{5}}));
}

// Models 0, 2 and 4 share graph, source and domain and form one group; model 3 (source 1) is a
// group of one; model 1 has resources and is left out, giving 2 groups.
TEST(GraphModelMapperTest, MergesGroupsIntoTheirFirstMember)
{
    Graph g0(0);
    std::vector<model::GraphModel> models;
    models.push_back(makeModel(0, g0, false, 0, 3, 10));
    models.push_back(makeModel(1, g0, true, 0, 7, 11));
    models.push_back(makeModel(2, g0, false, 0, 4, 12));
    models.push_back(makeModel(3, g0, false, 1, 4, 13));
    models.push_back(makeModel(4, g0, false, 0, 5, 14));
    auto const groups = groupsOf(models);
    ASSERT_EQ(groups.size(), 2u);

    GraphModelMapper mapper;
    // Afterwards inner 0 is the merge of outer 0, 2 and 4, inner 1 is outer 1, and inner 2 is
    // outer 3, shifted down behind the merge.
    mapper.moveGraphModels(models, 3, groups);
    ASSERT_TRUE(mapper.collapsed);
    ASSERT_EQ(models.size(), 3u);
    for (unsigned k = 0; k < 3; ++k)
        EXPECT_EQ(models[k].id, model::GraphModelId{k});
    EXPECT_EQ(models[0].sourceTargets->targets,
              (std::vector<model::VertexId>{model::VertexId{3}, model::VertexId{4}, model::VertexId{5}}));
    EXPECT_EQ(models[0].obj, (std::vector<double>{10, 12, 14}));
    EXPECT_EQ(models[0].lb, (std::vector<double>{10.25, 12.25, 14.25}));
    EXPECT_EQ(models[0].ub, (std::vector<double>{10.5, 12.5, 14.5}));
    EXPECT_TRUE(models[1].pricer->haveResources());
    EXPECT_EQ(models[2].sourceTargets->source, model::VertexId{1});

    using Ids = std::vector<model::GraphModelId>;
    EXPECT_EQ(mapper.innerToOuterGraphModelIds(model::GraphModelId{0}),
              (Ids{model::GraphModelId{0}, model::GraphModelId{2}, model::GraphModelId{4}}));
    EXPECT_EQ(mapper.innerToOuterGraphModelIds(model::GraphModelId{1}), (Ids{model::GraphModelId{1}}));
    EXPECT_EQ(mapper.innerToOuterGraphModelIds(model::GraphModelId{2}), (Ids{model::GraphModelId{3}}));
    EXPECT_EQ(mapper.innerToOuterId(model::GraphModelId{0}, 2), (Ref{0, model::GraphModelId{4}}));
    EXPECT_EQ(mapper.innerToOuterId(model::GraphModelId{2}, 0), (Ref{0, model::GraphModelId{3}}));
    // Outer 2 was the group's second member, so it sits at target index 1 of inner model 0.
    EXPECT_EQ(mapper.outerToInnerId(model::GraphModelId{2}, 0), (Ref{1, model::GraphModelId{0}}));
    EXPECT_EQ(mapper.outerToInnerId(model::GraphModelId{4}, 0), (Ref{2, model::GraphModelId{0}}));
    EXPECT_EQ(mapper.outerToInnerId(model::GraphModelId{3}, 0), (Ref{0, model::GraphModelId{2}}));
    // Both tables point at each other.
    for (unsigned inner = 0; inner < 3; ++inner)
        for (std::size_t t = 0; t < models[inner].obj.size(); ++t)
        {
            // Every inner (model, target) pair maps to an outer one that maps straight back.
            auto const outer = mapper.innerToOuterId(model::GraphModelId{inner}, t);
            EXPECT_EQ(mapper.outerToInnerId(outer.graphModelId, outer.targetIdIndex),
                      (Ref{t, model::GraphModelId{inner}}));
        }

    // Refreshing the inner targets of already merged models keeps the mapping as it was.
    mapper.updateInnerTargets(models);
    EXPECT_EQ(mapper.innerToOuterId(model::GraphModelId{0}, 2), (Ref{0, model::GraphModelId{4}}));
}

// Model 1 differs only in graph, model 2 in source and model 3 in domain; only model 4 matches
// model 0, so four groups remain.
TEST(GraphModelMapperTest, KeysOnGraphSourceAndDomain)
{
    Graph g0(0);
    Graph g1(1);
    std::vector<model::GraphModel> models;
    models.push_back(makeModel(0, g0, false, 0, 3, 1));
    models.push_back(makeModel(1, g1, false, 0, 3, 1));
    models.push_back(makeModel(2, g0, false, 1, 3, 1));
    models.push_back(makeModel(3, g0, false, 0, 4, 1, model::Variable::Domain::Continuous));
    models.push_back(makeModel(4, g0, false, 0, 5, 1));
    auto const groups = groupsOf(models);
    EXPECT_EQ(groups.size(), 4u);

    GraphModelMapper mapper;
    mapper.moveGraphModels(models, 4, groups);
    ASSERT_EQ(models.size(), 4u);
    EXPECT_EQ(models[0].obj.size(), 2u);  // models 0 and 4
    EXPECT_EQ(models[3].domain, model::Variable::Domain::Continuous);
    EXPECT_EQ(mapper.innerToOuterId(model::GraphModelId{0}, 1), (Ref{0, model::GraphModelId{4}}));
}

TEST(GraphModelMapperTest, MissingGroupIsRefused)
{
    Graph g0(0);
    std::vector<model::GraphModel> models;
    models.push_back(makeModel(0, g0, false, 0, 3, 1));
    models.push_back(makeModel(1, g0, false, 0, 4, 1));
    GraphModelMapper mapper;
    try
    {
        // Both models lack resources but no group is passed, so the merge is refused with a
        // domain_error.
        mapper.moveGraphModels(models, 1, {});
        FAIL() << "not refused";
    }
    catch (std::domain_error const& e)
    {
        EXPECT_STREQ(e.what(), "Graphmodel should be collapsible");
    }
}
