#pragma once

#include "TreeTestSupport.hpp"

#include "bnp/Brancher.hpp"
#include "bnp/Column.hpp"
#include "bnp/Row.hpp"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

/// What the branching tests share: a brancher over a test harness, path columns and merged graph
/// models added to it, columns fixed in its LP, a small graph, and a master-only LP at given values.
namespace zerbin::test
{
using Domain = model::Variable::Domain;

inline Brancher makeBrancher(Harness& h)
{
    return Brancher(*h.logger, h.settings, h.startDeadline(), h.pool2, h.upper, h.domains, h.graphModels, h.graphData,
                    *h.dataMapper);
}

/// A path column appended to the column pool (not in the LP).
inline unsigned addPathColumn(Harness& h, unsigned graphModel, std::vector<unsigned> const& edges, double cost = 1.0,
                              std::uint64_t targetIndex = 0)
{
    auto& records = h.dataMapper->getColumnPool().records;
    records.emplace_back(Column::Type::Path, cost, 0.0, 2.0, static_cast<model::GraphModelId>(graphModel), targetIndex,
                         edges, h.graphModels[graphModel].graph, false);
    return static_cast<unsigned>(records.size() - 1);
}

/// A graph model with several targets on the harness's graph `graph`, as subproblems that share
/// a resource-free graph, a source and a domain are merged into; returns its id.
inline unsigned addMergedGraphModel(Harness& h, std::size_t graph, unsigned source, std::vector<unsigned> const& targets)
{
    auto& fakeGraph = static_cast<FakeGraph&>(*h.graphData[graph].graph);
    auto ends = std::make_unique<model::GraphSourceTargets>();
    ends->source = static_cast<model::VertexId>(source);
    for (auto const t : targets)
        ends->targets.push_back(static_cast<model::VertexId>(t));
    auto support = std::make_unique<FakeSupport>(*h.logger, fakeGraph, *ends);
    auto pricer = std::make_unique<FakePricer>(*support, FakePricer::Paths{}, false, WalkReplay::AnyWalk);
    auto const id = static_cast<unsigned>(h.graphModels.size());
    std::size_t const k = targets.size();
    h.graphModels.emplace_back(static_cast<model::GraphModelId>(id), fakeGraph, std::move(support), nullptr, nullptr,
                               std::move(pricer), std::move(ends), nullptr, Domain::Integer,
                               std::vector<double>(k, 0.0), std::vector<double>(k, 0.0), std::vector<double>(k, 5.0));
    return id;
}

/// Puts pool columns into the LP and fixes each at its value, so a solve reproduces the values.
inline void fixInLp(Harness& h, std::vector<std::pair<unsigned, double> > const& columns)
{
    LpBuilder builder(*h.dataMapper, *h.lp);
    std::vector<unsigned> indices;
    for (auto const& [index, value] : columns)
        indices.push_back(index);
    builder.addCols(indices, 0, false);
    for (auto const& [index, value] : columns)
        h.lp->setColBounds(h.dataMapper->colIndexToLpColIndex(index), value, value);
}

// s=0, a=1, b=2, t=3; edges 0: s->a, 1: a->b, 2: b->a, 3: a->t, 4: s->b, 5: b->t
inline std::vector<FakeGraph::Edge> smallGraph()
{
    return {{0, 1, 1.0}, {1, 2, 1.0}, {2, 1, 1.0}, {1, 3, 1.0}, {0, 2, 1.0}, {2, 3, 1.0}};
}

/// A master-only LP whose columns are fixed at the given values (solved).
inline void masterValues(Harness& h, std::vector<std::pair<double, Domain> > const& values)
{
    for (auto const& [value, domain] : values)
        h.addVariable(1.0, value, value, domain);
    ASSERT_TRUE(h.lp->solve());
}
}  // namespace zerbin::test
