// Brancher, settling a node without branching: an integral combination of path columns with the
// LP solution's integral flows, or else those flows decomposed into walks (Ahuja, Magnanti & Orlin 1993).
#include "bnp/Brancher.hpp"

#include "bnp/ColumnDomain.hpp"
#include "bnp/Column.hpp"
#include "bnp/DataMapper.hpp"
#include "bnp/LpBuilder.hpp"
#include "bnp/PathFlows.hpp"
#include "bnp/SolutionCheck.hpp"
#include "bnp/WalkDecomposition.hpp"
#include "graph/GraphInterface.hpp"
#include "lp/LpInterface.hpp"
#include "model/Tolerances.hpp"
#include "pricing/RcsppInterface.hpp"

#include <algorithm>
#include <cmath>
#include <deque>
#include <functional>
#include <limits>
#include <map>

namespace zerbin
{
namespace
{
/// Nodes the depth-first search for an integral combination may visit before it gives up (the
/// walk decomposition then takes over); it keeps the search's cost bounded on large pools.
constexpr std::size_t combinationSearchBudget = 200000;
/// Steps the search for a split of an integral flow into accepted walks may take, where splicing
/// cycles in finds none, before it gives up (the node is then left unsettled).
constexpr std::size_t walkSplitBudget = 200000;
/// A path column's multiplicity in a combination never exceeds this, whatever its upper bound.
constexpr double maxPathMultiplicity = 1e9;
/// Units of edge flow (edges summed over all walks) that a split into walks may hold: the split
/// keeps every walk at once, one entry per unit. A larger flow is not split; the whole parts of its
/// path values are taken as they are instead, and only the rest is split.
constexpr long maxSplitFlowUnits = 200000;

using TargetKey = std::pair<std::size_t, std::uint64_t>;  ///< (graph model, target index)
using GraphEdgeKey = std::pair<std::size_t, std::size_t>;  ///< (graph, edge)
using PathValue = std::pair<Column const*, double>;

/// Whether an edge of the flow carries a fractional value.
bool hasFractionalEdge(model::GraphFlow const& flow)
{
    for (std::size_t e = 0; e < flow.numEdges(); ++e)
        if (Brancher::isFractional(flow.traversals(static_cast<model::EdgeId>(e))))
            return true;
    return false;
}

/// A path column of the LP solution that a combination may repeat up to maxCount times, and the
/// whole part of its LP value that may be taken as it is (see wholePart).
struct Item
{
    unsigned columnIndex;
    long maxCount;
    long whole;
};

/// The integral paths of the LP solution per (graph model, target) and the integral flows they
/// carry: per target the number of paths, per graph edge its flow.
struct IntegralFlows
{
    std::map<TargetKey, std::vector<Item> > groups;
    std::map<TargetKey, long> targetFlow;
    std::map<GraphEdgeKey, long> edgeFlow;
    /// Per graph model its paths with their LP values, whose flow a walk decomposition splits.
    std::map<std::size_t, std::vector<PathValue> > pathsOf;
};

/// The graph edges of a path column, once per traversal.
using EdgesOf = std::function<std::vector<GraphEdgeKey>(Item const&)>;

/// Depth-first search over (group, path) choices; paths of one group are taken in non-decreasing
/// order so that each multiset is tried once. A combination can hold as many paths as the flows
/// count, so the search keeps its own stack of choices rather than the thread's.
class CombinationSearch
{
public:
    CombinationSearch(IntegralFlows const& flows, EdgesOf edgesOf, Deadline const& deadline)
        : flows(flows), edgesOf(std::move(edgesOf)), deadline(deadline),
          edgeRemaining(flows.edgeFlow)
    {
        for (auto const& [key, items] : flows.groups)
            keys.push_back(key);
    }

    /// Multiplicity per pool index of a combination that reproduces every flow; empty if none is
    /// found within the budget and before the deadline.
    std::optional<std::map<unsigned, long> > run()
    {
        if (keys.empty())
            return std::map<unsigned, long>{};
        Outcome outcome = enter(0, 0, flows.targetFlow.at(keys[0]));
        while (outcome != Outcome::Found && outcome != Outcome::GiveUp && !levels.empty())
        {
            Level& level = levels.back();
            if (level.taken != none)
                putBack(level);
            outcome = chooseNext(level);
            if (outcome == Outcome::Failed)
                levels.pop_back();
        }
        if (outcome != Outcome::Found)
            return std::nullopt;
        return chosen;
    }

private:
    static constexpr std::size_t none = std::numeric_limits<std::size_t>::max();
    /// Steps between two looks at the deadline.
    static constexpr std::size_t deadlineInterval = 256;

