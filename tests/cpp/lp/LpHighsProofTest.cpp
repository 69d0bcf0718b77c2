#include "support/LpTestSupport.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using zerbin::lp::LpHighs;
using zerbin::test::DenseLp;
using zerbin::test::LpServices;

namespace
{
// x + y >= 3 with x, y in [0, 1]: the columns reach 2 at most, the row needs 3. The proof is the row
// itself, by a margin of 1; a third column of cost 0 and coefficient c then has the reduced cost -c.
DenseLp shortByOne()
{
    DenseLp dense;
    dense.cols = {{1.0, 0.0, 1.0}, {1.0, 0.0, 1.0}};
    dense.rows = {{3.0, 1e30, {1.0, 1.0}}, {-1e30, 5.0, {1.0, -1.0}}};
    return dense;
}
}  // namespace

TEST(LpHighsProof, AnInfeasibleLpIsProvedByRowMultipliersOfMarginOne)
{
    LpServices services;
    LpHighs lp(services.logger, services.pool, services.deadline);
    shortByOne().addTo(lp);
    ASSERT_FALSE(lp.solve());
    ASSERT_EQ(lp.getStatus(), zerbin::lp::LpInterface::Status::Infeasible);
    std::vector<double> y;
    ASSERT_TRUE(lp.infeasibilityProof(y, 1e9));
    ASSERT_EQ(y.size(), 2u);
    // In the sign of a dual of a lower side: positive on the row that cannot be reached.
    EXPECT_NEAR(y[0], 1.0, 1e-9);
    EXPECT_NEAR(y[1], 0.0, 1e-9);
}

TEST(LpHighsProof, TheLargestMultiplierIsCapped)
{
    LpServices services;
    LpHighs lp(services.logger, services.pool, services.deadline);
    DenseLp dense = shortByOne();
    // Short by 1e-6: at margin 1 the multiplier would be 1e6.
    dense.rows[0].lower = 2.0 + 1e-6;
    dense.addTo(lp);
    ASSERT_FALSE(lp.solve());
    std::vector<double> y;
    ASSERT_TRUE(lp.infeasibilityProof(y, 1e3));
    EXPECT_NEAR(std::fabs(y[0]), 1e3, 1e-6);
}

TEST(LpHighsProof, AFeasibleLpHasNoProof)
{
    LpServices services;
    LpHighs lp(services.logger, services.pool, services.deadline);
    DenseLp dense = shortByOne();
    dense.rows[0].lower = 1.5;
    dense.addTo(lp);
    ASSERT_TRUE(lp.solve());
    std::vector<double> y;
    EXPECT_FALSE(lp.infeasibilityProof(y, 1e9));
}
