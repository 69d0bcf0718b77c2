// Master's look for paths that pricing hides. The pricer returns only the paths of least reduced
// cost (at most Pricer_MaxNumVars of them, and each pricing solver only its best ones), so columns
// that the LP holds already can crowd out every path the LP lacks. Two cases remain once the
// regular call brings nothing new: paths of other graph models cut off by the selection, found by
// pricing every graph model alone; and the paths behind a column at its upper bound that keeps a
// negative reduced cost (a Binary path, used at most once, or a column whose LP bounds were set
// for a branch or a dive step), found by partitioning the paths of its target as in Lawler's
// k-best method (E. L. Lawler, "A procedure for computing the K best solutions to discrete
// optimization problems and its application to the shortest path problem", Management Science
// 18(7), 1972). A cell of the partition fixes a prefix of edges from the source and forbids some
// next edges, both imposed on the pricer by surcharges on edges. Such a surcharge holds at every
// visit of a vertex, so the partition covers the simple paths only: it serves the resource-free
// pricer, whose paths are simple. A pricer of a graph with resources, whose walks may repeat
// vertices, is asked instead for the best walks of the target outside the LP's columns.
#include "bnp/Master.hpp"

#include "bnp/MasterDetail.hpp"
#include "graph/GraphInterface.hpp"
#include "model/Tolerances.hpp"
#include "pricing/RcsppInterface.hpp"

#include <algorithm>
#include <optional>
#include <utility>

namespace zerbin
{
namespace master_detail
{
/// Prices one graph model at a time on the loop's duals, optionally with a surcharge on some
/// edges: a copy of the rows behind the duals and one more row whose dual carries the surcharge.
class IsolatedPricing
{
public:
    /// Duals of the rows of dataMapper's pool; phaseOne leaves edge costs out as the loop does.
    IsolatedPricing(Logger& logger, concurrency::ThreadPool& pool, Pricer& pricer, DataMapper const& dataMapper,
                    double infinity, bool phaseOne, std::vector<Pricer::RowDual> const& duals)
        : pricer(pricer), phaseOne(phaseOne), rows(logger, pool)
    {
        rowDuals.reserve(duals.size() + 1);
        for (auto const& [rowIndex, dual] : duals)
        {
            rowDuals.push_back({static_cast<unsigned>(rows.records.size()), dual});
            rows.records.push_back(dataMapper.getRow(rowIndex));
        }
        numDuals = rowDuals.size();
        surchargeRow = static_cast<unsigned>(rows.records.size());
        rows.records.emplace_back(Row::Type::Model, -infinity, infinity, Row::GraphExprs{}, false);
    }

    /// The graph model's paths, least reduced cost first.
    std::vector<PricingPath> price(model::GraphModel& graphModel, std::vector<unsigned> const& surcharged = {},
                                   double surcharge = 0.0)
    {
        setUp(graphModel, surcharged, surcharge);
        graphModel.pricer->solve();
        return sortedPaths(graphModel);
    }

