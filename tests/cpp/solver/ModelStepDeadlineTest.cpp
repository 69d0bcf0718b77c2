// Many graph models with a resource each: every step that runs once per graph model reads the
// solve's deadline, so that a cut (Deadline::afterReads, whatever the timing) stops presolve and the
// first pricing round between two graph models instead of after all of them.
#include "bnp/Pricer.hpp"
#include "model/IModel.hpp"
#include "model/Logger.hpp"
#include "model/Settings.hpp"
#include "pricing/PricingLimits.hpp"
#include "solver/SolverTestSupport.hpp"
#include "solver/ZerbinSolver.hpp"
#include "NetworkSolverTestAccess.hpp"
#include "ZerbinSolverTestAccess.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace zerbin
{
namespace
{
using CT = IResource::ConsumptionType;
using BT = IResource::BoundsType;

/// G graphs 0 -> 1 -> 2 -> 3 with the shortcut 0 -> 2 and a capacity, one Integer subproblem of
/// objective -10 each (every one has a paying path), no rows: G graph models that are never merged.
void buildModel(IModel& model, unsigned graphs)
{
    model.setParam("NumThreads", 2u);
    for (unsigned g = 0; g < graphs; ++g)
    {
        std::vector<IEdge> edges = {test::edge(0, 0, 1), test::edge(1, 1, 2), test::edge(2, 2, 3),
                                    test::edge(3, 0, 2)};
        std::vector<IResource> resources;
        resources.emplace_back(CT::Edge, std::vector<int>(4, 1), BT::Global, 3);
        auto& graph = model.addGraph({1.0, 1.0, 1.0, 1.0 + g % 3}, std::move(edges), std::move(resources));
        model.addSubproblem(graph, VertexId{0}, VertexId{3}, -10.0, 0.0, 1.0, IVariable::Domain::Integer);
    }
}

class ModelStepDeadline : public test::SolverTest
{
};

TEST_F(ModelStepDeadline, PresolveReadsTheDeadlineAtEveryGraphModelsPreprocessingAndSetUp)
{
    // Preprocessing and the pricer's set-up each read it once per graph model; a cut at the k-th
    // read of the set-up leaves exactly the pricers before it set up (each holds its per-vertex
    // structure against the label memory budget, on top of what the converted graphs and their
    // preprocessing hold) and no master.
    constexpr unsigned graphs = 12;
    IModel model;
    buildModel(model, graphs);
    Logger logger(Logger::Level::Off, Logger::Level::Off, "logs", "presolve.log");
    std::uint64_t reads = 0;
    std::int64_t heldBySetUp = 0;
    {
        ZerbinSolver driver(model, logger);
        std::int64_t const converted = label_memory::inUse();
        auto& solver = ZerbinSolverTestAccess{driver}.networkSolver();
        solver.setDeadline(Deadline());
        solver.presolve();
        ASSERT_TRUE(NetworkSolverTestAccess(solver).presolved);
        reads = solver.getDeadline().reads();
        heldBySetUp = label_memory::inUse() - converted;
    }
    ASSERT_EQ(label_memory::inUse(), 0);
    ASSERT_GE(reads, 2u * graphs);
    ASSERT_GT(heldBySetUp, 0);
    // The last `graphs` reads are those of the set-up, one before each pricer's: a cut at the first
    // of them leaves what the graphs' preprocessing holds, each later one a pricer more. The uncut
    // presolve holds the master LP's share beside.
    std::vector<std::int64_t> held;
    for (unsigned k = 0; k <= graphs; ++k)
    {
        std::uint64_t const at = reads - graphs + k;
        ZerbinSolver driver(model, logger);
        std::int64_t const converted = label_memory::inUse();
        auto& solver = ZerbinSolverTestAccess{driver}.networkSolver();
        solver.setDeadline(Deadline::afterReads(at));
        solver.presolve();
        bool const ready = NetworkSolverTestAccess(solver).presolved;
        EXPECT_EQ(ready, k == graphs) << "cut at read " << at;
        held.push_back(label_memory::inUse() - converted);
    }
    std::int64_t const perModel = held[1] - held[0];
    ASSERT_GT(perModel, 0);
    for (unsigned k = 0; k < graphs; ++k)
        EXPECT_EQ(held[k], held[0] + perModel * k) << "cut at set-up read " << k;
    EXPECT_GT(held[graphs], held[0] + perModel * graphs);
    EXPECT_EQ(held[graphs], heldBySetUp);
}

TEST_F(ModelStepDeadline, TheConversionStopsBetweenItsSteps)
{
    // The conversion reads the deadline before each step and each graph model: a cut at any of
    // those reads leaves nothing converted, and the solve then ends at once, as cut (even under a
    // later deadline that would not be), with no solution; past them the model is whole.
    constexpr unsigned graphs = 6;
    IModel model;
    buildModel(model, graphs);
    Logger logger(Logger::Level::Off, Logger::Level::Off, "logs", "conversion.log");
    Deadline const uncut;
    {
        ZerbinSolver const driver(model, logger, uncut);
    }
    ASSERT_GE(uncut.reads(), graphs);
    for (std::uint64_t at = 0; at <= uncut.reads(); ++at)
    {
        Deadline const cut = Deadline::afterReads(at);
        ZerbinSolver driver(model, logger, cut);
        bool const whole = at == uncut.reads();
        NetworkSolverTestAccess const access(ZerbinSolverTestAccess{driver}.networkSolver());
        EXPECT_EQ(access.networkModel->graphModels.size(), whole ? graphs : 0u)
            << "cut at read " << at;
        EXPECT_EQ(driver.solve(Deadline()), whole) << "cut at read " << at;
    }
}

TEST_F(ModelStepDeadline, TheFirstPricingRoundStopsBetweenGraphModels)
{
    // Each search here is far too small to read the deadline itself: the round reads it before each
    // graph model's cost update and before its search, and a cut after k reads leaves at most k
    // graph models priced and the call interrupted, its empty result no proof of anything.
    constexpr unsigned graphs = 40;
    IModel model;
    buildModel(model, graphs);
    Logger logger(Logger::Level::Off, Logger::Level::Off, "logs", "pricing.log");
    ZerbinSolver driver(model, logger);
    auto& solver = ZerbinSolverTestAccess{driver}.networkSolver();
    solver.setDeadline(Deadline());
    solver.presolve();
    NetworkSolverTestAccess access(solver);
    ASSERT_TRUE(access.presolved);
    Settings settings;
    auto const priced = [&](Pricer const& pricer) {
        unsigned count = 0;
        for (auto const& graphModel : access.graphModels)
            count += pricer.hasRunExact(graphModel.id) ? 1 : 0;
        return count;
    };
    {
        Deadline const uncut;
        Pricer pricer(logger, settings, access.pool1, access.graphModels, access.graphData, uncut);
        auto const paths = pricer.solve({}, access.dataMapper.getRowPool(), Pricer::HeuristicLevel::Exact, false);
        ASSERT_FALSE(pricer.interrupted());
        EXPECT_GE(paths.size(), graphs);
        EXPECT_GE(uncut.reads(), 2u * graphs);
    }
    for (std::uint64_t at = 0; at < 2u * graphs; at += 3)
    {
        Deadline const cut = Deadline::afterReads(at);
        Pricer pricer(logger, settings, access.pool1, access.graphModels, access.graphData, cut);
        auto const paths = pricer.solve({}, access.dataMapper.getRowPool(), Pricer::HeuristicLevel::Exact, false);
        EXPECT_TRUE(pricer.interrupted()) << "cut at read " << at;
        EXPECT_TRUE(paths.empty()) << "cut at read " << at;
        EXPECT_LE(priced(pricer), at) << "cut at read " << at;
    }
}
}  // namespace
}  // namespace zerbin
