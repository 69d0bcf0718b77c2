/*
 * Registers the model's Python classes: vertices, edges, resources, graphs, variables,
 * subproblems, expressions, constraints, id types and term types. Each define function builds one
 * pybind11 class with read-only properties, a __repr__ and, for the term classes, the operator
 * overloads from Operators.hpp. Ids leave C++ as underlying values through toUnderlying, and
 * vectors are wrapped by copyList. Nested enums are attached to their owning class after it is
 * created.
 */
#include "python/Bindings.hpp"
#include "python/Casters.hpp"
#include "python/Operators.hpp"
#include "python/Representations.hpp"

#include "model/Expression.hpp"
#include "model/IConstraint.hpp"
#include "model/IGraph.hpp"
#include "model/IResource.hpp"
#include "model/ISubproblem.hpp"
#include "model/ITerm.hpp"
#include "model/IVariable.hpp"
#include "model/IVertex.hpp"
#include "model/Ids.hpp"

#include <cstdint>
#include <utility>

namespace zerbin::py
{
namespace pb = pybind11;

namespace
{
// Passed to every property and to clone.
constexpr auto byReference = pb::return_value_policy::reference;

// T is deduced from the vector's element type, so copyList(g.vertices) yields a CopyList<IVertex>.
template <class T> CopyList<T> copyList(std::vector<T> const& items)
{
    return CopyList<T>{items};
}

// Every property returns a copy; the policy has no effect on a value result.
template <class Class, class Getter> void property(Class& cls, char const* name, Getter&& getter)
{
    // Read-only, so assigning to the attribute from Python raises AttributeError instead of
    // changing the model object.
    cls.def_property_readonly(name, std::forward<Getter>(getter), byReference);
}

// An id class gets only a __repr__ and no constructor, so Python can hold and print ids but cannot
// create one directly.
template <class Id> void defineIdClass(pb::module_& module, char const* name)
{
    pb::class_<Id>(module, name).def("__repr__", [](Id const& id) { return representId(id); });
}

void defineVertex(pb::module_& module)
{
    pb::class_<IVertex> cls(module, "Vertex");
    // The id is exposed as its underlying value, not as a VertexId object.
    property(cls, "id", [](IVertex const& v) { return toUnderlying(v.id); });
    cls.def("__repr__", &representVertex);
    // Comparisons of a Vertex list the Edge operand before the Vertex operand.
    defineOperators<IVertex>(cls, true);
}

void defineEdge(pb::module_& module)
{
    pb::class_<IEdge> cls(module, "Edge");
    // Every id of an edge, including its endpoints and its graph, goes through toUnderlying, so
    // source and target are plain values rather than Vertex objects.
    property(cls, "id", [](IEdge const& e) { return toUnderlying(e.id); });
    property(cls, "source", [](IEdge const& e) { return toUnderlying(e.source); });
    property(cls, "target", [](IEdge const& e) { return toUnderlying(e.target); });
    property(cls, "graphId", [](IEdge const& e) { return toUnderlying(e.graphId); });
    cls.def("__repr__", &representEdge);
    defineOperators<IEdge>(cls);
}

void defineResource(pb::module_& module)
{
    pb::class_<IResource> cls(module, "Resource");
    property(cls, "consumption", [](IResource const& r) { return copyList(r.consumption); });
    property(cls, "lbs", [](IResource const& r) { return copyList(r.lbs); });
    property(cls, "ubs", [](IResource const& r) { return copyList(r.ubs); });
    property(cls, "consumptionType", [](IResource const& r) { return r.consumptionType; });
    property(cls, "boundsType", [](IResource const& r) { return r.boundsType; });
    // The text is fixed and shows none of the resource's contents.
    cls.def("__repr__", [](IResource const&) { return std::string("<zerbin.Resource>"); });
    // The enum is scoped on cls, so Python names it Resource.ConsumptionType; cls must exist
    // before this call.
    pb::enum_<IResource::ConsumptionType>(cls, "ConsumptionType")
        .value("Vertex", IResource::ConsumptionType::Vertex)
        .value("Edge", IResource::ConsumptionType::Edge);
    pb::enum_<IResource::BoundsType>(cls, "BoundsType")
        .value("Vertex", IResource::BoundsType::Vertex)
        .value("Edge", IResource::BoundsType::Edge)
        .value("Global", IResource::BoundsType::Global);
}

void defineGraph(pb::module_& module)
{
    pb::class_<IGraph> cls(module, "Graph");
    // Each list property builds a new CopyList on every access.
    property(cls, "id", [](IGraph const& g) { return toUnderlying(g.id); });
    property(cls, "costs", [](IGraph const& g) { return copyList(g.costs); });
    property(cls, "vertices", [](IGraph const& g) { return copyList(g.vertices); });
    property(cls, "edges", [](IGraph const& g) { return copyList(g.edges); });
    property(cls, "resources", [](IGraph const& g) { return copyList(g.resources); });
    cls.def("__repr__", &representGraph);
}

void defineVariable(pb::module_& module)
{
    pb::class_<IVariable> cls(module, "Variable");
    property(cls, "id", [](IVariable const& x) { return toUnderlying(x.id); });
    property(cls, "obj", [](IVariable const& x) { return x.obj; });
    property(cls, "lb", [](IVariable const& x) { return x.lb; });
    property(cls, "ub", [](IVariable const& x) { return x.ub; });
    property(cls, "domain", [](IVariable const& x) { return x.domain; });
    cls.def("__repr__", &representVariable);
    // Gives Variable the arithmetic and comparison methods that build expressions and constraints.
    defineOperators<IVariable>(cls);
    // Scoped on cls, so Python names it Variable.Domain.
    pb::enum_<IVariable::Domain>(cls, "Domain")
        .value("Binary", IVariable::Domain::Binary)
        .value("Integer", IVariable::Domain::Integer)
        .value("Continuous", IVariable::Domain::Continuous);
}

void defineSubproblem(pb::module_& module)
{
    pb::class_<ISubproblem> cls(module, "Subproblem");
    property(cls, "id", [](ISubproblem const& s) { return toUnderlying(s.id); });
    // Dereferences s.graph and copies the graph, so s.graph must refer to a graph when the
    // property is read.
    property(cls, "graph", [](ISubproblem const& s) { return IGraph(*s.graph); });
    // Source and target are returned as stored, without the toUnderlying conversion applied to id.
    property(cls, "source", [](ISubproblem const& s) { return s.source; });
    property(cls, "target", [](ISubproblem const& s) { return s.target; });
    property(cls, "lb", [](ISubproblem const& s) { return s.lb; });
    property(cls, "ub", [](ISubproblem const& s) { return s.ub; });
    property(cls, "domain", [](ISubproblem const& s) { return s.domain; });
    cls.def("__repr__", &representSubproblem);
    defineOperators<ISubproblem>(cls);
}

void defineExpression(pb::module_& module)
{
    pb::class_<Expression> cls(module, "Expression");
    // An invalid Expression (its data moved into another) reads as empty.
    property(cls, "masterExpr", [](Expression const& e) {
        // Each list property of an invalid expression returns an empty list of the same element
        // type, so Python always receives a list.
        return e.isValid() ? copyList(e.data().masterExpr) : CopyList<ITerm<VariableId>>{};
    });
    property(cls, "subproblemExpr", [](Expression const& e) {
        return e.isValid() ? copyList(e.data().subproblemExpr) : CopyList<ITerm<SubproblemId>>{};
    });
    property(cls, "vertexTerms", [](Expression const& e) {
        return e.isValid() ? copyList(e.data().vertexTerms) : CopyList<ITerm<IVertex>>{};
    });
    property(cls, "edgeTerms", [](Expression const& e) {
        return e.isValid() ? copyList(e.data().edgeTerms) : CopyList<ITerm<IEdge>>{};
    });
    // An invalid expression reads as the constant 0.0.
    property(cls, "constant", [](Expression const& e) { return e.isValid() ? e.data().constant : 0.0; });
    // The only property that tells a moved-from expression apart from a valid one with no terms
    // and a zero constant.
    property(cls, "isValid", [](Expression const& e) { return e.isValid(); });
    cls.def("__repr__", [](Expression const&) { return std::string("<zerbin.Expression>"); });
    // The docstring promises that operators changing the clone or the original leave the other
    // unchanged.
    cls.def("clone", [](Expression const& e) { return e.clone(); }, "Clone expression\n\nA new expression with a copy of this one's terms and constant; operators that change "
            "one of the two leave the other as it is.",
            byReference);
    defineOperators<Expression>(cls);
}

void defineConstraint(pb::module_& module)
{
    pb::class_<IConstraint> cls(module, "Constraint");
    property(cls, "id", [](IConstraint const& c) { return toUnderlying(c.id); });
    property(cls, "masterExpr", [](IConstraint const& c) { return copyList(c.masterExpr); });
    property(cls, "subproblemExpr", [](IConstraint const& c) { return copyList(c.subproblemExpr); });
    property(cls, "graphExprs", [](IConstraint const& c) {
        // The map is copied first, and the pairs are built from that copy.
        auto const copy = c.graphExprs;
        CopyDict<GraphId, LinearGraphExpr> result;
        // Reserving the final size means the emplace loop below never reallocates.
        result.items.reserve(copy.size());
        // Pairs follow the map's iteration order, and keys stay GraphId values instead of going
        // through toUnderlying like the id properties.
        for (auto const& [graphId, expr] : copy)
            result.items.emplace_back(graphId, expr);
        return result;
    });
    property(cls, "sense", [](IConstraint const& c) { return c.sense; });
    property(cls, "rhs", [](IConstraint const& c) { return c.rhs; });
    cls.def("__repr__", &representConstraint);
    // `lb <= x <= ub` is evaluated by Python as `(lb <= x) and (x <= ub)`: with a truth value the
    // first constraint would be dropped without a word.
    cls.def("__bool__", [](IConstraint const&) -> bool {
        // Always throws, so `if c:`, `not c` and `and`/`or` on a constraint raise TypeError.
        throw pb::type_error("A constraint has no truth value: write a chained comparison such as lb <= x <= ub as "
                             "two constraints, lb <= x and x <= ub");
    });
    // Scoped on cls, so Python names it Constraint.Sense.
    pb::enum_<IConstraint::Sense>(cls, "Sense")
        .value("GreaterEqual", IConstraint::Sense::GreaterEqual)
        .value("LessEqual", IConstraint::Sense::LessEqual)
        .value("Equal", IConstraint::Sense::Equal);
}

void defineTermClasses(pb::module_& module)
{
    // The value type of Constraint.graphExprs; it exposes the vertex and edge terms of one graph.
    pb::class_<LinearGraphExpr> linear(module, "LinearGraphExpr");
    property(linear, "vertexTerms", [](LinearGraphExpr const& e) { return copyList(e.vertexTerms); });
    property(linear, "edgeTerms", [](LinearGraphExpr const& e) { return copyList(e.edgeTerms); });
    linear.def("__repr__", &representLinearGraphExpr);

    // Vertex and edge terms get only a __repr__ and expose no coefficient or item.
    pb::class_<ITerm<IVertex>>(module, "Term<Vertex>")
        .def("__repr__", pb::overload_cast<ITerm<IVertex> const&>(&representTerm));
    pb::class_<ITerm<IEdge>>(module, "Term<Edge>").def("__repr__", pb::overload_cast<ITerm<IEdge> const&>(&representTerm));

    // The elements of masterExpr and subproblemExpr: a coefficient and the id of a variable or a
    // subproblem.
    pb::class_<ITerm<VariableId>> variableTerm(module, "Term<Variable>");
    property(variableTerm, "coeff", [](ITerm<VariableId> const& t) { return t.coeff; });
    // The item is the variable's id, converted through toUnderlying like every other id property.
    property(variableTerm, "id", [](ITerm<VariableId> const& t) { return toUnderlying(t.item); });
    variableTerm.def("__repr__", pb::overload_cast<ITerm<VariableId> const&>(&representTerm));

    pb::class_<ITerm<SubproblemId>> subproblemTerm(module, "Term<Subproblem>");
    property(subproblemTerm, "coeff", [](ITerm<SubproblemId> const& t) { return t.coeff; });
    property(subproblemTerm, "id", [](ITerm<SubproblemId> const& t) { return toUnderlying(t.item); });
    subproblemTerm.def("__repr__", pb::overload_cast<ITerm<SubproblemId> const&>(&representTerm));
}
}  // namespace

// Defines the model object classes first, then the six id classes, then the term classes.
void defineModelObjects(pb::module_& module)
{
    defineVertex(module);
    defineEdge(module);
    defineResource(module);
    defineGraph(module);
    defineVariable(module);
    defineSubproblem(module);
    defineExpression(module);
    defineConstraint(module);
    defineIdClass<ConstraintId>(module, "ConstraintId");
    defineIdClass<VariableId>(module, "VariableId");
    defineIdClass<SubproblemId>(module, "SubproblemId");
    defineIdClass<VertexId>(module, "VertexId");
    defineIdClass<EdgeId>(module, "EdgeId");
    defineIdClass<GraphId>(module, "GraphId");
    defineTermClasses(module);
}
}  // namespace zerbin::py
