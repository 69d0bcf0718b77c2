#pragma once
// Which items of a graph the walks of its graph models may use, resources aside: pricing drops the
// duals of the others (they change no path's reduced cost, and one too large to scale would refuse
// the model), and branching tells where continuous walks may carry flow. The rule is the walk rule
// of model::WalkEnds for graph models with several targets: a walk leaves its source, never
// re-enters it (unless the source is one of its targets), and ends at its first arrival at the
// target of a graph model that has only that one; with `throughEnds` a walk may do both.

#include "model/Deadline.hpp"
#include "model/ModelIds.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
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

    friend bool operator==(WalkItemEnds const&, WalkItemEnds const&) = default;
};

namespace walk_items_detail
{
/// Vertices visited (and edges looked at) between two reads of the deadline.
inline constexpr std::uint64_t readInterval = 4096;

/// Reads the deadline every readInterval steps, and at step 0.
class DeadlineReads
{
public:
    explicit DeadlineReads(Deadline const* deadline) : deadline_(deadline) {}
    void step()
    {
        if (deadline_ != nullptr && (steps_++ % readInterval) == 0 && deadline_->reached())
            throw DeadlineReached();
    }

private:
    Deadline const* deadline_;
    std::uint64_t steps_ = 0;
};
}  // namespace walk_items_detail

/// Marks in `edges` (by edge index) every edge that some walk of one of the graph models with these
/// ends may take, and in `vertices` the tail of each (the only vertices whose terms such a walk is
/// charged, model::chargedVertex). Both vectors are resized to the graph and only ever set. The
/// graph is read through out(v, f), calling f(edge, head) for every edge leaving v, and in(v, f),
/// calling f(edge, tail) for every edge entering v (indices past the graph are skipped).
///
/// The work grows with the graph, not with the graph models: graph models with equal ends are
/// walked once, and beyond a few distinct ends all of them are walked at once, from every source
/// and to every target, where a vertex is a source no walk re-enters (or a target no walk leaves)
/// only if it is that for every graph model: the marks may then hold more than the walks use, never
/// less. Every walk reads `deadline` (when given) as it goes and throws DeadlineReached once it has
/// passed.
template <class Out, class In>
void markWalkItems(std::size_t numVertices, std::size_t numEdges, std::vector<WalkItemEnds> ends, Out&& out,
                   In&& in, Deadline const* deadline, std::vector<char>& edges, std::vector<char>& vertices)
{
    // At most this many distinct ends are walked one by one; more are walked at once.
    constexpr std::size_t maxSeparateWalks = 4;
    std::size_t const n = numVertices;
    edges.resize(std::max(edges.size(), numEdges), 0);
    vertices.resize(std::max(vertices.size(), n), 0);
    walk_items_detail::DeadlineReads reads(deadline);
    reads.step();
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

    // The rule of one graph model's ends: the vertex no walk re-enters and the one it never leaves.
    auto const noEntryOf = [n](WalkItemEnds const& end) {
        auto const source = static_cast<std::size_t>(end.source);
        bool const sourceIsTarget = std::find(end.targets.begin(), end.targets.end(), end.source) != end.targets.end();
        return end.throughEnds || sourceIsTarget ? n : source;
    };
    auto const noExitOf = [n](WalkItemEnds const& end) {
        bool const sourceIsTarget = std::find(end.targets.begin(), end.targets.end(), end.source) != end.targets.end();
        return !end.throughEnds && end.targets.size() == 1 && !sourceIsTarget ? static_cast<std::size_t>(end.targets[0])
                                                                            : n;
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

    if (distinct.size() <= maxSeparateWalks)
    {
        for (auto const& end : distinct)
        {
            auto const sources = inGraph({end.source});
            auto const targets = inGraph(end.targets);
            if (!sources.empty() && !targets.empty())
                walk(sources, targets, noEntryOf(end), noExitOf(end));
        }
        return;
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
}
}  // namespace zerbin::model
