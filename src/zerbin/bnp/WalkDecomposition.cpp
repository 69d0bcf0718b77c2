// Splits an integral edge flow into source-to-target walks: the flow decomposition theorem (Ahuja,
// Magnanti & Orlin 1993, sec. 3.5), with cycles spliced in as in Hierholzer's Euler-tour algorithm.
#include "bnp/WalkDecomposition.hpp"

#include "model/WalkRule.hpp"

#include <algorithm>
#include <map>

namespace zerbin
{
namespace
{
/// The flow's unused edges per tail vertex; each take hands out one unit of one edge.
class RemainingFlow
{
public:
    explicit RemainingFlow(std::vector<FlowEdge> const& flow) : flow(flow), left(flow.size())
    {
        for (std::size_t e = 0; e < flow.size(); ++e)
        {
            left[e] = flow[e].count;
            total += flow[e].count;
            out[flow[e].tail].push_back(e);
        }
    }

    [[nodiscard]] bool hasOut(unsigned v) const
    {
        auto const it = out.find(v);
        if (it == out.end())
            return false;
        return std::any_of(it->second.begin(), it->second.end(), [this](std::size_t e) { return left[e] > 0; });
    }

    /// Takes one unit of an unused edge leaving v; false when there is none.
    bool take(unsigned v, std::size_t& edge)
    {
        auto const it = out.find(v);
        if (it == out.end())
            return false;
        for (std::size_t const e : it->second)
            if (left[e] > 0)
            {
                --left[e];
                --total;
                edge = e;
                return true;
            }
        return false;
    }

    /// Follows unused edges from `from` until the walk first reaches a vertex where `stop` holds
    /// (after at least one edge); false when it gets stuck.
    template <class Stop>
    bool walk(unsigned from, Stop const& stop, std::vector<unsigned>& edges, std::vector<unsigned>& heads)
    {
        unsigned v = from;
        do
        {
            std::size_t e = 0;
            if (!take(v, e))
                return false;
            edges.push_back(flow[e].id);
            v = flow[e].head;
            heads.push_back(v);
        } while (!stop(v));
        return true;
    }

    [[nodiscard]] long remaining() const { return total; }

private:
    std::vector<FlowEdge> const& flow;
    std::vector<long> left;
    std::map<unsigned, std::vector<std::size_t> > out;
    long total = 0;
};

/// Every edge count is non-negative and every vertex sends out as many units as it receives,
/// except that the source sends one unit per walk to another vertex and each target vertex
/// receives one unit per walk that ends there.
bool conserves(std::vector<FlowEdge> const& flow, unsigned source, std::vector<FlowTarget> const& targets)
{
    std::map<unsigned, long> balance;
    for (auto const& edge : flow)
    {
        if (edge.count < 0)
            return false;
        balance[edge.tail] += edge.count;
        balance[edge.head] -= edge.count;
    }
    std::map<unsigned, long> expected;
    for (auto const& target : targets)
    {
        if (target.count < 0)
            return false;
        if (target.vertex == source)
            continue;  // closed walks send and receive alike
        expected[source] += target.count;
        expected[target.vertex] -= target.count;
    }
    for (auto const& [vertex, value] : balance)
    {
        auto const it = expected.find(vertex);
        if (value != (it == expected.end() ? 0 : it->second))
            return false;
    }
    // A vertex absent from the flow conserves only when it expects nothing.
    return std::all_of(expected.begin(), expected.end(),
                       [&](auto const& entry) { return entry.second == 0 || balance.count(entry.first) != 0; });
}
}  // namespace

std::optional<std::vector<std::vector<std::vector<unsigned> > > > decomposeIntoWalks(
    std::vector<FlowEdge> const& flow, unsigned source, std::vector<FlowTarget> const& targets,
    SplicePosition position)
{
    if (!conserves(flow, source, targets))
        return std::nullopt;
    RemainingFlow remaining(flow);
    // Per walk its edges, the vertex each edge enters and its entry of `targets`; the walk's
    // vertices are the source followed by those heads.
    std::vector<std::vector<unsigned> > walks;
    std::vector<std::vector<unsigned> > heads;
    std::vector<std::size_t> owner;
    // Open walks first: each ends at the first vertex that still awaits a walk. The flow left
    // conserves with one walk less at both ends, so a walk gets stuck only where the flow is wrong.
    std::map<unsigned, long> awaited;
    long open = 0;
    for (auto const& target : targets)
        if (target.vertex != source)
        {
            awaited[target.vertex] += target.count;
            open += target.count;
        }
    std::vector<long> assigned(targets.size(), 0);
    auto const isAwaited = [&awaited](unsigned v) {
        auto const it = awaited.find(v);
        return it != awaited.end() && it->second > 0;
    };
    for (long w = 0; w < open; ++w)
    {
        walks.emplace_back();
        heads.emplace_back();
        if (!remaining.walk(source, isAwaited, walks.back(), heads.back()))
            return std::nullopt;
        unsigned const end = heads.back().back();
        --awaited[end];
        std::size_t i = 0;
        while (targets[i].vertex != end || assigned[i] == targets[i].count)
            ++i;
        ++assigned[i];
        owner.push_back(i);
    }
    // A closed walk (its target is the source) ends at its first return.
    model::WalkEnds const closed{source, source};
    auto const isSource = [&closed](unsigned v) { return closed.stopsAt(v); };
    for (std::size_t i = 0; i < targets.size(); ++i)
        for (long w = 0; targets[i].vertex == source && w < targets[i].count; ++w)
        {
            walks.emplace_back();
            heads.emplace_back();
            if (!remaining.walk(source, isSource, walks.back(), heads.back()))
                return std::nullopt;
            owner.push_back(i);
        }
    while (remaining.remaining() > 0)
    {
        // The splice point: a walk vertex with unused edges leaving it; the flow left is a
        // circulation, so a tour from there returns to it.
        bool found = false;
        std::size_t walkAt = 0;
        std::size_t positionAt = 0;
        for (std::size_t w = 0; w < walks.size() && !(found && position == SplicePosition::First); ++w)
            for (std::size_t p = 0; p <= heads[w].size(); ++p)
            {
                unsigned const vertex = p == 0 ? source : heads[w][p - 1];
                if (!remaining.hasOut(vertex))
                    continue;
                if (!found || position == SplicePosition::Last)
                {
                    walkAt = w;
                    positionAt = p;
                }
                found = true;
                if (position == SplicePosition::First)
                    break;
            }
        if (!found)
            return std::nullopt;
        unsigned const vertex = positionAt == 0 ? source : heads[walkAt][positionAt - 1];
        std::vector<unsigned> tourEdges;
        std::vector<unsigned> tourHeads;
        if (!remaining.walk(vertex, [vertex](unsigned v) { return v == vertex; }, tourEdges, tourHeads))
            return std::nullopt;
        auto const at = static_cast<std::ptrdiff_t>(positionAt);
        walks[walkAt].insert(walks[walkAt].begin() + at, tourEdges.begin(), tourEdges.end());
        heads[walkAt].insert(heads[walkAt].begin() + at, tourHeads.begin(), tourHeads.end());
    }
    std::vector<std::vector<std::vector<unsigned> > > perTarget(targets.size());
    for (std::size_t w = 0; w < walks.size(); ++w)
        perTarget[owner[w]].push_back(std::move(walks[w]));
    return perTarget;
}
}  // namespace zerbin
