/*
 * Decides whether an LP column must be integral, and builds the pool record for a newly found path
 * of a graph model.
 */
#include "bnp/ColumnDomain.hpp"

#include "pricing/RcsppInterface.hpp"

namespace zerbin
{
bool isContinuousLpColumn(DataMapper const& mapper, int lpColumn, std::vector<model::Variable::Domain> const& domains,
                          std::vector<model::GraphModel> const& graphModels)
{
    // Both lookups throw std::out_of_range when the LP column or the pool column has no record.
    unsigned const columnIndex = mapper.lpColIndexToColIndex(lpColumn);
    Column const& column = mapper.getColumn(columnIndex);
    if (column.type == Column::Type::Variable)
        return domains[static_cast<std::size_t>(mapper.colIndexToVarId(columnIndex))]
               == model::Variable::Domain::Continuous;
    if (column.type == Column::Type::Path)
        return graphModels[static_cast<std::size_t>(*column.graphModelId)].domain == model::Variable::Domain::Continuous;
    // A record of neither type counts as continuous.
    return true;
}

Column makePathColumn(model::GraphModel const& graphModel, model::GraphModelId graphModelId,
                      std::uint64_t targetIndex, std::vector<unsigned> const& edges)
{
    auto const t = static_cast<std::size_t>(targetIndex);
    // The pricer recomputes the path's cost from its edges, and the target's objective coefficient
    // is added to it.
    double const cost = graphModel.pricer->calculateOriginalCost(edges) + graphModel.obj[t];
    // Example: with ub[t] = 3, a non-Binary path gets an upper bound of 4.
    double const upper = graphModel.domain == model::Variable::Domain::Binary ? 1.0 : 1.0 + graphModel.ub[t];
    // The record starts outside the LP (inLp false). A null graph leaves it without incidence.
    Column column(Column::Type::Path, cost, 0.0, upper, graphModelId, targetIndex, edges, graphModel.graph, false);
    column.continuous = graphModel.domain == model::Variable::Domain::Continuous;
    return column;
}
}  // namespace zerbin
