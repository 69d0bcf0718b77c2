#include "python/Arguments.hpp"
#include "python/Bindings.hpp"

#include "model/ISubproblem.hpp"
#include "model/IVariable.hpp"
#include "model/IVertex.hpp"

#include <cmath>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

// A refused row names what to fix: the first line is the refusal's fixed text where it has one,
// and the place ("terms[2] of constraints[4]"), the value given and what is expected follow (on a
// "Cause:" line below a fixed text). Every row of a call is read and checked before the first is
// stored, so that a refused call adds nothing.

namespace zerbin::py
{
namespace pb = pybind11;

namespace
{
std::string indexed(char const* name, std::size_t index)
{
    return std::string(name) + "[" + std::to_string(index) + "]";
}

std::string tupleOf(pb::handle tuple)
{
    auto const size = PyTuple_GET_SIZE(tuple.ptr());
    return "a tuple of " + std::to_string(size) + (size == 1 ? " element" : " elements");
}

std::string withCause(std::string_view text, std::string const& cause)
{
    return std::string(text) + "\nCause: " + cause + ".";
}

/// `value` as a double, converted as pybind11 converts a float argument (floats, ints, bools,
/// objects with __float__); false when it does not convert.
bool readNumber(pb::handle value, double& out)
{
    pb::detail::make_caster<double> caster;
    if (!caster.load(value, true))
        return false;
    out = pb::detail::cast_op<double>(caster);
    return true;
}

/// Why a number of a row (a coefficient, the right-hand side) that is no double is refused, after
/// its place: an int too large for a float by its size (ValueError: the type is right, the value
/// is not), anything else by what it is and what `role` takes (RuntimeError, as a cast that fails).
[[noreturn]] void refuseNumber(pb::handle value, std::string const& place, std::string const& role)
{
    if (pb::object const number = intBeyondFloat(value))
        throw std::invalid_argument(place + beyondFloatText(number, role));
    throw std::runtime_error(place + describe(value) + "; " + role + " is a number (a float or an int)");
}

struct Terms
{
    std::vector<ITerm<VariableId>> master;
    std::vector<ITerm<SubproblemId>> subproblem;
    std::unordered_map<GraphId, LinearGraphExpr> graph;
};

/// Where a term sits, for a refusal: "terms[2]" and the row's own place (" of constraints[4]", or
/// nothing). Made only when a refusal needs it.
struct TermPlace
{
    std::size_t index;
    std::string const& row;

