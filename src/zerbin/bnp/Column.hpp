#pragma once

#include "model/ModelIds.hpp"
#include "model/PathIncidence.hpp"

#include <cstdint>
#include <optional>
#include <vector>

namespace zerbin
{
/// A record of the column pool: a master variable or a path of one graph model to one of its
/// targets, with its phase-II cost and bounds.
class Column
{
public:
    enum class Type : std::uint32_t
    {
        Variable = 0,
        Path = 1
    };

    /// A path column; its edges are the inner edge ids in order from the source, on graph (the graph
    /// container of its graph model), from which its incidence is taken. Without a graph the path
    /// meets no vertex or edge term.
    Column(Type type, double cost, double lower, double upper, model::GraphModelId graphModelId,
           std::uint64_t targetIndex, std::vector<model::EdgeId> edges, GraphInterface const* graph, bool inLp);
    /// A path column from a pricer's edge list.
    Column(Type type, double cost, double lower, double upper, model::GraphModelId graphModelId,
           std::uint64_t targetIndex, std::vector<unsigned> const& edges, GraphInterface const* graph, bool inLp);
    /// A master-variable column.
    Column(Type type, double cost, double lower, double upper, bool inLp);

    Type type;
    double cost;
    double lower;
    double upper;
    std::optional<model::GraphModelId> graphModelId;
    std::optional<std::uint64_t> targetIndex;
    std::vector<model::EdgeId> edges;
    /// How the path meets vertex and edge terms: the one source of its coefficients in rows.
    model::PathIncidence incidence;
    /// The column-generation iteration of the column's last addition to the LP or last time basic.
    std::uint32_t lastUsed = 0;
    bool inLp;
    /// The path belongs to a Continuous graph model (rows on integral paths only leave it out).
    bool continuous = false;
};
}  // namespace zerbin
