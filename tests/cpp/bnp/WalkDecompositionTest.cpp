// Splitting integral edge flows into source-to-target walks, against hand-made flows.
#include "bnp/WalkDecomposition.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using namespace zerbin;

namespace
{
struct Case
{
    std::string name;
    std::vector<FlowEdge> flow;
    unsigned source;
    unsigned target;
    long count;
    bool splits;
    std::vector<std::vector<unsigned> > first;  ///< walks with cycles spliced at their first vertex
    std::vector<std::vector<unsigned> > last;   ///< and at their last
};

/// The `count` walks of the flow that all end at `target`.
std::optional<std::vector<std::vector<unsigned> > > walksTo(std::vector<FlowEdge> const& flow, unsigned source,
                                                            unsigned target, long count, SplicePosition position)
{
    auto walks = decomposeIntoWalks(flow, source, std::vector<FlowTarget>{{target, count}}, position);
    if (!walks)
        return std::nullopt;
    return std::move(walks->front());
}
}  // namespace

TEST(WalkDecomposition, TableOfFlows)
{
    // Vertices s0 a1 b2 t3; edge ids as given.
    std::vector<Case> const cases = {
        {"one path", {{0, 0, 1, 1}, {3, 1, 3, 1}}, 0, 3, 1, true, {{0, 3}}, {{0, 3}}},
        {"two parallel paths",
         {{0, 0, 1, 1}, {3, 1, 3, 1}, {4, 0, 2, 1}, {5, 2, 3, 1}}, 0, 3, 2, true, {{0, 3}, {4, 5}}, {{0, 3}, {4, 5}}},
        {"cycle a->b->a spliced at a", {{0, 0, 1, 1}, {1, 1, 2, 1}, {2, 2, 1, 1}, {3, 1, 3, 1}}, 0, 3, 1, true,
         {{0, 1, 2, 3}}, {{0, 1, 2, 3}}},
        {"a cycle through the target comes after it",
         {{0, 0, 1, 1}, {3, 1, 3, 1}, {6, 3, 2, 1}, {7, 2, 3, 1}}, 0, 3, 1, true, {{0, 3, 6, 7}}, {{0, 3, 6, 7}}},
        {"a unit used twice", {{0, 0, 1, 2}, {3, 1, 3, 2}}, 0, 3, 2, true, {{0, 3}, {0, 3}}, {{0, 3}, {0, 3}}},
        {"cycle apart from every walk", {{0, 0, 1, 1}, {3, 1, 3, 1}, {8, 2, 4, 1}, {9, 4, 2, 1}}, 0, 3, 1, false, {}, {}},
        {"flow not conserved", {{0, 0, 1, 1}, {3, 1, 3, 2}}, 0, 3, 1, false, {}, {}},
        {"fewer units than asked", {{0, 0, 1, 1}, {3, 1, 3, 1}}, 0, 3, 2, false, {}, {}},
        {"closed walk through the source", {{0, 0, 1, 1}, {1, 1, 0, 1}}, 0, 0, 1, true, {{0, 1}}, {{0, 1}}},
        {"no units, no edges", {}, 0, 3, 0, true, {}, {}},
    };
    for (auto const& tc : cases)
    {
        auto const first = walksTo(tc.flow, tc.source, tc.target, tc.count, SplicePosition::First);
        auto const last = walksTo(tc.flow, tc.source, tc.target, tc.count, SplicePosition::Last);
        if (!tc.splits)
        {
            EXPECT_FALSE(first.has_value()) << tc.name;
            EXPECT_FALSE(last.has_value()) << tc.name;
            continue;
        }
        ASSERT_TRUE(first.has_value()) << tc.name;
        ASSERT_TRUE(last.has_value()) << tc.name;
        EXPECT_EQ(*first, tc.first) << tc.name;
        EXPECT_EQ(*last, tc.last) << tc.name;
    }
}

TEST(WalkDecomposition, SplicePositionsDiffer)
{
    // s0 -> a1 -> b2 -> a1 -> t3 carries the walk; the loop a->c->a (c = 4) may be spliced at the
    // first or the second visit of a.
    std::vector<FlowEdge> const flow{{0, 0, 1, 1}, {1, 1, 2, 1}, {2, 2, 1, 1}, {3, 1, 3, 1}, {4, 1, 4, 1}, {5, 4, 1, 1}};
    auto const first = walksTo(flow, 0, 3, 1, SplicePosition::First);
    auto const last = walksTo(flow, 0, 3, 1, SplicePosition::Last);
    ASSERT_TRUE(first && last);
    EXPECT_EQ(*first, (std::vector<std::vector<unsigned> >{{0, 4, 5, 1, 2, 3}}));
    EXPECT_EQ(*last, (std::vector<std::vector<unsigned> >{{0, 1, 2, 4, 5, 3}}));
}

TEST(WalkDecomposition, SeveralTargetsShareOneFlow)
{
    // Walks from one source to several targets, per target its count; targets may share a vertex.
    // Vertices s0 a1 b2 c3; edge ids as given.
    struct TargetsCase
    {
        std::string name;
        std::vector<FlowEdge> flow;
        std::vector<FlowTarget> targets;
        bool splits;
        std::vector<std::vector<std::vector<unsigned> > > walks;  ///< per target, cycles spliced first
    };
    std::vector<TargetsCase> const cases = {
        {"two targets on one line", {{0, 0, 1, 2}, {1, 1, 2, 1}}, {{1, 1}, {2, 1}}, true, {{{0}}, {{0, 1}}}},
        // The flow of the subproblems 3 -> 1 and 3 -> 2 over 1->2 and 2->1 (s0 = 3 here): 0: s->a,
        // 1: a->b, 2: b->a, 3: s->b (twice).
        {"a cycle between the targets", {{0, 0, 1, 1}, {1, 1, 2, 1}, {2, 2, 1, 1}, {3, 0, 2, 2}}, {{1, 1}, {2, 2}},
         true, {{{0, 1, 2}}, {{3}, {3}}}},
        {"targets on one vertex", {{0, 0, 1, 1}, {4, 0, 3, 1}, {5, 3, 1, 1}}, {{1, 1}, {1, 1}}, true,
         {{{0}}, {{4, 5}}}},
        {"a target without its count", {{0, 0, 1, 2}, {1, 1, 2, 1}}, {{1, 2}, {2, 1}}, false, {}},
        {"no walk to a target", {{0, 0, 1, 1}}, {{1, 1}, {2, 0}}, true, {{{0}}, {}}},
        {"closed walks with an open one", {{0, 0, 1, 2}, {6, 1, 0, 1}}, {{0, 1}, {1, 1}}, true, {{{0, 6}}, {{0}}}},
    };
    for (auto const& tc : cases)
    {
        auto const walks = decomposeIntoWalks(tc.flow, 0, tc.targets, SplicePosition::First);
        ASSERT_EQ(walks.has_value(), tc.splits) << tc.name;
        if (walks)
        {
            EXPECT_EQ(*walks, tc.walks) << tc.name;
        }
    }
}
