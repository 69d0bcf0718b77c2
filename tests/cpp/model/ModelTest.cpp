/*
 * Tests the user-facing model records without solving anything: vertex creation from edge lists,
 * how IModel numbers and keeps graphs, subproblems, variables and constraints, the bound checks of
 * IResource, the empty solution state and parameter forwarding. Each test builds its own IModel or
 * the SmallModel fixture, so no state passes between tests, and stored constraints are compared
 * through the fixture's render text. Every expected number follows by hand from the edge lists and
 * the order of the add calls.
 */
#include "ModelFixture.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

using namespace zerbin;
using zerbin::test::render;

namespace
{
// Every edge carries graph id 77, a value no test expects back: the record tests check that
// addGraph replaces it with the graph's own id.
IEdge edge(unsigned id, unsigned from, unsigned to)
{
    return IEdge{EdgeId{id}, VertexId{from}, VertexId{to}, GraphId{77}};
}

TEST(CreateVertices, EveryIdUpToTheLargestEndPoint)
{
    struct Case
    {
        char const* name;
        std::vector<IEdge> edges;
        std::size_t count;
    };
    // The count is the largest end point plus one, whichever end holds it: "gaps" has ends 0, 5,
    // 5, 2, so ids 0..5 make 6 vertices, and a lone loop on 0 makes 1.
    std::vector<Case> const cases = {
        {"no edges", {}, 0},
        {"one loop on 0", {edge(0, 0, 0)}, 1},
        {"gaps", {edge(0, 0, 5), edge(1, 5, 2)}, 6},
        {"largest as source", {edge(0, 9, 1)}, 10},
    };
    for (auto const& c : cases)
    {
        // The vertices take the graph id passed in, 3, not the 77 carried by the edges.
        auto const vertices = createVertices(GraphId{3}, c.edges);
        ASSERT_EQ(vertices.size(), c.count) << c.name;
        for (std::size_t i = 0; i < vertices.size(); ++i)
        {
            EXPECT_EQ(vertices[i].id, VertexId{static_cast<std::uint32_t>(i)}) << c.name;
            EXPECT_EQ(vertices[i].graphId, GraphId{3}) << c.name;
        }
    }
}

// 4294967295 + 1 does not fit in 32 bits: the old computation wrapped to a count of 0 and produced a
// graph without vertices. It is refused instead.
TEST(CreateVertices, RefusesTheLargestUnsignedEndPoint)
{
    // The refused end point is tried as target and as source; the first edge is valid, so the
    // exception can only come from the second.
    for (auto const& e : {edge(4, 4294967295u, 1), edge(4, 1, 4294967295u)})
    {
        try
        {
            (void)createVertices(GraphId{0}, {edge(0, 0, 1), e});
            ADD_FAILURE() << "no exception";
        }
        catch (std::invalid_argument const& error)
        {
            // The message has to name the offending end point.
            EXPECT_NE(std::string(error.what()).find("4294967295"), std::string::npos) << error.what();
        }
    }
    IModel model;
    // The same refusal through addGraph must leave no graph behind.
    EXPECT_THROW(model.addGraph({1.0}, {edge(0, 0, 4294967295u)}, {}), std::invalid_argument);
    EXPECT_TRUE(model.graphs().empty());
}

TEST(IModelRecords, IdsArePositionsAndGraphIdsAreWrittenIntoEdges)
{
    IModel model;
    for (unsigned g = 0; g < 3; ++g)
    {
        // Each graph has ends up to 2, so 3 vertices, and its id is its position, 0, 1, 2.
        IGraph const& graph = model.addGraph({1.0, 2.0}, {edge(0, 0, 1), edge(1, 1, 2)}, {});
        EXPECT_EQ(graph.id, GraphId{g});
        for (auto const& e : graph.edges)
            EXPECT_EQ(e.graphId, GraphId{g});
        for (auto const& v : graph.vertices)
            EXPECT_EQ(v.graphId, GraphId{g});
        EXPECT_EQ(graph.vertices.size(), 3u);
    }
    IGraph const& g2 = model.graphs()[2];
    // Subproblems are numbered on their own: the first is 0 although it lies on graph 2.
    ISubproblem const& s = model.addSubproblem(g2, VertexId{0}, VertexId{2}, 4.0, 1.0, 2.0,
                                               IVariable::Domain::Continuous);
    EXPECT_EQ(s.id, SubproblemId{0});
    EXPECT_EQ(s.graph, &g2);
    EXPECT_EQ(model.addSubproblem(g2, VertexId{0}, VertexId{1}, 1.0, 0.0, 1.0, IVariable::Domain::Binary).id,
              SubproblemId{1});
    IVariable const& x = model.addVariable(1.5, -1.0, 3.0, IVariable::Domain::Integer);
    EXPECT_EQ(x.id, VariableId{0});
    EXPECT_EQ(x.obj, 1.5);
    EXPECT_EQ(x.domain, IVariable::Domain::Integer);

    IConstraint const& c = model.addConstraint({{1.0, VariableId{0}}}, {}, {}, IConstraint::Sense::Equal, 2.0, true);
    EXPECT_EQ(c.id, ConstraintId{0});
    EXPECT_TRUE(c.lazy);
}

TEST(IModelRecords, PlusAssignStoresUnderTheNextIdAndLeavesTheArgument)
{
    zerbin::test::SmallModel m;
    m.model.addConstraint({}, {}, {}, IConstraint::Sense::LessEqual, 0.0, false);
    // A constraint built from an expression has the unassigned id until it is stored.
    IConstraint built = m.x + m.v(2) <= 4.0;
    ASSERT_EQ(built.id, ConstraintId{4294967295u});
    // Constraint 0 already exists, so the copy and the moved value are stored as 1 and 2.
    m.model += built;  // copy
    m.model += std::move(built);
    EXPECT_EQ(built.id, ConstraintId{4294967295u});  // NOLINT(bugprone-use-after-move)
    ASSERT_EQ(m.model.constraints().size(), 3u);
    for (std::uint32_t i = 1; i < 3; ++i)
    {
        IConstraint const& stored = m.model.constraints()[i];
        EXPECT_EQ(stored.id, ConstraintId{i});
        // x has id 0 and coefficient 1; vertex 2 of graph 0 appears as v0.2, with no edge terms
        // after the bar.
        EXPECT_EQ(render(stored), "x0:1 g0[v0.2:1 |] <= 4");
    }

    IConstraint lazy(m.x >= 1.0, true);
    EXPECT_TRUE(lazy.lazy);
    EXPECT_EQ(render(lazy), "x0:1 >= 1");
}

TEST(IModelRecords, ElementsKeepTheirAddress)
{
    IModel model;
    IGraph const& first = model.addGraph({1.0}, {edge(0, 0, 1)}, {});
    IVariable const& x = model.addVariable(1.0, 0.0, 1.0, IVariable::Domain::Binary);
    ISubproblem const& s = model.addSubproblem(first, VertexId{0}, VertexId{1}, 1.0, 0.0, 1.0,
                                               IVariable::Domain::Binary);
    // The elements taken before these 5000 additions of each kind must still be the first stored
    // ones, and neither the subproblem's graph pointer nor the edge's graph id may change.
    for (int i = 0; i < 5000; ++i)
    {
        model.addGraph({1.0}, {edge(0, 0, 1)}, {});
        model.addVariable(1.0, 0.0, 1.0, IVariable::Domain::Binary);
        model.addSubproblem(model.graphs().back(), VertexId{0}, VertexId{1}, 1.0, 0.0, 1.0,
                            IVariable::Domain::Binary);
    }
    EXPECT_EQ(&model.graphs().front(), &first);
    EXPECT_EQ(&model.variables().front(), &x);
    EXPECT_EQ(&model.subproblems().front(), &s);
    EXPECT_EQ(s.graph, &first);
    EXPECT_EQ(first.edges.at(0).graphId, GraphId{0});
}

TEST(IResourceBounds, BoundsMustFitTheBoundsType)
{
    using C = IResource::ConsumptionType;
    using B = IResource::BoundsType;
    IResource const vertexBounds(C::Vertex, {1, 2, 3}, B::Vertex, {0, 0, 0}, {5, 5, 5});
    EXPECT_EQ(vertexBounds.ubs.size(), 3u);
    // The single-bound constructor gives a Global resource a lower bound of 0 and the given upper
    // bound.
    IResource const global(C::Edge, {1, 2}, B::Global, 10);
    EXPECT_EQ(global.lbs, std::vector<int>{0});
    EXPECT_EQ(global.ubs, std::vector<int>{10});

    try
    {
        IResource(C::Vertex, {1}, B::Global, {0}, {5});
        ADD_FAILURE() << "no exception";
    }
    catch (std::logic_error const& error)
    {
        EXPECT_STREQ(error.what(), "Cannot assign lower bounds to BoundType::Global");
    }
    for (B type : {B::Vertex, B::Edge})
    {
        try
        {
            // Vertex and Edge bounds need one lower and one upper bound per element, so a single
            // bound is refused for both.
            IResource(C::Vertex, {1}, type, 5);
            ADD_FAILURE() << "no exception";
        }
        catch (std::logic_error const& error)
        {
            EXPECT_STREQ(error.what(), "Must assign lower bounds to BoundType::Edge or BoundType::Vertex");
        }
    }
}

TEST(IModelSolutions, NoSolutionsBeforeAnySolve)
{
    IModel model;
    EXPECT_EQ(model.getNumSolutions(), 0u);
    // Asking for a solution before any solve gives nullptr, not an exception, and the count is
    // read again to show that nothing was created.
    EXPECT_EQ(model.getSolution(0), nullptr);
    EXPECT_TRUE(model.getSolutions().empty());
    EXPECT_EQ(model.getNumSolutions(), 0u);
}

TEST(IModelSettings, SetParamForwardsToTheModelsSettings)
{
    IModel model;
    // Names match without regard to case, and PrintTimingDetails reaches the field
    // Master_PrintTimingDetails.
    model.setParam("mipgap", 0.5);
    model.setParam("NUMTHREADS", 3u);
    model.setParam("PrintTimingDetails", true);
    EXPECT_EQ(model.settings().MIPGap, 0.5);
    EXPECT_EQ(model.settings().NumThreads, 3u);
    EXPECT_TRUE(model.settings().Master_PrintTimingDetails);
    EXPECT_THROW(model.setParam("NoSuchParameter", 1.0), std::domain_error);
}
}  // namespace
