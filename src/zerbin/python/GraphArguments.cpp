/*
 * Turns the Python lists that Model.addGraph receives into the model's C++ records.
 * convertCostsAndEdges checks costs and edges against each other and numbers the edges in list
 * order; parseResources then takes those edges, derives the vertex count from them and reads each
 * resource tuple through the parse helpers. Consumption and bound lists are checked against |E| or
 * |V| by their type, and a wrong length raises through refuseLength with both counts. Every
 * refusal is a std::invalid_argument.
 */
#include "python/Arguments.hpp"
#include "python/Bindings.hpp"

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace zerbin::py
{
namespace pb = pybind11;

namespace
{
using ConsumptionType = IResource::ConsumptionType;
using BoundsType = IResource::BoundsType;

// PyLong_Check also accepts True and False, since bool subclasses int, so they pass wherever an
// integer is asked for.
bool isInt(pb::handle object)
{
    return PyLong_Check(object.ptr()) != 0;
}

// Text is matched exactly and case-sensitively: "V" or "E", so "v" is refused. Anything else must
// be an instance of the bound ConsumptionType enum.
ConsumptionType parseConsumptionType(pb::handle element)
{
    if (PyUnicode_Check(element.ptr()))
    {
        auto const text = element.cast<std::string>();
        if (text == "V")
            return ConsumptionType::Vertex;
        if (text == "E")
            return ConsumptionType::Edge;
        throw std::invalid_argument("unknown consumption type " + shortRepr(element));
    }
    if (!pb::isinstance<ConsumptionType>(element))
        throw std::invalid_argument("resource first element is not a consumption type");
    auto const type = element.cast<ConsumptionType>();
    // A value made from an int that is no member would bypass the length checks below.
    if (type != ConsumptionType::Vertex && type != ConsumptionType::Edge)
        throw std::invalid_argument("unknown consumption type " + shortRepr(element));
    return type;
}

// Same scheme as parseConsumptionType, with "G" (Global) as a third spelling and member.
BoundsType parseBoundsType(pb::handle element)
{
    if (PyUnicode_Check(element.ptr()))
    {
        auto const text = element.cast<std::string>();
        if (text == "V")
            return BoundsType::Vertex;
        if (text == "E")
            return BoundsType::Edge;
        if (text == "G")
            return BoundsType::Global;
        throw std::invalid_argument("unknown bounds type " + shortRepr(element));
    }
    if (!pb::isinstance<BoundsType>(element))
        throw std::invalid_argument("resource third element is not a bounds type");
    auto const type = element.cast<BoundsType>();
    if (type != BoundsType::Vertex && type != BoundsType::Edge && type != BoundsType::Global)
        throw std::invalid_argument("unknown bounds type " + shortRepr(element));
    return type;
}

// Adds an "s" except for exactly one, e.g. (1, "consumption") gives "1 consumption" and (0, "lower
// bound") gives "0 lower bounds".
std::string counted(std::size_t count, char const* noun)
{
    return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
}

// A refused list length, with a second line that gives both lengths: what resource `position`
// holds and what the graph needs.
[[noreturn]] void refuseLength(char const* text, std::size_t position, std::size_t given, char const* noun,
                               bool perEdge, std::size_t numEdges, std::size_t numVertices)
{
    // The vertex count comes from the edges, so zero vertices means no edges. Example: resource 2
    // gives 3 vertex consumptions on a graph with 4 vertices, and the second line reads "Cause:
    // resource 2 has 3 consumptions; |V| is 4 (vertex ids 0 to 3)."
    std::string needed;
    if (perEdge)
        needed = "|E| is " + std::to_string(numEdges);
    else if (numVertices == 0)
        needed = "|V| is 0 (the graph has no edges)";
    else
        needed = "|V| is " + std::to_string(numVertices) + " (vertex ids 0 to " + std::to_string(numVertices - 1) + ")";
    throw std::invalid_argument(std::string(text) + "\nCause: resource " + std::to_string(position) + " has "
                                + counted(given, noun) + "; " + needed + ".");
}

// Reads element 1 of a resource. It must be a list, not just any sequence.
std::vector<int> parseConsumption(pb::handle element, ConsumptionType type, std::size_t position,
                                  std::size_t numEdges, std::size_t numVertices)
{
    if (!PyList_Check(element.ptr()))
        throw std::invalid_argument("resource second element must be a list");
    auto const values = snapshot(element);
    auto const size = values.size();
    // The length is checked before any element, so a list that is both too short and holds a
    // string is reported for its length.
    if (type == ConsumptionType::Edge && size != numEdges)
        refuseLength("resource consumptions of type Edge must have length |E|", position, size, "consumption", true,
                     numEdges, numVertices);
    if (type == ConsumptionType::Vertex && size != numVertices)
        refuseLength("resource consumptions of type Vertex must have length |V|", position, size, "consumption",
                     false, numEdges, numVertices);
    std::vector<int> consumption;
    consumption.reserve(size);
    for (auto const& item : values)
    {
        if (!isInt(item))
            throw std::invalid_argument("resource consumption must be integer");
        consumption.push_back(castInteger<int>(item, "resource consumption"));
    }
    return consumption;
}
}  // namespace

// Fills outCosts and outEdges by appending, after reserving room. The i-th cost belongs to the
// i-th edge, so both lists must be equally long.
void convertCostsAndEdges(pb::list const& costs, pb::list const& edges, std::vector<double>& outCosts,
                          std::vector<IEdge>& outEdges)
{
    auto const costItems = snapshot(costs);
    auto const edgeItems = snapshot(edges);
    auto const numCosts = costItems.size();
    auto const numEdges = edgeItems.size();
    if (numCosts != numEdges)
        throw std::invalid_argument("list must be same size");

    outCosts.reserve(numCosts);
    for (std::size_t i = 0; i < numCosts; ++i)
    {
        pb::handle const item = costItems[i];
        // Floats and ints, including their subclasses, are accepted here; a Fraction or a numeric
        // string is refused.
        if (!PyFloat_Check(item.ptr()) && !isInt(item))
            throw std::invalid_argument("cost must be number");
        // An int too large for a double is refused by its index and size, where the cast below
        // would otherwise yield an infinity or fail.
        if (pb::object const number = intBeyondFloat(item))
            throw std::invalid_argument("costs[" + std::to_string(i) + "] is " + beyondFloatText(number, "a cost"));
        outCosts.push_back(item.cast<double>());
    }

    outEdges.reserve(numEdges);
    // Edge ids are the positions in the edges list, starting at 0, and every edge belongs to graph
    // 0.
    std::uint32_t id = 0;
    for (auto const& item : edgeItems)
    {
        if (!PyTuple_Check(item.ptr()))
            throw std::invalid_argument("edge must be tuple");
        // A third element would otherwise be dropped unread: a tuple meant as (source, target,
        // cost) or (source, target, capacity) is a mistake to report, not to half-read.
        if (PyTuple_GET_SIZE(item.ptr()) != 2)
            throw std::invalid_argument("edge must be a tuple of two vertex ids (source, target), not of length "
                                        + std::to_string(PyTuple_GET_SIZE(item.ptr())));
        // The target is read before the source, so when both are bad the target's error is the one
        // raised.
        auto const target = castInteger<std::uint32_t>(tupleItem(item, 1), "edge target");
        auto const source = castInteger<std::uint32_t>(tupleItem(item, 0), "edge source");
        outEdges.push_back(IEdge{EdgeId{id}, VertexId{source}, VertexId{target}, GraphId{0}});
        ++id;
    }
}

// Reads element `index` (3 for lower bounds, 4 for upper) and appends to `out`. A Global bounds
// type has no length rule here.
void parseResourceBoundList(pb::tuple const& resource, std::size_t position, std::size_t index, BoundsType boundsType,
                            std::size_t numEdges, std::size_t numVertices, std::vector<int>& out)
{
    auto const values = snapshot(tupleItem(resource, index));
    auto const size = values.size();
    char const* const noun = index == 3 ? "lower bound" : "upper bound";
    if (boundsType == BoundsType::Edge && size != numEdges)
        refuseLength("resource bounds of type Edge must have length |E|", position, size, noun, true, numEdges,
                     numVertices);
    if (boundsType == BoundsType::Vertex && size != numVertices)
        refuseLength("resource bouds of type Vertex must have length |V|", position, size, noun, false, numEdges,
                     numVertices);
    out.reserve(out.size() + size);
    for (auto const& item : values)
    {
        if (!isInt(item))
            throw std::invalid_argument("resource bound must be integer");
        out.push_back(castInteger<int>(item, "resource bound"));
    }
}

// Resources are refused by their position in the list, counted from 0, which is also the number
// refuseLength reports.
std::vector<IResource> parseResources(pb::list const& resources, std::vector<IEdge> const& edges)
{
    // |V| is one more than the largest end point. Counted in 64 bits: the largest 32-bit id leaves
    // no room for the count, and the model refuses such a graph with its own message.
    std::size_t numVertices = 0;
    // Example: edges (0,1) and (1,3) give numVertices 4, so vertex 2 counts although no edge
    // touches it. No edges give 0.
    for (auto const& edge : edges)
        numVertices = std::max<std::size_t>(
            numVertices, std::size_t{1} + std::max(toUnderlying(edge.source), toUnderlying(edge.target)));
    std::size_t const numEdges = edges.size();

    auto const items = snapshot(resources);
    std::vector<IResource> result;
    result.reserve(items.size());
    for (std::size_t position = 0; position < items.size(); ++position)
    {
        pb::handle const item = items[position];
        if (!PyTuple_Check(item.ptr()))
            throw std::invalid_argument("resource must be tuple");
        auto const resource = pb::reinterpret_borrow<pb::tuple>(item);
        auto const size = resource.size();
        // The element count is checked only loosely here; the exact count depends on the bounds
        // type read below.
        if (size != 5 && size != 4)
            throw std::invalid_argument("resource must have 4 ('G' bounds type) or 5 elements");

        // Element 1 is checked against its length before element 2 is read, so a bad bounds type
        // can hide behind a consumption length error.
        auto const consumptionType = parseConsumptionType(tupleItem(resource, 0));
        auto consumption = parseConsumption(tupleItem(resource, 1), consumptionType, position, numEdges, numVertices);
        auto const boundsType = parseBoundsType(tupleItem(resource, 2));

        // A Global resource takes one integer upper bound on the whole path in place of the two
        // lists.
        if (boundsType == BoundsType::Global)
        {
            if (size != 4)
                throw std::invalid_argument("resource must 4 elements");
            pb::handle const bound = tupleItem(resource, 3);
            if (!isInt(bound))
                throw std::invalid_argument("resource upper bound must be integer when boundstype are Global");
            result.emplace_back(consumptionType, std::move(consumption), boundsType,
                                castInteger<int>(bound, "resource upper bound"));
            continue;
        }

        if (size != 5)
            throw std::invalid_argument("resource must 5 elements");
        if (!PyList_Check(tupleItem(resource, 3).ptr()))
            throw std::invalid_argument("resource fourth element must be a list for bounds type Vertex or Edge");
        std::vector<int> lbs;
        std::vector<int> ubs;
        // The lower bounds are read and checked before the upper bounds, and a refusal in either
        // adds nothing to the result.
        parseResourceBoundList(resource, position, 3, boundsType, numEdges, numVertices, lbs);
        parseResourceBoundList(resource, position, 4, boundsType, numEdges, numVertices, ubs);
        result.emplace_back(consumptionType, std::move(consumption), boundsType, std::move(lbs), std::move(ubs));
    }
    return result;
}
}  // namespace zerbin::py
