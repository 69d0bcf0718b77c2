// Every master LP, the master's and each clone, holds a share of the label memory budget for the
// rows, columns and nonzeros it has: it grows and shrinks with the LP, goes with it, and an LP that
// the budget has no room for is refused by name before HiGHS builds it.
#include "HandSolvedLps.hpp"

#include "pricing/PricingLimits.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

using zerbin::lp::LpHighs;
using zerbin::test::LpServices;

namespace
{
/// `cols` columns of 4 nonzeros each in `rows` rows.
void addColumns(zerbin::lp::LpInterface& lp, int rows, int cols)
{
    std::vector<double> cost(static_cast<std::size_t>(cols), 1.0), lower(cost.size(), 0.0), upper(cost.size(), 1.0);
    std::vector<int> starts, indices;
    for (int j = 0; j < cols; ++j)
    {
        starts.push_back(static_cast<int>(indices.size()));
        for (int k = 0; k < 4; ++k)
            indices.push_back((j + 7 * k) % rows);
    }
    std::vector<double> values(indices.size(), 1.0);
    lp.addCols(cols, cost.data(), lower.data(), upper.data(), static_cast<int>(indices.size()), starts.data(),
               indices.data(), values.data());
}

void addRows(zerbin::lp::LpInterface& lp, int rows)
{
    std::vector<double> lower(static_cast<std::size_t>(rows), 1.0), upper(lower.size(), 1e30);
    lp.addRows(rows, lower.data(), upper.data(), 0, nullptr, nullptr, nullptr);
}

struct Budget
{
    explicit Budget(std::int64_t bytes) { zerbin::label_memory::setLimit(bytes); }
    ~Budget() { zerbin::label_memory::setLimit(0); }
};

TEST(LpHighsMemory, AnLpHoldsItsShareOfTheBudgetAsItGrowsAndShrinksAndGivesItBack)
{
    LpServices services;
    std::int64_t const before = zerbin::label_memory::inUse();
    std::int64_t held = 0;
    {
        LpHighs lp(services.logger, services.pool, services.deadline);
        addRows(lp, 100);
        std::int64_t const rowsOnly = zerbin::label_memory::inUse() - before;
        EXPECT_GT(rowsOnly, 0);
        addColumns(lp, 100, 1000);
        held = zerbin::label_memory::inUse() - before;
        EXPECT_GT(held, rowsOnly + 1000 * 4 * 8);
        {
            auto const clone = lp.clone();
            EXPECT_EQ(zerbin::label_memory::inUse() - before, 2 * held);
        }
        EXPECT_EQ(zerbin::label_memory::inUse() - before, held);
        lp.deleteCols(0, 499);
        std::int64_t const half = zerbin::label_memory::inUse() - before;
        EXPECT_LT(half, held);
        EXPECT_GT(half, rowsOnly);
    }
    EXPECT_EQ(zerbin::label_memory::inUse(), before);
}

TEST(LpHighsMemory, AnLpOrACloneTheBudgetHasNoRoomForIsRefusedByName)
{
    LpServices services;
    std::int64_t const before = zerbin::label_memory::inUse();
    LpHighs lp(services.logger, services.pool, services.deadline);
    addRows(lp, 100);
    addColumns(lp, 100, 1000);
    std::int64_t const held = zerbin::label_memory::inUse() - before;
    {
        // Room for the LP, not for a clone of it (a strong-branching candidate's, say).
        Budget const budget(before + held + held / 2);
        try
        {
            auto const clone = lp.clone();
            ADD_FAILURE() << "a clone beyond the budget";
        }
        catch (zerbin::LabelMemoryExhausted const& e)
        {
            EXPECT_EQ(std::string(e.what()).rfind("The master LP needs more memory than the label memory budget of " +
                                                      std::to_string(before + held + held / 2) + " bytes",
                                                  0),
                      0u)
                << e.what();
        }
        // Nor for as many columns again in the LP itself.
        EXPECT_THROW(addColumns(lp, 100, 1000), zerbin::LabelMemoryExhausted);
    }
    EXPECT_EQ(zerbin::label_memory::inUse() - before, held);
}
}  // namespace
