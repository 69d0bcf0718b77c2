// One large graph with a resource: its preprocessing (window propagation, dead-end removal, chain
// contraction) reads the solve's deadline as it goes, so a cut inside it (Deadline::afterReads,
// whatever the timing) ends the solve there with "TimeLimit reached" and no solution, and the
// number of reads grows with the graph instead of staying one per graph model.
#include "model/DeadlineMeter.hpp"
#include "model/Logger.hpp"
#include "solver/SolverTestSupport.hpp"
#include "solver/ZerbinSolver.hpp"
#include "NetworkSolverTestAccess.hpp"
#include "ZerbinSolverTestAccess.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace zerbin
{
namespace
{
using CT = IResource::ConsumptionType;
using BT = IResource::BoundsType;

/// The chain 0 -> 1 -> ... -> n plus i -> i+2 for every even i, edge costs 1..9 and resource uses
/// 1..3 in a fixed pattern, a global bound that never binds, and one Integer subproblem 0 -> n in
/// [1, 2]. Odd vertices have one edge in and one out: preprocessing contracts n/2 chains.
struct ChainModel
{
    unsigned n;
    std::vector<std::pair<unsigned, unsigned>> ends;
    std::vector<double> costs;

    explicit ChainModel(unsigned vertices) : n(vertices)
    {
        for (unsigned v = 0; v < n; ++v)
            ends.emplace_back(v, v + 1);
        for (unsigned i = 0; i + 2 <= n; i += 2)
            ends.emplace_back(i, i + 2);
        for (std::size_t e = 0; e < ends.size(); ++e)
            costs.push_back(static_cast<double>(1 + (e * 7 + e / 3) % 9));
    }

    void build(IModel& model) const
    {
        model.setParam("NumThreads", 2u);
        std::vector<IEdge> edges;
        std::vector<int> use;
        for (std::size_t e = 0; e < ends.size(); ++e)
        {
            edges.push_back(test::edge(static_cast<unsigned>(e), ends[e].first, ends[e].second));
            use.push_back(static_cast<int>(1 + e % 3));
        }
        std::vector<IResource> resources;
        resources.emplace_back(CT::Edge, std::move(use), BT::Global, static_cast<int>(3 * ends.size()));
        auto& graph = model.addGraph(std::vector<double>(costs), std::move(edges), std::move(resources));
        model.addSubproblem(graph, VertexId{0}, VertexId{n}, 0.0, 1.0, 2.0, IVariable::Domain::Integer);
    }
};

std::string readLog(std::string const& name)
{
    std::ifstream in("logs/" + name);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

/// The reads of an uncut presolve, which leaves a master to solve.
std::uint64_t presolveReads(IModel const& model)
{
    Logger logger(Logger::Level::Off, Logger::Level::Off, "logs", "presolve.log");
    ZerbinSolver driver(model, logger);
    auto& solver = ZerbinSolverTestAccess{driver}.networkSolver();
    solver.setDeadline(Deadline());
    solver.presolve();
    EXPECT_TRUE(NetworkSolverTestAccess(solver).presolved);
    return solver.getDeadline().reads();
}

std::uint64_t presolveReads(unsigned n)
{
    IModel model;
    ChainModel(n).build(model);
    return presolveReads(model);
}

class GraphPreprocessDeadline : public test::SolverTest
{
};

TEST_F(GraphPreprocessDeadline, ReadsGrowWithTheGraph)
{
    // Every pass reads once per few thousand vertices or edges: four times the graph, at least one
    // more read per interval of the items added (the other steps read the same number of times).
    constexpr unsigned n = 16000;
    std::uint64_t const small = presolveReads(n);
    std::uint64_t const large = presolveReads(4 * n);
    std::uint64_t const addedItems = 3 * n + 3 * n / 2;
    EXPECT_GE(large, small + addedItems / DeadlineMeter::defaultInterval) << small << " -> " << large;
}

TEST_F(GraphPreprocessDeadline, ACutInsidePreprocessingEndsTheSolveThere)
{
    // Presolve of one graph model reads the deadline before preprocessing and after it; every read
    // in between is the preprocessing's own. A cut at any of them stops it at that read: the solve
    // reads the deadline only a few more times, finds no solution and says so.
    constexpr unsigned n = 60000;
    ChainModel const chain(n);
    IModel model;
    chain.build(model);
    std::uint64_t const uncut = presolveReads(model);
    ASSERT_GE(uncut, 2u * n / DeadlineMeter::defaultInterval);
    for (std::uint64_t at = 2; at + 2 < uncut; at += std::max<std::uint64_t>(1, uncut / 9))
    {
        std::string const name = "cut" + std::to_string(at) + ".log";
        bool found = true;
        std::uint64_t reads = 0;
        {
            Logger logger(Logger::Level::Off, Logger::Level::Info, "logs", name);
            ZerbinSolver driver(model, logger);
            ASSERT_NO_THROW(found = driver.solve(Deadline::afterReads(at))) << "cut at read " << at;
            EXPECT_EQ(driver.numSolutions(), 0u) << "cut at read " << at;
            reads = ZerbinSolverTestAccess{driver}.deadline().reads();
        }
        EXPECT_FALSE(found) << "cut at read " << at;
        EXPECT_LE(reads, at + 8) << "cut at read " << at;
        std::string const log = readLog(name);
        EXPECT_NE(log.find("TreeManager: TimeLimit reached"), std::string::npos) << "at " << at << "\n" << log;
        EXPECT_EQ(log.find("Exception"), std::string::npos) << "at " << at << "\n" << log;
    }
}
}  // namespace
}  // namespace zerbin
