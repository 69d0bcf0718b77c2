#pragma once

#include "bnp/DataMapper.hpp"
#include "model/GraphModel.hpp"
#include "model/Variable.hpp"

#include <cstdint>
#include <vector>

namespace zerbin
{
/// True when LP column lpColumn need not take an integral value: a continuous master variable, a
/// path of a continuous graph model, or an artificial column. The master's integrality test and the
/// brancher's count of fractional columns both ask this, so they never disagree.
[[nodiscard]] bool isContinuousLpColumn(DataMapper const& mapper, int lpColumn,
                                        std::vector<model::Variable::Domain> const& domains,
                                        std::vector<model::GraphModel> const& graphModels);

/// A new path column of a graph model for a path to its target targetIndex (edges: inner ids from
/// the source): its cost is the path's cost plus the target's objective coefficient. A Binary path
/// is used at most once (upper bound 1); any other path's upper bound lets phase I see a column pass
/// its convexity row. Priced paths and the walks that settle a node get the same record.
[[nodiscard]] Column makePathColumn(model::GraphModel const& graphModel, model::GraphModelId graphModelId,
                                    std::uint64_t targetIndex, std::vector<unsigned> const& edges);
}  // namespace zerbin
