#pragma once

#include <cstdint>

// The solver-side id types and the source-and-targets record, declared here so that the graph and
// pricing interfaces do not depend on the whole model layer.
namespace zerbin::model
{
enum class GraphId : std::uint32_t;
enum class VertexId : std::uint32_t;
enum class EdgeId : std::uint32_t;
struct GraphSourceTargets;
}  // namespace zerbin::model
