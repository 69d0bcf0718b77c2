// Master's look for paths that pricing hides. The pricer returns only the paths of least reduced
// cost (at most Pricer_MaxNumVars of them, and each pricing solver only its best ones), so columns
// that the LP holds already can crowd out every path the LP lacks. Two cases remain once the
// regular call brings nothing new: paths of other graph models cut off by the selection, found by
// pricing every graph model alone; and the paths behind a column at its upper bound that keeps a
// negative reduced cost (a Binary path, used at most once, or a column whose LP bounds were set
// for a branch or a dive step), found by asking the target's pricer for its best walks outside the
// LP's columns. Walks are taken by their edges, so a walk that repeats a vertex is searched like
// any other, on every graph type.
#include "bnp/Master.hpp"

#include "bnp/MasterDetail.hpp"
#include "model/Tolerances.hpp"
#include "pricing/RcsppInterface.hpp"

#include <algorithm>
#include <optional>
#include <utility>

namespace zerbin
{
namespace master_detail
{
/// Prices one graph model at a time on the loop's duals: a copy of the rows behind the duals.
class IsolatedPricing
{
public:
    /// Duals of the rows of dataMapper's pool; phaseOne leaves edge costs out as the loop does.
    IsolatedPricing(Logger& logger, concurrency::ThreadPool& pool, Pricer& pricer, DataMapper const& dataMapper,
                    bool phaseOne, std::vector<Pricer::RowDual> const& duals)
        : pricer(pricer), phaseOne(phaseOne), rows(logger, pool)
    {
        rowDuals.reserve(duals.size());
        for (auto const& [rowIndex, dual] : duals)
        {
            rowDuals.push_back({static_cast<unsigned>(rows.records.size()), dual});
            rows.records.push_back(dataMapper.getRow(rowIndex));
        }
    }

    /// The graph model's paths, least reduced cost first.
    std::vector<PricingPath> price(model::GraphModel& graphModel)
    {
        setUp(graphModel);
        graphModel.pricer->solve();
        return sortedPaths(graphModel);
    }

    /// The graph model's walks to the target outside `excluded`, least reduced cost first; nothing
    /// when its pricer has no such search.
    std::optional<std::vector<PricingPath>> priceExcluding(model::GraphModel& graphModel,
                                                           std::vector<std::vector<unsigned>> const& excluded,
                                                           std::uint64_t targetIndex)
    {
        setUp(graphModel);
        if (!graphModel.pricer->solveExcluding(excluded, static_cast<std::size_t>(targetIndex)))
            return std::nullopt;
        return sortedPaths(graphModel);
    }

private:
    void setUp(model::GraphModel& graphModel)
    {
        graphModel.pricer->getPaths().clear();
        if (graphModel.graphSupport)
            graphModel.graphSupport->limits = pricer.limits();
        pricer.updateCost(graphModel, rowDuals, rows, phaseOne, true);
        graphModel.pricer->clearGraphSupport();
    }

    static std::vector<PricingPath> sortedPaths(model::GraphModel const& graphModel)
    {
        std::vector<PricingPath> paths = graphModel.pricer->getPaths();
        std::stable_sort(paths.begin(), paths.end(),
                         [](PricingPath const& a, PricingPath const& b) { return a.reducedCost < b.reducedCost; });
        return paths;
    }

