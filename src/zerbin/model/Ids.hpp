#pragma once

#include <cstdint>
#include <type_traits>

namespace zerbin
{
// Ids of the user's model. Each is its own enumeration type so that ids of different kinds cannot
// be mixed up by accident; an id is the position of its record in its collection.
enum class VertexId : std::uint32_t
{
};
enum class EdgeId : std::uint32_t
{
};
enum class GraphId : std::uint32_t
{
};
enum class VariableId : std::uint32_t
{
};
enum class SubproblemId : std::uint32_t
{
};
enum class ConstraintId : std::uint32_t
{
};

/// The integer behind an id (or any enumeration), for indexing and printing.
template <class E> constexpr std::underlying_type_t<E> toUnderlying(E e) noexcept
{
    return static_cast<std::underlying_type_t<E>>(e);
}
}  // namespace zerbin
