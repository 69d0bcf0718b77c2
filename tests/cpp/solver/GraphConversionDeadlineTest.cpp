// One large graph: its conversion into the solver's container reads the solve's deadline as it goes,
// so that Ctrl-C or a TimeLimit during it (Deadline::afterReads and interruptedAfterRead land them at
// a chosen read, whatever the timing) ends the solve there instead of after the whole graph.
#include "model/Deadline.hpp"
#include "model/DeadlineMeter.hpp"
#include "model/IModel.hpp"
#include "model/Logger.hpp"
#include "pricing/PricingLimits.hpp"
#include "solver/SolverTestSupport.hpp"
#include "solver/ZerbinSolver.hpp"
#include "NetworkSolverTestAccess.hpp"
#include "ZerbinSolverTestAccess.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

namespace zerbin
{
namespace
{
using CT = IResource::ConsumptionType;
using BT = IResource::BoundsType;

/// Edges of the chain: many reading intervals.
constexpr unsigned chainEdges = 16 * static_cast<unsigned>(DeadlineMeter::defaultInterval);

/// One Integer subproblem on the chain 0 -> ... -> n with a load on vertices under a global bound
/// and a time on edges under vertex windows; no rows.
void buildChain(IModel& model, unsigned n)
{
    model.setParam("NumThreads", 2u);
    std::vector<IEdge> edges;
    for (unsigned e = 0; e < n; ++e)
        edges.push_back(test::edge(e, e, e + 1));
    std::vector<IResource> resources;
    resources.emplace_back(CT::Vertex, std::vector<int>(n + 1, 1), BT::Global, static_cast<int>(2 * n));
    resources.emplace_back(CT::Edge, std::vector<int>(n, 1), BT::Vertex, std::vector<int>(n + 1, 0),
                           std::vector<int>(n + 1, static_cast<int>(10 * n)));
    auto& graph = model.addGraph(std::vector<double>(n, 1.0), std::move(edges), std::move(resources));
    model.addSubproblem(graph, VertexId{0}, VertexId{n}, 0.0, 0.0, 1.0, IVariable::Domain::Integer);
}

class GraphConversionDeadline : public test::SolverTest
{
};

TEST_F(GraphConversionDeadline, ALargeGraphsConversionStopsWithinIt)
{
    IModel model;
    buildChain(model, chainEdges);
    Logger logger(Logger::Level::Off, Logger::Level::Off, "logs", "conversion.log");
    std::int64_t const heldBefore = label_memory::inUse();
    Deadline const uncut;
    {
        ZerbinSolver const driver(model, logger, uncut);
    }
    // Not only between the conversion's steps: within the graph's, every few thousand edges.
    std::uint64_t const reads = uncut.reads();
    ASSERT_GE(reads, chainEdges / DeadlineMeter::defaultInterval);

    // Cut there by the TimeLimit or by Ctrl-C, the conversion stops at that read and leaves nothing:
    // no graph model, no byte of the budget held; the solve ends at once with no solution.
    for (bool const interrupt : {false, true})
    {
        SCOPED_TRACE(interrupt ? "interrupted" : "TimeLimit");
        Deadline const cut = interrupt ? Deadline::interruptedAfterRead(reads / 2) : Deadline::afterReads(reads / 2);
        ZerbinSolver driver(model, logger, cut);
        EXPECT_EQ(Deadline::withdrawInterrupt(), interrupt);
        EXPECT_EQ(cut.interrupted(), interrupt);
        EXPECT_EQ(cut.reads(), reads / 2 + (interrupt ? 2 : 1));
        NetworkSolverTestAccess const access(ZerbinSolverTestAccess{driver}.networkSolver());
        EXPECT_TRUE(access.networkModel->graphModels.empty());
        EXPECT_TRUE(access.networkModel->graphs.empty());
        EXPECT_EQ(label_memory::inUse(), heldBefore);
        EXPECT_FALSE(driver.solve(Deadline()));
    }
}
}  // namespace
}  // namespace zerbin
