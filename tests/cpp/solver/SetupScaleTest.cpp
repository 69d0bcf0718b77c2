// Setting up a model of many small graphs costs its own size: the items that the conversion and
// presolve visit grow in proportion to the graphs, subproblems and row terms, never with rows times
// graphs or graph models. Each family is built at two sizes and solved; the visits counted at the
// larger size must be at most twice those at the smaller one.
#include "model/IModel.hpp"
#include "model/Logger.hpp"
#include "model/Timer.hpp"
#include "solver/SolverTestSupport.hpp"
#include "solver/ZerbinSolver.hpp"
#include "NetworkSolverTestAccess.hpp"
#include "ZerbinSolverTestAccess.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

using namespace zerbin;
using test::edge;

namespace
{
/// Five edges from vertex 0 to vertex 4 over 1 or 2; costs vary with the graph's number.
IGraph& addSmallGraph(IModel& model, int i, std::vector<IResource>&& resources = {})
{
    double const c = 1.0 + i % 7;
    return model.addGraph({c, 2.0, 1.0, c, 1.0},
                          {edge(0, 0, 1), edge(1, 0, 2), edge(2, 1, 3), edge(3, 2, 3), edge(4, 3, 4)},
                          std::move(resources));
}

ITerm<IVertex> onVertex(IGraph const& graph, unsigned v, double coeff = 1.0) { return {coeff, graph.vertices[v]}; }

/// One row over vertex 1 of every graph (stored densely), at most half the graphs plus one.
void addRowOverEveryGraph(IModel& model)
{
    std::unordered_map<GraphId, LinearGraphExpr> terms;
    for (auto const& graph : model.graphs())
        terms[graph.id].vertexTerms.push_back(onVertex(graph, 1));
    double const rhs = static_cast<double>(model.graphs().size() / 2 + 1);
    model.addConstraint({}, {}, std::move(terms), IConstraint::Sense::LessEqual, rhs, false);
}

/// A row on one graph only (stored sparsely): its vertex 1, edge 4 and the given subproblems.
void addRowOnGraph(IModel& model, IGraph const& graph, std::vector<ITerm<SubproblemId>>&& subproblems, double rhs)
{
    std::unordered_map<GraphId, LinearGraphExpr> terms;
    terms[graph.id].vertexTerms.push_back(onVertex(graph, 1));
    terms[graph.id].edgeTerms.push_back({1.0, graph.edges[4]});
    model.addConstraint({}, std::move(subproblems), std::move(terms), IConstraint::Sense::LessEqual, rhs, false);
}

struct Family
{
    std::string name;
    std::function<void(IModel&, int)> build;
};

std::vector<Family> families()
{
    using D = IVariable::Domain;
    return {
        {"one subproblem per graph, one row over a vertex of every graph",
         [](IModel& m, int graphs) {
             for (int i = 0; i < graphs; ++i)
                 m.addSubproblem(addSmallGraph(m, i), VertexId{0}, VertexId{4}, 0.0, 1.0, 1.0, D::Integer);
             addRowOverEveryGraph(m);
         }},
        {"a row on each graph and its subproblem",
         [](IModel& m, int graphs) {
             for (int i = 0; i < graphs; ++i)
             {
                 auto& g = addSmallGraph(m, i);
                 auto& sp = m.addSubproblem(g, VertexId{0}, VertexId{4}, 0.0, 1.0, 1.0, D::Binary);
                 addRowOnGraph(m, g, {{1.0, sp.id}}, 2.0);
             }
         }},
        {"two subproblems per graph merged into one graph model, rows on both",
         [](IModel& m, int graphs) {
             for (int i = 0; i < graphs; ++i)
             {
                 auto& g = addSmallGraph(m, i);
                 auto& to4 = m.addSubproblem(g, VertexId{0}, VertexId{4}, 0.0, 1.0, 1.0, D::Integer);
                 auto& to3 = m.addSubproblem(g, VertexId{0}, VertexId{3}, 1.0, 0.0, 1.0, D::Integer);
                 addRowOnGraph(m, g, {{1.0, to4.id}, {1.0, to3.id}}, 2.0);
             }
             addRowOverEveryGraph(m);
         }},
        {"graphs with a resource, every third one cut off by it",
         [](IModel& m, int graphs) {
             for (int i = 0; i < graphs; ++i)
             {
                 // Every route uses three edges: a capacity of 2 leaves the graph without a path.
                 bool const cutOff = i % 3 == 0;
                 std::vector<IResource> load;
                 load.emplace_back(IResource::ConsumptionType::Edge, std::vector<int>(5, 1),
                                   IResource::BoundsType::Global, cutOff ? 2 : 5);
                 auto& g = addSmallGraph(m, i, std::move(load));
                 auto& sp = m.addSubproblem(g, VertexId{0}, VertexId{4}, 0.0, cutOff ? 0.0 : 1.0, 1.0, D::Binary);
                 addRowOnGraph(m, g, {{1.0, sp.id}}, 2.0);
             }
             addRowOverEveryGraph(m);
         }},
    };
}

/// The visits of the conversion and of presolve for the family at this number of graphs. The solve
/// runs to its end, and every solution it finds keeps every row of the user's model.
std::uint64_t setupVisits(Family const& family, int graphs)
{
    IModel model;
    family.build(model, graphs);
    Logger logger(Logger::Level::Off, Logger::Level::Off, "logs", "setup.log");
    ZerbinSolver driver(model, logger);
    EXPECT_TRUE(driver.solve(Timer::now())) << family.name << " with " << graphs << " graphs";
    for (auto const& solution : driver.getISolutions())
        for (auto const& constraint : model.constraints())
            EXPECT_TRUE(test::satisfies(constraint, solution))
                << family.name << " with " << graphs << " graphs: a solution breaks constraint "
                << toUnderlying(constraint.id);
    ZerbinSolverTestAccess access{driver};
    NetworkSolverTestAccess network{access.networkSolver()};
    return access.setupVisits() + network.setupVisits;
}
}  // namespace

class SetupScale : public test::SolverTest
{
};

TEST_F(SetupScale, VisitsGrowInProportionToTheModel)
{
    for (auto const& family : families())
    {
        std::uint64_t const small = setupVisits(family, 200);
        std::uint64_t const large = setupVisits(family, 400);
        EXPECT_GT(small, 0u) << family.name;
        EXPECT_LE(large, 2 * small) << family.name << ": " << small << " visits for 200 graphs, " << large
                                    << " for 400";
    }
}
