// Master: a Binary subproblem without a finite bound whose walks can go round a cycle as often as
// they like, each round a new column that keeps every row and lowers the cost. No single LP of
// column generation is unbounded then (every walk column is bounded by 1), yet the master is.
#include "bnp/Master.hpp"

#include "bnp/MasterDetail.hpp"
#include "model/PathIncidence.hpp"
#include "model/Tolerances.hpp"

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

namespace zerbin
{
using namespace master_detail;

namespace
{
/// Whether adding any amount of a column with this coefficient in the row keeps the row: a
/// positive coefficient needs no upper bound, a negative one no lower bound (so an equality row
/// keeps only a zero coefficient).
bool keepsRow(Row const& row, double coefficient)
{
    if (coefficient > 0.0)
        return !(row.upper < tolerance::lpInfinite);
    if (coefficient < 0.0)
        return !(row.lower > -tolerance::lpInfinite);
    return coefficient == 0.0;  // NaN keeps nothing
}

/// The rows that bound the master at this node: those in the LP (model rows and this node's
/// branching rows) and every lazy row, whether the LP holds it yet or not.
std::vector<Row const*> boundingRows(DataMapper& dataMapper)
{
    std::vector<Row const*> rows;
    for (Row const& row : dataMapper.getRowPool().records)
        if (row.inLp || row.type == lazyRowType)
            rows.push_back(&row);
    return rows;
}

/// Whether going round the closed part edges[begin, end) of the walk once more keeps every row:
/// its coefficient in each row (vertex and edge terms; subproblem terms count once per walk, not
/// per round) is one that keepsRow accepts.
bool roundKeepsRows(std::vector<Row const*> const& rows, GraphInterface const& graph,
                    std::vector<model::EdgeId> const& edges, std::size_t begin, std::size_t end)
{
    std::vector<model::EdgeId> const part(edges.begin() + static_cast<std::ptrdiff_t>(begin),
                                          edges.begin() + static_cast<std::ptrdiff_t>(end));
    model::PathIncidence const incidence(graph, part);
    auto const graphId = incidence.graphId();
    if (!graphId)
        return true;
    for (Row const* row : rows)
        if (model::LinearGraphExpr const* terms = row->getGraphExpr(*graphId); terms != nullptr)
            if (!keepsRow(*row, model::rowTermsValue(*terms, incidence)))
                return false;
    return true;
}
}  // namespace

bool Master::isEndlessWalk(Column const& column, std::vector<Row const*> const& rows)
{
    if (column.type != pathColumnType || !column.graphModelId || column.edges.size() < 3)
        return false;
    model::GraphModel& graphModel = getGraphModel(*column.graphModelId);
    if (graphModel.domain != model::Variable::Domain::Binary || graphModel.graph == nullptr || !graphModel.pricer)
        return false;
    // The walk lowers the cost, and more of it keeps every row: a subproblem bound (its
    // convexity row) or a row on the walk's vertices and edges limits the number of walks.
    if (!(column.cost < -tolerance::zero))
        return false;
    // A finite bound of the walk's target limits the walks through its convexity row; known
    // without a pass over the rows.
    if (column.targetIndex && *column.targetIndex < graphModel.ub.size()
        && graphModel.ub[*column.targetIndex] < tolerance::lpInfinite)
        return false;
    for (Row const* row : rows)
    {
        double coefficient = 0.0;
        if (LpBuilder::pathCoefficient(*row, column, coefficient) && !keepsRow(*row, coefficient))
            return false;
    }
    // Each closed part between two consecutive visits of a vertex: a round of it more makes a
    // distinct walk of the same coefficients in the rows (or ones that keep them too), of no
    // greater cost, and as acceptable to the resource rules.
    GraphInterface const& graph = *graphModel.graph;
    std::vector<unsigned> edges;
    edges.reserve(column.edges.size());
    for (model::EdgeId const e : column.edges)
        edges.push_back(static_cast<unsigned>(e));
    std::unordered_map<std::uint32_t, std::size_t> lastVisit;
    for (std::size_t j = 0; j < column.edges.size(); ++j)
    {
        auto const v = static_cast<std::uint32_t>(graph.getFromVertex(column.edges[j]));
        auto const [it, first] = lastVisit.try_emplace(v, j);
        if (first)
            continue;
        std::size_t const i = it->second;
        it->second = j;
        std::vector<unsigned> const part(edges.begin() + static_cast<std::ptrdiff_t>(i),
                                         edges.begin() + static_cast<std::ptrdiff_t>(j));
        if (graphModel.pricer->calculateOriginalCost(part) <= 0.0 && graphModel.pricer->repeatsFreely(edges, i, j)
            && roundKeepsRows(rows, graph, column.edges, i, j))
            return true;
    }
    return false;
}

bool Master::hasEndlessWalks(std::vector<unsigned> const& columnIndices)
{
    std::vector<Row const*> rows;
    for (unsigned const c : columnIndices)
    {
        Column const& column = dataMapper.getColumn(c);
        if (column.type != pathColumnType || getGraphModel(*column.graphModelId).domain != model::Variable::Domain::Binary)
            continue;
        if (rows.empty())
            rows = boundingRows(dataMapper);
        if (isEndlessWalk(column, rows))
        {
            logger.info("Master: walks of a Binary subproblem without a finite bound can go round a cycle that "
                        "costs nothing, consumes no resource and meets no row without end, each round a new "
                        "column of negative cost");
            return true;
        }
    }
    return false;
}

Master::LpState Master::afterEndlessWalks(Timer& timer)
{
    // The walks keep every lazy row too; the LP point they extend must keep them as well, so all of
    // them enter the LP first, as for an unbounded LP.
    std::vector<unsigned> const missing = lazyRowsOutsideLp();
    if (missing.empty())
        return LpState::Unbounded;
    if (!lpBuilder.addRows(missing, iteration))
        return LpState::Infeasible;  // the time is up with rows still out: no verdict, the loop ends
    if (solveLp(&timer, Timer::Type::LP2) || lp.getStatus() == lp::LpInterface::Status::Unbounded)
        return LpState::Unbounded;
    LpState const state = enterPhaseI(timer, true);
    return state == LpState::Optimal ? LpState::Unbounded : state;
}
}  // namespace zerbin
