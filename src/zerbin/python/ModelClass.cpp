#include "python/Arguments.hpp"
#include "python/Bindings.hpp"
#include "python/Casters.hpp"
#include "python/PythonConsole.hpp"
#include "python/SolveInterrupt.hpp"
#include "python/SolveTurn.hpp"

#include "model/ISolution.hpp"
#include "model/Settings.hpp"
#include "model/Timer.hpp"
#include "solver/ModelCheck.hpp"

#include <pybind11/pybind11.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cctype>
#include <chrono>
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
    SolveTurn::Call const call(model);
    std::vector<double> costValues;
    std::vector<IEdge> edgeValues;
    convertCostsAndEdges(costs, edges, costValues, edgeValues);
    return {&model.addGraph(std::move(costValues), std::move(edgeValues), {}), model.tag()};
}

View<IGraph> addGraphWithResources(PyModel& model, pb::list const& costs, pb::list const& edges,
                                   pb::list const& resources)
{
    SolveTurn::Call const call(model);
    std::vector<double> costValues;
    std::vector<IEdge> edgeValues;
    convertCostsAndEdges(costs, edges, costValues, edgeValues);
    auto resourceValues = parseResources(resources, edgeValues);
    return {&model.addGraph(std::move(costValues), std::move(edgeValues), std::move(resourceValues)), model.tag()};
}

// Mistakes that the arguments show by themselves are named at the call that makes them, in the
// words the solve would use, rather than found by solve() later (whose log would show them too).
std::string nextName(char const* kind, std::size_t count) { return kind + std::string(" ") + std::to_string(count); }

/// The cost and the bounds of a new subproblem or variable, read where each is refused by its name.
struct CostAndBounds
{
    double obj;
    double lb;
    double ub;
};
CostAndBounds readCostAndBounds(Float const& obj, Float const& lb, Float const& ub)
{
    return {obj.read("obj"), lb.read("lb"), ub.read("ub")};
}

View<ISubproblem> addSubproblem(PyModel& model, IGraph const& graph, UInt32 source, UInt32 target, Float const& obj,
                                Float const& lb, Float const& ub, IVariable::Domain domain)
{
    SolveTurn::Call const call(model);
    IGraph const& own = resolveGraph(model, graph);
    std::string const what = nextName("subproblem", model.subproblems().size());
    checkSubproblemEnds(own, VertexId{source.value}, VertexId{target.value}, what);
    CostAndBounds const values = readCostAndBounds(obj, lb, ub);
    checkBoundOrder(values.lb, values.ub, what);
    return {&model.addSubproblem(own, VertexId{source.value}, VertexId{target.value}, values.obj, values.lb,
                                 values.ub, domain),
            model.tag()};
}

View<ISubproblem> addSubproblemText(PyModel& model, IGraph const& graph, UInt32 source, UInt32 target,
                                    Float const& obj, Float const& lb, Float const& ub, std::string_view domain)
{
    return addSubproblem(model, graph, source, target, obj, lb, ub, domainFromText(domain));
}

View<IVariable> addVariable(PyModel& model, Float const& obj, Float const& lb, Float const& ub,
                            IVariable::Domain domain)
{
    SolveTurn::Call const call(model);
    CostAndBounds const values = readCostAndBounds(obj, lb, ub);
    checkBoundOrder(values.lb, values.ub, nextName("variable", model.variables().size()));
    return {&model.addVariable(values.obj, values.lb, values.ub, domain), model.tag()};
}

View<IVariable> addVariableText(PyModel& model, Float const& obj, Float const& lb, Float const& ub,
                                std::string_view domain)
{
    return addVariable(model, obj, lb, ub, domainFromText(domain));
}

// A flag (True or False) or a number other than an int sets the parameter of its kind.
bool paramValue(Flag const& value, std::string_view) { return value.value; }
double paramValue(Float const& value, std::string_view name) { return value.read(name); }
template <class Value> void setParamValue(PyModel& model, std::string_view name, Value const& value)
{
    SolveTurn::Call const call(model);
    model.setParam(name, paramValue(value, name));
}

