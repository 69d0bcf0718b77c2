/*
 * Runs static checks over a pricer's rule sets before labelling, without touching any label. Each
 * analysis has one overload per rule kind, a vector overload that visits each variant in list
 * order, and a tuple entry point that folds over the elements left to right. Compile-time tuples
 * and run-time vectors therefore take the same path. resource0Owner picks the hard rule on
 * resource 0 and growthAll reports each update rule's forward increase from tail values. needsAll
 * collects index extents for validation, boundedResources marks resources that a hard rule limits,
 * and windowsOpenAll tests a vertex's windows.
 */
#pragma once

#include "pricing/Rules.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <tuple>
#include <type_traits>
#include <vector>

namespace zerbin::rules_detail
{
/// What the label-setting pricer needs to know about the rule that owns resource 0: where its
/// window (or bound) sits in the vertex values and how much resource 0 grows forward over an edge.
struct Resource0Owner
{
    // None remains when no hard rule names resource 0.
    enum class Kind
    {
        None,
        WindowVE,
        WindowVV,
        BoundGV
    } kind = Kind::None;
    // For BoundGV this is set to 0 and only upperIndex, the bound's index, carries meaning.
    std::size_t lowerIndex = 0;
    std::size_t upperIndex = 0;
    // An edge-consumption index for WindowVE, a vertex-value index for WindowVV and BoundGV.
    std::size_t consumptionIndex = 0;
};

inline void noteOwner(Resource0Owner& owner, HardWindowRuleVE const& rule)
{
    // Rules on other resources leave the owner as it was.
    if (rule.resource == 0)
        owner = {Resource0Owner::Kind::WindowVE, rule.lowerIndex, rule.upperIndex, rule.consumptionIndex};
}
inline void noteOwner(Resource0Owner& owner, HardWindowRuleVV const& rule)
{
    if (rule.resource == 0)
        owner = {Resource0Owner::Kind::WindowVV, rule.lowerIndex, rule.upperIndex, rule.consumptionIndex};
}
inline void noteOwner(Resource0Owner& owner, HardBoundRuleGV const& rule)
{
    if (rule.resource == 0)
        owner = {Resource0Owner::Kind::BoundGV, 0, rule.boundIndex, rule.consumptionIndex};
}
inline void noteOwner(Resource0Owner& owner, HardRuleVector const& list)
{
    for (auto const& rule : list.rules)
        std::visit([&](auto const& x) { noteOwner(owner, x); }, rule);
}
/// The last hard rule on resource 0 owns it (a later rule overwrites the initial value).
template <class Tuple> Resource0Owner resource0Owner(Tuple const& hardRules)
{
    Resource0Owner owner;
    // The comma fold runs in tuple order, so the last matching rule overwrites any earlier one,
    // across and within lists.
    std::apply([&](auto const&... rule) { (noteOwner(owner, rule), ...); }, hardRules);
    return owner;
}

// ----- forward growth of each resource over an edge (tail values v), and index checks -----

template <class V, class E, class F> void growth(UpdateVertexRule const& r, V const& v, E const&, F&& f)
{
    // Reports only the plain increase: the wait up to lower(w) of a window update and the clamp at
    // 0 of a bound update are not included.
    f(r.resource, at(v, r.consumptionIndex));
}
template <class V, class E, class F> void growth(UpdateEdgeRule const& r, V const&, E const& e, F&& f)
{
    f(r.resource, consumption(e, r.consumptionIndex));
}
template <class V, class E, class F> void growth(UpdateEdgeVertexRule const& r, V const& v, E const& e, F&& f)
{
    // Here consumptionIndex is the vertex index and edgeConsumptionIndex the edge index; an edge
    // use of 3 and a tail value of 2 report 5.
    f(r.resource, consumption(e, r.edgeConsumptionIndex) + at(v, r.consumptionIndex));
}
template <class V, class E, class F> void growth(UpdateWindowRuleVE const& r, V const&, E const& e, F&& f)
{
    f(r.resource, consumption(e, r.consumptionIndex));
}
template <class V, class E, class F> void growth(UpdateWindowRuleVV const& r, V const& v, E const&, F&& f)
{
    f(r.resource, at(v, r.consumptionIndex));
}
template <class V, class E, class F> void growth(UpdateBoundRuleGV const& r, V const& v, E const&, F&& f)
{
    f(r.resource, at(v, r.consumptionIndex));
}
template <class V, class E, class F> void growth(UpdateRuleVector const& list, V const& v, E const& e, F&& f)
{
    for (auto const& rule : list.rules)
        std::visit([&](auto const& x) { growth(x, v, e, f); }, rule);
}
template <class Tuple, class V, class E, class F> void growthAll(Tuple const& rules, V const& v, E const& e, F&& f)
{
    // f receives (resource, amount) once per update rule, so a resource updated by two rules is
    // reported twice and f decides how to combine them.
    std::apply([&](auto const&... rule) { (growth(rule, v, e, f), ...); }, rules);
}

/// Largest vertex-value index and edge-consumption index a rule reads (plus one), for validation.
struct IndexNeeds
{
    // Each field holds the largest index seen plus one, so 0 means none is read; indices 0 and 3
    // give 4.
    std::size_t vertexValues = 0;
    std::size_t consumptions = 0;
    std::size_t resources = 0;
    void vertex(std::size_t i) { vertexValues = std::max(vertexValues, i + 1); }
    void edge(std::size_t i) { consumptions = std::max(consumptions, i + 1); }
    void resource(std::size_t i) { resources = std::max(resources, i + 1); }
};
inline void needs(IndexNeeds& n, HardWindowRuleVE const& r)
{
    // The comma operator evaluates the records left to right; only the maxima matter, so order is
    // irrelevant.
    n.resource(r.resource), n.vertex(r.lowerIndex), n.vertex(r.upperIndex), n.edge(r.consumptionIndex);
}
inline void needs(IndexNeeds& n, HardWindowRuleVV const& r)
{
    n.resource(r.resource), n.vertex(r.lowerIndex), n.vertex(r.upperIndex), n.vertex(r.consumptionIndex);
}
inline void needs(IndexNeeds& n, HardBoundRuleGV const& r)
{
    // Bound rules read only vertex values, never edge consumptions.
    n.resource(r.resource), n.vertex(r.boundIndex), n.vertex(r.consumptionIndex);
}
inline void needs(IndexNeeds& n, UpdateVertexRule const& r) { n.resource(r.resource), n.vertex(r.consumptionIndex); }
inline void needs(IndexNeeds& n, UpdateEdgeRule const& r) { n.resource(r.resource), n.edge(r.consumptionIndex); }
inline void needs(IndexNeeds& n, UpdateEdgeVertexRule const& r)
{
    n.resource(r.resource), n.vertex(r.consumptionIndex), n.edge(r.edgeConsumptionIndex);
}
inline void needs(IndexNeeds& n, UpdateWindowRuleVE const& r)
{
    n.resource(r.resource), n.vertex(r.lowerIndex), n.vertex(r.upperIndex), n.edge(r.consumptionIndex);
}
inline void needs(IndexNeeds& n, UpdateWindowRuleVV const& r)
{
    n.resource(r.resource), n.vertex(r.lowerIndex), n.vertex(r.upperIndex), n.vertex(r.consumptionIndex);
}
inline void needs(IndexNeeds& n, UpdateBoundRuleGV const& r)
{
    n.resource(r.resource), n.vertex(r.consumptionIndex), n.vertex(r.boundIndex);
}
inline void needs(IndexNeeds& n, HardRuleVector const& list)
{
    for (auto const& rule : list.rules)
        std::visit([&](auto const& x) { needs(n, x); }, rule);
}
inline void needs(IndexNeeds& n, UpdateRuleVector const& list)
{
    for (auto const& rule : list.rules)
        std::visit([&](auto const& x) { needs(n, x); }, rule);
}
template <class Tuple> void needsAll(IndexNeeds& n, Tuple const& rules)
{
    std::apply([&](auto const&... rule) { (needs(n, rule), ...); }, rules);
}

/// Resources that some hard rule bounds (the ones whose growth makes a cycle finite).
inline void bounded(std::vector<bool>& out, std::size_t resource)
{
    // Resizing only when needed keeps entries from earlier calls; indices past the final size are
    // not bounded by any rule.
    if (out.size() <= resource)
        out.resize(resource + 1, false);
    out[resource] = true;
}
inline void boundedBy(std::vector<bool>& out, HardWindowRuleVE const& r) { bounded(out, r.resource); }
inline void boundedBy(std::vector<bool>& out, HardWindowRuleVV const& r) { bounded(out, r.resource); }
inline void boundedBy(std::vector<bool>& out, HardBoundRuleGV const& r) { bounded(out, r.resource); }
inline void boundedBy(std::vector<bool>& out, HardRuleVector const& list)
{
    for (auto const& rule : list.rules)
        std::visit([&](auto const& x) { boundedBy(out, x); }, rule);
}
template <class Tuple> std::vector<bool> boundedResources(Tuple const& hardRules)
{
    std::vector<bool> out;
    std::apply([&](auto const&... rule) { (boundedBy(out, rule), ...); }, hardRules);
    return out;
}

/// Windows of a vertex that are empty under the window rules (no service possible there).
template <class V> bool windowsOpen(HardWindowRuleVE const& r, V const& v) { return at(v, r.lowerIndex) <= at(v, r.upperIndex); }
// A window is open when lower <= upper, so lower 5 and upper 3 make the vertex unservable.
template <class V> bool windowsOpen(HardWindowRuleVV const& r, V const& v) { return at(v, r.lowerIndex) <= at(v, r.upperIndex); }
// A global bound gives no per-vertex window to compare here, so it never closes one.
template <class V> bool windowsOpen(HardBoundRuleGV const&, V const&) { return true; }
template <class V> bool windowsOpen(HardRuleVector const& list, V const& v)
{
    for (auto const& rule : list.rules)
        if (!std::visit([&](auto const& x) { return windowsOpen(x, v); }, rule))
            return false;
    return true;
}
template <class Tuple, class V> bool windowsOpenAll(Tuple const& rules, V const& v)
{
    // The && fold short-circuits, so later tuple elements are not checked once a window is found
    // closed.
    return std::apply([&](auto const&... rule) { return (windowsOpen(rule, v) && ...); }, rules);
}
}  // namespace zerbin::rules_detail
