#pragma once

#include "bnp/DataMapper.hpp"
#include "model/GraphModel.hpp"
#include "model/Variable.hpp"

#include <vector>

namespace zerbin
{
/// True when LP column lpColumn need not take an integral value: a continuous master variable, a
/// path of a continuous graph model, or an artificial column. The master's integrality test and the
/// brancher's count of fractional columns both ask this, so they never disagree.
[[nodiscard]] bool isContinuousLpColumn(DataMapper const& mapper, int lpColumn,
                                        std::vector<model::Variable::Domain> const& domains,
                                        std::vector<model::GraphModel> const& graphModels);
}  // namespace zerbin
