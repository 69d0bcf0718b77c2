#include "bnp/Numeric.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

// A row's bounds enter the LP a few units in the last place wider, never narrower, and an infinite
// bound stays infinite: a point that meets the scaled row exactly at its columns' bounds is feasible.
TEST(LpRowBounds, RowBoundsEnterTheLpWidenedByAFewUlps)
{
    double const infinity = std::numeric_limits<double>::infinity();
    for (double bound : {0.0, 1.0, -1.0, 3760.00106809098, -2.5e9, 1e-300})
    {
        double const lower = zerbin::numeric::lpRowLower(bound);
        double const upper = zerbin::numeric::lpRowUpper(bound);
        EXPECT_LT(lower, bound);
        EXPECT_GT(upper, bound);
        EXPECT_LE(bound - lower, 8.0 * std::numeric_limits<double>::epsilon() * std::max(1.0, std::abs(bound)));
        EXPECT_LE(upper - bound, 8.0 * std::numeric_limits<double>::epsilon() * std::max(1.0, std::abs(bound)));
    }
    EXPECT_EQ(zerbin::numeric::lpRowLower(-infinity), -infinity);
    EXPECT_EQ(zerbin::numeric::lpRowUpper(infinity), infinity);
}
