#pragma once

// The items that a graph support marks as usable by its walks must hold every item of every walk
// its pricer finds: pricing drops the duals of the items left out, so a path over one of them would
// be priced without them.

#include "model/WalkItems.hpp"
#include "pricing/GraphSupportInterface.hpp"
#include "pricing/PricingPath.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zerbin::test
{
/// Checks the support's own marks (its walkItemEnds, both kinds of markWalkItems) against the paths.
inline void expectMarksHoldPaths(GraphSupportInterface const& support, std::vector<PricingPath> const& paths,
                                 std::string const& where)
{
    model::WalkItemEnds ends;
    ASSERT_TRUE(support.walkItemEnds(ends)) << where;
    GraphInterface const& graph = support.getGraph();
    for (auto const how : {model::WalkMarks::Bounded, model::WalkMarks::Exact})
    {
        std::vector<char> edges;
        std::vector<char> vertices;
        (void)support.markWalkItems({ends}, nullptr, edges, vertices, how);
        for (auto const& path : paths)
            for (auto const id : path.edges)
            {
                auto const tail = static_cast<std::size_t>(graph.getFromVertex(model::EdgeId{id}));
                EXPECT_TRUE(id < edges.size() && edges[id]) << where << ": edge " << id;
                EXPECT_TRUE(tail < vertices.size() && vertices[tail]) << where << ": vertex " << tail;
            }
    }
}
}  // namespace zerbin::test
