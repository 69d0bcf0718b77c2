// Many Continuous graph models on one large resource-free grid: the first pricing call works out
// which items their walks may use before it installs any dual, and that walk over the graph reads the
// solve's deadline as it goes, so that a cut (Deadline::afterReads, whatever the timing) stops it
// instead of letting it run to its end.
#include "bnp/Pricer.hpp"
#include "bnp/PricerTestAccess.hpp"
#include "model/IModel.hpp"
#include "model/Logger.hpp"
#include "model/Settings.hpp"
#include "solver/SolverTestSupport.hpp"
#include "solver/ZerbinSolver.hpp"
#include "NetworkSolverTestAccess.hpp"
#include "ZerbinSolverTestAccess.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <utility>
#include <vector>

namespace zerbin
{
namespace
{
/// A side x side grid with edges both ways (costs 1 to 50) and `models` Continuous subproblems of
/// objective -20000 between random vertices.
void buildGrid(IModel& model, unsigned side, unsigned models)
{
    model.setParam("NumThreads", 2u);
    std::mt19937 rng(11);
    std::uniform_int_distribution<int> cost(1, 50);
    std::vector<IEdge> edges;
    std::vector<double> costs;
    unsigned id = 0;
    auto const add = [&](unsigned u, unsigned v) {
        edges.push_back(test::edge(id++, u, v));
        costs.push_back(cost(rng));
    };
    for (unsigned r = 0; r < side; ++r)
        for (unsigned c = 0; c < side; ++c)
        {
            unsigned const v = r * side + c;
            if (c + 1 < side)
            {
                add(v, v + 1);
                add(v + 1, v);
            }
            if (r + 1 < side)
            {
                add(v, v + side);
                add(v + side, v);
            }
        }
    auto& graph = model.addGraph(std::move(costs), std::move(edges), {});
    std::uniform_int_distribution<unsigned> vertex(0, side * side - 1);
    for (unsigned k = 0; k < models; ++k)
    {
        unsigned const s = vertex(rng);
        unsigned t = vertex(rng);
        if (t == s)
            t = (s + 1) % (side * side);
        model.addSubproblem(graph, VertexId{s}, VertexId{t}, -20000.0, 0.0, 1.0 + k % 5, IVariable::Domain::Continuous);
    }
}

class WalkItemsDeadline : public test::SolverTest
{
};

TEST_F(WalkItemsDeadline, TheWalkOverASharedGraphStopsAtTheDeadline)
{
    IModel model;
    buildGrid(model, 64, 300);
    Logger logger(Logger::Level::Off, Logger::Level::Off, "logs", "walk.log");
    ZerbinSolver driver(model, logger);
    auto& solver = ZerbinSolverTestAccess{driver}.networkSolver();
    solver.setDeadline(Deadline());
    solver.presolve();
    NetworkSolverTestAccess access(solver);
    ASSERT_TRUE(access.presolved);
    ASSERT_GT(access.graphModels.size(), 100u);
    Settings settings;
    {
        Deadline const uncut;
        Pricer pricer(logger, settings, access.pool1, access.graphModels, access.graphData, uncut);
        (void)pricer.solve({}, access.dataMapper.getRowPool(), Pricer::HeuristicLevel::Exact, false);
        ASSERT_FALSE(pricer.interrupted());
        EXPECT_TRUE(PricerTestAccess{pricer}.usableItemsKnown());
    }
    // The grid's 4,096 vertices are more than one stretch between two reads: a cut at the first
    // reads after the start stops the walk itself, before any graph model is priced.
    for (std::uint64_t at = 0; at < 3; ++at)
    {
        Deadline const cut = Deadline::afterReads(at);
        Pricer pricer(logger, settings, access.pool1, access.graphModels, access.graphData, cut);
        auto const paths = pricer.solve({}, access.dataMapper.getRowPool(), Pricer::HeuristicLevel::Exact, false);
        EXPECT_TRUE(pricer.interrupted()) << "cut at read " << at;
        EXPECT_TRUE(paths.empty()) << "cut at read " << at;
        EXPECT_FALSE(PricerTestAccess{pricer}.usableItemsKnown()) << "cut at read " << at;
        for (auto const& graphModel : access.graphModels)
            EXPECT_FALSE(pricer.hasRunExact(graphModel.id)) << "cut at read " << at;
    }
}
}  // namespace
}  // namespace zerbin
