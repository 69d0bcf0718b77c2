#pragma once

#include "model/ModelIds.hpp"

#include <utility>
#include <vector>

namespace zerbin::model
{
/// A list of (coefficient, id) terms.
template <class T> using LinearExpr = std::vector<std::pair<double, T>>;

/// The vertex and edge terms of one constraint on one graph, in solver ids.
struct LinearGraphExpr
{
    LinearExpr<VertexId> vertexTerms;
    LinearExpr<EdgeId> edgeTerms;
};
}  // namespace zerbin::model
