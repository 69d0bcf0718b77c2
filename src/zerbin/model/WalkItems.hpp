#pragma once
// Which items of a graph the walks of its graph models may use, resources aside: pricing drops the
// duals of the others (they change no path's reduced cost, and one too large to scale would refuse
// the model), and branching tells where continuous walks may carry flow. The rule is the walk rule
// of model/WalkRule.hpp (model::ClosedEnds): a walk leaves its source, never re-enters it (unless it
// closes there), and ends at its first arrival at its target; with `throughEnds` it may do both. A
// graph model with several targets (merged resource-free subproblems) has the walks of each target,
// each closed at its own; where its items need not be exact, its walks are taken to pass every
// target and its source (more items, never fewer).

#include "model/Deadline.hpp"
#include "model/DeadlineMeter.hpp"
#include "model/ModelIds.hpp"
#include "model/WalkRule.hpp"

#include <algorithm>
#include <cstddef>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

namespace zerbin::model
{
/// The ends of the walks of one graph model.
struct WalkItemEnds
{
    VertexId source;
    std::vector<VertexId> targets;
    bool throughEnds = false;

    /// The ends that the walk rule closes for all of these walks at once.
    [[nodiscard]] ClosedEnds closed() const
    {
        bool const sourceIsTarget = std::find(targets.begin(), targets.end(), source) != targets.end();
        return ClosedEnds::of(sourceIsTarget, targets.size(), throughEnds);
    }
    /// Whether closed() is the rule of each walk: the walks of several targets close each at its own.
    [[nodiscard]] bool closedAlike() const noexcept { return throughEnds || targets.size() <= 1; }

