#include "python/Arguments.hpp"
#include "python/Bindings.hpp"

#include "model/ISubproblem.hpp"
#include "model/IVariable.hpp"
#include "model/IVertex.hpp"

#include <stdexcept>
#include <unordered_map>
#include <utility>

namespace zerbin::py
{
namespace pb = pybind11;

namespace
{
// Parses a snapshot of (coefficient, item) terms and stores the constraint. Items of another model
// are refused: their ids would name other records here.
IConstraint& addParsedConstraint(PyModel& model, std::vector<pb::object> const& terms, IConstraint::Sense sense,
                                 bool lazy, double rhs)
{
    std::vector<ITerm<VariableId>> masterExpr;
    std::vector<ITerm<SubproblemId>> subproblemExpr;
    std::unordered_map<GraphId, LinearGraphExpr> graphExprs;
    ModelTag const tag = model.tag();

    for (auto const& term : terms)
    {
        if (!PyTuple_Check(term.ptr()))
            throw std::invalid_argument("term must of type tuple");
        if (PyTuple_GET_SIZE(term.ptr()) != 2)
            throw std::invalid_argument("term length must be 2 (coef, variable | subproblem | edge | vertex)");
        auto const coeff = tupleItem(term, 0).cast<double>();
        pb::handle const item = tupleItem(term, 1);
        if (pb::isinstance<IVariable>(item))
        {
            auto const& variable = item.cast<IVariable const&>();
            requireFits(variable.owner, tag);
            masterExpr.push_back({coeff, variable.id});
        }
        else if (pb::isinstance<ISubproblem>(item))
        {
            auto const& subproblem = item.cast<ISubproblem const&>();
            requireFits(subproblem.owner, tag);
            subproblemExpr.push_back({coeff, subproblem.id});
        }
        else if (pb::isinstance<IVertex>(item))
        {
            auto const& vertex = item.cast<IVertex const&>();
            requireFits(vertex.owner, tag);
            graphExprs[vertex.graphId].vertexTerms.push_back({coeff, vertex});
        }
        else if (pb::isinstance<IEdge>(item))
        {
            auto const& edge = item.cast<IEdge const&>();
            requireFits(edge.owner, tag);
            graphExprs[edge.graphId].edgeTerms.push_back({coeff, edge});
        }
        else
            throw std::invalid_argument("term value not variable or subproblem or edge or vertex");
    }
    return model.addConstraint(std::move(masterExpr), std::move(subproblemExpr), std::move(graphExprs), sense, rhs,
                               lazy);
}
}  // namespace

IConstraint& modelAddConstraintLazyFn(PyModel& model, pb::list const& terms, IConstraint::Sense sense, bool lazy,
                                      double rhs)
{
    return addParsedConstraint(model, snapshot(terms), sense, lazy, rhs);
}

IConstraint& modelAddConstraintFn(PyModel& model, pb::list const& terms, IConstraint::Sense sense, double rhs)
{
    return modelAddConstraintLazyFn(model, terms, sense, false, rhs);
}

void modelAddConstraintsFn(PyModel& model, pb::iterable const& constraints)
{
    for (auto item : constraints)
    {
        if (!PyTuple_Check(item.ptr()))
            throw std::invalid_argument("constraints must of type tuple");
        auto const terms = snapshot(tupleItem(item, 0));
        auto const sense = tupleItem(item, 1).cast<IConstraint::Sense>();
        auto const rhs = tupleItem(item, 2).cast<double>();
        addParsedConstraint(model, terms, sense, false, rhs);
    }
}

PyModel& modelIaddTupleFn(PyModel& model, pb::tuple const& tuple)
{
    if (tuple.size() != 2)
        throw std::invalid_argument("tuple must have length 2");
    pb::handle const constraint = tupleItem(tuple, 0);
    if (!pb::isinstance<IConstraint>(constraint))
        throw std::invalid_argument("first element must be type IConstraint");
    pb::handle const flag = tupleItem(tuple, 1);
    if (Py_TYPE(flag.ptr()) != &PyBool_Type)
        throw std::invalid_argument("second element must be type bool");
    bool const lazy = flag.ptr() == Py_True;
    IConstraint copy = constraint.cast<IConstraint const&>();
    requireFits(copy.owner, model.tag());
    model += IConstraint(std::move(copy), lazy);
    return model;
}
}  // namespace zerbin::py