    /// The graph model's walks to the target outside `excluded`, least reduced cost first; nothing
    /// when its pricer has no such search.
    std::optional<std::vector<PricingPath>> priceExcluding(model::GraphModel& graphModel,
                                                           std::vector<std::vector<unsigned>> const& excluded,
                                                           std::uint64_t targetIndex)
    {
        setUp(graphModel, {}, 0.0);
        if (!graphModel.pricer->solveExcluding(excluded, static_cast<std::size_t>(targetIndex)))
            return std::nullopt;
        return sortedPaths(graphModel);
    }

private:
    void setUp(model::GraphModel& graphModel, std::vector<unsigned> const& surcharged, double surcharge)
    {
        auto& terms = rows.records[surchargeRow].graphExprs[graphModel.graph->graphId].edgeTerms;
        terms.clear();
        for (unsigned const e : surcharged)
            terms.emplace_back(1.0, model::EdgeId(e));
        rowDuals.resize(numDuals);
        if (!surcharged.empty())
            rowDuals.push_back({surchargeRow, -surcharge});

        graphModel.pricer->getPaths().clear();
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
    std::size_t numDuals = 0;
    unsigned surchargeRow = 0;
};
}  // namespace master_detail

using namespace master_detail;

namespace
{
/// The paths of one target that start with `prefix` and whose next edge is not in `forbidden`,
/// with the least reduced cost among them that the pricer found.
struct Cell
{
    std::vector<unsigned> prefix;
    std::vector<unsigned> forbidden;
    PricingPath best;
};

bool inCell(std::vector<unsigned> const& path, std::vector<unsigned> const& prefix,
            std::vector<unsigned> const& forbidden)
{
    if (path.size() <= prefix.size() || !std::equal(prefix.begin(), prefix.end(), path.begin()))
        return false;
    return std::find(forbidden.begin(), forbidden.end(), path[prefix.size()]) == forbidden.end();
}
}  // namespace

void Master::findHiddenColumns(std::vector<Pricer::RowDual> const& duals, std::vector<unsigned>& result)
{
    IsolatedPricing isolated(logger, pool, pricer, dataMapper, lp.getInfinity(), phaseOne, duals);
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
        if (!phaseOne && alone && used >= graphModel.ub[static_cast<std::size_t>(target.second)] - tolerance::zero)
            continue;
        targets.push_back(target);
    }
    return targets;
}

std::optional<unsigned> Master::searchPastBoundedColumns(IsolatedPricing& isolated, model::GraphModelId graphModelId,
                                                       std::uint64_t targetIndex)
{
    model::GraphModel& graphModel = getGraphModel(graphModelId);
    GraphInterface const& graph = *graphModel.graph;

    // The walks of the target that the LP holds; the best walk outside them, if the LP prices it
    // negative, is the column to add. Each walk is taken by its edges, so a walk that repeats a
    // vertex is searched like any other.
    std::vector<std::vector<unsigned> > inLp;
    forEachLpColumn([&](unsigned, Column const& column) {
        if (column.type != pathColumnType || column.graphModelId != graphModelId || column.targetIndex != targetIndex)
            return;
        std::vector<unsigned>& walk = inLp.emplace_back(column.edges.size());
        for (std::size_t k = 0; k < column.edges.size(); ++k)
            walk[k] = static_cast<unsigned>(column.edges[k]);
    });
    if (auto const outside = isolated.priceExcluding(graphModel, inLp, targetIndex))
    {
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

    double surcharge = 0.0;

    auto price = [&](Cell& cell) {
        std::vector<unsigned> surcharged(cell.forbidden);
        for (std::size_t k = 0; k < cell.prefix.size(); ++k)
        {
            auto const tail = graph.getFromVertex(model::EdgeId(cell.prefix[k]));
            for (std::size_t e = 0; e < graph.num_edges(); ++e)
                if (e != cell.prefix[k] && graph.getFromVertex(model::EdgeId(static_cast<unsigned>(e))) == tail)
                    surcharged.push_back(static_cast<unsigned>(e));
        }
        for (PricingPath& path : isolated.price(graphModel, surcharged, surcharge))
            if (path.targetIndex == targetIndex && inCell(path.edges, cell.prefix, cell.forbidden))
            {
                cell.best = std::move(path);
                return true;
            }
        return false;
    };

    Cell first;
    if (!price(first))
        return std::nullopt;
    // A surcharge above the least reduced cost of the target keeps every path through a
    // surcharged edge non-negative, so the pricer does not return it.
    surcharge = -static_cast<double>(first.best.reducedCost) / GraphInterface::scaleFactor + 1.0;

    // Cells by least reduced cost, then by creation, so that the search runs the same every time.
    // Every path of the target lies in one cell; a path in the LP is taken out of its cell by
    // splitting the cell, so the search ends after at most one split per LP column of the target.
    std::vector<std::pair<std::size_t, Cell> > open;
    std::size_t created = 0;
    open.emplace_back(created++, std::move(first));
    auto const before = [](auto const& a, auto const& b) {
        return a.second.best.reducedCost != b.second.best.reducedCost
                   ? a.second.best.reducedCost < b.second.best.reducedCost
                   : a.first < b.first;
    };
    while (!open.empty())
    {
        auto const next = std::min_element(open.begin(), open.end(), before);
        Cell cell = std::move(next->second);
        open.erase(next);
        std::vector<unsigned> const& path = cell.best.edges;

        auto const known = dataMapper.findPathColumn(graphModelId, targetIndex, path);
        if (!known || !dataMapper.getColumn(*known).inLp)
        {
            std::vector<unsigned> found;
            std::vector<unsigned> unused;
            admitPath(graphModelId, cell.best, found, unused);
            if (!found.empty())
                return found.front();
            continue;  // the LP prices the cell's best path non-negative: nothing to gain here
        }
        // The cell's best path is in the LP: split the rest of the cell by where a path first
        // leaves it.
        for (std::size_t k = cell.prefix.size(); k < path.size(); ++k)
        {
            Cell part;
            part.prefix.assign(path.begin(), path.begin() + static_cast<std::ptrdiff_t>(k));
            if (k == cell.prefix.size())
                part.forbidden = cell.forbidden;
            part.forbidden.push_back(path[k]);
            if (price(part))
                open.emplace_back(created++, std::move(part));
        }
    }
    return std::nullopt;
}
}  // namespace zerbin
