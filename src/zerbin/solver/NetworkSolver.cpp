// The network solver's lifecycle and its graph-model steps of presolve: merging resource-free
// graph models, preprocessing each graph, disabling the graph models cut off by the reduction.
#include "solver/NetworkSolver.hpp"

#include "bnp/TreeManager.hpp"
#include "concurrency/FanOut.hpp"
#include "graph/GraphInterface.hpp"
#include "lp/LpHighs.hpp"
#include "preprocessing/GraphPreprocessorInterface.hpp"
#include "pricing/RcsppInterface.hpp"

#include <limits>
#include <map>
#include <stdexcept>

namespace zerbin
{
NetworkSolver::NetworkSolver(Logger& logger_, Settings& settings_, concurrency::ThreadPool& pool1_,
                             concurrency::ThreadPool& pool2_,
                             std::unique_ptr<model::NetworkModel>&& networkModel_)
    : logger(logger_), settings(settings_), pool1(pool1_), pool2(pool2_),
      networkModel(std::move(networkModel_)), globalUpperBound(std::numeric_limits<double>::infinity()),
      globalLowerBound(-std::numeric_limits<double>::infinity()), dataMapper(logger_, pool2_),
      lp(std::make_unique<lp::LpHighs>(logger_, pool2_, deadline))
{
}

NetworkSolver::~NetworkSolver() = default;

void NetworkSolver::setDeadline(Deadline const& solveDeadline)
{
    deadline = solveDeadline;
    deadlineNamed = true;
}

void NetworkSolver::presolve()
{
    // Each step needs the ones before it complete: a cut ends presolve where it falls.
    if (deadline.reached())
        return;
    collapseGraphModels();
    if (deadline.reached())
        return;
    preprocess(deadline);
    if (deadline.reached())
        return;
    disableGraphs();
    graphModelMapper.updateInnerTargets(networkModel->graphModels);
    if (deadline.reached())
        return;
    updateConstraints();
    if (deadline.reached())
        return;
    // Setting up the pricers reads the deadline between graph models: a cut leaves no master.
    presolved = initialize();
}

void NetworkSolver::solve(std::chrono::system_clock::time_point start)
{
    if (!deadlineNamed)
        setDeadline(Deadline(start, settings.TimeLimit));
    if (!presolved)
    {
        // The deadline cut presolve short: there is no master to solve.
        logger.critical("TreeManager: {}", deadline.cutText());
        return;
    }
    // The tree reads the deadline that the LP was built with.
    TreeManager tree(logger, settings, start, pool1, pool2, *lp, solutions, globalUpperBound, globalLowerBound,
                     domains, graphModels, graphData, dataMapper);
    tree.solve();
}

// ---------------------------------------------------------------------------------------------
// Merging, preprocessing, disabling

void NetworkSolver::collapseGraphModels()
{
    auto& models = networkModel->graphModels;
    if (models.empty())
        return;
    std::size_t alone = 0;
    GraphModelMapper::Groups groups;
    for (auto const& gm : models)
    {
        if (gm.pricer->haveResources())
            ++alone;
        else
            groups[GraphModelMapper::keyOf(gm)].push_back(gm.id);
    }
    std::size_t const innerCount = alone + groups.size();
    if (innerCount == models.size())
        return;
    graphModelMapper.moveGraphModels(models, innerCount, groups);

    // One pass over the merged graph models counts them per graph id.
    std::map<model::GraphId, std::uint32_t> counts;
    for (auto const& gm : models)
        if (gm.graph != nullptr)
            ++counts[gm.graph->graphId];
    setupVisits += models.size() + networkModel->graphs.size();
    for (auto& record : networkModel->graphs)
    {
        if (!record.graph)
            continue;
        auto const it = counts.find(record.graph->graphId);
        record.numGraphModels = it == counts.end() ? 0 : it->second;
    }
}

void NetworkSolver::preprocess(Deadline const& deadline)
{
    auto& models = networkModel->graphModels;
    // A container is reduced in place only for the one graph model with resources that uses it:
    // graph models sharing a container keep it unreduced (identity mappers, arrays sized when the
    // model was built), so no reduction ever pulls the graph from under another model's pricing.
    std::map<model::GraphId, std::size_t> preprocessedOn;
    for (auto const& gm : models)
        if (gm.graph != nullptr && gm.graphPreprocessor)
            ++preprocessedOn[gm.graph->graphId];
    std::vector<char> reduce(models.size(), 0);
    for (std::size_t i = 0; i < models.size(); ++i)
        if (models[i].graphPreprocessor && preprocessedOn.at(models[i].graph->graphId) == 1)
            reduce[i] = 1;
    concurrency::forEachOnPool(pool1, models.size(), [&](std::size_t i) {
        if (!reduce[i] || deadline.reached())
            return;
        // A graph's preprocessing reads the deadline as it goes; once cut, presolve ends after
        // this step (the deadline stays reached) and nothing is solved on the part-way graph.
        try
        {
            models[i].graphPreprocessor->preprocess(deadline);
        }
        catch (DeadlineReached const&)
        {
        }
    });
}

void NetworkSolver::disableGraphs()
{
    auto& records = networkModel->graphs;
    for (auto& gm : networkModel->graphModels)
    {
        if (!gm.graphMapper || gm.graphMapper->isConnected())
            continue;
        auto& record = records[static_cast<std::size_t>(gm.graph->graphId)];
        if (--record.numGraphModels == 0)
            record.graph.reset();
        gm.disableGraph();
    }
}

}  // namespace zerbin
