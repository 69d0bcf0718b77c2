#pragma once

// The __repr__ texts of the Python classes: the object's kind and id, and for terms the
// coefficient, in fixed formats (ids as unsigned decimals, coefficients and values as printf's %f).

#include "model/IConstraint.hpp"
#include "model/IEdge.hpp"
#include "model/IGraph.hpp"
#include "model/ISolution.hpp"
#include "model/ISubproblem.hpp"
#include "model/ITerm.hpp"
#include "model/IVariable.hpp"
#include "model/IVertex.hpp"
#include "model/Ids.hpp"

#include <string>

namespace zerbin::py
{
/// printf's "%f": six digits after the point, the whole integer part, inf/-inf/nan as printf.
std::string formatCoefficient(double value);

std::string representVertex(IVertex const& vertex);
std::string representEdge(IEdge const& edge);
std::string representGraph(IGraph const& graph);
std::string representVariable(IVariable const& variable);
std::string representSubproblem(ISubproblem const& subproblem);
std::string representConstraint(IConstraint const& constraint);
std::string representLinearGraphExpr(LinearGraphExpr const& expr);
std::string representTerm(ITerm<IVertex> const& term);
std::string representTerm(ITerm<IEdge> const& term);
std::string representTerm(ITerm<VariableId> const& term);
std::string representTerm(ITerm<SubproblemId> const& term);
std::string representPath(IPath const& path);
std::string representVariableX(IVariableX const& variable);
std::string representSolution(ISolution const& solution);

/// The bare decimal value of an id.
template <class Id> std::string representId(Id id)
{
    return std::to_string(toUnderlying(id));
}
}  // namespace zerbin::py
