// The items that the walks of graph models may use (model::markWalkItems), the one rule that pricing
// and branching read: checked against walks enumerated one by one on small graphs, as a superset of
// them where many graph models are walked at once, exactly at any number of graph models when asked,
// and against the deadline on a large grid, where the bounded work must not grow with the number of
// graph models.
#include "model/Deadline.hpp"
#include "model/WalkItems.hpp"
#include "bnp/CutPoints.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <random>
#include <utility>
#include <vector>

namespace zerbin
{
namespace
{
using Edge = std::pair<std::size_t, std::size_t>;

struct Marks
{
    std::vector<char> edges;
    std::vector<char> vertices;
};

Marks mark(std::size_t n, std::vector<Edge> const& edges, std::vector<model::WalkItemEnds> const& ends,
           Deadline const* deadline = nullptr, model::WalkMarks how = model::WalkMarks::Bounded,
           bool* exact = nullptr)
{
    std::vector<std::vector<std::size_t>> out(n), in(n);
    for (std::size_t e = 0; e < edges.size(); ++e)
    {
        out[edges[e].first].push_back(e);
        in[edges[e].second].push_back(e);
    }
    Marks marks;
    bool const madeExact = model::markWalkItems(
        n, edges.size(), ends,
        [&](std::size_t v, auto&& visit) {
            for (auto const e : out[v])
                visit(e, edges[e].second);
        },
        [&](std::size_t v, auto&& visit) {
            for (auto const e : in[v])
                visit(e, edges[e].first);
        },
        deadline, marks.edges, marks.vertices, how);
    if (exact != nullptr)
        *exact = madeExact;
    return marks;
}

/// The walk rule one walk at a time: from the source, never back into it unless it is a target (or
/// throughEnds), never on from the only target (unless throughEnds or the source is a target), ending
/// at any target after at least one edge. Walks up to 2n + 1 edges hold every usable edge (a way to
/// its tail and one from its head, each without repeats).
Marks enumerate(std::size_t n, std::vector<Edge> const& edges, model::WalkItemEnds const& end)
{
    Marks marks{std::vector<char>(edges.size(), 0), std::vector<char>(n, 0)};
    auto const isTarget = [&](std::size_t v) {
        for (auto const t : end.targets)
            if (static_cast<std::size_t>(t) == v)
                return true;
        return false;
    };
    auto const source = static_cast<std::size_t>(end.source);
    bool const sourceIsTarget = isTarget(source);
    bool const mayEnterSource = end.throughEnds || sourceIsTarget;
    bool const closed = !end.throughEnds && end.targets.size() == 1 && !sourceIsTarget;
    std::vector<std::size_t> walk;
    std::function<void(std::size_t)> extend = [&](std::size_t v) {
        if (!walk.empty() && isTarget(v))
            for (auto const e : walk)
            {
                marks.edges[e] = 1;
                marks.vertices[edges[e].first] = 1;
            }
        if (walk.size() > 2 * n || (!walk.empty() && closed && isTarget(v)))
            return;
        for (std::size_t e = 0; e < edges.size(); ++e)
            if (edges[e].first == v && (edges[e].second != source || mayEnterSource))
            {
                walk.push_back(e);
                extend(edges[e].second);
                walk.pop_back();
            }
    };
    extend(source);
    return marks;
}

/// Adds the marks of `one` to `all`.
void addMarks(Marks& all, Marks const& one)
{
    for (std::size_t e = 0; e < all.edges.size(); ++e)
        all.edges[e] |= one.edges[e];
    for (std::size_t v = 0; v < all.vertices.size(); ++v)
        all.vertices[v] |= one.vertices[v];
}

std::vector<Edge> randomGraph(std::mt19937& rng, std::size_t n)
{
    std::vector<Edge> edges;
    std::bernoulli_distribution take(0.3);
    for (std::size_t u = 0; u < n; ++u)
        for (std::size_t v = 0; v < n; ++v)
            if (u != v && take(rng))
                edges.emplace_back(u, v);
    return edges;
}

model::WalkItemEnds randomEnds(std::mt19937& rng, std::size_t n)
{
    std::uniform_int_distribution<std::size_t> vertex(0, n - 1);
    model::WalkItemEnds end{static_cast<model::VertexId>(vertex(rng)), {}, std::bernoulli_distribution(0.2)(rng)};
    std::size_t const targets = std::uniform_int_distribution<std::size_t>(1, 2)(rng);
    for (std::size_t t = 0; t < targets; ++t)
        end.targets.push_back(static_cast<model::VertexId>(vertex(rng)));
    return end;
}

TEST(WalkItems, FewGraphModelsGetExactlyTheItemsOfTheirWalks)
{
    std::mt19937 rng(20261214);
    for (int draw = 0; draw < 300; ++draw)
    {
        std::size_t const n = std::uniform_int_distribution<std::size_t>(2, 5)(rng);
        auto const edges = randomGraph(rng, n);
        std::size_t const models = std::uniform_int_distribution<std::size_t>(1, 4)(rng);
        std::vector<model::WalkItemEnds> ends;
        Marks expected{std::vector<char>(edges.size(), 0), std::vector<char>(n, 0)};
        for (std::size_t k = 0; k < models; ++k)
        {
            ends.push_back(randomEnds(rng, n));
            addMarks(expected, enumerate(n, edges, ends.back()));
        }
        Marks const found = mark(n, edges, ends);
        ASSERT_EQ(found.edges, expected.edges) << "draw " << draw;
        ASSERT_EQ(found.vertices, expected.vertices) << "draw " << draw;
    }
}

TEST(WalkItems, ManyGraphModelsGetEveryItemOfTheirWalks)
{
    std::mt19937 rng(7);
    for (int draw = 0; draw < 200; ++draw)
    {
        std::size_t const n = std::uniform_int_distribution<std::size_t>(3, 6)(rng);
        auto const edges = randomGraph(rng, n);
        std::size_t const models = std::uniform_int_distribution<std::size_t>(5, 9)(rng);
        std::vector<model::WalkItemEnds> ends;
        for (std::size_t k = 0; k < models; ++k)
            ends.push_back(randomEnds(rng, n));
        // Now and then every graph model leaves the same source for the same only target.
        if (draw % 3 == 0)
            for (auto& end : ends)
                end = model::WalkItemEnds{model::VertexId{0}, {static_cast<model::VertexId>(n - 1)}, false};
        Marks const found = mark(n, edges, ends);
        for (auto const& end : ends)
        {
            Marks const one = enumerate(n, edges, end);
            for (std::size_t e = 0; e < edges.size(); ++e)
                ASSERT_TRUE(!one.edges[e] || found.edges[e]) << "draw " << draw << ", edge " << e;
            for (std::size_t v = 0; v < n; ++v)
                ASSERT_TRUE(!one.vertices[v] || found.vertices[v]) << "draw " << draw << ", vertex " << v;
        }
        if (draw % 3 == 0)
        {
            EXPECT_EQ(found.edges, enumerate(n, edges, ends.front()).edges) << "draw " << draw;
        }
    }
}

/// The items of the walks of one graph model as its pricer walks them: the walks of each of several
/// targets are closed at that target.
Marks enumerateEachTarget(std::size_t n, std::vector<Edge> const& edges, model::WalkItemEnds const& end)
{
    if (end.throughEnds || end.targets.size() <= 1)
        return enumerate(n, edges, end);
    Marks all{std::vector<char>(edges.size(), 0), std::vector<char>(n, 0)};
    for (auto const target : end.targets)
        addMarks(all, enumerate(n, edges, model::WalkItemEnds{end.source, {target}, false}));
    return all;
}

// Asked for exact marks, any number of graph models gets exactly the items of their walks, each
// target of a graph model with several closed at its own; the bounded marks say when they are not
// exact (many distinct ends, or several targets), and are then a superset of these.
TEST(WalkItems, ExactMarksHoldTheItemsOfTheWalksAtAnyNumberOfGraphModels)
{
    std::mt19937 rng(52);
    for (int draw = 0; draw < 300; ++draw)
    {
        std::size_t const n = std::uniform_int_distribution<std::size_t>(3, 6)(rng);
        auto const edges = randomGraph(rng, n);
        std::size_t const models = std::uniform_int_distribution<std::size_t>(1, 9)(rng);
        std::vector<model::WalkItemEnds> ends;
        Marks expected{std::vector<char>(edges.size(), 0), std::vector<char>(n, 0)};
        for (std::size_t k = 0; k < models; ++k)
        {
            ends.push_back(randomEnds(rng, n));
            addMarks(expected, enumerateEachTarget(n, edges, ends.back()));
        }
        bool exact = false;
        Marks const found = mark(n, edges, ends, nullptr, model::WalkMarks::Exact, &exact);
        ASSERT_TRUE(exact) << "draw " << draw;
        ASSERT_EQ(found.edges, expected.edges) << "draw " << draw;
        ASSERT_EQ(found.vertices, expected.vertices) << "draw " << draw;

        bool bounded = true;
        Marks const superset = mark(n, edges, ends, nullptr, model::WalkMarks::Bounded, &bounded);
        if (bounded)
        {
            ASSERT_EQ(superset.edges, expected.edges) << "draw " << draw;
            ASSERT_EQ(superset.vertices, expected.vertices) << "draw " << draw;
        }
        for (std::size_t e = 0; e < edges.size(); ++e)
            ASSERT_TRUE(!expected.edges[e] || superset.edges[e]) << "draw " << draw << ", edge " << e;
        if (superset.edges != expected.edges)
        {
            ASSERT_FALSE(bounded) << "draw " << draw;
        }
    }
}

/// A side x side grid with edges both ways.
std::vector<Edge> grid(std::size_t side)
{
    std::vector<Edge> edges;
    for (std::size_t r = 0; r < side; ++r)
        for (std::size_t c = 0; c < side; ++c)
        {
            std::size_t const v = r * side + c;
            if (c + 1 < side)
            {
                edges.emplace_back(v, v + 1);
                edges.emplace_back(v + 1, v);
            }
            if (r + 1 < side)
            {
                edges.emplace_back(v, v + side);
                edges.emplace_back(v + side, v);
            }
        }
    return edges;
}

std::vector<model::WalkItemEnds> pairs(std::size_t n, std::size_t count)
{
    std::mt19937 rng(static_cast<unsigned>(count));
    std::uniform_int_distribution<std::size_t> vertex(0, n - 1);
    std::vector<model::WalkItemEnds> ends;
    for (std::size_t k = 0; k < count; ++k)
        ends.push_back({static_cast<model::VertexId>(vertex(rng)), {static_cast<model::VertexId>(vertex(rng))}, false});
    return ends;
}

TEST(WalkItems, TheWorkOnOneGraphDoesNotGrowWithItsGraphModels)
{
    // The deadline is read at a fixed rate of the work done: as often for 5,000 graph models on the
    // grid as for 5.
    std::size_t const side = 60;
    auto const edges = grid(side);
    std::uint64_t reads = 0;
    for (std::size_t const count : {5u, 50u, 5000u})
    {
        Deadline const uncut;
        (void)mark(side * side, edges, pairs(side * side, count), &uncut);
        if (reads == 0)
            reads = uncut.reads();
        EXPECT_EQ(uncut.reads(), reads) << count << " graph models";
    }
    EXPECT_GE(reads, 3u);
}

TEST(WalkItems, AWalkStopsAtAnyReadOfTheDeadline)
{
    std::size_t const side = 60;
    auto const edges = grid(side);
    auto const ends = pairs(side * side, 1000);
    Deadline const uncut;
    Marks const full = mark(side * side, edges, ends, &uncut);
    std::uint64_t const reads = uncut.reads();
    for (auto const at : test::cutPoints(reads))
    {
        Deadline const cut = Deadline::afterReads(at);
        if (at < reads)
            EXPECT_THROW((void)mark(side * side, edges, ends, &cut), DeadlineReached) << "cut at read " << at;
        else
            EXPECT_EQ(mark(side * side, edges, ends, &cut).edges, full.edges);
    }
}
}  // namespace
}  // namespace zerbin
