#pragma once

#include "model/ConstraintDense.hpp"
#include "model/ConstraintSparse.hpp"
#include "model/Variable.hpp"

#include <vector>

namespace zerbin::model
{
/// The linear part of the solver-side model: master variables (index = id) and the constraints,
/// each in exactly one of the two forms.
struct LinearModel
{
    std::vector<Variable> variables;
    std::vector<ConstraintDense> denseConstraints;
    std::vector<ConstraintSparse> sparseConstraints;
};
}  // namespace zerbin::model
