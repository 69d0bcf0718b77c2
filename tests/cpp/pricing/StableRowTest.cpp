#include "pricing/LabelStorage.hpp"
#include "pricing/PricingLimits.hpp"
#include "pricing/StableRow.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <deque>
#include <new>
#include <string>
#include <vector>

namespace zerbin
{
namespace
{
/// Sets the label memory budget for one test and restores the default at the end.
struct Budget
{
    explicit Budget(std::int64_t bytes) { label_memory::setLimit(bytes); }
    ~Budget() { label_memory::setLimit(0); }
};

struct Item
{
    std::int64_t value = 0;
    std::vector<int> payload;  // not trivially destructible: clear() must destroy what it holds
};

// Sizes around the chunk boundaries (4, 12, 28, ...) and well past them.
class StableRowSizes : public ::testing::TestWithParam<std::size_t>
{
};

TEST_P(StableRowSizes, HoldsWhatADequeHoldsAtAddressesThatNeverMoveAndCountsItsMemory)
{
    std::size_t const n = GetParam();
    std::int64_t const before = label_memory::inUse();
    std::deque<Item> oracle;
    std::vector<Item const*> addresses;
    {
        StableRow<Item> row;
        EXPECT_EQ(row.bytes(), 0);  // an empty row holds nothing
        for (std::size_t i = 0; i < n; ++i)
        {
            Item item{static_cast<std::int64_t>(i * 7 + 1), std::vector<int>(i % 3, 5)};
            oracle.push_back(item);
            row.push_back(std::move(item));
            addresses.push_back(&row.back());
        }
        ASSERT_EQ(row.size(), oracle.size());
        std::size_t i = 0;
        for (Item const& item : row)
        {
            EXPECT_EQ(&item, addresses[i]) << i;
            EXPECT_EQ(item.value, oracle[i].value) << i;
            EXPECT_EQ(item.payload, oracle[i].payload) << i;
            EXPECT_EQ(&row[i], addresses[i]) << i;
            ++i;
        }
        EXPECT_EQ(i, n);
        // Every chunk and the table count against the budget, at least the elements themselves.
        EXPECT_GE(row.bytes(), static_cast<std::int64_t>(n * sizeof(Item)));
        EXPECT_EQ(label_memory::inUse(), before + row.bytes());
        row.clear();
        EXPECT_TRUE(row.empty());
        // Only the first chunk stays for the next use.
        EXPECT_EQ(row.bytes(), n == 0 ? 0 : static_cast<std::int64_t>(StableRow<Item>::firstChunk * sizeof(Item)));
        row.push_back(Item{42, {}});
        EXPECT_EQ(row.front().value, 42);
        row.release();
        EXPECT_EQ(row.bytes(), 0);
        EXPECT_EQ(label_memory::inUse(), before);
        row.push_back(Item{43, {}});
    }
    EXPECT_EQ(label_memory::inUse(), before);  // the destructor gives back what the row held
}

INSTANTIATE_TEST_SUITE_P(Rows, StableRowSizes, ::testing::Values(0, 1, 4, 5, 12, 13, 28, 29, 1000));

TEST(StableRowBudget, AChunkTheBudgetRefusesLeavesTheRowAsItWas)
{
    StableRow<Item> row;
    for (std::int64_t i = 0; i < 4; ++i)
        row.push_back(Item{i, {}});
    Budget const tight(label_memory::inUse() + 8);  // no room for a second chunk
    EXPECT_THROW(row.push_back(Item{4, {}}), std::bad_alloc);
    ASSERT_EQ(row.size(), 4u);
    for (std::int64_t i = 0; i < 4; ++i)
        EXPECT_EQ(row[static_cast<std::size_t>(i)].value, i);
}

struct Key
{
    using cost_type = std::int64_t;
    std::int64_t cost = 0;
    std::array<int, 2> resources{};
    unsigned vertex = 0;
};
using Types = std::array<DominanceType, 2>;
using Store = LabelStorage<Key, Types, StableRow<Key>>;

TEST(StableRowBudget, AStoreCountsItsRowsAndGivesThemBackWhenReleased)
{
    std::int64_t const before = label_memory::inUse();
    Types const types{DominanceType::LessEqual, DominanceType::LessEqual};
    {
        Store store(0, 1000, 10, Direction::Forward, types);
        EXPECT_EQ(label_memory::inUse(), before);  // nothing until a label arrives
        for (int r : {5, 500, 995})
        {
            Key key{1000 - r, {r, 0}, 1};  // each cheaper than the last: none dominated
            auto const [position, fresh] = store.dominate(key);
            ASSERT_TRUE(fresh);
            store.insert(position, std::move(key));
        }
        // Three rows, with their page and directory, and the lanes.
        std::int64_t const held = label_memory::inUse() - before;
        EXPECT_GE(held, static_cast<std::int64_t>(3 * StableRow<Key>::firstChunk * sizeof(Key)));
        store.clear();
        EXPECT_EQ(label_memory::inUse() - before, held);  // rows kept for the next use
        store.release();
        EXPECT_EQ(label_memory::inUse(), before);
        Key key{1, {1, 0}, 1};
        store.insert(store.dominate(key).first, std::move(key));
        EXPECT_GT(label_memory::inUse(), before);
    }
    EXPECT_EQ(label_memory::inUse(), before);

    // A budget too small for the first row: the store refuses the label and stays empty.
    Budget const tight(label_memory::inUse() + 64);
    Store store(0, 1000, 10, Direction::Forward, types);
    Key key{1, {1, 0}, 1};
    EXPECT_THROW(store.insert(0, std::move(key)), std::bad_alloc);
    EXPECT_EQ(store.size(), 0u);
    EXPECT_EQ(store.cbegin(0), store.buckets.cend());
    store.release();
    EXPECT_EQ(label_memory::inUse(), before);
}
}  // namespace
}  // namespace zerbin
