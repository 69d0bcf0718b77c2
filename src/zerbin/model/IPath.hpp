#pragma once

#include "model/IEdge.hpp"

#include <vector>

namespace zerbin
{
struct ISubproblem;

/// One path of a solution: its subproblem, its edges in path order (pointers into the user's graph)
/// and its value.
struct IPath
{
    IPath(ISubproblem const& subproblem, std::vector<IEdge const*>&& edges, double x)
        : subproblem(&subproblem), edges(std::move(edges)), x(x)
    {
    }

    ISubproblem const* subproblem;
    std::vector<IEdge const*> edges;
    double x;
};
}  // namespace zerbin
