/*
 * Builds the __repr__ texts by joining the kind, decimal ids from representId and coefficients
 * from formatCoefficient. Terms show the coefficient and then their ids. A LinearGraphExpr shows
 * only the index ranges of its vertex and edge term lists, not the terms.
 */
#include "python/Representations.hpp"

#include <cstddef>

namespace zerbin::py
{
namespace
{
// A term list shown by its index range: "0..n-1", or nothing for an empty list.
std::string indexRange(std::size_t size)
{
    // For example, 3 terms give "0..2" and an empty list gives "", read as "[]"; size - 1 is
    // computed only for a nonzero size, so it cannot wrap.
    return size == 0 ? std::string() : "0.." + std::to_string(static_cast<unsigned long long>(size - 1));
}
}  // namespace

// For example, 2.5 gives "2.500000", and 1e20 prints every digit of its integer part.
std::string formatCoefficient(double value)
{
    // std::to_string(double) is specified as printf's "%f" into a buffer large enough for any value.
    return std::to_string(value);
}

std::string representVertex(IVertex const& vertex)
{
    return "<zerbin.Vertex id=" + representId(vertex.id) + ">";
}

std::string representEdge(IEdge const& edge)
{
    // For example, edge 4 from vertex 1 to vertex 2 reads "<zerbin.Edge id=4(1,2)>".
    return "<zerbin.Edge id=" + representId(edge.id) + "(" + representId(edge.source) + "," + representId(edge.target)
           + ")>";
}

std::string representGraph(IGraph const& graph)
{
    return "<zerbin.Graph id=" + representId(graph.id) + ">";
}

std::string representVariable(IVariable const& variable)
{
    return "<zerbin.Variable id=" + representId(variable.id) + ">";
}

std::string representSubproblem(ISubproblem const& subproblem)
{
    return "<zerbin.Subproblem id=" + representId(subproblem.id) + ">";
}

std::string representConstraint(IConstraint const& constraint)
{
    return "<zerbin.Constraint id=" + representId(constraint.id) + ">";
}

std::string representLinearGraphExpr(LinearGraphExpr const& expr)
{
    // For example, two vertex terms and no edge terms give "(v: [0..1], e: [])".
    return "(v: [" + indexRange(expr.vertexTerms.size()) + "], e: [" + indexRange(expr.edgeTerms.size()) + "])";
}

std::string representTerm(ITerm<IVertex> const& term)
{
    // Vertex and edge terms name the graph before the item's own id: coefficient 1.5 on vertex 7
    // of graph 2 gives "(1.500000, 2, 7)".
    return "(" + formatCoefficient(term.coeff) + ", " + representId(term.item.graphId) + ", "
           + representId(term.item.id) + ")";
}

std::string representTerm(ITerm<IEdge> const& term)
{
    return "(" + formatCoefficient(term.coeff) + ", " + representId(term.item.graphId) + ", "
           + representId(term.item.id) + ")";
}

std::string representTerm(ITerm<VariableId> const& term)
{
    // Variable and subproblem terms hold the id itself, so one id follows the coefficient.
    return "(" + formatCoefficient(term.coeff) + ", " + representId(term.item) + ")";
}

std::string representTerm(ITerm<SubproblemId> const& term)
{
    return "(" + formatCoefficient(term.coeff) + ", " + representId(term.item) + ")";
}

std::string representPath(IPath const& path)
{
    // Reads the subproblem's id through its pointer, so path.subproblem must not be null.
    return "<zerbin.Path subproblemId=" + representId(path.subproblem->id) + ", x=" + formatCoefficient(path.x)
           + ">";
}

std::string representVariableX(IVariableX const& variable)
{
    return "<zerbin.VariableX id=" + representId(variable.variable->id) + ", x=" + formatCoefficient(variable.x)
           + ">";
}

std::string representSolution(ISolution const& solution)
{
    // Shows the cost alone; the paths and variables are left out.
    return "<zerbin.Solution cost=" + formatCoefficient(solution.cost) + ">";
}
}  // namespace zerbin::py
