#include "bnp/Pricer.hpp"

#include "concurrency/FanOut.hpp"
#include "model/MemoryExhausted.hpp"
#include "model/PathIncidence.hpp"
#include "pricing/GraphSupportInterface.hpp"
#include "pricing/PathCost.hpp"
#include "pricing/RcsppInterface.hpp"

#include <algorithm>
#include <mutex>
#include <stdexcept>
#include <unordered_map>
#include <unordered_set>

namespace zerbin
{
namespace
{
// Orders paths by their scaled reduced cost, least first; equal ones by target and edge sequence,
// so that the paths kept never depend on the order in which they were found.
bool lessReducedCost(PricingPath const& a, PricingPath const& b)
{
    if (a.reducedCost != b.reducedCost)
        return a.reducedCost < b.reducedCost;
    if (a.targetIndex != b.targetIndex)
        return a.targetIndex < b.targetIndex;
    return a.edges < b.edges;
}

// The same across graph models: equal paths of different graph models by graph model id. Reduced
// costs scaled at different factors (a container whose duals needed a smaller one) are compared in
// the user's units.
bool lessPricerPath(Pricer::PricerPath const& a, Pricer::PricerPath const& b)
{
    if (a.factor != b.factor)
    {
        double const left = static_cast<double>(a.path->reducedCost) / a.factor;
        double const right = static_cast<double>(b.path->reducedCost) / b.factor;
        if (left != right)
            return left < right;
    }
    else if (a.path->reducedCost != b.path->reducedCost)
        return a.path->reducedCost < b.path->reducedCost;
    if (a.graphModelId != b.graphModelId)
        return a.graphModelId < b.graphModelId;
    return lessReducedCost(*a.path, *b.path);
}

}  // namespace

Pricer::Pricer(Logger& logger, Settings& settings, concurrency::ThreadPool& pool,
               std::vector<model::GraphModel>& graphModels, std::vector<model::GraphData>& graphData)
    : logger(logger),
      settings(settings),
      pool(pool),
      graphModels(graphModels),
      graphData(graphData),
      failedExact(graphModels.size(), false),
      runExact(graphModels.size(), false),
      limits_(std::make_shared<PricingLimits>())
{
}

Pricer::Pricer(Logger& logger, Settings& settings, concurrency::ThreadPool& pool,
               std::vector<model::GraphModel>& graphModels, std::vector<model::GraphData>& graphData,
               Deadline const& deadline)
    : Pricer(logger, settings, pool, graphModels, graphData)
{
    limits_ = std::make_shared<PricingLimits>(deadline);
}

Pricer::Pricer(Pricer& other)
    : logger(other.logger),
      settings(other.settings),
      pool(other.pool),
      graphModels(other.graphModels),
      graphData(other.graphData),
      failedExact(other.graphModels.size(), false),
      runExact(other.graphModels.size(), false),
      limits_(other.limits_),
      usableItems_(other.usableItems_),
      usableItemsModels_(other.usableItemsModels_)
{
}

unsigned Pricer::normaliseIndex(unsigned i, bool asStart) const
{
    unsigned const n = numGraphModels();
    if (asStart)
        return i % n;
    // An end position lies in 1..n, so that a batch reaching the last graph model ends at n; 0 (and
    // every multiple of n) is n. Taking i - 1 modulo 2^32 first would map 0 to 2^32 - 1, which is
    // n - 1 only when n divides 2^32.
    unsigned const rest = i % n;
    return rest == 0 ? n : rest;
}

unsigned Pricer::batchSize(unsigned start, unsigned end) const noexcept
{
    return start < end ? end - start : end + numGraphModels() - start;
}

bool Pricer::hasFailedExact(model::GraphModelId id) const
{
    std::shared_lock lock(failedExactMutex);
    return failedExact[static_cast<std::size_t>(id)];
}

bool Pricer::hasRunExact(model::GraphModelId id) const
{
    std::shared_lock lock(runExactMutex);
    return runExact[static_cast<std::size_t>(id)];
}

void Pricer::setFailedExact(model::GraphModelId id, bool value)
{
    std::unique_lock lock(failedExactMutex);
    failedExact[static_cast<std::size_t>(id)] = value;
}

void Pricer::setRunExact(model::GraphModelId id, bool value)
{
    std::unique_lock lock(runExactMutex);
    runExact[static_cast<std::size_t>(id)] = value;
}

bool Pricer::isSharedGraph(GraphInterface const* graph) const
{
    return sharedGraphs.count(graph) != 0;
}

std::mutex* Pricer::splitLock(GraphInterface const* graph) const
{
    auto const it = splitGraphs.find(graph);
    return it == splitGraphs.end() ? nullptr : it->second.get();
}

std::vector<Pricer::PricerPath> Pricer::solve(std::vector<RowDual> const& duals, DataMapper::RowPool const& rowPool,
                                              HeuristicLevel level, bool costFree)
{
    interrupted_ = false;
    if (graphModels.empty())
        return {};
    // The graph models may have grown since construction (never in a solve, but cheap to allow).
    failedExact.resize(graphModels.size(), false);
    runExact.assign(graphModels.size(), false);

    // A container that several graph models price on gets its edge costs written once per call,
    // under its lock, so that no task rewrites edges while another one labels on them.
    sharedGraphs.clear();
    continuousGraphs.clear();
    {
        std::unordered_map<GraphInterface const*, unsigned> users;
        for (auto const& graphModel : graphModels)
            if (graphModel.graph != nullptr && graphModel.pricer != nullptr)
            {
                ++users[graphModel.graph];
                if (graphModel.domain == model::Variable::Domain::Continuous)
                    continuousGraphs.insert(graphModel.graph);
            }
        for (auto const& [graph, count] : users)
            if (count > 1 || graph->isShared())
                sharedGraphs.insert(graph);
    }
    try
    {
        ensureUsableItems();
    }
    catch (DeadlineReached const&)
    {
        // Nothing was priced: the call proves nothing.
        interrupted_ = true;
        return {};
    }
    for (auto& record : graphData)
        if (record.graph)
            record.graph->startPricingCall();
    dualsByGraph.assign(duals, rowPool, graphModels);
    splitGraphs.clear();
    for (auto const* graph : continuousGraphs)
    {
        auto const g = static_cast<std::size_t>(graph->graphId);
        if (sharedGraphs.count(graph) != 0 && g < dualsByGraph.onGraphIntegral.size()
            && !dualsByGraph.onGraphIntegral[g].empty())
            splitGraphs.emplace(graph, std::make_unique<std::mutex>());
    }

    auto const requested = static_cast<unsigned>(level);
    unsigned lvl = static_cast<unsigned>(HeuristicLevel::Exact);
    constexpr unsigned exact = static_cast<unsigned>(HeuristicLevel::Exact);
    while (true)
    {
        std::vector<PricerPath> result;
        try
        {
            result = solveLevel(static_cast<HeuristicLevel>(lvl), costFree);
        }
        catch (DeadlineReached const&)
        {
            // Some graph models were not priced to the end: no path list of this call is complete.
            interrupted_ = true;
            retryFailedExact = false;
            return {};
        }
        if (!result.empty())
        {
            retryFailedExact = false;
            return result;
        }
        if (lvl != exact)
        {
            retryFailedExact = false;
            if (lvl >= requested || lvl == 255u)
                return result;
            ++lvl;
            continue;
        }
        if (!retryFailedExact)
        {
            retryFailedExact = true;
            continue;
        }
        retryFailedExact = false;
        if (requested <= exact)
            return result;
        lvl = exact + 1;
    }
}

std::vector<Pricer::PricerPath> Pricer::solveLevel(HeuristicLevel level, bool costFree)
{
    unsigned const n = numGraphModels();
    // An empty batch would never make progress: a limit of 0 prices one graph model at a time.
    unsigned const batch = std::min(std::max(settings.Pricer_MaxNumPricings, 1u), n);
    std::size_t const maxPaths = settings.Pricer_MaxNumVars;

    unsigned start = normaliseIndex(nextStart, true);
    unsigned end = normaliseIndex(start + batch, false);
    unsigned done = 0;
    std::vector<PricerPath> result;
    while (true)
    {
        solveBatch(level, costFree, start, end);
        transferPaths(result, start, end);
        done += batchSize(start, end);
        start = normaliseIndex(end, true);
        if (result.size() >= maxPaths || done >= n)
            break;
        // The last batch closes exactly where this pass began.
        end = done + batch > n ? normaliseIndex(nextStart, false) : normaliseIndex(start + batch, false);
    }
    nextStart = end;

    std::size_t const keep = std::min(result.size(), maxPaths);
    std::partial_sort(result.begin(), result.begin() + static_cast<std::ptrdiff_t>(keep), result.end(),
                      lessPricerPath);
    result.resize(keep);
    return result;
}

void Pricer::solveBatch(HeuristicLevel level, bool costFree, unsigned start, unsigned end)
{
    unsigned const n = numGraphModels();
    unsigned const size = batchSize(start, end);
    pricedInBatch.assign(size, 0);
    concurrency::FanOut fanOut(pool, static_cast<std::ptrdiff_t>(size));
    for (unsigned k = 0; k < size; ++k)
    {
        auto& graphModel = graphModels[(start + k) % n];
        char& priced = pricedInBatch[k];
        fanOut.submit([this, &graphModel, &priced, level, costFree] {
            priced = solveOne(graphModel, level, costFree) ? 1 : 0;
        });
    }
    fanOut.wait();
}

void Pricer::transferPaths(std::vector<PricerPath>& out, unsigned start, unsigned end)
{
    unsigned const n = numGraphModels();
    unsigned const size = batchSize(start, end);
    std::size_t const maxPaths = settings.Pricer_MaxNumVars;
    for (unsigned k = 0; k < size; ++k)
    {
        auto& graphModel = graphModels[(start + k) % n];
        // Only graph models priced in this batch: a skipped one may still hold paths of an earlier
        // call that were already turned into columns.
        if (!pricedInBatch[k] || graphModel.pricer == nullptr)
            continue;
        auto& paths = graphModel.pricer->getPaths();
        std::size_t const keep = std::min(paths.size(), maxPaths);
        std::partial_sort(paths.begin(), paths.begin() + static_cast<std::ptrdiff_t>(keep), paths.end(),
                          lessReducedCost);
        paths.erase(paths.begin() + static_cast<std::ptrdiff_t>(keep), paths.end());
        for (auto& path : paths)
            out.push_back(PricerPath{graphModel.id, &path, graphModel.graph->pricingFactor});
    }
}

bool Pricer::solveOne(model::GraphModel& graphModel, HeuristicLevel level, bool costFree)
{
    auto const id = graphModel.id;
    if (hasRunExact(id))
        return false;
    if (hasFailedExact(id) && !retryFailedExact)
        return false;
    if (graphModel.pricer == nullptr)
        return false;

    // A round over thousands of graph models stops between two of them once the limit has passed:
    // each model's cost update and search cost little, but all of them together outlast any limit,
    // and a small search never does enough work to read the deadline itself.
    if (limits_->deadlinePassed())
        throw DeadlineReached();
    graphModel.pricer->getPaths().clear();
    if (graphModel.graphSupport)
        graphModel.graphSupport->limits = limits_.get();
    // On a container whose graph models get different edge duals, each one writes the costs it
    // prices on and prices before the next one writes.
    std::unique_lock<std::mutex> split;
    if (std::mutex* lock = splitLock(graphModel.graph); lock != nullptr)
        split = std::unique_lock(*lock);
    updateCost(graphModel, dualsByGraph, costFree);
    if (limits_->deadlinePassed())
        throw DeadlineReached();
    if (graphModel.graphSupport)
        graphModel.graphSupport->acceptanceMargin = acceptanceMarginOf(graphModel);
    graphModel.pricer->clearGraphSupport();
    memory::naming("pricing's labels and paths", [&] { graphModel.pricer->solve(); });

    bool const exact = level == HeuristicLevel::Exact;
    if (exact)
        setFailedExact(id, graphModel.pricer->getPaths().empty());
    setRunExact(id, exact);
    return true;
}

double Pricer::mostPaths(model::GraphModel const& graphModel)
{
    double paths = 0.0;
    for (double const ub : graphModel.ub)
        paths += ub;
    return std::max(paths, 1.0);
}

double Pricer::acceptanceMarginOf(model::GraphModel const& graphModel) const
{
    double const usual = GraphSupportInterface::exactAcceptanceMargin;
    if (!reach_ || graphModel.graph == nullptr)
        return usual;
    double const narrowed =
        *reach_ / mostPaths(graphModel) * pricing_detail::marginFactor(graphModel.graph->pricingFactor);
    return std::clamp(narrowed, pricing_detail::leastAcceptanceMargin, usual);
}

double Pricer::admissionMargin(model::GraphModel const& graphModel, double usual) const
{
    if (!reach_ || graphModel.graph == nullptr)
        return usual;
    return std::min(usual,
                    acceptanceMarginOf(graphModel) / pricing_detail::marginFactor(graphModel.graph->pricingFactor));
}

void Pricer::narrowAcceptance(std::optional<double> reach)
{
    reach_ = reach;
    // Pricing outside solve() (the search for hidden paths) reads the supports' margins as set.
    for (auto& graphModel : graphModels)
        if (graphModel.graphSupport)
            graphModel.graphSupport->acceptanceMargin = acceptanceMarginOf(graphModel);
}

double Pricer::leftOutReach() const
{
    double reach = 0.0;
    for (auto const& graphModel : graphModels)
    {
        if (graphModel.graphSupport == nullptr || graphModel.pricer == nullptr)
            continue;
        double const least = graphModel.graphSupport->leastWithinMargin.load(std::memory_order_relaxed);
        if (least < 0.0)
            reach -= mostPaths(graphModel) * least;
    }
    return reach;
}

void Pricer::DualsByGraph::assign(std::vector<RowDual> const& duals, DataMapper::RowPool const& rowPool,
                                  std::vector<model::GraphModel> const& graphModels)
{
    std::size_t numGraphs = 0;
    std::size_t numModels = 0;
    for (auto const& graphModel : graphModels)
    {
        numModels = std::max(numModels, static_cast<std::size_t>(graphModel.id) + 1);
        if (graphModel.graph != nullptr)
            numGraphs = std::max(numGraphs, static_cast<std::size_t>(graphModel.graph->graphId) + 1);
    }
    for (auto& group : onGraph)
        group.clear();
    for (auto& group : onGraphModel)
        group.clear();
    for (auto& group : onGraphIntegral)
        group.clear();
    onGraph.resize(numGraphs);
    onGraphModel.resize(numModels);
    onGraphIntegral.resize(numGraphs);
    for (auto const& [rowIndex, dual] : duals)
    {
        Row const& row = rowPool.records[rowIndex];
        row.forEachGraphExpr([&](model::GraphId graphId, model::LinearGraphExpr const& terms) {
            // An empty entry of a dense row adds no dual.
            if (terms.vertexTerms.empty() && terms.edgeTerms.empty())
                return;
            auto const g = static_cast<std::size_t>(graphId);
            if (g < onGraph.size())
                (row.integralPathsOnly ? onGraphIntegral : onGraph)[g].emplace_back(&terms, dual);
        });
        for (auto const& [modelId, coefficients] : row.subproblemExprs)
        {
            auto const m = static_cast<std::size_t>(modelId);
            if (m < onGraphModel.size())
                onGraphModel[m].emplace_back(&coefficients, dual);
        }
    }
}

void Pricer::updateCost(model::GraphModel& graphModel, std::vector<RowDual> const& duals, DataMapper::RowPool const& rowPool,
                        bool costFree)
{
    DualsByGraph grouped;
    grouped.assign(duals, rowPool, graphModels);
    updateCost(graphModel, grouped, costFree);
}

void Pricer::updateCost(model::GraphModel& graphModel, std::vector<RowDual> const& duals, DataMapper::RowPool const& rowPool,
                        bool costFree, bool writeGraphCosts)
{
    DualsByGraph grouped;
    grouped.assign(duals, rowPool, graphModels);
    updateCost(graphModel, grouped, costFree, writeGraphCosts);
}

void Pricer::updateCost(model::GraphModel& graphModel, DualsByGraph const& grouped, bool costFree)
{
    GraphInterface& graph = *graphModel.graph;
    if (!isSharedGraph(&graph) || splitLock(&graph) != nullptr)
    {
        updateCost(graphModel, grouped, costFree, true);
        return;
    }
    graph.updateCostsOnce([&](bool writeGraphCosts) { updateCost(graphModel, grouped, costFree, writeGraphCosts); });
}

void Pricer::updateCost(model::GraphModel& graphModel, DualsByGraph const& grouped, bool costFree,
                        bool writeGraphCosts)
{
    auto const graphId = static_cast<std::size_t>(graphModel.graph->graphId);
    auto const modelId = static_cast<std::size_t>(graphModel.id);
    std::size_t const numTargets = graphModel.obj.size();

    model::VertexDuals vertexDuals;
    model::EdgeDuals edgeDuals;
    std::vector<double> targetDuals(numTargets, 0.0);

    std::uint64_t read = 0;
    if (writeGraphCosts && graphId < grouped.onGraph.size())
    {
        read += grouped.onGraph[graphId].size();
        for (auto const& [terms, dual] : grouped.onGraph[graphId])
            model::addTermDuals(*terms, dual, vertexDuals, edgeDuals);
        if (graphModel.domain != model::Variable::Domain::Continuous && graphId < grouped.onGraphIntegral.size())
        {
            read += grouped.onGraphIntegral[graphId].size();
            for (auto const& [terms, dual] : grouped.onGraphIntegral[graphId])
                model::addTermDuals(*terms, dual, vertexDuals, edgeDuals);
        }
        if (auto const* usable = usableItemsOf(*graphModel.graph))
            dropUnusableItems(usable->marks, vertexDuals, edgeDuals);
    }
    if (modelId < grouped.onGraphModel.size())
    {
        read += grouped.onGraphModel[modelId].size();
        for (auto const& [coefficients, dual] : grouped.onGraphModel[modelId])
        {
            auto const& values = *coefficients;
            std::size_t const count = std::min(numTargets, values.size());
            for (std::size_t t = 0; t < count; ++t)
                targetDuals[t] += dual * values[t];
        }
    }
    dualRowsRead += read;
    // In phase I the columns enter the LP with cost 0, so their reduced cost holds neither the
    // edge costs nor the target's objective coefficient.
    if (!costFree)
        for (std::size_t t = 0; t < numTargets; ++t)
            targetDuals[t] -= graphModel.obj[t];

    // The edge costs first: they choose the call's scale factor, at which the target duals are
    // scaled. A term on the subproblem's total adds the same to each of its paths, so it stays in the
    // target duals, which take values far beyond the edges' range; they limit only a factor finer
    // than the usual one (which they would otherwise pass), so they are told first.
    graphModel.graphSupport->expectTargetDuals(targetDuals);
    if (writeGraphCosts)
        setGraphDuals(graphModel, vertexDuals, edgeDuals, costFree);
    graphModel.graphSupport->setTargetDuals(std::move(targetDuals));
}
}  // namespace zerbin
