#pragma once

#include "model/IVariable.hpp"
#include "model/Ids.hpp"
#include "model/ItemOperators.hpp"
#include "model/ModelTag.hpp"

namespace zerbin
{
struct IGraph;

/// The path variables of one graph from a source to a target: each path costs `obj`, and the
/// number of paths lies within [lb, ub] in the given domain.
struct ISubproblem
{
    ISubproblem(SubproblemId id, IGraph const* graph, VertexId source, VertexId target, double obj, double lb,
                double ub, IVariable::Domain domain)
        : graph(graph), obj(obj), lb(lb), ub(ub), id(id), source(source), target(target), domain(domain)
    {
    }

    IGraph const* graph;  ///< not owned; lives in the same model
    double obj;
    double lb;
    double ub;
    SubproblemId id;
    VertexId source;
    VertexId target;
    IVariable::Domain domain;
    ModelTag owner = ModelTag::none;  ///< written by IModel::addSubproblem

    ZERBIN_ITEM_OPERATORS
};
}  // namespace zerbin
