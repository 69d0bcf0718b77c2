// Master's ng-route neighbourhoods: cycles in the LP's paths enlarge them and retire the columns with a
// forbidden cycle (Baldacci, Mingozzi & Roberti 2011; dynamic ng-sets: Roberti & Mingozzi 2014).
#include "bnp/Master.hpp"

#include "bnp/MasterDetail.hpp"
#include "graph/GraphInterface.hpp"
#include "model/Tolerances.hpp"
#include "pricing/GraphSetupData.hpp"

#include <algorithm>
#include <limits>
#include <map>
#include <unordered_set>

namespace zerbin
{
using namespace master_detail;

namespace
{
bool anySetupData(std::vector<model::GraphModel> const& graphModels)
{
    return std::any_of(graphModels.begin(), graphModels.end(),
                       [](model::GraphModel const& graphModel) { return graphModel.setupData != nullptr; });
}
}  // namespace

// Only the first graph model gets its neighbours initialised here, and only when it carries setup
// data; the other models get theirs through updateNeighbours.
void Master::addInitialNeighbours()
{
    if (!graphModels.empty() && graphModels.front().setupData != nullptr)
        graphModels.front().initializeNeighbours();
}

// Returns true when this call recorded at least one new cycle. removedCols receives the indices
// that forEachLpColumn reports for LP path columns holding a recorded cycle.
bool Master::updateNeighbours(std::vector<unsigned>& removedCols)
{
    // Checked per call rather than once per process, so one solve's answer never leaks into the next.
    if (!anySetupData(graphModels))
        return false;

    // The cycle sets are fresh on each call, so the count below covers only cycles found now.
    // Through operator[], columns of the same model share one set, and a cycle already found in an
    // earlier column is not counted again.
    std::map<model::GraphModelId, CycleSet> cyclesPerModel;
    auto const& x = lp.getColSol();
    // Bounded by the solution's size as well, so x is never read past its end.
    int const numCols = std::min(lp.getNumCols(), static_cast<int>(x.size()));
    for (int i = 0; i < numCols; ++i)
    {
        // Columns whose value is below the integrality tolerance count as zero; artificial columns
        // have no path to scan.
        if (x[i] < tolerance::integrality || isArtificial(i))
            continue;
        Column const& column = dataMapper.getColumn(dataMapper.lpColIndexToColIndex(i));
        if (column.type != pathColumnType || column.edges.empty())
            continue;
        model::GraphModel& graphModel = getGraphModel(*column.graphModelId);
        if (graphModel.setupData == nullptr || graphModel.graph == nullptr)
            continue;
        updateNeighbours(graphModel, getVertices(graphModel, column.edges), cyclesPerModel[graphModel.id]);
    }

    std::size_t count = 0;
    for (auto& [modelId, cycles] : cyclesPerModel)
    {
        model::GraphModel& graphModel = getGraphModel(modelId);
        // Runs once per model, after every positive column of that model has enlarged its lists.
        graphModel.initializeNeighbours();
        count += cycles.size();
        findColsContainingForbiddenCycle(graphModel, removedCols, cycles);
    }
    return count != 0;
}

// Neighbour lists only grow here: resize keeps existing lists and adds empty ones up to the vertex
// count. The loop repeats until a pass over the walk's cycles inserts nothing new into the shared
// set.
void Master::updateNeighbours(model::GraphModel& graphModel, std::vector<model::VertexId>&& vertices, CycleSet& cycles)
{
    auto& neighbourhoods = graphModel.setupData->neighbours;
    neighbourhoods.resize(graphModel.graph->num_vertices());
    bool added = true;
    while (added)
    {
        added = false;
        for (auto const& cycle : getCycles(vertices, settings.Master_NgSet_Alpha))
            if (cycles.insert(cycle).second)
            {
                createNeighbourhood(neighbourhoods, cycle);
                added = true;
            }
    }
}

// For each position whose vertex already occurred, the nearest earlier occurrence within `window`
// positions closes a cycle. Example: walk 1,2,3,2,4 with window 5; at position 3 the scan finds
// vertex 2 at position 1, giving the cycle {2,3}. With window 1 the scan only checks position 2
// (vertex 3), so no cycle is taken.
Master::CycleSet Master::getCycles(std::vector<model::VertexId> const& vertices, unsigned window)
{
    CycleSet result;
    std::unordered_set<model::VertexId> seen;
    for (std::size_t pos = 0; pos < vertices.size(); ++pos)
    {
        if (seen.insert(vertices[pos]).second)
            continue;
        auto const [first, last] = findCycle(vertices, 0, pos, window);
        if (first != last)
            result.insert(createCycle(vertices, first, last));
    }
    return result;
}

// Returns (q, pos) for the closest q in [lowest, pos) holding the same vertex, or the empty pair
// (first, first) when there is none.
std::pair<std::size_t, std::size_t> Master::findCycle(std::vector<model::VertexId> const& vertices, std::size_t first,
                                                      std::size_t pos, unsigned window)
{
    // The ternary keeps pos - window from wrapping below zero when pos < window.
    std::size_t const lowest = std::max(first, pos >= window ? pos - window : std::size_t{0});
    // This visits pos-1 down to lowest, so the first match is the shortest cycle.
    for (std::size_t q = pos; q-- > lowest;)
        if (vertices[q] == vertices[pos])
            return {q, pos};
    return {first, first};
}

// The range is half-open, so the repeated vertex appears once. Sorting and removing duplicates
// makes the same vertex set from different walks compare equal in CycleSet.
Master::Cycle Master::createCycle(std::vector<model::VertexId> const& vertices, std::size_t first, std::size_t last)
{
    Cycle cycle(vertices.begin() + static_cast<std::ptrdiff_t>(first),
                vertices.begin() + static_cast<std::ptrdiff_t>(last));
    std::sort(cycle.begin(), cycle.end());
    cycle.erase(std::unique(cycle.begin(), cycle.end()), cycle.end());
    return cycle;
}

// Each cycle vertex gets every other cycle vertex as a neighbour. Ids past the list count are
// skipped. Each list is kept sorted and unique, so adding a cycle twice changes nothing.
void Master::createNeighbourhood(std::vector<std::vector<unsigned> >& neighbourhoods, Cycle const& cycle)
{
    for (auto const v : cycle)
    {
        auto const index = static_cast<std::size_t>(v);
        if (index >= neighbourhoods.size())
            continue;
        auto& list = neighbourhoods[index];
        for (auto const w : cycle)
            if (w != v)
                list.push_back(static_cast<unsigned>(w));
        std::sort(list.begin(), list.end());
        list.erase(std::unique(list.begin(), list.end()), list.end());
    }
}

// The window is the whole walk, so every repeat is looked at whatever Master_NgSet_Alpha is; min
// caps it at the largest unsigned value.
bool Master::containForbiddenCycle(std::vector<model::VertexId>&& vertices, CycleSet const& cycles)
{
    auto const window = static_cast<unsigned>(std::min<std::size_t>(vertices.size(), std::numeric_limits<unsigned>::max()));
    for (auto const& cycle : getCycles(vertices, window))
        if (cycles.count(cycle) != 0)
            return true;
    return false;
}

void Master::findColsContainingForbiddenCycle(model::GraphModel& graphModel, std::vector<unsigned>& removedCols,
                                              CycleSet const& cycles)
{
    forEachLpColumn([&](unsigned c, Column const& column) {
        if (column.type == pathColumnType && column.graphModelId && *column.graphModelId == graphModel.id
            && !column.edges.empty() && containForbiddenCycle(getVertices(graphModel, column.edges), cycles))
            removedCols.push_back(c);
    });
}
}  // namespace zerbin