// An int sets an unsigned parameter where it fits 32 unsigned bits; one that does not fit is refused
// for an unsigned parameter, since no value of the parameter is meant, and becomes a double for any
// other name (a negative MIPGap is then refused where every negative MIPGap is). An int that no
// double holds is refused for a real parameter by its size, where it would become an infinity.
void setIntParam(PyModel& model, std::string_view name, ParamInt const& value)
{
    SolveTurn::Call const call(model);
    if (value.fits)
        model.setParam(name, value.value);
    else if (Settings::isUnsignedParam(name))
        throw std::invalid_argument(std::string(name) + " is " + shortRepr(value.number)
                                    + "; it must be an integer in [0, "
                                    + std::to_string(std::numeric_limits<unsigned>::max()) + "]");
    else if (pb::object const number = intBeyondFloat(value.number); number && Settings::isRealParam(name))
        throw std::invalid_argument(std::string(name) + " is " + beyondFloatText(number, name));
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
    SolveTurn::Call const call(model);
    // Only the solution read is put in the user's terms.
    return {std::const_pointer_cast<ISolution>(model.sharedSolution(index.value)), model.tag()};
}

SharedList<ISolution> getSolutions(PyModel& model)
{
    SolveTurn::Call const call(model);
    auto const cache = model.sharedSolutions();
    SharedList<ISolution> result;
    result.owner = model.tag();
    result.items.reserve(cache->size());
    for (std::size_t i = 0; i < cache->size(); ++i)
        result.items.push_back(sharedSolution(cache, i));
    return result;
}

// The methods' docstrings: each begins with the method's fixed one-line text and then says what the
// method does, for help() and an editor's hints.
constexpr char const* docAddGraph =
    "Add a graph\n\n"
    "Adds a graph and returns it. costs: one float per edge. edges: (source, target) tuples of vertex\n"
    "ids (ints from 0); the vertices are 0 up to the largest id. resources (optional): a list of\n"
    "tuples (kind, consumptions, \"G\", ub), one bound on a path's total, or (kind, consumptions, \"V\",\n"
    "lbs, ubs), a window per vertex; kind \"E\" gives one int consumption per edge, \"V\" one per\n"
    "vertex (charged on the edge that leaves the vertex).";
constexpr char const* docAddSubproblem =
    "Add a Subproblem\n\n"
    "Adds the family of paths from source to target on graph and returns it. A path costs the sum of\n"
    "its edge costs plus obj; lb and ub bound the number of paths; domain is \"B\" (distinct paths,\n"
    "each used at most once), \"I\" (a whole number of paths) or \"C\" (any non-negative amount), as\n"
    "a letter, a name or a zerbin.Variable.Domain. ValueError when source or target is no vertex of\n"
    "the graph, when both are the same vertex, or when lb > ub.";
constexpr char const* docAddVariable =
    "Add a variable\n\n"
    "Adds a master variable and returns it: cost obj per unit, bounds lb <= ub, domain \"B\", \"I\" or\n"
    "\"C\" (or a zerbin.Variable.Domain; a binary one takes 0 or 1 within its bounds). It enters rows\n"
    "as graphs' vertices and edges do. ValueError when lb > ub.";
constexpr char const* docAddConstraint =
    "Add a constraint\n\n"
    "Adds the row sum(coefficient * item) sense rhs and returns it. terms: a list of (coefficient,\n"
    "item) pairs, an item being a vertex, an edge, a variable or a subproblem; sense: a\n"
    "zerbin.Constraint.Sense. With lazy True the row stays out of the master LP until an LP solution\n"
    "breaks it. The operators build the same rows: m += 2 * x + v <= 3.";
constexpr char const* docAddConstraints =
    "Add a series of constraints\n\n"
    "Adds one row per (terms, sense, rhs) tuple of the iterable, as addConstraint does. Every tuple\n"
    "is read and checked first: a refused one (named by its position) adds no row at all.";
constexpr char const* docSetParam =
    "Set a parameter\n\n"
    "Sets the parameter name (in any case) for the next solves. The value's type picks the kind: True\n"
    "or False for a flag, an int for a count (0 to 4294967295), a float or an int for a real. An\n"
    "unknown name raises ValueError \"Unknown parameter name, ...\" naming the nearest known one,\n"
    "except with True or False, which change nothing then. Every parameter is in docs/parameters.md.";

