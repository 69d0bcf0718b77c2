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
    for (double bound : {0.0, 1.0, -1.0, 3760.00106809098, -2.5e3, 1e-300})
    {
        double const lower = zerbin::numeric::lpRowLower(bound);
        double const upper = zerbin::numeric::lpRowUpper(bound);
        EXPECT_LT(lower, bound);
        EXPECT_GT(upper, bound);
        EXPECT_LE(bound - lower, 8.0 * std::numeric_limits<double>::epsilon() * std::max(1.0, std::abs(bound)));
        EXPECT_LE(upper - bound, 8.0 * std::numeric_limits<double>::epsilon() * std::max(1.0, std::abs(bound)));
    }
    // A bound of 1e12 is widened by far less than its ulps (so not at all): the LP may not pass what
    // a row's check refuses.
    for (double bound : {1e12, -2.5e9})
    {
        EXPECT_EQ(zerbin::numeric::lpRowLower(bound), bound);
        EXPECT_EQ(zerbin::numeric::lpRowUpper(bound), bound);
    }
    EXPECT_EQ(zerbin::numeric::lpRowLower(-infinity), -infinity);
    EXPECT_EQ(zerbin::numeric::lpRowUpper(infinity), infinity);
}
