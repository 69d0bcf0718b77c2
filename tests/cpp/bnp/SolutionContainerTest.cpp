/*
 * Tests the tolerant three-way order of Solution and the SolutionContainer that relies on it.
 * Solutions compare by cost within a tolerance, then path by path, then by their variables. The
 * container uses that order to turn a near-duplicate insertion into a reference to the copy it
 * already holds. It also keeps stored solutions in place as it grows, sorts by exact cost even
 * where the tolerant order has a cycle, and keeps one copy when equal solutions arrive from pool
 * threads.
 */
#include "support/LpTestSupport.hpp"

#include "bnp/Solution.hpp"
#include "bnp/SolutionContainer.hpp"
#include "concurrency/FanOut.hpp"

#include <gtest/gtest.h>

#include <compare>
#include <algorithm>
#include <limits>
#include <random>

using zerbin::Solution;
using zerbin::SolutionContainer;
using zerbin::model::EdgeId;
using zerbin::model::GraphModelId;
using zerbin::model::VariableId;

namespace
{
// Wraps each edge index in an EdgeId, keeping their order, so a whole path fits on one line; the
// arguments follow the Path fields: value, graph model, target, cost, edges.
Solution::Path path(double value, unsigned graphModel, std::uint64_t target, double cost, std::vector<unsigned> edges)
{
    std::vector<EdgeId> ids;
    for (unsigned e : edges)
        ids.push_back(EdgeId{e});
    return Solution::Path{value, GraphModelId{graphModel}, target, cost, std::move(ids)};
}

// The total cost is passed separately from the path costs. CheaperFirst can then differ only in
// the total: 9 against 10, over the same path of cost 9.
Solution solution(double cost, std::vector<Solution::Path> paths, std::vector<Solution::Variable> variables = {})
{
    return Solution(cost, std::move(paths), std::move(variables));
}

// Folds a weak_ordering to -1, 0 or 1, so one expected integer checks both directions of a
// comparison.
int sign(std::weak_ordering order) { return order < 0 ? -1 : (order > 0 ? 1 : 0); }
}  // namespace

TEST(Solution, ToleranceOrders)
{
    struct Case
    {
        char const* name;
        Solution a, b;
        int order;
    };
    // Each case gives the sign of a <=> b, and the loop also requires the opposite sign for b <=>
    // a. Costs 10 and 10 + 5e-7 compare equal, and a larger target or variable id sorts later.
    std::vector<Case> const cases{
        {"CostsWithinTolerance", solution(10, {path(1, 0, 0, 10, {1})}), solution(10 + 5e-7, {path(1, 0, 0, 10, {1})}), 0},
        {"CheaperFirst", solution(9, {path(1, 0, 0, 9, {1})}), solution(10, {path(1, 0, 0, 9, {1})}), -1},
        {"PrefixPathListFirst", solution(5, {path(1, 0, 0, 5, {1})}),
         solution(5, {path(1, 0, 0, 5, {1}), path(1, 0, 0, 0, {2})}), -1},
        {"PathValueDecides", solution(5, {path(0.5, 0, 0, 5, {1})}), solution(5, {path(1, 0, 0, 5, {1})}), -1},
        {"PathCostDecides", solution(5, {path(1, 0, 0, 6, {1})}), solution(5, {path(1, 0, 0, 5, {1})}), 1},
        {"GraphModelDecides", solution(5, {path(1, 1, 0, 5, {1})}), solution(5, {path(1, 2, 0, 5, {1})}), -1},
        {"TargetDecides", solution(5, {path(1, 1, 1, 5, {1})}), solution(5, {path(1, 1, 0, 5, {1})}), 1},
        {"EdgesLexicographic", solution(5, {path(1, 0, 0, 5, {1, 2})}), solution(5, {path(1, 0, 0, 5, {1, 3})}), -1},
        {"EdgePrefixFirst", solution(5, {path(1, 0, 0, 5, {1})}), solution(5, {path(1, 0, 0, 5, {1, 0})}), -1},
        {"VariablesDecide", solution(5, {}, {{1, VariableId{3}}}), solution(5, {}, {{1, VariableId{2}}}), 1},
        {"VariableValuesWithinTolerance", solution(5, {}, {{1, VariableId{3}}}),
         solution(5, {}, {{1 + 1e-7, VariableId{3}}}), 0},
        {"FewerVariablesFirst", solution(5, {}, {}), solution(5, {}, {{1, VariableId{0}}}), -1},
    };
    for (auto const& c : cases)
    {
        EXPECT_EQ(sign(c.a <=> c.b), c.order) << c.name;
        EXPECT_EQ(sign(c.b <=> c.a), -c.order) << c.name;
    }
}

