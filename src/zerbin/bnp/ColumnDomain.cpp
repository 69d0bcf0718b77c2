#include "bnp/ColumnDomain.hpp"

namespace zerbin
{
bool isContinuousLpColumn(DataMapper const& mapper, int lpColumn, std::vector<model::Variable::Domain> const& domains,
                          std::vector<model::GraphModel> const& graphModels)
{
    unsigned const columnIndex = mapper.lpColIndexToColIndex(lpColumn);
    Column const& column = mapper.getColumn(columnIndex);
    if (column.type == Column::Type::Variable)
        return domains[static_cast<std::size_t>(mapper.colIndexToVarId(columnIndex))]
               == model::Variable::Domain::Continuous;
    if (column.type == Column::Type::Path)
        return graphModels[static_cast<std::size_t>(*column.graphModelId)].domain == model::Variable::Domain::Continuous;
    return true;
}
}  // namespace zerbin
