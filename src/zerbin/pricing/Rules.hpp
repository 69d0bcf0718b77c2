#pragma once

#include "pricing/Direction.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <tuple>
#include <variant>
#include <vector>

namespace zerbin
{
// Resource rules of the labelling pricers. A hard rule tests whether a label may be extended over an
// edge (and whether a forward and a backward label may be joined over one); an update rule computes
// the new label's value of its resource. Notation: a label at v is extended over an edge to w
// (forward the edge is v->w, backward w->v); c is the edge's consumption at consumptionIndex;
// cons(x), lower(x), upper(x), bound(x) are vertex values of x at the rule's indices. A vertex
// consumption is always the one of the edge's tail: v forward, w backward.
//
// The records list their indices in different orders (a window before an edge consumption, a
// vertex consumption before its window or bound); build them with designated initialisers so that
// no record depends on the order of its fields.

/// Window on the vertex, consumption on the edge.
struct HardWindowRuleVE
{
    std::size_t resource = 0;
    std::size_t lowerIndex = 0;
    std::size_t upperIndex = 1;
    std::size_t consumptionIndex = 0;
    std::string name;
};

/// Window on the vertex, consumption on the vertex.
struct HardWindowRuleVV
{
    std::size_t resource = 0;
    std::size_t consumptionIndex = 0;
    std::size_t lowerIndex = 0;
    std::size_t upperIndex = 1;
    std::string name;
};

/// Global bound (stored in every vertex value), consumption on the vertex: the value stays within
/// [0, bound], the window that a global bound puts on every vertex.
struct HardBoundRuleGV
{
    std::size_t resource = 0;
    std::size_t consumptionIndex = 0;
    std::size_t boundIndex = 0;
    std::string name;
};

/// r + cons(v) forward, r - cons(w) backward.
struct UpdateVertexRule
{
    std::size_t resource = 0;
    std::size_t consumptionIndex = 0;
    std::string name;
};

/// r + c forward, r - c backward.
struct UpdateEdgeRule
{
    std::size_t resource = 0;
    std::size_t consumptionIndex = 0;
    std::string name;
};

/// r + c + cons(v) forward, r - c - cons(w) backward.
struct UpdateEdgeVertexRule
{
    std::size_t resource = 0;
    std::size_t consumptionIndex = 0;
    std::size_t edgeConsumptionIndex = 0;
    std::string name;
};

/// max(0, r + cons(v)) forward, min(bound(w), r - cons(w)) backward: the update of a global bound
/// (HardBoundRuleGV), whose value a negative consumption never takes below 0, as the window
/// [0, bound] of every vertex would.
struct UpdateBoundRuleGV
{
    std::size_t resource = 0;
    std::size_t consumptionIndex = 0;
    std::size_t boundIndex = 0;
    std::string name;
};

/// max(lower(w), r + c) forward (waiting), min(upper(w), r - c) backward.
struct UpdateWindowRuleVE
{
    std::size_t resource = 0;
    std::size_t lowerIndex = 0;
    std::size_t upperIndex = 1;
    std::size_t consumptionIndex = 0;
    std::string name;
};

/// max(lower(w), r + cons(v)) forward, min(upper(w), r - cons(w)) backward.
struct UpdateWindowRuleVV
{
    std::size_t resource = 0;
    std::size_t consumptionIndex = 0;
    std::size_t lowerIndex = 0;
    std::size_t upperIndex = 1;
    std::string name;
};

using HardRule = std::variant<HardWindowRuleVE, HardWindowRuleVV, HardBoundRuleGV>;
using UpdateRule = std::variant<UpdateVertexRule, UpdateEdgeRule, UpdateEdgeVertexRule, UpdateWindowRuleVE,
                                UpdateWindowRuleVV, UpdateBoundRuleGV>;

namespace rules_detail
{
template <class Values> inline std::int64_t at(Values const& values, std::size_t i) noexcept
{
    return static_cast<std::int64_t>(values[i]);
}
template <class Edge> inline std::int64_t consumption(Edge const& edge, std::size_t i) noexcept
{
    return static_cast<std::int64_t>(edge.consumption[i]);
}
inline int clampInt(std::int64_t value) noexcept
{
    return static_cast<int>(std::clamp<std::int64_t>(value, INT32_MIN, INT32_MAX));
}
/// The update of a resource within the window [lower, upper] of the vertex reached: forward r
/// grows by `forwardUse` and waits up to lower, backward it falls by `backwardUse` and is capped
/// at upper (the latest value from which the rest of the walk still holds).
inline int windowed(Direction d, std::int64_t r, std::int64_t lower, std::int64_t upper, std::int64_t forwardUse,
                    std::int64_t backwardUse) noexcept
{
    return clampInt(d == Direction::Forward ? std::max(lower, r + forwardUse) : std::min(upper, r - backwardUse));
}
}  // namespace rules_detail

// ----- hard tests of an extension -----

template <class R, class V, class E>
inline bool passes(HardWindowRuleVE const& rule, Direction d, R const& r, V const&, V const& w, E const& edge) noexcept
{
    using namespace rules_detail;
    std::int64_t const value = r[rule.resource];
    std::int64_t const c = consumption(edge, rule.consumptionIndex);
    return d == Direction::Forward ? value + c <= at(w, rule.upperIndex) : value - c >= at(w, rule.lowerIndex);
}

template <class R, class V, class E>
inline bool passes(HardWindowRuleVV const& rule, Direction d, R const& r, V const& v, V const& w, E const&) noexcept
{
    using namespace rules_detail;
    std::int64_t const value = r[rule.resource];
    return d == Direction::Forward ? value + at(v, rule.consumptionIndex) <= at(w, rule.upperIndex)
                                   : value - at(w, rule.consumptionIndex) >= at(w, rule.lowerIndex);
}

template <class R, class V, class E>
inline bool passes(HardBoundRuleGV const& rule, Direction d, R const& r, V const& v, V const& w, E const&) noexcept
{
    using namespace rules_detail;
    std::int64_t const value = r[rule.resource];
    return d == Direction::Forward ? std::max<std::int64_t>(0, value + at(v, rule.consumptionIndex)) <= at(w, rule.boundIndex)
                                   : value >= at(w, rule.consumptionIndex);
}

// ----- join test of a forward label f at m and a backward label b at a over the edge m->a -----

template <class R, class V, class E>
inline bool joins(HardWindowRuleVE const& rule, R const& f, R const& b, V const&, E const& edge) noexcept
{
    return static_cast<std::int64_t>(b[rule.resource]) >=
           static_cast<std::int64_t>(f[rule.resource]) + rules_detail::consumption(edge, rule.consumptionIndex);
}

template <class R, class V, class E>
inline bool joins(HardWindowRuleVV const& rule, R const& f, R const& b, V const& m, E const&) noexcept
{
    return static_cast<std::int64_t>(b[rule.resource]) >=
           static_cast<std::int64_t>(f[rule.resource]) + rules_detail::at(m, rule.consumptionIndex);
}

template <class R, class V, class E>
inline bool joins(HardBoundRuleGV const& rule, R const& f, R const& b, V const& m, E const&) noexcept
{
    return static_cast<std::int64_t>(b[rule.resource]) >=
           static_cast<std::int64_t>(f[rule.resource]) + rules_detail::at(m, rule.consumptionIndex);
}

// ----- updates: the new label's value of the rule's resource -----

template <class R, class V, class E>
inline void update(UpdateVertexRule const& rule, Direction d, R const& from, R& to, V const& v, V const& w,
                   E const&) noexcept
{
    using namespace rules_detail;
    std::int64_t const r = from[rule.resource];
    to[rule.resource] =
        clampInt(d == Direction::Forward ? r + at(v, rule.consumptionIndex) : r - at(w, rule.consumptionIndex));
}

template <class R, class V, class E>
inline void update(UpdateEdgeRule const& rule, Direction d, R const& from, R& to, V const&, V const&,
                   E const& edge) noexcept
{
    using namespace rules_detail;
    std::int64_t const r = from[rule.resource];
    std::int64_t const c = consumption(edge, rule.consumptionIndex);
    to[rule.resource] = clampInt(d == Direction::Forward ? r + c : r - c);
}

template <class R, class V, class E>
inline void update(UpdateEdgeVertexRule const& rule, Direction d, R const& from, R& to, V const& v, V const& w,
                   E const& edge) noexcept
{
    using namespace rules_detail;
    std::int64_t const r = from[rule.resource];
    std::int64_t const c = consumption(edge, rule.edgeConsumptionIndex);
    to[rule.resource] = clampInt(d == Direction::Forward ? r + c + at(v, rule.consumptionIndex)
                                                         : r - c - at(w, rule.consumptionIndex));
}

template <class R, class V, class E>
inline void update(UpdateBoundRuleGV const& rule, Direction d, R const& from, R& to, V const& v, V const& w,
                   E const&) noexcept
{
    using namespace rules_detail;
    // The window [0, bound] of every vertex.
    to[rule.resource] = windowed(d, from[rule.resource], 0, at(w, rule.boundIndex), at(v, rule.consumptionIndex),
                                 at(w, rule.consumptionIndex));
}

template <class R, class V, class E>
inline void update(UpdateWindowRuleVE const& rule, Direction d, R const& from, R& to, V const&, V const& w,
                   E const& edge) noexcept
{
    using namespace rules_detail;
    std::int64_t const c = consumption(edge, rule.consumptionIndex);
    to[rule.resource] = windowed(d, from[rule.resource], at(w, rule.lowerIndex), at(w, rule.upperIndex), c, c);
}

template <class R, class V, class E>
inline void update(UpdateWindowRuleVV const& rule, Direction d, R const& from, R& to, V const& v, V const& w,
                   E const&) noexcept
{
    using namespace rules_detail;
    to[rule.resource] = windowed(d, from[rule.resource], at(w, rule.lowerIndex), at(w, rule.upperIndex),
                                 at(v, rule.consumptionIndex), at(w, rule.consumptionIndex));
}

// ----- initial values at the start vertex of a search -----

template <class R, class V> inline void initial(HardWindowRuleVE const& rule, Direction d, R& r, V const& start)
{
    r[rule.resource] = static_cast<int>(start[d == Direction::Forward ? rule.lowerIndex : rule.upperIndex]);
}
template <class R, class V> inline void initial(HardWindowRuleVV const& rule, Direction d, R& r, V const& start)
{
    r[rule.resource] = static_cast<int>(start[d == Direction::Forward ? rule.lowerIndex : rule.upperIndex]);
}
template <class R, class V> inline void initial(HardBoundRuleGV const& rule, Direction d, R& r, V const& start)
{
    r[rule.resource] = d == Direction::Forward ? 0 : static_cast<int>(start[rule.boundIndex]);
}

/// Run-time list of hard rules (General), applied in list order.
struct HardRuleVector
{
    std::vector<HardRule> rules;
    std::string name = "hard";

