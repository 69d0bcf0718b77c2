/*
 * Builds one linear Expression from a Python iterable for the module's "sum" function. The items
 * are read through snapshot, then each one is tried in turn: as a bare model item added with
 * coefficient 1, as a valid Expression added whole, or as a (coefficient, item) tuple whose number
 * pairCoefficient converts and scaleItem applies. Every other shape raises std::invalid_argument
 * with a message naming what went wrong. The terms build up by repeated addition into one result.
 */
#include "python/Arguments.hpp"
#include "python/Bindings.hpp"
#include "python/Casters.hpp"

#include "model/Expression.hpp"
#include "model/ISubproblem.hpp"
#include "model/IVariable.hpp"
#include "model/IVertex.hpp"

#include <stdexcept>
#include <string>

namespace zerbin::py
{
namespace pb = pybind11;

namespace
{
// Appends one bare item (Edge, Vertex, Subproblem or Variable) with coefficient 1; false when the
// object is none of them.
bool addItem(Expression& sum, pb::handle item)
{
    if (pb::isinstance<IEdge>(item))
        sum = sum + item.cast<IEdge const&>();
    else if (pb::isinstance<IVertex>(item))
        sum = sum + item.cast<IVertex const&>();
    else if (pb::isinstance<ISubproblem>(item))
        sum = sum + item.cast<ISubproblem const&>();
    else if (pb::isinstance<IVariable>(item))
        sum = sum + item.cast<IVariable const&>();
    else
        return false;
    return true;
}

// coefficient * item as a new one-term Expression; false when the item is no Edge, Vertex,
// Subproblem or Variable.
bool scaleItem(double coefficient, pb::handle item, Expression& out)
{
    if (pb::isinstance<IEdge>(item))
        out = coefficient * item.cast<IEdge const&>();
    else if (pb::isinstance<IVertex>(item))
        out = coefficient * item.cast<IVertex const&>();
    else if (pb::isinstance<ISubproblem>(item))
        out = coefficient * item.cast<ISubproblem const&>();
    else if (pb::isinstance<IVariable>(item))
        out = coefficient * item.cast<IVariable const&>();
    else
        return false;
    return true;
}

/// The coefficient of the pair at `index`, a float or an int; an int that no double holds is refused
/// by its size.
double pairCoefficient(pb::handle first, std::size_t index)
{
    // A float is taken as it is; only an int goes through the size check below.
    if (PyFloat_Check(first.ptr()))
        return PyFloat_AS_DOUBLE(first.ptr());
    if (pb::object const number = intBeyondFloat(first))
        throw std::invalid_argument("terms[" + std::to_string(index) + "] has the coefficient "
                                    + beyondFloatText(number, "a coefficient"));
    // PyLong_AsDouble signals failure by returning -1.0 with an error set, so a real coefficient
    // of -1 passes and only both conditions together re-raise the Python error.
    double const value = PyLong_AsDouble(first.ptr());
    if (value == -1.0 && PyErr_Occurred())
        throw pb::error_already_set();
    return value;
}

Expression sum(Iterable const& terms)
{
    // For example, the terms [e, (2.5, v), (3, x)] give e + 2.5*v + 3*x, with the int 3 turned
    // into 3.0.
    Expression result;
    auto const items = snapshot(terms.object);
    for (std::size_t i = 0; i < items.size(); ++i)
    {
        pb::handle const item = items[i];
        // Bare items come first, so an Edge on its own counts as 1 * Edge; only then are
        // Expressions and tuples looked at.
        if (addItem(result, item))
            continue;
        if (pb::isinstance<Expression>(item))
        {
            auto const& expression = item.cast<Expression const&>();
            // An invalid Expression is refused with its own message instead of being summed.
            if (!expression.isValid())
                throw std::domain_error(std::string(Expression::invalidMessage));
            result = result + expression;
            continue;
        }
        if (!PyTuple_Check(item.ptr()))
            throw std::invalid_argument("term must be expr or tuple");
        if (PyTuple_GET_SIZE(item.ptr()) != 2)
            throw std::invalid_argument("tuple must have length 2");
        pb::handle const first = PyTuple_GET_ITEM(item.ptr(), 0);
        // Python's bool is a subclass of int and passes PyLong_Check, so True is taken as the
        // coefficient 1.
        if (!PyFloat_Check(first.ptr()) && !PyLong_Check(first.ptr()))
        {
            std::string text = "fist element in tuple must be of type float";
            pb::handle const second = PyTuple_GET_ITEM(item.ptr(), 1);
            // A tuple of (model item, number) looks reversed, so the message adds a cause that
            // names terms[i].
            if (isModelItem(first) && (PyFloat_Check(second.ptr()) || PyLong_Check(second.ptr())))
                text += "\nCause: " + reversedPairText(item, "terms[" + std::to_string(i) + "]") + ".";
            throw std::invalid_argument(text);
        }
        double const coefficient = pairCoefficient(first, i);
        Expression term;
        // The second element must be one of the four bare kinds; an Expression there is refused as
        // an unknown term.
        if (!scaleItem(coefficient, PyTuple_GET_ITEM(item.ptr(), 1), term))
            throw std::invalid_argument("xsum unknown term");
        result = result + term;
    }
    return result;
}
}  // namespace

void defineSum(pb::module_& module)
{
    module.def("sum", &sum,
               "Sums a list of terms\n\n"
               "Builds one linear expression from an iterable of items (vertices, edges, variables,\n"
               "subproblems, expressions) and (coefficient, item) pairs, in one call: for example\n"
               "zerbin.sum((c, e) for c, e in zip(costs, edges)) <= 10.");
}
}  // namespace zerbin::py