    /// One more path of group k still to choose (`remaining` of them), from its item `next` on; the
    /// item taken at this level (none before the first) and the graph edges it took.
    struct Level
    {
        std::size_t k;
        std::size_t next;
        long remaining;
        std::size_t taken;
        std::vector<GraphEdgeKey> edges;
    };

    enum class Outcome
    {
        Found,   ///< every flow is reproduced
        Pushed,  ///< a level was added: the search goes on from it
        Failed,  ///< nothing fits here: the level below tries its next item
        GiveUp   ///< the budget is spent or the deadline has passed
    };

    bool spend()
    {
        if (budget == 0)
            return false;
        --budget;
        return budget % deadlineInterval != 0 || !deadline.reached();
    }

    /// Goes on with `remaining` paths of group k from item `from` on, past every group it completes.
    Outcome enter(std::size_t k, std::size_t from, long remaining)
    {
        for (;;)
        {
            if (!spend())
                return Outcome::GiveUp;
            if (remaining != 0)
            {
                levels.push_back(Level{k, from, remaining, none, {}});
                return Outcome::Pushed;
            }
            if (k + 1 >= keys.size())
                return std::all_of(edgeRemaining.begin(), edgeRemaining.end(),
                                   [](auto const& entry) { return entry.second == 0; })
                           ? Outcome::Found
                           : Outcome::Failed;
            ++k;
            from = 0;
            remaining = flows.targetFlow.at(keys[k]);
        }
    }

    /// Takes the level's next item that fits and enters the level above it.
    Outcome chooseNext(Level& level)
    {
        auto const& items = flows.groups.at(keys[level.k]);
        while (level.next < items.size())
        {
            std::size_t const j = level.next++;
            Item const& item = items[j];
            if (chosen[item.columnIndex] >= item.maxCount)
                continue;
            auto keysOf = edgesOf(item);
            bool fits = true;
            for (auto const& key : keysOf)
                if (--edgeRemaining[key] < 0)
                    fits = false;
            if (!fits)
            {
                for (auto const& key : keysOf)
                    ++edgeRemaining[key];
                continue;
            }
            ++chosen[item.columnIndex];
            level.taken = j;
            level.edges = std::move(keysOf);
            // The same item may be taken again above; `level` moves once a level is pushed, and is
            // read again only where none was.
            std::size_t const k = level.k;
            long const remaining = level.remaining - 1;
            Outcome const outcome = enter(k, j, remaining);
            if (outcome != Outcome::Failed)
                return outcome;
            putBack(level);
        }
        return Outcome::Failed;
    }

    /// Undoes the level's choice.
    void putBack(Level& level)
    {
        --chosen[flows.groups.at(keys[level.k])[level.taken].columnIndex];
        for (auto const& key : level.edges)
            ++edgeRemaining[key];
        level.taken = none;
        level.edges.clear();
    }

