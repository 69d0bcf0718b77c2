#pragma once

#include "model/IPath.hpp"
#include "model/IVariableX.hpp"

#include <vector>

namespace zerbin
{
/// One solution as the user sees it: its cost, the paths used and the master-variable values; every
/// pointer in it points into the model that produced it.
struct ISolution
{
    double cost = 0.0;
    std::vector<IPath> paths;
    std::vector<IVariableX> variables;
};
}  // namespace zerbin