/// The line of a solve() that its TimeLimit or Ctrl-C ended while it waited for its turn.
std::string unstartedLine(bool interrupted, char const* awaited)
{
    return std::string("Solve ended: stopped by ") + (interrupted ? "an interrupt" : "TimeLimit")
           + " while waiting for " + awaited + " to end; this solve did not start";
}

/// Model.solve(). Its TimeLimit counts from this call, the wait for its turn included: a call that
/// its TimeLimit or Ctrl-C ends while it waits does no work and leaves the model as it was; it
/// prints its one line to sys.stdout (logs/zerbin.log belongs to the solve that runs) and returns
/// False, or raises what the caller's SIGINT handling raises.
bool solveModel(PyModel& m)
{
    auto const called = std::chrono::system_clock::now();
    auto const calledSteady = ConsoleRelay::Clock::now();
    unsigned const limit = m.settings().TimeLimit;
    SolveInterrupt interrupt;
    SolveTurn const turn(m, [&] { return interrupt.interrupted() || Timer::limitReached(called, limit); });
    if (!turn.taken())
    {
        // One write of the whole line: the running solve's lines may reach the same stream meanwhile.
        pb::object const out = pb::module_::import("sys").attr("stdout");
        if (!out.is_none())
        {
            out.attr("write")(unstartedLine(interrupt.interrupted(), turn.awaited()) + "\n");
            if (pb::hasattr(out, "flush"))
                out.attr("flush")();
        }
        interrupt.finish();
        return false;
    }
    interrupt.startSolve();
    PythonConsole console(m, calledSteady);
    bool const found = console.solve(m, called);
    console.finish();
    interrupt.finish();
    return found;
}

constexpr char const* docSolve =
    "Solve the model\n\n"
    "Solves the whole model by branch-and-price and returns True when it found at least one\n"
    "solution. Progress goes to sys.stdout and to logs/zerbin.log; the line \"Solve ended: ...\" says\n"
    "how the solve ended, with the best cost, the proven bound and the gap. TimeLimit, or Ctrl-C,\n"
    "ends it early with the solutions found so far. Other Python threads run meanwhile; their\n"
    "solves and their calls that change this model wait until it has ended. A solve that waits\n"
    "counts the wait against its TimeLimit; ended by it, or by Ctrl-C, while it waits it does no\n"
    "work and returns False (its line: \"Solve ended: ... this solve did not start\").";
constexpr char const* docGetNumSolutions =
    "Get number of solutions\n\n"
    "The number of solutions the latest solve found (0 before any solve).";
constexpr char const* docGetSolution =
    "Get solution\n\n"
    "Solution idx of the latest solve, cheapest first (0, the default: the best one); None when\n"
    "there is no such solution.";
constexpr char const* docGetSolutions =
    "Get solutions\n\n"
    "Every solution of the latest solve, cheapest first.";
constexpr char const* docGraphs = "Get graphs\n\nThe model's graphs, in the order they were added (their ids).";
constexpr char const* docSubproblems =
    "Get subproblems\n\nThe model's subproblems, in the order they were added (their ids).";
constexpr char const* docVariables =
    "Get variables\n\nThe model's variables, in the order they were added (their ids).";
constexpr char const* docConstraints =
    "Get constraints\n\nThe model's constraints, in the order they were added (their ids).";
