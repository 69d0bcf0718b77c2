#pragma once

#include "model/IModel.hpp"

#include <vector>

namespace zerbin::model
{
/// The factor s by which each master variable enters the LP as x = s * x'. The LP judges bounds
/// and rows with an absolute feasibility tolerance; for a continuous variable whose domain is tiny
/// or whose coefficients are huge, that tolerance would span its whole range once its rows are
/// divided by their largest coefficient, and the LP could set it anywhere. Such a column gets a
/// power of two (so scaling is exact) near the geometric mean of its largest finite bound magnitude
/// and the inverse of its largest coefficient magnitude, which brings both near 1. Integer and
/// binary variables keep s = 1, since branching sets their bounds in the user's terms, and so do
/// columns already near unit scale. Ids that do not belong to the model are ignored.
[[nodiscard]] std::vector<double> columnScales(IModel const& model);
}  // namespace zerbin::model
