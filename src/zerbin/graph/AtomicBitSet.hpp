#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <vector>

namespace zerbin::graph
{
/// A bit set whose bits can be read by any thread while one writer clears or sets other bits: the
/// existence sets of the graph container, which preprocessing tasks update while the opposite
/// propagation direction reads them. Reads and bit updates are atomic on 64-bit words; changing the
/// size is not thread-safe and happens only while nobody reads (construction, compaction).
class AtomicBitSet
{
public:
    AtomicBitSet() = default;
    explicit AtomicBitSet(std::size_t n, bool value = false) { assign(n, value); }
    AtomicBitSet(std::vector<bool> const& bits) { *this = bits; }  // NOLINT: converting on purpose
    AtomicBitSet(AtomicBitSet const& other) { copyFrom(other); }
    AtomicBitSet& operator=(AtomicBitSet const& other)
    {
        if (this != &other)
            copyFrom(other);
        return *this;
    }
    AtomicBitSet& operator=(std::vector<bool> const& bits)
    {
        assign(bits.size(), false);
        for (std::size_t i = 0; i < bits.size(); ++i)
            if (bits[i])
                set(i);
        return *this;
    }

    [[nodiscard]] std::size_t size() const noexcept { return size_; }
    [[nodiscard]] bool empty() const noexcept { return size_ == 0; }

    [[nodiscard]] bool operator[](std::size_t i) const noexcept
    {
        return (words_[i >> 6].load(std::memory_order_acquire) >> (i & 63)) & 1u;
    }
    [[nodiscard]] bool test(std::size_t i) const
    {
        if (i >= size_)
            throw std::out_of_range("AtomicBitSet index out of range");
        return (*this)[i];
    }
    void set(std::size_t i) noexcept { words_[i >> 6].fetch_or(bit(i), std::memory_order_acq_rel); }
    void reset(std::size_t i) noexcept { words_[i >> 6].fetch_and(~bit(i), std::memory_order_acq_rel); }

    /// Number of set bits.
    [[nodiscard]] std::size_t count() const noexcept
    {
        std::size_t n = 0;
        for (std::size_t w = 0; w < numWords(size_); ++w)
            n += static_cast<std::size_t>(__builtin_popcountll(words_[w].load(std::memory_order_acquire)));
        return n;
    }

    /// n bits, all equal to value.
    void assign(std::size_t n, bool value)
    {
        reallocate(n);
        for (std::size_t w = 0; w < numWords(n); ++w)
            words_[w].store(value ? ~std::uint64_t{0} : 0, std::memory_order_relaxed);
        size_ = n;
        trimTail();
    }
    /// Keeps the first min(n, size()) bits; new bits get value.
    void resize(std::size_t n, bool value = false)
    {
        std::size_t const old = size_;
        if (numWords(n) > capacityWords_)
            grow(n);
        // Shrinking: the words past the new size that held bits are cleared; growing: the new bits
        // are all written below, and the words past them are zero already. Clearing the whole
        // capacity on every push_back would make a long series of them quadratic.
        for (std::size_t w = numWords(n); w < numWords(old); ++w)
            words_[w].store(0, std::memory_order_relaxed);
        size_ = n;
        for (std::size_t i = old; i < n; ++i)
        {
            if ((i & 63) == 0 && i + 64 <= n)
            {
                words_[i >> 6].store(value ? ~std::uint64_t{0} : 0, std::memory_order_relaxed);
                i += 63;
                continue;
            }
            if (value)
                set(i);
            else
                reset(i);
        }
        trimTail();
    }
    void push_back(bool value) { resize(size_ + 1, value); }
    void clear() noexcept { resize(0); }

    [[nodiscard]] std::vector<bool> toVector() const
    {
        std::vector<bool> out(size_);
        for (std::size_t i = 0; i < size_; ++i)
            out[i] = (*this)[i];
        return out;
    }
    bool operator==(AtomicBitSet const& other) const { return toVector() == other.toVector(); }

private:
    static constexpr std::uint64_t bit(std::size_t i) noexcept { return std::uint64_t{1} << (i & 63); }
    static constexpr std::size_t numWords(std::size_t n) noexcept { return (n + 63) >> 6; }

    void trimTail() noexcept
    {
        // Bits past the size read zero, so that count() and a later resize can rely on them; the
        // words past the last one are kept zero by assign() and resize().
        if (size_ & 63)
            words_[size_ >> 6].fetch_and(bit(size_) - 1, std::memory_order_relaxed);
    }
    void reallocate(std::size_t n)
    {
        if (numWords(n) > capacityWords_)
        {
            words_ = std::make_unique<std::atomic<std::uint64_t>[]>(numWords(n));
            capacityWords_ = numWords(n);
        }
        for (std::size_t w = 0; w < capacityWords_; ++w)
            words_[w].store(0, std::memory_order_relaxed);
    }
    void grow(std::size_t n)
    {
        std::size_t const words = std::max(numWords(n), 2 * capacityWords_);
        auto fresh = std::make_unique<std::atomic<std::uint64_t>[]>(words);
        for (std::size_t w = 0; w < words; ++w)
            fresh[w].store(w < capacityWords_ ? words_[w].load(std::memory_order_relaxed) : 0,
                           std::memory_order_relaxed);
        words_ = std::move(fresh);
        capacityWords_ = words;
    }
    void copyFrom(AtomicBitSet const& other)
    {
        reallocate(other.size_);
        for (std::size_t w = 0; w < numWords(other.size_); ++w)
            words_[w].store(other.words_[w].load(std::memory_order_acquire), std::memory_order_relaxed);
        size_ = other.size_;
    }

    std::unique_ptr<std::atomic<std::uint64_t>[]> words_;
    std::size_t capacityWords_ = 0;
    std::size_t size_ = 0;
};
}  // namespace zerbin::graph
