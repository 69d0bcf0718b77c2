#pragma once

#include "model/IModel.hpp"

namespace zerbin
{
/// Checks a user model before a solve converts it, so that bad input ends in a clear
/// std::invalid_argument (ValueError in Python) instead of an out-of-range read: ids that do not
/// belong to the model or lie out of range, subproblems on another model's graph or with an end
/// vertex outside their graph, resource vectors of the wrong length, enum values outside their
/// members, NaN anywhere and infinite costs, coefficients or right-hand sides. Also refuses the
/// shapes the solver cannot price: resources bounded per edge and subproblems whose source is
/// their target; and what the master LP would lose or take for infinite: objective coefficients
/// of 1e20 and more, bounds of that size on the wrong side, constraints whose coefficients lie too
/// far apart or whose right-hand side is too large for them.
void checkModel(IModel const& model);
}  // namespace zerbin
