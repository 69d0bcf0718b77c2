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
    // Equal ends once (sorted, so that thousands of graph models cost no more than a sort).
    std::sort(ends.begin(), ends.end(), [](WalkItemEnds const& a, WalkItemEnds const& b) {
        return std::tie(a.source, a.throughEnds, a.targets) < std::tie(b.source, b.throughEnds, b.targets);
    });
    ends.erase(std::unique(ends.begin(), ends.end()), ends.end());
    std::vector<WalkItemEnds> const& distinct = ends;

    // One walk from `sources` to `targets`: no walk enters `noEntry` nor leaves `noExit` (n: none).
    auto const walk = [&](std::vector<std::size_t> const& sources, std::vector<std::size_t> const& targets,
                          std::size_t noEntry, std::size_t noExit) {
        auto const mayTake = [&](std::size_t tail, std::size_t head) { return head != noEntry && tail != noExit; };
        auto const reach = [&](std::vector<std::size_t> work, bool forward) {
            std::vector<char> seen(n, 0);
            for (auto const v : work)
                seen[v] = 1;
            while (!work.empty())
            {
                reads.step();
                std::size_t const v = work.back();
                work.pop_back();
                auto const visit = [&](std::size_t, std::size_t w) {
                    if (w < n && !seen[w] && (forward ? mayTake(v, w) : mayTake(w, v)))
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
        };
        auto const fromSource = reach(sources, true);
        auto const toTarget = reach(targets, false);
        for (std::size_t u = 0; u < n; ++u)
        {
            reads.step();
            if (!fromSource[u])
                continue;
            out(u, [&](std::size_t e, std::size_t v) {
                if (v < n && e < edges.size() && toTarget[v] && mayTake(u, v))
                {
                    edges[e] = 1;
                    vertices[u] = 1;
                }
            });
        }
    };

    // One graph model's ends: the vertex no walk re-enters and the one it never leaves (n: none).
    auto const noEntryOf = [n](WalkItemEnds const& end) {
        return end.closed().source ? static_cast<std::size_t>(end.source) : n;
    };
    auto const noExitOf = [n](WalkItemEnds const& end) {
        return end.closed().target ? static_cast<std::size_t>(end.targets.front()) : n;
    };
    // The vertices of the graph among `ids`, each once.
    auto const inGraph = [n](std::vector<VertexId> const& ids) {
        std::vector<std::size_t> kept;
        for (auto const id : ids)
            if (static_cast<std::size_t>(id) < n)
                kept.push_back(static_cast<std::size_t>(id));
        std::sort(kept.begin(), kept.end());
        kept.erase(std::unique(kept.begin(), kept.end()), kept.end());
        return kept;
    };

    if (marks == WalkMarks::Exact || distinct.size() <= maxSeparateWalks)
    {
        for (auto const& end : distinct)
        {
            auto const sources = inGraph({end.source});
            auto const targets = inGraph(end.targets);
            if (!sources.empty() && !targets.empty())
                walk(sources, targets, noEntryOf(end), noExitOf(end));
        }
        return std::all_of(distinct.begin(), distinct.end(), [](WalkItemEnds const& end) { return end.closedAlike(); });
    }
    std::vector<VertexId> allSources;
    std::vector<VertexId> allTargets;
    for (auto const& end : distinct)
    {
        allSources.push_back(end.source);
        allTargets.insert(allTargets.end(), end.targets.begin(), end.targets.end());
    }
    std::size_t noEntry = noEntryOf(distinct.front());
    std::size_t noExit = noExitOf(distinct.front());
    for (auto const& end : distinct)
    {
        if (noEntryOf(end) != noEntry)
            noEntry = n;
        if (noExitOf(end) != noExit)
            noExit = n;
    }
    auto const sources = inGraph(allSources);
    auto const targets = inGraph(allTargets);
    if (!sources.empty() && !targets.empty())
        walk(sources, targets, noEntry, noExit);
    return false;
}
}  // namespace zerbin::model
