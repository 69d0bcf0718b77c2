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
pb::handle tupleItem(pb::handle tuple, std::size_t index)
{
    PyObject* item = PyTuple_GetItem(tuple.ptr(), static_cast<Py_ssize_t>(index));
    if (item == nullptr)
        throw pb::error_already_set();
    return item;
}
}  // namespace

IConstraint& modelAddConstraintLazyFn(PyModel& model, pb::list const& terms, IConstraint::Sense sense, bool lazy,
                                      double rhs)
{
    std::vector<ITerm<VariableId>> masterExpr;
    std::vector<ITerm<SubproblemId>> subproblemExpr;
    std::unordered_map<GraphId, LinearGraphExpr> graphExprs;

    for (auto term : terms)
    {
        if (!PyTuple_Check(term.ptr()))
            throw std::invalid_argument("term must of type tuple");
        if (PyTuple_GET_SIZE(term.ptr()) != 2)
            throw std::invalid_argument("term length must be 2 (coef, variable | subproblem | edge | vertex)");
        auto const coeff = tupleItem(term, 0).cast<double>();
        pb::handle const item = tupleItem(term, 1);
        if (pb::isinstance<IVariable>(item))
            masterExpr.push_back({coeff, item.cast<IVariable const&>().id});
        else if (pb::isinstance<ISubproblem>(item))
            subproblemExpr.push_back({coeff, item.cast<ISubproblem const&>().id});
        else if (pb::isinstance<IVertex>(item))
        {
            auto const& vertex = item.cast<IVertex const&>();
            graphExprs[vertex.graphId].vertexTerms.push_back({coeff, vertex});
        }
        else if (pb::isinstance<IEdge>(item))
        {
            auto const& edge = item.cast<IEdge const&>();
            graphExprs[edge.graphId].edgeTerms.push_back({coeff, edge});
        }
        else
            throw std::invalid_argument("term value not variable or subproblem or edge or vertex");
    }
    return model.addConstraint(std::move(masterExpr), std::move(subproblemExpr), std::move(graphExprs), sense, rhs,
                               lazy);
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
        pb::handle const termsElement = tupleItem(item, 0);
        pb::list terms;
        if (PyList_Check(termsElement.ptr()))
            terms = pb::reinterpret_borrow<pb::list>(termsElement);
        else
        {
            auto converted = pb::reinterpret_steal<pb::object>(PySequence_List(termsElement.ptr()));
            if (!converted)
                throw pb::error_already_set();
            terms = pb::reinterpret_steal<pb::list>(converted.release());
        }
        auto const sense = tupleItem(item, 1).cast<IConstraint::Sense>();
        auto const rhs = tupleItem(item, 2).cast<double>();
        modelAddConstraintLazyFn(model, terms, sense, false, rhs);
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
    model += IConstraint(std::move(copy), lazy);
    return model;
}
}  // namespace zerbin::py
