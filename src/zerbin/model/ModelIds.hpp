#pragma once

#include <cstdint>

namespace zerbin::model
{
// Ids of the solver-side model: distinct types over 32-bit unsigned integers, hashable and ordered.
// Built from the user's ids ("outer"); presolve renumbers graph models, graphs, and the vertices
// and edges of reduced graphs ("inner").
enum class GraphModelId : std::uint32_t
{
};
enum class GraphId : std::uint32_t
{
};
enum class VertexId : std::uint32_t
{
};
enum class EdgeId : std::uint32_t
{
};
enum class VariableId : std::uint32_t
{
};
enum class ConstraintId : std::uint32_t
{
};
}  // namespace zerbin::model
