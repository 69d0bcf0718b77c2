#pragma once

// The rows of a label store, allocated on first use, with atomic non-empty masks that let readers
// walk rows while one writer fills another.

#include "pricing/PricingLimits.hpp"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <shared_mutex>
#include <stdexcept>
#include <utility>

namespace zerbin
{
/// The rows (buckets) of a label store: row k holds the labels of bucket k in insertion order.
///
/// Rows are allocated only when a label first enters them: a directory of pages of 64 rows is
/// created on the first insertion, a page when one of its rows is first used, and a row (with its
/// lock) when its first label arrives. A store over a window of 10^6 buckets thus costs a few
/// kilobytes until labels arrive. The "next non-empty row" relation is kept as bit masks (one per
/// page and one summary bit per page), read and written atomically, so that readers can walk the
/// rows while the single writer of the store fills another row. Labels of a StableRow or deque row
/// keep their address until clear(). The directory, its pages and the rows' boxes count against the
/// label memory budget for as long as the container holds them.
template <class Label, class Row> class Container2d
{
public:
    static constexpr unsigned pageBits = 6;
    static constexpr unsigned pageSize = 1u << pageBits;

    struct RowBox
    {
        std::shared_mutex lock;
        Row labels;
    };

    template <bool isConst> struct Iterator
    {
        Container2d const* container = nullptr;
        std::uint32_t row = 0;
        std::uint32_t slot = 0;

        /// Next stored label: the next slot of the row, else the first slot of the next non-empty row.
        Iterator& operator++()
        {
            if (slot + 1 < container->rowSize(row))
                ++slot;
            else
            {
                row = container->nextRow(row);
                slot = 0;
            }
            return *this;
        }
        [[nodiscard]] Label const& operator*() const { return container->at(row, slot); }
        [[nodiscard]] Label const* operator->() const { return &container->at(row, slot); }
        bool operator==(Iterator const& other) const noexcept { return row == other.row && slot == other.slot; }
    };
    using const_iterator = Iterator<true>;

    Container2d() = default;
    /// Largest number of rows a container takes (row indices are 32-bit, and rowCount() marks the end).
    static constexpr std::uint64_t maxRows = std::numeric_limits<std::uint32_t>::max();

    explicit Container2d(std::uint64_t numRows) : numRows_(checkedRows(numRows)) {}
    Container2d(Container2d const&) = delete;
    Container2d& operator=(Container2d const&) = delete;
    Container2d(Container2d&& other) noexcept { swap(other); }
    Container2d& operator=(Container2d&& other) noexcept
    {
        if (this != &other)
        {
            release();
            swap(other);
        }
        return *this;
    }
    ~Container2d() { release(); }

    [[nodiscard]] std::uint32_t rowCount() const noexcept { return numRows_; }

    /// The row, or null when no label ever entered it since construction.
    [[nodiscard]] RowBox* findRow(std::uint32_t row) const noexcept
    {
        Directory* dir = directory_.load(std::memory_order_acquire);
        if (dir == nullptr || row >= numRows_)
            return nullptr;
        Page* page = dir->pages[row >> pageBits].load(std::memory_order_acquire);
        return page == nullptr ? nullptr : page->rows[row & (pageSize - 1)].load(std::memory_order_acquire);
    }

    /// The row, created when missing (the store's writer only).
    RowBox& ensureRow(std::uint32_t row)
    {
        Directory* dir = directory_.load(std::memory_order_relaxed);
        if (dir == nullptr)
        {
            std::uint64_t const pages = numPages();
            dir = allocate<Directory>(sizeof(Directory) + pages * sizeof(std::atomic<Page*>) +
                                          (pages + 63) / 64 * sizeof(std::uint64_t),
                                      pages);
            directory_.store(dir, std::memory_order_release);
        }
        auto& pageSlot = dir->pages[row >> pageBits];
        Page* page = pageSlot.load(std::memory_order_relaxed);
        if (page == nullptr)
        {
            page = allocate<Page>(sizeof(Page));
            pageSlot.store(page, std::memory_order_release);
        }
        auto& rowSlot = page->rows[row & (pageSize - 1)];
        RowBox* box = rowSlot.load(std::memory_order_relaxed);
        if (box == nullptr)
        {
            box = allocate<RowBox>(sizeof(RowBox));
            rowSlot.store(box, std::memory_order_release);
        }
        return *box;
    }

    /// The lock of a row (created when missing: the writer, or a reader of a non-empty row).
    std::shared_mutex& rowLock(std::uint32_t row) { return ensureRow(row).lock; }

    [[nodiscard]] std::size_t rowSize(std::uint32_t row) const noexcept
    {
        RowBox const* box = findRow(row);
        return box == nullptr ? 0 : box->labels.size();
    }

    [[nodiscard]] Label const& at(std::uint32_t row, std::uint32_t slot) const { return findRow(row)->labels[slot]; }
    [[nodiscard]] Label& at(std::uint32_t row, std::uint32_t slot) { return findRow(row)->labels[slot]; }

    /// Makes the row, and room for one more label in it where the row type allocates ahead
    /// (StableRow), so that the next push() into it takes no memory: throws LabelMemoryExhausted,
    /// changing nothing, when the budget has no room.
    void prepare(std::uint32_t row)
    {
        RowBox& box = ensureRow(row);
        if constexpr (requires { box.labels.reserveNext(); })
            box.labels.reserveNext();
    }

    /// Appends a label to a row; returns its slot. Marks the row non-empty after the label is in.
    std::uint32_t push(std::uint32_t row, Label&& label)
    {
        RowBox& box = ensureRow(row);
        auto const slot = static_cast<std::uint32_t>(box.labels.size());
        box.labels.push_back(std::move(label));
        if (slot == 0)
            markNonEmpty(row);
        return slot;
    }

    /// Smallest non-empty row above k, or rowCount() when there is none.
    [[nodiscard]] std::uint32_t nextRow(std::uint32_t k) const noexcept { return firstNonEmptyFrom(k + 1); }

    /// Smallest non-empty row at or above k, or rowCount().
    [[nodiscard]] std::uint32_t firstNonEmptyFrom(std::uint64_t k) const noexcept
    {
        Directory* dir = directory_.load(std::memory_order_acquire);
        if (dir == nullptr || k >= numRows_)
            return numRows_;
        std::uint64_t page = k >> pageBits;
        if (Page* p = dir->pages[page].load(std::memory_order_acquire))
        {
            std::uint64_t const bits = p->mask.load(std::memory_order_acquire) & (~std::uint64_t{0} << (k & (pageSize - 1)));
            if (bits)
                return static_cast<std::uint32_t>((page << pageBits) + static_cast<unsigned>(__builtin_ctzll(bits)));
        }
        // Next page with a non-empty row, from the summary bits.
        std::uint64_t const pages = numPages();
        for (std::uint64_t q = page + 1; q < pages;)
        {
            std::uint64_t const word = dir->summary[q >> 6].load(std::memory_order_acquire) & (~std::uint64_t{0} << (q & 63));
            if (word == 0)
            {
                q = ((q >> 6) + 1) << 6;
                continue;
            }
            std::uint64_t const found = ((q >> 6) << 6) + static_cast<unsigned>(__builtin_ctzll(word));
            if (found >= pages)
                break;
            Page* p = dir->pages[found].load(std::memory_order_acquire);
            std::uint64_t const bits = p == nullptr ? 0 : p->mask.load(std::memory_order_acquire);
            if (bits)
                return static_cast<std::uint32_t>((found << pageBits) + static_cast<unsigned>(__builtin_ctzll(bits)));
            q = found + 1;  // summary bit seen before the page's mask: skip it
        }
        return numRows_;
    }

    [[nodiscard]] const_iterator cbegin() const noexcept
    {
        return const_iterator{this, firstNonEmptyFrom(0), 0};
    }
    [[nodiscard]] const_iterator cend() const noexcept { return const_iterator{this, numRows_, 0}; }
    [[nodiscard]] const_iterator iteratorAt(std::uint32_t row, std::uint32_t slot) const noexcept
    {
        return const_iterator{this, row, slot};
    }

    /// Empties every row (keeping rows, pages and locks for reuse) and the non-empty marks.
    void clear()
    {
        Directory* dir = directory_.load(std::memory_order_relaxed);
        if (dir == nullptr)
            return;
        std::uint64_t const pages = numPages();
        for (std::uint64_t w = 0; w < (pages + 63) / 64; ++w)
        {
            std::uint64_t word = dir->summary[w].exchange(0, std::memory_order_relaxed);
            while (word)
            {
                std::uint64_t const q = w * 64 + static_cast<unsigned>(__builtin_ctzll(word));
                word &= word - 1;
                Page* p = dir->pages[q].load(std::memory_order_relaxed);
                std::uint64_t bits = p->mask.exchange(0, std::memory_order_relaxed);
                while (bits)
                {
                    unsigned const r = static_cast<unsigned>(__builtin_ctzll(bits));
                    bits &= bits - 1;
                    p->rows[r].load(std::memory_order_relaxed)->labels.clear();
                }
            }
        }
    }

private:
    static std::uint32_t checkedRows(std::uint64_t numRows)
    {
        if (numRows > maxRows)
            throw std::length_error("A label store cannot hold more than 2^32 - 1 buckets");
        return static_cast<std::uint32_t>(numRows);
    }

    struct Page
    {
        std::array<std::atomic<RowBox*>, pageSize> rows{};
        std::atomic<std::uint64_t> mask{0};
    };
    struct Directory
    {
        explicit Directory(std::uint64_t numPages)
            : pages(std::make_unique<std::atomic<Page*>[]>(numPages)),
              summary(std::make_unique<std::atomic<std::uint64_t>[]>((numPages + 63) / 64))
        {
        }
        std::unique_ptr<std::atomic<Page*>[]> pages;
        std::unique_ptr<std::atomic<std::uint64_t>[]> summary;
    };

    /// A new T, its bytes reserved against the label memory budget first (LabelMemoryExhausted,
    /// nothing allocated, when the budget has no room).
    template <class T, class... Args> T* allocate(std::size_t bytes, Args&&... args)
    {
        auto const charged = static_cast<std::int64_t>(bytes);
        reserved_.add(charged);
        try
        {
            return new T(std::forward<Args>(args)...);
        }
        catch (...)
        {
            reserved_.give(charged);
            throw;
        }
    }

    [[nodiscard]] std::uint64_t numPages() const noexcept { return (std::uint64_t{numRows_} + pageSize - 1) >> pageBits; }

    void markNonEmpty(std::uint32_t row) noexcept
    {
        Directory* dir = directory_.load(std::memory_order_relaxed);
        Page* page = dir->pages[row >> pageBits].load(std::memory_order_relaxed);
        page->mask.fetch_or(std::uint64_t{1} << (row & (pageSize - 1)), std::memory_order_release);
        std::uint64_t const q = row >> pageBits;
        dir->summary[q >> 6].fetch_or(std::uint64_t{1} << (q & 63), std::memory_order_release);
    }

    void release() noexcept
    {
        Directory* dir = directory_.exchange(nullptr, std::memory_order_relaxed);
        if (dir == nullptr)
            return;
        for (std::uint64_t q = 0; q < numPages(); ++q)
            if (Page* p = dir->pages[q].load(std::memory_order_relaxed))
            {
                for (auto& slot : p->rows)
                    delete slot.load(std::memory_order_relaxed);
                delete p;
            }
        delete dir;
        reserved_.returnAll();
    }

    void swap(Container2d& other) noexcept
    {
        std::swap(numRows_, other.numRows_);
        Directory* mine = directory_.load(std::memory_order_relaxed);
        directory_.store(other.directory_.load(std::memory_order_relaxed), std::memory_order_relaxed);
        other.directory_.store(mine, std::memory_order_relaxed);
        reserved_.swap(other.reserved_);
    }

    std::uint32_t numRows_ = 0;
    std::atomic<Directory*> directory_{nullptr};
    /// The directory, pages and row boxes (a row's own chunks are the row's to count).
    ReservedLabelMemory reserved_;
};
}  // namespace zerbin
