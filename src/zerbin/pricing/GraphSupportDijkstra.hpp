#pragma once

#include "pricing/TypedGraphSupport.hpp"

namespace zerbin
{
/// Graph support of the resource-free instance type: the common pricing state over graph G. Its
/// pricer keeps the walk rule at both ends, so its walks never pass through them.
template <class G> class GraphSupportDijkstra : public TypedGraphSupport<G>
{
public:
    using TypedGraphSupport<G>::TypedGraphSupport;
};
}  // namespace zerbin