    Pricer& pricer;
    bool phaseOne;
    DataMapper::RowPool rows;
    std::vector<Pricer::RowDual> rowDuals;
};
}  // namespace master_detail

using namespace master_detail;

void Master::findHiddenColumns(std::vector<Pricer::RowDual> const& duals, std::vector<unsigned>& result)
{
    IsolatedPricing isolated(logger, pool, pricer, dataMapper, phaseI.costsOff(), duals);
    for (model::GraphModel& graphModel : graphModels)
    {
        if (graphModel.pricer == nullptr || graphModel.graph == nullptr)
            continue;
        std::vector<unsigned> pricedInLp;
        for (PricingPath const& path : isolated.price(graphModel))
            admitPath(graphModel.id, path, result, pricedInLp);
        if (!result.empty() || boundsWidened)
            return;
        for (auto const& [graphModelId, targetIndex] : targetsBehindBounds(pricedInLp))
            if (auto const column = searchPastBoundedColumns(isolated, graphModelId, targetIndex))
                result.push_back(*column);
        if (!result.empty())
            return;
    }
}

std::vector<std::pair<model::GraphModelId, std::uint64_t> > Master::targetsBehindBounds(
    std::vector<unsigned> const& pricedInLp)
{
    std::vector<std::pair<model::GraphModelId, std::uint64_t> > targets;
    auto const& x = lp.getColSol();
    auto const valueOf = [&x, this](unsigned c) {
        auto const i = static_cast<std::size_t>(dataMapper.colIndexToLpColIndex(c));
        return i < x.size() ? x[i] : 0.0;
    };
    // Only the first (least reduced cost) priced column of each target counts: the target's best path.
    std::vector<std::pair<model::GraphModelId, std::uint64_t> > seen;
    for (unsigned const c : pricedInLp)
    {
        Column const& column = dataMapper.getColumn(c);
        auto const target = std::make_pair(*column.graphModelId, *column.targetIndex);
        model::GraphModel const& graphModel = getGraphModel(target.first);
        if (std::find(seen.begin(), seen.end(), target) != seen.end())
            continue;
        seen.push_back(target);
        if (!atUpperPricedNegative(dataMapper.colIndexToLpColIndex(c)))
            continue;
        // In phase II a target whose convexity row this one column fills alone is proven: moving
        // the column's reduced cost into that row's dual leaves no path of the target negative,
        // since the column's path is the target's best, and keeps every other column of the
        // target (all at 0) dual feasible.
        double used = 0.0;
        bool alone = true;
        forEachLpColumn([&](unsigned other, Column const& record) {
            if (record.type != pathColumnType || record.graphModelId != column.graphModelId
                || record.targetIndex != column.targetIndex)
                return;
            double const value = valueOf(other);
            used += value;
            alone = alone && (other == c || value <= tolerance::zero);
        });
        if (!phaseI.active() && alone && used >= graphModel.ub[static_cast<std::size_t>(target.second)] - tolerance::zero)
            continue;
        targets.push_back(target);
    }
    return targets;
}

std::vector<std::vector<unsigned> > Master::lpWalks(model::GraphModelId graphModelId, std::uint64_t targetIndex)
{
    std::vector<std::vector<unsigned> > walks;
    forEachLpColumn([&](unsigned, Column const& column) {
        if (column.type == pathColumnType && column.graphModelId == graphModelId && column.targetIndex == targetIndex)
            walks.push_back(pricingEdges(column));
    });
    return walks;
}

std::optional<unsigned> Master::searchPastBoundedColumns(IsolatedPricing& isolated, model::GraphModelId graphModelId,
                                                       std::uint64_t targetIndex)
{
    model::GraphModel& graphModel = getGraphModel(graphModelId);

    // The walks of the target that the LP holds; the best walk outside them, if the LP prices it
    // negative, is the column to add. Each walk is taken by its edges, so a walk that repeats a
    // vertex is searched like any other.
    auto const outside = isolated.priceExcluding(graphModel, lpWalks(graphModelId, targetIndex), targetIndex);
    if (!outside)
        return std::nullopt;
    for (PricingPath const& path : *outside)
    {
        if (path.targetIndex != targetIndex)
            continue;
        std::vector<unsigned> found;
        std::vector<unsigned> unused;
        admitPath(graphModelId, path, found, unused);
        if (!found.empty())
            return found.front();
    }
    return std::nullopt;
}
}  // namespace zerbin

namespace zerbin
{
// Every path a pricer returns passed its acceptance (pricing_detail::acceptsPath): column
// generation would take each one.
bool Master::noWalkPricesNegative(lp::LpInterface const& solved, std::vector<Pricer::RowDual> const& duals)
{
    IsolatedPricing isolated(logger, pool, pricer, dataMapper, false, duals);
    auto const& x = solved.getColSol();
    for (model::GraphModel& graphModel : graphModels)
    {
        if (graphModel.pricer == nullptr || graphModel.graph == nullptr)
            continue;
        std::vector<std::uint64_t> behindBounds;
        for (PricingPath const& path : isolated.price(graphModel))
        {
            // A column at its upper bound may keep a negative reduced cost (the LP's value counts
            // it there); the walks of its target outside the LP are searched past it below.
            auto const known = dataMapper.findPathColumn(graphModel.id, path.targetIndex, path.edges);
            if (!known || !dataMapper.colIndexToLpColIndexExists(*known))
                return false;
            int const lpColumn = dataMapper.colIndexToLpColIndex(*known);
            auto const i = static_cast<std::size_t>(lpColumn);
            if (i >= x.size() || x[i] < solved.getColUpper(lpColumn) - tolerance::zero)
                return false;
            if (std::find(behindBounds.begin(), behindBounds.end(), path.targetIndex) == behindBounds.end())
                behindBounds.push_back(path.targetIndex);
        }
        for (std::uint64_t const target : behindBounds)
        {
            auto const outside = isolated.priceExcluding(graphModel, lpWalks(graphModel.id, target), target);
            if (!outside)
                return false;
            for (PricingPath const& path : *outside)
                if (path.targetIndex == target)
                    return false;
        }
    }
    return true;
}
}  // namespace zerbin
