#pragma once

#include <cstddef>
#include <cstring>
#include <vector>

namespace zerbin
{
/// A column of ints in blocks of four 16-byte-aligned lanes, so that one SIMD comparison tests four
/// stored labels at once. Lanes at or past size() read zero.
template <class T> class SimdVector
{
public:
    struct alignas(16) Block
    {
        T lanes[4];
    };
    static constexpr Block emptyBlock{};

    /// Inserts value at lane pos (pos <= size()); later lanes move up by one.
    void insert(std::size_t pos, T value)
    {
        if (size_ % 4 == 0)
            blocks.push_back(emptyBlock);
        T* flat = reinterpret_cast<T*>(blocks.data());
        std::memmove(flat + pos + 1, flat + pos, (size_ - pos) * sizeof(T));
        flat[pos] = value;
        ++size_;
    }

    [[nodiscard]] T operator[](std::size_t i) const noexcept { return blocks[i / 4].lanes[i % 4]; }
    [[nodiscard]] std::size_t size() const noexcept { return size_; }
    [[nodiscard]] std::size_t numBlocks() const noexcept { return blocks.size(); }
    [[nodiscard]] Block const* data() const noexcept { return blocks.data(); }

    void clear() noexcept
    {
        blocks.clear();
        size_ = 0;
    }

    std::vector<Block> blocks;

private:
    std::size_t size_ = 0;
};
}  // namespace zerbin