    friend bool operator==(WalkItemEnds const&, WalkItemEnds const&) = default;
};

/// How markWalkItems walks many distinct ends: all at once beyond maxSeparateWalks (work in
/// proportion to the graph, marks that may hold more than the walks use), or each on its own
/// (exact marks, work in proportion to the graph times the distinct ends).
enum class WalkMarks
{
    Bounded,
    Exact
};

/// Under WalkMarks::Bounded, at most this many distinct ends are walked one by one.
inline constexpr std::size_t maxSeparateWalks = 4;

namespace walk_items_detail
{
/// The ends to walk: under WalkMarks::Exact each target of a graph model whose targets close each at
/// its own on its own, and equal ends once (sorted, so that thousands of graph models cost no more
/// than a sort).
inline std::vector<WalkItemEnds> distinctEnds(std::vector<WalkItemEnds> ends, WalkMarks marks)
{
    if (marks == WalkMarks::Exact)
    {
        std::vector<WalkItemEnds> perTarget;
        for (auto& end : ends)
        {
            if (end.closedAlike())
                perTarget.push_back(std::move(end));
            else
                for (auto const target : end.targets)
                    perTarget.push_back(WalkItemEnds{end.source, {target}, false});
        }
        ends = std::move(perTarget);
    }
    std::sort(ends.begin(), ends.end(), [](WalkItemEnds const& a, WalkItemEnds const& b) {
        return std::tie(a.source, a.throughEnds, a.targets) < std::tie(b.source, b.throughEnds, b.targets);
    });
    ends.erase(std::unique(ends.begin(), ends.end()), ends.end());
    return ends;
}

/// The vertex that no walk of these ends re-enters (n: none).
inline std::size_t noEntryOf(WalkItemEnds const& end, std::size_t n)
{
    return end.closed().source ? static_cast<std::size_t>(end.source) : n;
}

/// The vertex that no walk of these ends leaves (n: none).
inline std::size_t noExitOf(WalkItemEnds const& end, std::size_t n)
{
    return end.closed().target ? static_cast<std::size_t>(end.targets.front()) : n;
}

/// The vertices of a graph of n vertices among `ids`, each once.
inline std::vector<std::size_t> inGraph(std::vector<VertexId> const& ids, std::size_t n)
{
    std::vector<std::size_t> kept;
    for (auto const id : ids)
        if (static_cast<std::size_t>(id) < n)
            kept.push_back(static_cast<std::size_t>(id));
    std::sort(kept.begin(), kept.end());
    kept.erase(std::unique(kept.begin(), kept.end()), kept.end());
    return kept;
}

/// The marks of markWalkItems, one walk at a time over a graph read through out and in.
template <class Out, class In> class WalkMarker
{
public:
    WalkMarker(std::size_t n, Out& out, In& in, DeadlineMeter& reads, std::vector<char>& edges,
               std::vector<char>& vertices)
        : n(n), out(out), in(in), reads(reads), edges(edges), vertices(vertices)
    {
    }

    /// Marks the items of one walk from `sources` to `targets` in which no walk enters `noEntry`
    /// nor leaves `noExit` (n: none): every edge from a vertex reached from a source to a vertex
    /// that reaches a target, and its tail.
    void walk(std::vector<std::size_t> const& sources, std::vector<std::size_t> const& targets, std::size_t noEntry,
              std::size_t noExit)
    {
        auto const fromSource = reach(sources, true, noEntry, noExit);
        auto const toTarget = reach(targets, false, noEntry, noExit);
        for (std::size_t u = 0; u < n; ++u)
        {
            reads.step();
            if (!fromSource[u])
                continue;
            out(u, [&](std::size_t e, std::size_t v) {
                if (v < n && e < edges.size() && toTarget[v] && mayTake(u, v, noEntry, noExit))
                {
                    edges[e] = 1;
                    vertices[u] = 1;
                }
            });
        }
    }

    /// Marks the items of the walks of one graph model's ends.
    void walk(WalkItemEnds const& end)
    {
        auto const sources = inGraph({end.source}, n);
        auto const targets = inGraph(end.targets, n);
        if (!sources.empty() && !targets.empty())
            walk(sources, targets, noEntryOf(end, n), noExitOf(end, n));
    }

private:
    static bool mayTake(std::size_t tail, std::size_t head, std::size_t noEntry, std::size_t noExit)
    {
        return head != noEntry && tail != noExit;
    }

    /// The vertices reached from `work` forward (or that reach it, backward) by the edges a walk may take.
    std::vector<char> reach(std::vector<std::size_t> work, bool forward, std::size_t noEntry, std::size_t noExit)
    {
        std::vector<char> seen(n, 0);
        for (auto const v : work)
            seen[v] = 1;
        while (!work.empty())
        {
            reads.step();
            std::size_t const v = work.back();
            work.pop_back();
            auto const visit = [&](std::size_t, std::size_t w) {
                if (w < n && !seen[w] && (forward ? mayTake(v, w, noEntry, noExit) : mayTake(w, v, noEntry, noExit)))
                {
                    seen[w] = 1;
                    work.push_back(w);
                }
            };
            if (forward)
                out(v, visit);
            else
                in(v, visit);
        }
        return seen;
    }

    std::size_t n;
    Out& out;
    In& in;
    DeadlineMeter& reads;
    std::vector<char>& edges;
    std::vector<char>& vertices;
};

/// Marks the items of the walks of every distinct end at once, from every source and to every
/// target, where a vertex is one no walk re-enters (or leaves) only if it is that for every end.
template <class Marker>
void walkAllAtOnce(Marker& marker, std::vector<WalkItemEnds> const& distinct, std::size_t n)
{
    std::vector<VertexId> allSources;
    std::vector<VertexId> allTargets;
    for (auto const& end : distinct)
    {
        allSources.push_back(end.source);
        allTargets.insert(allTargets.end(), end.targets.begin(), end.targets.end());
    }
    std::size_t noEntry = noEntryOf(distinct.front(), n);
    std::size_t noExit = noExitOf(distinct.front(), n);
    for (auto const& end : distinct)
    {
        if (noEntryOf(end, n) != noEntry)
            noEntry = n;
        if (noExitOf(end, n) != noExit)
            noExit = n;
    }
    auto const sources = inGraph(allSources, n);
    auto const targets = inGraph(allTargets, n);
    if (!sources.empty() && !targets.empty())
        marker.walk(sources, targets, noEntry, noExit);
}
}  // namespace walk_items_detail

/// Marks in `edges` (by edge index) every edge that some walk of one of the graph models with these
/// ends may take, and in `vertices` the tail of each (the only vertices whose terms such a walk is
/// charged, model::chargedVertex). Both vectors are resized to the graph and only ever set. The
/// graph is read through out(v, f), calling f(edge, head) for every edge leaving v, and in(v, f),
/// calling f(edge, tail) for every edge entering v (indices past the graph are skipped).
///
/// Graph models with equal ends are walked once. Under WalkMarks::Bounded the work grows with the
/// graph, not with the graph models: the walks of a graph model with several targets are walked at
/// once, and beyond maxSeparateWalks distinct ends all of them are walked at once, from every
/// source and to every target, where a vertex is a source no walk re-enters (or a target no walk
/// leaves) only if it is that for every graph model; the marks may then hold more than the walks
/// use, never less. Under WalkMarks::Exact every target of every distinct end is walked on its own.
/// Returns whether the marks are exactly the items of the walks (always under WalkMarks::Exact). Reads `deadline` (when given) at the start and every
/// DeadlineMeter interval of vertices visited and edges looked at, and throws DeadlineReached once
/// it has passed.
template <class Out, class In>
bool markWalkItems(std::size_t numVertices, std::size_t numEdges, std::vector<WalkItemEnds> ends, Out&& out,
                   In&& in, Deadline const* deadline, std::vector<char>& edges, std::vector<char>& vertices,
                   WalkMarks marks = WalkMarks::Bounded)
{
    std::size_t const n = numVertices;
    edges.resize(std::max(edges.size(), numEdges), 0);
    vertices.resize(std::max(vertices.size(), n), 0);
    DeadlineMeter reads(deadline);
    reads.read();
    std::vector<WalkItemEnds> const distinct = walk_items_detail::distinctEnds(std::move(ends), marks);
    walk_items_detail::WalkMarker<std::remove_reference_t<Out>, std::remove_reference_t<In> > marker(
        n, out, in, reads, edges, vertices);
    if (marks == WalkMarks::Exact || distinct.size() <= maxSeparateWalks)
    {
        for (auto const& end : distinct)
            marker.walk(end);
        return std::all_of(distinct.begin(), distinct.end(), [](WalkItemEnds const& end) { return end.closedAlike(); });
    }
    walk_items_detail::walkAllAtOnce(marker, distinct, n);
    return false;
}
}  // namespace zerbin::model