constexpr char const* docIadd =
    "Operator iadd\n\n"
    "m += row adds the row that a comparison built (2 * x + v <= 3); m += (row, True) adds it as a\n"
    "lazy row. Returns the model itself.";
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
    cls.def("addGraph", &addGraph, docAddGraph, view, pb::arg("costs"), pb::arg("edges"));
    cls.def("addGraph", &addGraphWithResources, docAddGraph, view, pb::arg("costs"), pb::arg("edges"),
            pb::arg("resources"));
    cls.def("addSubproblem", &addSubproblem, docAddSubproblem, view, pb::arg("graph"), pb::arg("source"),
            pb::arg("target"), pb::arg("obj"), pb::arg("lb"), pb::arg("ub"), pb::arg("domain"));
    cls.def("addSubproblem", &addSubproblemText, docAddSubproblem, view, pb::arg("graph"), pb::arg("source"),
            pb::arg("target"), pb::arg("obj"), pb::arg("lb"), pb::arg("ub"), pb::arg("domain"));
    cls.def("addVariable", &addVariable, docAddVariable, view, pb::arg("obj"), pb::arg("lb"), pb::arg("ub"),
            pb::arg("domain"));
    cls.def("addVariable", &addVariableText, docAddVariable, view, pb::arg("obj"), pb::arg("lb"), pb::arg("ub"),
            pb::arg("domain"));
    cls.def(
        "addConstraint",
        [](PyModel& m, pb::list const& terms, IConstraint::Sense sense, Float const& rhs) {
            SolveTurn::Call const call(m);
            return View<IConstraint>{&modelAddConstraintFn(m, terms, sense, rhs.read("rhs")), m.tag()};
        },
        docAddConstraint, view, pb::arg("terms"), pb::arg("sense"), pb::arg("rhs"));
    cls.def(
        "addConstraint",
        [](PyModel& m, pb::list const& terms, IConstraint::Sense sense, Float const& rhs, bool lazy) {
            SolveTurn::Call const call(m);
            return View<IConstraint>{&modelAddConstraintLazyFn(m, terms, sense, lazy, rhs.read("rhs")), m.tag()};
        },
        docAddConstraint, view, pb::arg("terms"), pb::arg("sense"), pb::arg("rhs"), pb::arg("lazy"));
    cls.def(
        "addConstraints",
        [](PyModel& m, Iterable const& constraints) {
            SolveTurn::Call const call(m);
            modelAddConstraintsFn(m, constraints.object);
        },
        docAddConstraints, pb::arg("constraints"));
    cls.def("setParam", &setParamValue<Flag>, docSetParam);
    cls.def("setParam", &setIntParam, docSetParam);
    cls.def("setParam", &setParamValue<Float>, docSetParam);
    // The solve gives the interpreter lock up while the solver works, so the program's other Python
    // threads run meanwhile; of the solver's threads only its console thread calls into Python,
    // taking the lock for each console line it hands to sys.stdout (PythonConsole). SolveTurn
    // keeps other solves, and other threads' calls on the model, waiting until it ends. Ctrl-C ends
    // it as its deadline would, and then reaches the caller's SIGINT handling, after the last
    // console line.
    cls.def("solve", &solveModel, docSolve);
    cls.def(
        "getNumSolutions",
        [](PyModel& m) {
            SolveTurn::Call const call(m);
            return m.getNumSolutions();
        },
        docGetNumSolutions);
    cls.def("getSolution", &getSolution, docGetSolution, view, pb::arg("idx") = Index{0});
    cls.def("getSolutions", &getSolutions, docGetSolutions, view);
    cls.def_property_readonly(
        "graphs", [](PyModel const& m) { return viewsOf<IGraph>(m, m.graphs()); },
        pb::return_value_policy::reference, docGraphs);
    cls.def_property_readonly(
        "subproblems", [](PyModel const& m) { return viewsOf<ISubproblem>(m, m.subproblems()); },
        pb::return_value_policy::reference, docSubproblems);
    cls.def_property_readonly(
        "variables", [](PyModel const& m) { return viewsOf<IVariable>(m, m.variables()); },
        pb::return_value_policy::reference, docVariables);
    cls.def_property_readonly(
        "constraints", [](PyModel const& m) { return viewsOf<IConstraint>(m, m.constraints()); },
        pb::return_value_policy::reference, docConstraints);
    cls.def(
        "__iadd__",
        [](PyModel& m, IConstraint const& constraint) -> PyModel& {
            SolveTurn::Call const call(m);
            requireFits(constraint.owner, m.tag());
            m += constraint;
            return m;
        },
        docIadd, pb::return_value_policy::reference);
    cls.def(
        "__iadd__",
        [](PyModel& m, pb::tuple const& tuple) -> PyModel& {
            SolveTurn::Call const call(m);
            return modelIaddTupleFn(m, tuple);
        },
        docIadd, pb::return_value_policy::reference);
    cls.def("__repr__", [](PyModel const&) { return std::string("<zerbin.Model>"); });
}
}  // namespace zerbin::py
