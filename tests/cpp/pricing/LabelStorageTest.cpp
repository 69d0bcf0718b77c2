/*
 * Checks LabelStorage against hand-traced cases and a naive scan, checks SimdVector against a flat
 * vector, and bounds the heap use of stores with very wide windows. A caller first asks
 * dominate(label). It answers whether the label is fresh, meaning no stored label of cost at most
 * its own dominates it on every compared resource. It also gives the cost position where the label
 * belongs, which is the count of stored labels of cost at most its own. insert(position, label)
 * then files the label in cost order and in a bucket row chosen by its first resource.
 * LabelStorageTestAccess reads the private cost list, the cost-order entries and the per-resource
 * lanes.
 */
#include "pricing/Label.hpp"
#include "pricing/LabelStorage.hpp"

#include <gtest/gtest.h>

#include <malloc.h>

#include <array>
#include <deque>
#include <optional>
#include <random>
#include <vector>

namespace zerbin
{
/// Reads the order of a label store (declared a friend by LabelStorage).
struct LabelStorageTestAccess
{
    /// Cost of the label at cost position index, or nothing past the end.
    template <class Store> static std::optional<std::int64_t> labelCost(Store const& s, std::size_t index)
    {
        // Bounds-checked so a test can probe one past the last label and get nothing back, as
        // ForwardDominanceCases does with index 2.
        if (index >= s.costs_.size())
            return std::nullopt;
        return static_cast<std::int64_t>(s.costs_[index]);
    }
    // Each entry names the row and slot in buckets of the label at that cost position.
    template <class Store> static auto const& costOrder(Store const& s) { return s.costOrder; }
    // Lane r holds resource r of every label in cost order, so lanes[r][k] belongs to the label of
    // costOrder[k].
    template <class Store> static auto const& lanes(Store const& s) { return s.lanes; }
};
}  // namespace zerbin

using namespace zerbin;
using Access = LabelStorageTestAccess;

namespace
{
using Dom1 = std::array<DominanceType, 1>;
using Dom2 = std::array<DominanceType, 2>;
using Store1 = LabelStorage<Label1, Dom1, std::deque<Label1>>;
using Store2 = LabelStorage<Label2, Dom2, std::vector<Label2>>;
using StoreG = LabelStorage<LabelGeneral, std::vector<DominanceType>, std::deque<LabelGeneral>>;

// LessEqual: a stored resource dominates when it is at most the new one, e.g. a stored 50 covers a
// new 60 but not a new 40.
Dom1 const fwd1{DominanceType::LessEqual};
Dom2 const fwd2{DominanceType::LessEqual, DominanceType::LessEqual};

Label1 l1(long cost, int r)
{
    Label1 l;
    l.cost = cost;
    l.resources = {r};
    return l;
}
Label2 l2(long cost, int r0, int r1)
{
    Label2 l;
    l.cost = cost;
    l.resources = {r0, r1};
    return l;
}
// The assertion returns only from this helper, so a dominated label is reported and not inserted
// while the test goes on.
void put(Store1& s, Label1 l)
{
    auto [pos, fresh] = s.dominate(l);
    ASSERT_TRUE(fresh);
    s.insert(pos, std::move(l));
}
}  // namespace

TEST(LabelStorage, EmptyAndFirstInsert)
{
    Store1 empty;
    // A default-constructed store has no rows, yet it still answers fresh at position 0.
    EXPECT_EQ(empty.dominate(l1(5, 5)), (std::pair<std::size_t, bool>{0, true}));
    // Window [0, 100] of the first resource in steps of 10, forward, compared with LessEqual.
    Store1 s(0, 100, 10, Direction::Forward, fwd1);
    EXPECT_EQ(s.dominate(l1(5, 5)), (std::pair<std::size_t, bool>{0, true}));
    auto it = s.insert(0, l1(5, 5));
    EXPECT_EQ(Access::costOrder(s).size(), 1u);
    EXPECT_EQ(Access::lanes(s)[0].size(), 1u);
    // One label takes one block of the lane; SimdVector packs four values per block.
    EXPECT_EQ(Access::lanes(s)[0].numBlocks(), 1u);
    EXPECT_EQ(s.buckets.at(it.row, it.slot).cost, 5);
    // Resource 5 with step 10 from 0 falls in row 0.
    EXPECT_EQ(it.row, 0u);
}

TEST(LabelStorage, ForwardDominanceCases)
{
    Store1 s(0, 100, 10, Direction::Forward, fwd1);
    put(s, l1(10, 50));
    EXPECT_FALSE(s.dominate(l1(10, 50)).second);  // identical
    EXPECT_FALSE(s.dominate(l1(10, 60)).second);  // equal cost, larger value
    EXPECT_FALSE(s.dominate(l1(11, 50)).second);  // dearer
    // Position 1: the stored label of equal cost 10 stays ahead of it. Since 50 > 40, it is not
    // dominated.
    EXPECT_EQ(s.dominate(l1(10, 40)), (std::pair<std::size_t, bool>{1, true}));
    // Cheaper than every stored label, so nothing can dominate it and it goes first.
    EXPECT_EQ(s.dominate(l1(9, 60)), (std::pair<std::size_t, bool>{0, true}));
    put(s, l1(9, 40));  // dominates the stored label, which stays
    EXPECT_EQ(s.size(), 2u);
    // Cost order holds across inserts: the cheaper 9 sits ahead of 10.
    EXPECT_EQ(*Access::labelCost(s, 0), 9);
    EXPECT_EQ(*Access::labelCost(s, 1), 10);
    EXPECT_FALSE(Access::labelCost(s, 2).has_value());
}

