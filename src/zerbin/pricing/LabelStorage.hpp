#pragma once

// The per-vertex label store of the labelling pricers: cost-ordered dominance tests four labels at a
// time, rows by resource-0 bucket (buckets after Sadykov, Uchoa & Pessoa 2021).

#include "pricing/Container2d.hpp"
#include "pricing/Direction.hpp"
#include "pricing/SimdVector.hpp"
#include "pricing/StableRow.hpp"

#include <emmintrin.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <iostream>
#include <mutex>
#include <type_traits>
#include <utility>
#include <vector>

namespace zerbin
{
/// The labels that a search has settled at one vertex in one direction and that no label stored
/// before them dominates. Labels are filed into rows by the bucket of their resource 0 (forward
/// rows run from low values up, backward rows from high values down) and indexed in ascending cost
/// order (`costOrder`, ties in insertion order), with each compared resource held column-wise in
/// lanes of four so that the dominance test compares four stored labels per instruction. A store
/// only grows between two clear() calls.
///
/// Labels: fields `cost` and `resources` (resource 0 decides the bucket; resources 0..k-1 are
/// compared, k the number of dominance types). Row: StableRow<Label> (fixed addresses, counted
/// against the label memory budget), std::deque<Label> or std::vector<Label>.
template <class Label, class DominanceTypes, class Row> class LabelStorage
{
public:
    using container_type = Container2d<Label, Row>;
    using const_iterator = typename container_type::const_iterator;
    using Block = typename SimdVector<int>::Block;

    struct CostOrderEntry
    {
        std::uint32_t row;
        std::uint32_t slot;
    };

    /// The empty store (of a vertex that does not exist).
    LabelStorage() = default;

    /// Store over the resource-0 window [lower, upper] with buckets of width step (0: one bucket).
    LabelStorage(int lower, int upper, int step, Direction direction, DominanceTypes const& dominanceTypes)
        : lower(lower), step(std::max(step, 0)), dominanceTypes(dominanceTypes),
          buckets(computeRowCount(lower, std::max(lower, upper), std::max(step, 0))),
          direction(direction)
    {
    }

    LabelStorage(LabelStorage&&) noexcept = default;
    LabelStorage& operator=(LabelStorage&&) noexcept = default;

    [[nodiscard]] std::size_t size() const noexcept { return costs_.size(); }

    /// Rows of a store over [lower, upper] in buckets of width step (0: one row). Counted in 64 bits:
    /// a window over the whole int range in steps of 1 has 2^32 rows.
    [[nodiscard]] static std::uint64_t computeRowCount(int lower, int upper, int step) noexcept
    {
        if (step <= 0 || upper < lower)
            return 1;
        return static_cast<std::uint64_t>((static_cast<std::int64_t>(upper) - lower) / step) + 1;
    }

    /// Row of a resource-0 value (clamped to the rows, so a value outside the window still lands in
    /// the first or last bucket).
    [[nodiscard]] std::uint32_t rowOf(int value) const noexcept
    {
        std::uint32_t const n = buckets.rowCount();
        if (n <= 1)
            return 0;
        std::int64_t b = step == 0 ? 0 : (static_cast<std::int64_t>(value) - lower) / step;
        b = std::clamp<std::int64_t>(b, 0, n - 1);
        return direction == Direction::Forward ? static_cast<std::uint32_t>(b) : static_cast<std::uint32_t>(n - 1 - b);
    }

    /// {position, true} when no stored label dominates `label` (position: number of stored labels
    /// of cost at most label.cost, where it keeps the cost order); {.., false} when dominated.
    [[nodiscard]] std::pair<std::size_t, bool> dominate(Label const& label) const
    {
        std::size_t const n = costs_.size();
        auto const c = label.cost;
        std::size_t const k = lanes.size();
        if (k == 0)
        {
            if (n > 0 && costs_[0] <= c)
                return {0, false};
            return {0, true};
        }

        // Broadcast values of the new label, one block per compared resource.
        constexpr std::size_t stackLanes = 8;
        std::array<Block, stackLanes> onStack;
        std::vector<Block> onHeap;
        Block* victim = onStack.data();
        if (k > stackLanes)
        {
            onHeap.resize(k);
            victim = onHeap.data();
        }
        for (std::size_t i = 0; i < k; ++i)
            for (int& lane : victim[i].lanes)
                lane = label.resources[i];

        std::size_t const numBlocks = (n + 3) / 4;
        for (std::size_t b = 0; b < numBlocks; ++b)
        {
            std::size_t const first = 4 * b;
            if (costs_[first] > c)
                return {first, true};
            bool const lastCheap = first + 3 < n && costs_[first + 3] <= c;
            if (dominateBlock(b, victim))
            {
                if (lastCheap)
                    return {0, false};
                for (std::size_t j = 0; j < 4; ++j)
                {
                    std::size_t const idx = first + j;
                    if (idx >= n || costs_[idx] > c)
                        return {idx, true};
                    if (passesAll(idx, label))
                        return {0, false};
                }
                std::cerr << "This should probably not happen" << std::endl;
                return {n, true};
            }
            if (lastCheap)
                continue;
            for (std::size_t j = 1; j < 4; ++j)
            {
                std::size_t const idx = first + j;
                if (idx >= n || costs_[idx] > c)
                    return {idx, true};
            }
            std::cerr << "This should not happen" << std::endl;
        }
        return {n, true};
    }

    /// Stores a label at cost position `position` (as returned by dominate); no dominance test.
    const_iterator insert(std::size_t position, Label&& label) { return record(position, label, std::move(label)); }

    /// Records the cost and the compared resources of a label at cost position `position` for later
    /// dominance tests, without a copy of the label (its row holds a label with the cost only): for
    /// stores that labels are tested against but that nobody walks.
    void insertKeys(std::size_t position, Label const& label)
    {
        Label key;
        key.cost = label.cost;
        key.vertex = label.vertex;
        record(position, label, std::move(key));
    }

    /// Tests and stores a batch of labels of one bucket under that bucket's row lock; later labels
    /// of the batch are tested against the earlier ones.
    void insert(std::vector<Label>&& labels)
    {
        if (labels.empty())
            return;
        std::unique_lock lock(buckets.rowLock(rowOf(labels.front().resources[0])));
        for (auto& label : labels)
            if (auto [position, fresh] = dominate(label); fresh)
                insert(position, std::move(label));
    }

    /// First label of the first non-empty row at or after the row of value (end below lower).
    [[nodiscard]] const_iterator cbegin(int value) const
    {
        if (value < lower)
            return buckets.cend();
        std::int64_t b = step == 0 ? 0 : (static_cast<std::int64_t>(value) - lower) / step;
        std::int64_t const n = buckets.rowCount();
        std::int64_t const row = direction == Direction::Forward ? b : n - 1 - b;
        if (row < 0 || row >= n)
            return buckets.cend();
        return buckets.iteratorAt(buckets.firstNonEmptyFrom(static_cast<std::uint64_t>(row)), 0);
    }

    /// Empties the store; window, rows and locks stay.
    void clear()
    {
        buckets.clear();
        costOrder.clear();
        costs_.clear();
        for (auto& lane : lanes)
            lane.clear();
    }

    /// Empties the store and frees its rows, pages and lanes (the window stays): what it held
    /// goes back to the label memory budget.
    void release() noexcept
    {
        buckets = container_type(buckets.rowCount());
        std::vector<CostOrderEntry>().swap(costOrder);
        std::vector<SimdVector<int>>().swap(lanes);
        std::vector<typename Label::cost_type>().swap(costs_);
        reserved_.returnAll();
    }

    /// True when some lane of block b passes the test of every compared resource against the
    /// broadcast values of the new label.
    [[nodiscard]] bool dominateBlock(std::size_t b, Block const* victims) const noexcept
    {
        __m128i all = _mm_set1_epi32(-1);
        for (std::size_t i = 0; i < lanes.size(); ++i)
        {
            __m128i const stored = _mm_load_si128(reinterpret_cast<__m128i const*>(lanes[i].data() + b));
            __m128i const victim = _mm_load_si128(reinterpret_cast<__m128i const*>(victims + i));
            __m128i pass;
            switch (static_cast<DominanceType>(dominanceTypes[i]))
            {
            case DominanceType::GreaterEqual:
                pass = _mm_andnot_si128(_mm_cmpgt_epi32(victim, stored), _mm_set1_epi32(-1));
                break;
            case DominanceType::Equal: pass = _mm_cmpeq_epi32(stored, victim); break;
            case DominanceType::Subset:
                pass = _mm_andnot_si128(_mm_cmpgt_epi32(_mm_andnot_si128(victim, stored), _mm_setzero_si128()),
                                        _mm_set1_epi32(-1));
                break;
            default: pass = _mm_andnot_si128(_mm_cmpgt_epi32(stored, victim), _mm_set1_epi32(-1)); break;
            }
            all = _mm_and_si128(all, pass);
        }
        return _mm_movemask_ps(_mm_castsi128_ps(all)) != 0;
    }

    int lower = 0;
    int step = 0;
    DominanceTypes dominanceTypes{};
    container_type buckets;
    Direction direction = Direction::Forward;

private:
    /// Tests read the cost order and the compared resources through this friend
    /// (tests/cpp/pricing/LabelStorageTest.cpp).
    friend struct LabelStorageTestAccess;

    std::vector<CostOrderEntry> costOrder;
    std::vector<SimdVector<int>> lanes;

    /// Files the keys (cost, compared resources) of `keys` at cost position `position` and appends
    /// `stored` to the row of keys' resource 0; keys is read before stored is moved.
    const_iterator record(std::size_t position, Label const& keys, Label&& stored)
    {
        std::uint32_t const row = rowOf(keys.resources[0]);
        // The memory first: when the budget refuses it, the store is as it was. The lanes are made
        // by the first label, so that a graph's stores cost nothing until labels arrive.
        if (lanes.size() != dominanceTypes.size())
        {
            auto const bytes = static_cast<std::int64_t>(dominanceTypes.size() * sizeof(SimdVector<int>));
            reserved_.add(bytes);
            try
            {
                lanes.resize(dominanceTypes.size());
            }
            catch (...)
            {
                reserved_.give(bytes);
                throw;
            }
        }
        buckets.prepare(row);
        for (std::size_t i = 0; i < lanes.size(); ++i)
            lanes[i].insert(position, keys.resources[i]);
        costs_.insert(costs_.begin() + static_cast<std::ptrdiff_t>(position), keys.cost);
        std::uint32_t const slot = static_cast<std::uint32_t>(buckets.rowSize(row));
        costOrder.insert(costOrder.begin() + static_cast<std::ptrdiff_t>(position), CostOrderEntry{row, slot});
        buckets.push(row, std::move(stored));
        return buckets.iteratorAt(row, slot);
    }

    [[nodiscard]] bool passesAll(std::size_t idx, Label const& label) const noexcept
    {
        for (std::size_t i = 0; i < lanes.size(); ++i)
            if (!dominatesValue(static_cast<DominanceType>(dominanceTypes[i]), lanes[i][idx], label.resources[i]))
                return false;
        return true;
    }

    // Label costs in cost order, beside costOrder, so the dominance walk reads costs contiguously.
    std::vector<typename Label::cost_type> costs_;
    /// The lanes' table (their contents count with each label's keys).
    ReservedLabelMemory reserved_;
};
}  // namespace zerbin
