#pragma once
// Splits an integral edge flow into source-to-target walks: the flow decomposition theorem (Ahuja,
// Magnanti & Orlin 1993, sec. 3.5), with every cycle spliced into a walk through one of its vertices.

#include <cstddef>
#include <functional>
#include <optional>
#include <vector>

namespace zerbin
{
class Deadline;

/// One edge of an integral flow: its id, end points and how often the flow uses it.
struct FlowEdge
{
    unsigned id;
    unsigned tail;
    unsigned head;
    long count;
};

/// Where a cycle left over once the walks are drawn is spliced in: at the first or the last vertex
/// of the walks that it shares. Both are tried by callers whose walks must pass further checks.
enum class SplicePosition
{
    First,
    Last
};

/// One end of the walks of a flow: its vertex and how many walks end there.
struct FlowTarget
{
    unsigned vertex;
    long count;
};

/// Walks from one source to several targets (closed walks through the source where a target is the
/// source), each with at least one edge, that together use every edge exactly its count times: per
/// entry of `targets`, its count of walks ending at its vertex. Several entries may share a vertex;
/// the walks that end there are handed out in entry order. Empty when the flow does not conserve
/// with these ends, or when a cycle of the flow shares no vertex with any walk.
[[nodiscard]] std::optional<std::vector<std::vector<std::vector<unsigned> > > > decomposeIntoWalks(
    std::vector<FlowEdge> const& flow, unsigned source, std::vector<FlowTarget> const& targets,
    SplicePosition position);

/// Whether a walk (edge ids) may be one of the walks to the entry of `targets` with this index.
using WalkAcceptance = std::function<bool(std::vector<unsigned> const& walk, std::size_t entry)>;

/// Like decomposeIntoWalks, but every walk must be accepted, and with `distinct` no two walks to
/// one entry may be equal: a depth-first search over the ways to walk the flow's edges, each walk
/// leaving the source, never re-entering it, ending at its first arrival at its target and taking
/// every edge no more often than the flow has it; walks of one entry come in increasing order, so
/// each split is met once. Exact up to `budget` steps (an edge walked or a walk offered); empty when
/// no split is found, when the budget is spent or once the deadline (asked every few hundred steps,
/// if given) is reached. Its memory is its own: walks as long as the graph are fine.
[[nodiscard]] std::optional<std::vector<std::vector<std::vector<unsigned> > > > searchWalkSplit(
    std::vector<FlowEdge> const& flow, unsigned source, std::vector<FlowTarget> const& targets,
    WalkAcceptance const& accepts, bool distinct, std::size_t budget, Deadline const* deadline = nullptr);
}  // namespace zerbin
