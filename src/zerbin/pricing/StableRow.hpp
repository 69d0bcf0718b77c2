#pragma once

// A row of labels whose elements never move: the rows of the label stores and the per-vertex lists
// of queued labels, counted against the label memory budget.

#include "pricing/PricingLimits.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <new>
#include <stdexcept>
#include <type_traits>
#include <utility>

namespace zerbin
{
/// A sequence with stable element addresses (like std::deque) that holds no memory while empty and
/// takes it in chunks of growing size: chunk k holds firstChunk * 2^k elements, so a row of n
/// elements makes O(log n) allocations and element i is found in constant time. A graph of many
/// vertices has a row per vertex and direction, most of them empty or nearly so; an empty
/// std::deque already holds more than half a kilobyte.
///
/// Every chunk and the chunk table are reserved against the label memory budget before they are
/// allocated (LabelMemoryExhausted, a std::bad_alloc, when the budget has no room; the row is then
/// unchanged), and returned to it when freed. clear() keeps the first chunk, release() frees all.
template <class T> class StableRow
{
public:
    static constexpr std::size_t firstChunk = 4;
    /// Chunks of a full row: elements are counted in 32 bits.
    static constexpr std::size_t maxChunks = 31;

    template <bool isConst> class Iterator
    {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = T;
        using difference_type = std::ptrdiff_t;
        using pointer = std::conditional_t<isConst, T const*, T*>;
        using reference = std::conditional_t<isConst, T const&, T&>;
        using Row = std::conditional_t<isConst, StableRow const, StableRow>;

        Iterator() = default;
        Iterator(Row* row, std::size_t index) : row_(row), index_(index) {}
        reference operator*() const { return (*row_)[index_]; }
        pointer operator->() const { return &(*row_)[index_]; }
        Iterator& operator++()
        {
            ++index_;
            return *this;
        }
        Iterator operator++(int)
        {
            Iterator before = *this;
            ++index_;
            return before;
        }
        bool operator==(Iterator const& other) const noexcept { return index_ == other.index_; }
        bool operator!=(Iterator const& other) const noexcept { return index_ != other.index_; }

    private:
        Row* row_ = nullptr;
        std::size_t index_ = 0;
    };
    using iterator = Iterator<false>;
    using const_iterator = Iterator<true>;

    StableRow() noexcept = default;
    StableRow(StableRow const&) = delete;
    StableRow& operator=(StableRow const&) = delete;
    StableRow(StableRow&& other) noexcept { swap(other); }
    StableRow& operator=(StableRow&& other) noexcept
    {
        if (this != &other)
        {
            release();
            swap(other);
        }
        return *this;
    }
    ~StableRow() { release(); }

    [[nodiscard]] std::size_t size() const noexcept { return size_; }
    [[nodiscard]] bool empty() const noexcept { return size_ == 0; }

    [[nodiscard]] T& operator[](std::size_t i) noexcept
    {
        auto const [chunk, offset] = locate(i);
        return chunk == 0 ? first_[offset] : more_[chunk][offset];
    }
    [[nodiscard]] T const& operator[](std::size_t i) const noexcept
    {
        auto const [chunk, offset] = locate(i);
        return chunk == 0 ? first_[offset] : more_[chunk][offset];
    }
    [[nodiscard]] T& front() noexcept { return (*this)[0]; }
    [[nodiscard]] T const& front() const noexcept { return (*this)[0]; }
    [[nodiscard]] T& back() noexcept { return (*this)[size_ - 1]; }
    [[nodiscard]] T const& back() const noexcept { return (*this)[size_ - 1]; }

    [[nodiscard]] iterator begin() noexcept { return {this, 0}; }
    [[nodiscard]] iterator end() noexcept { return {this, size_}; }
    [[nodiscard]] const_iterator begin() const noexcept { return {this, 0}; }
    [[nodiscard]] const_iterator end() const noexcept { return {this, size_}; }

    void push_back(T const& value) { new (slotForNext()) T(value); ++size_; }
    void push_back(T&& value) { new (slotForNext()) T(std::move(value)); ++size_; }

    /// Allocates the chunk of the next element if it is missing, so that the next push_back takes
    /// no memory (throws, changing nothing, when the budget or the allocator refuses).
    void reserveNext() { slotForNext(); }

    /// Destroys the elements and frees every chunk but the first, which stays for the row's next
    /// use: clearing a row of a few labels frees nothing, so that dropping the labels of a whole
    /// graph costs little more than a pass over its rows.
    void clear() noexcept { destroy(1); }

    /// Destroys the elements and frees every chunk.
    void release() noexcept { destroy(0); }

    /// Bytes this row holds (its chunks and their table), as reserved against the budget.
    [[nodiscard]] std::int64_t bytes() const noexcept { return reserved_.bytes(); }

private:
    /// Destroys the elements and frees the chunks from `keep` on (and the table once only the
    /// first chunk is left).
    void destroy(std::size_t keep) noexcept
    {
        if constexpr (!std::is_trivially_destructible_v<T>)
            for (std::size_t i = 0; i < size_; ++i)
                (*this)[i].~T();
        size_ = 0;
        std::size_t const kept = std::min<std::size_t>(keep, numChunks_);
        for (std::size_t k = numChunks_; k-- > kept;)
        {
            T* const chunk = k == 0 ? first_ : more_[k];
            ::operator delete(static_cast<void*>(chunk), std::align_val_t{alignof(T)});
            reserved_.give(static_cast<std::int64_t>(chunkCapacity(k) * sizeof(T)));
        }
        if (kept == 0)
            first_ = nullptr;
        if (kept <= 1 && more_ != nullptr)
        {
            delete[] more_;
            more_ = nullptr;
            reserved_.give(static_cast<std::int64_t>(maxChunks * sizeof(T*)));
        }
        numChunks_ = static_cast<std::uint32_t>(kept);
    }

    [[nodiscard]] static constexpr std::size_t chunkCapacity(std::size_t k) noexcept { return firstChunk << k; }

    /// Chunk k holds the elements firstChunk * (2^k - 1) up to firstChunk * (2^(k+1) - 1) - 1.
    [[nodiscard]] static std::pair<std::size_t, std::size_t> locate(std::size_t i) noexcept
    {
        std::size_t const scaled = i / firstChunk + 1;
        auto const k = static_cast<std::size_t>(63 - __builtin_clzll(scaled));
        return {k, i - firstChunk * ((std::size_t{1} << k) - 1)};
    }

    /// Raw storage of the next element, allocating (and reserving) a chunk when the last is full.
    void* slotForNext()
    {
        auto const [chunk, offset] = locate(size_);
        if (chunk < numChunks_)
            return (chunk == 0 ? first_ : more_[chunk]) + offset;
        if (chunk >= maxChunks)
            throw std::length_error("A label row cannot hold more than 2^32 labels");
        if (chunk == 1 && more_ == nullptr)
        {
            // The table of the later chunks, made once a row outgrows its first chunk.
            auto const tableBytes = static_cast<std::int64_t>(maxChunks * sizeof(T*));
            reserved_.add(tableBytes);
            try
            {
                more_ = new T*[maxChunks];
            }
            catch (...)
            {
                reserved_.give(tableBytes);
                throw;
            }
        }
        std::size_t const bytes = chunkCapacity(chunk) * sizeof(T);
        reserved_.add(static_cast<std::int64_t>(bytes));
        T* fresh = nullptr;
        try
        {
            fresh = static_cast<T*>(::operator new(bytes, std::align_val_t{alignof(T)}));
        }
        catch (...)
        {
            reserved_.give(static_cast<std::int64_t>(bytes));
            throw;
        }
        (chunk == 0 ? first_ : more_[chunk]) = fresh;
        ++numChunks_;
        return fresh;
    }

    void swap(StableRow& other) noexcept
    {
        std::swap(first_, other.first_);
        std::swap(more_, other.more_);
        std::swap(numChunks_, other.numChunks_);
        std::swap(size_, other.size_);
        reserved_.swap(other.reserved_);
    }

    T* first_ = nullptr;
    T** more_ = nullptr;  // chunk k >= 1 at more_[k]
    std::uint32_t numChunks_ = 0;
    std::size_t size_ = 0;
    ReservedLabelMemory reserved_;
};
}  // namespace zerbin
