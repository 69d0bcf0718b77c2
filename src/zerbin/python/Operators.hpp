#pragma once

// The Python operators of the five term classes (Vertex, Edge, Variable, Subproblem, Expression):
// eight special methods with 41 overloads per class, each forwarding to one operator of the
// modelling layer. An operand that no overload takes makes the method return NotImplemented, so
// Python tries the reflected method of the other operand. Every number reaches the float overload
// in pybind11's conversion pass, also one that no double holds, which is refused there (Float):
// `x == 10**400` raises instead of returning False.

#include "python/Casters.hpp"

#include "model/Expression.hpp"
#include "model/IConstraint.hpp"
#include "model/IEdge.hpp"
#include "model/ISubproblem.hpp"
#include "model/IVariable.hpp"
#include "model/IVertex.hpp"

#include <pybind11/pybind11.h>

namespace zerbin::py
{
/// What a number operand is, in the refusal of one that no double holds.
struct NumberRole
{
    char const* subject;
    char const* role;
};
inline constexpr NumberRole coefficientRole{"the coefficient", "a coefficient"};
inline constexpr NumberRole constantRole{"the constant", "a constant"};
inline constexpr NumberRole rightHandSideRole{"the right-hand side", "the right-hand side"};

/// The double of a number operand.
inline double operand(Float const& number, NumberRole const& role)
{
    return number.read(role.subject, role.role);
}

struct Plus
{
    static constexpr NumberRole const& number = constantRole;
    template <class A, class B> auto operator()(A const& a, B const& b) const { return a + b; }
};
struct Minus
{
    static constexpr NumberRole const& number = constantRole;
    template <class A, class B> auto operator()(A const& a, B const& b) const { return a - b; }
};
struct LessEqual
{
    static constexpr NumberRole const& number = rightHandSideRole;
    template <class A, class B> auto operator()(A const& a, B const& b) const { return a <= b; }
};
struct GreaterEqual
{
    static constexpr NumberRole const& number = rightHandSideRole;
    template <class A, class B> auto operator()(A const& a, B const& b) const { return a >= b; }
};
struct Equal
{
    static constexpr NumberRole const& number = rightHandSideRole;
    template <class A, class B> auto operator()(A const& a, B const& b) const { return a == b; }
};

/// Registers one overload of `name` on `cls` whose operand is an object of class B.
template <class T, class B, class Op, class Class> void defineClassOperand(Class& cls, char const* name)
{
    cls.def(name, [](T const& a, B const& b) { return Op{}(a, b); }, pybind11::is_operator());
}

/// Registers the seven overloads of a binary method: float, int, then the five classes in the
/// order Variable, Subproblem, Vertex, Edge, Expression (Edge before Vertex when asked).
template <class T, class Op, class Class> void defineBinary(Class& cls, char const* name, bool edgeBeforeVertex = false)
{
    cls.def(name, [](T const& a, Float const& c) { return Op{}(a, operand(c, Op::number)); }, pybind11::is_operator());
    cls.def(name, [](T const& a, Int32 c) { return Op{}(a, static_cast<double>(c.value)); }, pybind11::is_operator());
    defineClassOperand<T, IVariable, Op>(cls, name);
    defineClassOperand<T, ISubproblem, Op>(cls, name);
    if (edgeBeforeVertex)
    {
        defineClassOperand<T, IEdge, Op>(cls, name);
        defineClassOperand<T, IVertex, Op>(cls, name);
    }
    else
    {
        defineClassOperand<T, IVertex, Op>(cls, name);
        defineClassOperand<T, IEdge, Op>(cls, name);
    }
    defineClassOperand<T, Expression, Op>(cls, name);
}

/// Registers the eight operator methods of a term class in their fixed order. On Vertex, `>=` and
/// `==` list their Edge overload before their Vertex overload.
template <class T, class Class> void defineOperators(Class& cls, bool edgeBeforeVertexInComparisons = false)
{
    namespace pb = pybind11;
    cls.def("__rmul__", [](T const& a, Float const& c) { return operand(c, coefficientRole) * a; }, pb::is_operator());
    cls.def("__rmul__", [](T const& a, Int32 c) { return static_cast<double>(c.value) * a; }, pb::is_operator());
    cls.def("__mul__", [](T const& a, Float const& c) { return a * operand(c, coefficientRole); }, pb::is_operator());
    cls.def("__mul__", [](T const& a, Int32 c) { return a * static_cast<double>(c.value); }, pb::is_operator());
    defineBinary<T, Plus>(cls, "__add__");
    cls.def("__rsub__", [](T const& a, Float const& c) { return operand(c, constantRole) - a; }, pb::is_operator());
    cls.def("__rsub__", [](T const& a, Int32 c) { return static_cast<double>(c.value) - a; }, pb::is_operator());
    defineBinary<T, Minus>(cls, "__sub__");
    defineBinary<T, LessEqual>(cls, "__le__");
    defineBinary<T, GreaterEqual>(cls, "__ge__", edgeBeforeVertexInComparisons);
    defineBinary<T, Equal>(cls, "__eq__", edgeBeforeVertexInComparisons);
}
}  // namespace zerbin::py
