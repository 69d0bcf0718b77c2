#pragma once

#include "model/IModel.hpp"

#include <vector>

namespace zerbin::model
{
/// The factor s by which each master variable enters the LP as x = s * x'. The LP judges bounds
/// and rows with an absolute feasibility tolerance; for a continuous variable whose domain is tiny
/// (its coefficients then huge, or it negligible), that tolerance would span its whole range once
/// its rows are divided by their largest coefficient, and the LP could set it anywhere. Such a column gets the
/// power of two (so scaling is exact) at or just above its largest finite bound magnitude, which
/// brings its bounds into [-1, 1]. The scale is read from the bounds alone, so a row written at
/// another scale, or a cost, never changes it. Integer and binary variables keep s = 1, since
/// branching sets their bounds in the user's terms, and so do columns whose bounds are near or
/// above unit scale or not finite.
[[nodiscard]] std::vector<double> columnScales(IModel const& model);
}  // namespace zerbin::model
