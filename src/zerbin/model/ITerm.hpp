#pragma once

#include "model/IEdge.hpp"
#include "model/IVertex.hpp"
#include "model/Ids.hpp"

#include <vector>

namespace zerbin
{
/// One term of a linear expression or constraint: a coefficient and the item it multiplies
/// (VariableId, SubproblemId, or a full copy of an IVertex or IEdge so that it knows its graph).
template <class T> struct ITerm
{
    double coeff;
    T item;
};

/// The vertex and edge terms of one constraint that lie on one graph.
struct LinearGraphExpr
{
    std::vector<ITerm<IVertex>> vertexTerms;
    std::vector<ITerm<IEdge>> edgeTerms;
};
}  // namespace zerbin
