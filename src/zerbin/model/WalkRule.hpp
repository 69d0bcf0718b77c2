#pragma once
// The rule of every path of a subproblem: a walk from its source to its target leaves the source,
// never re-enters it, never leaves the target (it ends at its first arrival there) and may repeat
// any other vertex. Where the source is the target, the walk is closed: it leaves the source once
// and ends at its first return. The pricers, the graph preprocessor and the split of integral
// flows into walks all read the rule here.

#include <cstddef>

namespace zerbin::model
{
/// The two ends of the walks of one subproblem target, in one numbering of the graph's vertices.
struct WalkEnds
{
    unsigned source;
    unsigned target;

    /// Whether some walk may take the edge tail -> head at all: none enters the source or leaves
    /// the target, except the closed walks through a source that is the target.
    [[nodiscard]] constexpr bool mayUse(unsigned tail, unsigned head) const noexcept
    {
        return source == target || (head != source && tail != target);
    }

    /// Whether a walk standing at tail after `walked` edges may go on to head.
    [[nodiscard]] constexpr bool mayStep(unsigned tail, unsigned head, std::size_t walked) const noexcept
    {
        return (tail != target || walked == 0) && (head != source || head == target);
    }

    /// Whether a walk that arrives at v (over at least one edge) goes no further: at the target it
    /// ends, and at the source it can only have closed a walk through it.
    [[nodiscard]] constexpr bool stopsAt(unsigned v) const noexcept { return v == target || v == source; }
};
}  // namespace zerbin::model
