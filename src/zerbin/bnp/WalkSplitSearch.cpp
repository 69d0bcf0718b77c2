// Splits an integral edge flow into walks that must pass further checks (resource rules, distinct
// walks of a Binary subproblem), where splicing cycles in as the flow decomposition does need not
// find such a split: a depth-first search over every way to walk the flow's edges.
#include "bnp/WalkDecomposition.hpp"

#include <algorithm>
#include <map>

namespace zerbin
{
namespace
{
class WalkSplitSearch
{
public:
    WalkSplitSearch(std::vector<FlowEdge> const& flow, unsigned source, std::vector<FlowTarget> const& targets,
                    WalkAcceptance const& accepts, bool distinct, std::size_t budget)
        : flow(flow), source(source), targets(targets), accepts(accepts), distinct(distinct), budget(budget),
          left(flow.size()), walks(targets.size())
    {
        for (std::size_t e = 0; e < flow.size(); ++e)
        {
            left[e] = flow[e].count;
            remaining += flow[e].count;
            out[flow[e].tail].push_back(e);
        }
    }

    std::optional<std::vector<std::vector<std::vector<unsigned> > > > run()
    {
        long needed = 0;
        for (FlowTarget const& target : targets)
            needed += target.count;
        if (needed == 0 || !nextWalk(0))
            return std::nullopt;
        return walks;
    }

private:
    /// Starts the next walk of entry k (or of a later entry once k has all its walks).
    bool nextWalk(std::size_t k)
    {
        while (k < targets.size() && static_cast<long>(walks[k].size()) == targets[k].count)
            ++k;
        if (k == targets.size())
            return remaining == 0;
        current.clear();
        return extend(k, source);
    }

    /// Goes on with the current walk of entry k, standing at v.
    bool extend(std::size_t k, unsigned v)
    {
        if (budget == 0)
            return false;
        --budget;
        unsigned const target = targets[k].vertex;
        auto const it = out.find(v);
        if (it == out.end())
            return false;
        for (std::size_t const e : it->second)
        {
            unsigned const head = flow[e].head;
            if (left[e] == 0 || (head == source && head != target))
                continue;
            --left[e];
            --remaining;
            current.push_back(flow[e].id);
            bool const found = head == target ? closeWalk(k) : extend(k, head);
            current.pop_back();
            ++left[e];
            ++remaining;
            if (found)
                return true;
        }
        return false;
    }

    /// The current walk has reached the target of entry k.
    bool closeWalk(std::size_t k)
    {
        auto& done = walks[k];
        // Walks of one entry in increasing order (strictly where they must differ): each split once.
        if (!done.empty() && (current < done.back() || (distinct && current == done.back())))
            return false;
        if (!accepts(current, k))
            return false;
        done.push_back(current);
        std::vector<unsigned> const saved = current;
        bool const found = nextWalk(k);
        current = saved;
        if (!found)
            done.pop_back();
        return found;
    }

    std::vector<FlowEdge> const& flow;
    unsigned source;
    std::vector<FlowTarget> const& targets;
    WalkAcceptance const& accepts;
    bool distinct;
    std::size_t budget;
    std::vector<long> left;
    long remaining = 0;
    std::map<unsigned, std::vector<std::size_t> > out;
    std::vector<unsigned> current;
    std::vector<std::vector<std::vector<unsigned> > > walks;
};
}  // namespace

std::optional<std::vector<std::vector<std::vector<unsigned> > > > searchWalkSplit(
    std::vector<FlowEdge> const& flow, unsigned source, std::vector<FlowTarget> const& targets,
    WalkAcceptance const& accepts, bool distinct, std::size_t budget)
{
    return WalkSplitSearch(flow, source, targets, accepts, distinct, budget).run();
}
}  // namespace zerbin
