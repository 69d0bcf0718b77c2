#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <type_traits>
#include <vector>

namespace zerbin::preprocessing
{
/// The few ways in which preprocessing reads the records of a graph container: the edge list and
/// the value of a vertex record, the two end ids and the data of an edge record, and the first
/// resource's window and consumption. Kept in one place so the steps read like the algorithms they
/// implement.
template <class VertexRecord> auto& edgesOf(VertexRecord& record)
{
    return record.edges;
}

template <class VertexRecord> auto& valueOf(VertexRecord& record)
{
    return record.value;
}

/// The neighbour across the edge: the head in an out-list, the tail in an in-list.
template <class EdgeRecord> std::uint32_t neighbourOf(EdgeRecord const& record)
{
    return static_cast<std::uint32_t>(record.target_id);
}

/// The vertex that holds the list the record is in.
template <class EdgeRecord> std::uint32_t ownerOf(EdgeRecord const& record)
{
    return static_cast<std::uint32_t>(record.source_id);
}

template <class EdgeRecord> auto& dataOf(EdgeRecord& record)
{
    return record.value;
}

template <class EdgeRecord> std::uint32_t edgeIdOf(EdgeRecord const& record)
{
    return static_cast<std::uint32_t>(record.value.id);
}

template <class T> struct IsStdVector : std::false_type
{
};
template <class T, class A> struct IsStdVector<std::vector<T, A>> : std::true_type
{
};

/// Number of entries of a vertex value or consumption list (fixed arrays and vectors alike).
template <class Values> std::size_t countOf(Values const& values)
{
    return values.size();
}
}  // namespace zerbin::preprocessing
