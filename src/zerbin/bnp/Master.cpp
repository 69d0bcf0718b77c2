#include "bnp/Master.hpp"

#include "bnp/Bound.hpp"
#include "bnp/BranchNode.hpp"
#include "bnp/Numeric.hpp"
#include "concurrency/FanOut.hpp"
#include "graph/GraphInterface.hpp"
#include "model/Tolerances.hpp"
#include "pricing/GraphSetupData.hpp"
#include "pricing/GraphSupportInterface.hpp"
#include "pricing/RcsppInterface.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <map>
#include <stdexcept>
#include <unordered_set>
#include <utility>

namespace zerbin
{
namespace
{
constexpr auto masterColumnType = Column::Type::Variable;
constexpr auto pathColumnType = Column::Type::Path;
constexpr auto lazyRowType = Row::Type::Lazy;

// 2^52: doubles of at least this magnitude are integral already.
constexpr double integralFrom = 4503599627370496.0;

// lastUsed + inactivity, saturating, so that an inactivity of 0xFFFFFFFF means never.
std::uint32_t agedIteration(std::uint32_t lastUsed, std::uint32_t inactivity)
{
    std::uint32_t const sum = lastUsed + inactivity;
    return sum < lastUsed ? std::numeric_limits<std::uint32_t>::max() : sum;
}

double secondsSince(Timer::time_point from)
{
    return std::chrono::duration<double>(Timer::now() - from).count();
}

}  // namespace

Master::Master(Logger& logger, Settings& settings, Timer::time_point start, concurrency::ThreadPool& pool1,
               concurrency::ThreadPool& pool2, lp::LpInterface& lp, SolutionContainer& solutions,
               Bound<std::less<void> >& globalUpperBound, Bound<std::greater<void> >& globalLowerBound,
               std::vector<model::Variable::Domain>& domains, std::vector<model::GraphModel>& graphModels,
               std::vector<model::GraphData>& graphData, DataMapper& dataMapper, BranchNode& node)
    : logger(logger),
      settings(settings),
      start(start),
      pool(pool2),
      lp(lp),
      solutions(solutions),
      globalUpperBound(globalUpperBound),
      globalLowerBound(globalLowerBound),
      domains(domains),
      graphModels(graphModels),
      graphData(graphData),
      dataMapper(dataMapper),
      lpBuilder(dataMapper, lp, graphModels),
      pricer(logger, settings, pool1, graphModels, graphData),
      node(node)
{
}

Master::Master(Master& parent, BranchNode& child)
    : logger(parent.logger),
      settings(parent.settings),
      start(parent.start),
      pool(parent.pool),
      lp(parent.lp),
      solutions(parent.solutions),
      globalUpperBound(parent.globalUpperBound),
      globalLowerBound(parent.globalLowerBound),
      domains(parent.domains),
      graphModels(parent.graphModels),
      graphData(parent.graphData),
      dataMapper(parent.dataMapper),
      lpBuilder(parent.lpBuilder),
      pricer(parent.pricer),
      node(child)
{
}

// ---------------------------------------------------------------------------------------------
// The loop

bool Master::solveLp(Timer* timer, Timer::Type type)
{
    auto const from = Timer::now();
    lastSolveOptimal = lp.solve();
    if (timer != nullptr)
        timer->add(type, secondsSince(from));
    return lastSolveOptimal;
}

Master::LpState Master::enterPhaseI(Timer& timer)
{
    changeToPhaseI();
    phaseOne = true;
    if (solveLp(&timer, Timer::Type::LP1) && std::abs(lp.getObjectiveValue()) <= tolerance::zero)
        return leavePhaseI(timer);
    return LpState::Infeasible;
}

Master::LpState Master::leavePhaseI(Timer& timer)
{
    changeToPhaseII();
    phaseOne = false;
    if (solveLp(&timer, Timer::Type::LP2))
        return LpState::Optimal;
    // Feasible but not optimal: the LP is unbounded. Lazy rows outside the LP may bound it, so
    // all of them enter before the model is called unbounded; more path columns never could.
    std::vector<unsigned> missing;
    auto const& rows = dataMapper.getRowPool().records;
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (rows[i].type == lazyRowType && !rows[i].inLp)
            missing.push_back(static_cast<unsigned>(i));
    if (missing.empty())
        return LpState::Unbounded;
    lpBuilder.addRows(missing, iteration);
    if (solveLp(&timer, Timer::Type::LP2))
        return LpState::Optimal;
    // The rows may also have made the LP infeasible; every round adds rows, so this ends.
    return enterPhaseI(timer);
}

int Master::solve()
{
    iterationStart = Timer::now();
    phaseOne = false;
    Timer timer;

    LpState state = LpState::Optimal;
    if (!solveLp(nullptr, Timer::Type::LP))
        state = enterPhaseI(timer);

    auto const& rows = dataMapper.getRowPool().records;
    bool const hasLazyRows
        = std::any_of(rows.begin(), rows.end(), [](Row const& row) { return row.type == lazyRowType; });
    if (!hasLazyRows && !phaseOne && state != LpState::Unbounded)
        storeSolution();

    addInitialNeighbours();

    unsigned const sepFrequency = settings.Master_SepFreqency;
    bool neighboursChanged = false;
    bool timeLimit = false;
    while (state != LpState::Unbounded)
    {
        if (Timer::limitReached(start, settings.TimeLimit))
        {
            timeLimit = true;
            break;
        }

        auto const duals = getDuals();
        registerRowUsage(duals);
        registerColUsage();
        auto removedCols = findUnusedColsToRemove();

        auto const pricingStart = Timer::now();
        auto const newCols = generateColumns(duals);
        timer.add(Timer::Type::PR, secondsSince(pricingStart));

        if (newCols.empty())
            neighboursChanged = updateNeighbours(removedCols);

        std::vector<unsigned> addedRows;
        std::vector<unsigned> removedRows;

        bool convergedNow = false;
        bool const separationDue = (sepFrequency != 0 && iteration % sepFrequency == 0) || newCols.empty();
        if (!neighboursChanged && separationDue)
        {
            bool rowsAdded = false;
            if (!phaseOne && hasLazyRows)
            {
                auto const separationStart = Timer::now();
                generateRows(addedRows, removedRows);
                timer.add(Timer::Type::SEP, secondsSince(separationStart));
                rowsAdded = !addedRows.empty();
                if (!rowsAdded)
                    storeSolution();
            }
            convergedNow = !rowsAdded && newCols.empty();
        }

        if (convergedNow)
        {
            if (!phaseOne)
            {
                updateLowerBound();
                storeSolution();
            }
            printStatus(timer, newCols.size(), removedCols.size(), addedRows.size(), removedRows.size());
            break;
        }

        lpBuilder.removeRows(removedRows);
        retireColumns(removedCols);
        lpBuilder.addRows(addedRows, iteration);
        lpBuilder.addCols(newCols, iteration, phaseOne);

        bool const optimal = solveLp(&timer, Timer::Type::LP);
        if (!phaseOne && !optimal)
            state = enterPhaseI(timer);
        else if (phaseOne && optimal && std::abs(lp.getObjectiveValue()) <= tolerance::zero)
            state = leavePhaseI(timer);
        if (!hasLazyRows && !phaseOne && state != LpState::Unbounded)
            storeSolution();

        printStatus(timer, newCols.size(), removedCols.size(), addedRows.size(), removedRows.size());
        ++iteration;
    }

    if (timeLimit)
        logger.critical("Master: TimeLimit reached");
    if (settings.Master_PrintTimingDetails)
        logger.info("Totals: {}", timer.getTotalStr());

    if (state == LpState::Unbounded)
    {
        // No solution of an unbounded model is optimal, including any stored before the LP
        // turned out unbounded.
        logger.critical("Master: the model is unbounded (the master LP is unbounded with every lazy row in it)");
        solutions.markUnbounded();
        return unbounded;
    }
    if (phaseOne)
    {
        changeToPhaseII();
        phaseOne = false;
        return timeLimit ? timeLimitReached : infeasible;
    }
    // An LP stopped before pricing converged gives no valid lower bound, and every solution it
    // had was already offered after its solve.
    return timeLimit ? timeLimitReached : converged;
}

void Master::removeDuplicates(std::vector<unsigned>& indices)
{
    std::unordered_set<unsigned> seen;
    std::erase_if(indices, [&seen](unsigned index) { return !seen.insert(index).second; });
}

void Master::retireColumns(std::vector<unsigned>& columnIndices)
{
    removeDuplicates(columnIndices);
    keepBoundChangedColumns(columnIndices);
    auto const columnMask = lpBuilder.removeCols(columnIndices);
    // The artificial columns have no pool record: the builder passes them over, and their
    // recorded range follows the deletion here (they are never deleted, so they stay contiguous).
    if (phaseOne && !columnMask.empty() && artificialLast >= artificialFirst)
    {
        artificialFirst = columnMask[static_cast<std::size_t>(artificialFirst)];
        artificialLast = columnMask[static_cast<std::size_t>(artificialLast)];
    }
}

void Master::keepBoundChangedColumns(std::vector<unsigned>& removedCols)
{
    if (removedCols.empty())
        return;
    // Branching and diving put bounds on LP columns by LP index. A column whose LP bounds differ
    // from its record must neither leave the LP nor move: nothing at or in front of the last such
    // column is retired.
    int lastChanged = -1;
    int const numCols = lp.getNumCols();
    for (int i = numCols; i-- > 0;)
    {
        unsigned c = 0;
        if (isArtificial(i) || !dataMapper.findLpColIndex(i, c))
            continue;
        Column const& column = dataMapper.getColumn(c);
        if (lp.getColLower(i) != column.lower || lp.getColUpper(i) != column.upper)
        {
            lastChanged = i;
            break;
        }
    }
    if (lastChanged < 0)
        return;
    std::erase_if(removedCols, [this, lastChanged](unsigned c) {
        return dataMapper.colIndexToLpColIndex(c) <= lastChanged;
    });
}

std::vector<Pricer::RowDual> Master::getDuals()
{
    std::vector<Pricer::RowDual> duals;
    auto const& y = lp.getDualSol();
    int const numRows = std::min(lp.getNumRows(), static_cast<int>(y.size()));
    for (int i = 0; i < numRows; ++i)
        if (!(std::abs(y[i]) <= tolerance::zero))  // NaN counts as non-zero
            duals.push_back(Pricer::RowDual{dataMapper.lpRowIndexToRowIndex(i), y[i]});
    return duals;
}

void Master::registerRowUsage(std::vector<Pricer::RowDual> const& duals)
{
    for (auto const& dual : duals)
        dataMapper.getRow(dual.rowIndex).lastUsed = iteration;
}

bool Master::lpHasNonzero()
{
    constexpr double dropped = tolerance::lpNoise;
    if (phaseOne && artificialLast >= artificialFirst)
        return true;
    int const numCols = lp.getNumCols();
    // Path columns first (newest at the back): their rows come straight from the reverse lists.
    for (int i = numCols; i-- > 0;)
    {
        if (isArtificial(i))
            continue;
        unsigned c = 0;
        if (!dataMapper.findLpColIndex(i, c))
            continue;
        Column const& column = dataMapper.getColumn(c);
        if (column.type != pathColumnType || !column.graphModelId)
            continue;
        model::GraphModel const& graphModel = getGraphModel(*column.graphModelId);
        auto const hasEntry = [&](model::LinearExpr<unsigned> const& terms) {
            for (auto const& [coefficient, rowIndex] : terms)
            {
                if (!dataMapper.rowIndexToLpRowIndexExists(rowIndex))
                    continue;
                double value = 0.0;
                if (lpBuilder.pathCoefficient(dataMapper.getRow(rowIndex), column, value) && std::abs(value) > dropped)
                    return true;
            }
            return false;
        };
        auto const& targetLists
            = std::as_const(dataMapper).getSubproblemTargetIdIndexToRowExpr(*column.graphModelId);
        auto const t = static_cast<std::size_t>(column.targetIndex.value_or(0));
        if (t < targetLists.size() && hasEntry(targetLists[t]))
            return true;
        if (graphModel.graph == nullptr)
            continue;
        auto const g = graphModel.graph->graphId;
        auto const& edgeLists = std::as_const(dataMapper).getEdgeIdToRowExpr(g);
        auto const& vertexLists = std::as_const(dataMapper).getVertexIdToRowExpr(g);
        for (auto const edge : column.edges)
        {
            if (auto it = edgeLists.find(edge); it != edgeLists.end() && hasEntry(it->second))
                return true;
            if (auto it = vertexLists.find(graphModel.graph->getFromVertex(edge));
                it != vertexLists.end() && hasEntry(it->second))
                return true;
        }
    }
    // Master-variable columns: a first term on the variable in some LP row.
    int const numRows = lp.getNumRows();
    for (int i = 0; i < numCols; ++i)
    {
        unsigned c = 0;
        if (isArtificial(i) || !dataMapper.findLpColIndex(i, c) || dataMapper.getColumn(c).type != masterColumnType)
            continue;
        auto const variable = dataMapper.colIndexToVarId(c);
        for (int r = 0; r < numRows; ++r)
        {
            unsigned rowIndex = 0;
            if (!dataMapper.findLpRowIndex(r, rowIndex))
                continue;
            for (auto const& [coefficient, id] : dataMapper.getRow(rowIndex).masterExpr)
                if (id == variable)
                {
                    if (std::abs(coefficient) > dropped)
                        return true;
                    break;
                }
        }
    }
    return false;
}

void Master::registerColUsage()
{
    // The LP library fails on basis queries of an LP whose matrix has no entry (it solves such an
    // LP without a basis factorisation); no column of such an LP is in use anyway.
    if (!lpHasNonzero())
        return;
    for (int const lpColumn : lp.getBasicVariables())
        if (!isArtificial(lpColumn))
            dataMapper.getColumn(dataMapper.lpColIndexToColIndex(lpColumn)).lastUsed = iteration;
}

std::vector<unsigned> Master::findUnusedColsToRemove()
{
    std::vector<unsigned> result;
    int const numCols = lp.getNumCols();
    for (int i = 0; i < numCols; ++i)
    {
        if (isArtificial(i))
            continue;
        unsigned const c = dataMapper.lpColIndexToColIndex(i);
        Column const& column = dataMapper.getColumn(c);
        if (column.type == pathColumnType && agedIteration(column.lastUsed, settings.Master_MinColInactity) < iteration)
            result.push_back(c);
    }
    return result;
}

void Master::updateLowerBound()
{
    if (diving)
        return;
    double const z = lp.getObjectiveValue();
    double q = z / granularity - tolerance::zero;
    if (std::abs(q) < integralFrom)
        q = std::ceil(q);
    double const candidate = granularity * q;
    node.setLocalLowerBound(std::max(candidate, node.getLocalLowerBound()));
}

void Master::changeToPhaseI()
{
    int const n = lp.getNumCols();
    if (n > 0)
    {
        std::vector<double> const zeros(static_cast<std::size_t>(n), 0.0);
        lp.setColObjs(0, n - 1, zeros.data());
    }
    std::vector<double> const rowLower = lp.getRowLower();
    std::vector<double> const rowUpper = lp.getRowUpper();
    double const infinity = lp.getInfinity();
    int const numRows = lp.getNumRows();

    std::vector<double> costs;
    std::vector<double> lower;
    std::vector<double> upper;
    std::vector<int> starts;
    std::vector<int> indices;
    std::vector<double> values;
    auto addArtificial = [&](int row, double coefficient) {
        starts.push_back(static_cast<int>(indices.size()));
        costs.push_back(1.0);
        lower.push_back(0.0);
        upper.push_back(infinity);
        indices.push_back(row);
        values.push_back(coefficient);
    };
    for (int r = 0; r < numRows; ++r)
    {
        if (rowLower[r] != -infinity)
            addArtificial(r, 1.0);
        if (rowUpper[r] != infinity)
            addArtificial(r, -1.0);
    }
    int const k = static_cast<int>(costs.size());
    artificialFirst = n;
    artificialLast = n + k - 1;  // an empty range when k is 0
    if (k > 0)
        lp.addCols(k, costs.data(), lower.data(), upper.data(), k, starts.data(), indices.data(), values.data());
}

void Master::changeToPhaseII()
{
    int const k = artificialLast - artificialFirst + 1;
    if (k > 0)
    {
        // The artificials have no pool record; the path and variable columns behind them move
        // down through the same re-keying as any other deletion.
        std::vector<int> mask(static_cast<std::size_t>(lp.getNumCols()), 0);
        std::fill(mask.begin() + artificialFirst, mask.begin() + artificialLast + 1, 1);
        lp.deleteCols(mask);
        dataMapper.renumberLpColumns(mask);
    }
    artificialLast = artificialFirst - 1;
    int const n = lp.getNumCols();
    std::vector<double> costs(static_cast<std::size_t>(n), 0.0);
    for (int i = 0; i < n; ++i)
        costs[static_cast<std::size_t>(i)] = dataMapper.getColumn(dataMapper.lpColIndexToColIndex(i)).cost;
    if (n > 0)
        lp.setColObjs(0, n - 1, costs.data());
}

bool Master::isArtificial(int lpColumn) const
{
    return phaseOne && artificialFirst <= lpColumn && lpColumn <= artificialLast;
}

// ---------------------------------------------------------------------------------------------
// Path columns and LP solutions

std::vector<unsigned> Master::generateColumns(std::vector<Pricer::RowDual> const& duals)
{
    std::vector<unsigned> result;
    if (graphModels.empty())
        return result;
    auto const paths = pricer.solve(duals, dataMapper.getRowPool(), Pricer::HeuristicLevel::Exact, phaseOne);
    auto& records = dataMapper.getColumnPool().records;
    result.reserve(paths.size());
    for (auto const& found : paths)
    {
        model::GraphModel& graphModel = getGraphModel(found.graphModelId);
        auto const t = static_cast<std::size_t>(found.path->targetIndex);
        if (t >= graphModel.obj.size() || t >= graphModel.ub.size())
            throw std::logic_error("Path to a target the graph model does not have");
        double const cost = graphModel.pricer->calculateOriginalCost(found.path->edges) + graphModel.obj[t];
        double const upper
            = graphModel.domain == model::Variable::Domain::Binary ? 2.0 : 1.0 + graphModel.ub[t];
        records.emplace_back(pathColumnType, cost, 0.0, upper, found.graphModelId, found.path->targetIndex,
                             found.path->edges, false);
        result.push_back(static_cast<unsigned>(records.size() - 1));
    }
    return result;
}

void Master::storeSolution()
{
    if (!lastSolveOptimal || !isFeasibleSolution())
        return;
    double const z = lp.getObjectiveValue();
    globalUpperBound.update(z);

    std::vector<Solution::Path> paths;
    std::vector<Solution::Variable> variables;
    auto const& x = lp.getColSol();
    int const numCols = std::min(lp.getNumCols(), static_cast<int>(x.size()));
    for (int i = 0; i < numCols; ++i)
    {
        unsigned const c = dataMapper.lpColIndexToColIndex(i);
        Column const& column = dataMapper.getColumn(c);
        if (column.type == pathColumnType && x[i] >= tolerance::integrality)
            paths.push_back(Solution::Path{x[i], *column.graphModelId, *column.targetIndex, column.cost, column.edges});
        else if (column.type == masterColumnType && x[i] >= tolerance::zero)
            variables.push_back(Solution::Variable{x[i], dataMapper.colIndexToVarId(c)});
    }
    solutions.emplace(Solution(z, std::move(paths), std::move(variables)));
}

bool Master::isFeasibleSolution()
{
    if (phaseOne)
        return false;
    auto const& x = lp.getColSol();
    int const numCols = std::min(lp.getNumCols(), static_cast<int>(x.size()));
    for (int i = 0; i < numCols; ++i)
    {
        double const rounded = std::round(x[i]);
        if (std::abs(rounded - x[i]) <= tolerance::integrality)
            continue;
        if (!isFeasibleLpCol(i))
            return false;
    }
    return true;
}

bool Master::isFeasibleLpCol(int lpColumn)
{
    unsigned const c = dataMapper.lpColIndexToColIndex(lpColumn);
    Column const& column = dataMapper.getColumn(c);
    if (column.type == masterColumnType)
        return getMasterVariableDomain(dataMapper.colIndexToVarId(c)) == model::Variable::Domain::Continuous;
    if (column.type == pathColumnType)
        return getGraphModel(*column.graphModelId).domain == model::Variable::Domain::Continuous;
    return true;
}

void Master::storeLpSolution()
{
    masterValues.clear();
    pathValues.resize(graphModels.size());
    for (std::size_t m = 0; m < graphModels.size(); ++m)
        pathValues[m].assign(graphModels[m].obj.size(), 0.0);

    auto resetPerGraph = [this](std::vector<std::vector<double> >& store, bool byEdge) {
        store.resize(graphData.size());
        for (std::size_t g = 0; g < graphData.size(); ++g)
        {
            // A graph whose container was released has no path column; it keeps an empty store.
            auto const* graph = graphData[g].graph.get();
            std::size_t const size = graph == nullptr ? 0 : (byEdge ? graph->num_edges() : graph->num_vertices());
            store[g].assign(size, 0.0);
        }
    };
    resetPerGraph(edgeValues, true);
    resetPerGraph(vertexValues, false);
    resetPerGraph(vertexOutValues, false);

    auto const& x = lp.getColSol();
    int const numCols = std::min(lp.getNumCols(), static_cast<int>(x.size()));
    for (int i = 0; i < numCols; ++i)
        if (std::abs(x[i]) > tolerance::zero)
            storeLpColContribution(i, x[i]);
}

void Master::storeLpColContribution(int lpColumn, double value)
{
    unsigned const c = dataMapper.lpColIndexToColIndex(lpColumn);
    Column const& column = dataMapper.getColumn(c);
    if (column.type == masterColumnType)
        storeMasterContribution(c, value);
    else if (column.type == pathColumnType)
        storePathContribution(column, value);
}

void Master::storeMasterContribution(unsigned columnIndex, double value)
{
    auto const variable = dataMapper.colIndexToVarId(columnIndex);
    for (auto& entry : masterValues)
        if (entry.first == variable)
        {
            entry.second += value;
            return;
        }
    masterValues.emplace_back(variable, value);
}

void Master::storePathContribution(Column const& column, double value)
{
    auto const modelId = *column.graphModelId;
    model::GraphModel const& graphModel = getGraphModel(modelId);
    pathValues[static_cast<std::size_t>(modelId)][static_cast<std::size_t>(*column.targetIndex)] += value;
    // A path without edges (source equal to target) touches no vertex or edge.
    if (column.edges.empty() || graphModel.graph == nullptr)
        return;
    GraphInterface const& graph = *graphModel.graph;
    auto const g = static_cast<std::size_t>(graph.graphId);
    for (auto const edge : column.edges)
    {
        auto const e = model::EdgeId(edge);
        auto const tail = static_cast<std::size_t>(graph.getFromVertex(e));
        vertexValues[g][tail] += value;
        vertexOutValues[g][tail] += value;
        edgeValues[g][static_cast<std::size_t>(e)] += value;
    }
    vertexValues[g][static_cast<std::size_t>(graph.getToVertex(model::EdgeId(column.edges.back())))] += value;
}

model::GraphModel& Master::getGraphModel(model::GraphModelId id)
{
    return graphModels[static_cast<std::size_t>(id)];
}

model::Variable::Domain Master::getMasterVariableDomain(model::VariableId id)
{
    return domains[static_cast<std::size_t>(id)];
}

double& Master::getVertexValue(model::GraphId graph, model::VertexId vertex)
{
    return vertexValues[static_cast<std::size_t>(graph)][static_cast<std::size_t>(vertex)];
}

double& Master::getEdgeValue(model::GraphId graph, model::EdgeId edge)
{
    return edgeValues[static_cast<std::size_t>(graph)][static_cast<std::size_t>(edge)];
}

// ---------------------------------------------------------------------------------------------
// Lazy rows

void Master::generateRows(std::vector<unsigned>& addedRows, std::vector<unsigned>& removedRows)
{
    std::uint32_t const inactivity = settings.Master_MinRowInactity;
    auto const& rows = dataMapper.getRowPool().records;
    auto const numLazy = std::count_if(rows.begin(), rows.end(), [](Row const& row) { return row.type == lazyRowType; });

    storeLpSolution();

    std::mutex addMutex;
    std::mutex removeMutex;
    concurrency::FanOut fanOut(pool, static_cast<std::ptrdiff_t>(numLazy));
    for (std::size_t i = 0; i < rows.size(); ++i)
    {
        Row const& row = rows[i];
        if (row.type != lazyRowType)
            continue;
        auto const index = static_cast<unsigned>(i);
        if (!row.inLp)
            fanOut.submit([this, index, &addedRows, &addMutex] { generateRowsViolationTask(index, addedRows, addMutex); });
        else if (agedIteration(row.lastUsed, inactivity) < iteration)
            fanOut.submit(
                [this, index, &removedRows, &removeMutex] { generateRowsUnusedTask(index, removedRows, removeMutex); });
        else
            fanOut.countDown();
    }
    fanOut.wait();
}

void Master::generateRowsViolationTask(unsigned rowIndex, std::vector<unsigned>& addedRows, std::mutex& addMutex)
{
    Row const& row = dataMapper.getRow(rowIndex);
    if (isViolated(row, rowActivity(row)))
    {
        std::lock_guard lock(addMutex);
        addedRows.push_back(rowIndex);
    }
}

void Master::generateRowsUnusedTask(unsigned rowIndex, std::vector<unsigned>& removedRows, std::mutex& removeMutex)
{
    Row const& row = dataMapper.getRow(rowIndex);
    if (isUnused(row, rowActivity(row)))
    {
        std::lock_guard lock(removeMutex);
        removedRows.push_back(rowIndex);
    }
}

double Master::rowActivity(Row const& row) const
{
    double activity = 0.0;

    // As in the LP, only the first term on a variable counts.
    auto const& masterExpr = row.masterExpr;
    for (std::size_t k = 0; k < masterExpr.size(); ++k)
    {
        auto const& [coefficient, variable] = masterExpr[k];
        bool const repeated = std::any_of(masterExpr.begin(), masterExpr.begin() + static_cast<std::ptrdiff_t>(k),
                                          [variable](auto const& term) { return term.second == variable; });
        if (repeated)
            continue;
        for (auto const& entry : masterValues)
            if (entry.first == variable)
            {
                activity += coefficient * entry.second;
                break;
            }
    }

    for (auto const& record : graphData)
    {
        if (!record.graph)
            continue;
        auto const graphId = record.graph->graphId;
        auto const g = static_cast<std::size_t>(graphId);
        if (g >= vertexOutValues.size())
            continue;
        if (auto expr = row.getGraphExpr(graphId))
        {
            auto const& graphExpr = *expr;
            auto const& outFlow = vertexOutValues[g];
            auto const& edgeFlow = edgeValues[g];
            for (auto const& [coefficient, vertex] : graphExpr.vertexTerms)
                if (static_cast<std::size_t>(vertex) < outFlow.size())
                    activity += coefficient * outFlow[static_cast<std::size_t>(vertex)];
            for (auto const& [coefficient, edge] : graphExpr.edgeTerms)
                if (static_cast<std::size_t>(edge) < edgeFlow.size())
                    activity += coefficient * edgeFlow[static_cast<std::size_t>(edge)];
        }
    }

    // Only the graph models the row mentions can contribute.
    for (auto const& [modelId, values] : row.subproblemExprs)
    {
        auto const m = static_cast<std::size_t>(modelId);
        if (m >= graphModels.size() || m >= pathValues.size())
            continue;
        auto const& flows = pathValues[m];
        std::size_t const count = std::min({values.size(), flows.size(), graphModels[m].obj.size()});
        for (std::size_t t = 0; t < count; ++t)
            activity += values[t] * flows[t];
    }
    return activity;
}

bool Master::isViolated(Row const& row, double activity) const
{
    return activity - row.upper >= tolerance::zero || row.lower - activity >= tolerance::zero;
}

bool Master::isUnused(Row const& row, double x) const
{
    double const lower = row.lower;
    double const upper = row.upper;
    double const t = settings.Master_UnusedThreshold;
    double const infinity = lp.getInfinity();
    constexpr double eps = tolerance::zero;

    if (lower == upper)
        return false;
    if (std::abs(x - lower) <= eps || std::abs(x - upper) <= eps)
        return false;
    if (lower > -infinity && upper < infinity)
    {
        double const w = t * (upper - lower);
        return x - upper + w > -eps && x - lower - w < eps;
    }
    if (lower > -infinity)
    {
        if (lower >= eps)
            return t * x > lower;
        if (lower <= -eps)
            return x > t * lower;
        return false;
    }
    if (upper >= eps)
        return t * upper > x;
    if (upper <= -eps)
        return upper > t * x;
    return false;
}

// ---------------------------------------------------------------------------------------------
// Iteration table

void Master::printStatus(Timer& timer, unsigned long newCols, unsigned long removedCols, unsigned long addedRows,
                         unsigned long removedRows)
{
    if (diving)
        return;
    if (settings.Master_PrintOnlyRoot && node.id != 0)
        return;
    unsigned const frequency = settings.Master_PrintFreqency;
    if (frequency == 0 || iteration % frequency != 0)
        return;
    if ((iteration / frequency) % 20 == 0)
    {
        if (iteration != 0)
            logger.info("");
        logger.info(tableHeader);
    }

    double const gub = globalUpperBound.get();
    double const glb = globalLowerBound.get();
    double const llb = node.getLocalLowerBound();
    double const llp = lp.getObjectiveValue();
    double const gap = relativeGap(gub, llb) * 100.0;
    auto const& y = lp.getDualSol();
    std::size_t const numRows = std::min(static_cast<std::size_t>(std::max(lp.getNumRows(), 0)), y.size());
    auto const bind = std::count_if(y.begin(), y.begin() + static_cast<std::ptrdiff_t>(numRows),
                                    [](double dual) { return dual != 0.0; });

    logger.info("{:4d}|{: >12}|{: >12}|{: >12}|{: >12}|{: >11}%|{:6d}|{:6d}|{:6d}|{:6d}|{:6d}|{:6d}|{:6d}|{: >10}|{: >10}|"
                "{: >10}|{: >10}|{: >10}",
                iteration, numeric::formatDoubleStr(gub), numeric::formatDoubleStr(glb),
                numeric::formatDoubleStr(llb), numeric::formatDoubleStr(llp), numeric::formatDoubleStr(gap),
                lp.getNumCols(), lp.getNumRows(), static_cast<long>(bind), newCols, removedCols, addedRows,
                removedRows, timer.getDurationStr(Timer::Type::LP), timer.getDurationStr(Timer::Type::PR),
                timer.getDurationStr(Timer::Type::SEP),
                Timer::getDurationStr(std::chrono::duration<double>(Timer::now() - iterationStart)),
                Timer::getDurationStr(std::chrono::duration<double>(Timer::now() - start)));
}

// ---------------------------------------------------------------------------------------------
// Neighbourhoods

namespace
{
bool anySetupData(std::vector<model::GraphModel> const& graphModels)
{
    return std::any_of(graphModels.begin(), graphModels.end(),
                       [](model::GraphModel const& graphModel) { return graphModel.setupData != nullptr; });
}
}  // namespace

void Master::addInitialNeighbours()
{
    if (!graphModels.empty() && graphModels.front().setupData != nullptr)
        graphModels.front().initializeNeighbours();
}

bool Master::updateNeighbours(std::vector<unsigned>& removedCols)
{
    // Checked per call rather than once per process, so one solve's answer never leaks into the next.
    if (!anySetupData(graphModels))
        return false;

    std::map<model::GraphModelId, CycleSet> cyclesPerModel;
    auto const& x = lp.getColSol();
    int const numCols = std::min(lp.getNumCols(), static_cast<int>(x.size()));
    for (int i = 0; i < numCols; ++i)
    {
        if (x[i] < tolerance::integrality || isArtificial(i))
            continue;
        Column const& column = dataMapper.getColumn(dataMapper.lpColIndexToColIndex(i));
        if (column.type != pathColumnType || column.edges.empty())
            continue;
        model::GraphModel& graphModel = getGraphModel(*column.graphModelId);
        if (graphModel.setupData == nullptr || graphModel.graph == nullptr)
            continue;
        updateNeighbours(graphModel, getVertices(graphModel, column.edges), cyclesPerModel[graphModel.id]);
    }

    std::size_t count = 0;
    for (auto& [modelId, cycles] : cyclesPerModel)
    {
        model::GraphModel& graphModel = getGraphModel(modelId);
        graphModel.initializeNeighbours();
        count += cycles.size();
        findColsContainingForbiddenCycle(graphModel, removedCols, cycles);
    }
    return count != 0;
}

void Master::updateNeighbours(model::GraphModel& graphModel, std::vector<model::VertexId>&& vertices, CycleSet& cycles)
{
    auto& neighbourhoods = graphModel.setupData->neighbours;
    neighbourhoods.resize(graphModel.graph->num_vertices());
    bool added = true;
    while (added)
    {
        added = false;
        for (auto const& cycle : getCycles(vertices, settings.Master_NgSet_Alpha))
            if (cycles.insert(cycle).second)
            {
                createNeighbourhood(neighbourhoods, cycle);
                added = true;
            }
    }
}

Master::CycleSet Master::getCycles(std::vector<model::VertexId> const& vertices, unsigned window)
{
    CycleSet result;
    std::unordered_set<model::VertexId> seen;
    for (std::size_t pos = 0; pos < vertices.size(); ++pos)
    {
        if (seen.insert(vertices[pos]).second)
            continue;
        auto const [first, last] = findCycle(vertices, 0, pos, window);
        if (first != last)
            result.insert(createCycle(vertices, first, last));
    }
    return result;
}

std::pair<std::size_t, std::size_t> Master::findCycle(std::vector<model::VertexId> const& vertices, std::size_t first,
                                                      std::size_t pos, unsigned window)
{
    std::size_t const lowest = std::max(first, pos >= window ? pos - window : std::size_t{0});
    for (std::size_t q = pos; q-- > lowest;)
        if (vertices[q] == vertices[pos])
            return {q, pos};
    return {first, first};
}

Master::Cycle Master::createCycle(std::vector<model::VertexId> const& vertices, std::size_t first, std::size_t last)
{
    Cycle cycle(vertices.begin() + static_cast<std::ptrdiff_t>(first),
                vertices.begin() + static_cast<std::ptrdiff_t>(last));
    std::sort(cycle.begin(), cycle.end());
    cycle.erase(std::unique(cycle.begin(), cycle.end()), cycle.end());
    return cycle;
}

void Master::createNeighbourhood(std::vector<std::vector<unsigned> >& neighbourhoods, Cycle const& cycle)
{
    for (auto const v : cycle)
    {
        auto const index = static_cast<std::size_t>(v);
        if (index >= neighbourhoods.size())
            continue;
        auto& list = neighbourhoods[index];
        for (auto const w : cycle)
            if (w != v)
                list.push_back(static_cast<unsigned>(w));
        std::sort(list.begin(), list.end());
        list.erase(std::unique(list.begin(), list.end()), list.end());
    }
}

bool Master::containForbiddenCycle(std::vector<model::VertexId>&& vertices, CycleSet const& cycles)
{
    auto const window = static_cast<unsigned>(std::min<std::size_t>(vertices.size(), std::numeric_limits<unsigned>::max()));
    for (auto const& cycle : getCycles(vertices, window))
        if (cycles.count(cycle) != 0)
            return true;
    return false;
}

void Master::findColsContainingForbiddenCycle(model::GraphModel& graphModel, std::vector<unsigned>& removedCols,
                                              CycleSet const& cycles)
{
    int const numCols = lp.getNumCols();
    for (int i = 0; i < numCols; ++i)
    {
        if (isArtificial(i))
            continue;
        unsigned const c = dataMapper.lpColIndexToColIndex(i);
        Column const& column = dataMapper.getColumn(c);
        if (column.type != pathColumnType || !column.graphModelId || *column.graphModelId != graphModel.id
            || column.edges.empty())
            continue;
        if (containForbiddenCycle(getVertices(graphModel, column.edges), cycles))
            removedCols.push_back(c);
    }
}
}  // namespace zerbin