    [[nodiscard]] std::string text() const { return indexed("terms", index) + row; }
};

/// The coefficient of the term at `place`; refused when it is no finite number, and named as a
/// reversed pair when the item comes first.
double termCoefficient(pb::handle term, TermPlace const& place)
{
    pb::handle const first = tupleItem(term, 0);
    double coefficient = 0.0;
    if (!readNumber(first, coefficient))
    {
        pb::handle const second = tupleItem(term, 1);
        double ignored = 0.0;
        if (isModelItem(first) && readNumber(second, ignored))
            throw std::runtime_error(reversedPairText(term, place.text()));
        refuseNumber(first, place.text() + " has the coefficient ", "a coefficient");
    }
    if (!std::isfinite(coefficient))
        throw std::invalid_argument(place.text() + " has the coefficient " + shortRepr(first)
                                    + "; a coefficient must be a finite number");
    return coefficient;
}

// Reads a snapshot of (coefficient, item) terms. `row` says where the term list sits: empty for
// addConstraint's own list, " of constraints[4]" for a row of addConstraints. Items of another
// model are refused: their ids would name other records here.
Terms parseTerms(std::vector<pb::object> const& terms, ModelTag tag, std::string const& row)
{
    Terms parsed;
    for (std::size_t i = 0; i < terms.size(); ++i)
    {
        pb::handle const term = terms[i];
        TermPlace const place{i, row};
        if (!PyTuple_Check(term.ptr()))
            throw std::invalid_argument(withCause("term must of type tuple",
                                                  place.text() + " is " + describe(term)
                                                      + "; a term is a (coefficient, item) tuple"));
        if (PyTuple_GET_SIZE(term.ptr()) != 2)
            throw std::invalid_argument(withCause("term length must be 2 (coef, variable | subproblem | edge | vertex)",
                                                  place.text() + " is " + shortRepr(term) + ", " + tupleOf(term)
                                                      + "; a term is a (coefficient, item) tuple"));
        double const coeff = termCoefficient(term, place);
        pb::handle const item = tupleItem(term, 1);
        auto const fitting = [&](ModelTag owner) {
            if (!fits(owner, tag))
                throw std::invalid_argument(withCause(foreignObjectMessage,
                                                      place.text() + " has the item " + shortRepr(item)
                                                          + " of another model"));
        };
        if (pb::isinstance<IVariable>(item))
        {
            auto const& variable = item.cast<IVariable const&>();
            fitting(variable.owner);
            parsed.master.push_back({coeff, variable.id});
        }
        else if (pb::isinstance<ISubproblem>(item))
        {
            auto const& subproblem = item.cast<ISubproblem const&>();
            fitting(subproblem.owner);
            parsed.subproblem.push_back({coeff, subproblem.id});
        }
        else if (pb::isinstance<IVertex>(item))
        {
            auto const& vertex = item.cast<IVertex const&>();
            fitting(vertex.owner);
            parsed.graph[vertex.graphId].vertexTerms.push_back({coeff, vertex});
        }
        else if (pb::isinstance<IEdge>(item))
        {
            auto const& edge = item.cast<IEdge const&>();
            fitting(edge.owner);
            parsed.graph[edge.graphId].edgeTerms.push_back({coeff, edge});
        }
        else
            throw std::invalid_argument(withCause("term value not variable or subproblem or edge or vertex",
                                                  place.text() + " has the item " + describe(item)
                                                      + "; an item is a zerbin.Variable, Subproblem, Vertex or Edge"));
    }
    return parsed;
}

void requireFiniteRhs(double rhs, std::string const& row)
{
    if (!std::isfinite(rhs))
        throw std::invalid_argument(row + " has the right-hand side " + shortRepr(pb::float_(rhs))
                                    + "; the right-hand side must be a finite number");
}

/// Item `index` of addConstraints, a (terms, sense, rhs) tuple, read and checked; nothing stored.
IConstraint parseRow(pb::handle item, std::size_t index, ModelTag tag)
{
    std::string const row = indexed("constraints", index);
    if (!PyTuple_Check(item.ptr()))
        throw std::invalid_argument(withCause("constraints must of type tuple",
                                              row + " is " + describe(item)
                                                  + "; a row is a (terms, sense, rhs) tuple"));
    // Elements after the third are not read (a fourth does not make the row lazy).
    if (PyTuple_GET_SIZE(item.ptr()) < 3)
        throw pb::index_error(row + " is " + shortRepr(item) + ", " + tupleOf(item)
                              + "; a row is a (terms, sense, rhs) tuple");

    pb::handle const termList = tupleItem(item, 0);
    if (Py_TYPE(termList.ptr())->tp_iter == nullptr && !PySequence_Check(termList.ptr()))
        throw pb::type_error(row + " has the terms " + describe(termList)
                             + "; the terms are a list (or another iterable) of (coefficient, item) tuples");
    auto const terms = snapshot(termList);

    pb::handle const senseItem = tupleItem(item, 1);
    if (!pb::isinstance<IConstraint::Sense>(senseItem))
    {
        std::string const text = row + " has the sense " + describe(senseItem)
                                 + "; a sense is zerbin.Constraint.Sense.LessEqual, GreaterEqual or Equal";
        // None matches no argument type, as in a call's own arguments.
        if (senseItem.is_none())
            throw pb::type_error(text);
        throw std::runtime_error(text);
    }
    auto const sense = senseItem.cast<IConstraint::Sense>();

    pb::handle const rhsItem = tupleItem(item, 2);
    double rhs = 0.0;
    if (!readNumber(rhsItem, rhs))
        refuseNumber(rhsItem, row + " has the right-hand side ", "the right-hand side");
    requireFiniteRhs(rhs, row);

    Terms parsed = parseTerms(terms, tag, " of " + row);
    return IConstraint(IConstraint::unassignedId, std::move(parsed.master), std::move(parsed.subproblem),
                       std::move(parsed.graph), sense, rhs, false);
}
}  // namespace

bool isModelItem(pb::handle object)
{
    return pb::isinstance<IVariable>(object) || pb::isinstance<ISubproblem>(object) || pb::isinstance<IVertex>(object)
           || pb::isinstance<IEdge>(object);
}

IConstraint& modelAddConstraintLazyFn(PyModel& model, pb::list const& terms, IConstraint::Sense sense, bool lazy,
                                      double rhs)
{
    requireFiniteRhs(rhs, "the row");
    Terms parsed = parseTerms(snapshot(terms), model.tag(), "");
    return model.addConstraint(std::move(parsed.master), std::move(parsed.subproblem), std::move(parsed.graph), sense,
                               rhs, lazy);
}

IConstraint& modelAddConstraintFn(PyModel& model, pb::list const& terms, IConstraint::Sense sense, double rhs)
{
    return modelAddConstraintLazyFn(model, terms, sense, false, rhs);
}

void modelAddConstraintsFn(PyModel& model, pb::iterable const& constraints)
{
    // The iterable is read to its end (an error it raises propagates) and every row is checked
    // before any is stored.
    auto const items = snapshot(constraints);
    std::vector<IConstraint> rows;
    rows.reserve(items.size());
    for (std::size_t i = 0; i < items.size(); ++i)
        rows.push_back(parseRow(items[i], i, model.tag()));
    model.addConstraints(std::move(rows));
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
