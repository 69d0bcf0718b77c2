#include "python/Bindings.hpp"
#include "python/Casters.hpp"
#include "python/SolveInterrupt.hpp"

#include "model/ISolution.hpp"
#include "model/Settings.hpp"

#include <pybind11/pybind11.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cctype>
#include <cstdint>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

namespace zerbin::py
{
namespace pb = pybind11;

namespace
{
// Equality of records, bit for bit where doubles are concerned (a copy of a NaN cost is the same
// cost).
bool sameDouble(double a, double b)
{
    return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

bool sameResource(IResource const& a, IResource const& b)
{
    return a.consumption == b.consumption && a.lbs == b.lbs && a.ubs == b.ubs
           && a.consumptionType == b.consumptionType && a.boundsType == b.boundsType;
}

bool sameGraph(IGraph const& a, IGraph const& b)
{
    auto const sameVertex = [](IVertex const& u, IVertex const& v) {
        return u.id == v.id && u.graphId == v.graphId && u.owner == v.owner;
    };
    auto const sameEdge = [](IEdge const& e, IEdge const& f) {
        return e.id == f.id && e.source == f.source && e.target == f.target && e.graphId == f.graphId
               && e.owner == f.owner;
    };
    return a.id == b.id && std::ranges::equal(a.costs, b.costs, sameDouble)
           && std::ranges::equal(a.vertices, b.vertices, sameVertex) && std::ranges::equal(a.edges, b.edges, sameEdge)
           && std::ranges::equal(a.resources, b.resources, sameResource);
}

bool equalIgnoringCase(std::string_view a, std::string_view b)
{
    return std::ranges::equal(a, b, [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
    });
}

// A domain given as text: its letter or its name, in any case. Anything else is refused, since
// taking it for a continuous domain would silently relax the model.
IVariable::Domain domainFromText(std::string_view text)
{
    struct Spelling
    {
        std::string_view letter;
        std::string_view name;
        IVariable::Domain domain;
    };
    static constexpr std::array<Spelling, 3> spellings{{{"B", "Binary", IVariable::Domain::Binary},
                                                        {"I", "Integer", IVariable::Domain::Integer},
                                                        {"C", "Continuous", IVariable::Domain::Continuous}}};
    for (auto const& spelling : spellings)
        if (equalIgnoringCase(text, spelling.letter) || equalIgnoringCase(text, spelling.name))
            return spelling.domain;
    throw std::invalid_argument("Unknown domain \"" + std::string(text)
                                + "\": the domain is one of \"B\", \"I\", \"C\", \"Binary\", \"Integer\" and "
                                  "\"Continuous\" (in any case)");
}

template <class T, class Collection> ViewList<T> viewsOf(PyModel const& model, Collection const& collection)
{
    ViewList<T> views;
    views.owner = model.tag();
    views.items.reserve(collection.size());
    for (auto const& element : collection)
        views.items.push_back(&element);
    return views;
}

View<IGraph> addGraph(PyModel& model, pb::list const& costs, pb::list const& edges)
{
    std::vector<double> costValues;
    std::vector<IEdge> edgeValues;
    convertCostsAndEdges(costs, edges, costValues, edgeValues);
    return {&model.addGraph(std::move(costValues), std::move(edgeValues), {}), model.tag()};
}

View<IGraph> addGraphWithResources(PyModel& model, pb::list const& costs, pb::list const& edges,
                                   pb::list const& resources)
{
    std::vector<double> costValues;
    std::vector<IEdge> edgeValues;
    convertCostsAndEdges(costs, edges, costValues, edgeValues);
    auto resourceValues = parseResources(resources, edgeValues);
    return {&model.addGraph(std::move(costValues), std::move(edgeValues), std::move(resourceValues)), model.tag()};
}

View<ISubproblem> addSubproblem(PyModel& model, IGraph const& graph, UInt32 source, UInt32 target, Float obj,
                                Float lb, Float ub, IVariable::Domain domain)
{
    return {&model.addSubproblem(resolveGraph(model, graph), VertexId{source.value}, VertexId{target.value},
                                 obj.value, lb.value, ub.value, domain),
            model.tag()};
}

View<ISubproblem> addSubproblemText(PyModel& model, IGraph const& graph, UInt32 source, UInt32 target, Float obj,
                                    Float lb, Float ub, std::string_view domain)
{
    return addSubproblem(model, graph, source, target, obj, lb, ub, domainFromText(domain));
}

View<IVariable> addVariable(PyModel& model, Float obj, Float lb, Float ub, IVariable::Domain domain)
{
    return {&model.addVariable(obj.value, lb.value, ub.value, domain), model.tag()};
}

View<IVariable> addVariableText(PyModel& model, Float obj, Float lb, Float ub, std::string_view domain)
{
    return addVariable(model, obj, lb, ub, domainFromText(domain));
}

// An int sets an unsigned parameter where it fits 32 unsigned bits; one that does not fit is refused
// for an unsigned parameter, since no value of the parameter is meant, and becomes a double for any
// other name (a negative MIPGap is then refused where every negative MIPGap is).
void setIntParam(PyModel& model, std::string_view name, ParamInt const& value)
{
    if (value.fits)
        model.setParam(name, value.value);
    else if (Settings::isUnsignedParam(name))
        throw std::invalid_argument(std::string(name) + " is " + value.text + "; it must be an integer in [0, "
                                    + std::to_string(std::numeric_limits<unsigned>::max()) + "]");
    else
        model.setParam(name, value.asDouble);
}

// The latest solve's solutions, each shared with the cache it lives in: a Solution object keeps its
// cache alive across later solves, and a cache nobody refers to any more is freed.
std::shared_ptr<ISolution> sharedSolution(std::shared_ptr<std::vector<ISolution> const> const& cache, std::size_t i)
{
    return std::const_pointer_cast<ISolution>(std::shared_ptr<ISolution const>(cache, &(*cache)[i]));
}

Shared<ISolution> getSolution(PyModel& model, Index index)
{
    // Only the solution read is put in the user's terms.
    return {std::const_pointer_cast<ISolution>(model.sharedSolution(index.value)), model.tag()};
}

SharedList<ISolution> getSolutions(PyModel& model)
{
    auto const cache = model.sharedSolutions();
    SharedList<ISolution> result;
    result.owner = model.tag();
    result.items.reserve(cache->size());
    for (std::size_t i = 0; i < cache->size(); ++i)
        result.items.push_back(sharedSolution(cache, i));
    return result;
}
}  // namespace

IGraph const& resolveGraph(IModel const& model, IGraph const& graph)
{
    auto const& graphs = model.graphs();
    auto const index = static_cast<std::size_t>(toUnderlying(graph.id));
    if (index < graphs.size())
    {
        IGraph const& own = graphs[index];
        if (&own == &graph || sameGraph(own, graph))
            return own;
    }
    throw std::invalid_argument("graph is not a graph of this model");
}

void defineModel(pb::module_& module)
{
    // Views of the model's records and the solutions keep the model alive (Casters.hpp).
    constexpr auto view = pb::return_value_policy::reference;
    pb::class_<PyModel> cls(module, "Model", "this is the description");
    cls.def(pb::init<>());
    cls.def("addGraph", &addGraph, "Add a graph", view, pb::arg("costs"), pb::arg("edges"));
    cls.def("addGraph", &addGraphWithResources, "Add a graph", view, pb::arg("costs"), pb::arg("edges"),
            pb::arg("resources"));
    cls.def("addSubproblem", &addSubproblem, "Add a Subproblem", view, pb::arg("graph"), pb::arg("source"),
            pb::arg("target"), pb::arg("obj"), pb::arg("lb"), pb::arg("ub"), pb::arg("domain"));
    cls.def("addSubproblem", &addSubproblemText, "Add a Subproblem", view, pb::arg("graph"), pb::arg("source"),
            pb::arg("target"), pb::arg("obj"), pb::arg("lb"), pb::arg("ub"), pb::arg("domain"));
    cls.def("addVariable", &addVariable, "Add a variable", view, pb::arg("obj"), pb::arg("lb"), pb::arg("ub"),
            pb::arg("domain"));
    cls.def("addVariable", &addVariableText, "Add a variable", view, pb::arg("obj"), pb::arg("lb"), pb::arg("ub"),
            pb::arg("domain"));
    cls.def(
        "addConstraint",
        [](PyModel& m, pb::list const& terms, IConstraint::Sense sense, Float rhs) {
            return View<IConstraint>{&modelAddConstraintFn(m, terms, sense, rhs.value), m.tag()};
        },
        "Add a constraint", view, pb::arg("terms"), pb::arg("sense"), pb::arg("rhs"));
    cls.def(
        "addConstraint",
        [](PyModel& m, pb::list const& terms, IConstraint::Sense sense, Float rhs, bool lazy) {
            return View<IConstraint>{&modelAddConstraintLazyFn(m, terms, sense, lazy, rhs.value), m.tag()};
        },
        "Add a constraint", view, pb::arg("terms"), pb::arg("sense"), pb::arg("rhs"), pb::arg("lazy"));
    cls.def(
        "addConstraints",
        [](PyModel& m, Iterable const& constraints) { modelAddConstraintsFn(m, constraints.object); },
        "Add a series of constraints", pb::arg("constraints"));
    cls.def("setParam", [](PyModel& m, std::string_view name, Flag value) { m.setParam(name, value.value); });
    cls.def("setParam", &setIntParam);
    cls.def("setParam", [](PyModel& m, std::string_view name, Float value) { m.setParam(name, value.value); });
    // The solve keeps the interpreter lock: no Python code runs while it works, and no worker
    // thread of the solver ever calls into Python. Ctrl-C ends it as its deadline would, and then
    // reaches the caller's SIGINT handling.
    cls.def(
        "solve",
        [](PyModel& m) {
            SolveInterrupt interrupt;
            bool const found = m.solve();
            interrupt.finish();
            return found;
        },
        "Solve the model");
    cls.def("getNumSolutions", [](PyModel& m) { return m.getNumSolutions(); }, "Get number of solutions");
    cls.def("getSolution", &getSolution, "Get solution", view, pb::arg("idx") = Index{0});
    cls.def("getSolutions", &getSolutions, "Get solutions", view);
    cls.def_property_readonly(
        "graphs", [](PyModel const& m) { return viewsOf<IGraph>(m, m.graphs()); },
        pb::return_value_policy::reference, "Get graphs");
    cls.def_property_readonly(
        "subproblems", [](PyModel const& m) { return viewsOf<ISubproblem>(m, m.subproblems()); },
        pb::return_value_policy::reference, "Get subproblems");
    cls.def_property_readonly(
        "variables", [](PyModel const& m) { return viewsOf<IVariable>(m, m.variables()); },
        pb::return_value_policy::reference, "Get variables");
    cls.def_property_readonly(
        "constraints", [](PyModel const& m) { return viewsOf<IConstraint>(m, m.constraints()); },
        pb::return_value_policy::reference, "Get constraints");
    cls.def(
        "__iadd__",
        [](PyModel& m, IConstraint const& constraint) -> PyModel& {
            requireFits(constraint.owner, m.tag());
            m += constraint;
            return m;
        },
        "Operator iadd", pb::return_value_policy::reference);
    cls.def("__iadd__", &modelIaddTupleFn, "Operator iadd", pb::return_value_policy::reference);
    cls.def("__repr__", [](PyModel const&) { return std::string("<zerbin.Model>"); });
}
}  // namespace zerbin::py
