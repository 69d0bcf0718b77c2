#pragma once

#include <cstdint>

namespace zerbin
{
/// Direction of a labelling search: forward from the source along out-edges, backward from the
/// first target along in-edges.
enum class Direction : std::int32_t
{
    Forward = 0,
    Backward = 1
};

/// Relation a stored label's resource value s must have to a new label's value n for the stored
/// label to dominate: 0 s <= n, 1 s == n, 2 s >= n, 3 (s & ~n) <= 0 (subset of bits).
enum class DominanceType : std::int32_t
{
    LessEqual = 0,
    Equal = 1,
    GreaterEqual = 2,
    Subset = 3
};

/// Whether a stored resource value dominates a new one under a relation (unknown relations act
/// as LessEqual).
constexpr bool dominatesValue(DominanceType type, int stored, int fresh) noexcept
{
    switch (type)
    {
    case DominanceType::Equal: return stored == fresh;
    case DominanceType::GreaterEqual: return stored >= fresh;
    case DominanceType::Subset: return static_cast<std::int32_t>(static_cast<std::uint32_t>(stored) & ~static_cast<std::uint32_t>(fresh)) <= 0;
    default: return stored <= fresh;
    }
}

/// The backward relation of a forward one: 0 and 2 swap, 1 and 3 stay.
constexpr DominanceType mirrored(DominanceType type) noexcept
{
    switch (type)
    {
    case DominanceType::LessEqual: return DominanceType::GreaterEqual;
    case DominanceType::GreaterEqual: return DominanceType::LessEqual;
    default: return type;
    }
}
}  // namespace zerbin
