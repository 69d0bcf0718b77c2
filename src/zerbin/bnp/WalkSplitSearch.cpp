// Splits an integral edge flow into walks that must pass further checks (resource rules, distinct
// walks of a Binary subproblem), where splicing cycles in as the flow decomposition does need not
// find such a split: a depth-first search over every way to walk the flow's edges. A walk can be as
// long as the graph, so the search keeps its own stack of steps rather than the thread's.
#include "bnp/WalkDecomposition.hpp"

#include "model/Deadline.hpp"
#include "model/WalkRule.hpp"

#include <algorithm>
#include <limits>
#include <map>

namespace zerbin
{
namespace
{
/// Steps between two looks at the deadline: a clock read costs about as much as a few steps.
constexpr std::size_t deadlineInterval = 256;

class WalkSplitSearch
{
public:
    WalkSplitSearch(std::vector<FlowEdge> const& flow, unsigned source, std::vector<FlowTarget> const& targets,
                    WalkAcceptance const& accepts, bool distinct, std::size_t budget, Deadline const* deadline)
        : flow(flow), source(source), targets(targets), accepts(accepts), distinct(distinct), budget(budget),
          deadline(deadline), left(flow.size()), walks(targets.size())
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
        std::size_t const first = firstOpenEntry(0);
        if (needed == 0 || first == targets.size() || !openWalk(first, none))
            return std::nullopt;
        while (!stack.empty())
        {
            Step& step = stack.back();
            if (step.taken != none)
            {
                giveBack(step.taken);
                step.taken = none;
            }
            switch (advance(stack.back()))
            {
                case Outcome::Found: return walks;
                case Outcome::GiveUp: return std::nullopt;
                case Outcome::Deeper: break;
                case Outcome::Exhausted: retreat(); break;
            }
        }
        return std::nullopt;
    }

private:
    static constexpr std::size_t none = std::numeric_limits<std::size_t>::max();

    /// One vertex of the walk being built: the entry the walk goes to, where it stands, the next of
    /// the vertex's flow edges to try and the one it has taken (none before the first try). A step
    /// that opens a walk names the entry whose walk was closed just before (none for the first).
    struct Step
    {
        std::size_t entry;
        unsigned vertex;
        std::size_t next;
        std::size_t taken;
        std::size_t closed;
        bool opensWalk;
    };

    enum class Outcome
    {
        Found,      ///< every walk is drawn and every edge used
        Deeper,     ///< a step was taken: the search goes on from the new top of the stack
        Exhausted,  ///< no edge of this step's vertex is left to try
        GiveUp      ///< the budget is spent or the deadline has passed
    };

    /// The first entry from k on that still lacks walks (targets.size() when none does).
    std::size_t firstOpenEntry(std::size_t k) const
    {
        while (k < targets.size() && static_cast<long>(walks[k].size()) == targets[k].count)
            ++k;
        return k;
    }

    /// Counts one step against the budget and, now and then, looks at the deadline.
    bool spend()
    {
        if (budget == 0)
            return false;
        --budget;
        ++steps;
        return steps % deadlineInterval != 0 || deadline == nullptr || !deadline->reached();
    }

    bool push(std::size_t entry, unsigned vertex, bool opensWalk, std::size_t closed)
    {
        if (!spend())
            return false;
        stack.push_back(Step{entry, vertex, 0, none, closed, opensWalk});
        return true;
    }

    /// Starts a walk of entry k (a valid entry) at the source, after the walk of entry `closed`.
    bool openWalk(std::size_t k, std::size_t closed)
    {
        current.clear();
        return push(k, source, true, closed);
    }

    void take(std::size_t e)
    {
        --left[e];
        --remaining;
        current.push_back(flow[e].id);
    }

    void giveBack(std::size_t e)
    {
        current.pop_back();
        ++left[e];
        ++remaining;
    }

    /// Tries the next edges of the step's vertex until one leads on.
    Outcome advance(Step& step)
    {
        auto const it = out.find(step.vertex);
        if (it == out.end())
            return Outcome::Exhausted;
        unsigned const target = targets[step.entry].vertex;
        while (step.next < it->second.size())
        {
            std::size_t const e = it->second[step.next++];
            unsigned const head = flow[e].head;
            if (left[e] == 0 || !model::WalkEnds{source, target}.mayStep(step.vertex, head, current.size()))
                continue;
            take(e);
            step.taken = e;
            // A push may grow the stack and move `step`: nothing reads it after one.
            Outcome const outcome = head == target ? closeWalk(step.entry)
                                                   : (push(step.entry, head, false, none) ? Outcome::Deeper
                                                                                          : Outcome::GiveUp);
            if (outcome != Outcome::Exhausted)
                return outcome;
            giveBack(e);
            step.taken = none;
        }
        return Outcome::Exhausted;
    }

    /// The current walk has reached the target of entry k: it is kept and the next walk opened, or
    /// Exhausted tells the caller to try another edge.
    Outcome closeWalk(std::size_t k)
    {
        if (!spend())
            return Outcome::GiveUp;
        auto& done = walks[k];
        // Walks of one entry in increasing order (strictly where they must differ): each split once.
        if (!done.empty() && (current < done.back() || (distinct && current == done.back())))
            return Outcome::Exhausted;
        if (!accepts(current, k))
            return Outcome::Exhausted;
        done.push_back(current);
        std::size_t const next = firstOpenEntry(k);
        if (next == targets.size())
        {
            if (remaining == 0)
                return Outcome::Found;
            done.pop_back();
            return Outcome::Exhausted;
        }
        return openWalk(next, k) ? Outcome::Deeper : Outcome::GiveUp;
    }

    /// Leaves the top step; where it opened a walk, the walk closed before it is the current one again.
    void retreat()
    {
        Step const step = stack.back();
        stack.pop_back();
        if (step.opensWalk && step.closed != none)
        {
            current = std::move(walks[step.closed].back());
            walks[step.closed].pop_back();
        }
    }

    std::vector<FlowEdge> const& flow;
    unsigned source;
    std::vector<FlowTarget> const& targets;
    WalkAcceptance const& accepts;
    bool distinct;
    std::size_t budget;
    Deadline const* deadline;
    std::size_t steps = 0;
    std::vector<long> left;
    long remaining = 0;
    std::map<unsigned, std::vector<std::size_t> > out;
    std::vector<Step> stack;
    std::vector<unsigned> current;
    std::vector<std::vector<std::vector<unsigned> > > walks;
};
}  // namespace

std::optional<std::vector<std::vector<std::vector<unsigned> > > > searchWalkSplit(
    std::vector<FlowEdge> const& flow, unsigned source, std::vector<FlowTarget> const& targets,
    WalkAcceptance const& accepts, bool distinct, std::size_t budget, Deadline const* deadline)
{
    return WalkSplitSearch(flow, source, targets, accepts, distinct, budget, deadline).run();
}
}  // namespace zerbin