    IntegralFlows const& flows;
    EdgesOf edgesOf;
    Deadline const& deadline;
    std::vector<TargetKey> keys;
    std::map<GraphEdgeKey, long> edgeRemaining;
    std::map<unsigned, long> chosen;
    std::vector<Level> levels;
    std::size_t budget = combinationSearchBudget;
};
}  // namespace

namespace
{
/// The whole part of a path column's LP value, which a solution may take as it is: the integer at
/// or below the value (within the integrality tolerance) for a path of an Integer graph model, and
/// none for a Binary one, whose walks must differ and whose values are at most 1 anyway.
long wholePart(model::GraphModel const& graphModel, double value)
{
    // Beyond this a value is far past any flow a split or a search could handle alike.
    constexpr double largestWhole = 1e18;
    if (graphModel.domain != model::Variable::Domain::Integer || !(value < largestWhole))
        return 0;
    return static_cast<long>(std::max(0.0, std::floor(value + tolerance::integrality)));
}

/// The integral graph models' paths of the LP solution (`x`) grouped by target, with the number of
/// paths per target and the flow per graph edge; why they are not all integral, or null.
char const* integralFlows(Brancher const& brancher, DataMapper const& mapper, std::vector<double> const& x,
                          int numCols, PathFlows& flowValues, IntegralFlows& flows)
{
    for (int i = 0; i < numCols; ++i)
    {
        if (std::abs(x[i]) <= tolerance::integrality)
            continue;
        unsigned const columnIndex = mapper.lpColIndexToColIndex(i);
        Column const& column = mapper.getColumn(columnIndex);
        if (column.type != Column::Type::Path)
            continue;
        model::GraphModel const& graphModel = brancher.getGraphModel(*column.graphModelId);
        if (graphModel.domain == model::Variable::Domain::Continuous || graphModel.graph == nullptr)
            continue;
        TargetKey const key{static_cast<std::size_t>(*column.graphModelId),
                            static_cast<std::uint64_t>(*column.targetIndex)};
        // The pool record's bound: the tree never bounds path columns itself.
        double const upper = std::min(column.upper, maxPathMultiplicity);
        flows.groups[key].push_back(Item{columnIndex, static_cast<long>(std::floor(upper + tolerance::integrality)),
                                         wholePart(graphModel, x[i])});
        flowValues.add(column, x[i]);
        flows.pathsOf[key.first].emplace_back(&column, x[i]);
    }
    for (auto const& [key, items] : flows.groups)
    {
        double const flow = flowValues.targets(key.first)[static_cast<std::size_t>(key.second)];
        if (Brancher::isFractional(flow))
            return "the number of paths of a subproblem is fractional";
        flows.targetFlow[key] = std::lround(flow);
    }
    for (std::size_t g = 0; g < flowValues.numGraphs(); ++g)
    {
        model::GraphFlow const& graphFlow = flowValues.graph(g);
        for (std::size_t e = 0; e < graphFlow.numEdges(); ++e)
        {
            double const flow = graphFlow.traversals(static_cast<model::EdgeId>(e));
            if (flow == 0.0)
                continue;
            if (Brancher::isFractional(flow))
                return "the integral subproblems carry a fractional edge flow";
            flows.edgeFlow[{g, e}] = std::lround(flow);
        }
    }
    return nullptr;
}

/// The master variables at their LP values (negative ones included) and the paths of continuous
/// graph models at theirs: what the integral flows leave as it is (the check settles them).
void addKeptLpValues(Brancher const& brancher, DataMapper const& mapper, std::vector<double> const& x, int numCols,
                     std::vector<Solution::Variable>& variables, std::vector<PathValue>& pathValues)
{
    for (int i = 0; i < numCols; ++i)
    {
        if (x[i] == 0.0)
            continue;
        unsigned const columnIndex = mapper.lpColIndexToColIndex(i);
        Column const& column = mapper.getColumn(columnIndex);
        if (column.type == Column::Type::Variable)
            variables.push_back(Solution::Variable{x[i], mapper.colIndexToVarId(columnIndex)});
        else if (column.type == Column::Type::Path
                 && brancher.getGraphModel(*column.graphModelId).domain == model::Variable::Domain::Continuous)
            pathValues.emplace_back(&column, x[i]);
    }
}

/// The flows that remain once the whole parts of the paths' values are taken as they are (added to
/// `whole`): per target at most as many paths as the LP has paths there with a fractional value,
/// however large the flows, so that the search and the split of the rest stay as small as the LP.
/// False where no path has a whole part (the rest is the flows themselves).
bool splitOffWholeParts(IntegralFlows const& flows, DataMapper const& mapper, EdgesOf const& edgesOf,
                        IntegralFlows& rest, std::vector<PathValue>& whole)
{
    rest = flows;
    std::map<Column const*, long> wholeOf;
    for (auto& [key, items] : rest.groups)
        for (Item& item : items)
        {
            if (item.whole == 0)
                continue;
            Column const& column = mapper.getColumn(item.columnIndex);
            wholeOf[&column] = item.whole;
            whole.emplace_back(&column, static_cast<double>(item.whole));
            rest.targetFlow[key] -= item.whole;
            for (auto const& edge : edgesOf(item))
                rest.edgeFlow[edge] -= item.whole;
            item.maxCount -= item.whole;
            item.whole = 0;
        }
    for (auto& [graphModel, paths] : rest.pathsOf)
        for (auto& [column, value] : paths)
            if (auto const it = wholeOf.find(column); it != wholeOf.end())
                value -= static_cast<double>(it->second);
    auto const negative = [](auto const& entry) { return entry.second < 0; };
    return !wholeOf.empty() && std::none_of(rest.targetFlow.begin(), rest.targetFlow.end(), negative)
           && std::none_of(rest.edgeFlow.begin(), rest.edgeFlow.end(), negative);
}
}  // namespace

bool Brancher::roundsIntegerValues(lp::LpInterface const& lp) const
{
    return SolutionCheck(dataMapper.get(), domains.get(), graphModels.get(), graphData.get()).roundsLpValues(lp);
}

std::optional<Solution> Brancher::findIntegralSolution(lp::LpInterface& lp, std::string* whyNot,
                                                       std::optional<SolutionCheck::Failure>* failed) const
{
    auto const fail = [whyNot](char const* reason) -> std::optional<Solution> {
        if (whyNot != nullptr)
            *whyNot = reason;
        return std::nullopt;
    };
    DataMapper& mapper = dataMapper.get();
    std::vector<double> const& x = lp.getColSol();
    int const numCols = std::min(lp.getNumCols(), static_cast<int>(x.size()));

    IntegralFlows flows;
    PathFlows flowValues(graphModels.get(), graphData.get());
    if (char const* const reason = integralFlows(*this, mapper, x, numCols, flowValues, flows))
        return fail(reason);

    // The paths of the integral solution with their multiplicities: a combination of the LP's
    // path columns, or else walks, new columns kept here until the solution is known to hold.
    std::deque<Column> walkColumns;
    std::vector<PathValue> pathValues;
    EdgesOf const edgesOf = [&](Item const& item) {
        Column const& column = mapper.getColumn(item.columnIndex);
        auto const g = toIndex(getGraphModel(*column.graphModelId).graph->graphId);
        std::vector<GraphEdgeKey> keysOf;
        keysOf.reserve(column.edges.size());
        for (auto const edge : column.edges)
            keysOf.emplace_back(g, static_cast<std::size_t>(edge));
        return keysOf;
    };
    // Adds the paths that carry `toSettle` to pathValues; why there are none, or null.
    auto const settle = [&](IntegralFlows& toSettle) -> char const* {
        CombinationSearch search(toSettle, edgesOf, deadline.get());
        if (auto const chosen = search.run())
        {
            for (auto const& [columnIndex, count] : *chosen)
                if (count > 0)
                    pathValues.emplace_back(&mapper.getColumn(columnIndex), static_cast<double>(count));
            return nullptr;
        }
        // Per graph model its targets and their path counts, in target order.
        std::map<std::size_t, std::vector<std::pair<std::uint64_t, long> > > targetsOf;
        for (auto const& [key, items] : toSettle.groups)
            targetsOf[key.first].emplace_back(key.second, toSettle.targetFlow.at(key));
        for (auto const& [index, targets] : targetsOf)
        {
            auto const& paths = toSettle.pathsOf[index];
            if (char const* const reason = decomposeIntoWalkColumns(index, targets, paths, walkColumns))
            {
                walkColumns.clear();
                return reason;
            }
        }
        for (Column const& column : walkColumns)
            pathValues.emplace_back(&column, 1.0);
        return nullptr;
    };
    if (char const* reason = settle(flows))
    {
        // Flows too large for a search or a split (one step or one entry per path), or ones whose
        // whole parts free the rest to split: the whole parts as they are, the rest settled alone.
        IntegralFlows rest;
        if (!splitOffWholeParts(flows, mapper, edgesOf, rest, pathValues) || (reason = settle(rest)) != nullptr)
            return fail(reason);
    }

    std::vector<Solution::Variable> variables;
    addKeptLpValues(*this, mapper, x, numCols, variables, pathValues);

    // The combination has the LP solution's flows, so it satisfies every row of the LP as far as
    // its integer values are integral; lazy rows outside the LP are checked too, since the LP
    // solution itself was never tested against them.
    SolutionCheck check(mapper, domains.get(), graphModels.get(), graphData.get());
    check.listWithin(settings.get().MIPGap, settings.get().MIPGapAbs);
    std::optional<SolutionCheck::Failure> failure;
    std::optional<Solution> solution = check.solution(MasterValues{std::move(variables), pathValues}, &failure, &lp);
    if (!solution)
    {
        if (whyNot != nullptr)
            *whyNot = std::string("the integral solution with these flows ") + failure->what;
        if (failed != nullptr)
            *failed = failure;
        return std::nullopt;
    }
    addWalkColumns(lp, walkColumns);
    return solution;
}

char const* Brancher::decomposeIntoWalkColumns(std::size_t graphModel,
                                               std::vector<std::pair<std::uint64_t, long> > const& targets,
                                               std::vector<std::pair<Column const*, double> > const& paths,
                                               std::deque<Column>& walkColumns) const
{
    auto const graphModelId = static_cast<model::GraphModelId>(graphModel);
    // The flow of its paths to all its targets (a merged graph model's targets share it).
    model::GraphFlow edgeFlow;
    GraphInterface const& graph = *getGraphModel(graphModelId).graph;
    edgeFlow.reset(graph.num_vertices(), graph.num_edges());
    for (auto const& [column, value] : paths)
        if (!column->incidence.empty())
            edgeFlow.add(column->incidence, value);
    if (hasFractionalEdge(edgeFlow))
        return "subproblems that share a graph carry integral vertex and edge flows only together, "
               "not each on its own, and flows are branched on per graph";
    auto walks = decomposeIntoAcceptedWalks(graphModelId, targets, edgeFlow);
    if (!walks)
        return "the integral flow of a subproblem does not split into walks that its rules accept";
    for (std::size_t t = 0; t < targets.size(); ++t)
        for (auto& walk : (*walks)[t])
            walkColumns.push_back(makePathColumn(getGraphModel(graphModelId), graphModelId, targets[t].first, walk));
    return nullptr;
}

std::optional<std::vector<std::vector<std::vector<unsigned> > > > Brancher::decomposeIntoAcceptedWalks(
    model::GraphModelId graphModelId, std::vector<std::pair<std::uint64_t, long> > const& targets,
    model::GraphFlow const& edgeFlow) const
{
    model::GraphModel const& graphModel = getGraphModel(graphModelId);
    if (graphModel.sourceTargets == nullptr || graphModel.pricer == nullptr)
        return std::nullopt;
    std::vector<FlowTarget> ends;
    for (auto const& [targetIndex, count] : targets)
    {
        if (targetIndex >= graphModel.sourceTargets->targets.size())
            return std::nullopt;
        ends.push_back(FlowTarget{static_cast<unsigned>(graphModel.sourceTargets->targets[targetIndex]), count});
    }
    GraphInterface const& graph = *graphModel.graph;
    if (hasFractionalEdge(edgeFlow))
        return std::nullopt;
    std::vector<FlowEdge> flow;
    for (std::size_t e = 0; e < edgeFlow.numEdges(); ++e)
    {
        auto const id = static_cast<model::EdgeId>(e);
        if (double const value = edgeFlow.traversals(id); value != 0.0)
            flow.push_back(FlowEdge{static_cast<unsigned>(e), static_cast<unsigned>(graph.getFromVertex(id)),
                                    static_cast<unsigned>(graph.getToVertex(id)), std::lround(value)});
    }
    // A split holds every unit of the flow at once (and the search takes a step per unit).
    long units = 0;
    for (FlowEdge const& edge : flow)
    {
        if (edge.count > maxSplitFlowUnits - units)
            return std::nullopt;
        units += edge.count;
    }
    auto const source = static_cast<unsigned>(graphModel.sourceTargets->source);
    // A Binary subproblem takes each walk once, so its walks to one target must differ.
    bool const distinct = graphModel.domain == model::Variable::Domain::Binary;
    auto const acceptsWalk = [&](std::vector<unsigned> const& walk, std::size_t entry) {
        return graphModel.pricer->acceptsWalk(walk, static_cast<std::size_t>(targets[entry].first));
    };
    auto const accepted = [&](std::vector<std::vector<std::vector<unsigned> > > walks) {
        for (std::size_t t = 0; t < walks.size(); ++t)
        {
            for (auto const& walk : walks[t])
                if (!acceptsWalk(walk, t))
                    return false;
            std::sort(walks[t].begin(), walks[t].end());
            if (distinct && std::adjacent_find(walks[t].begin(), walks[t].end()) != walks[t].end())
                return false;
        }
        return true;
    };
    // Where cycles are spliced changes the resources along a walk: both ends are tried, and then
    // every other way to walk the flow.
    for (SplicePosition const position : {SplicePosition::First, SplicePosition::Last})
    {
        auto walks = decomposeIntoWalks(flow, source, ends, position);
        if (walks && accepted(*walks))
            return walks;
    }
    return searchWalkSplit(flow, source, ends, acceptsWalk, distinct, walkSplitBudget, &deadline.get());
}

void Brancher::addWalkColumns(lp::LpInterface& lp, std::deque<Column>& walkColumns) const
{
    if (walkColumns.empty())
        return;
    DataMapper& mapper = dataMapper.get();
    auto& records = mapper.getColumnPool().records;
    std::vector<unsigned> indices;
    for (Column& column : walkColumns)
    {
        // The pool keeps one column per walk: a second copy of a Binary walk in the LP would let an
        // LP solution use that walk twice.
        std::vector<unsigned> edges;
        edges.reserve(column.edges.size());
        for (auto const edge : column.edges)
            edges.push_back(static_cast<unsigned>(edge));
        if (auto const known = mapper.findPathColumn(*column.graphModelId, *column.targetIndex, edges))
        {
            if (!mapper.getColumn(*known).inLp && std::find(indices.begin(), indices.end(), *known) == indices.end())
                indices.push_back(*known);
            continue;
        }
        records.push_back(std::move(column));
        indices.push_back(static_cast<unsigned>(records.size() - 1));
    }
    walkColumns.clear();
    LpBuilder builder(mapper, lp);
    builder.addCols(indices, 0, false);
}
}  // namespace zerbin
