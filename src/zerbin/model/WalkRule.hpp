#pragma once
// The rule of every path of a subproblem: a walk from its source to its target leaves the source,
// never re-enters it, never leaves the target (it ends at its first arrival there) and may repeat
// any other vertex. Where the source is the target, the walk is closed: it leaves the source once
// and ends at its first return. A graph model with several targets (merged resource-free
// subproblems) walks to any of them and may pass one on its way to another. The pricers, the graph
// preprocessor, the items that walks may use and the split of integral flows into walks all read
// the rule here.

#include <cstddef>

namespace zerbin::model
{
/// The ends at which the walk rule closes the walks of one graph model: the source is never
/// re-entered unless it is one of the targets (the walks then close there), and the target is never
/// left where it is the only one and not the source. Walks that pass through their ends (a graph
/// priced unreduced) close neither.
struct ClosedEnds
{
    bool source = false;  ///< no walk enters the source
    bool target = false;  ///< no walk leaves the only target

    [[nodiscard]] static constexpr ClosedEnds of(bool sourceIsTarget, std::size_t numTargets,
                                                 bool throughEnds = false) noexcept
    {
        bool const closes = !throughEnds && !sourceIsTarget;
        return {closes, closes && numTargets == 1};
    }
};

/// The two ends of the walks of one subproblem target, in one numbering of the graph's vertices.
struct WalkEnds
{
    unsigned source;
    unsigned target;

    [[nodiscard]] constexpr ClosedEnds closed() const noexcept { return ClosedEnds::of(source == target, 1); }

    /// Whether some walk may take the edge tail -> head at all: none enters the source or leaves
    /// the target, except the closed walks through a source that is the target.
    [[nodiscard]] constexpr bool mayUse(unsigned tail, unsigned head) const noexcept
    {
        ClosedEnds const ends = closed();
        return !(ends.source && head == source) && !(ends.target && tail == target);
    }

    /// Whether a walk standing at tail after `walked` edges may go on to head: as mayUse, and a
    /// walk that has arrived at its target ends there (a closed walk leaves it at its start only).
    [[nodiscard]] constexpr bool mayStep(unsigned tail, unsigned head, std::size_t walked) const noexcept
    {
        return (tail != target || walked == 0) && mayUse(tail, head);
    }

    /// Whether a walk that arrives at v (over at least one edge) goes no further: at the target it
    /// ends, and at the source it can only have closed a walk through it.
    [[nodiscard]] constexpr bool stopsAt(unsigned v) const noexcept { return v == target || v == source; }
};
}  // namespace zerbin::model