TEST(LabelStorage, PositionCountsCheaperLabels)
{
    // Step 0 puts every label in one row. Costs 1..9 with resources 99..91 each trade a higher
    // cost for a lower resource, so none is dominated.
    Store1 s(0, 1000, 0, Direction::Forward, fwd1);
    for (long c = 1; c <= 9; ++c)
        put(s, l1(c, static_cast<int>(100 - c)));
    // Five stored labels cost at most 5, hence position 5; resource 0 is below all of theirs.
    EXPECT_EQ(s.dominate(l1(5, 0)), (std::pair<std::size_t, bool>{5, true}));
    EXPECT_EQ(s.buckets.rowCount(), 1u);  // step 0: one row
}

TEST(LabelStorage, RowsAndIteration)
{
    // Backward rows count down from the top, row = (10 - value) / 3: 10 is row 0, 0 is row 3, four
    // rows in all.
    Store1 back(0, 10, 3, Direction::Backward, Dom1{DominanceType::GreaterEqual});
    EXPECT_EQ(back.buckets.rowCount(), 4u);
    EXPECT_EQ(back.rowOf(10), 0u);
    EXPECT_EQ(back.rowOf(0), 3u);
    // Forward rows are value / 10 here: 55 lands in row 5 and 25 in row 2.
    Store1 s(0, 79, 10, Direction::Forward, fwd1);  // eight rows
    put(s, l1(1, 55));
    put(s, l1(0, 25));
    // nextRow(k) is the first non-empty row at or after k, or the row count 8 when none follows.
    std::uint32_t const expected[8] = {2, 2, 5, 5, 5, 8, 8, 8};
    for (std::uint32_t k = 0; k < 8; ++k)
        EXPECT_EQ(s.buckets.nextRow(k), expected[k]) << k;
    std::vector<std::uint32_t> rows;
    for (auto it = s.buckets.cbegin(); it != s.buckets.cend(); ++it)
        rows.push_back(it.row);
    EXPECT_EQ(rows, (std::vector<std::uint32_t>{2, 5}));
    // cbegin(value) starts at the row of value, or at the next non-empty one. 60 maps to row 6,
    // past the last filled row 5, so it yields end, as -1 does.
    EXPECT_EQ(s.cbegin(-1), s.buckets.cend());
    EXPECT_EQ(s.cbegin(35).row, 5u);  // empty row: next non-empty one
    EXPECT_EQ(s.cbegin(60), s.buckets.cend());
    // clear empties the rows but keeps their count of 8, so the store takes new labels in the same
    // window.
    s.clear();
    EXPECT_EQ(s.buckets.cbegin(), s.buckets.cend());
    EXPECT_EQ(s.dominate(l1(0, 0)), (std::pair<std::size_t, bool>{0, true}));
    EXPECT_EQ(s.buckets.rowCount(), 8u);
    put(s, l1(3, 79));
    EXPECT_EQ(s.buckets.cbegin().row, 7u);
}

TEST(LabelStorage, NoComparedResourcesAndSubsets)
{
    using StoreNone = LabelStorage<LabelGeneral, std::vector<DominanceType>, std::deque<LabelGeneral>>;
    // With no dominance types, only cost decides: equal cost 5 is dominated, cost 4 is fresh.
    StoreNone none(0, 10, 0, Direction::Forward, {});
    LabelGeneral a;
    a.cost = 5;
    a.resources = {3};
    none.insert(0, LabelGeneral(a));
    a.cost = 5;
    EXPECT_FALSE(none.dominate(a).second);
    a.cost = 4;
    EXPECT_EQ(none.dominate(a), (std::pair<std::size_t, bool>{0, true}));

    // Subset on the second resource reads it as a bit set: the stored set must lie within the new
    // one.
    StoreG subset(0, 1000, 0, Direction::Forward, {DominanceType::LessEqual, DominanceType::Subset});
    LabelGeneral stored;
    stored.cost = 1;
    stored.resources = {0, (1 << 1) | (1 << 4)};
    subset.insert(0, std::move(stored));
    LabelGeneral fresh;
    fresh.cost = 2;
    fresh.resources = {0, (1 << 1) | (1 << 3) | (1 << 4)};
    // Stored bits {1,4} lie within {1,3,4}, cost 1 <= 2 and the first resources tie, so the label
    // is dominated.
    EXPECT_FALSE(subset.dominate(fresh).second);
    // Bit 4 is missing, so the stored set no longer lies within the new one and the label is
    // fresh.
    fresh.resources = {0, (1 << 1) | (1 << 3) | (1 << 5)};
    EXPECT_TRUE(subset.dominate(fresh).second);
}