    template <class R, class V, class E>
    bool passes(Direction d, R const& r, V const& v, V const& w, E const& edge) const noexcept
    {
        for (auto const& rule : rules)
            if (!std::visit([&](auto const& x) { return zerbin::passes(x, d, r, v, w, edge); }, rule))
                return false;
        return true;
    }
    template <class R, class V, class E> bool joins(R const& f, R const& b, V const& m, E const& edge) const noexcept
    {
        for (auto const& rule : rules)
            if (!std::visit([&](auto const& x) { return zerbin::joins(x, f, b, m, edge); }, rule))
                return false;
        return true;
    }
    template <class R, class V> void initial(Direction d, R& r, V const& start) const
    {
        for (auto const& rule : rules)
            std::visit([&](auto const& x) { zerbin::initial(x, d, r, start); }, rule);
    }
};

/// Run-time list of update rules (General), applied in list order.
struct UpdateRuleVector
{
    std::vector<UpdateRule> rules;
    std::string name = "update";

    /// Writes `to`'s resources from `from`'s: fromValues are the values of `from`'s vertex,
    /// toValues those of the vertex reached.
    template <class L, class V, class E>
    void update(Direction d, L const& from, L& to, V const& fromValues, V const& toValues, E const& edge) const noexcept
    {
        for (auto const& rule : rules)
            std::visit(
                [&](auto const& x) { zerbin::update(x, d, from.resources, to.resources, fromValues, toValues, edge); },
                rule);
    }
};

template <class R, class V, class E>
inline bool passes(HardRuleVector const& list, Direction d, R const& r, V const& v, V const& w, E const& edge) noexcept
{
    return list.passes(d, r, v, w, edge);
}
template <class R, class V, class E>
inline bool joins(HardRuleVector const& list, R const& f, R const& b, V const& m, E const& edge) noexcept
{
    return list.joins(f, b, m, edge);
}
template <class R, class V> inline void initial(HardRuleVector const& list, Direction d, R& r, V const& start)
{
    list.initial(d, r, start);
}
template <class R, class V, class E>
inline void update(UpdateRuleVector const& list, Direction d, R const& from, R& to, V const& v, V const& w,
                   E const& edge) noexcept
{
    for (auto const& rule : list.rules)
        std::visit([&](auto const& x) { zerbin::update(x, d, from, to, v, w, edge); }, rule);
}

// ----- whole rule tuples (compile-time lists of references), applied in tuple order -----
// The per-rule calls are forced inline: they run once per label and edge in the labelling loops,
// where an outlined call costs more than the rule itself.

template <class Tuple, class R, class V, class E>
inline bool passesAll(Tuple const& rules, Direction d, R const& r, V const& v, V const& w, E const& edge) noexcept
{
    return std::apply([&](auto const&... rule)
                          __attribute__((always_inline)) { return (passes(rule, d, r, v, w, edge) && ...); },
                      rules);
}
template <class Tuple, class R, class V, class E>
inline bool joinsAll(Tuple const& rules, R const& f, R const& b, V const& m, E const& edge) noexcept
{
    return std::apply([&](auto const&... rule)
                          __attribute__((always_inline)) { return (joins(rule, f, b, m, edge) && ...); },
                      rules);
}
template <class Tuple, class R, class V, class E>
inline void updateAll(Tuple const& rules, Direction d, R const& from, R& to, V const& v, V const& w,
                      E const& edge) noexcept
{
    std::apply([&](auto const&... rule)
                   __attribute__((always_inline)) { (update(rule, d, from, to, v, w, edge), ...); },
               rules);
}
template <class Tuple, class R, class V> inline void initialAll(Tuple const& rules, Direction d, R& r, V const& start)
{
    std::apply([&](auto const&... rule) __attribute__((always_inline)) { (initial(rule, d, r, start), ...); },
               rules);
}
}  // namespace zerbin
