// Splits an integral edge flow into source-to-target walks: the flow decomposition theorem (Ahuja,
// Magnanti & Orlin 1993, sec. 3.5), with cycles spliced in as in Hierholzer's Euler-tour algorithm.
#include "bnp/WalkDecomposition.hpp"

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

    /// Follows unused edges from `from` until the walk first reaches `to` (after at least one
    /// edge); false when it gets stuck.
    bool walk(unsigned from, unsigned to, std::vector<unsigned>& edges, std::vector<unsigned>& heads)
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
        } while (v != to);
        return true;
    }

    [[nodiscard]] long remaining() const { return total; }

private:
    std::vector<FlowEdge> const& flow;
    std::vector<long> left;
    std::map<unsigned, std::vector<std::size_t> > out;
    long total = 0;
};

bool conserves(std::vector<FlowEdge> const& flow, unsigned source, unsigned target, long count)
{
    std::map<unsigned, long> balance;
    for (auto const& edge : flow)
    {
        if (edge.count < 0)
            return false;
        balance[edge.tail] += edge.count;
        balance[edge.head] -= edge.count;
    }
    for (auto const& [vertex, value] : balance)
    {
        long expected = 0;
        if (source != target && vertex == source)
            expected = count;
        else if (source != target && vertex == target)
            expected = -count;
        if (value != expected)
            return false;
    }
    // A source absent from the flow conserves only when nothing leaves it.
    return count == 0 || source == target || balance.count(source) != 0;
}
}  // namespace

std::optional<std::vector<std::vector<unsigned> > > decomposeIntoWalks(std::vector<FlowEdge> const& flow,
                                                                       unsigned source, unsigned target, long count,
                                                                       SplicePosition position)
{
    if (count < 0 || !conserves(flow, source, target, count))
        return std::nullopt;
    RemainingFlow remaining(flow);
    // Per walk its edges and the vertex each edge enters; the walk's vertices are the source
    // followed by those heads.
    std::vector<std::vector<unsigned> > walks(static_cast<std::size_t>(count));
    std::vector<std::vector<unsigned> > heads(static_cast<std::size_t>(count));
    for (std::size_t w = 0; w < walks.size(); ++w)
        if (!remaining.walk(source, target, walks[w], heads[w]))
            return std::nullopt;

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
        if (!remaining.walk(vertex, vertex, tourEdges, tourHeads))
            return std::nullopt;
        auto const at = static_cast<std::ptrdiff_t>(positionAt);
        walks[walkAt].insert(walks[walkAt].begin() + at, tourEdges.begin(), tourEdges.end());
        heads[walkAt].insert(heads[walkAt].begin() + at, tourHeads.begin(), tourHeads.end());
    }
    return walks;
}
}  // namespace zerbin