TEST(LabelStorage, BatchInsertTestsAgainstEarlierLabels)
{
    Store2 s(0, 100, 10, Direction::Forward, fwd2);
    // The second copy of (3,12,4) is dominated by the first copy from the same batch. (2,15,1) is
    // cheaper than both, so it stays.
    s.insert(std::vector<Label2>{l2(3, 12, 4), l2(3, 12, 4), l2(2, 15, 1)});
    EXPECT_EQ(s.size(), 2u);
    s.insert(std::vector<Label2>{});
    EXPECT_EQ(s.size(), 2u);
    // First resources 12 and 15 both fall in row 1 with step 10.
    EXPECT_EQ(s.buckets.rowSize(1), 2u);
}

TEST(LabelStorage, DominanceMatchesNaiveScan)
{
    std::mt19937 rng(42);
    for (int round = 0; round < 200; ++round)
    {
        // Random dominance types, step 1..5 and direction, so every comparison kind meets both row
        // orders.
        Dom2 types{static_cast<DominanceType>(rng() % 4), static_cast<DominanceType>(rng() % 4)};
        Store2 s(0, 50, 1 + static_cast<int>(rng() % 5), rng() % 2 ? Direction::Forward : Direction::Backward, types);
        std::vector<Label2> stored;  // in cost order, ties in insertion order
        for (int i = 0; i < 60; ++i)
        {
            // The first resource stays inside the window [0, 50]; costs within 0..29 repeat often,
            // so ties are exercised.
            Label2 l = l2(static_cast<long>(rng() % 30), static_cast<int>(rng() % 51), static_cast<int>(rng() % 16));
            bool dominated = false;
            std::size_t position = 0;
            for (auto const& x : stored)
            {
                // Labels of equal cost count as ahead of the new one, matching dominate's tie
                // rule.
                if (x.cost <= l.cost)
                    ++position;
                dominated |= x.cost <= l.cost && dominatesValue(types[0], x.resources[0], l.resources[0]) &&
                             dominatesValue(types[1], x.resources[1], l.resources[1]);
            }
            auto const [pos, fresh] = s.dominate(l);
            ASSERT_EQ(fresh, !dominated) << round << " " << i;
            if (fresh)
            {
                ASSERT_EQ(pos, position);
                // The mirror takes the same position, so it stays in the store's order.
                stored.insert(stored.begin() + static_cast<std::ptrdiff_t>(pos), l);
                s.insert(pos, std::move(l));
            }
        }
        // Each cost-order entry must point at a bucket label of the mirror's cost, and lane 1 must
        // hold the mirror's second resource.
        for (std::size_t k = 0; k < stored.size(); ++k)
        {
            auto const& e = Access::costOrder(s)[k];
            EXPECT_EQ(s.buckets.at(e.row, e.slot).cost, stored[k].cost);
            EXPECT_EQ(Access::lanes(s)[1][k], stored[k].resources[1]);
        }
    }
}

TEST(SimdVector, InsertEqualsFlatInsert)
{
    std::mt19937 rng(7);
    SimdVector<int> v;
    std::vector<int> flat;
    for (int i = 0; i < 300; ++i)
    {
        // Positions run up to the size itself, so appends are exercised too.
        std::size_t const pos = rng() % (flat.size() + 1);
        int const value = static_cast<int>(rng());
        v.insert(pos, value);
        flat.insert(flat.begin() + static_cast<std::ptrdiff_t>(pos), value);
        ASSERT_EQ(v.size(), flat.size());
    }
    for (std::size_t i = 0; i < flat.size(); ++i)
        EXPECT_EQ(v[i], flat[i]);
    // Blocks stay packed: 300 values need exactly 75 blocks of four, whatever the insertion order.
    EXPECT_EQ(v.numBlocks(), (flat.size() + 3) / 4);
}

#if !defined(__SANITIZE_ADDRESS__)
// Each store spans 1000001 rows of width 1. The whole set must use under 200 MiB, about 419 KiB a
// store, as counted by glibc's mallinfo2.
TEST(LabelStorage, WideWindowsAllocateOnlyUsedRows)
{
    // 500 stores over a window of 10^6 buckets of width 1, one label each.
    std::size_t const before = mallinfo2().uordblks;
    {
        std::vector<Store1> stores;
        // Reserving up front keeps vector regrowth out of the measured heap use.
        stores.reserve(500);
        for (int v = 0; v < 500; ++v)
        {
            stores.emplace_back(0, 1000000, 1, v % 2 ? Direction::Forward : Direction::Backward, fwd1);
            // Costs 0..499 and resources up to 499 * 1999 = 997501 stay inside the window.
            put(stores.back(), l1(v, v * 1999));
        }
        std::size_t const used = mallinfo2().uordblks - before;
        EXPECT_LT(used, std::size_t{200} << 20) << used;  // well under 1 MB per store
        for (auto& s : stores)
            ASSERT_EQ(s.buckets.cbegin()->cost, &s - stores.data());
    }
}
#endif