TEST(SolutionContainer, RejectsNearDuplicates)
{
    SolutionContainer pool;
    EXPECT_TRUE(pool.empty());
    // emplace returns a reference to the stored solution. The second call, 5e-7 dearer, equals the
    // first in the tolerant order and gets the same object back.
    auto const& first = pool.emplace(solution(10, {path(1, 0, 0, 10, {4, 5})}, {{1, VariableId{0}}}));
    auto const& again = pool.emplace(solution(10 + 5e-7, {path(1, 0, 0, 10, {4, 5})}, {{1, VariableId{0}}}));
    EXPECT_EQ(&first, &again);
    EXPECT_EQ(pool.size(), 1u);
    EXPECT_FALSE(pool.empty());
    // Edge 6 instead of 5 makes the path lists differ, so this solution is stored as a second
    // entry.
    auto const& other = pool.emplace(solution(10, {path(1, 0, 0, 10, {4, 6})}));
    EXPECT_NE(&first, &other);
    EXPECT_EQ(pool.size(), 2u);
    EXPECT_EQ(first.paths.front().edges.back(), EdgeId{5});  // stored solutions do not move
}

TEST(SolutionContainer, SortsExactlyByCostThenPathsThenVariables)
{
    SolutionContainer pool;
    pool.emplace(solution(7, {path(1, 0, 0, 7, {1})}));
    pool.emplace(solution(5, {path(1, 0, 0, 5, {2})}));
    pool.emplace(solution(6, {path(1, 0, 0, 6, {3})}));
    pool.sort();
    ASSERT_EQ(pool.size(), 3u);
    EXPECT_EQ(pool[0].cost, 5);
    EXPECT_EQ(pool[1].cost, 6);
    EXPECT_EQ(pool[2].cost, 7);
    // A second sort of an already ascending pool must leave the order as it is.
    pool.sort();  // nothing changed: nothing to do
    EXPECT_EQ(pool[0].cost, 5);

    // The tolerant order has a cycle here: a > b and b > c (costs within 1e-6, paths decide) but
    // a < c (costs 1.8e-6 apart). Sorting must still give ascending costs.
    SolutionContainer cycle;
    // Inserted in the order c, a, b, so every one of the three has to change place for the sort to
    // end ascending.
    cycle.emplace(solution(1.0000018, {path(1, 0, 0, 1, {0})}));  // c
    cycle.emplace(solution(1.0, {path(1, 0, 0, 1, {2})}));        // a
    cycle.emplace(solution(1.0000009, {path(1, 0, 0, 1, {1})}));  // b
    ASSERT_EQ(cycle.size(), 3u);
    cycle.sort();
    EXPECT_EQ(cycle[0].cost, 1.0);
    EXPECT_EQ(cycle[1].cost, 1.0000009);
    EXPECT_EQ(cycle[2].cost, 1.0000018);
}

TEST(SolutionContainer, ConcurrentInsertionsStoreOneCopy)
{
    zerbin::test::LpServices services;
    SolutionContainer pool;
    // 64 insertions of only four distinct solutions (i % 4 picks both the cost and the edge), each
    // arriving 16 times through forEachOnPool. A size of 4 shows the duplicates were dropped.
    zerbin::concurrency::forEachOnPool(services.pool, 64, [&](std::size_t i) {
        pool.emplace(solution(static_cast<double>(i % 4), {path(1, 0, 0, 1, {static_cast<unsigned>(i % 4)})}));
    });
    EXPECT_EQ(pool.size(), 4u);
}

