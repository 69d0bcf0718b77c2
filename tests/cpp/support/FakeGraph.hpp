#pragma once

#include "support/Journal.hpp"

#include "graph/GraphInterface.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <utility>
#include <vector>

namespace zerbin::test
{
/// The graph container of the tests: a directed graph given by its edge list (tail, head, cost),
/// with the scaled reduced cost of every edge that the graph supports on it write (shared by the
/// graph models on it, like the edge records of a real container).
///
/// Every graph support refers to its graph container, so a container must be destroyed after the
/// supports on it: the fake supports count themselves here, and a container destroyed while one
/// of them still lives fails the running test (and, under AddressSanitizer, the support's
/// destructor then touches freed memory).
class FakeGraph : public GraphInterface
{
public:
    struct Edge
    {
        unsigned tail;
        unsigned head;
        double cost = 0.0;
    };

    FakeGraph(model::GraphId id, std::size_t numVertices, std::vector<Edge> edges = {}, bool shared = false)
        : GraphInterface(id, shared), numVertices(numVertices), edges(std::move(edges))
    {
    }
    FakeGraph(FakeGraph const&) = delete;
    FakeGraph& operator=(FakeGraph const&) = delete;
    ~FakeGraph() override
    {
        EXPECT_EQ(liveSupports, 0) << "a graph support outlives graph container " << static_cast<unsigned>(graphId);
        if (journal != nullptr)
            journal->add("graph");
    }

    [[nodiscard]] std::size_t num_vertices() const override { return numVertices; }
    [[nodiscard]] std::size_t num_edges() const override { return edges.size(); }
    [[nodiscard]] model::VertexId getFromVertex(model::EdgeId e) const override
    {
        return static_cast<model::VertexId>(edges[static_cast<std::size_t>(e)].tail);
    }
    [[nodiscard]] model::VertexId getToVertex(model::EdgeId e) const override
    {
        return static_cast<model::VertexId>(edges[static_cast<std::size_t>(e)].head);
    }
    [[nodiscard]] int getScaleFactor() const override { return scaleFactor; }
    std::ostream& print(std::ostream& os) const override { return os; }

    std::size_t numVertices;
    std::vector<Edge> edges;
    /// Scaled reduced cost per edge, written by the supports on this graph.
    std::vector<std::int64_t> reducedCosts;
    /// The fake graph supports on this graph that still exist.
    int liveSupports = 0;
    /// Where "graph" is written on destruction, when set.
    Journal<>* journal = nullptr;
};
}  // namespace zerbin::test
