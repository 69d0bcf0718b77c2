#pragma once

// The pieces of the Python module zerbin: the module body and the registration steps it runs in
// order, and the argument parsers that turn Python lists and tuples into model records.

#include "model/IConstraint.hpp"
#include "model/IEdge.hpp"
#include "model/IGraph.hpp"
#include "model/IResource.hpp"
#include "python/PyModel.hpp"

#include <pybind11/pybind11.h>

#include <cstddef>
#include <string>
#include <vector>

namespace zerbin::py
{
/// Sets the module docstring and registers zerbin.sum and every class, in their fixed order.
void defineModule(pybind11::module_& module);

/// Registers zerbin.sum.
void defineSum(pybind11::module_& module);

/// Registers the classes of the model objects, from Vertex to the four term classes.
void defineModelObjects(pybind11::module_& module);

/// Registers Path, VariableX and Solution.
void defineResults(pybind11::module_& module);

/// Registers zerbin.Model.
void defineModel(pybind11::module_& module);

/// Makes sure that no object of the module's classes exists without its C++ value: Model and the
/// enumerations build it already in __new__, every other class refuses __new__ with TypeError.
void sealConstruction(pybind11::module_& module);

/// Reads the edge costs and the (source, target) tuples of Model.addGraph; throws
/// std::invalid_argument for malformed input before anything is stored.
void convertCostsAndEdges(pybind11::list const& costs, pybind11::list const& edges, std::vector<double>& outCosts,
                          std::vector<IEdge>& outEdges);

/// Reads element `index` (3 or 4) of resource `position` as the bound list of the given bounds type,
/// checking its length against |E| or |V|, and appends it to `out`.
void parseResourceBoundList(pybind11::tuple const& resource, std::size_t position, std::size_t index,
                            IResource::BoundsType boundsType, std::size_t numEdges, std::size_t numVertices,
                            std::vector<int>& out);

/// Reads the resource tuples of Model.addGraph for a graph with these edges.
std::vector<IResource> parseResources(pybind11::list const& resources, std::vector<IEdge> const& edges);

/// Whether `object` is a model item that a row or a sum can name: a Variable, Subproblem, Vertex or
/// Edge.
bool isModelItem(pybind11::handle object);

/// Model.addConstraint(terms, sense, rhs, lazy): parses the (coefficient, item) terms and stores the
/// constraint.
IConstraint& modelAddConstraintLazyFn(PyModel& model, pybind11::list const& terms, IConstraint::Sense sense,
                                      bool lazy, double rhs);
/// Model.addConstraint(terms, sense, rhs): the same, not lazy.
IConstraint& modelAddConstraintFn(PyModel& model, pybind11::list const& terms, IConstraint::Sense sense, double rhs);
/// Model.addConstraints(constraints): one constraint per (terms, sense, rhs) tuple.
void modelAddConstraintsFn(PyModel& model, pybind11::iterable const& constraints);
/// Model += (constraint, lazy): stores a copy of the constraint with the given lazy flag.
PyModel& modelIaddTupleFn(PyModel& model, pybind11::tuple const& tuple);

/// The model's own graph for `graph`: the graph itself when the model holds it, else the model's
/// graph of the same id when that is an equal graph (a copy read from Subproblem.graph); otherwise
/// std::invalid_argument, since the model would keep a pointer to memory it does not own.
IGraph const& resolveGraph(IModel const& model, IGraph const& graph);
}  // namespace zerbin::py
