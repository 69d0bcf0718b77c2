#include "python/Bindings.hpp"
#include "python/Casters.hpp"
#include "python/Representations.hpp"

#include "model/ISolution.hpp"
#include "model/ISubproblem.hpp"
#include "model/IVariable.hpp"

#include <memory>

namespace zerbin::py
{
namespace pb = pybind11;

// The result classes hand out views of the model's own subproblems, edges and variables. Every
// Solution, Path, VariableX and view keeps the model it points into alive, and nothing else: a
// Path does not keep its Solution, and a view does not keep the Path it was read from (Casters.hpp).
void defineResults(pb::module_& module)
{
    constexpr auto view = pb::return_value_policy::reference;

    pb::class_<IPath> path(module, "Path");
    path.def_property_readonly("subproblem", [](IPath const& p) { return View<ISubproblem>{p.subproblem, ownerOf(p)}; }, view);
    path.def_property_readonly("edges", [](IPath const& p) { return ViewList<IEdge>{p.edges, ownerOf(p)}; },
                               pb::return_value_policy::reference);
    path.def_property_readonly("x", [](IPath const& p) { return p.x; }, pb::return_value_policy::reference);
    path.def("__repr__", &representPath);

    pb::class_<IVariableX> variableX(module, "VariableX");
    variableX.def_property_readonly("variable", [](IVariableX const& v) { return View<IVariable>{v.variable, ownerOf(v)}; }, view);
    variableX.def_property_readonly("x", [](IVariableX const& v) { return v.x; }, pb::return_value_policy::reference);
    variableX.def("__repr__", &representVariableX);

    // A Solution shares ownership of the solve's solution cache (Shared, SharedList).
    pb::class_<ISolution, std::shared_ptr<ISolution>> solution(module, "Solution");
    solution.def_property_readonly("cost", [](ISolution const& s) { return s.cost; },
                                   pb::return_value_policy::reference);
    solution.def_property_readonly("paths", [](ISolution const& s) { return KeptList<IPath>{s.paths}; },
                                   pb::return_value_policy::reference);
    solution.def_property_readonly("variables", [](ISolution const& s) { return KeptList<IVariableX>{s.variables}; },
                                   pb::return_value_policy::reference);
    solution.def("__repr__", &representSolution);
}
}  // namespace zerbin::py
