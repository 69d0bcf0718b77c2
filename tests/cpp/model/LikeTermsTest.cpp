// Like terms that cancel up to rounding: the sum of coefficients written in decimals that cancel
// (0.1 + 0.2 - 0.3) is 0 in every place that sums like terms, in every order of the terms, while
// exact cancellations and sums far above the rounding of their terms keep their value.
#include "model/ConstraintConversion.hpp"
#include "model/Expression.hpp"
#include "model/LikeTerms.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

using namespace zerbin;

namespace
{
struct Group
{
    char const* name;
    std::vector<double> coefficients;
    double expected;  // the sum as meant
};

std::vector<Group> groups()
{
    std::vector<double> eleven(10, 0.1);
    eleven.push_back(-1.0);
    std::vector<double> hundred(100, 0.01);
    hundred.push_back(-1.0);
    return {
        {"0.1 + 0.2 - 0.3", {0.1, 0.2, -0.3}, 0.0},
        {"ten 0.1 - 1", eleven, 0.0},
        {"a hundred 0.01 - 1", hundred, 0.0},
        {"0.7 + 0.1 - 0.8", {0.7, 0.1, -0.8}, 0.0},
        {"1e5 * (0.1 + 0.2 - 0.3)", {1e4, 2e4, -3e4}, 0.0},
        {"3.3e-5 - 1.1e-5 - 2.2e-5", {3.3e-5, -1.1e-5, -2.2e-5}, 0.0},
        {"x - x", {1.0, -1.0}, 0.0},
        {"1e7 - 1e7 + 1e-4", {1e7, -1e7, 1e-4}, 1e-4},
        {"0.1 + 0.2", {0.1, 0.2}, 0.3},
        {"1 - 0.999999", {1.0, -0.999999}, 1e-6},
        {"1e-12 + 1e-12", {1e-12, 1e-12}, 2e-12},
        {"a single 5.55e-17", {5.55e-17}, 5.55e-17},
    };
}

/// The group in several orders: as written, reversed, and shuffled.
std::vector<std::vector<double>> orders(std::vector<double> coefficients)
{
    std::vector<std::vector<double>> result{coefficients};
    std::reverse(coefficients.begin(), coefficients.end());
    result.push_back(coefficients);
    std::mt19937 random(11);
    for (int k = 0; k < 4; ++k)
    {
        std::shuffle(coefficients.begin(), coefficients.end(), random);
        result.push_back(coefficients);
    }
    return result;
}

/// A group that cancels sums to 0 exactly; any other one to what it means, within the rounding of
/// its largest term (which summing in another order may leave).
void expectMeant(double sum, Group const& group, char const* where)
{
    if (group.expected == 0.0)
    {
        EXPECT_EQ(sum, 0.0) << group.name << " in " << where;
        return;
    }
    double largest = 0.0;
    for (double c : group.coefficients)
        largest = std::max(largest, std::fabs(c));
    double const rounding = static_cast<double>(group.coefficients.size()) * std::numeric_limits<double>::epsilon()
                            * largest;
    EXPECT_NEAR(sum, group.expected, rounding + 1e-12 * std::fabs(group.expected)) << group.name << " in " << where;
}

TEST(LikeTerms, SumsThatAreOnlyRoundingAreZeroWhereverLikeTermsMeet)
{
    IEdge const edge{EdgeId{2}, VertexId{0}, VertexId{1}, GraphId{0}};
    IVertex const vertex{VertexId{1}, GraphId{0}};
    for (Group const& group : groups())
    {
        for (auto const& order : orders(group.coefficients))
        {
            model::LikeTermSum sum;
            for (double c : order)
                sum.add(c);
            expectMeant(sum.value(), group, "LikeTermSum");

            std::vector<ITerm<VariableId>> master;
            std::vector<ITerm<SubproblemId>> subproblem;
            LinearGraphExpr graph;
            for (double c : order)
            {
                master.push_back({c, VariableId{3}});
                subproblem.push_back({c, SubproblemId{1}});
                graph.vertexTerms.push_back({c, vertex});
                graph.edgeTerms.push_back({c, edge});
            }
            // The row's conversion to the solver's form, from terms as the user listed them.
            auto const convertedMaster = model::convertMasterExpr(master);
            ASSERT_EQ(convertedMaster.size(), 1u);
            expectMeant(convertedMaster[0].first, group, "convertMasterExpr");
            auto const convertedSubproblem = model::convertSubproblemExpr(subproblem);
            ASSERT_EQ(convertedSubproblem.size(), 1u);
            expectMeant(convertedSubproblem.begin()->second.front(), group, "convertSubproblemExpr");
            auto const convertedGraph = model::convertGraphExpr(graph);
            ASSERT_EQ(convertedGraph.vertexTerms.size(), 1u);
            ASSERT_EQ(convertedGraph.edgeTerms.size(), 1u);
            expectMeant(convertedGraph.vertexTerms[0].first, group, "convertGraphExpr (vertex)");
            expectMeant(convertedGraph.edgeTerms[0].first, group, "convertGraphExpr (edge)");

            // The operators: the comparison merges like terms, and a cancelled term stays with 0.
            Expression e(std::move(master), std::move(subproblem), std::move(graph.vertexTerms),
                         std::move(graph.edgeTerms), 0.0);
            IConstraint const row = e <= 1.0;
            ASSERT_EQ(row.masterExpr.size(), 1u);
            expectMeant(row.masterExpr[0].coeff, group, "the operators (variable)");
            expectMeant(row.subproblemExpr[0].coeff, group, "the operators (subproblem)");
            auto const& onGraph = row.graphExprs.at(GraphId{0});
            expectMeant(onGraph.vertexTerms[0].coeff, group, "the operators (vertex)");
            expectMeant(onGraph.edgeTerms[0].coeff, group, "the operators (edge)");
        }
    }
}

TEST(LikeTerms, TheRuleLeavesOtherItemsAndSpecialValuesAlone)
{
    double const nan = std::numeric_limits<double>::quiet_NaN();
    double const inf = std::numeric_limits<double>::infinity();
    // Only terms on one item cancel: 0.1 on x0 and 0.2 - 0.3 on x1 stay.
    std::vector<ITerm<VariableId>> terms{{0.1, VariableId{0}}, {0.2, VariableId{1}}, {-0.3, VariableId{1}}};
    auto const converted = model::convertMasterExpr(terms);
    ASSERT_EQ(converted.size(), 2u);
    EXPECT_EQ(converted[0].first, 0.1);
    EXPECT_EQ(converted[1].first, 0.2 - 0.3);
    // A lone term is its coefficient, -0.0 included; NaN and infinite sums are not rounding.
    EXPECT_TRUE(std::signbit(model::LikeTermSum(-0.0).value()));
    model::LikeTermSum withNaN(nan);
    withNaN.add(1.0);
    EXPECT_TRUE(std::isnan(withNaN.value()));
    model::LikeTermSum withInfinity(inf);
    withInfinity.add(1.0);
    EXPECT_EQ(withInfinity.value(), inf);
}

TEST(LikeTerms, ASumCancelsUpToFourUnitsOfRoundoffOfTheLargestTermPerTerm)
{
    // The bound is likeTermsRoundoff * n * 2^-52 times the largest magnitude: at it the terms cancel,
    // one unit of the sum's own last place above it they do not.
    double const eps = std::numeric_limits<double>::epsilon();
    struct Case
    {
        std::vector<double> coefficients;
        double expected;
    };
    std::vector<Case> const cases{
        {{1.0, -(1.0 - 8.0 * eps)}, 0.0},                      // 8 units, n = 2: at the bound
        {{1.0, -(1.0 - 16.0 * eps)}, 16.0 * eps},              // twice the bound: kept
        {{1024.0, -(1024.0 - 8.0 * 1024.0 * eps)}, 0.0},       // units of the largest term
        {{1024.0, -(1024.0 - 16.0 * 1024.0 * eps)}, 16.0 * 1024.0 * eps},
        {{1.0, -0.5, -(0.5 - 12.0 * eps)}, 0.0},               // 12 units, n = 3: at the bound
        {{1.0, -0.5, -(0.5 - 14.0 * eps)}, 14.0 * eps},        // past it
    };
    for (auto const& c : cases)
    {
        model::LikeTermSum sum;
        for (double coefficient : c.coefficients)
            sum.add(coefficient);
        EXPECT_EQ(sum.value(), c.expected) << c.coefficients.back();
    }
}
}  // namespace