TEST(Solution, ExactOrderAgreesWithTheTolerantOneAwayFromTies)
{
    // The six solutions differ by a whole unit somewhere (cost, variable, path value, path cost or
    // graph model), far outside any tolerance. Both orders must therefore give the same sign on
    // every ordered pair, including each solution against itself.
    std::vector<Solution> solutions;
    solutions.push_back(solution(3, {path(1, 0, 0, 3, {1})}, {{2, VariableId{0}}}));
    solutions.push_back(solution(3, {path(1, 0, 0, 3, {1})}, {{1, VariableId{1}}}));
    solutions.push_back(solution(3, {path(0.5, 0, 0, 3, {1})}));
    solutions.push_back(solution(3, {path(1, 0, 0, 2, {1})}));
    solutions.push_back(solution(3, {path(1, 1, 0, 3, {0})}));
    solutions.push_back(solution(2, {path(1, 0, 0, 9, {9})}));
    for (auto const& a : solutions)
        for (auto const& b : solutions)
            EXPECT_EQ(sign(a <=> b), sign(Solution::compareExact(a, b)));
}

TEST(SolutionContainer, InsertionsAnswerAsAScanOfEveryStoredSolution)
{
    // Drawn solutions of few shapes whose costs and values lie around the tolerance of one another,
    // inserted before and after sorts: each insertion must return the first stored solution equal
    // to it, or store it, exactly as a scan over every stored solution in insertion order does.
    std::mt19937 rng(5);
    // Uniform integer in [0, upTo], both ends included.
    auto draw = [&](int upTo) { return std::uniform_int_distribution<int>(0, upTo)(rng); };
    // Offsets around a 1e-6 tolerance: 4e-7 and 9e-7 fall inside it from 0, 1.1e-6 falls just
    // outside, and 3e-6 and 1.0 fall well outside. Chains such as 0 ~ 9e-7 ~ 1.1e-6 make the
    // tolerant equality non-transitive.
    double const steps[] = {0.0, 4e-7, 9e-7, 1.1e-6, 3e-6, 1.0};
    for (int round = 0; round < 20; ++round)
    {
        SolutionContainer pool;
        std::vector<Solution> reference;  // in insertion order
        for (int i = 0; i < 300; ++i)
        {
            std::vector<Solution::Path> paths;
            for (int p = draw(2); p > 0; --p)
                paths.push_back(path(1.0 + steps[draw(5)], static_cast<unsigned>(draw(1)),
                                     static_cast<std::uint64_t>(draw(1)), 2.0, {static_cast<unsigned>(draw(2))}));
            std::vector<Solution::Variable> variables;
            if (draw(1) == 1)
                variables.push_back({steps[draw(5)], VariableId{static_cast<unsigned>(draw(1))}});
            Solution s = solution(10.0 + steps[draw(5)] + steps[draw(5)], std::move(paths), std::move(variables));
            // Index of the first reference solution that tolerantly equals s, or reference.size()
            // when none does. In that case s is appended, so reference[same] is valid in both
            // cases.
            auto const same = static_cast<std::size_t>(
                std::find_if(reference.begin(), reference.end(),
                             [&](Solution const& stored) { return (s <=> stored) == 0; })
                - reference.begin());
            if (same == reference.size())
                reference.push_back(s);
            // s is moved only after the reference has taken its own copy.
            auto const& answer = pool.emplace(std::move(s));
            Solution const& expected = reference[same];
            // compareExact demands the very solution the scan picked, not merely one tolerantly
            // equal to it.
            ASSERT_TRUE(Solution::compareExact(answer, expected) == 0) << "round " << round << ", insertion " << i;
            ASSERT_EQ(pool.size(), reference.size());
            // Sorts after insertions 96, 193 and 290 of each round.
            if (i % 97 == 96)
            {
                // Sorting reorders the stored solutions; later insertions still find theirs, and the
                // reference follows the new order.
                pool.sort();
                reference.assign(pool.begin(), pool.end());
            }
        }
    }
}
