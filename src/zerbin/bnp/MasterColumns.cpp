// Master's columns: retirement of idle columns (ageing), new path columns from pricing, and the LP
// solution read back as paths, variables and flows, from which integral solutions are stored.
#include "bnp/Master.hpp"

#include "bnp/Ageing.hpp"
#include "bnp/ColumnDomain.hpp"
#include "bnp/MasterDetail.hpp"
#include "bnp/SolutionCheck.hpp"
#include "graph/GraphInterface.hpp"
#include "model/Tolerances.hpp"
#include "pricing/PricingLimits.hpp"
#include "pricing/RcsppInterface.hpp"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <unordered_set>
#include <utility>

namespace zerbin
{
using namespace master_detail;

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
    phaseI.followDeletion(columnMask);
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

void Master::registerColUsage()
{
    // A column with a nonzero value is in use even when it is not basic: a path column at its upper
    // bound (phase I, where the artificials let it pass its convexity row) has a negative reduced
    // cost, so retiring it would change the LP's solution and pricing would return it at once,
    // retiring and re-adding it in every iteration.
    auto const& x = lp.getColSol();
    int const numValues = std::min(lp.getNumCols(), static_cast<int>(x.size()));
    for (int i = 0; i < numValues; ++i)
        if (!isArtificial(i) && !(std::abs(x[static_cast<std::size_t>(i)]) <= tolerance::zero))
            dataMapper.getColumn(dataMapper.lpColIndexToColIndex(i)).lastUsed = iteration;
    // An LP whose matrix has no entry has no basis (the LP layer answers no basic column).
    for (int const lpColumn : lp.getBasicVariables())
        if (!isArtificial(lpColumn))
            dataMapper.getColumn(dataMapper.lpColIndexToColIndex(lpColumn)).lastUsed = iteration;
}

std::vector<unsigned> Master::findUnusedColsToRemove()
{
    std::vector<unsigned> result;
    forEachLpColumn([&](unsigned c, Column const& column) {
        if (column.type == pathColumnType && isIdle(column.lastUsed, settings.Master_MinColInactity, iteration))
            result.push_back(c);
    });
    return result;
}

// ---------------------------------------------------------------------------------------------
// Path columns and LP solutions

std::vector<unsigned> Master::generateColumns(std::vector<Pricer::RowDual> const& duals)
{
    std::vector<unsigned> result;
    pricingStalled = false;
    boundsWidened = false;
    if (graphModels.empty())
        return result;
    auto const paths = pricer.solve(duals, dataMapper.getRowPool(), Pricer::HeuristicLevel::Exact, phaseI.costsOff());
    result.reserve(paths.size());
    std::vector<unsigned> pricedInLp;
    for (auto const& found : paths)
        admitPath(found.graphModelId, *found.path, result, pricedInLp);
    // Every path returned is in the LP already or priced non-negative by it. The pricer's choice
    // of paths may hide others that the LP lacks: look for them before calling the LP converged.
    // A round with a narrowed margin only settles the node's bound: what it finds, the LP takes.
    bool const narrowed = pricer.narrowed();
    if (!paths.empty() && result.empty() && !boundsWidened && !narrowed)
        findHiddenColumns(duals, result);
    // The search behind columns at their upper bound that keep a negative reduced cost is exact, so
    // ending there is convergence. The loop stalls only where pricing and the LP disagree: a path
    // that the LP prices non-negative, or holds away from such a bound.
    bool const onlyBehindBounds
        = pricedInLp.size() == paths.size() && std::all_of(pricedInLp.begin(), pricedInLp.end(), [this](unsigned c) {
              return atUpperPricedNegative(dataMapper.colIndexToLpColIndex(c));
          });
    pricingStalled = !paths.empty() && result.empty() && !boundsWidened && !onlyBehindBounds && !narrowed;
    return result;
}

void Master::admitPath(model::GraphModelId graphModelId, PricingPath const& path, std::vector<unsigned>& result,
                       std::vector<unsigned>& pricedInLp)
{
    // A path's column takes time in the path's length, and pricing may return many long paths.
    if (deadline.reached())
        throw DeadlineReached();
    model::GraphModel& graphModel = getGraphModel(graphModelId);
    auto const t = static_cast<std::size_t>(path.targetIndex);
    if (t >= graphModel.obj.size() || t >= graphModel.ub.size())
        throw std::logic_error("Path to a target the graph model does not have");
    // The pool keeps one column per path: a column once retired comes back instead of a copy, and
    // a column in the LP is not added again (a Binary path may be used once, and copies of any
    // path would let column generation repeat itself).
    if (auto const known = dataMapper.findPathColumn(graphModelId, path.targetIndex, path.edges))
    {
        Column const& column = dataMapper.getColumn(*known);
        if (column.inLp)
        {
            if (widenAtUpperBound(*known))
                boundsWidened = true;
            else
                pricedInLp.push_back(*known);
        }
        else if (std::find(result.begin(), result.end(), *known) == result.end()
                 && lpReducedCost(column) < -pricer.admissionMargin(graphModel, tolerance::zero))
            result.push_back(*known);
        return;
    }
    Column column = makePathColumn(graphModel, graphModelId, path.targetIndex, path.edges);
    // A path that the LP prices non-negative (the pricer works on rounded duals) adds nothing; while
    // pricing's margin is narrowed, the LP takes a path by that margin.
    if (!(lpReducedCost(column) < -pricer.admissionMargin(graphModel, tolerance::zero)))
        return;
    auto& records = dataMapper.getColumnPool().records;
    records.push_back(std::move(column));
    result.push_back(static_cast<unsigned>(records.size() - 1));
}

double Master::lpReducedCost(Column const& column)
{
    std::vector<int> indices;
    std::vector<double> values;
    int nonzeros = 0;
    lpBuilder.addPathCol(column, indices, values, nonzeros);
    auto const* proof = phaseI.proofInUse();
    auto const& y = proof != nullptr ? *proof : lp.getDualSol();
    double reduced = phaseI.costsOff() ? 0.0 : column.cost;
    for (std::size_t k = 0; k < indices.size(); ++k)
    {
        auto const row = static_cast<std::size_t>(indices[k]);
        if (row < y.size())
            reduced -= y[row] * values[k];
    }
    return reduced;
}

bool Master::refusesColumns(std::vector<unsigned> const& columnIndices)
{
    // Measured on the LP's own duals, as the LP solver would price the columns.
    auto const& x = lp.getColSol();
    auto const& y = lp.getDualSol();
    double const least = -tolerance::zero * std::max(1.0, std::abs(lp.getObjectiveValue()));
    for (unsigned const c : columnIndices)
    {
        Column const& column = dataMapper.getColumn(c);
        int const lpColumn = column.inLp ? dataMapper.colIndexToLpColIndex(c) : -1;
        if (column.type != pathColumnType || lpColumn < 0 || static_cast<std::size_t>(lpColumn) >= x.size()
            || x[static_cast<std::size_t>(lpColumn)] > lp.getColLower(lpColumn))
            continue;
        std::vector<int> indices;
        std::vector<double> values;
        int nonzeros = 0;
        lpBuilder.addPathCol(column, indices, values, nonzeros);
        double reduced = phaseI.costsOff() ? 0.0 : column.cost;
        for (std::size_t k = 0; k < indices.size(); ++k)
            if (static_cast<std::size_t>(indices[k]) < y.size())
                reduced -= y[static_cast<std::size_t>(indices[k])] * values[k];
        if (reduced < least)
            return true;
    }
    return false;
}

bool Master::atUpperPricedNegative(int lpColumn) const
{
    auto const i = static_cast<std::size_t>(lpColumn);
    auto const& x = lp.getColSol();
    auto const& reduced = lp.getReducedSol();
    return i < x.size() && i < reduced.size() && x[i] >= lp.getColUpper(lpColumn) - tolerance::zero
           && reduced[i] < -tolerance::zero;
}

bool Master::widenAtUpperBound(unsigned columnIndex)
{
    Column& column = dataMapper.getColumn(columnIndex);
    if (getGraphModel(*column.graphModelId).domain == model::Variable::Domain::Binary)
        return false;
    int const lpColumn = dataMapper.colIndexToLpColIndex(columnIndex);
    double const infinity = lp.getInfinity();
    double const upper = lp.getColUpper(lpColumn);
    // A bound that branching or the dive put on the column is theirs to keep.
    if (upper >= infinity || upper != column.upper || !atUpperPricedNegative(lpColumn))
        return false;
    column.upper = infinity;
    lp.setColBounds(lpColumn, lp.getColLower(lpColumn), infinity);
    return true;
}

void Master::storeSolution()
{
    if (!lastSolveOptimal || !isFeasibleSolution())
        return;
    // Integral only within the integrality tolerance, with rows that rounding breaks even with the
    // continuous values re-optimised: branching decides instead (it branches on what breaks the row).
    SolutionCheck check(dataMapper, domains, graphModels, graphData);
    check.listWithin(settings.MIPGap, settings.MIPGapAbs);
    std::optional<Solution> solution = check.solution(check.lpValues(lp), nullptr, &lp);
    if (!solution)
        return;
    // The cost of the solution kept (an equal one stored before stands for this one), so that the
    // upper bound is always the cost of a stored solution (BranchNode::settleByIntegralSolution).
    globalUpperBound.update(solutions.emplace(std::move(*solution)).cost);
}

bool Master::isFeasibleSolution()
{
    return !phaseI.active() && isIntegral(lp);
}

bool Master::isIntegral(lp::LpInterface const& solved)
{
    auto const& x = solved.getColSol();
    int const numCols = std::min(solved.getNumCols(), static_cast<int>(x.size()));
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
    return isContinuousLpColumn(dataMapper, lpColumn, domains, graphModels);
}

void Master::storeLpSolution()
{
    SolutionCheck const check(dataMapper, domains, graphModels, graphData);
    lpPoint = check.point(check.lpValues(lp));
}

void Master::storePathContribution(Column const& column, double value)
{
    lpPoint.addPath(column, value);
}

model::GraphModel& Master::getGraphModel(model::GraphModelId id)
{
    return graphModels[static_cast<std::size_t>(id)];
}

}  // namespace zerbin
