#pragma once

#include "model/IModel.hpp"

#include <string>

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
/// far apart or whose right-hand side is too large for them; a variable or subproblem whose lower
/// bound lies above its upper bound.
void checkModel(IModel const& model);

/// The check of one subproblem's or variable's bounds by itself, shared with the Python calls that
/// add them, so that the mistake is named at that call: std::invalid_argument when lb lies above
/// ub, naming `what` ("variable 3") and both values. NaN bounds pass here (checkModel names them).
void checkBoundOrder(double lb, double ub, std::string const& what);

/// The check of a subproblem's ends against its graph by itself, shared with Model.addSubproblem:
/// std::invalid_argument when the source or the target is no vertex of the graph, or both are the
/// same vertex. `what` names the subproblem ("subproblem 0").
void checkSubproblemEnds(IGraph const& graph, VertexId source, VertexId target, std::string const& what);
}  // namespace zerbin
